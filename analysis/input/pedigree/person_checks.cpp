#include "input/pedigree/person_checks.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/pedigree_messages.h"
#include "input/variable_texts.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Writes texts to the output file only, through the format.
void write_output(const std::vector<std::string>& texts, std::string_view format = "(/(A))") {
  const std::vector<fmt::Item> items(texts.begin(), texts.end());
  msg::write(msg::Route::OutputOnly, items, format);
}

// An error about the person of the line: its name, pedigree and line, the lines of the fault and a
// closing blank line.
void person_error(const PersonLine& line, const std::vector<std::string>& fault, int32_t& error) {
  std::vector<std::string> lines = {" *** ERROR *** INDIVIDUAL NAMED " + line.person.str(),
                                    " IN PEDIGREE NAMED " + line.pedigree_name.str(), file_line_text(line.file_line)};
  lines.insert(lines.end(), fault.begin(), fault.end());
  lines.emplace_back(" ");
  write_data_error(lines, error);
}

// The heading of a pedigree in the listing: its number, members, name and copies, then the column
// heading with the short names of the loci, factors and variables three to a line.
void write_pedigree_heading(const PedigreeReading& r) {
  const int32_t p = cfg.pedigree;
  const char* const word = r.count <= 1 ? "MEMBER" : "MEMBERS";
  std::vector<std::string> heading = {" PEDIGREE NUMBER " + msg::int_text(p, "(I8)") + " HAS " +
                                      r.member_count_text.str() + " " + word + " AND NAME " +
                                      r.line.pedigree_name.str() + "."};
  if (sd.pedigree_copies(p) != 1) heading.push_back(" IT IS PRESENT IN " + r.copies_text.str() + " COPIES.");
  write_output(heading);

  std::vector<std::string> columns = {"      ID       PARENT   IDS      SEX    TWIN"};
  for (int32_t c = 1; c <= cfg.phenotypes; ++c) columns.emplace_back(sd.locus(c).short_name.view());
  for (int32_t j = 1; j <= cfg.variables; ++j) columns.emplace_back(sd.variable(j).short_name.view());
  write_output(columns, "(/,A,(T48,2(A8,3X),A8:))");
  write_output({" "}, "(A)");
}

// A line without a person name is one error, which names the line and what it lacks: the
// checks of a name it does not have (own parent, sex) would only restate it.
void check_identity(const PersonLine& line, int32_t& error) {
  if (line.person.is_blank()) {
    std::vector<std::string> lacking = {"NO PERSON NAME"};
    if (line.sex.is_blank()) lacking.emplace_back("NO SEX");
    write_data_error({" *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED " + line.pedigree_name.str(),
                      " HAS A BLANK NAME.", file_line_text(line.file_line) + ", WHICH GIVES " + msg::list_text(lacking) + ".",
                      " "},
                     error);
    return;
  }
  if (line.person == line.parent_1 || line.person == line.parent_2) {
    person_error(line, {" IS HIS/HER OWN PARENT."}, error);
  }
  if (!(line.sex == cfg.male || line.sex == cfg.female)) {
    person_error(line, {" HAS ILLEGAL SEX CODE: " + line.sex.str()}, error);
  }
  if (line.parent_1.is_blank() != line.parent_2.is_blank() ||
      (!line.parent_1.is_blank() && line.parent_1 == line.parent_2)) {
    person_error(line, {" HAS ONLY ONE PARENT SPECIFIED."}, error);
  }
}

bool declared_phenotype(const locus_type& locus, const FixedText<10>& text) {
  for (int32_t h = 1; h <= locus.phenotypes; ++h)
    if (locus.phenotype_name(h) == text) return true;
  return false;
}

// At a locus whose alleles come from the data, an allele name must fit the 8 characters of an
// allele: true when a side of the genotype (blanks removed) is longer.
bool allele_name_too_long(const FixedText<10>& text) {
  FixedText<1> separator;
  int32_t position = 0;
  int32_t separator_error = 0;
  locate_separator(text.view(), separator, position, separator_error);
  if (separator_error != 0) return false;
  FixedText<10> left(text.view().substr(0, static_cast<std::size_t>(position - 1)));
  FixedText<10> right(text.view().substr(static_cast<std::size_t>(position)));
  left.remove_blanks();
  right.remove_blanks();
  return left.len_trim() > 8 || right.len_trim() > 8;
}

// Option 16 with lumped alleles: the genotype of the new pedigree file in lumped allele numbers.
FixedText<10> lumped_genotype(const locus_type& locus, const allele_pair& alleles, const FixedText<1>& separator) {
  const auto lumped = [&](int32_t a) { return int64_t{a == 0 ? 0 : locus.lumped_allele(a)}; };
  FixedText<17> text = fmt::format("(I3,A,I3)", {lumped(alleles(1)), separator.view(), lumped(alleles(2))});
  tools::remove_blanks(text);
  return FixedText<10>(text);
}

void write_separator_error(const PersonLine& line, const locus_type& locus, const FixedText<10>& text,
                           int32_t& error) {
  person_error(line,
               {" AT LOCUS NAMED " + locus.name.str(), " HAS PHENOTYPE " + text.str(),
                " WHICH IS AN UNKNOWN PHENOTYPE OR A GENOTYPE WITH AN ILLEGAL ALLELE SEPARATOR."},
               error);
  const FixedText<1>& first = cfg.allele_separator(1);
  const FixedText<1>& second = cfg.allele_separator(2);
  std::vector<std::string> lines;
  if (first(1) == second(1))
    lines.push_back(" THE CURRENT ALLELE SEPARATOR IS " + first.str());
  else
    lines.push_back(" THE CURRENT ALLELE SEPARATORS ARE " + first.str() + " AND " + second.str());
  lines.push_back(" THE ORDERED ALLELE SEPARATOR IS " + cfg.ordered_allele_separator.str());
  write_data_error(lines, error);
}

// A text met before at the locus takes what the checks made of it then, unless option 16 wants its
// alleles lumped; the first meeting is checked in full, and noted when it passed.
void check_locus_phenotypes(PersonLine& line, GenotypeTable& genotypes, LocusTextMemo& memo, int32_t& error) {
  const bool canonical_copy = option_rules::current().writes_canonical_pedigree;
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    FixedText<10>& text = line.phenotype(i);
    int32_t& code = line.locus_code(i);
    const locus_type& locus = sd.locus(i);
    const bool lumped_copy = canonical_copy && locus.lumped_alleles < locus.alleles;
    if (!lumped_copy) {
      if (const LocusTextMemo::Outcome* known = memo.find(i, text)) {
        text = known->stored;
        code = known->code;
        continue;
      }
    }
    const FixedText<10> read = text;
    code = sd.phenotype_summary(i).texts.code_of(text);
    if (text.is_blank() || declared_phenotype(locus, text)) {
      memo.note(i, {read, text, code});
      continue;
    }
    const GenotypeTable::Decoded& decoded = genotypes.decode(i, code, text);
    if (decoded.separator_error != 0) {
      write_separator_error(line, locus, text, error);
      continue;
    }
    const auto allele_error = [&](const char* fault) {
      person_error(line, {" AT LOCUS NAMED " + locus.name.str(), " HAS GENOTYPE " + text.str(), fault}, error);
    };
    if (locus.alleles > 0 && decoded.unknown_allele != 0) {
      allele_error(" WHICH HAS AN UNKNOWN ALLELE.");
      continue;
    }
    if (locus.alleles == 0 && allele_name_too_long(text)) {
      allele_error(" WHICH HAS AN ALLELE NAME LONGER THAN 8 CHARACTERS.");
      continue;
    }
    text = decoded.text;
    code = decoded.code;
    memo.note(i, {read, text, code});
    if (lumped_copy) line.option16_phenotype_copy(i) = lumped_genotype(locus, decoded.alleles, decoded.separator);
  }
}

// A factor with declared categories accepts only those; one whose categories come from the data
// accepts any value that fits the 8 characters of a category.
void check_factor_categories(const PersonLine& line, int32_t& error) {
  for (int32_t c = cfg.loci + 1; c <= cfg.phenotypes; ++c) {
    const FixedText<10>& text = line.phenotype(c);
    if (text.is_blank()) continue;
    const locus_type& factor = sd.locus(c);
    const std::string fault = " HAS AN ILLEGAL CATEGORY FOR FACTOR NAMED " + factor.name.str();
    if (factor.alleles != 0) {
      bool known = false;
      for (int32_t a = 1; a <= factor.alleles && !known; ++a) known = factor.allele_name(a) == text;
      if (!known) person_error(line, {fault}, error);
    } else if (text.len_trim() > 8) {
      person_error(line, {fault, " CATEGORY NAMES MAY HAVE AT MOST 8 CHARACTERS."}, error);
    }
  }
}

// The quantitative variables: converted, tested against their bounds and against `absent` (a
// value there would read as missing), and rewritten into their stored text. `listing` receives the
// text of each value in the person listing.
void check_variables(PersonLine& line, std::vector<FixedText<10>>& listing, int32_t& error) {
  for (int32_t j = 1; j <= cfg.variables; ++j) {
    FixedText<64>& text = line.variable_text(j);
    double& value = line.variable_value(j);
    FixedText<10>& listed = listing[static_cast<std::size_t>(j - 1)];
    if (text.is_blank() || text == cfg.missing_quantitative_value) {
      value = cfg.absent;
      text.blank();
      listed.blank();
      continue;
    }
    const variable_type& variable = sd.variable(j);
    value = 0.0;
    int32_t status = 0;
    tools::convert_string_to_real(status, cfg.pedigree_file, text, value);
    if (status != 0) {
      person_error(line,
                   {" HAS AN ERROR IN QUANTITATIVE VARIABLE NAMED " + variable.name.str(), " THE VALUE: " + text.str(),
                    " COULD NOT BE CONVERTED TO A REAL NUMBER."},
                   error);
      listed = text;
      continue;
    }
    const auto refuse = [&](std::initializer_list<std::string> why) {
      std::vector<std::string> fault = {" AT QUANTITATIVE VARIABLE NAMED " + variable.name.str(),
                                        " HAS VALUE: " + text.str()};
      fault.insert(fault.end(), why);
      person_error(line, fault, error);
    };
    if (value < variable.lower_bound) refuse({" BUT THE LOWER BOUND WAS SET TO: " + variable.lower_bound_text.str()});
    // A value at or above `absent` would read as missing: it is refused whatever upper bound the
    // variable has (none, or one beyond `absent`), and the message says so rather than name a bound
    // that no file set.
    if (value > variable.upper_bound) {
      refuse({" BUT THE UPPER BOUND WAS SET TO: " + variable.upper_bound_text.str()});
    } else if (value >= cfg.absent) {
      refuse({" BUT A VALUE OF " + stored_value_text(cfg.absent) + " OR MORE MARKS A MISSING VALUE AND IS REFUSED,",
              " WHATEVER THE VARIABLE'S UPPER BOUND: GIVE THE VARIABLE IN OTHER UNITS."});
    }
    text = stored_value_text(value);
    listed = listing_value_text(value);
  }
}

// The listing line of the person: number, names, sex, twin designator, then the phenotypes and the
// variables three to a line.
void write_person_listing(const PersonLine& line, int32_t k, const std::vector<FixedText<10>>& listing) {
  std::vector<fmt::Item> items = {int64_t{k},
                                  line.person.view().substr(0, 8),
                                  line.parent_1.view().substr(0, 8),
                                  line.parent_2.view().substr(0, 8),
                                  line.sex.view().substr(0, 6),
                                  line.twin_designator.view().substr(0, 6)};
  for (const auto& t : line.phenotype) items.emplace_back(t.view());
  for (const auto& t : listing) items.emplace_back(t.view());
  msg::write(msg::Route::OutputOnly, items, "(I4,1X,3(1X,A8),2(1X,A6),(T47,3(1X,A10):))");
}

// Stores the line as person i of pedigree p, with the sex and founder counts.
void store_person(const PersonLine& line, int32_t i, int32_t p) {
  person_type& who = sd.person(i);
  // Each text is kept as its position in the column's table; the locus checks found those of the loci.
  who.phenotype_code.allocate(cfg.phenotypes);
  for (int32_t c = 1; c <= cfg.loci; ++c) who.phenotype_code(c) = line.locus_code(c);
  for (int32_t c = cfg.loci + 1; c <= cfg.phenotypes; ++c) who.set_phenotype(c, line.phenotype(c));
  who.variable_text.allocate(cfg.variables);
  who.variable_value.allocate(cfg.variables);
  who.pedigree = p;
  who.pedigree_name = line.pedigree_name;
  who.name = kept_name(line.person);
  who.father_name = kept_name(line.parent_1);
  who.mother_name = kept_name(line.parent_2);
  who.sex = kept_name(line.sex);
  who.twin_designator = kept_name(line.twin_designator);
  for (int32_t j = 1; j <= cfg.variables; ++j) {
    who.variable_text(j) = line.variable_text(j);
    who.variable_value(j) = line.variable_value(j);
  }
  if (who.sex == cfg.male)
    ++cfg.males;
  else if (who.sex == cfg.female)
    ++cfg.females;
  if (who.father_name.is_blank()) {
    if (who.sex == cfg.female)
      ++sd.female_founders(p);
    else
      ++sd.male_founders(p);
  }
}

// Person i joins the MZ twin set of its pedigree with the same designator, or opens a new one;
// the first member met is the set's primary and the chain ends at minus the primary.
void chain_twin(PedigreeReading& r, int32_t i) {
  const FixedText<8>& designator = sd.person(i).twin_designator;
  if (designator.is_blank()) return;
  ++sd.pedigree_summary(cfg.pedigree).twins;
  for (int32_t k = 1; k <= r.twin_sets; ++k) {
    const int32_t last = r.twin_list(k);
    if (sd.person(last).twin_designator == designator) {
      sd.next_twin(last) = i;
      sd.next_twin(i) = -r.primary_twin(k);
      r.twin_list(k) = i;
      return;
    }
  }
  const int32_t k = ++r.twin_sets;
  sd.next_twin(i) = -i;
  r.primary_twin(k) = i;
  r.twin_list(k) = i;
}

}  // namespace

void generate_pedigree_name(int32_t pedigree, PedigreeName& name) {
  if (pedigree <= 9999)
    name = fmt::format("(A4,I4.4)", {std::string_view("PED#"), int64_t{pedigree}});
  else if (pedigree <= 99999)
    name = fmt::format("(A3,I5.5)", {std::string_view("PD#"), int64_t{pedigree}});
  else if (pedigree <= 999999)
    name = fmt::format("(A2,I6.6)", {std::string_view("P#"), int64_t{pedigree}});
}

void check_person_line(PedigreeReading& r, int32_t k, int32_t& error) {
  PersonLine& line = r.line;
  if (k == 1 && (line.pedigree_name.is_blank() || line.pedigree_name == cfg.missing_value))
    generate_pedigree_name(cfg.pedigree, line.pedigree_name);
  const bool canonical_copy = option_rules::current().writes_canonical_pedigree;
  if (canonical_copy) {
    for (int32_t c = 1; c <= cfg.phenotypes; ++c) line.option16_phenotype_copy(c) = line.phenotype(c);
  }
  if (k == 1 && cfg.echo > 1) write_pedigree_heading(r);
  // The first pass dropped the persons without SNP genotypes on the text as cleaned, before any rewrite.
  const bool dropped = untyped_at_snps(line);

  std::vector<FixedText<10>> listing(static_cast<std::size_t>(cfg.variables));
  if (line.refused) {
    // Its error is written and the reading will end with it: the person is stored as read.
    for (int32_t i = 1; i <= cfg.loci; ++i) line.locus_code(i) = sd.phenotype_summary(i).texts.code_of(line.phenotype(i));
    for (auto& value : line.variable_value) value = cfg.absent;
  } else {
    check_identity(line, error);
    check_locus_phenotypes(line, r.genotypes, r.locus_texts, error);
    check_factor_categories(line, error);
    check_variables(line, listing, error);
  }
  if (cfg.echo > 1) write_person_listing(line, k, listing);
  if (canonical_copy) write_new_person_line(r);

  if (k == 1) r.names_as_read.clear();
  // A refused line's names are not as written (a name too long for its field is cut there).
  if (!line.refused)
    r.names_as_read.push_back({line.person, line.parent_1, line.parent_2, line.twin_designator, line.file_line});
  if (k == 1) r.dropped_names.clear();
  if (dropped) {
    r.dropped_names.push_back(kept_name(line.person));
    if (cfg.echo > 1)
      write_output({" *** THIS INDIVIDUAL IS NOT USED IN THE ANALYSIS DUE TO LACK OF SNP GENOTYPES."}, "(A)");
    return;
  }
  const int32_t i = ++r.person_index;
  store_person(line, i, cfg.pedigree);
  chain_twin(r, i);
}

}  // namespace parlix::data_readers
