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
// `start`. The search's trial values reach the engine in the values the likelihood moves to, once
// at each point; it writes no warning (the option writes its own, once).
optimize::PeelingFit fit(ConditionalLikelihood& likelihood, const Point& start, const std::vector<int32_t>& free,
                         int32_t iterations) {
  Point values = start;
  FArray<double, 1> par(static_cast<int64_t>(free.size()));
  for (std::size_t i = 0; i < free.size(); ++i) par(static_cast<int64_t>(i + 1)) = start(free[i]);
  return optimize::peeling_search(
      [&](const std::vector<PedigreeView>& views, std::vector<double>& loglikelihoods,
          peeling_engine::PeelStatus& status) {
        for (std::size_t i = 0; i < free.size(); ++i) values(free[i]) = par(static_cast<int64_t>(i + 1));
        likelihood.move_to(values);
        return likelihood.loglikelihoods_here(views, loglikelihoods, status);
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

// Whether a fit failed only because some pedigree's likelihood is 0 or not finite at the point it
// started from (a weight that underflows or overflows, say): the run goes on, and the run's flag
// that names the pedigree is cleared.
bool impossible_point(const optimize::PeelingFit& fit) {
  if (fit.status == 0 || fit.status == optimize::search_no_value || sd.run_status.stop_program != 0) return false;
  sd.run_status.inconsistent_pedigree = 0;
  return true;
}

// The log-likelihood at a point; minus infinity where some pedigree's likelihood is 0 or not
// finite (a neighbour of a far point that cannot be evaluated is a fall, not a stop), the last
// such pedigree kept in `impossible`. False only when the run stopped.
PointLoglikelihood loglikelihood_of(ConditionalLikelihood& likelihood, int32_t& impossible) {
  return [&likelihood, &impossible](const Point& point, double& value) {
    const optimize::PeelingFit at = fit(likelihood, point, {}, 0);
    value = at.loglikelihood;
    const int32_t pedigree = sd.run_status.inconsistent_pedigree;
    if (!impossible_point(at)) return at.status == 0;
    impossible = pedigree;
    value = -std::numeric_limits<double>::infinity();
    return true;
  };
}

// The profile of the likelihood: its maximum over some entries of a point, the others held
// (mfgi_bounds.h); a fit that cannot be evaluated gives minus infinity.
PointProfile profile_of(ConditionalLikelihood& likelihood) {
  return [&likelihood](Point& point, const std::vector<int32_t>& free, double& value) {
    const optimize::PeelingFit at = fit(likelihood, point, free, cfg.maximum_iterations);
    if (at.status != 0) {
      if (!impossible_point(at)) return false;
      value = -std::numeric_limits<double>::infinity();
      return true;
    }
    point = fitted_point(point, free, at);
    value = at.loglikelihood;
    return true;
  };
}

// The elements with the role, in order.
std::vector<int32_t> elements_with(const std::vector<ElementRole>& roles, ElementRole role) {
  std::vector<int32_t> out;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (roles[static_cast<std::size_t>(k)] == role) out.push_back(k);
  return out;
}

// Marks not informed the estimated elements on which the likelihood does not depend at `null`
// (log-likelihood `value`), and drops from `ratios` the frequency parameters it does not depend
// on there (they keep their starting values); false when the run stopped.
bool mark_uninformed(const PointLoglikelihood& loglikelihood, const Point& null, double value,
                     std::vector<ElementRole>& roles, std::vector<int32_t>& ratios) {
  for (const int32_t k : elements_with(roles, ElementRole::estimated)) {
    bool computed = false;
    const bool informs = depends_on(loglikelihood, null, value, k, computed);
    if (!computed) return false;  // the run stopped: the engine has said why
    if (!informs) roles[static_cast<std::size_t>(k)] = ElementRole::not_informed;
  }
  std::vector<int32_t> informed;
  for (const int32_t k : ratios) {
    bool computed = false;
    const bool informs = depends_on(loglikelihood, null, value, k, computed);
    if (!computed) return false;
    if (informs) informed.push_back(k);
  }
  ratios = informed;
  return true;
}

// The entries of `entries` that are finite at `point`: those a search from it can move (an
// element at weight 0 stays there).
std::vector<int32_t> finite_entries(const Point& point, const std::vector<int32_t>& entries) {
  std::vector<int32_t> out;
  for (const int32_t k : entries)
    if (std::isfinite(point(k))) out.push_back(k);
  return out;
}

// From the shapes of the supremum (mfgi_bounds.h), reached (or approached, far out) with
// log-likelihood `best` by a search that converged: the roles of the elements and the states of
// the frequencies, and the point the report shows (ShapeAnalysis::shown). Elements that run off
// along a ridge, or lie in a valley of maxima, lose their standard errors; an element highest at
// weight 0 is taken there, and so is a log ratio that falls to its bound by itself
// (FrequencyState::bound; a frequency may be 0), when the likelihood is as high there. The
// entries with a unique maximum are fitted again with the others held where the point has them
// (far out on the ridge, at the limit, or somewhere in the valley), for their estimates and
// standard errors given those (when every entry has one, the search's own); `covariance` (of the
// log ratios) is that of this fit. The log-likelihood reported is `best`, or that fit's where it
// is higher. The frequency estimates are left to the caller. False when the run stopped.
bool settle_shapes(ConditionalLikelihood& likelihood, const PointLoglikelihood& loglikelihood,
                   const std::vector<int32_t>& entries, const ShapeAnalysis& shapes, double best,
                   std::vector<ElementRole>& roles, std::vector<FrequencyState>& state, Estimates& e,
                   Eigen::MatrixXd& covariance) {
  // Whether an element runs off with the entry.
  auto with_elements = [](const ElementShape& shape) {
    return std::any_of(shape.grow.begin(), shape.grow.end(), [](int32_t j) { return j < first_log_ratio; }) ||
           std::any_of(shape.fall.begin(), shape.fall.end(), [](int32_t j) { return j < first_log_ratio; });
  };
  std::vector<int32_t> peaks, at_zero;
  for (const int32_t k : entries) {
    const ElementShape& shape = shapes.entry[static_cast<std::size_t>(k)];
    e.shape[static_cast<std::size_t>(k)] = shape;
    if (shape.shape == Shape::peak) peaks.push_back(k);
    if (k >= first_log_ratio) {
      FrequencyState& s = state[static_cast<std::size_t>(k - first_log_ratio)];
      if (shape.shape == Shape::level) s = FrequencyState::valley;
      else if (shape.shape != Shape::peak) s = with_elements(shape) ? FrequencyState::ridge : FrequencyState::bound;
      continue;
    }
    ElementRole& role = roles[static_cast<std::size_t>(k)];
    switch (shape.shape) {
      case Shape::peak: role = ElementRole::estimated; break;
      case Shape::rises: role = ElementRole::unbounded; break;
      case Shape::level: role = ElementRole::not_identified; break;
      case Shape::limit:
        role = ElementRole::zero_weight;
        at_zero.push_back(k);
        break;
    }
    if (shape.shape != Shape::peak) e.standard_error(static_cast<std::size_t>(k)) = 0.0;
  }
  if (peaks.size() == entries.size()) return true;  // a maximum with every entry unique: where the search ended

  e.value = shapes.shown;
  e.loglikelihood = best;
  // An element highest at weight 0 is taken there.
  if (!at_zero.empty()) {
    Point limit = e.value;
    for (const int32_t k : at_zero) limit(k) = -std::numeric_limits<double>::infinity();
    double value = 0.0;
    if (!loglikelihood(limit, value)) return false;
    if (value >= best - higher_by(best)) e.value = limit, e.loglikelihood = std::max(best, value);
  }
  // A frequency whose likelihood rises as it runs to its bound by itself reaches its maximum
  // there: a frequency may be 0. A log ratio that falls is taken at the bound itself, when the
  // likelihood is no lower there.
  for (const int32_t k : entries) {
    if (k < first_log_ratio || state[static_cast<std::size_t>(k - first_log_ratio)] != FrequencyState::bound ||
        shapes.entry[static_cast<std::size_t>(k)].sign >= 0)
      continue;
    Point at_bound = e.value;
    at_bound(k) = -std::numeric_limits<double>::infinity();
    double value = 0.0;
    if (!loglikelihood(at_bound, value)) return false;
    if (value >= e.loglikelihood) e.value = at_bound, e.loglikelihood = value;
  }
  if (peaks.empty()) return true;
  const optimize::PeelingFit polished = fit(likelihood, e.value, peaks, cfg.maximum_iterations);
  if (failed(polished, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
  e.value = fitted_point(e.value, peaks, polished);
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] < first_log_ratio)
      e.standard_error(static_cast<std::size_t>(peaks[i])) = polished.standard_errors(static_cast<int64_t>(i + 1));
  covariance = ratio_covariance(polished, peaks);
  e.iterations += polished.iterations;
  e.converged = polished.converged;
  e.loglikelihood = std::max(e.loglikelihood, polished.loglikelihood);
  return true;
}

// The fit of the elements the data inform, with the estimated allele frequencies, and the test of
// the tested elements = 0. The likelihood is first maximised over the frequencies with every
// tested element at 0 (the others at their starting values, the frequencies from their
// gene-counted values); an element or a frequency it does not depend on there is not informed and
// keeps its start. An element whose cells no pair falls in rises to its supremum as its weight
// falls to 0, whatever the others: it is fitted at weight 0 (minus infinity). The estimated
// elements and frequencies are searched from the null's maximum and, when the starting values of
// the estimated elements are not all 0, from those (with the frequencies at their best there,
// `at_start`). A search that converged has the shape of the likelihood about its supremum read
// from the profiles of its entries (mfgi_bounds.h); where one of them is higher (a maximum that is
// only local, beside a limit of an element or of a frequency that is higher) the search goes on
// from there and the profiles are read again. The search from the starting values is taken only
// where it ends higher, by more than higher_by, than that from the null's maximum with its climbs,
// so that a start leads to another report only where it finds a higher supremum: every start that
// converges ends at the highest point any of them finds, and reads the same shapes there.
// An element held at its start (no pair at risk in its cells, or the data do not inform it)
// leaves the likelihood as it is at any value; the fits take it at 0, so that its start changes
// nothing of them, not even their rounding (a weight other than 1 where every other is 1 takes
// the likelihood by another path), and the report shows it at its start.
bool estimate(ConditionalLikelihood& likelihood, const Point& given, std::vector<ElementRole> roles, Estimates& e) {
  int32_t impossible = 0;  // the last pedigree whose likelihood could not be evaluated at a point
  const PointLoglikelihood loglikelihood = loglikelihood_of(likelihood, impossible);
  std::vector<int32_t> ratios = frequency_parameters();
  Point at_start = given;
  for (const int32_t k : elements_with(roles, ElementRole::unreachable)) at_start(k) = 0.0;
  Point null = at_start;
  for (int32_t k = 1; k < static_cast<int32_t>(roles.size()); ++k)
    if (tested(roles[static_cast<std::size_t>(k)])) null(k) = 0.0;
  set_starting_log_ratios(null);
  const optimize::PeelingFit at_null = fit(likelihood, null, ratios, frequency_fit_iterations);
  if (failed(at_null, " WITH THE TESTED ELEMENTS OF MFG_PAR AT 0.")) return false;
  null = fitted_point(null, ratios, at_null);
  if (!mark_uninformed(loglikelihood, null, at_null.loglikelihood, roles, ratios)) return false;
  for (const int32_t k : elements_with(roles, ElementRole::not_informed)) at_start(k) = 0.0;

  std::vector<int32_t> entries = elements_with(roles, ElementRole::estimated);
  bool starts_at_0 = true;
  for (const int32_t k : entries) starts_at_0 = starts_at_0 && at_start(k) == 0.0;
  entries.insert(entries.end(), ratios.begin(), ratios.end());
  // The null values from which the searches and the profiles start: the elements whose cells no
  // pair falls in at weight 0.
  Point origin = null;
  for (const int32_t k : elements_with(roles, ElementRole::avoided)) origin(k) = -std::numeric_limits<double>::infinity();
  // A search from the starting values that cannot start, a step of its differences away from a
  // point where some pedigree's likelihood is 0 or not finite (a weight that overflows), is left
  // out with a warning: the search from the null's maximum stands. From the null's maximum, that
  // stops the run. Points the searches try further on that cannot be evaluated are falls.
  auto search_from = [&](Point from, optimize::PeelingFit& result, bool from_start = false) {
    for (const int32_t k : elements_with(roles, ElementRole::avoided)) from(k) = -std::numeric_limits<double>::infinity();
    result = fit(likelihood, from, entries, cfg.maximum_iterations);
    const int32_t pedigree = sd.run_status.inconsistent_pedigree;
    if (from_start && pedigree != 0 && impossible_point(result)) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::warning_head, "THE LIKELIHOOD OF PEDIGREE ", sd.pedigree_summary(pedigree).name.trim(),
                           " IS ZERO OR NOT FINITE NEAR VALUES THAT THE SEARCH"),
                  " FROM THE STARTING VALUES OF MFG_PAR TRIED: THAT SEARCH IS LEFT OUT."});
      result.loglikelihood = -std::numeric_limits<double>::infinity();
      return true;
    }
    if (failed(result, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return false;
    e.value = fitted_point(from, entries, result);
    return true;
  };
  // The search from the null values, and the climbs from it below, end where they do whatever the
  // start; the search from the starting values is taken only where it ends higher than they do
  // (by more than higher_by), or where the one from the null values did not converge and it ends
  // higher.
  optimize::PeelingFit best;
  if (!search_from(origin, best)) return false;
  const Point reached_from_origin = e.value;
  optimize::PeelingFit from_start;
  Point reached_from_start;
  if (!starts_at_0) {
    if (!search_from(at_start, from_start, true)) return false;
    reached_from_start = e.value;
    e.value = reached_from_origin;
  }
  std::vector<int32_t> free = entries;  // the entries the last search moved
  auto take_start_if_higher = [&]() {
    if (reached_from_start.size() == 0) return false;
    const double above = best.converged ? higher_by(best.loglikelihood) : 0.0;
    if (!(from_start.loglikelihood > best.loglikelihood + above)) return false;
    best = from_start;
    e.value = reached_from_start;
    e.iterations = best.iterations;
    free = entries;
    reached_from_start = Point{};
    return true;
  };
  e.iterations = best.iterations;
  // A search from the null values that stops short while it runs elements towards weight 0 (the
  // likelihood rising ever more slowly as their weights vanish) goes on with those at weight 0.
  if (!best.converged) {
    Point limit = e.value;
    for (const int32_t k : entries)
      if (k < first_log_ratio && limit(k) <= origin(k) - moderate) limit(k) = -std::numeric_limits<double>::infinity();
    const std::vector<int32_t> movable = finite_entries(limit, entries);
    if (movable.size() < entries.size()) {
      const optimize::PeelingFit further = fit(likelihood, limit, movable, cfg.maximum_iterations);
      if (further.status != 0 && !impossible_point(further))
        return !failed(further, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.");
      if (further.status == 0 && further.converged && further.loglikelihood >= best.loglikelihood) {
        e.iterations += further.iterations;
        best = further;
        free = movable;
        e.value = fitted_point(limit, movable, further);
      }
    }
  }
  if (!best.converged) take_start_if_higher();
  e.shape.assign(static_cast<std::size_t>(e.value.size() + 1), ElementShape{});
  std::vector<FrequencyState> state(static_cast<std::size_t>(log_ratio_entries()), FrequencyState::estimated);
  for (const int32_t k : frequency_parameters())
    if (std::find(ratios.begin(), ratios.end(), k) == ratios.end())
      state[static_cast<std::size_t>(k - first_log_ratio)] = FrequencyState::held;
  // A search that converged goes on from any profile that is higher, until none is: each move
  // climbs.
  ProfileProbes probes(profile_of(likelihood), origin, entries);
  const int32_t most_moves = 2 * static_cast<int32_t>(entries.size());
  bool climbs = true;
  ShapeAnalysis shapes;
  for (int32_t move = 0; best.converged && !entries.empty(); ++move) {
    climbs = climbs && move < most_moves;
    probes.reach(e.value);
    shapes = shapes_of_the_supremum(probes, loglikelihood, e.value, best.loglikelihood, likelihood.magnitude(e.value),
                                    climbs);
    if (!shapes.computed) {
      // The differences at the estimates reach a point that cannot be evaluated: the search
      // stopped a step of the differences away from where a weight overflows.
      if (sd.run_status.stop_program == 0) sd.run_status.inconsistent_pedigree = impossible;
      failed(optimize::PeelingFit{{.status = optimize::search_stopped}}, " NEAR THE ESTIMATES OF MFG_PAR.");
      return false;
    }
    if (shapes.higher.size() == 0) {
      if (take_start_if_higher()) continue;
      break;
    }
    const std::vector<int32_t> movable = finite_entries(shapes.higher, entries);
    const optimize::PeelingFit further = fit(likelihood, shapes.higher, movable, cfg.maximum_iterations);
    if (further.status != 0) {
      if (!impossible_point(further)) return !failed(further, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.");
      climbs = false;  // a search that cannot start there: the shape is read where the last one ended
      continue;
    }
    e.iterations += further.iterations;
    best = further;
    free = movable;
    e.value = fitted_point(shapes.higher, movable, further);
  }
  for (std::size_t i = 0; i < free.size(); ++i)
    if (free[i] < first_log_ratio)
      e.standard_error(static_cast<std::size_t>(free[i])) = best.standard_errors(static_cast<int64_t>(i + 1));
  e.converged = best.converged;
  e.loglikelihood = best.loglikelihood;
  Eigen::MatrixXd covariance = ratio_covariance(best, free);
  if (e.converged && !entries.empty()) {
    if (!settle_shapes(likelihood, loglikelihood, entries, shapes, best.loglikelihood, roles, state, e, covariance))
      return false;
  }
  if (!e.converged)
    for (FrequencyState& s : state)
      if (s == FrequencyState::estimated) s = FrequencyState::not_converged;
  e.frequencies = frequency_estimates(e.value, covariance, state);
  for (const ElementRole held : {ElementRole::unreachable, ElementRole::not_informed})
    for (const int32_t k : elements_with(roles, held)) e.value(k) = given(k);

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
  Point start = starting_point(starting_values());
  const std::vector<int32_t> ratios = frequency_parameters();

  optimize::PeelingFit at_start = fit(likelihood, start, ratios, frequency_fit_iterations);
  // Starting values under which some pedigree's likelihood is 0 or not finite (a weight that
  // underflows or overflows) are skipped with a warning: the search starts from 0.
  std::string where = " AT THE STARTING VALUES OF MFG_PAR";
  const Weights given = starting_values();
  bool away_from_0 = false;  // whether 0 is another start
  for (std::size_t k = 1; k <= given.size(); ++k) away_from_0 = away_from_0 || given(k) != 0.0;
  const int32_t pedigree = sd.run_status.inconsistent_pedigree;
  if (away_from_0 && impossible_point(at_start)) {
    const optimize::PeelingFit from_0 = fit(likelihood, starting_point(Weights{}), ratios, frequency_fit_iterations);
    if (failed(from_0, " WITH EVERY ELEMENT OF MFG_PAR AT 0.")) return;
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE LIKELIHOOD OF PEDIGREE ", sd.pedigree_summary(pedigree).name.trim(),
                         " IS ZERO OR NOT FINITE AT THE STARTING VALUES"),
                " OF MFG_PAR: THE SEARCH STARTS FROM 0 INSTEAD."});
    start = starting_point(Weights{});
    at_start = from_0;
    where = " AT MFG_PAR = 0 (THE STARTING VALUES CANNOT BE EVALUATED)";
  } else if (failed(at_start, " AT THE STARTING VALUES OF MFG_PAR.")) {
    return;
  }
  write_title();
  note_loci_left_out(likelihood.peeled_loci());
  analysis_support::write_pedigree_loglikelihoods(" LOG-LIKELIHOODS OF THE GENOTYPES GIVEN AFFECTION" + where,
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
