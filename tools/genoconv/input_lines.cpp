/*
 * Takes from the text inputs the counts of persons and SNPs by which the study's arrays are sized
 * and later reads are checked. Counts over a whole file go through for_each_data_line, while
 * counts of columns or persons need the first line alone. Each function opens the file afresh and
 * returns a fault or fills its output argument.
 */
#include "input_lines.h"

#include <fstream>

namespace parlix::genoconv {

namespace {

// Reads the first line of `in` and its fields; `found` is false for an empty file. A blank first
// line is a fault.
Fault first_line_fields(std::istream& in, const std::string& file, std::string& line,
                        std::vector<std::string_view>& fields, bool& found) {
  found = static_cast<bool>(std::getline(in, line));
  if (!found) return std::nullopt;
  // The fields are views into `line`, so the caller owns both and must keep `line` unchanged while
  // it uses the fields.
  tool_common::split_fields(line, fields);
  // An empty file has already returned without a fault; this catches a file whose first line
  // exists but holds only white space.
  if (fields.empty()) return tool_common::at_line(file, 1, "the line is blank");
  return std::nullopt;
}

}  // namespace

Fault read_physical_position(const std::string& file, long long line, std::string_view field, long long& phypos) {
  const std::optional<long long> number = tool_common::whole_integer(field);
  if (!number)
    return tool_common::at_line(file, line, "physical position " + tool_common::quoted(field) + " is not an integer");
  // Written only on success, so after a fault the caller's value is unchanged.
  phypos = *number;
  return std::nullopt;
}

std::string field_count_fault(const std::string& file, long long line, std::size_t found, std::size_t wanted,
                              bool more_fields) {
  return tool_common::at_line(file, line,
                              std::to_string(found) + " fields where the layout has " + std::to_string(wanted) +
                                  (more_fields ? " or more" : ""));
}

Fault linecount(const std::string& file, long long& count) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Cannot open " + file + "\n";
  count = 0;
  return for_each_data_line(in, file, [&](long long number, const std::vector<std::string_view>&) -> Fault {
    // Lines are numbered from 1 and blank ones are faults, so the last number seen is the count:
    // five lines leave 5. An empty file never gets here and keeps the 0 set above.
    count = number;
    return std::nullopt;
  });
}

Fault plink_records(const std::string& file, const std::string& record, long long& count) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Cannot open " + file + "\n";
  count = 0;
  return for_each_data_line(in, file, [&](long long number, const std::vector<std::string_view>& fields) -> Fault {
    // Taking the first character is valid because for_each_data_line refuses a line without fields
    // before calling this.
    if (fields.front().front() != '#') {
      ++count;
    } else if (count > 0) {
      // `count` doubles as the sign that the header is over: two # lines followed by three records
      // give 3, but a # line after the first record ends the walk here.
      return tool_common::at_line(file, number,
                                  "a line starting with # after a " + record + "'s line (header lines come first)");
    }
    return std::nullopt;
  });
}

Fault colcount(const std::string& file, long long& count) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Cannot open " + file + "\n";
  std::string line;
  std::vector<std::string_view> fields;
  bool found = false;
  if (Fault fault = first_line_fields(in, file, line, fields, found)) return fault;
  count = found ? static_cast<long long>(fields.size()) : 0;
  return std::nullopt;
}

Fault zef_persons(const std::string& file, long long& persons) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return std::string("Cannot find filename for zef data\n");
  std::string line;
  std::vector<std::string_view> fields;
  bool found = false;
  if (Fault fault = first_line_fields(in, file, line, fields, found)) return fault;
  persons = 0;
  if (!found) return std::nullopt;
  // Only the first line is checked here, since the person count rests on its fourth field alone.
  if (fields.size() != 4) return field_count_fault(file, 1, fields.size(), 4);
  // Each character of the field stands for one person, so a fourth field of 120 characters gives
  // 120 persons.
  persons = static_cast<long long>(fields[3].size());
  return std::nullopt;
}

}  // namespace parlix::genoconv
