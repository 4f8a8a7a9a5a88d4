// The line walk of genoconv's text inputs and the counts taken from them. Every line of a .fam,
// .bim, GLF or ZEF file is data: a blank line is refused with the file and line named, never
// counted or skipped.
#pragma once

#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_text.h"
#include "study_record.h"

namespace parlix::genoconv {

using tool_common::Fault;

// Calls `row(number, fields)` for each line of `in` (numbered from 1) and refuses a blank line.
template <class Row>
Fault for_each_data_line(std::istream& in, const std::string& file, Row&& row) {
  return tool_common::for_each_line(
      in, [&](long long number, std::string_view, const std::vector<std::string_view>& fields) -> Fault {
        if (fields.empty()) return tool_common::at_line(file, number, "the line is blank");
        return row(number, fields);
      });
}

// The message for a line with `found` fields where the layout has `wanted`.
std::string field_count_fault(const std::string& file, long long line, std::size_t found, std::size_t wanted);

// Reads one record per line of `file` into study.study_records: `add(line, fields)` appends the
// line's record (with its row) or returns a fault. The file must hold exactly study.snps lines,
// the number counted before.
template <class Add>
Fault load_records(const std::string& file, Study& study, Add&& add) {
  std::ifstream in(file);
  if (!in) return "Cannot open " + file + "\n";
  study.study_records.clear();
  study.study_records.reserve(static_cast<std::size_t>(study.snps));
  Fault fault = for_each_data_line(in, file, [&](long long line, const std::vector<std::string_view>& fields) -> Fault {
    if (line > study.snps) return tool_common::at_line(file, line, "the file grew after it was counted");
    return add(line, fields);
  });
  if (fault) return fault;
  if (static_cast<long long>(study.study_records.size()) != study.snps)
    return file + " shrank after it was counted\n";
  return std::nullopt;
}

// A chromosome field of a .bim or GLF info line: an integer, or X, Y, XY or MT (in either case)
// for 23, 24, 25 and 26; nothing for any other text.
std::optional<int> chromosome_number(std::string_view field);

// The chromosome (chromosome_number) and the integer physical position of a record line, or a
// fault naming the file, the line and the field.
[[nodiscard]] Fault read_chromosome(const std::string& file, long long line, std::string_view field, int& chr);
[[nodiscard]] Fault read_physical_position(const std::string& file, long long line, std::string_view field,
                                           long long& phypos);

// The number of lines of the file ("Cannot open <file>" when it cannot be opened).
[[nodiscard]] Fault linecount(const std::string& file, long long& count);

// The number of whitespace-separated items on the first line of the file (0 for an empty file).
[[nodiscard]] Fault colcount(const std::string& file, long long& count);

// The number of persons of a ZEF file: the length of the fourth item of its first line (0 for an
// empty file).
[[nodiscard]] Fault zef_persons(const std::string& file, long long& persons);

}  // namespace parlix::genoconv
