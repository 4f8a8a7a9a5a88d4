// The second pass over the pedigree file: each pedigree's record read again and checked, then its
// person records in the layout in force, cleaned for the person checks; for option 16 the record
// and person lines of the new pedigree file.
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_messages.h"
#include "input/pedigree/pedigree_reader.h"
#include "input/same_text.h"

namespace parlix::data_readers {
namespace {

// Marks the fields of a LINKAGE-style line that no value reached.
constexpr std::string_view unread_marker = "?^&@";

std::string i4(int64_t n) { return number_in(n, 4); }
std::string i5(int64_t n) { return number_in(n, 5); }

// Always returns false, so a caller can write its message and give up in one statement: `return
// fail(...)`.
bool fail(const std::vector<std::string>& lines, int32_t& error) {
  write_data_error(lines, error);
  return false;
}

// The messages about a pedigree record.
bool record_error(const std::vector<std::string>& tail, bool named, const PersonLine& line, int32_t& error) {
  // The pedigree number is taken from cfg.pedigree, the loop counter of the second pass, so these
  // messages are right only while that loop runs on cfg.pedigree itself.
  std::vector<std::string> lines = {" *** ERROR *** IN THE PEDIGREE FILE " + cfg.pedigree_file.str(),
                                    " AT PEDIGREE NUMBER " + i5(cfg.pedigree)};
  // `named` is false while the record has not been read: line.pedigree_name is set from the record
  // only afterwards, so until then it cannot name this pedigree.
  if (named) lines.push_back(" WHICH IS NAMED " + line.pedigree_name.str());
  lines.insert(lines.end(), tail.begin(), tail.end());
  return fail(lines, error);
}

const char* const eof_heading = " *** ERROR *** ERROR OR END OF FILE ENCOUNTERED";
const char* const created_for = " CREATED FOR THE CONTINUATION LINES,";

// The messages about person record k. The full form names the pedigree; the short form, for the
// first record of a file without pedigree records, gives its number only.
enum class Form { Full, Short };

bool person_error(std::vector<std::string> lines, int32_t k, Form form, const PersonLine& line, int32_t& error,
                  const char* short_label = " OF PEDIGREE NUMBER ") {
  lines.push_back(" WHILE READING PERSON NUMBER " + i4(k));
  if (form == Form::Full) {
    lines.push_back(" OF PEDIGREE NAMED " + line.pedigree_name.str());
    lines.push_back(" THIS IS PEDIGREE NUMBER " + i4(cfg.pedigree));
  } else {
    lines.push_back(short_label + i4(cfg.pedigree));
  }
  return fail(lines, error);
}

// Without pedigree records the name comes from the person lines, so when person 1 cannot be read
// no line of this pedigree has given it yet. Person 1 then gets the short form and person 2 the
// full one; with pedigree records the name is known from the start and every k gets the full form.
Form form_for(int32_t k) { return cfg.read_pedigree_records == 1 || k > 1 ? Form::Full : Form::Short; }

bool gather_error(Gathered gathered, int32_t k, const PersonLine& line, int32_t& error) {
  const Form form = form_for(k);
  switch (gathered) {
    case Gathered::TooManyLines: {
      std::vector<std::string> lines = {" *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED",
                                        " WHILE READING PERSON NUMBER " + i4(k)};
      // person_error ends with the pedigree lines, so this message is put together here to let the
      // limit on continuation lines come last.
      if (form == Form::Full) {
        lines.push_back(" OF PEDIGREE NAMED " + line.pedigree_name.str());
        lines.push_back(" THIS IS PEDIGREE NUMBER " + i4(cfg.pedigree));
      } else {
        lines.push_back(" OF PEDIGREE NUMBER " + i4(cfg.pedigree));
      }
      lines.push_back(" MAXIMUM CONTINUATION LINES IS SET AT " + i4(max_continuation_lines));
      return fail(lines, error);
    }
    case Gathered::PieceWriteFailure:
    case Gathered::EndWriteFailure:
      return person_error({" *** ERROR *** ERROR WRITING TO SCRATCH FILE", created_for}, k, form, line, error,
                          " THIS IS PEDIGREE NUMBER ");
    case Gathered::LineFault:  // its message is the last
      error = 1;
      return false;
    default:  // the end of the file, or a read error
      return person_error({eof_heading}, k, form, line, error);
  }
}

// LINKAGE style: fields still holding the marker had no value.
bool too_few_values(PersonLine& line) {
  // Clears the marker from the field that must not count as unread. With 5 loci and
  // affected_number 3, both alleles of locus 3 are blanked and the affection text is still tested;
  // with affected_number 0 the affection text is blanked and all alleles are tested.
  if (cfg.affected_number < 1 || cfg.affected_number > cfg.loci) {
    line.affection.blank();
  } else {
    line.allele(1, cfg.affected_number).blank();
    line.allele(2, cfg.affected_number).blank();
  }
  if (line.pedigree_name == unread_marker) return true;
  for (const FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.affection})
    if (*t == unread_marker) return true;
  // The marker fills a 4-character allele exactly, and a phenotype text is equal to it only when
  // it holds the marker and blanks: both are compared byte for byte.
  const FixedText<4> unread_allele(unread_marker);
  for (const auto& a : line.allele)
    if (same_text(a, unread_allele)) return true;
  const FixedText<10> unread_phenotype(unread_marker);
  // Phenotypes start at loci + 1 here and in mark_unread; the two ranges must stay the same, or a
  // field would be tested that was never marked.
  for (int32_t j = cfg.loci + 1; j <= cfg.phenotypes; ++j)
    if (same_text(line.phenotype(j), unread_phenotype)) return true;
  for (const auto& v : line.variable_text)
    if (v == unread_marker) return true;
  return false;
}

// Names only what the line did supply: a pedigree name still holding the marker leaves the two
// numbers, a person name still holding it leaves the pedigree name and the numbers, and otherwise
// both names are given. The marker itself is thus never printed as a name.
bool too_few_values_error(int32_t k, const PersonLine& line, int32_t& error) {
  const char* const heading = " *** ERROR *** TOO FEW DATA VALUES";
  const std::string number = i4(cfg.pedigree);
  if (line.pedigree_name == unread_marker)
    return fail({heading, " WHILE READING PERSON NUMBER " + i4(k), " OF PEDIGREE NUMBER " + number}, error);
  const std::string pedigree = " OF PEDIGREE NAMED " + line.pedigree_name.str();
  if (line.person == unread_marker)
    return fail({heading, " WHILE READING PERSON NUMBER " + i4(k), pedigree, " THIS IS PEDIGREE NUMBER " + number},
                error);
  return fail({heading, " WHILE READING PERSON NAMED " + line.person.str(), " WHICH IS PERSON NUMBER " + i4(k),
               pedigree, " THIS IS PEDIGREE NUMBER " + number},
              error);
}

// Has to run before the values are read, so that a field still equal to the marker afterwards is
// one that no value reached. The twin designator is blanked instead and too_few_values does not
// test it, so a line without one is accepted.
void mark_unread(PersonLine& line) {
  line.pedigree_name = unread_marker;
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.affection})
    *t = unread_marker;
  line.twin_designator.blank();
  for (auto& a : line.allele) a = unread_marker;
  for (int32_t j = cfg.loci + 1; j <= cfg.phenotypes; ++j) line.phenotype(j) = unread_marker;
  for (auto& v : line.variable_text) v = unread_marker;
}

// A list-directed person record: its physical lines gathered, its values read.
bool read_list_record(PedigreeReading& r, int32_t k, bool linkage, int32_t& error) {
  PersonLine& line = r.line;
  blank_person_fields(line);
  // The lines are gathered before the pedigree name is marked or blanked below, because the full
  // form of gather_error prints that name.
  const Gathered gathered = r.logical.gather();
  if (gathered != Gathered::Complete) return gather_error(gathered, k, line, error);
  // With pedigree records, and outside the LINKAGE layout, the name is left alone: start_pedigree
  // took it from the record and the person lines do not repeat it.
  if (linkage)
    mark_unread(line);
  else if (cfg.read_pedigree_records != 1)
    line.pedigree_name.blank();
  switch (r.logical.read_values(line.fields)) {
    case ValuesRead::Read:
      break;
    case ValuesRead::ReadFailure:
      // Does not use form_for: without pedigree records the name has just been blanked or marked,
      // for later persons as much as for the first, so only the pedigree number can be given.
      return person_error({" *** ERROR *** ERROR READING FROM SCRATCH FILE", created_for}, k,
                          cfg.read_pedigree_records == 1 ? Form::Full : Form::Short, line, error);
    case ValuesRead::RewriteFailure:
      return person_error({" *** ERROR *** ERROR REWRITING TO SCRATCH FILE", created_for}, k, Form::Full, line, error);
  }
  // A record joined from several physical lines is reported under the first of them.
  line.file_line = r.logical.first_line();
  if (linkage && too_few_values(line)) return too_few_values_error(k, line, error);
  return true;
}

// The first field of the person line just read whose text would not be read as written; its
// error is written, except for a pedigree name refused on an earlier line as it is written here.
// True when the line was refused.
bool refuse_unread_field(PedigreeReading& r, bool linkage, int32_t& error) {
  PersonLine& line = r.line;
  const std::span<const fmt::Target> fields = line.fields;
  // The variables are the last fields of the line, so 12 fields with 3 variables give index 9.
  // Without variables this equals fields.size(). line.fields must hold at least cfg.variables
  // entries, since the subtraction is unsigned.
  const std::size_t first_variable = fields.size() - static_cast<std::size_t>(cfg.variables);
  const FieldFault fault =
      cfg.list_directed_read(3) != 0
          ? list_field_fault(fields, r.logical.values().too_long, r.logical.values().long_value, first_variable)
          : column_field_fault(line.record, fields, line.where, first_variable);
  if (fault.kind == FieldFault::Kind::None) return false;
  if (fault.kind == FieldFault::Kind::Tab) {  // of the line, not of one field
    write_field_error(line.file_line, {}, fault, error);
    return true;
  }
  const bool with_pedigree_name = cfg.read_pedigree_records != 1;
  // Field 0 is the pedigree name only when there are no pedigree records. If the same faulty name
  // stands on three successive lines, the first writes the message and all three are refused. Only
  // the last refused name is kept, so a name that returns after another refused one is reported
  // again.
  if (with_pedigree_name && fault.field == 0) {
    if (fault.written == r.refused_pedigree_name) return true;
    r.refused_pedigree_name = fault.written;
  }
  write_field_error(line.file_line, field_name(fault.field, with_pedigree_name, linkage), fault, error);
  return true;
}

// A column-formatted person record; lines without any identifying text are skipped.
bool read_column_record(PedigreeReading& r, int32_t k, int32_t& error) {
  // A skipped line does not advance k: the loop reads on until a line with identifying text is
  // found or a read fails, and the end of the file counts as a failure here.
  do {
    if (const int rc = read_column_line(r.line, cfg.ped_format_2_user.trim(), r.line.fields); rc != 0) {
      // Tested first because the message about a line fault has already been written; a second one
      // would only restate it.
      if (stopped_at_line_fault(rc, error)) return false;
      // The column layout's message ends with an empty line.
      std::vector<std::string> lines = {eof_heading, " WHILE READING PERSON NUMBER " + i4(k)};
      if (form_for(k) == Form::Full) {
        lines.push_back(" OF PEDIGREE NAMED " + r.line.pedigree_name.str());
        lines.push_back(" THIS IS PEDIGREE NUMBER " + i4(cfg.pedigree));
      } else {
        lines.push_back(" OF PEDIGREE NUMBER " + i4(cfg.pedigree));
      }
      lines.push_back("");
      return fail(lines, error);
    }
  } while (identifiers_missing(r.line, cfg.read_pedigree_records != 1));
  return true;
}

// Reads the record, then checks its count and its copies. On success `count` is at least 1 and the
// copies of this pedigree are zero or more.
bool read_record_of_pedigree(PedigreeReading& r, int32_t& count, int32_t& error) {
  const int32_t p = cfg.pedigree;
  PersonLine& line = r.line;
  const RecordRead read = read_pedigree_record(r);
  if (read == RecordRead::LineFault) {
    error = 1;
    return false;
  }
  // The end of the file is an error as well: the number of pedigrees is known from the first pass,
  // so a record is still due.
  if (read != RecordRead::Read) {
    return record_error({" THE PEDIGREE DATA RECORD COULD NOT BE READ."}, false, line, error);
  }
  // A faulty field is reported without returning, so the checks below still run on the record and
  // can add their own message. The field number follows the order in which read_pedigree_record
  // lists its targets: count, name, copies.
  if (r.record_fault.kind != FieldFault::Kind::None) {
    static const char* const record_fields[] = {"THE COUNT OF PERSONS", "THE PEDIGREE NAME", "THE NUMBER OF COPIES"};
    write_field_error(r.record_line, record_fields[r.record_fault.field], r.record_fault, error);
  }
  line.pedigree_name = r.record_name;
  count = 0;
  // A blank or missing count stays 0 and is then refused by the test for a positive integer.
  if (r.count_text.is_blank() || r.count_text == cfg.missing_quantitative_value) {
    r.count_text.blank();
  } else {
    int32_t status = 0;
    tools::convert_string_to_integer(status, cfg.pedigree_file, r.count_text, count);
    if (status != 0) return record_error({" THE NUMBER OF INDIVIDUALS COULD NOT BE READ."}, true, line, error);
  }
  if (count < 1) {
    return record_error(
        {" THE LISTED NUMBER OF INDIVIDUALS IS " + i5(count) + ".", " THIS MUST BE A POSITIVE INTEGER."}, true, line,
        error);
  }
  // Blank or missing copies mean one copy, which also covers a file whose copies are not read, as
  // the text is then left blank. A written 0 is accepted; only negative numbers are refused.
  if (r.copies_text.is_blank() || r.copies_text == cfg.missing_quantitative_value) {
    r.copies_text.blank();
    sd.pedigree_copies(p) = 1;
  } else {
    int32_t status = 0;
    tools::convert_string_to_integer(status, cfg.pedigree_file, r.copies_text, sd.pedigree_copies(p));
    if (status != 0) return record_error({" THE COPY NUMBER COULD NOT BE READ."}, true, line, error);
    if (sd.pedigree_copies(p) < 0) {
      return record_error(
          {" THE COPY NUMBER IS " + i5(sd.pedigree_copies(p)) + ".", " THIS MUST BE A NON_NEGATIVE INTEGER."}, true,
          line, error);
    }
  }
  return true;
}

// Writes the count as the record lists it, not r.count, which start_pedigree works out later. The
// order of the items must match the output format.
void write_new_pedigree_record(const PedigreeReading& r, int32_t count) {
  std::vector<fmt::Item> items = {int64_t{count}, r.line.pedigree_name.view()};
  if (cfg.read_pedigree_copies == 1) items.emplace_back(int64_t{sd.pedigree_copies(cfg.pedigree)});
  fmt::write(new_ped_unit, cfg.ped_format_1_output.trim(), items);
}

}  // namespace

// Relies on the pedigree's first and last person and its dropped persons, which
// read_back_first_pass must have filled in.
bool start_pedigree(PedigreeReading& r, int32_t& error) {
  const int32_t p = cfg.pedigree;
  sd.female_founders(p) = 0;
  sd.male_founders(p) = 0;
  sd.pedigree_summary(p).twins = 0;
  // Starting from minus the run total lets the later total be added to give this pedigree's own
  // number: with 40 females before it and 43 after it, -40 + 43 = 3.
  sd.pedigree_summary(p).females = -cfg.females;
  sd.pedigree_summary(p).males = -cfg.males;
  r.twin_sets = 0;
  if (cfg.read_pedigree_records == 1) {
    int32_t count = 0;
    if (!read_record_of_pedigree(r, count, error)) return false;
    if (option_rules::current().writes_canonical_pedigree) write_new_pedigree_record(r, count);
  } else {
    sd.pedigree_copies(p) = 1;
    r.copies_text.blank();
  }
  // Both ends belong to the pedigree: start 5 and finish 9 give 5 members. Dropped persons are not
  // among them.
  r.count = sd.pedigree_finish(p) - sd.pedigree_start(p) + 1;
  // The product is taken in 64 bits because it can pass the 32-bit range before the limit is
  // tested: 2,000,000,000 copies of 3 members make 6,000,000,000. The sum runs over all pedigrees,
  // so a modest pedigree can be the one that crosses the limit; one with 0 copies adds nothing.
  r.copied_persons += int64_t{sd.pedigree_copies(p)} * r.count;
  if (r.copied_persons > max_copied_persons) {
    return record_error({" THE COPY NUMBER IS " + r.copies_text.str() + ".",
                         " THE MEMBERS OF THE PEDIGREES, COUNTED ONCE PER COPY, WOULD EXCEED " +
                             std::to_string(max_copied_persons) + "."},
                        true, r.line, error);
  }
  r.member_count_text = msg::int_text(r.count, "(I8)");
  // Dropped persons still have their lines in the file and must be read past: 5 members and 2
  // dropped persons make 7 records. Reading fewer would leave the next pedigree starting in the
  // middle of this one.
  r.person_records = r.count + r.pedigree_individuals_skipped(p);
  return true;
}

bool read_person_record(PedigreeReading& r, int32_t k, int32_t& error) {
  const bool linkage = linkage_layout();
  const bool read =
      cfg.list_directed_read(3) != 0 ? read_list_record(r, k, linkage, error) : read_column_record(r, k, error);
  if (!read) return false;
  // The texts are checked before clean_person_line changes them, since the check is on what the
  // line holds as written. A refused line still returns true: the error is recorded, the line is
  // marked, and the reading goes on so that later lines are checked too.
  r.line.refused = refuse_unread_field(r, linkage, error);
  clean_person_line(r.line, linkage);
  return true;
}

void write_new_person_line(const PedigreeReading& r) {
  const PersonLine& line = r.line;
  std::vector<fmt::Item> items;
  // The 6 stands for the pedigree name and the five identifying texts; without the name one place
  // stays unused.
  items.reserve(static_cast<std::size_t>(6 + line.option16_phenotype_copy.size() + line.variable_text.size()));
  if (cfg.read_pedigree_records != 1) items.emplace_back(line.pedigree_name.view());
  for (const FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.twin_designator})
    items.emplace_back(t->view());
  for (const auto& t : line.option16_phenotype_copy) items.emplace_back(t.view());
  for (const auto& t : line.variable_text) items.emplace_back(t.view());
  fmt::write(new_ped_unit, cfg.ped_format_2_output.trim(), items);
}

}  // namespace parlix::data_readers
