// Text of a column-formatted line in the columns its format skips (nX, or jumped over by Tn) that
// runs into the text of a number field with no blank between: the number is read without it
// (-2.50 written one column to the left of its field reads as 2.50, and 20 whose 2 falls on a
// skip as 0). The readers of the pedigree, variable and penetrance files warn of such lines once
// per file, naming the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/fortran_format.h"

namespace parlix::data_readers {

// A sign, digit or point just before a number field's first column, or a digit or point just
// after its last, in skipped columns.
struct SkippedIntoNumber {
  std::size_t field = 0;         // the number field's index
  std::size_t first_column = 0;  // the columns (from 1) of the skipped text and the field's text
  std::size_t last_column = 0;   // together; 0 when there is none
  std::size_t read_first = 0;    // the columns the field reads
  std::size_t read_last = 0;
  std::string written;           // the text of those columns
};
// The first such number among the fields from `first_number` on of a column-formatted line, read
// with its fields at `where`.
SkippedIntoNumber skipped_into_number(std::string_view record, std::span<const fmt::FieldColumns> where,
                                      std::size_t first_number);

// The lines of one file whose skipped text runs into a number: their count and the first.
class SkippedText {
 public:
  // Notes line `line` when `skipped` found such text; true when it is the first line noted.
  bool note(int64_t line, SkippedIntoNumber skipped);
  int32_t lines() const { return lines_; }
  const SkippedIntoNumber& first() const { return first_; }
  // The warning: " *** WARNING *** 2 LINES OF THE <file kind> <file>", " HOLD TEXT IN COLUMNS THE
  // <format> SKIPS THAT RUNS INTO A NUMBER; THE FIRST IS LINE 4,", " WHERE COLUMNS 5 TO 6 HOLD 20
  // BUT <field> IS READ FROM COLUMNS 6 TO 6 ONLY.", `field` naming the first line's field.
  std::vector<std::string> warning(std::string_view file_kind, std::string_view file, std::string_view format,
                                   std::string_view field) const;

 private:
  int32_t lines_ = 0;
  int64_t first_line_ = 0;
  SkippedIntoNumber first_;
};

// Reads the next line of `unit` through `format` into `fields`, keeping the line in `record` and
// where each field stands in `where`, when the format reads every field from one line; a format
// that goes on to further lines reads them from the unit as before and leaves `where` empty (no
// skipped text is then looked for). Returns as fmt::read: 0, -1 at the end of the file, > 0 on a
// failure.
int read_line_through_format(int unit, std::string_view format, std::span<fmt::Target> fields, std::string& record,
                             std::vector<fmt::FieldColumns>& where);

}  // namespace parlix::data_readers
