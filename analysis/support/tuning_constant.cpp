#include "support/tuning_constant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "support/lasso_columns.h"
#include "support/lasso_descent.h"
#include "support/regression.h"

namespace parlix::analysis_support {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

namespace {

constexpr std::string_view lasso_words = "LASSO";
constexpr std::string_view interaction_words = "LASSO INTERACTION";
// The single-precision 0.99 as its widened double.
constexpr double below_lambda_max = 0.9900000095367432;

void dimension_error(std::string_view line) {
  msg::write(msg::Route::Standard, {std::string(line), msg::terminated});
}

template <typename T>
bool allocate(FArray<T, 1>& array, std::string_view words, int64_t size) {
  if (allocate_or_report(array, words, true, size)) return true;
  sd.run_status.stop_program = 1;
  return false;
}

// Mean of y over the persons not excluded; 0 when every person is excluded.
double response_mean(const FArray<double, 1>& y, std::span<const uint8_t> excluded) {
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t i = 1; i <= y.size(); ++i) {
    if (!excluded.empty() && excluded[i - 1] != 0) continue;
    sum += y(i);
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The unit in which the searches fit a trait of ordinary regression: the power of two nearest the
// root mean square deviation of y from its mean over the persons not excluded (1 when y does not
// vary). The descent's thresholds eps (on the estimates, on a sweep's squared changes, on the group
// penalty) are absolute, so the fit in this unit selects the same predictors whatever the units of
// the trait; a power of two, so that dividing by it and multiplying back are exact.
double response_unit(const FArray<double, 1>& y, std::span<const uint8_t> excluded) {
  const double mean = response_mean(y, excluded);
  auto fitted = [&](int64_t i) { return excluded.empty() || excluded[i - 1] == 0; };
  // The deviations measured against the largest, so that no square underflows or overflows.
  double largest = 0.0;
  for (int64_t i = 1; i <= y.size(); ++i)
    if (fitted(i)) largest = std::max(largest, std::abs(y(i) - mean));
  if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t i = 1; i <= y.size(); ++i) {
    if (!fitted(i)) continue;
    const double d = (y(i) - mean) / largest;
    sum += d * d;
    ++count;
  }
  int exponent = 0;
  const double mantissa = std::frexp(largest * std::sqrt(sum / static_cast<double>(count)), &exponent);
  return std::ldexp(1.0, mantissa < std::sqrt(0.5) ? exponent - 1 : exponent);
}

// response := y in the unit of the fit: y / response_unit in ordinary regression, y itself in
// logistic regression, whose 0/1 response has no units. Returns the unit.
double fit_response(const FArray<double, 1>& y, std::span<const uint8_t> excluded, bool linear,
                    FArray<double, 1>& response) {
  const double unit = linear ? response_unit(y, excluded) : 1.0;
  for (int64_t i = 1; i <= y.size(); ++i) response(i) = y(i) / unit;
  return unit;
}

// The start value of predictor 1 when the search starts about the response mean.
double mean_start(double mean, bool linear) {
  if (linear) return mean;
  return mean > 0.0 && mean < 1.0 ? std::log(mean / (1.0 - mean)) : 0.0;
}

double inner(std::span<const double> z, const FArray<double, 1>& residual) {
  double s = 0.0;
  for (std::size_t i = 0; i < z.size(); ++i) s += z[i] * residual(static_cast<int64_t>(i) + 1);
  return s;
}

void warn_user_lambda(std::string_view first_line) {
  msg::write(msg::Route::Standard, {std::string(first_line),
                                    " IT HAS BEEN REPLACED WITH A VALUE SLIGHTLY LESS THAN AN ESTIMATE OF",
                                    " THE LARGEST LAMBDA THAT ALLOWS ANY PREDICTORS TO ENTER THE MODEL."});
}

// The retained predictors in list order: the named ones, then the SNPs after the p0 named.
template <typename Visit>
void for_each_retained(int32_t p0, Visit visit) {
  for (int32_t a = 1; a <= cfg.retained_non_snp_predictors; ++a) visit(static_cast<int64_t>(cfg.retained_non_snp_predictor(a)));
  for (int32_t a = 1; a <= cfg.retained_snp_predictors; ++a)
    visit(static_cast<int64_t>(p0) + cfg.retained_snp_predictor(a));
}

// The estimates of a fit in the response's unit, in the trait's units.
void to_trait_units(double unit, FArray<double, 1>& estimate) {
  for (int64_t j = 1; j <= estimate.size(); ++j) estimate(j) *= unit;
}

// Bisection bounds and bookkeeping shared by both searches.
struct Bisection {
  double lower = 0.0;
  double upper = 0.0;
  int32_t allowed_miss = 0;
  double lambda() const { return 0.5 * (lower + upper); }
};

}  // namespace

void find_tuning_constant(rng_draws::WichmannHill& stream, int32_t k, int32_t trait, double eps,
                          const FArray<int32_t, 1>& snp_model, const FArray<bool, 1>& predictor_filter,
                          const FArray<bool, 1>& response_filter, const FArray<double, 2>& x,
                          const FArray<double, 1>& y, int32_t& selected, int32_t& best, int32_t& error,
                          double& lambda_group, double& lambda_l1, FArray<double, 1>& estimate) {
  error = 0;
  const int64_t n = y.size();
  const int32_t p0 = sd.quantitative_trait(trait).predictors;
  const int64_t p = x.size(2) == 0 ? p0 + static_cast<int64_t>(cfg.binary_snps) : x.size(2);
  const int32_t selection_limit = 3 * k + 100;
  const bool linear = cfg.model == 1;
  const bool filtered = predictor_filter.size() > 0;

  const char* failed = nullptr;
  if (cfg.people != n)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE DIMENSION OF THE RESPONSE VECTOR IS NOT THE NUMBER OF INDIVIDUALS IN THE STUDY.";
  else if (x.size(1) != n)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN MATRIX AND RESPONSE VECTOR DO NOT HAVE COMPATIBLE DIMENSIONS.";
  else if (response_filter.size() > 0 && response_filter.size() != n)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE RESPONSE VECTOR AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.";
  else if (filtered && predictor_filter.size() != p)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN MATRIX AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.";
  else if (snp_model.size() != p)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN AND SNP_MODEL MATRICES DO NOT HAVE SIMILAR DIMENSIONS.";
  else if (estimate.size() != p)
    failed = " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN AND OUTPUT MATRICES DO NOT HAVE SIMILAR DIMENSIONS.";
  if (failed != nullptr) {
    dimension_error(failed);
    error = 1;
    return;
  }

  // From here on every stop of the run (allocation failure, a stop inside a fetch or a fit)
  // returns at once with error 1. The fit is made on the response in its unit (fit_response,
  // filled once the columns know the persons left out; they read it only at a fetch); the
  // estimates, the tuning constants and the user's tuning constant are in the trait's units.
  LassoColumns columns;
  FArray<double, 1> response, residual, estimate_right;
  FArray<int32_t, 1> retained_in_model;
  if (!allocate(response, lasso_words, n) ||
      !columns.prepare(stream, trait, snp_model, predictor_filter, response_filter, x, response, lasso_words) ||
      !allocate(residual, lasso_words, n) || !allocate(estimate_right, lasso_words, p) ||
      !allocate(retained_in_model, lasso_words, p)) {
    error = 1;
    return;
  }
  const double unit = fit_response(y, columns.excluded(), linear, response);
  auto eligible = [&](int64_t j) { return !filtered || predictor_filter(j) != 0; };
  const double mean = response_mean(response, columns.excluded());

  // Starting residuals from the fit of the retained predictors.
  int32_t retained_count = cfg.retained_non_snp_predictors + cfg.retained_snp_predictors;
  bool start_fit = false;
  FArray<double, 1> estimate_retained;
  if (retained_count > 1) {
    FArray<double, 2> x_retained_predictor;
    if (!allocate_or_report(x_retained_predictor, lasso_words, true, n, retained_count) ||
        !allocate(estimate_retained, lasso_words, retained_count)) {
      sd.run_status.stop_program = 1;
      error = 1;
      return;
    }
    int32_t filled = 0;
    bool fetched = true;
    for_each_retained(p0, [&](int64_t a) {
      if (!fetched || !eligible(a)) return;
      ++filled;
      fetched = columns.fetch_into(a, {x_retained_predictor.ptr(1, filled), static_cast<std::size_t>(n)});
    });
    if (!fetched) {
      error = 1;
      return;
    }
    retained_count = filled;
    const FMatrixView<const double> view{x_retained_predictor.data(), n, filled};
    int32_t fit_error = 0;
    double unused = 0.0;
    if (linear) multiple_linear_regression(view, response, estimate_retained, residual, unused, fit_error);
    else multiple_logistic_regression(view, response, estimate_retained, residual, unused, fit_error);
    start_fit = fit_error == 0;
  }
  if (!start_fit)
    for (int64_t i = 1; i <= n; ++i) residual(i) = response(i) - mean;

  // Largest useful tuning constant and the retained flags.
  double lambda_max = 0.0;
  const double proportion = cfg.lasso_proportion;
  std::span<const double> z;
  for (int64_t j = 1; j <= p; ++j) {
    if (!eligible(j)) {
      retained_in_model(j) = 0;
      continue;
    }
    retained_in_model(j) = lasso_predictor_retained(j, p0);
    const double weight = lasso_predictor_weight(j, p0);
    const double group_weight = lasso_predictor_group(j, p0).weight;
    const double c = (weight > 0.0 ? proportion / weight : 0.0) +
                     (group_weight > 0.0 ? (1.0 - proportion) / group_weight : 0.0);
    if (c > 1e-10) {
      if (!columns.column(j, z)) {
        error = 1;
        return;
      }
      lambda_max = std::max(lambda_max, std::abs(inner(z, residual)) / c);
    }
  }

  // Starting estimates of the search.
  if (retained_count < 2 || !start_fit) {
    if (p >= 1) estimate_right(1) = mean_start(mean, linear);
  } else {
    int32_t count = 0;
    for_each_retained(p0, [&](int64_t a) {
      if (eligible(a)) estimate_right(a) = estimate_retained(++count);
    });
  }

  Bisection search{0.0, lambda_max, 0};
  error = 1;
  int32_t warm_start = 0;
  best = no_overshoot;
  const bool user_value = cfg.tuning_constant_set(2) != 0;
  if (user_value) {
    const double t = cfg.tuning_constant(2) / unit;
    if (t > search.lower && t < search.upper) {
      search.lower = search.upper = t;
    } else if (t > search.upper || t < search.lower) {
      warn_user_lambda(t > search.upper ? " *** WARNING *** THE USER-SPECIFIED LAMBDA IS TOO LARGE."
                                        : " *** WARNING *** THE USER-SPECIFIED LAMBDA IS TOO SMALL.");
      search.lower = search.upper = below_lambda_max * search.upper;
      cfg.tuning_constant(2) = search.lower * unit;
    }
  }

  int32_t largest_group = 0;
  auto fit = [&](double lambda) {
    lambda_l1 = proportion * lambda;
    lambda_group = (1.0 - proportion) * lambda;
    for (int64_t j = 1; j <= p; ++j) estimate(j) = estimate_right(j);
    lasso_penalized_regression(stream, selection_limit, trait, warm_start, lambda_group, lambda_l1, eps, snp_model,
                               retained_in_model, predictor_filter, response_filter, x, response, selected,
                               largest_group, estimate);
    return sd.run_status.stop_program == 0;
  };
  for (int32_t trial = 1; trial <= tuning_constant_trials; ++trial) {
    const double lambda = search.lambda();
    if (!fit(lambda)) {
      error = 1;
      return;
    }
    if (user_value) {
      error = 0;
      break;
    }
    if (trial == tuning_constant_trials) search.allowed_miss = 2;
    if (std::abs(selected - k) <= search.allowed_miss) {
      error = 0;
      break;
    }
    if (lambda_group > eps && k < selected && selected <= k + largest_group) {
      error = 0;
      break;
    }
    if (selected > k) {
      search.lower = lambda;
      warm_start = 0;
      if (selected <= selection_limit) best = std::min(best, selected);
    } else {
      search.upper = lambda;
      for (int64_t j = 1; j <= p; ++j) estimate_right(j) = estimate(j);
      warm_start = 1;
    }
  }
  if (error == 1 && selected > k) {
    warm_start = 1;
    fit(search.upper);
  }
  to_trait_units(unit, estimate);
  lambda_l1 *= unit;
  lambda_group *= unit;
}

void find_tuning_constant_nw(int32_t k, double eps, const FArray<bool, 1>& predictor_filter,
                             const FArray<bool, 1>& response_filter, const FArray<double, 2>& x,
                             const FArray<double, 1>& y, int32_t& selected, int32_t& best, int32_t& error,
                             FArray<double, 1>& estimate) {
  error = 0;
  const int64_t n = y.size();
  const int64_t p = x.size(2);
  const int32_t selection_limit = 3 * k + 100;
  const bool linear = cfg.model == 1;
  const bool filtered = predictor_filter.size() > 0;

  const char* failed = nullptr;
  if (cfg.people != n)
    failed = " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DIMENSION OF THE RESPONSE VECTOR IS NOT THE NUMBER OF INDIVIDUALS IN THE STUDY.";
  else if (x.size(1) != n)
    failed = " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN MATRIX AND RESPONSE VECTOR DO NOT HAVE COMPATIBLE DIMENSIONS.";
  else if (response_filter.size() > 0 && response_filter.size() != n)
    failed = " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE RESPONSE VECTOR AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.";
  else if (filtered && predictor_filter.size() != p)
    failed = " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN MATRIX AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.";
  else if (estimate.size() != p)
    failed = " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN AND OUTPUT MATRICES DO NOT HAVE SIMILAR DIMENSIONS.";
  if (failed != nullptr) {
    dimension_error(failed);
    error = 1;
    return;
  }

  LassoColumns columns;
  FArray<double, 1> response, residual, estimate_right;
  if (!columns.prepare_design(response_filter, x, n, interaction_words) ||
      !allocate(response, interaction_words, n) || !allocate(residual, interaction_words, n) ||
      !allocate(estimate_right, interaction_words, p)) {
    error = 1;
    return;
  }
  const double unit = fit_response(y, columns.excluded(), linear, response);
  const double mean = response_mean(response, columns.excluded());
  for (int64_t i = 1; i <= n; ++i) residual(i) = response(i) - mean;
  if (p >= 1) estimate_right(1) = mean_start(mean, linear);

  double lambda_max = 0.0;
  std::span<const double> z;
  for (int64_t j = 1; j <= p; ++j) {
    if (filtered && predictor_filter(j) == 0) continue;
    columns.column(j, z);
    lambda_max = std::max(lambda_max, std::abs(inner(z, residual)));
  }

  Bisection search{0.0, lambda_max, 0};
  error = 1;
  best = no_overshoot;
  auto fit = [&](double lambda) {
    for (int64_t j = 1; j <= p; ++j) estimate(j) = estimate_right(j);
    lasso_penalized_regression_nw(selection_limit, 1, lambda, eps, predictor_filter, response_filter, x, response,
                                  selected, estimate);
    return sd.run_status.stop_program == 0;
  };
  for (int32_t trial = 1; trial <= tuning_constant_trials; ++trial) {
    const double lambda = search.lambda();
    if (!fit(lambda)) {
      error = 1;
      return;
    }
    if (trial == tuning_constant_trials) search.allowed_miss = 2;
    if (std::abs(selected - k) <= search.allowed_miss) {
      error = 0;
      break;
    }
    if (selected > k) {
      search.lower = lambda;
      if (selected <= selection_limit) best = std::min(best, selected);
    } else {
      search.upper = lambda;
      for (int64_t j = 1; j <= p; ++j) estimate_right(j) = estimate(j);
    }
  }
  if (error == 1 && selected > k) fit(search.upper);
  to_trait_units(unit, estimate);
}

}  // namespace parlix::analysis_support
