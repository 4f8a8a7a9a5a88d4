/*
 * Words the pedigree reader's messages as lists of whole lines and hands them to msg::write,
 * errors on the Standard route and warnings on the Notice route. A FieldFault is turned into such
 * lines and passed on to write_data_error, which raises the caller's error flag; a warning touches
 * no flag.
 */
#include "input/pedigree/pedigree_messages.h"

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"

namespace parlix::data_readers {

std::string number_in(int64_t value, int width) { return fmt::format("(I" + std::to_string(width) + ")", {value}); }

void write_data_error(const std::vector<std::string>& lines, int32_t& error) {
  const std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(msg::Route::Standard, items);
  error = 1;
}

std::string file_line_text(int64_t line) {
  return " IN LINE " + msg::int_text(line) + " OF THE PEDIGREE FILE " + cfg.pedigree_file.str();
}

void write_field_error(int64_t line, const std::string& what, const FieldFault& fault, int32_t& error) {
  // file_line_text starts with a blank, dropped here because the text follows the error head.
  const std::string head = msg::cat(msg::error_head, file_line_text(line).substr(1));
  if (fault.kind == FieldFault::Kind::Tab) {
    write_data_error({head,
                      " HOLDS A TAB IN COLUMN " + msg::int_text(static_cast<int64_t>(fault.first_column)) +
                          ", WHERE THE FORMAT READS THE LINE BY ITS COLUMNS:",
                      " WRITE BLANKS, OR SET STANDARD_DATA_CHECKING = YES TO TURN TABS INTO BLANKS."},
                     error);
    return;
  }
  std::string field = " " + what;
  // Columns count from 1, so 0 marks a list-directed value, which has no columns to name.
  if (fault.first_column > 0) {
    field += " IN COLUMNS " + msg::int_text(static_cast<int64_t>(fault.first_column)) + " TO " +
             msg::int_text(static_cast<int64_t>(fault.last_column));
  }
  // Only leading blanks go; an all-blank text is quoted whole, since substr(npos) would throw.
  const std::size_t from = fault.written.find_first_not_of(' ');
  const std::string written = "\"" + fault.written.substr(from == std::string::npos ? 0 : from) + "\"";
  std::string why;
  switch (fault.kind) {
    case FieldFault::Kind::TooLong:
      // With width 8, a column-formatted field gives "ONLY THE LAST 8 COLUMNS.", a list-directed
      // one "LONGER THAN THE 8 CHARACTERS ITS FIELD HOLDS."
      why = fault.first_column > 0 ? " BUT ITS FIELD HOLDS ONLY THE LAST " : " LONGER THAN THE ";
      why += msg::int_text(static_cast<int64_t>(fault.width)) +
             (fault.first_column > 0 ? " COLUMNS."
                                     : msg::cat(" ", width_unit(fault.written), " ITS FIELD HOLDS."));
      break;
    case FieldFault::Kind::InnerBlanks:
      why = " A NUMBER WITH BLANKS BETWEEN ITS CHARACTERS.";
      break;
    case FieldFault::Kind::PastWidth:
      why = " BUT THE TEXT GOES ON PAST THE LAST COLUMN OF THE FIELD.";
      break;
    case FieldFault::Kind::Tab:
    // Without a fault nothing is written and error keeps its value.
    case FieldFault::Kind::None:
      return;
  }
  write_data_error({head, field + " READS " + written + ",", why}, error);
}

std::string_view width_unit(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and never pass the
  // test.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return "BYTES";
  return "CHARACTERS";
}

void write_reading_warning(const std::vector<std::string>& lines) {
  const std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(msg::Route::Notice, items);
}

}  // namespace parlix::data_readers
