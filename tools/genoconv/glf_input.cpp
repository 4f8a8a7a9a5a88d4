/*
 * Turns the two GLF text files into study data in two passes that share the counts and the
 * penetrance array in the study. parse_glf fills the rows of that array, which must already be
 * sized, and load_glf_positions then hands row k to the k-th info record. The rows therefore have
 * to be parsed before the records are loaded.
 */
#include "glf_input.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "common/log_space.h"
#include "common/tool_files.h"
#include "marker_records.h"

namespace parlix::genoconv {

using tool_common::at_line;
using tool_common::quoted;

float glf_log_value(float v) {
  const float tenth = v / 10.0f;
  const float p = static_cast<float>(std::pow(10.0, static_cast<double>(tenth)));
  // For v = -10, p is 0.1 and the result about -2.303; for v = -40, p is 0.0001 and the floor
  // applies, as it does for -inf, where p is 0.
  return p < 0.001f ? tool_common::log_epsilon : tool_common::natural_log(p);
}

Fault parse_glf(const std::string& file, Study& study) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Could not open " + file + "\n";
  const std::size_t values = static_cast<std::size_t>(study.persons) * 3;
  return for_each_snp_line(
      in, file, study.snps, values, [&](long long line, const std::vector<std::string_view>& f) -> Fault {
        float* row = study.penetrances_snpmajor.data() + (line - 1) * static_cast<long long>(values);
        for (std::size_t j = 0; j < values; ++j) {
          const std::optional<float> v = tool_common::whole_float(f[j]);
          // NaN needs its own test because it compares false with 0 and would pass the check
          // below.
          if (!v || std::isnan(*v)) return at_line(file, line, quoted(f[j]) + " is not a number");
          if (*v > 0.0f)
            return at_line(file, line,
                           quoted(f[j]) + " is above 0: a GLF value is 10 log10(p) of a probability p, 0 or below "
                                          "(a PL value is its negative)");
          row[j] = glf_log_value(*v);
        }
        return std::nullopt;
      });
}

Fault load_glf_positions(const std::string& file, Study& study, std::ostream& progress) {
  return load_marker_records(
      file, {.width = 5, .id = 2, .phypos = 1, .a1 = 3, .a2 = 4, .genpos = std::nullopt, .genotype_rows = false}, study,
      progress);
}

}  // namespace parlix::genoconv
