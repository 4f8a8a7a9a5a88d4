#include "model/fit_units.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::fit_units {
namespace {

constexpr double smallest_trait_spread = 1e-70;
constexpr double smallest_predictor_spread = 1e-140;  // also of a trait in a least-squares fit

// The value of `variable` of person i, and whether person i is measured for trait t.
auto value_of(int32_t variable) {
  return [variable](int32_t i) { return sd.person(i).variable_value(variable); };
}
auto measured(int32_t t) {
  return [variable = sd.quantitative_trait(t).variable](int32_t i) {
    return sd.person(i).variable_value(variable) < cfg.absent;
  };
}

// The largest deviation from their mean of the values `value(i)` of the persons `counted(i)`.
template <class Value, class Counted>
double spread(Value&& value, Counted&& counted) {
  double sum = 0.0;
  int64_t n = 0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (counted(i)) {
      sum += value(i);
      ++n;
    }
  if (n == 0) return 0.0;
  const double mean = sum / static_cast<double>(n);
  double largest = 0.0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (counted(i)) largest = std::max(largest, std::abs(value(i) - mean));
  return largest;
}

// The lines refusing `what` (its kind and name) whose values differ from their mean by at most
// `by`, less than `bound` (its text), with what the fit would lose.
std::vector<std::string> refusal(std::string_view what, double by, std::string_view bound, std::string_view loss,
                                 std::string_view kind) {
  std::string t = fmt::format("(ES11.3E3)", {by});
  t = t.substr(t.find_first_not_of(' '));
  return {msg::cat(msg::error_head, "THE VALUES OF ", what, " DIFFER FROM THEIR MEAN BY AT MOST ", t, ","),
          msg::cat(" LESS THAN ", bound, ": ", loss),
          msg::cat(" GIVE THE ", kind, " IN OTHER UNITS (MULTIPLIED BY A POWER OF TEN).")};
}

// The lines refusing the values of quantitative trait t whose spread is above 0 and below
// `smallest` (its text), with what its fit would lose; none otherwise.
std::vector<std::string> trait_refusal(int32_t t, double smallest, std::string_view smallest_text,
                                       std::string_view loss) {
  const int32_t variable = sd.quantitative_trait(t).variable;
  const double by = spread(value_of(variable), measured(t));
  if (!(by > 0.0 && by < smallest)) return {};
  return refusal(msg::cat("TRAIT ", sd.variable(variable).name.trim()), by, smallest_text, loss, "TRAIT");
}

}  // namespace

std::vector<std::string> variance_component_refusals() {
  std::vector<std::string> lines;
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    const std::vector<std::string> r =
        trait_refusal(t, smallest_trait_spread, "1E-70", "THE INFORMATION OF ITS VARIANCES WOULD OVERFLOW.");
    lines.insert(lines.end(), r.begin(), r.end());
    // A predictor without a name of its own (FEMALE, MALE, GRAND, a level) is a variable.
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t j = 1; j <= trait.predictors; ++j) {
      if (!trait.predictor_name(j).is_blank() || trait.source(j) < 1) continue;
      const int32_t variable = trait.source(j);
      const double by = spread(value_of(variable), [&](int32_t i) {
        return measured(t)(i) && sd.person(i).variable_value(variable) < cfg.absent;
      });
      if (!(by > 0.0 && by < smallest_predictor_spread)) continue;
      const std::vector<std::string> p =
          refusal(msg::cat("PREDICTOR ", sd.variable(variable).name.trim(), " OF TRAIT ",
                           sd.variable(trait.variable).name.trim()),
                  by, "1E-140", "THE INFORMATION OF ITS EFFECT WOULD UNDERFLOW.", "PREDICTOR");
      lines.insert(lines.end(), p.begin(), p.end());
    }
  }
  return lines;
}

std::vector<std::string> least_squares_refusals(int32_t trait) {
  return trait_refusal(trait, smallest_predictor_spread, "1E-140", "ITS SUMS OF SQUARES WOULD UNDERFLOW.");
}

}  // namespace parlix::fit_units
