// The first pass over the pedigree file: counts pedigrees, persons and MZ twins, drops the persons
// that the SNP association option cannot use, and keeps per pedigree the index of its first
// person and its number of dropped persons on scratch unit 90. It takes and cleans only the
// fields that the counts depend on; the second pass reads every field.
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_messages.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

std::string i4(int64_t n) { return number_in(n, 4); }
std::string i5(int64_t n) { return number_in(n, 5); }

// Notes a column-formatted person line just read that holds text past its last field, or skipped
// text that runs into a number.
void note_column_surplus(PedigreeReading& r) {
  if (const std::size_t column = column_surplus(r.line.record, r.line.where); column > 0)
    r.logical.note_column_surplus(r.line.file_line, column);
  const std::size_t first_variable = r.line.fields.size() - static_cast<std::size_t>(cfg.variables);
  r.skipped_text.note(r.line.file_line, skipped_into_number(r.line.record, r.line.where, first_variable));
}

void table_failure(int32_t& error) {
  write_data_error({" *** ERROR *** ERROR WRITING TO SCRATCH FILE", " ON UNIT 90"}, error);
}

// Appends one entry to the first-pass table.
bool table_write(int32_t value) { return fmt::write_list_directed(pedigree_scratch_unit, {int64_t{value}}) == 0; }

// A pedigree record read: its line and count, for the messages of a count that the person lines
// do not match.
struct RecordSeen {
  int64_t line = 0;
  int32_t count = 0;
  std::string name;
};

std::vector<std::string> record_text(const RecordSeen& record) {
  return {" ITS PEDIGREE RECORD" + file_line_text(record.line), " COUNTS " + msg::count_text(record.count, "PERSON") + "."};
}

// The lines that a record read at `line`, which cannot be a record, adds to its message: where it
// stands and, after another pedigree, that it may be a person line of that pedigree.
std::vector<std::string> misplaced_record_lines(int64_t line, const RecordSeen& before) {
  std::vector<std::string> lines = {" THE RECORD IS LINE " + msg::int_text(line) + " OF THE FILE."};
  if (before.line > 0) {
    lines.push_back(" IF IT IS A PERSON LINE, THE COUNT OF " + msg::count_text(before.count, "PERSON") +
                    " IN THE RECORD OF PEDIGREE " + before.name + " (LINE " + msg::int_text(before.line) + ")");
    lines.emplace_back(" DOES NOT MATCH THE PERSON LINES THAT FOLLOW IT.");
  }
  return lines;
}

// The messages about person number i: their heading lines, then the person and the pedigree.
// `short_form` names only the pedigree number (no pedigree has begun yet); `limit` adds the line
// of the continuation limit.
struct PersonMessage {
  std::vector<std::string> heading;
  std::string number_label = " THIS IS PEDIGREE NUMBER ";
  bool short_form = false;
  bool limit = false;
  std::vector<std::string> record;  // the lines naming the pedigree's record, when there is one
};

void write_person_error(const PersonMessage& m, int32_t i, std::string_view name, int32_t& error) {
  std::vector<std::string> lines = m.heading;
  lines.push_back(" WHILE READING PERSON NUMBER " + i4(i));
  if (m.short_form) {
    lines.push_back(" OF PEDIGREE NUMBER " + i4(cfg.pedigrees));
  } else {
    lines.push_back(" OF PEDIGREE NAMED " + std::string(name));
    lines.push_back(m.number_label + i4(cfg.pedigrees));
  }
  if (m.limit) lines.push_back(" MAXIMUM CONTINUATION LINES IS SET AT " + i4(max_continuation_lines));
  lines.insert(lines.end(), m.record.begin(), m.record.end());
  write_data_error(lines, error);
}

const char* const eof_heading = " *** ERROR *** ERROR OR END OF FILE ENCOUNTERED";
const char* const created_for = " CREATED FOR THE CONTINUATION LINES,";

// The message of a failure while gathering or reading a list-directed person line. With records
// (`records`) the continuation limit and the scratch-read failure say "WHICH IS"; without records
// only LINKAGE style does for the scratch read and rewrite, and the first line of the file (i < 2)
// takes the short form.
void write_line_error(bool records, Gathered gathered, ValuesRead values, int32_t i, std::string_view name,
                      int32_t& error, const std::vector<std::string>& record = {}) {
  PersonMessage m;
  m.short_form = !records && i < 2;
  const bool linkage = linkage_layout();
  switch (gathered) {
    case Gathered::Complete:
      break;
    case Gathered::LineFault:  // its message is the last
      error = 1;
      return;
    case Gathered::EndOfFile:
    case Gathered::ReadFailure:
      m.heading = {eof_heading};
      m.record = record;
      return write_person_error(m, i, name, error);
    case Gathered::PieceWriteFailure:
      m.heading = {" *** ERROR *** ERROR WRITING TO SCRATCH FILE", created_for};
      return write_person_error(m, i, name, error);
    case Gathered::EndWriteFailure:
      m.heading = {" *** ERROR *** ERROR WRITING TO SCRATCH FILE", created_for};
      if (records) m.number_label = " WHICH IS PEDIGREE NUMBER ";
      return write_person_error(m, i, name, error);
    case Gathered::TooManyLines:
      m.heading = {" *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED"};
      if (records) m.number_label = " WHICH IS PEDIGREE NUMBER ";
      m.limit = true;
      return write_person_error(m, i, name, error);
  }
  m.number_label = records || linkage ? " WHICH IS PEDIGREE NUMBER " : " THIS IS PEDIGREE NUMBER ";
  if (values == ValuesRead::ReadFailure) {
    m.heading = {" *** ERROR *** ERROR READING FROM SCRATCH FILE", created_for};
  } else {
    m.heading = {" *** ERROR *** ERROR REWRITING TO SCRATCH FILE", created_for};
    m.short_form = false;
  }
  write_person_error(m, i, name, error);
}

// A person-line failure named by its pedigree (column-formatted read failures, and a missing
// pedigree name). With the pedigree's `record`, the message names its line and count.
void write_named_error(const char* heading, int32_t i, std::string_view name, int32_t& error,
                       const RecordSeen& record = {}) {
  PersonMessage m;
  m.heading = {heading};
  m.number_label = " WHICH IS PEDIGREE NUMBER ";
  if (record.line > 0) m.record = record_text(record);
  write_person_error(m, i, name, error);
}

// Reads one list-directed logical line into the counted fields (blanked first). Returns false at
// the end of the file before the line (`*end`) or after writing the failure's message.
bool read_list_person(PedigreeReading& r, bool records, int32_t i, std::string_view name, bool* end, int32_t& error,
                      const std::vector<std::string>& record = {}) {
  blank_counted_fields(r.line);
  const Gathered gathered = r.logical.gather();
  if (gathered == Gathered::EndOfFile && end != nullptr) {
    *end = true;
    return false;
  }
  if (gathered != Gathered::Complete) {
    write_line_error(records, gathered, ValuesRead::Read, i, name, error, record);
    return false;
  }
  const ValuesRead values = r.logical.read_values(r.line.counted_fields);
  if (values != ValuesRead::Read) {
    write_line_error(records, Gathered::Complete, values, i, name, error);
    return false;
  }
  return true;
}

void first_pass_with_records(PedigreeReading& r, int32_t& error) {
  const std::string file = cfg.pedigree_file.str();
  const bool list = cfg.list_directed_read(3) != 0;
  RecordSeen before;  // the record of the pedigree before
  for (;;) {
    const RecordRead rec = read_pedigree_record(r);
    if (rec == RecordRead::End) return;
    if (rec == RecordRead::LineFault) {
      error = 1;
      return;
    }
    if (rec == RecordRead::Failure) {
      return write_data_error(
          {" *** ERROR *** IN THE PEDIGREE FILE " + file, " FOR PEDIGREE NUMBER " + i5(cfg.pedigrees + 1),
           " THE PEDIGREE DATA RECORD COULD NOT BE READ."},
          error);
    }
    ++cfg.pedigrees;
    if (!table_write(cfg.people + 1)) return table_failure(error);
    const std::string name = r.record_name.str();
    const int64_t line = io::records_read(pedigree_unit);
    const auto refuse_record = [&](std::vector<std::string> lines) {
      const std::vector<std::string> where = misplaced_record_lines(line, before);
      lines.insert(lines.end(), where.begin(), where.end());
      write_data_error(lines, error);
    };
    int32_t count = 0;
    if (!(r.count_text.is_blank() || r.count_text == cfg.missing_quantitative_value)) {
      int32_t status = 0;
      tools::convert_string_to_integer(status, cfg.pedigree_file, r.count_text, count);
      if (status != 0) {
        return refuse_record({" *** ERROR *** IN THE PEDIGREE FILE " + file, " IN PEDIGREE NUMBER " + i5(cfg.pedigrees),
                              " WHICH IS NAMED " + name, " THE NUMBER OF INDIVIDUALS COULD NOT BE READ."});
      }
    }
    // A person line read as a record: the count of the record before, or this record, does not
    // match the person lines. With a number as its person's name it would read as a record.
    if (r.record_holds_more) {
      return refuse_record({" *** ERROR *** IN THE PEDIGREE FILE " + file,
                            " THE RECORD OF PEDIGREE NUMBER " + i5(cfg.pedigrees) +
                                " HOLDS MORE VALUES THAN A COUNT, A NAME AND COPIES."});
    }
    if (count < 1) {
      return refuse_record({" *** ERROR *** IN THE PEDIGREE FILE " + file, " AT PEDIGREE NUMBER " + i5(cfg.pedigrees),
                            " WHICH IS NAMED " + name, " THE LISTED NUMBER OF INDIVIDUALS IS " + i5(count) + ".",
                            " THIS MUST BE A POSITIVE INTEGER."});
    }
    before = {line, count, std::string(r.record_name.trim())};
    const std::vector<std::string> record = record_text(before);
    if (!(r.copies_text.is_blank() || r.copies_text == cfg.missing_quantitative_value)) {
      int32_t status = 0;
      int32_t copies = 1;
      tools::convert_string_to_integer(status, cfg.pedigree_file, r.copies_text, copies);
      if (status != 0) {
        return write_data_error(
            {" *** ERROR *** IN THE PEDIGREE FILE " + file, " FOR PEDIGREE NUMBER " + i5(cfg.pedigrees),
             " WHICH IS NAMED " + name, " THE COPY NUMBER COULD NOT BE READ."},
            error);
      }
      if (copies < 0) {
        return write_data_error({" *** ERROR *** IN THE PEDIGREE FILE " + file,
                                 " FOR PEDIGREE NUMBER " + i5(cfg.pedigrees), " WHICH IS NAMED " + name,
                                 " THE COPY NUMBER IS " + i5(copies) + ".", " THIS MUST BE A NON_NEGATIVE INTEGER."},
                                error);
      }
    }
    int32_t dropped = 0;
    for (int32_t i = 1; i <= count; ++i) {
      if (list) {
        if (!read_list_person(r, true, i, name, nullptr, error, record)) return;
      } else {
        do {
          const int rc = read_column_line(r.line, cfg.ped_format_2_user.trim(), r.line.fields);
          if (stopped_at_line_fault(rc, error)) return;
          if (rc != 0) return write_named_error(eof_heading, i, name, error, before);
        } while (identifiers_missing(r.line, false));
        note_column_surplus(r);
      }
      clean_counted_fields(r.line, false);
      if (untyped_at_snps(r.line)) {
        ++dropped;
      } else if (!r.line.twin_designator.is_blank()) {
        ++cfg.twins;
      }
    }
    // Counted once its persons are read: a count far beyond the file fails above instead.
    cfg.people += count - dropped;
    if (!table_write(dropped)) return table_failure(error);
  }
}

void first_pass_without_records(PedigreeReading& r, int32_t& error) {
  const bool list = cfg.list_directed_read(3) != 0;
  PedigreeName current;
  int32_t i = 0;
  int32_t dropped = 0;
  for (;;) {
    ++i;
    bool end = false;
    if (list) {
      if (!read_list_person(r, false, i, current.trim(), &end, error) && !end) return;
    } else {
      do {
        const int rc = read_column_line(r.line, cfg.ped_format_2_user.trim(), r.line.fields);
        if (rc < 0) {
          end = true;
          break;
        }
        if (stopped_at_line_fault(rc, error)) return;
        if (rc > 0) return write_named_error(" *** ERROR *** FILE READING ERROR ENCOUNTERED", i, current.trim(), error);
      } while (identifiers_missing(r.line, true));
      if (!end) note_column_surplus(r);
    }
    if (end) break;
    clean_counted_fields(r.line, linkage_layout());
    const PedigreeName& name = r.line.pedigree_name;
    if (!name.is_blank()) {
      if (!(name == current)) {
        if (!current.is_blank() && !table_write(dropped)) return table_failure(error);
        ++cfg.pedigrees;
        current = name;
        if (!table_write(cfg.people + 1)) return table_failure(error);
        i = 1;
        dropped = 0;
      }
      if (untyped_at_snps(r.line)) {
        --i;
        ++dropped;
      } else {
        ++cfg.people;
        if (!r.line.twin_designator.is_blank()) ++cfg.twins;
      }
    } else {
      // A line without a pedigree name belongs to no pedigree. Column-formatted lines without any
      // identifying text were skipped above; a list-directed line is a person line whatever it
      // holds, so a line of missing codes alone is refused here too (the second pass could not
      // tell which pedigree it belongs to).
      return write_named_error(" *** ERROR *** PEDIGREE NAME IS BLANK ON A NON-BLANK LINE", i, current.trim(), error);
    }
  }
  if (!current.is_blank() && !table_write(dropped)) table_failure(error);
}

// One warning for all the person lines that hold more values than the loci, factors and
// variables take, or text past the last field of the person format: the surplus is not read,
// which is as likely a fault of the file (a decimal comma) as a comment. It reaches the terminal
// whatever VERBOSE says.
void warn_of_surplus_values(const LogicalLine::Surplus& surplus) {
  if (surplus.lines == 0) return;
  const std::string head = msg::cat(msg::warning_head, msg::int_text(surplus.lines), " LINES OF THE PEDIGREE FILE ",
                                    cfg.pedigree_file.trim());
  if (surplus.column > 0) {
    write_reading_warning({head,
                           msg::cat(" HOLD TEXT PAST THE LAST FIELD OF THE PERSON FORMAT; THE FIRST IS LINE ",
                                    msg::int_text(surplus.first_line), ","),
                           msg::cat(" FROM COLUMN ", msg::int_text(static_cast<int64_t>(surplus.column)),
                                    " ON. THAT TEXT IS IGNORED.")});
    return;
  }
  write_reading_warning(
      {head,
       msg::cat(" HOLD MORE VALUES THAN THE DEFINED LOCI, FACTORS AND VARIABLES TAKE; THE FIRST IS LINE ",
                msg::int_text(surplus.first_line), ","),
       msg::cat(" WITH ", msg::int_text(static_cast<int64_t>(surplus.values)), " VALUES WHERE ",
                msg::int_text(static_cast<int64_t>(surplus.fields)), " ARE READ. THE OTHERS ARE IGNORED.")});
}

// One warning for all the column-formatted person lines whose skipped columns hold text that runs
// into a number: the number is read without it. It reaches the terminal whatever VERBOSE says.
void warn_of_skipped_text(const PedigreeReading& r) {
  if (r.skipped_text.lines() == 0) return;
  const std::string field = field_name(r.skipped_text.first().field, cfg.read_pedigree_records != 1, false);
  write_reading_warning(r.skipped_text.warning("PEDIGREE FILE", cfg.pedigree_file.trim(), "PERSON FORMAT", field));
}

}  // namespace

void first_pass(PedigreeReading& reading, int32_t& error) {
  cfg.pedigrees = 0;
  cfg.people = 0;
  cfg.twins = 0;
  cfg.probands = 0;
  prepare_person_line(reading.line, cfg.read_pedigree_records == 0, linkage_layout());
  check_format_fields(reading.line, error);
  if (error != 0) return;
  if (cfg.read_pedigree_records != 0)
    first_pass_with_records(reading, error);
  else
    first_pass_without_records(reading, error);
  if (error != 0) return;
  warn_of_surplus_values(reading.logical.surplus());
  warn_of_skipped_text(reading);
}

}  // namespace parlix::data_readers
