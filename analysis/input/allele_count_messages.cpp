/*
 * Composes the text of every fault found in the allele-count and allele-key files. Text fragments
 * naming the file, pedigree, person and marker are built first, then one switch picks the lines
 * for the given id, and say sends them out. The code keeps no state and checks no values: what
 * number, expected and third mean depends on the id, so a reader filling the details and the case
 * printing them must agree.
 */
#include "input/allele_count_messages.h"

#include <string_view>

#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/messages.h"

namespace parlix::data_readers {
namespace {

using msg::cat;

// A name as stored at the given width: cut or padded with blanks.
std::string width(std::string_view name, std::size_t w) {
  // At width 8 a ten-character name loses its last two characters, while "ABC" gains five blanks
  // from the resize below, which can only lengthen because the text is already cut.
  std::string s(name.substr(0, std::min(name.size(), w)));
  s.resize(w, ' ');
  return s;
}

// The result is a view, not a copy, so the string passed in must outlive it; the details argument
// does so for the whole message.
std::string_view trim(const std::string& s) { return detail::rtrim_blanks(s); }

// In the default format the slash leaves one blank line, then the inner (A) repeats, giving each
// item its own line. Later calls for the same message pass a format without the slash, so that
// their lines follow directly below.
void say(std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))") {
  msg::write(msg::Route::Standard, items, format);
}

}  // namespace

// All fragments are built whatever the id, so details that a case does not print may keep their
// defaults.
void write_allele_count_message(AlleleCountMessage id, const AlleleCountDetails& d) {
  const std::string_view file = trim(d.file);
  const std::string head = cat(msg::error_head, "IN THE ALLELE_COUNT FILE: ", file);
  // Both heads take the same d.file, so the caller must store the name of the file the id belongs
  // to, and the case must use the matching head.
  const std::string key_head = cat(msg::error_head, "IN THE ALLELE_KEY FILE: ", file);
  const std::string within = cat(" WITHIN PEDIGREE NAMED: ", trim(d.pedigree));
  const std::string for_person = cat(" FOR INDIVIDUAL NAMED: ", trim(d.person));
  const std::string at_marker = cat(" AT MARKER NAMED: ", trim(d.marker));
  const std::string locus_named = cat(" AT THE MODEL LOCUS NAMED: ", trim(d.marker));
  const int64_t number = d.number, expected = d.expected, third = d.third;
  using M = AlleleCountMessage;
  // There is no default: an id without a case would write nothing, and leaving it out lets a
  // compiler warn about the gap.
  switch (id) {
    case M::Open:
      // The second line gets its reason from the file name alone, so the caller hands over no
      // opening status.
      say({cat(msg::error_head, "THE ALLELE_COUNT FILE ", file), file_utilities::unusable_reason(file)});
      break;
    case M::WrongVersion:
      say({cat(msg::error_head, "THE ALLELE_COUNT INPUT FILE IS NOT IN AEF 1.2.1 FORMAT."), cat(" THE FILE IS ", file),
           " PLEASE CHECK YOU ARE USING THE LATEST VERSION OF THE GENERATING APPLICATION,"});
      break;
    case M::EmptyFile:
      say({cat(msg::error_head, "THE ALLELE_COUNT FILE ", file, " IS EMPTY, OR CLOSE TO IT.")});
      break;
    case M::ReadFailure:
      say({cat(msg::error_head, "THERE WAS A SYSTEM ERROR WHILE READING THE FILE ", file)});
      break;
    case M::FirstRecordUnreadable:
      say({head});
      // Pedigree and individual are fixed at 1 because this fault can only concern the very first
      // record; only the locus varies.
      say({" WITHIN PEDIGREE NUMBER: ", int64_t{1}}, "(A,I6)");
      say({" AT MODEL LOCUS NUMBER: ", number}, "(A,I6)");
      say({" AT INDIVIDUAL NUMBER: ", int64_t{1}}, "(A,I6)");
      say({" THERE WAS A PROBLEM READING THE FIRST DATA."}, "(A)");
      break;
    case M::UnknownPedigree:
      say({cat(msg::error_head, "THE ALLELE_COUNT FILE CONTAINS THE UNKNOWN PEDIGREE:"), width(d.pedigree, 8)});
      break;
    case M::TooFewRecords:
      say({head, within});
      // Four items against a format for two make it run twice: with 3 records for 5 persons, one
      // line ends in "   3" and the next in "   5".
      say({" THE NUMBER OF INDIVIDUALS IS: ", number, " INSTEAD OF THE EXPECTED NUMBER: ", expected}, "(A,I4)");
      break;
    case M::OtherMarker:
      say({head, within, for_person, cat(" FOUND THE MARKER NAME: ", width(d.marker, 16)),
           cat(" INSTEAD OF THE EXPECTED NAME: ", width(d.expected_name, 16))});
      break;
    case M::UnknownPerson:
      say({cat(msg::error_head, "THE ALLELE_COUNT FILE CONTAINS THE UNKNOWN INDIVIDUAL:"), width(d.person, 8)});
      break;
    case M::WrongPedigree:
      say({head, within, cat(" INDIVIDUAL NAMED: ", trim(d.person)), " MAY BE ASSIGNED TO THE WRONG PEDIGREE!?!"});
      break;
    case M::CountsUnreadable:
      say({head, within, for_person, at_marker, " THERE WAS A PROBLEM READING THE ALLELE COUNTS."});
      break;
    case M::CountNotNumber:
      say({head, within, for_person, at_marker});
      say({" THERE WAS A PROBLEM READING ALLELE COUNT NUMBER: ", number}, "(A,I4)");
      // The count is printed as the text found in the file, since it has no numeric value to
      // format; int_text sets the line number into the sentence without column padding.
      say({cat(" ON LINE ", msg::int_text(d.line), " THE COUNT IS: ", d.value)}, "(A)");
      break;
    case M::CountOutOfRange:
      say({head, within, for_person, at_marker});
      say({" ALLELE COUNT NUMBER: ", number}, "(A,I4)");
      say({cat(" ON LINE ", msg::int_text(d.line), " IS ", d.value, ", OUTSIDE THE RANGE 0 TO 2.")}, "(A)");
      break;
    case M::TooManyCounts:
      say({head, within, for_person, at_marker,
           cat(" LINE ", msg::int_text(d.line), " HOLDS MORE THAN THE ", msg::int_text(number), " VALUES EXPECTED.")});
      break;
    case M::EndInsidePedigree:
      say({head, within, cat(" THE END OF THE FILE WAS REACHED AFTER INDIVIDUAL NAMED: ", trim(d.person))});
      say({" WHO IS INDIVIDUAL NUMBER: ", number, " WHEN THE EXPECTED NUMBER OF INDIVIDUALS IS: ", expected},
          "(A,I6)");
      break;
    case M::ReadFailureAfterRecord:
      say({head, within, cat(" AFTER INDIVIDUAL NAMED: ", trim(d.person))});
      say({" WHO IS INDIVIDUAL NUMBER: ", number}, "(A,I6)");
      say({" THERE WAS A SYSTEM ERROR WHILE READING FROM THE FILE."}, "(A)");
      break;
    case M::RecordUnreadable:
      say({head});
      say({" WITHIN PEDIGREE NUMBER: ", number}, "(A,I6)");
      // Here expected is not a value to compare with: it carries the locus, because this message
      // needs three numbers.
      say({" AT MODEL LOCUS NUMBER: ", expected}, "(A,I6)");
      say({" AT INDIVIDUAL NUMBER: ", third}, "(A,I6)");
      say({" THERE WAS A PROBLEM READING THE DATA."}, "(A)");
      break;
    case M::TooManyRecords:
      say({head, cat(" THE PEDIGREE NAMED: ", trim(d.pedigree)), " CONTAINS MORE INDIVIDUALS THAN EXPECTED."});
      say({" THE EXPECTED NUMBER OF INDIVIDUALS IS: ", expected}, "(A,I6)");
      break;
    case M::TooManyPedigrees:
      say({head, " THERE ARE TOO MANY PEDIGREES."});
      break;
    case M::TwinsWithoutCounts:
      // Only the pedigree is shown, so this case needs no file name.
      say({cat(msg::error_head, "MISSING ALL ALLELE COUNTS IN TWIN-SET IN PEDIGREE NAMED: "), width(d.pedigree, 8)});
      break;
    case M::KeyOpen:
      say({cat(msg::error_head, "THE ALLELE_KEY FILE ", file), file_utilities::unusable_reason(file)});
      break;
    case M::KeyEndsEarly:
      say({cat(msg::error_head, "THE ALLELE_KEY FILE: ", file)});
      say({" HAS REACHED THE END OF THE FILE BEFORE MODEL LOCUS NUMBER: ", number,
           " INSTEAD OF AFTER THE EXPECTED NUMBER OF LOCI: ", expected},
          "(A,I4)");
      break;
    case M::KeyReadFailure:
      say({cat(msg::error_head, "THERE WAS A SYSTEM ERROR WHILE READING THE FILE ", file)});
      break;
    case M::KeyOtherMarker:
      say({key_head});
      say({" AT MODEL LOCUS NUMBER: ", number}, "(A,I4)");
      say({cat(" THE MARKER NAME IS: ", width(d.marker, 16)),
           cat(" INSTEAD OF THE EXPECTED NAME: ", width(d.expected_name, 16))},
          "(A)");
      break;
    case M::KeyOtherPosition:
      say({key_head, locus_named});
      // F10.6 prints six decimals in ten columns, so 0.25 appears as "  0.250000".
      say({" THE SEX_AVERAGE DISTANCE IS: ", d.position, " INSTEAD OF THE EXPECTED DISTANCE: ", d.expected_position},
          "(A,F10.6)");
      break;
    case M::KeyAllelesNotInteger:
      say({key_head, locus_named, " THERE WAS A PROBLEM WITH THE NUMBER OF ALLELES."});
      break;
    case M::KeyOtherAlleleCount:
      say({key_head, locus_named});
      say({" THE NUMBER OF ALLELES IS: ", number, " INSTEAD OF THE EXPECTED NUMBER OF ALLELES: ", expected}, "(A,I4)");
      break;
    case M::KeyAlleleNamesUnreadable:
      say({key_head, locus_named, " THERE IS A PROBLEM READING THE ALLELE NAMES."});
      break;
    case M::KeyOtherAlleleName:
      say({key_head, locus_named});
      say({" AT ALLELE NUMBER: ", number}, "(A,I4)");
      say({cat(" THE NAME OF THE ALLELE IS: ", width(d.allele, 8)),
           cat(" INSTEAD OF THE EXPECTED ALLELE NAME: ", width(d.expected_name, 8))},
          "(A)");
      break;
    case M::KeyExtraLine:
      say({cat(msg::error_head, "THE ALLELE_KEY FILE: ", file)});
      say({" DOES NOT END IMMEDIATELY AFTER LOCUS NUMBER: ", expected}, "(A,I4)");
      break;
  }
}

}  // namespace parlix::data_readers
