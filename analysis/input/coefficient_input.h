// Shared by the kinship-coefficient, map-position, allele-count and allele-key readers: how their
// input files are opened and how one of their free-format lines is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/tools.h"
#include "host/core/units.h"

namespace parlix::data_readers::coefficient_input {

// Connects `unit` to the file for reading from its start, lines of up to 256 characters: through
// a cleaned scratch copy when standard_data_checking is set, else the file itself. Returns 0, or
// non-zero when the file cannot be read (a scratch copy also fails for an empty file).
inline int32_t open_for_reading(int unit, std::string_view file) {
  return file_utilities::open_text_input(unit, file, file_utilities::text_line_length);
}

// The two header lines of a file that names another (the kinship-coefficient file names its
// map-position file, the allele-count file its allele-key file): line 1, its blanks removed and its
// comment blanked, must start with `tag`; line 2 names the other file, its comment part blanked and
// without the blanks and tabs around it (a spreadsheet's save ends a line in tabs). `lines` says
// which lines count (file_utilities::skip_lines).
enum class Header { Read, LineFault, WrongTag };
inline Header read_header(const FileName& file, int unit, std::string_view tag, file_utilities::Lines lines,
                          FileName& named) {
  FixedText<256> line;
  int32_t status = 0;
  file_utilities::skip_lines(file, unit, 1, line, status, lines);
  // A header or file-name line that cannot be read was named by skip_lines.
  if (file_utilities::line_fault(status)) return Header::LineFault;
  line.remove_blanks();
  tools::delete_comments(line);
  if (status != 0 || line.substr(1, tag.size()) != tag) return Header::WrongTag;
  line.blank();
  file_utilities::skip_lines(file, unit, 1, line, status, lines);
  if (file_utilities::line_fault(status)) return Header::LineFault;
  tools::delete_comments(line);
  const std::string_view text = line.view();
  const std::size_t first = std::min(text.find_first_not_of(" \t"), text.size());
  const std::size_t last = text.find_last_not_of(" \t");
  // Through a std::string: GCC 12 takes the copy of the line's view into the longer file name for a
  // read beyond the line (-Warray-bounds, -Wstringop-overread).
  named = std::string(last == std::string_view::npos ? std::string_view() : text.substr(first, last + 1 - first));
  return Header::Read;
}

// Blanks the comment part of `line` and reads the rest free-format into `fields` (set by the
// caller beforehand: a field without a value keeps it). Returns the line without its comment,
// trimmed.
inline std::string_view read_fields(FixedText<256>& line, std::span<fmt::Target> fields) {
  int32_t last = 0;
  tools::delete_comments(line, last);
  const std::string_view text = line.view().substr(0, static_cast<std::size_t>(last));
  ld::read(text, fields);
  return text;
}

// What is wrong with the free-format values of `text` (a line without its comment) for `fields`:
// "" when every field has a value and every numeric value reads as a finite number of its kind;
// otherwise the fault, naming the value, for the caller's message. A value holding a semicolon and
// a number written with a decimal comma are faults too (ld::separator_fault): the comma would split
// the number into two values, the first of them in its field.
inline std::string value_fault(std::string_view text, std::span<const fmt::Target> fields) {
  std::vector<std::size_t> numbers;
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k].kind == fmt::Target::Int || fields[k].kind == fmt::Target::Real) numbers.push_back(k);
  if (std::string separator = ld::separator_fault(text, fields.size(), numbers); !separator.empty())
    return separator;
  const ld::Split parts = ld::split(text, fields.size());
  if (parts.values.size() < fields.size())
    return "THE LINE HOLDS " + std::to_string(parts.values.size()) + " VALUES INSTEAD OF " +
           std::to_string(fields.size()) + ".";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const ld::Value& v = parts.values[k];
    if (v.null) return "VALUE " + std::to_string(k + 1) + " IS EMPTY.";
    int32_t error = 0;
    if (fields[k].kind == fmt::Target::Int) {
      int32_t value = 0;
      tools::convert_string_to_integer(error, "", v.text, value);
      if (error != 0) return "THE VALUE " + v.text + " IS NOT AN INTEGER.";
    } else if (fields[k].kind == fmt::Target::Real) {
      double value = 0.0;
      tools::convert_string_to_real(error, "", v.text, value);
      if (error != 0) return "THE VALUE " + v.text + " IS NOT A FINITE NUMBER.";
    }
  }
  return {};
}

}  // namespace parlix::data_readers::coefficient_input
