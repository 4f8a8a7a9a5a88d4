#include "rescale.h"

#include <string>
#include <vector>

#include "common/log_space.h"

namespace parlix::phaseprob {

using tool_common::at_line;

float rescale(float x, float confidence) {
  return static_cast<float>(0.5 + (static_cast<double>(x) - 0.5) * static_cast<double>(confidence));
}

float convert(float x) { return x < 0.001f ? tool_common::log_epsilon : tool_common::natural_log(x); }

namespace {

// Four values rounded to two decimals that sum to 1 sum to at most 1.02 (1e-6 more as single
// precision holds them).
constexpr double largest_sum = 1.02 + 1e-6;

// Reads the four probabilities of person `p` of a line into x: each a number from 0 to 1, the four
// summing to at most 1 (largest_sum), since they are the probabilities of four genotypes of which a
// person has one.
Fault read_person(const std::vector<std::string_view>& fields, long long p, long long line, float x[4]) {
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    const std::string_view item = fields[static_cast<std::size_t>(1 + 4 * p + k)];
    const std::optional<float> value = tool_common::whole_float(item);
    if (!value) return at_line("input", line, tool_common::quoted(item) + " is not a number");
    if (!(*value >= 0.0f && *value <= 1.0f))
      return at_line("input", line, tool_common::quoted(item) + " is not a probability from 0 to 1");
    x[k] = *value;
    sum += *value;
  }
  if (sum > largest_sum) {
    std::string total;
    tool_common::append_real(total, static_cast<float>(sum));
    return at_line("input", line,
                   "the four probabilities of person " + std::to_string(p + 1) + " sum to " + total +
                       "; the probabilities of a person's four genotypes sum to 1");
  }
  return std::nullopt;
}

}  // namespace

Fault rescale_lines(std::istream& in, std::ostream& out, const Settings& settings) {
  const long long persons = settings.persons;
  const std::size_t needed = 1 + 4 * static_cast<std::size_t>(persons);
  std::string text;
  return tool_common::for_each_line(
      in, [&](long long line, std::string_view, const std::vector<std::string_view>& fields) -> Fault {
        if (fields.size() < needed)
          return at_line(
              "input", line,
              std::to_string(fields.size()) + " items where 1 + 4 per person need " + std::to_string(needed));
        text.clear();
        for (long long p = 0; p < persons; ++p) {
          float x[4];
          if (Fault fault = read_person(fields, p, line, x)) return fault;
          const float sums[4] = {x[0] + x[1], x[2] + x[3], x[0] + x[2], x[1] + x[3]};
          for (int k = 0; k < 4; ++k) {
            const float y = rescale(sums[k], settings.confidence);
            if (p > 0 || k > 0) text += '\t';
            tool_common::append_real(text, settings.to_log ? convert(y) : y);
          }
        }
        text += '\n';
        out << text;
        return std::nullopt;
      });
}

}  // namespace parlix::phaseprob
