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

// After a converged search over `free` (elements, then frequency parameters): the entries that
// still run off along a ridge, and those in a valley of maxima (mfgi_bounds.h, and `level`: the
// elements whose profile is as high at a limit, climb_to_limits), lose their standard errors; the
// elements of one valley name each other. A ridge along which every entry falls ends at weights
// (or frequencies) of 0, and is taken there: its elements are at weight 0 (zero_weight). A
// frequency that runs to its bound by itself has its maximum there (FrequencyState::bound); one
// that falls to 0 is taken at 0. The others are fitted again with those held where the search
// left them (far out on the ridge, at the limit, or somewhere in the valley), for their estimates
// and standard errors given those. `state` (by log-ratio entry) says which frequencies ran off or
// lie in a valley, and `covariance` (of the log ratios) becomes that of the fit again; the
// frequency estimates are left to the caller. `impossible` names the pedigree of the last point
// that could not be evaluated. When a profile of the look at the shape is higher than the maximum
// (the search did not end at the supremum) and `higher` is given, nothing is settled: *higher is
// that point, for the search to go on from there. Settled::stopped when the run stopped.
enum class Settled { done, higher, stopped };
Settled settle_shapes(ConditionalLikelihood& likelihood, const PointLoglikelihood& loglikelihood,
                      const int32_t& impossible, const std::vector<int32_t>& free, const Point& null,
                      const std::vector<ElementShape>& level, std::vector<ElementRole>& roles,
                      std::vector<FrequencyState>& state, Estimates& e, Eigen::MatrixXd& covariance, Point* higher) {
  ShapeAnalysis shapes = shape_at_search_end(loglikelihood, profile_of(likelihood), e.value, e.loglikelihood,
                                             likelihood.magnitude(e.value), null, free);
  // The differences at the estimates reach a point that cannot be evaluated: the search stopped
  // a step of the differences away from where a weight overflows.
  if (!shapes.computed) {
    if (sd.run_status.stop_program == 0) sd.run_status.inconsistent_pedigree = impossible;
    failed(optimize::PeelingFit{{.status = optimize::search_stopped}}, " NEAR THE ESTIMATES OF MFG_PAR.");
    return Settled::stopped;
  }
  if (higher != nullptr && shapes.higher.size() > 0) {
    *higher = shapes.higher;
    return Settled::higher;
  }
  // An element that looks like a peak here but whose profile is as high out at a limit lies on a
  // flat tail or a valley that curves away from the straight lines of the information; the
  // elements of one valley name each other.
  for (const int32_t k : free) {
    if (k >= first_log_ratio) continue;
    ElementShape& shape = shapes.entry[static_cast<std::size_t>(k)];
    const ElementShape& limit = level[static_cast<std::size_t>(k)];
    if (shape.shape == Shape::peak && limit.shape == Shape::level) shape = limit;
  }
  for (const int32_t k : free) {
    const ElementShape& shape = shapes.entry[static_cast<std::size_t>(k)];
    if (k >= first_log_ratio || shape.shape != Shape::level) continue;
    for (const bool grows : {true, false}) {
      for (const int32_t j : grows ? shape.grow : shape.fall) {
        ElementShape& other = shapes.entry[static_cast<std::size_t>(j)];
        if (other.shape != Shape::level) continue;
        std::vector<int32_t>& side = grows ? other.grow : other.fall;
        if (std::find(side.begin(), side.end(), k) == side.end()) side.push_back(k);
      }
    }
  }
  // Whether an element runs off with the entry.
  auto with_elements = [](const ElementShape& shape) {
    return std::any_of(shape.grow.begin(), shape.grow.end(), [](int32_t j) { return j < first_log_ratio; }) ||
           std::any_of(shape.fall.begin(), shape.fall.end(), [](int32_t j) { return j < first_log_ratio; });
  };
  std::vector<int32_t> peaks;
  for (const int32_t k : free) {
    const ElementShape& shape = shapes.entry[static_cast<std::size_t>(k)];
    e.shape[static_cast<std::size_t>(k)] = shape;
    if (shape.shape == Shape::peak) {
      peaks.push_back(k);
    } else if (k >= first_log_ratio) {
      // A frequency whose likelihood rises as it runs to its bound by itself reaches its maximum
      // there: a frequency may be 0. A log ratio that falls is taken at the bound itself, when the
      // likelihood is no lower there.
      FrequencyState& s = state[static_cast<std::size_t>(k - first_log_ratio)];
      s = shape.shape == Shape::level ? FrequencyState::valley
          : with_elements(shape)      ? FrequencyState::ridge
                                      : FrequencyState::bound;
      if (s == FrequencyState::bound && shape.sign < 0) {
        Point at_bound = e.value;
        at_bound(k) = -std::numeric_limits<double>::infinity();
        double value = 0.0;
        if (!loglikelihood(at_bound, value)) return Settled::stopped;
        if (value >= e.loglikelihood) e.value = at_bound, e.loglikelihood = value;
      }
    } else {
      roles[static_cast<std::size_t>(k)] = shape.shape == Shape::rises ? ElementRole::unbounded : ElementRole::not_identified;
      e.standard_error(static_cast<std::size_t>(k)) = 0.0;
    }
  }
  // A ridge along which every entry falls (no weight and no frequency grows, and every one runs
  // off) ends where their weights (or frequencies) are 0: the limit is taken there, exactly, when
  // the likelihood is no lower there than where the search stopped.
  auto runs_off = [&](int32_t j) {
    return j >= first_log_ratio ? e.shape[static_cast<std::size_t>(j)].shape == Shape::rises
                                : roles[static_cast<std::size_t>(j)] == ElementRole::unbounded;
  };
  for (const int32_t k : free) {
    const ElementShape& shape = e.shape[static_cast<std::size_t>(k)];
    if (k >= first_log_ratio || roles[static_cast<std::size_t>(k)] != ElementRole::unbounded || shape.sign >= 0 ||
        !shape.grow.empty() || !std::all_of(shape.fall.begin(), shape.fall.end(), runs_off))
      continue;
    Point limit = e.value;
    limit(k) = -std::numeric_limits<double>::infinity();
    for (const int32_t j : shape.fall) limit(j) = -std::numeric_limits<double>::infinity();
    double value = 0.0;
    if (!loglikelihood(limit, value)) return Settled::stopped;
    if (!(value >= e.loglikelihood - higher_by(e.loglikelihood))) continue;
    e.value = limit;
    e.loglikelihood = std::max(value, e.loglikelihood);
    for (const int32_t j : shape.fall) {
      if (j >= first_log_ratio) state[static_cast<std::size_t>(j - first_log_ratio)] = FrequencyState::bound;
      else roles[static_cast<std::size_t>(j)] = ElementRole::zero_weight;
    }
    roles[static_cast<std::size_t>(k)] = ElementRole::zero_weight;
  }
  if (peaks.size() == free.size()) return Settled::done;
  const optimize::PeelingFit polished = fit(likelihood, e.value, peaks, cfg.maximum_iterations);
  if (failed(polished, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.")) return Settled::stopped;
  e.value = fitted_point(e.value, peaks, polished);
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] < first_log_ratio)
      e.standard_error(static_cast<std::size_t>(peaks[i])) = polished.standard_errors(static_cast<int64_t>(i + 1));
  covariance = ratio_covariance(polished, peaks);
  e.iterations += polished.iterations;
  e.converged = polished.converged;
  e.loglikelihood = polished.loglikelihood;
  return Settled::done;
}

// After a converged search over `free` (elements, then frequency parameters) that reached `best`
// at e.value: a maximum that is only local, beside a limit of an element or of a frequency that is
// higher, and elements whose limits are as high as the maximum. Each estimated element is taken to
// weight 0 (minus infinity) and far out (far_out beyond where it is) in turn, the others and the
// frequencies fitted again from where they are (its profile likelihood at the limit); each
// estimated frequency's log ratio is taken far_out below and above where it is, the elements
// fitted again from their null values in `null` (from where they are, far out on another ridge,
// the fit does not find the way the elements must run as the frequency runs to its bound). Where
// that is higher than the maximum the search goes on from there: an element highest at weight 0
// is fitted at weight 0 (zero_weight, left out of `free`), with the others fitted for it; one
// highest far out, or a frequency, is searched again from there with the others. Each move
// climbs, and the checks start again until no limit is higher, so that every start that converges
// ends at the same supremum. At the end `level` (by entry of the point) holds, for each element
// whose profile at a limit is as high as the maximum (the likelihood is as high along a flat tail,
// or a valley, out to it), a level shape with the elements that moved with it by more than a third
// of its own move (of far_out towards weight 0). False when the run stopped.
bool climb_to_limits(ConditionalLikelihood& likelihood, const Point& null, std::vector<int32_t>& free,
                     std::vector<ElementRole>& roles, Estimates& e, optimize::PeelingFit& best,
                     std::vector<ElementShape>& level) {
  const int32_t most_moves = 2 * static_cast<int32_t>(roles.size());
  for (int32_t move = 0; move <= most_moves; ++move) {
    level.assign(static_cast<std::size_t>(e.value.size() + 1), ElementShape{});
    bool moved = false;
    for (std::size_t i = 0; i < free.size() && !moved; ++i) {
      const int32_t k = free[i];
      const bool ratio = k >= first_log_ratio;
      std::vector<int32_t> others = free;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      for (const bool zero : {true, false}) {
        Point from = e.value;
        if (ratio) {
          for (const int32_t j : others)
            if (j < first_log_ratio) from(j) = null(j);
          from(k) += zero ? -far_out : far_out;
        } else {
          from(k) = zero ? -std::numeric_limits<double>::infinity() : std::max(e.value(k), 0.0) + far_out;
        }
        const optimize::PeelingFit profile = fit(likelihood, from, others, cfg.maximum_iterations);
        if (profile.status != 0) {
          if (!impossible_point(profile)) return !failed(profile, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.");
          continue;
        }
        const Point there = fitted_point(from, others, profile);
        if (!ratio && profile.loglikelihood >= best.loglikelihood - higher_by(best.loglikelihood)) {
          ElementShape& shape = level[static_cast<std::size_t>(k)];
          shape.shape = Shape::level;
          const double own = zero ? -far_out : from(k) - e.value(k);
          for (const int32_t j : others) {
            const double moved_by = there(j) - e.value(j);
            if (j >= first_log_ratio || !(std::abs(moved_by) > std::abs(own) / 3.0)) continue;
            std::vector<int32_t>& side = moved_by * own > 0.0 ? shape.grow : shape.fall;
            if (std::find(side.begin(), side.end(), j) == side.end()) side.push_back(j);
          }
        }
        if (!(profile.loglikelihood > best.loglikelihood + higher_by(best.loglikelihood)) || move == most_moves)
          continue;
        e.iterations += profile.iterations;
        if (zero && !ratio) {
          roles[static_cast<std::size_t>(k)] = ElementRole::zero_weight;
          free = others;
          best = profile;
          e.value = there;
        } else {
          const optimize::PeelingFit further = fit(likelihood, there, free, cfg.maximum_iterations);
          if (further.status != 0) {
            if (!impossible_point(further)) return !failed(further, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.");
            continue;
          }
          e.iterations += further.iterations;
          best = further;
          e.value = fitted_point(there, free, further);
          if (!best.converged) return true;
        }
        moved = true;
        break;
      }
    }
    if (!moved) return true;
  }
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
// below either. A search that converged goes on to any higher limit of an element or a frequency
// (climb_to_limits) and has its shape settled (settle_shapes); where the look at the shape finds a
// higher profile the search goes on from there and the checks start again, so that every start
// that converges ends at the highest point any of them finds.
bool estimate(ConditionalLikelihood& likelihood, const Point& at_start, std::vector<ElementRole> roles, Estimates& e) {
  int32_t impossible = 0;  // the last pedigree whose likelihood could not be evaluated at a point
  const PointLoglikelihood loglikelihood = loglikelihood_of(likelihood, impossible);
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
  // A search from the starting values that cannot start, a step of its differences away from a
  // point where some pedigree's likelihood is 0 or not finite (a weight that overflows), is left
  // out with a warning: the search from the null's maximum stands. From the null's maximum, that
  // stops the run. Points the searches try further on that cannot be evaluated are falls.
  auto search_from = [&](Point from, optimize::PeelingFit& result, bool from_start = false) {
    for (const int32_t k : elements_with(roles, ElementRole::avoided)) from(k) = -std::numeric_limits<double>::infinity();
    result = fit(likelihood, from, free, cfg.maximum_iterations);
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
    e.value = fitted_point(from, free, result);
    return true;
  };
  optimize::PeelingFit best;
  if (!search_from(null, best)) return false;
  if (!starts_at_0) {
    const Point from_null = e.value;
    optimize::PeelingFit other;
    if (!search_from(at_start, other, true)) return false;
    if (other.loglikelihood > best.loglikelihood) best = other;
    else e.value = from_null;
  }
  e.iterations = best.iterations;
  std::vector<FrequencyState> state;
  Eigen::MatrixXd covariance;
  // A search that converged goes on to any higher limit, and to any higher profile that the look
  // at its shape finds, until none is higher: each move climbs.
  const int32_t most_rounds = 2 * static_cast<int32_t>(roles.size());
  bool goes_on = true;  // whether a higher profile is searched from
  for (int32_t round = 0;; ++round) {
    std::vector<ElementShape> level;
    if (best.converged && !climb_to_limits(likelihood, null, free, roles, e, best, level)) return false;
    for (std::size_t i = 0; i < free.size(); ++i)
      if (free[i] < first_log_ratio)
        e.standard_error(static_cast<std::size_t>(free[i])) = best.standard_errors(static_cast<int64_t>(i + 1));
    e.shape.assign(static_cast<std::size_t>(e.value.size() + 1), ElementShape{});
    e.converged = best.converged;
    e.loglikelihood = best.loglikelihood;

    state.assign(static_cast<std::size_t>(log_ratio_entries()), FrequencyState::estimated);
    for (const int32_t k : frequency_parameters())
      if (std::find(ratios.begin(), ratios.end(), k) == ratios.end())
        state[static_cast<std::size_t>(k - first_log_ratio)] = FrequencyState::held;
    covariance = ratio_covariance(best, free);
    if (!e.converged || free.empty()) break;
    Point higher;
    goes_on = goes_on && round < most_rounds;
    const Settled settled = settle_shapes(likelihood, loglikelihood, impossible, free, null, level, roles, state, e,
                                          covariance, goes_on ? &higher : nullptr);
    if (settled == Settled::stopped) return false;
    if (settled == Settled::done) break;
    const optimize::PeelingFit further = fit(likelihood, higher, free, cfg.maximum_iterations);
    if (further.status != 0) {
      if (!impossible_point(further)) return !failed(further, " AT VALUES OF MFG_PAR THAT THE SEARCH TRIED.");
      goes_on = false;  // a search that cannot start there: the shape is settled where the last one ended
      continue;
    }
    e.iterations += further.iterations;
    best = further;
    e.value = fitted_point(higher, free, further);
  }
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
