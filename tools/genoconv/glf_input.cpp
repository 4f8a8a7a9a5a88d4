#include "glf_input.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "common/log_space.h"

namespace parlix::genoconv {

using tool_common::at_line;
using tool_common::quoted;

float glf_log_value(float v) {
  const float tenth = v / 10.0f;
  const float p = static_cast<float>(std::pow(10.0, static_cast<double>(tenth)));
  return p < 0.001f ? tool_common::log_epsilon : tool_common::natural_log(p);
}

Fault parse_glf(const std::string& file, Study& study) {
  std::ifstream in(file);
  if (!in) return "Could not open " + file + "\n";
  const std::size_t values = static_cast<std::size_t>(study.persons) * 3;
  long long lines = 0;
  Fault fault = for_each_data_line(in, file, [&](long long line, const std::vector<std::string_view>& f) -> Fault {
    if (line > study.snps)
      return at_line(file, line, "more lines than the " + std::to_string(study.snps) + " of the info file");
    if (f.size() != values)
      return at_line(file, line,
                     std::to_string(f.size()) + " values where 3 per person need " + std::to_string(values));
    float* row = study.penetrances_snpmajor.data() + (line - 1) * static_cast<long long>(values);
    for (std::size_t j = 0; j < values; ++j) {
      const std::optional<float> v = tool_common::whole_float(f[j]);
      if (!v) return at_line(file, line, quoted(f[j]) + " is not a number");
      row[j] = glf_log_value(*v);
    }
    lines = line;
    return std::nullopt;
  });
  if (fault) return fault;
  if (lines != study.snps)
    return file + " holds " + std::to_string(lines) + " lines where the info file holds " +
           std::to_string(study.snps) + "\n";
  return std::nullopt;
}

Fault load_glf_positions(const std::string& file, Study& study, std::ostream& progress) {
  Fault fault = load_records(file, study, [&](long long line, const std::vector<std::string_view>& f) -> Fault {
    if (f.size() != 5) return field_count_fault(file, line, f.size(), 5);
    int chr = 0;
    long long phypos = 0;
    if (Fault bad = read_chromosome(file, line, f[0], chr)) return bad;
    if (Fault bad = read_physical_position(file, line, f[1], phypos)) return bad;
    study.study_records.emplace_back(chr, std::string(f[2]), phypos, std::string(f[3]), std::string(f[4]))
        .insert_penetrances(study.penetrances_snpmajor.data() + (line - 1) * study.persons * 3);
    return std::nullopt;
  });
  if (fault) return fault;
  progress << "Records loaded\n";
  return std::nullopt;
}

}  // namespace parlix::genoconv
