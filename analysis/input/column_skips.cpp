/*
 * Detects characters that a column format passes over although they touch a number it reads, and
 * condenses the finds of a file into one warning. A line read by read_line_through_format leaves
 * its text and field positions for skipped_into_number, whose result goes to SkippedText::note.
 * The values read are not changed by any of this.
 */
#include "input/column_skips.h"

#include <algorithm>
#include <utility>

#include "host/core/messages.h"
#include "host/core/units.h"

namespace parlix::data_readers {
namespace {

// Columns past the end of a short line count as blank, so a field reaching beyond the line needs
// no bounds check.
char column_at(std::string_view record, std::size_t column) { return column < record.size() ? record[column] : ' '; }

}  // namespace

SkippedIntoNumber skipped_into_number(std::string_view record, std::span<const fmt::FieldColumns> where,
                                      std::size_t first_number) {
  // The columns of the line that some field reads, up to the end of the last field: text past it
  // is the last field's own fault (column_field_fault) or ignored text (column_surplus).
  std::vector<bool> read(record.size(), false);
  std::size_t limit = 0;
  for (const fmt::FieldColumns& w : where) {
    // Such a field stands on a later line, so its columns say nothing about this one.
    if (w.record != 0) continue;
    limit = std::max(limit, w.start + w.width);
    for (std::size_t c = w.start; c < std::min(w.start + w.width, record.size()); ++c) read[c] = true;
  }
  const auto skipped = [&](std::size_t c) {
    return c < std::min(limit, record.size()) && !read[c] && record[c] != ' ';
  };
  const auto in = [](char c, std::string_view set) { return set.find(c) != std::string_view::npos; };
  for (std::size_t k = first_number; k < where.size(); ++k) {
    const fmt::FieldColumns& w = where[k];
    if (w.record != 0 || w.width == 0) continue;
    const std::size_t end = w.start + w.width;  // the column after the field (from 0)
    std::size_t first = w.start;
    std::size_t last = end;  // one past
    // With a field in columns 6 to 10 and -2.50 written in columns 5 to 9, the sign is skipped and
    // column 6 holds 2. `first` steps back to column 5, `last` drops the blank column 10, and the
    // result is 5 to 9 with "-2.50".
    if (w.start > 0 && skipped(w.start - 1) && in(record[w.start - 1], "+-.0123456789") &&
        column_at(record, w.start) != ' ') {
      while (first > 0 && skipped(first - 1)) --first;
      while (last > first && column_at(record, last - 1) == ' ') --last;
    } else if (skipped(end) && in(record[end], ".0123456789") && column_at(record, end - 1) != ' ') {
      while (skipped(last)) ++last;
      while (first < last && column_at(record, first) == ' ') ++first;
    } else {
      continue;
    }
    // Starts count from 0 and gain 1 here; `last` and `end` are one past the text, which already
    // equals the last column counted from 1.
    return {k, first + 1, last, w.start + 1, end, std::string(record.substr(first, last - first))};
  }
  return {};
}

bool SkippedText::note(int64_t line, SkippedIntoNumber skipped) {
  // The order of the tests matters: a line without a find must return before the count goes up,
  // while each later find is counted but not kept.
  if (skipped.last_column == 0 || lines_++ > 0) return false;
  first_line_ = line;
  first_ = std::move(skipped);
  return true;
}

std::vector<std::string> SkippedText::warning(std::string_view file_kind, std::string_view file,
                                              std::string_view format, std::string_view field) const {
  const auto column = [](std::size_t c) { return msg::int_text(static_cast<int64_t>(c)); };
  const SkippedIntoNumber& s = first_;
  return {msg::cat(msg::warning_head, msg::int_text(lines_), " LINES OF THE ", file_kind, " ", file),
          msg::cat(" HOLD TEXT IN COLUMNS THE ", format, " SKIPS THAT RUNS INTO A NUMBER; THE FIRST IS LINE ",
                   msg::int_text(first_line_), ","),
          msg::cat(" WHERE COLUMNS ", column(s.first_column), " TO ", column(s.last_column), " HOLD ", s.written,
                   " BUT ", field, " IS READ FROM COLUMNS ", column(s.read_first), " TO ", column(s.read_last),
                   " ONLY.")};
}

int read_line_through_format(int unit, std::string_view format, std::span<fmt::Target> fields, std::string& record,
                             std::vector<fmt::FieldColumns>& where) {
  where.clear();
  // A format that wraps must take its further lines from the unit itself; `record` then keeps its
  // former content.
  if (fmt::items_per_record(format, fields.size()) < fields.size()) return fmt::read(unit, format, fields);
  if (const int rc = io::read_record(unit, record); rc != 0) return rc;
  where.assign(fields.size(), fmt::FieldColumns{1, 0, 0});
  return fmt::read(record, format, fields, where);
}

}  // namespace parlix::data_readers
