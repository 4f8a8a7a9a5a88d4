#include "options/maternal_fetal/maternal_fetal_option.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/likelihood_differences.h"
#include "model/optimize.h"
#include "options/maternal_fetal/mfgi_bounds.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_checks.h"
#include "options/maternal_fetal/mfgi_frequencies.h"
#include "options/maternal_fetal/mfgi_likelihood.h"
#include "options/maternal_fetal/mfgi_report.h"
#include "options/maternal_fetal/mfgi_table.h"
#include "probability/prob_dists.h"
#include "support/pedigree_loglikelihood_table.h"

namespace parlix::maternal_fetal {
namespace {

// The fits over the allele frequencies alone (at the starting values and with the tested elements
// at 0) run to their maximum whatever MAXIMUM_ITERATIONS says: the test needs the null's.
constexpr int32_t frequency_fit_iterations = 1000;

// A point with the elements of `weights` and the starting log ratios.
Point starting_point(const Weights& weights) {
  Point values(static_cast<int64_t>(weights.size()) + log_ratio_entries());
  for (std::size_t k = 1; k <= weights.size(); ++k) values(static_cast<int64_t>(k)) = weights(k);
  set_starting_log_ratios(values);
  return values;
}

// Maximises the likelihood over the entries `free` of the point from their values in `start`,
// every other entry held, in at most `iterations` iterations; with nothing free, the likelihood at
// `start`. The search's trial values reach the engine in the values handed to each evaluation; it
// writes no warning (the option writes its own, once).
optimize::PeelingFit fit(ConditionalLikelihood& likelihood, const Point& start, const std::vector<int32_t>& free,
                         int32_t iterations) {
  Point values = start;
  FArray<double, 1> par(static_cast<int64_t>(free.size()));
  for (std::size_t i = 0; i < free.size(); ++i) par(static_cast<int64_t>(i + 1)) = start(free[i]);
  return optimize::peeling_search(
      [&](const PedigreeView& view, double& loglikelihood) {
        for (std::size_t i = 0; i < free.size(); ++i) values(free[i]) = par(static_cast<int64_t>(i + 1));
        return likelihood.pedigree_loglikelihood(view, values, loglikelihood);
      },
      par, {.maximum_iterations = iterations, .warns = false});
}

// `start` with its entries `free` at the fit's estimates.
Point fitted_point(const Point& start, const std::vector<int32_t>& free, const optimize::PeelingFit& fit) {
  Point out = start;
  for (std::size_t i = 0; i < free.size(); ++i) out(free[i]) = fit.estimates(static_cast<int64_t>(i + 1));
  return out;
}

// The covariance of the log-ratio entries of the point from a fit over `free` (0 where an entry
// was not free).
Eigen::MatrixXd ratio_covariance(const optimize::PeelingFit& fit, const std::vector<int32_t>& free) {
  const int32_t entries = log_ratio_entries();
  Eigen::MatrixXd out = Eigen::MatrixXd::Zero(entries, entries);
  for (std::size_t i = 0; i < free.size(); ++i) {
    for (std::size_t j = 0; j < free.size(); ++j) {
      if (free[i] < first_log_ratio || free[j] < first_log_ratio) continue;
      out(free[i] - first_log_ratio, free[j] - first_log_ratio) =
          fit.covariance(static_cast<int64_t>(i + 1), static_cast<int64_t>(j + 1));
    }
  }
  return out;
}

// Whether the fit failed; then the run is stopped with the reason, `where` saying at which values.
bool failed(const optimize::PeelingFit& fit, std::string_view where) {
  if (fit.status == 0) return false;
  if (sd.run_status.stop_program != 0) return true;  // the engine has said why
  if (fit.status == optimize::search_no_value) {
    stop_with({msg::cat(msg::error_head, "NO PEDIGREE IS LEFT TO EVALUATE: EVERY ONE WAS SKIPPED.")});
  } else if (sd.run_status.inconsistent_pedigree != 0) {
    stop_with({msg::cat(msg::error_head, "THE LIKELIHOOD OF PEDIGREE ",
                        sd.pedigree_summary(sd.run_status.inconsistent_pedigree).name.trim(), " IS ZERO OR NOT FINITE"),
               std::string(where)});
  } else {
    stop_with({msg::cat(msg::error_head, "THE LOG-LIKELIHOOD IS NOT A NUMBER"), std::string(where)});
  }
  return true;
}

// The log-likelihood at a point.
PointLoglikelihood loglikelihood_of(ConditionalLikelihood& likelihood) {
  return [&likelihood](const Point& point, double& value) {
    const optimize::PeelingFit at = fit(likelihood, point, {}, 0);
    value = at.loglikelihood;
    return at.status == 0;
  };
}

// The elements with the role, in order.
std::vector<int32_t> elements_with(const std::vector<ElementRole>& roles, ElementRole role) {
  std::vector<int32_t> out;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (roles[static_cast<std::size_t>(k)] == role) out.push_back(k);
  return out;
}

// Whether an evaluation away from the fitted values failed; then the run is stopped with the
// reason.
bool evaluation_failed(bool computed, std::string_view where) {
  return !computed && failed(optimize::PeelingFit{{.status = optimize::search_stopped}}, where);
}

// Marks not informed the estimated elements on which the likelihood does not depend at `null`
// (log-likelihood `value`), and drops from `ratios` the frequency parameters it does not depend
// on there (they keep their starting values); false when the run stopped.
bool mark_uninformed(const PointLoglikelihood& loglikelihood, const Point& null, double value,
                     std::vector<ElementRole>& roles, std::vector<int32_t>& ratios) {
  for (const int32_t k : elements_with(roles, ElementRole::estimated)) {
    bool computed = false;
    const bool informs = depends_on(loglikelihood, null, value, k, computed);
    if (evaluation_failed(computed, " WITH ONE ELEMENT OF MFG_PAR MOVED FROM 0.")) return false;
    if (!informs) roles[static_cast<std::size_t>(k)] = ElementRole::not_informed;
  }
  std::vector<int32_t> informed;
  for (const int32_t k : ratios) {
    bool computed = false;
    const bool informs = depends_on(loglikelihood, null, value, k, computed);
    if (evaluation_failed(computed, " WITH AN ALLELE FREQUENCY MOVED.")) return false;
    if (informs) informed.push_back(k);
  }
  ratios = informed;
  return true;
}

// After a converged search over `free` (elements, then frequency parameters): the entries that
// still run off along a ridge, and those in a valley of maxima (mfgi_bounds.h), lose their
// standard errors; the others are fitted again with those held where the search left them (far
// out on the ridge, or somewhere in the valley), for their estimates and standard errors given
// those. `state` (by log-ratio entry) says which frequencies ran off or lie in a valley, and
// `covariance` (of the log ratios) becomes that of the fit again; the frequency estimates are left
// to the caller. False when the run stopped.
bool settle_shapes(ConditionalLikelihood& likelihood, const PointLoglikelihood& loglikelihood,
                   const std::vector<int32_t>& free, const Point& null, std::vector<ElementRole>& roles,
                   std::vector<FrequencyState>& state, Estimates& e, Eigen::MatrixXd& covariance) {
  const ShapeAnalysis shapes = shape_at_search_end(loglikelihood, e.value, e.loglikelihood, null, free);
  if (evaluation_failed(shapes.computed, " NEAR THE ESTIMATES OF MFG_PAR.")) return false;
  std::vector<int32_t> peaks;
  for (const int32_t k : free) {
    const ElementShape& shape = shapes.entry[static_cast<std::size_t>(k)];
    e.shape[static_cast<std::size_t>(k)] = shape;
    if (shape.shape == Shape::peak) {
      peaks.push_back(k);
    } else if (k >= first_log_ratio) {
      state[static_cast<std::size_t>(k - first_log_ratio)] =
          shape.shape == Shape::rises ? FrequencyState::ridge : FrequencyState::valley;
    } else {
      roles[static_cast<std::size_t>(k)] = shape.shape == Shape::rises ? ElementRole::unbounded : ElementRole::not_identified;
      e.standard_error(static_cast<std::size_t>(k)) = 0.0;
    }
  }
  if (peaks.size() == free.size()) return true;
  const optimize::PeelingFit polished = fit(likelihood, e.value, peaks, cfg.maximum_iterations);
  if (failed(polished, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
  e.value = fitted_point(e.value, peaks, polished);
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] < first_log_ratio)
      e.standard_error(static_cast<std::size_t>(peaks[i])) = polished.standard_errors(static_cast<int64_t>(i + 1));
  covariance = ratio_covariance(polished, peaks);
  e.iterations += polished.iterations;
  e.converged = polished.converged;
  e.loglikelihood = polished.loglikelihood;
  return true;
}

// The fit of the elements the data inform, with the estimated allele frequencies, and the test of
// the tested elements = 0. The likelihood is first maximised over the frequencies with every
// tested element at 0 (the others at their starting values); an element or a frequency it does
// not depend on there is not informed and keeps its start. An element whose cells no pair falls
// in rises to its supremum as its weight falls to 0, whatever the others: it is fitted at weight 0
// (minus infinity). The estimated elements and frequencies are searched from the null's maximum
// and, when the starting values of the estimated elements are not all 0, from those (with the
// frequencies at their best there, `at_start`): the higher maximum is kept, so that it is never
// below either. A search that converged has its shape settled (settle_shapes).
bool estimate(ConditionalLikelihood& likelihood, const Point& at_start, std::vector<ElementRole> roles, Estimates& e) {
  const PointLoglikelihood loglikelihood = loglikelihood_of(likelihood);
  std::vector<int32_t> ratios = frequency_parameters();
  Point null = at_start;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (tested(roles[static_cast<std::size_t>(k)])) null(k) = 0.0;
  const optimize::PeelingFit at_null = fit(likelihood, null, ratios, frequency_fit_iterations);
  if (failed(at_null, " WITH THE TESTED ELEMENTS OF MFG_PAR AT 0.")) return false;
  null = fitted_point(null, ratios, at_null);
  if (!mark_uninformed(loglikelihood, null, at_null.loglikelihood, roles, ratios)) return false;

  std::vector<int32_t> free = elements_with(roles, ElementRole::estimated);
  bool starts_at_0 = true;
  for (const int32_t k : free) starts_at_0 = starts_at_0 && at_start(k) == 0.0;
  free.insert(free.end(), ratios.begin(), ratios.end());
  auto search_from = [&](Point from, optimize::PeelingFit& result) {
    for (const int32_t k : elements_with(roles, ElementRole::avoided)) from(k) = -std::numeric_limits<double>::infinity();
    result = fit(likelihood, from, free, cfg.maximum_iterations);
    if (failed(result, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
    e.value = fitted_point(from, free, result);
    return true;
  };
  optimize::PeelingFit best;
  if (!search_from(null, best)) return false;
  if (!starts_at_0) {
    const Point from_null = e.value;
    optimize::PeelingFit other;
    if (!search_from(at_start, other)) return false;
    if (other.loglikelihood > best.loglikelihood) best = other;
    else e.value = from_null;
  }
  for (std::size_t i = 0; i < free.size(); ++i)
    if (free[i] < first_log_ratio)
      e.standard_error(static_cast<std::size_t>(free[i])) = best.standard_errors(static_cast<int64_t>(i + 1));
  e.shape.assign(static_cast<std::size_t>(e.value.size() + 1), ElementShape{});
  e.iterations = best.iterations;
  e.converged = best.converged;
  e.loglikelihood = best.loglikelihood;

  std::vector<FrequencyState> state(static_cast<std::size_t>(log_ratio_entries()), FrequencyState::estimated);
  for (const int32_t k : frequency_parameters())
    if (std::find(ratios.begin(), ratios.end(), k) == ratios.end())
      state[static_cast<std::size_t>(k - first_log_ratio)] = FrequencyState::held;
  Eigen::MatrixXd covariance = ratio_covariance(best, free);
  if (e.converged && !free.empty() && !settle_shapes(likelihood, loglikelihood, free, null, roles, state, e, covariance))
    return false;
  if (!e.converged)
    for (FrequencyState& s : state)
      if (s == FrequencyState::estimated) s = FrequencyState::not_converged;
  e.frequencies = frequency_estimates(e.value, covariance, state);

  e.role = std::move(roles);
  e.null_loglikelihood = at_null.loglikelihood;
  e.null_converged = at_null.converged;
  e.degrees_of_freedom = static_cast<int32_t>(std::count_if(e.role.begin() + 1, e.role.end(), tested));
  e.statistic = std::max(0.0, 2.0 * (e.loglikelihood - at_null.loglikelihood));
  e.pvalue = e.degrees_of_freedom == 0 ? 1.0 : prob_dists::chisquare_tail(e.statistic, e.degrees_of_freedom);
  return true;
}

// The starting values of MFG_PAR; under models 3 and 4, whose likelihood does not change when
// every element moves by the same amount, moved so that the reference (element 1) is 0: the same
// point of the likelihood.
Weights starting_values() {
  Weights start = cfg.mfg_par;
  if (cfg.model == 3 || cfg.model == 4) {
    const double reference = start(1);
    for (int32_t k = 1; k <= mfgi_elements(cfg.model); ++k) start(static_cast<std::size_t>(k)) -= reference;
  }
  return start;
}

}  // namespace

void maternal_fetal_incompatibility(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (!settings_fit_the_analysis()) return;
  ConditionalLikelihood likelihood;
  if (!likelihood.prepare()) return;
  const Point start = starting_point(starting_values());
  const std::vector<int32_t> ratios = frequency_parameters();

  const optimize::PeelingFit at_start = fit(likelihood, start, ratios, frequency_fit_iterations);
  if (failed(at_start, " AT THE STARTING VALUES OF MFG_PAR.")) return;
  write_title();
  note_loci_left_out(likelihood.peeled_loci());
  analysis_support::write_pedigree_loglikelihoods(
      " LOG-LIKELIHOODS OF THE GENOTYPES GIVEN AFFECTION AT THE STARTING VALUES OF MFG_PAR",
      at_start.pedigree_loglikelihood, at_start.loglikelihood);

  const PairCounts counts = count_pairs();
  write_pair_counts(counts);
  Estimates estimates;
  if (!estimate(likelihood, fitted_point(start, ratios, at_start), element_roles(cfg.model, counts), estimates)) return;
  write_estimates(estimates);
  warn_without_estimates(estimates);
  if (!estimates.converged) optimize::warn_search_not_converged(estimates.iterations);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::maternal_fetal
