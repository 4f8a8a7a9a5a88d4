/*
 * Turns each pedigree's quadratic form into an upper-tail probability, lists the small ones, and
 * tests whether all of them together look uniform. pedigree_test gathers the p-values, listed or
 * not, and hands them to edf_tests, which gets its numbers from edf_statistics and prints them
 * beside fixed percentage points. The deviates are sorted in place on the way, so their order no
 * longer follows the pedigrees afterwards. The two report functions write to output_unit as they
 * go, so the order of their statements is the layout of the report.
 */
#include "engines/pedigree_outlier_test.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "probability/prob_dists.h"

namespace parlix::scoring_engine {

// The formulas rely on ascending order, so sorting comes first. An empty span would divide by n =
// 0; edf_tests returns before the call in that case. For n = 4 and z = 0.1, 0.3, 0.6, 0.9, D+ is
// 0.5 − 0.3 = 0.2, D− is 0.9 − 0.75 = 0.15 and V is 0.35.
EdfStatistics edf_statistics(std::span<double> deviates) {
  tools::sort_reals(deviates);
  EdfStatistics s;
  s.n = static_cast<int32_t>(deviates.size());
  // Held as a double so that i / n below is not an integer division.
  const double n = s.n;
  double sum = 0.0;
  double cramer = 0.0;
  double anderson = 0.0;
  for (int32_t i = 1; i <= s.n; ++i) {
    const double z = deviates[static_cast<std::size_t>(i - 1)];
    // This is z(n + 1 − i): the i-th smallest is paired with the i-th largest, so one pass has
    // both logarithms of a term.
    const double mirror = deviates[static_cast<std::size_t>(s.n - i)];
    s.d_plus = std::max(s.d_plus, i / n - z);
    s.d_minus = std::max(s.d_minus, z - (i - 1) / n);
    cramer += std::pow(z - (2.0 * i - 1.0) / (2.0 * n), 2);
    sum += z;
    // Either case would bring the logarithm of zero, or of nearly zero, into the sum. The whole
    // term is left out, and the flag makes edf_tests print its warning.
    if (z <= 1.0e-10 || mirror >= 1.0)
      s.a2_terms_dropped = true;
    else
      anderson += (2.0 * i - 1.0) * (std::log(z) + std::log(1.0 - mirror));
  }
  s.d = std::max(s.d_plus, s.d_minus);
  s.v = s.d_plus + s.d_minus;
  // For z = 0.1, 0.3, 0.6, 0.9 the squares sum to 0.0075, so W² = 0.0075 + 1/48 ≈ 0.0283; the mean
  // 0.475 then takes 4 · 0.025² = 0.0025 off for U².
  s.w2 = cramer + 1.0 / (12.0 * n);
  s.u2 = s.w2 - n * std::pow(sum / n - 0.5, 2);
  s.a2 = -n - anderson / n;
  const double root = std::sqrt(n);
  s.w2_modified = (s.w2 - 0.4 / n + 0.6 / (n * n)) * (1.0 + 1.0 / n);
  s.u2_modified = (s.u2 - 0.1 / n + 0.1 / (n * n)) * (1.0 + 0.8 / n);
  // For n = 4 the factor is 2 + 0.12 + 0.055 = 2.175, which turns D = 0.2 into 0.435, the figure
  // to hold against the table.
  const double factor = root + 0.12 + 0.11 / root;
  s.d_plus_modified = s.d_plus * factor;
  s.d_minus_modified = s.d_minus * factor;
  s.d_modified = s.d * factor;
  s.v_modified = s.v * (root + 0.155 + 0.24 / root);
  return s;
}

void edf_tests(FArray<double, 1>& deviates) {
  const int unit = output_unit;
  if (deviates.size() == 0) {
    fmt::write(unit, "(/,A)", {" NO PEDIGREE P-VALUES ARE AVAILABLE FOR THE GOODNESS-OF-FIT TESTS."});
    return;
  }
  const EdfStatistics s = edf_statistics(std::span<double>(deviates.data(), static_cast<std::size_t>(deviates.size())));
  fmt::write(unit, "(A,/,A,/,A,/,A,/,A,/,A,/,A,/)",
             {" IF THE CURRENT MODEL IS VALID, THESE DEVIATES SHOULD",
              " REPRESENT A RANDOM SAMPLE FROM A UNIFORM DISTRIBUTION ON",
              " THE INTERVAL (0,1).  THE FOLLOWING STATISTICS USE THE",
              " EMPIRICAL DISTRIBUTION FUNCTION OF THE DEVIATES TO TEST FOR",
              " DEPARTURES FROM THE UNIFORM DISTRIBUTION.",
              " SEE THE STANDARD LITERATURE ON EDF GOODNESS-OF-FIT STATISTICS",
              " FOR THE UPPER PERCENTAGE POINTS USED HERE."});
  fmt::write(unit, "(A,//,A,/,A,//,A,/,A,/,A,/,A,/,A,/,A,/,A/)",
             {" UPPER PERCENTAGE POINTS FOR THE MODIFIED STATISTICS:",
              "    STATISTIC                      P-VALUES",
              "                       .10      .05       .025     .01",
              " ANDERSON-DARLING     1.933    2.492     3.020   3.857",
              " CRAMER-VON MISES     0.347    0.461     0.581   0.743",
              "      WATSON          0.152    0.187     0.221   0.267",
              "        D+            1.073    1.224     1.358   1.518",
              "        D-            1.073    1.224     1.358   1.518",
              "        D             1.224    1.358     1.480   1.628",
              "      KUIPER          1.620    1.747     1.862   2.001"});
  // Each value "(F8.3)", or in the exponent form of eight characters where it does not fit (deviates
  // near 0 or 1 drive the Anderson-Darling statistic beyond 10000).
  struct Row {
    std::string_view name;
    double value;
    double modified;
  };
  const Row rows[] = {{" ANDERSON-DARLING   ", s.a2, s.a2},
                      {" CRAMER-VON MISES   ", s.w2, s.w2_modified},
                      {"     WATSON         ", s.u2, s.u2_modified},
                      {"       D+           ", s.d_plus, s.d_plus_modified},
                      {"       D-           ", s.d_minus, s.d_minus_modified},
                      {"       D            ", s.d, s.d_modified},
                      {"     KUIPER         ", s.v, s.v_modified}};
  std::vector<std::string> texts;
  // Seven rows of two values need 14 strings. Without the reserve, growth could move the strings
  // and leave earlier items viewing freed storage.
  texts.reserve(2 * std::size(rows));  // the items below view these texts
  std::vector<fmt::Item> items{" SAMPLE VALUES FOR THESE DATA:", "    STATISTIC          VALUE    MODIFIED VALUE"};
  for (const Row& row : rows) {
    items.emplace_back(row.name);
    for (const double x : {row.value, row.modified})
      items.emplace_back(texts.emplace_back(field_text::fixed_or_exponent_text(x, 8, 3)));
  }
  // The repeat count 7 must match the number of rows.
  fmt::write(unit, "(A,//,A,/,7(/,A,A,6X,A))", items);
  if (s.n <= 5)
    msg::write(msg::Route::Standard,
               {" *** WARNING ***  EDF STATISTIC P-VALUES ARE NOT ACCURATE", " WHEN THE NUMBER OF DEVIATES IS SMALL."});
  if (s.a2_terms_dropped)
    msg::write(msg::Route::Standard,
               {" *** WARNING ***  ANDERSON-DARLING STATISTIC IS AT BEST",
                " ONLY APPROXIMATELY CORRECT DUE TO THE PRESENCE OF DEVIATES", " OF ZERO OR ONE."});
  fmt::write(unit, "(//,A,/,A,/,A,//,A,/)",
             {" THE BINOMIAL STATISTIC ASSOCIATED WITH THE OBSERVED",
              " NUMBERS OF DEVIATES LESS THAN ALPHA, ALPHA = .10, .05, AND .01,",
              " GIVES A TEST FOR AN OVER-ABUNDANCE OF SMALL DEVIATES.", " ALPHA     NUMBER         P-VALUE"});
  for (const double alpha : {0.10, 0.05, 0.01}) {
    const auto k = static_cast<int32_t>(std::count_if(deviates.begin(), deviates.end(), [alpha](double z) { return z <= alpha; }));
    // The chance of k or more deviates at or below alpha among n uniform ones, as one minus the
    // chance of at most k − 1. With k = 0 that chance is 1, and no call with a count of −1 is
    // made.
    const double p = k > 0 ? 1.0 - prob_dists::binomial_dist(alpha, s.n, k - 1) : 1.0;
    fmt::write(unit, "(1X,F5.2,I9,10X,F8.5)", {alpha, static_cast<int64_t>(k), p});
  }
}

void pedigree_test(std::span<const double> quadratic_form, std::span<const int32_t> degrees_of_freedom,
                   double t_parameter) {
  const int unit = output_unit;
  std::vector<double> kept;
  fmt::write(unit, "(//,A,//,A,10(/,A))",
             {"                POSSIBLE OUTLIER PEDIGREES",
              " FOR THE NON-PROBANDS IN A PEDIGREE, IT IS POSSIBLE TO COMPUTE",
              " A QUADRATIC FORM WHICH UNDER A MULTIVARIATE NORMAL MODEL",
              " FOLLOWS AN APPROXIMATE CHI-SQUARE DISTRIBUTION.  THE DEGREES",
              " OF FREEDOM N EQUALS THE NUMBER OF MEASURED TRAIT VALUES AMONG",
              " THE NON-PROBANDS OF THE PEDIGREE.  UNDER A MULTIVARIATE T",
              " MODEL, THIS QUADRATIC FORM DIVIDED BY N FOLLOWS AN APPROXIMATE",
              " F DISTRIBUTION WITH DEGREES OF FREEDOM N AND V, WHERE V IS THE",
              " CONVERGED T PARAMETER.  THOSE PEDIGREES WITH P-VALUES FOR THE",
              " QUADRATIC FORM LESS THAN THE CUTOFF ARE LISTED BELOW.  THE",
              " VALUE OF N IS LISTED UNDER THE HEADING \"DEG. FREE.\" "});
  fmt::write(unit, "(/,A,/)", {" PEDIGREE   DEG. FREE.  QUADRATIC FORM    P-VALUE"});
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    // The two input arrays keep a slot for each pedigree, skipped ones included, so k − 1 stays
    // the index.
    if (summary.status == "SKIPPED") continue;
    const double q = quadratic_form[static_cast<std::size_t>(k - 1)];
    const int32_t n = degrees_of_freedom[static_cast<std::size_t>(k - 1)];
    // A pedigree without a measured value of a non-proband contributes nothing to the likelihood
    // and has no p-value: counted as 1, such pedigrees would pull every statistic of the tests
    // below towards a misfit.
    if (n == 0) continue;
    // A large q gives a small p in both branches. The division q / n relies on the test for n = 0
    // above.
    const double p = cfg.multivariate_normal == 1 ? prob_dists::chisquare_tail(q, n)
                                                  : 1.0 - prob_dists::fdist(n, t_parameter, q / n);
    // Kept before the cut-off is applied: the uniformity tests need the whole sample, since the
    // small p-values alone would look like a misfit.
    kept.push_back(p);
    if (p > cfg.pedigree_cut_point) continue;
    // A form beyond 1e98 keeps the letter of its exponent of three digits, in the same columns.
    const std::string_view large = fmt::needs_three_exponent_digits(q) ? "(1X,A,3X,I6,4X,G12.4E3,7X,F8.5)"
                                                                       : "(1X,A,3X,I6,5X,G11.4,7X,F8.5)";
    // All three layouts use 16 columns from the end of the degrees of freedom to the end of the
    // form (7 + 9, 5 + 11, 4 + 12), so the p-value stays under its heading.
    fmt::write(unit, q < 1000.0 ? "(1X,A,3X,I6,7X,F9.2,7X,F8.5)" : large,
               {pedigree_name_field(summary.name), static_cast<int64_t>(n), q, p});
  }
  fmt::write(unit, "(//,16X,A)", {" EDF TESTS OF OVERALL FIT"});
  fmt::write(unit, "(/,A,/,A,/,A)",
             {" IN THE FOLLOWING STATISTICAL TESTS OF THE OVERALL FIT",
              " OF THE MODEL, THE P-VALUES ASSOCIATED WITH THE PEDIGREE",
              " QUADRATIC FORMS ARE VIEWED AS RANDOM VARIABLES OR DEVIATES."});
  FArray<double, 1> uniform(static_cast<int64_t>(kept.size()));
  std::copy(kept.begin(), kept.end(), uniform.begin());
  edf_tests(uniform);
}

}  // namespace parlix::scoring_engine
