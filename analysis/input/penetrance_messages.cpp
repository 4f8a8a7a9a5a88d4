/*
 * Turns a message id and the texts of an entry into the lines of one message and writes them. The
 * head functions build the opening lines that several messages share, the switch in
 * write_penetrance_message adds what is particular to the case, and say sends the result out.
 * Nothing here stops the run or sets an error code: that is left to the caller.
 */
#include "input/penetrance_messages.h"

#include <string>
#include <vector>

#include "host/core/file_utilities.h"
#include "host/core/constants.h"
#include "host/core/fixed_text.h"
#include "host/core/messages.h"

namespace parlix::data_readers {
namespace {

using msg::cat;
using msg::error_head;
using detail::rtrim_blanks;

// Passes all lines in a single write, so they form one message; a case that calls it twice writes
// two.
void say(msg::Route route, const std::vector<std::string>& lines) {
  std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(route, items);
}

// The line of a name that matches nothing.
std::string on_line(const PenetranceEntry& e) { return cat(" ON LINE ", msg::int_text(e.line), " OF THE FILE."); }

// The opening three lines, ending in the middle of a sentence that the caller has to continue. The
// names come from blank-padded fields, hence the trimming.
std::vector<std::string> entry_head(const PenetranceEntry& e, std::string_view file) {
  return {cat(error_head, "IN THE PENETRANCE FILE ", file), cat(" UNDER PEDIGREE NAMED ", rtrim_blanks(e.pedigree)),
          cat(" INDIVIDUAL NAMED ", rtrim_blanks(e.person))};
}

// Five lines, ending with the genotype as the subject; the caller adds what is wrong with it.
std::vector<std::string> genotype_head(const PenetranceEntry& e, std::string_view file) {
  std::vector<std::string> lines = entry_head(e, file);
  lines.push_back(cat(" AND LOCUS NAMED ", rtrim_blanks(e.locus)));
  lines.push_back(cat(" THE GENOTYPE ", rtrim_blanks(e.genotype)));
  return lines;
}

// Does not build on genotype_head, because here the sentence runs on to the value: six lines, to
// which the caller adds the seventh.
std::vector<std::string> value_head(const PenetranceEntry& e, std::string_view file) {
  std::vector<std::string> lines = entry_head(e, file);
  lines.push_back(cat(" LOCUS NAMED ", rtrim_blanks(e.locus)));
  lines.push_back(cat(" AND GENOTYPE ", rtrim_blanks(e.genotype)));
  lines.push_back(cat(" IS THE PENETRANCE VALUE: ", rtrim_blanks(e.value)));
  return lines;
}

}  // namespace

// Callers fill in only what the message quotes; a text left out of the entry appears as nothing
// after its label.
void write_penetrance_message(PenetranceMessage id, const PenetranceEntry& e) {
  using M = PenetranceMessage;
  // Every case uses this one route, the warning included.
  constexpr auto both = msg::Route::Standard;
  const std::string_view file = cfg.penetrance_file.trim();
  const std::string head = cat(error_head, "THE PENETRANCE FILE ", file);
  // There is no default case: an id added to the enumeration without a case here would write
  // nothing.
  switch (id) {
    case M::SimpleMatrixSet:
      say(both, {cat(error_head, "OUT OF MEMORY DURING SIMPLE PENETRANCE MATRIX ALLOCATION."),
                 std::string(msg::terminated), " "});
      break;
    case M::SimpleMatrixComponent:
      say(both, {cat(error_head, "OUT OF MEMORY DURING SIMPLE PENETRANCE MATRIX"), " COMPONENT ALLOCATION.",
                 std::string(msg::terminated), " "});
      break;
    // The second line gives the reason, worked out from the file name when the message is written.
    case M::Open:
      say(both, {head, file_utilities::unusable_reason(file)});
      break;
    // Used only when the reader has not already reported a fault of the line itself, so a failed
    // line gets one message.
    case M::Read:
      say(both, {cat(error_head, "OPERATING SYSTEM ERROR WHEN READING"),
                                       cat(" FROM THE PENETRANCE FILE ", file, ".")});
      break;
    // The fields are shown after cleaning, so one that held the missing-value text appears empty
    // here.
    case M::MissingField:
      say(both, {head, " CONTAINS A DATA LINE IN WHICH", cat(" THE PEDIGREE IS LISTED AS: ", rtrim_blanks(e.pedigree)),
                 cat(" THE PERSON IS LISTED AS: ", rtrim_blanks(e.person)),
                 cat(" THE LOCUS IS LISTED AS: ", rtrim_blanks(e.locus)),
                 cat(" THE GENOTYPE IS LISTED AS: ", rtrim_blanks(e.genotype)),
                 " NONE OF THESE VALUES SHOULD BE MISSING."});
      break;
    // Raised only with COMMON_LOCUS_ORDER, where no bisection follows; hence the wording covers
    // both a wrong order and an unknown name.
    case M::LocusOrder:
      say(both, {cat(error_head, "THE LOCI IN THE PENETRANCE FILE ", file),
                   " WERE INDICATED TO BE IN THE SAME ORDER AS, AND A SUBSET OF,",
                   " THE LOCI IN THE DEFINITION FILE (SEE KEYWORD COMMON_LOCUS_ORDER).",
                   cat(" HOWEVER, THE PENETRANCE FILE LOCUS NAMED ", rtrim_blanks(e.locus)),
                   " IS EITHER NOT IN THE SAME ORDER, OR DOES NOT APPEAR, IN THE DEFINITION FILE."});
      break;
    // The name was found, but among the records after the last locus.
    case M::Factor:
      say(both, {head, cat(" CONTAINS THE FACTOR NAMED ", rtrim_blanks(e.locus), "."),
                 " ONLY GENETIC LOCI ARE PERMITED IN PENETRANCE FILES."});
      break;
    case M::UnknownLocus:
      say(both, {head, cat(" CONTAINS THE UNKNOWN LOCUS NAMED ", rtrim_blanks(e.locus), "."), on_line(e)});
      break;
    case M::ChromosomeType:
      say(both, {head, cat(" CONTAINS THE LOCUS NAMED ", rtrim_blanks(e.locus), "."),
                 " THIS LOCUS IS NEITHER AUTOSOMAL NOR X-LINKED.",
                 " AT THIS TIME ONLY AUTOSOMAL AND X-LINKED LOCI ARE ALLOWED."});
      break;
    // The one message here with the warning head; the reader goes on to report success.
    case M::EmptyFile:
      say(both, {cat(msg::warning_head, "THE PENETRANCE FILE ", file), " APPEARS TO BE EMPTY."});
      break;
    case M::MatrixSet:
      say(both, {cat(error_head, "OUT OF MEMORY DURING PENETRANCE MATRIX ALLOCATION.")});
      break;
    case M::UnknownPedigree:
      say(both, {head, cat(" CONTAINS THE UNKNOWN PEDIGREE: ", rtrim_blanks(e.pedigree), "."), on_line(e)});
      break;
    case M::UnknownPerson:
      say(both, {head, cat(" WITHIN PEDIGREE ", rtrim_blanks(e.pedigree)),
                 cat(" CONTAINS THE UNKNOWN PERSON: ", rtrim_blanks(e.person), "."), on_line(e)});
      break;
    case M::SecondPass:
      say(both, {cat(error_head, "THE LOCUS ", rtrim_blanks(e.locus)),
                 " WAS READ ON THE SECOND PASS THROUGH THE PENETRANCE FILE,", " BUT NOT THE FIRST PASS!?!"});
      break;
    case M::MatrixComponent:
      say(both, {cat(error_head, "OUT OF MEMORY DURING PENETRANCE MATRIX COMPONENT ALLOCATION.")});
      break;
    // Two messages: first the entry at fault, then the separators in force. When both allele
    // separators are the same, say "/" and "/", the text names it once in the singular.
    case M::Separator: {
      std::vector<std::string> lines = genotype_head(e, file);
      lines.push_back(" HAS AN ILLEGAL ALLELE SEPARATOR.");
      say(both, lines);
      const std::string_view s1 = cfg.allele_separator(1).trim();
      const std::string_view s2 = cfg.allele_separator(2).trim();
      const std::string first = cfg.allele_separator(1) == cfg.allele_separator(2)
                                    ? cat(" THE CURRENT ALLELE SEPARATOR IS ", s1)
                                    : cat(" THE CURRENT ALLELE SEPARATORS ARE ", s1, " AND ", s2);
      say(both, {first, cat(" THE ORDERED ALLELE SEPARATOR IS ", cfg.ordered_allele_separator.trim())});
      break;
    }
    // Covers an allele name that is not known at the locus as well as an allele that was left
    // without a number.
    case M::UnrecognizedAllele: {
      std::vector<std::string> lines = genotype_head(e, file);
      lines.push_back(" HAS AN UNRECOGNIZED ALLELE.");
      say(both, lines);
      break;
    }
    case M::Value: {
      std::vector<std::string> lines = value_head(e, file);
      lines.push_back(" WHICH COULD NOT BE CONVERTED INTO A REAL NUMBER.");
      say(both, lines);
      break;
    }
    // Written for a value such as -0.1; 0 does not lead here.
    case M::NegativeValue: {
      std::vector<std::string> lines = value_head(e, file);
      lines.push_back(" ALL PENETRANCE VALUES SHOULD BE NON-NEGATIVE REAL NUMBERS.");
      say(both, lines);
      break;
    }
    // Can arise only while the entries are being echoed, since the value text is made for that
    // list alone.
    case M::ValueText:
      say(both, {cat(error_head, "PROBLEM CONVERTING QUANTITATIVE VALUE FOR PENETRANCE CONTENT LIST."),
                 std::string(msg::terminated)});
      break;
    // Names the line by its number alone: the check comes before the fields are tested, so they
    // may be incomplete.
    case M::SeparatorFault:
      say(both, {cat(error_head, "IN LINE ", msg::int_text(e.line), " OF THE PENETRANCE FILE ", file),
                 cat(" ", e.fault)});
      break;
  }
}

}  // namespace parlix::data_readers
