// The format lines of a column-formatted pedigree file, the heading of the file's echo and the
// format lines of the new pedigree file.
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Reads lines into `format` (its first 128 characters) until one is significant, then stores it
// left-adjusted, without its comment and in upper case. Returns 0, or the status of the failed
// read (the end of the file included).
int read_format_line(FormatText& format) {
  std::string line;
  for (;;) {
    if (const int rc = checked_read(io::read_record(pedigree_unit, line)); rc != 0) return rc;
    format = line;
    std::string test(format.view());
    tools::remove_blanks(test);
    int32_t last = 0;
    tools::delete_comments(test, last);
    if (last <= 1 && test[0] == ' ') continue;
    const std::string_view text = format.view();
    format = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    tools::delete_comments(format);
    tools::case_change(format, 1);
    return 0;
  }
}

// The lines of the pedigree-record format and of the person format, as the last reading found them.
int64_t format_line[2] = {0, 0};

// A format that reads fewer fields from one line than the definitions take would take the others
// from the next line: it is refused, naming its line, the counts and the first field it lacks
// (`field_name(k)`, which is never the first). True when the format was refused.
template <typename FieldName>
bool refuse_short_format(const char* what, const char* takes, const FormatText& format, int64_t line,
                         std::size_t fields, FieldName&& field_name, int32_t& error) {
  // A format that reads no field at all fails with the reading of the first line.
  const std::size_t read = fmt::items_per_record(format.trim(), fields);
  if (read == 0 || read >= fields) return false;
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE ", what, " FORMAT ", format.trim(), " IN LINE ", msg::int_text(line),
                       " OF THE PEDIGREE FILE ", cfg.pedigree_file.trim()),
              msg::cat(" READS ", msg::count_text(static_cast<int64_t>(read), "FIELD"),
                       " FROM A LINE, BUT ", takes, " ", msg::int_text(static_cast<int64_t>(fields)), ":"),
              msg::cat(" ", field_name(read), " WOULD BE READ FROM THE NEXT LINE.")});
  error = 1;
  return true;
}

}  // namespace

void read_format_lines(bool again, int32_t& error) {
  const std::string file = cfg.pedigree_file.str();
  if (cfg.read_pedigree_records != 0) {
    if (const int rc = read_format_line(cfg.ped_format_1_user); rc != 0) {
      if (stopped_at_line_fault(rc, error)) return;
      msg::write(msg::Route::Standard, {" *** ERROR *** FAILURE TO READ THE PEDIGREE FORMAT",
                                          (again ? " ON THE FIRST LINE OF THE PEDIGREE FILE "
                                                 : " ON THE FIRST NON-BLANK LINE OF THE PEDIGREE FILE ") +
                                              file});
      error = 1;
      return;
    }
    // The count and the copies are read as texts and converted afterwards.
    int replaced = 0;
    for (std::size_t k = 1; k <= FormatText::size() && replaced < 2; ++k) {
      if (cfg.ped_format_1_user(k) == 'I') {
        cfg.ped_format_1_user(k) = 'A';
        ++replaced;
      }
    }
    format_line[0] = io::records_read(pedigree_unit);
  }
  if (const int rc = read_format_line(cfg.ped_format_2_user); rc != 0) {
    if (stopped_at_line_fault(rc, error)) return;
    msg::write(msg::Route::Standard,
               {" *** ERROR *** FAILURE TO READ THE PERSON FORMAT", " IN THE PEDIGREE FILE " + file});
    error = 1;
    return;
  }
  format_line[1] = io::records_read(pedigree_unit);
}

void check_format_fields(const PersonLine& line, int32_t& error) {
  if (cfg.list_directed_read(3) != 0) return;
  if (cfg.read_pedigree_records != 0) {
    const auto record_field = [](std::size_t k) { return k == 1 ? "THE PEDIGREE NAME" : "THE NUMBER OF COPIES"; };
    if (refuse_short_format("PEDIGREE RECORD", "A RECORD HAS", cfg.ped_format_1_user, format_line[0],
                            cfg.read_pedigree_copies != 0 ? 3 : 2, record_field, error))
      return;
  }
  const bool with_pedigree_name = cfg.read_pedigree_records == 0;
  const auto person_field = [with_pedigree_name](std::size_t k) { return field_name(k, with_pedigree_name, false); };
  refuse_short_format("PERSON", "THE DEFINITIONS TAKE", cfg.ped_format_2_user, format_line[1], line.fields.size(), person_field, error);
}

void write_echo_heading() {
  msg::write(msg::Route::OutputOnly, {" CONTENT OF PEDIGREE FILE " + cfg.pedigree_file.str()});
  if (cfg.pedigree_linkage_format != 0) {
    msg::write(msg::Route::OutputOnly, {" READ AS LINKAGE FORMAT FILE:"}, "(A)");
  } else if (cfg.list_directed_read(3) != 0) {
    msg::write(msg::Route::OutputOnly, {" READ AS LIST-DIRECTED FILE:"}, "(A)");
  } else {
    msg::write(msg::Route::OutputOnly, {" READ AS COLUMN FORMATTED FILE:"}, "(A)");
    msg::write(msg::Route::OutputOnly, {" "}, "(A)");
    if (cfg.read_pedigree_records != 0)
      msg::write(msg::Route::OutputOnly, {" PEDIGREE FORMAT = " + cfg.ped_format_1_user.str()}, "(A)");
    msg::write(msg::Route::OutputOnly, {" PERSON FORMAT = " + cfg.ped_format_2_user.str()}, "(A)");
  }
}

void write_new_file_formats() {
  if (cfg.list_directed_read(3) == 1) return;
  if (cfg.read_pedigree_records != 0) fmt::write(new_ped_unit, "(A)", {cfg.ped_format_1_input.trim()});
  fmt::write(new_ped_unit, "(A)", {cfg.ped_format_2_input.trim()});
}

}  // namespace parlix::data_readers
