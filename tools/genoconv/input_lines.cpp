#include "input_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <fstream>

namespace parlix::genoconv {

namespace {

// Reads the first line of `in` and its fields; `found` is false for an empty file. A blank first
// line is a fault.
Fault first_line_fields(std::istream& in, const std::string& file, std::string& line,
                        std::vector<std::string_view>& fields, bool& found) {
  found = static_cast<bool>(std::getline(in, line));
  if (!found) return std::nullopt;
  tool_common::split_fields(line, fields);
  if (fields.empty()) return tool_common::at_line(file, 1, "the line is blank");
  return std::nullopt;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<int> chromosome_number(std::string_view field) {
  static constexpr std::array<std::pair<std::string_view, int>, 4> named = {
      {{"X", 23}, {"Y", 24}, {"XY", 25}, {"MT", 26}}};
  for (const auto& [name, number] : named)
    if (same_text_ignoring_case(field, name)) return number;
  const std::optional<long long> value = tool_common::whole_integer(field);
  if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

Fault read_chromosome(const std::string& file, long long line, std::string_view field, int& chr) {
  const std::optional<int> number = chromosome_number(field);
  if (!number)
    return tool_common::at_line(file, line,
                                "chromosome " + tool_common::quoted(field) + " is not a number, X, Y, XY or MT");
  chr = *number;
  return std::nullopt;
}

Fault read_physical_position(const std::string& file, long long line, std::string_view field, long long& phypos) {
  const std::optional<long long> number = tool_common::whole_integer(field);
  if (!number)
    return tool_common::at_line(file, line, "physical position " + tool_common::quoted(field) + " is not an integer");
  phypos = *number;
  return std::nullopt;
}

std::string field_count_fault(const std::string& file, long long line, std::size_t found, std::size_t wanted) {
  return tool_common::at_line(file, line,
                              std::to_string(found) + " fields where the layout has " + std::to_string(wanted));
}

Fault linecount(const std::string& file, long long& count) {
  std::ifstream in(file);
  if (!in) return "Cannot open " + file + "\n";
  count = 0;
  return for_each_data_line(in, file, [&](long long number, const std::vector<std::string_view>&) -> Fault {
    count = number;
    return std::nullopt;
  });
}

Fault colcount(const std::string& file, long long& count) {
  std::ifstream in(file);
  if (!in) return "Cannot open " + file + "\n";
  std::string line;
  std::vector<std::string_view> fields;
  bool found = false;
  if (Fault fault = first_line_fields(in, file, line, fields, found)) return fault;
  count = found ? static_cast<long long>(fields.size()) : 0;
  return std::nullopt;
}

Fault zef_persons(const std::string& file, long long& persons) {
  std::ifstream in(file);
  if (!in) return std::string("Cannot find filename for zef data\n");
  std::string line;
  std::vector<std::string_view> fields;
  bool found = false;
  if (Fault fault = first_line_fields(in, file, line, fields, found)) return fault;
  persons = 0;
  if (!found) return std::nullopt;
  if (fields.size() != 4) return field_count_fault(file, 1, fields.size(), 4);
  persons = static_cast<long long>(fields[3].size());
  return std::nullopt;
}

}  // namespace parlix::genoconv
