#include "options/maternal_fetal/maternal_fetal_option.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/optimize.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_checks.h"
#include "options/maternal_fetal/mfgi_frequencies.h"
#include "options/maternal_fetal/mfgi_likelihood.h"
#include "options/maternal_fetal/mfgi_report.h"
#include "probability/prob_dists.h"
#include "support/pedigree_loglikelihood_table.h"

namespace parlix::maternal_fetal {
namespace {

using Weights = Fixed1<double, 7>;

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
      par);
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

// Whether the likelihood at `estimates` with element k moved a further `step` away from 0 is
// still as high as the maximum the search reached: then the element has no finite estimate (every
// pair that can reach its cells falls in them, say), and the search only stopped where the rise
// became too small to see. At a finite maximum the likelihood falls clearly over that distance.
bool rises_beyond(ConditionalLikelihood& likelihood, const Weights& estimates, int32_t k, double maximum) {
  constexpr double step = 4.0;
  Weights further = estimates;
  double& value = further(static_cast<std::size_t>(k));
  if (std::abs(value) + step > 600.0) return true;  // the weight is near overflow: no finite maximum was found
  value += value >= 0.0 ? step : -step;
  const optimize::PeelingFit beyond = fit(likelihood, further, {});
  return beyond.status == 0 && beyond.loglikelihood >= maximum - 1e-8;
}

void warn_unbounded(int32_t k, double reached) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::warning_head, "MFG_PAR(", msg::int_text(k),
                       ") HAS NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND"),
              msg::cat(" AS IT ", reached >= 0.0 ? "GROWS" : "FALLS",
                       " (THE TABLE OF PAIRS PER CELL SHOWS WHICH PAIRS FILL ITS CELLS).")});
}

// The fit of the elements the data inform, and the test of them all = 0 (held elements keep
// their starting values in both fits).
bool estimate(ConditionalLikelihood& likelihood, const Weights& start, std::vector<ElementRole> roles, Estimates& e) {
  std::vector<int32_t> free;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (roles[static_cast<std::size_t>(k)] == ElementRole::estimated) free.push_back(k);
  const optimize::PeelingFit best = fit(likelihood, start, free);
  if (failed(best, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
  Weights null = start;
  for (const int32_t k : free) null(static_cast<std::size_t>(k)) = 0.0;
  const optimize::PeelingFit at_null = fit(likelihood, null, {});
  if (failed(at_null, " WITH THE ESTIMATED ELEMENTS OF MFG_PAR AT 0.")) return false;

  e.value = start;
  for (std::size_t i = 0; i < free.size(); ++i) {
    e.value(static_cast<std::size_t>(free[i])) = best.estimates(static_cast<int64_t>(i + 1));
    e.standard_error(static_cast<std::size_t>(free[i])) = best.standard_errors(static_cast<int64_t>(i + 1));
  }
  for (const int32_t k : free)
    if (rises_beyond(likelihood, e.value, k, best.loglikelihood)) {
      roles[static_cast<std::size_t>(k)] = ElementRole::unbounded;
      warn_unbounded(k, e.value(static_cast<std::size_t>(k)));
    }
  e.frequencies = frequency_estimates(best, static_cast<int32_t>(free.size()));
  e.role = std::move(roles);
  e.iterations = best.iterations;
  e.loglikelihood = best.loglikelihood;
  e.null_loglikelihood = at_null.loglikelihood;
  e.degrees_of_freedom = static_cast<int32_t>(free.size());
  e.statistic = std::max(0.0, 2.0 * (best.loglikelihood - at_null.loglikelihood));
  e.pvalue = free.empty() ? 1.0 : prob_dists::chisquare_tail(e.statistic, e.degrees_of_freedom);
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
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::maternal_fetal
