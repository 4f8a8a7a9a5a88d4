#include "options/maternal_fetal/maternal_fetal_option.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/optimize.h"
#include "options/maternal_fetal/mfgi_bounds.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_checks.h"
#include "options/maternal_fetal/mfgi_frequencies.h"
#include "options/maternal_fetal/mfgi_likelihood.h"
#include "options/maternal_fetal/mfgi_report.h"
#include "probability/prob_dists.h"
#include "support/pedigree_loglikelihood_table.h"

namespace parlix::maternal_fetal {
namespace {

// Maximises the likelihood over the elements `free` from their values in `base`, every other
// element held at its value there, and over the log ratios of the estimated allele frequencies
// (from the gene-counted ones; after the elements among the fit's parameters); with no element
// free and no frequency estimated, the likelihood at `base`. The search's trial values reach the
// engine in the values handed to each evaluation.
optimize::PeelingFit fit(ConditionalLikelihood& likelihood, const Weights& base, const std::vector<int32_t>& free) {
  const auto elements = static_cast<int32_t>(free.size());
  const int32_t ratios = log_ratios();
  FArray<double, 1> values(static_cast<int64_t>(base.size()) + ratios);
  for (std::size_t k = 1; k <= base.size(); ++k) values(static_cast<int64_t>(k)) = base(k);
  set_starting_log_ratios(values);
  FArray<double, 1> par(elements + ratios);
  for (int32_t i = 1; i <= elements; ++i) par(i) = base(static_cast<std::size_t>(free[static_cast<std::size_t>(i - 1)]));
  for (int32_t j = 1; j <= ratios; ++j) par(elements + j) = values(first_log_ratio - 1 + j);
  return optimize::peeling_search(
      [&](const PedigreeView& view, double& loglikelihood) {
        for (int32_t i = 1; i <= elements; ++i) values(free[static_cast<std::size_t>(i - 1)]) = par(i);
        for (int32_t j = 1; j <= ratios; ++j) values(first_log_ratio - 1 + j) = par(elements + j);
        return likelihood.pedigree_loglikelihood(view, values, loglikelihood);
      },
      par, {.maximum_iterations = cfg.maximum_iterations});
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

// The log-likelihood at given values of every element, the estimated allele frequencies of the
// tested locus held at those of `from` (its log ratios follow its `elements` estimates).
WeightedLoglikelihood loglikelihood_at(ConditionalLikelihood& likelihood, const optimize::PeelingFit& from,
                                       std::size_t elements) {
  const int32_t ratios = log_ratios();
  std::vector<double> held(static_cast<std::size_t>(ratios));
  for (int32_t j = 1; j <= ratios; ++j)
    held[static_cast<std::size_t>(j - 1)] = from.estimates(static_cast<int64_t>(elements) + j);
  return [&likelihood, held](const Weights& weights, double& value) {
    FArray<double, 1> values(static_cast<int64_t>(weights.size() + held.size()));
    for (std::size_t k = 1; k <= weights.size(); ++k) values(static_cast<int64_t>(k)) = weights(k);
    for (std::size_t j = 0; j < held.size(); ++j) values(first_log_ratio + static_cast<int64_t>(j)) = held[j];
    FArray<double, 1> none(0);
    const optimize::PeelingFit at = optimize::peeling_search(
        [&](const PedigreeView& view, double& loglikelihood) {
          return likelihood.pedigree_loglikelihood(view, values, loglikelihood);
        },
        none, {});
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
// (log-likelihood `value`); false when the run stopped.
bool mark_uninformed(const WeightedLoglikelihood& loglikelihood, const Weights& null, double value,
                     std::vector<ElementRole>& roles) {
  for (const int32_t k : elements_with(roles, ElementRole::estimated)) {
    bool computed = false;
    const bool informs = depends_on(loglikelihood, null, value, k, computed);
    if (evaluation_failed(computed, " WITH ONE ELEMENT OF MFG_PAR MOVED FROM 0.")) return false;
    if (!informs) roles[static_cast<std::size_t>(k)] = ElementRole::not_informed;
  }
  return true;
}

// After the search over `free`: the elements that still run off along a ridge, and those in a
// valley of maxima (mfgi_bounds.h), lose their standard errors; the others are fitted again with
// those held where the search left them (far out on the ridge, or somewhere in the valley), for
// their estimates and standard errors given those. False when the run stopped.
bool settle_shapes(ConditionalLikelihood& likelihood, const WeightedLoglikelihood& loglikelihood,
                   const std::vector<int32_t>& free, const Weights& null, std::vector<ElementRole>& roles,
                   Estimates& e) {
  const ShapeAnalysis shapes = shape_at_search_end(loglikelihood, e.value, e.loglikelihood, null, free);
  if (evaluation_failed(shapes.computed, " NEAR THE ESTIMATES OF MFG_PAR.")) return false;
  std::vector<int32_t> peaks;
  for (const int32_t k : free) {
    const ElementShape& shape = shapes.element[static_cast<std::size_t>(k)];
    e.shape[static_cast<std::size_t>(k)] = shape;
    if (shape.shape == Shape::peak) {
      peaks.push_back(k);
      continue;
    }
    roles[static_cast<std::size_t>(k)] = shape.shape == Shape::rises ? ElementRole::unbounded : ElementRole::not_identified;
    e.standard_error(static_cast<std::size_t>(k)) = 0.0;
  }
  if (peaks.size() == free.size()) return true;
  const optimize::PeelingFit polished = fit(likelihood, e.value, peaks);
  if (failed(polished, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    e.value(static_cast<std::size_t>(peaks[i])) = polished.estimates(static_cast<int64_t>(i + 1));
    e.standard_error(static_cast<std::size_t>(peaks[i])) = polished.standard_errors(static_cast<int64_t>(i + 1));
  }
  e.frequencies = frequency_estimates(polished, static_cast<int32_t>(peaks.size()));
  e.iterations += polished.iterations;
  e.converged = polished.converged;
  e.loglikelihood = polished.loglikelihood;
  return true;
}

// The fit of the elements the data inform and the test of them all = 0. The likelihood is
// first taken with every tested element at 0 (the others at their starting values); an element
// it does not depend on there is not informed and keeps its start. An element whose cells no pair
// falls in rises to its supremum as its weight falls to 0, whatever the others: it is fitted at
// weight 0 (minus infinity). The estimated elements are searched from their starts, and their
// shape there settled (settle_shapes).
bool estimate(ConditionalLikelihood& likelihood, const Weights& start, std::vector<ElementRole> roles, Estimates& e) {
  Weights null = start;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (tested(roles[static_cast<std::size_t>(k)])) null(static_cast<std::size_t>(k)) = 0.0;
  const optimize::PeelingFit at_null = fit(likelihood, null, {});
  if (failed(at_null, " WITH THE TESTED ELEMENTS OF MFG_PAR AT 0.")) return false;
  if (!mark_uninformed(loglikelihood_at(likelihood, at_null, 0), null, at_null.loglikelihood, roles)) return false;

  Weights base = start;
  for (const int32_t k : elements_with(roles, ElementRole::avoided))
    base(static_cast<std::size_t>(k)) = -std::numeric_limits<double>::infinity();
  const std::vector<int32_t> free = elements_with(roles, ElementRole::estimated);
  const optimize::PeelingFit best = fit(likelihood, base, free);
  if (failed(best, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
  e.value = base;
  for (std::size_t i = 0; i < free.size(); ++i) {
    e.value(static_cast<std::size_t>(free[i])) = best.estimates(static_cast<int64_t>(i + 1));
    e.standard_error(static_cast<std::size_t>(free[i])) = best.standard_errors(static_cast<int64_t>(i + 1));
  }
  e.shape.assign(roles.size(), ElementShape{});
  e.iterations = best.iterations;
  e.converged = best.converged;
  e.loglikelihood = best.loglikelihood;
  e.frequencies = frequency_estimates(best, static_cast<int32_t>(free.size()));
  if (!free.empty() && !settle_shapes(likelihood, loglikelihood_at(likelihood, best, free.size()), free, null, roles, e))
    return false;

  e.role = std::move(roles);
  e.null_loglikelihood = at_null.loglikelihood;
  e.degrees_of_freedom = static_cast<int32_t>(std::count_if(e.role.begin() + 1, e.role.end(), tested));
  e.statistic = std::max(0.0, 2.0 * (e.loglikelihood - at_null.loglikelihood));
  e.pvalue = e.degrees_of_freedom == 0 ? 1.0 : prob_dists::chisquare_tail(e.statistic, e.degrees_of_freedom);
  return true;
}

}  // namespace

void maternal_fetal_incompatibility(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (!settings_fit_the_analysis()) return;
  ConditionalLikelihood likelihood;
  if (!likelihood.prepare()) return;
  const Weights start = cfg.mfg_par;

  const optimize::PeelingFit at_start = fit(likelihood, start, {});
  if (failed(at_start, " AT THE STARTING VALUES OF MFG_PAR.")) return;
  write_title();
  note_loci_left_out(likelihood.peeled_loci());
  analysis_support::write_pedigree_loglikelihoods(
      " LOG-LIKELIHOODS OF THE GENOTYPES GIVEN AFFECTION AT THE STARTING VALUES OF MFG_PAR",
      at_start.pedigree_loglikelihood, at_start.loglikelihood);

  const PairCounts counts = count_pairs();
  write_pair_counts(counts);
  Estimates estimates;
  if (!estimate(likelihood, start, element_roles(cfg.model, counts), estimates)) return;
  write_estimates(estimates);
  warn_without_estimates(estimates);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::maternal_fetal
