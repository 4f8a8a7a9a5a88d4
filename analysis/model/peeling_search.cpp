// The search of a model of the user's own on the pedigree likelihood: unbounded parameters in the
// caller's vector, the log-likelihood summed over the pedigrees by the peeling engine, Newton steps
// on its differences.
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/likelihood_differences.h"
#include "model/optimize.h"

namespace parlix::optimize {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double step_tolerance = 1.0e-8;  // converged when a full step moves no parameter by more (relative to 1 + |x|)
constexpr double sufficient_rise = 0.25;   // the least share of the predicted rise a step must achieve
constexpr double longest_score_step = 1.0;
constexpr int32_t halvings = 30;
constexpr int32_t doublings = 20;
constexpr int32_t polishing_steps = 3;  // Newton steps on the information measured at the estimates
constexpr double polished_decrement = 1.0e-14;  // and none within 1e-7 standard errors of the maximum

// What the differences cannot tell from 0, their rounding noise growing with the size of the
// log-likelihood: a curvature, a slope, and the rise that a Newton step predicts (converged below
// it).
double flat_curvature(double loglikelihood) { return 1.0e-5 * (1.0 + std::abs(loglikelihood)); }
double flat_slope(double loglikelihood) { return 1.0e-8 * (1.0 + std::abs(loglikelihood)); }
double least_decrement(double loglikelihood) { return 1.0e-12 * (1.0 + std::abs(loglikelihood)); }

struct Evaluation {
  enum Kind { value, impossible, stopped } kind = value;
  peeling_engine::PeelStatus status = peeling_engine::PeelStatus::computed;
  PedigreeView view{};
};

// The pedigrees the search evaluates (their status "PEELING_ENGINE", which no evaluation changes),
// in order, with their copies: found once per search, not at each of its many evaluations.
struct Evaluated {
  std::vector<PedigreeView> views;
  std::vector<double> copies;
};

Evaluated evaluated_pedigrees() {
  Evaluated out;
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    out.views.push_back(view);
    out.copies.push_back(static_cast<double>(sd.pedigree_copies(view.pedigree)));
  }
  return out;
}

// What an evaluation walks: the caller's log-likelihoods of the pedigrees, the pedigrees, and
// room for their values.
struct Walk {
  const PointLoglikelihoods& loglikelihoods;
  Evaluated evaluated;
  std::vector<double> values;
};

// Sets par(1..n) to x, then sums the copy-weighted log-likelihoods of the pedigrees the walk
// evaluates, in order, up to the first that cannot be evaluated; their values stay in the walk.
// The run's flags are left alone.
Evaluation total_loglikelihood(const Vector& x, FArray<double, 1>& par, Walk& walk, double& total) {
  for (Eigen::Index i = 0; i < x.size(); ++i) par(static_cast<int64_t>(i + 1)) = x(i);
  peeling_engine::PeelStatus status = peeling_engine::PeelStatus::computed;
  const std::vector<PedigreeView>& views = walk.evaluated.views;
  const std::size_t failed = std::min(walk.loglikelihoods(views, walk.values, status), views.size());
  const std::vector<double>& copies = walk.evaluated.copies;
  total = 0.0;
  for (std::size_t i = 0; i < failed; ++i) total += copies[i] * walk.values[i];
  if (failed == views.size()) return {};
  if (status == peeling_engine::PeelStatus::stopped) return {Evaluation::stopped, status, views[failed]};
  return {Evaluation::impossible, status, views[failed]};
}

// The copy-weighted log-likelihood of every pedigree (index p - 1; 0 for those not evaluated) at
// the walk's last evaluation, which evaluated them all.
std::vector<double> per_pedigree(const Walk& walk) {
  std::vector<double> out(static_cast<std::size_t>(cfg.pedigrees), 0.0);
  for (std::size_t i = 0; i < walk.evaluated.views.size(); ++i)
    out[static_cast<std::size_t>(walk.evaluated.views[i].pedigree - 1)] = walk.evaluated.copies[i] * walk.values[i];
  return out;
}

// The step of one iteration, from the eigenvectors of the observed information: a Newton step on
// those of curvature above the noise of the differences, and the score on the others (where the
// log-likelihood is nearly linear, far from the maximum, or curves upwards), which the search
// lengthens while the log-likelihood keeps rising (a slope the differences cannot tell from 0
// is left out). Mixing the two keeps the Newton step where it is sound: a score step over every
// parameter would be as short as the most curved one allows.
struct Step {
  Vector curved;           // the Newton step on the curved eigenvectors
  Vector flat;             // the score on the others (0 when there are none)
  double decrement = 0.0;  // g' curved: twice the rise the quadratic model predicts for the Newton step
  bool definite = true;    // every eigenvector is curved
};
Step split_step(const Matrix& a, const Vector& g, double fx) {
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(a);
  const Vector& values = solver.eigenvalues();
  const Matrix& vectors = solver.eigenvectors();
  const double flat = std::max(1.0e-12 * values.cwiseAbs().maxCoeff(), flat_curvature(fx));
  Step step{Vector::Zero(g.size()), Vector::Zero(g.size())};
  for (Eigen::Index k = 0; k < values.size(); ++k) {
    const double along = vectors.col(k).dot(g);
    if (values(k) > flat) {
      step.curved += (along / values(k)) * vectors.col(k);
    } else {
      if (std::abs(along) > flat_slope(fx)) step.flat += along * vectors.col(k);
      step.definite = false;
    }
  }
  step.decrement = g.dot(step.curved);
  return step;
}

}  // namespace

PeelingFit peeling_search(const peeling_engine::GeneticModel& model, const peeling_engine::PeelingLists& lists,
                          peeling_engine::PeelingWorkspace& workspace, FArray<double, 1>& par) {
  // Trial points the search backs off from say nothing; the cause of a failure that ends the fit
  // is written once.
  const bool writes = workspace.writes_inconsistency;
  workspace.writes_inconsistency = false;
  PeelingFit fit = peeling_search(
      [&](const PedigreeView& view, double& loglikelihood) {
        return peeling_engine::compute_likelihood({view, 0, &par}, model, lists, workspace, loglikelihood);
      },
      par, {.maximum_iterations = cfg.maximum_iterations});
  workspace.writes_inconsistency = writes;
  if (fit.status != 0 && sd.run_status.inconsistent_pedigree != 0 && writes)
    peeling_engine::write_inconsistency(workspace.inconsistency);
  return fit;
}

PeelingFit peeling_search(const PedigreeLoglikelihood& pedigree_loglikelihood, FArray<double, 1>& par,
                          const PeelingSearchSettings& settings) {
  return peeling_search(
      [&](const std::vector<PedigreeView>& views, std::vector<double>& values, peeling_engine::PeelStatus& status) {
        for (std::size_t i = 0; i < views.size(); ++i) {
          status = pedigree_loglikelihood(views[i], values[i]);
          if (status != peeling_engine::PeelStatus::computed || !std::isfinite(values[i])) return i;
        }
        return views.size();
      },
      par, settings);
}

PeelingFit peeling_search(const PointLoglikelihoods& loglikelihoods, FArray<double, 1>& par,
                          const PeelingSearchSettings& settings) {
  const int32_t n = static_cast<int32_t>(par.size());
  Walk walk{loglikelihoods, evaluated_pedigrees(), {}};
  if (walk.evaluated.views.empty()) return {{.status = search_no_value}};
  walk.values.assign(walk.evaluated.views.size(), 0.0);

  // The evaluations at the start, for the differences at the start and at the estimates end the
  // fit when they fail, with the engine's status in the run's flags (stop()); the last that failed
  // is kept for that.
  Evaluation failure;
  const DifferenceLikelihood likelihood([&](const Vector& x, double& total) {
    const Evaluation e = total_loglikelihood(x, par, walk, total);
    if (e.kind != Evaluation::value) failure = e;
    return e.kind == Evaluation::value;
  });
  auto stop = [&]() -> PeelingFit {
    peeling_engine::raise_run_flags(failure.status, failure.view);
    return {{.status = search_stopped}};
  };
  // The score g and the information a at a point the search moves to. A point a step of the
  // differences away from one that cannot be evaluated (a weight that overflows just beyond it)
  // lies too far, as that point would: `fallen`, and the search backs off; `stopped` when an
  // evaluation stopped the run.
  enum class Differences { taken, fallen, stopped };
  auto differences = [&](const Vector& point, double value, Vector& g, Matrix& a) {
    if (likelihood.score(point, value, g) && likelihood.information(point, value, a)) return Differences::taken;
    return failure.kind == Evaluation::stopped ? Differences::stopped : Differences::fallen;
  };
  Vector x(n);
  for (int32_t i = 0; i < n; ++i) x(i) = par(i + 1);
  double fx = 0.0;
  if (!likelihood.value(x, fx)) return stop();
  Vector g;
  Matrix a;
  if (n > 0 && differences(x, fx, g, a) != Differences::taken) return stop();
  bool converged = n == 0;
  int32_t iteration = 0;
  double reach = 0.0;  // the length factor of the score part, kept from one iteration to the next
  Vector next_g;
  Matrix next_a;
  while (!converged && iteration < settings.maximum_iterations) {
    ++iteration;
    const Step step = split_step(a, g, fx);
    bool stopped = false;
    // The log-likelihood at x + t (curved + s flat); a point where some pedigree's likelihood is 0
    // or not finite (a weight that overflows, say) lies too far and counts as minus infinity.
    auto at = [&](double t, double s, Vector& point, double& value) {
      point = x + t * (step.curved + s * step.flat);
      const Evaluation e = total_loglikelihood(point, par, walk, value);
      if (e.kind == Evaluation::stopped) {
        peeling_engine::raise_run_flags(e.status, e.view);
        stopped = true;
      }
      if (e.kind != Evaluation::value) value = -std::numeric_limits<double>::infinity();
    };
    Vector trial(n);
    double ft = 0.0;
    // Near the maximum the Newton step gains less than the log-likelihood can show: it is taken
    // when it does not lower the log-likelihood (and its differences can be taken), and the
    // search has converged.
    if (step.definite && step.decrement <= least_decrement(fx)) {
      at(1.0, 0.0, trial, ft);
      if (stopped) return {{.status = search_stopped}};
      if (ft >= fx) {
        const Differences d = differences(trial, ft, next_g, next_a);
        if (d == Differences::stopped) return stop();
        if (d == Differences::taken) x = trial, fx = ft, g = next_g, a = next_a;
      }
      converged = true;
      break;
    }
    const double flat_size = step.flat.cwiseAbs().maxCoeff();
    if (flat_size > 0.0 && reach <= 0.0) reach = longest_score_step / flat_size;
    // A step is taken when it achieves a share of the rise the model predicts for it: the
    // quadratic model on the curved part, the linear one on the other. Where the log-likelihood is
    // nearly linear the score part would creep: a full step doubles it while the log-likelihood
    // keeps rising; a halved step shortens it for the next iteration. Of the points so reached the
    // furthest whose differences can be taken is the step's end; when none can, the step is
    // halved.
    double t = 1.0;
    bool taken = false;
    for (int32_t halved = 0; halved <= halvings && !taken; ++halved) {
      if (halved > 0) t *= 0.5;
      at(t, reach, trial, ft);
      if (stopped) return {{.status = search_stopped}};
      const double predicted = t * (1.0 - 0.5 * t) * step.decrement + t * reach * step.flat.squaredNorm();
      if (!(ft > fx && ft - fx >= sufficient_rise * predicted)) continue;
      std::vector<Vector> ends{trial};
      std::vector<double> values{ft};
      if (flat_size > 0.0 && t == 1.0) {
        Vector longer(n);
        double fl = 0.0;
        for (int32_t doubled = 0; doubled < doublings; ++doubled) {
          at(1.0, std::ldexp(reach, static_cast<int>(ends.size())), longer, fl);
          if (stopped) return {{.status = search_stopped}};
          if (!(fl > values.back())) break;
          ends.push_back(longer);
          values.push_back(fl);
        }
      }
      while (!ends.empty()) {
        const Differences d = differences(ends.back(), values.back(), next_g, next_a);
        if (d == Differences::stopped) return stop();
        if (d == Differences::taken) break;
        ends.pop_back();
        values.pop_back();
      }
      if (ends.empty()) continue;
      taken = true;
      reach = flat_size > 0.0 && t == 1.0 ? std::ldexp(reach, static_cast<int>(ends.size()) - 1) : reach * t;
      trial = ends.back();
      ft = values.back();
    }
    if (!taken) {
      converged = true;  // no step raises the likelihood any more
      break;
    }
    converged = t == 1.0 && ((trial - x).cwiseAbs().array() <= step_tolerance * (1.0 + x.cwiseAbs().array())).all();
    x = trial;
    fx = ft;
    g = next_g;
    a = next_a;
  }

  PeelingFit fit;
  fit.iterations = iteration;
  fit.estimates.allocate(n);
  fit.covariance.allocate(n, n);
  fit.standard_errors.allocate(n);
  fit.information.allocate(n, n);
  if (n > 0) {
    // The differences of fixed steps that the search steps by cannot see a curvature that the
    // rounding of a large log-likelihood hides, nor a slope that leaves the estimates a share of
    // a standard error from the maximum. At the estimates the information and the score are
    // measured again along the eigenvectors of the last iteration's information, over steps of
    // each one's own, and while the information is curved every way and its Newton step moves the
    // estimates by more than 1e-7 standard errors, that step is taken and both measured there.
    const PointValue value = [&](const Vector& point, double& loglikelihood) {
      const Evaluation e = total_loglikelihood(point, par, walk, loglikelihood);
      if (e.kind == Evaluation::stopped) peeling_engine::raise_run_flags(e.status, e.view);
      return e.kind == Evaluation::value      ? PointKind::value
             : e.kind == Evaluation::stopped ? PointKind::stopped
                                             : PointKind::impossible;
    };
    for (int32_t polished = 0;; ++polished) {
      const CurvatureDifferences measured = curvature_differences(value, x, fx, a);
      if (measured.stopped) return {{.status = search_stopped}};
      a = measured.information;
      fit.resolution =
          measured.complete ? flat_curvature_limit : std::max(flat_curvature_limit, resolved_curvature(fx));
      if (!measured.complete || !converged || polished == polishing_steps) break;
      const Eigen::LLT<Matrix> factor(a);
      if (factor.info() != Eigen::Success ||
          Eigen::SelfAdjointEigenSolver<Matrix>(a, Eigen::EigenvaluesOnly).eigenvalues().minCoeff() <= fit.resolution)
        break;
      const Vector newton = factor.solve(measured.score);
      // Twice the rise the step promises: the sum of its squares in standard errors.
      const double decrement = measured.score.dot(newton);
      if (decrement <= polished_decrement) break;
      const Vector trial = x + newton;
      double ft = 0.0;
      const PointKind kind = value(trial, ft);
      if (kind == PointKind::stopped) return {{.status = search_stopped}};
      // A rise the values can show must be there; a smaller one rests on the score, whose
      // differences span far more than the rounding of the values.
      if (kind != PointKind::value || (ft < fx && 0.5 * decrement > value_rounding(fx))) break;
      x = trial;
      fx = ft;
    }
    bool definite = false;
    const Matrix covariance = reduced_inverse(a, definite);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        fit.covariance(i + 1, j + 1) = covariance(i, j);
        fit.information(i + 1, j + 1) = a(i, j);
      }
      fit.standard_errors(i + 1) = std::sqrt(std::max(covariance(i, i), 0.0));
    }
  }
  for (int32_t i = 0; i < n; ++i) fit.estimates(i + 1) = x(i);
  // The per-pedigree shares and par at the estimates; without parameters the first evaluation
  // was the only one and holds them already.
  if (n > 0 && !likelihood.value(x, fx)) return stop();
  fit.loglikelihood = fx;
  fit.pedigree_loglikelihood = per_pedigree(walk);
  fit.converged = converged;
  if (!converged && settings.warns) warn_search_not_converged(iteration);
  return fit;
}

}  // namespace parlix::optimize
