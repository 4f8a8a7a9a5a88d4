/*
 * Checks the values of SIMPLE_PENETRANCE and spreads them into an n by n matrix, n being the
 * number of alleles of the affected locus. The matrix is allocated only after both the number of
 * values and their range have passed; otherwise a message is written and error is set to 1.
 */
#include "host/input_data/simple_penetrance.h"

#include <cstddef>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

void report(const std::string& reason) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()), reason});
}

}  // namespace

void build_simple_penetrance(int32_t& error) {
  error = 0;
  // affected_number must already be resolved to a record, since it is the index here.
  const locus_type& locus = sd.locus(cfg.affected_number);
  const int32_t n = locus.alleles;
  const std::size_t full = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // The size of one triangle with its diagonal: 3 alleles take either 9 values or 6.
  const std::size_t half = static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2;
  const std::vector<double>& v = cfg.simple_penetrance_values;
  if (n < 1 || (v.size() != full && v.size() != half)) {
    report(msg::cat(" THE KEYWORD SIMPLE_PENETRANCE NEEDS ", msg::int_text(static_cast<int64_t>(full)), " OR ",
                    msg::int_text(static_cast<int64_t>(half)), " VALUES FOR THE LOCUS ", locus.name.trim(), "."));
    error = 1;
    return;
  }
  for (const double p : v) {
    // Written as a negated range test so that a NaN, for which each comparison is false, is
    // refused too.
    if (!(p >= 0.0 && p <= 1.0)) {
      report(" THE VALUES OF THE KEYWORD SIMPLE_PENETRANCE MUST LIE BETWEEN 0 AND 1.");
      error = 1;
      return;
    }
  }
  cfg.simple_penetrance.allocate(n, n);
  std::size_t k = 0;
  if (v.size() == full) {
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) cfg.simple_penetrance(i, j) = v[k++];
  } else {
    // The short form runs down the columns of the upper triangle: (1,1), (1,2), (2,2), (1,3) and
    // so on. Each value is also stored at the mirrored place, so the fourth goes to (1,3) and
    // (3,1), and k advances only after the second store.
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= j; ++i) {
        cfg.simple_penetrance(i, j) = v[k];
        cfg.simple_penetrance(j, i) = v[k++];
      }
  }
}

}  // namespace parlix::input_data
