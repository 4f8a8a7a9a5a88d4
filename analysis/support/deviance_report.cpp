#include "support/deviance_report.h"

#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::analysis_support {
namespace {

struct Layout {
  std::string_view heading1;
  std::string_view heading2;
  std::string_view row;  // the deviances as texts of nine characters (deviance_text)
};

Layout layout(bool ordered, bool single_copy) {
  if (ordered && single_copy)
    return {" PEDIGREE   PEDIGREE  DEVIANCE  PEDIGREE", "  NUMBER      NAME                RANK",
            "(1X,I6,5X,A8,1X,A,I8)"};
  if (ordered)
    return {" PEDIGREE   PEDIGREE    RAW      ADJUSTED  PEDIGREE", "  NUMBER      NAME    DEVIANCE   DEVIANCE    RANK",
            "(1X,I6,5X,A8,1X,2(A,2X),I6)"};
  if (single_copy) return {" PEDIGREE   PEDIGREE  DEVIANCE", "  NUMBER      NAME", "(1X,I6,5X,A8,1X,2(A,2X))"};
  return {" PEDIGREE   PEDIGREE    RAW      ADJUSTED", "  NUMBER      NAME    DEVIANCE   DEVIANCE",
          "(1X,I6,5X,A8,1X,2(A,2X))"};
}

// A deviance "(F9.4)", or in the exponent form of nine characters where it does not fit (a large
// pedigree's deviance reaches 10000, a negative one -1000).
std::string deviance_text(double deviance) { return field_text::fixed_or_exponent_text(deviance, 9, 4); }

// Relative to the sum of the |deviances|: the rounding allowed when sums of the same deviances
// are compared.
constexpr double tie_tolerance = 1.0e-10;

bool skipped(int32_t p) { return sd.pedigree_summary(p).status == "SKIPPED"; }

// The average of the ordering variable over the persons of pedigree p that have it (each person
// once), or absent for a skipped pedigree or one without a value.
double covariate_average(int32_t p) {
  if (skipped(p)) return cfg.absent;
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
    const double x = sd.person(i).variable_value(cfg.deviance_number);
    if (x < cfg.absent) {
      sum += x;
      ++n;
    }
  }
  return n > 0 ? sum / n : cfg.absent;
}

// One shuffle in place: for j = 1 .. m - 1, exchange positions j and j + int((m - j + 1) u).
void shuffle(std::vector<double>& values, rng_draws::WichmannHill& stream) {
  const auto m = static_cast<int32_t>(values.size());
  for (int32_t j = 1; j <= m - 1; ++j) {
    const double u = rng_draws::random_uniform(stream);
    const int32_t l = j + static_cast<int32_t>((m - j + 1) * u);
    tools::swap_reals(values[static_cast<std::size_t>(j - 1)], values[static_cast<std::size_t>(l - 1)]);
  }
}

void write_result(double max_sum, int32_t terms, int32_t samples, rng_draws::WichmannHill& stream,
                  std::vector<double>& deviance) {
  if (samples < 1) {
    msg::write(msg::Route::OutputOnly,
               {" THE ORDERED-SUBSET DEVIANCE STATISTIC HAS NO P-VALUE: SAMPLES IS BELOW 1."});
    return;
  }
  // A shuffle reaches the statistic when its largest sum comes within the rounding of a sum of
  // these deviances in another order.
  double size = 0.0;
  for (const double d : deviance) size += std::abs(d);
  const double reached = max_sum - tie_tolerance * size;
  int32_t count = 0;
  for (int32_t s = 1; s <= samples; ++s) {
    shuffle(deviance, stream);
    double resampled = 0.0;
    int32_t resampled_terms = 0;
    tools::max_initial_sum(deviance, resampled, resampled_terms);
    if (resampled >= reached) ++count;
  }
  const double p = static_cast<double>(count) / samples;
  const double se = (p <= 0.0 || p >= 1.0) ? 0.0 : std::sqrt(p * (1.0 - p) / samples);
  constexpr std::string_view title = " THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE";
  // The number of terms "(I4)", or a blank and all its digits beyond 9999 pedigrees.
  const std::string terms_text = field_text::integer_or_wider_text(terms, 4);
  if (p > 0.0) {
    msg::write(msg::Route::OutputOnly,
               {title, p, " PLUS OR MINUS", 2.0 * se, " BASED ON", int64_t{samples}, " RESAMPLES.",
                " THE MAXIMUM SUM HAS ", terms_text, " TERMS."},
               "(/A,F9.6,/,A,F9.6,A,I8,A,A,/,A,A)");
  } else {
    msg::write(msg::Route::OutputOnly,
               {title, p, " BASED ON", int64_t{samples}, " RESAMPLES.", " THE MAXIMUM SUM HAS ", terms_text,
                " TERMS."},
               "(/A,F9.6,A,/,I8,A,A,A,A)");
  }
}

}  // namespace

void print_deviances(rng_draws::WichmannHill& stream, int32_t samples, std::span<const double> reference,
                     std::span<const double> current_fit) {
  const int32_t pedigrees = cfg.pedigrees;
  const int32_t counted = pedigrees - cfg.proband_pedigrees;
  // The proband pedigrees' log-likelihoods come off those of their linked pedigrees, on a copy.
  std::vector<double> first(static_cast<std::size_t>(pedigrees) + 1), current(first.size());
  for (int32_t p = 1; p <= pedigrees; ++p) {
    first[static_cast<std::size_t>(p)] = reference[static_cast<std::size_t>(p - 1)];
    current[static_cast<std::size_t>(p)] = current_fit[static_cast<std::size_t>(p - 1)];
  }
  for (int32_t p = counted + 1; p <= pedigrees; ++p) {
    const int32_t q = sd.pedigree_summary(p).linked_pedigree;
    if (q == 0) continue;
    first[static_cast<std::size_t>(q)] -= first[static_cast<std::size_t>(p)];
    current[static_cast<std::size_t>(q)] -= current[static_cast<std::size_t>(p)];
  }
  int64_t copies = 0;
  for (int32_t p = 1; p <= pedigrees; ++p) copies += sd.pedigree_copies(p);
  const bool single_copy = copies == pedigrees;
  const bool ordered = cfg.deviance_number > 0;
  const Layout l = layout(ordered, single_copy);
  msg::write(msg::Route::OutputOnly,
             {" DEVIANCES ENCOUNTERED IN MAXIMUM LIKELIHOOD ESTIMATION", l.heading1, l.heading2}, "(/,A,//,A,/,A,/)");

  const auto n = static_cast<std::size_t>(std::max(counted, 0));
  std::vector<double> deviance(n);
  for (std::size_t k = 0; k < n; ++k) deviance[k] = 2.0 * (current[k + 1] - first[k + 1]);
  // rank(k): the pedigree with the k-th smallest covariate average; position(p): its k.
  std::vector<int32_t> rank(n), position(n + 1);
  if (ordered) {
    std::vector<double> average(n);
    for (std::size_t k = 0; k < n; ++k) average[k] = covariate_average(static_cast<int32_t>(k + 1));
    tools::key_sort_reals(average, rank);
    for (std::size_t k = 0; k < n; ++k) position[static_cast<std::size_t>(rank[k])] = static_cast<int32_t>(k + 1);
  }
  std::vector<int32_t> permutation(n);
  tools::key_sort_reals(deviance, permutation);
  for (std::size_t r = n; r >= 1; --r) {
    const int32_t p = permutation[r - 1];
    if (skipped(p)) continue;
    const double d = deviance[static_cast<std::size_t>(p - 1)];
    const std::string d_text = deviance_text(d);
    const std::string adjusted = deviance_text(d / sd.pedigree_copies(p));
    const std::string_view name = pedigree_name_field(sd.pedigree_summary(p).name);
    const int64_t number = p;
    const int64_t rank_of_p = position[static_cast<std::size_t>(p)];
    if (ordered && single_copy) msg::write(msg::Route::OutputOnly, {number, name, d_text, rank_of_p}, l.row);
    else if (ordered) msg::write(msg::Route::OutputOnly, {number, name, d_text, adjusted, rank_of_p}, l.row);
    else if (single_copy) msg::write(msg::Route::OutputOnly, {number, name, d_text}, l.row);
    else msg::write(msg::Route::OutputOnly, {number, name, d_text, adjusted}, l.row);
  }
  if (ordered) {
    std::vector<double> in_order(n);
    for (std::size_t k = 0; k < n; ++k) in_order[k] = deviance[static_cast<std::size_t>(rank[k] - 1)];
    deviance.swap(in_order);
  }
  double max_sum = 0.0;
  int32_t terms = 0;
  tools::max_initial_sum(deviance, max_sum, terms);
  write_result(max_sum, terms, samples, stream, deviance);
}

void update_qtl_aic(FArray<double, 1>& pedigree_loglikelihood, int32_t& best_a, int32_t& best_b, int32_t candidate_a,
                    int32_t candidate_b, double log10_likelihood, int32_t free_parameters, double& best_aic) {
  const double aic = 2.0 * free_parameters - 2.0 * log10_likelihood / 0.4342944819032518;
  if (!(best_aic > aic)) return;
  best_aic = aic;
  best_a = candidate_a;
  best_b = candidate_b;
  if (cfg.deviances == 0) return;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) pedigree_loglikelihood(p) = sd.pedigree_summary(p).loglikelihood;
}

}  // namespace parlix::analysis_support
