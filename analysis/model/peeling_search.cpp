// The search of a model of the user's own on the pedigree likelihood: unbounded parameters in the
// caller's vector, the log-likelihood summed over the pedigrees by the peeling engine, Newton steps
// on its differences.
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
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

constexpr double step_tolerance = 1.0e-8;  // converged when no parameter moves by more (relative to 1 + |x|)
constexpr double longest_score_step = 1.0;
constexpr int32_t halvings = 30;
constexpr int32_t doublings = 20;

// What one evaluation of the total gave: a value, a point where some pedigree's likelihood is 0 or
// not finite (its status and pedigree kept), or a stopped run.
struct Evaluation {
  enum Kind { value, impossible, stopped } kind = value;
  peeling_engine::PeelStatus status = peeling_engine::PeelStatus::computed;
  PedigreeView view{};
};

// Sets par(1..n) to x, then sums the copy-weighted log-likelihoods of the pedigrees evaluated;
// `per_pedigree` (index p - 1) keeps each one's share. The run's flags are left alone.
Evaluation total_loglikelihood(const Vector& x, FArray<double, 1>& par,
                               const PedigreeLoglikelihood& pedigree_loglikelihood, double& total,
                               std::vector<double>& per_pedigree) {
  for (Eigen::Index i = 0; i < x.size(); ++i) par(static_cast<int64_t>(i + 1)) = x(i);
  total = 0.0;
  per_pedigree.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    double loglikelihood = 0.0;
    const peeling_engine::PeelStatus status = pedigree_loglikelihood(view, loglikelihood);
    if (status == peeling_engine::PeelStatus::stopped) return {Evaluation::stopped, status, view};
    if (status != peeling_engine::PeelStatus::computed || !std::isfinite(loglikelihood))
      return {Evaluation::impossible, status, view};
    const double weighted = sd.pedigree_copies(view.pedigree) * loglikelihood;
    per_pedigree[static_cast<std::size_t>(view.pedigree - 1)] = weighted;
    total += weighted;
  }
  return {};
}

// The Newton step where the information is positive definite, else the score scaled down to move
// no parameter by more than longest_score_step.
struct Step {
  Vector direction;
  bool newton = true;
};
Step newton_step(const Matrix& a, const Vector& g) {
  bool definite = false;
  const Matrix inverse = reduced_inverse(a, definite);
  if (definite) return {inverse * g, true};
  Vector step = g;
  const double largest = step.cwiseAbs().maxCoeff();
  if (largest > longest_score_step) step *= longest_score_step / largest;
  return {step, false};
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
      par);
  workspace.writes_inconsistency = writes;
  if (fit.status != 0 && sd.run_status.inconsistent_pedigree != 0 && writes)
    peeling_engine::write_inconsistency(workspace.inconsistency);
  return fit;
}

PeelingFit peeling_search(const PedigreeLoglikelihood& pedigree_loglikelihood, FArray<double, 1>& par) {
  const int32_t n = static_cast<int32_t>(par.size());
  bool any = false;
  for (int32_t p = 1; p <= cfg.pedigrees && !any; ++p) any = sd.pedigree_summary(p).status == "PEELING_ENGINE";
  if (!any) return {{.status = search_no_value}};

  std::vector<double> per_pedigree;
  // The evaluations at the start, for the differences and at the estimates end the fit when they
  // fail, with the engine's status in the run's flags.
  const DifferenceLikelihood likelihood([&](const Vector& x, double& total) {
    const Evaluation e = total_loglikelihood(x, par, pedigree_loglikelihood, total, per_pedigree);
    peeling_engine::raise_run_flags(e.status, e.view);
    return e.kind == Evaluation::value;
  });
  Vector x(n);
  for (int32_t i = 0; i < n; ++i) x(i) = par(i + 1);
  double fx = 0.0;
  if (!likelihood.value(x, fx)) return {{.status = search_stopped}};
  Vector g;
  Matrix a;
  bool converged = n == 0;
  int32_t iteration = 0;
  while (!converged && iteration < cfg.maximum_iterations) {
    ++iteration;
    if (!likelihood.score(x, fx, g) || !likelihood.information(x, fx, a)) return {{.status = search_stopped}};
    const Step step = newton_step(a, g);
    Vector trial(n);
    double ft = 0.0;
    double t = 1.0;
    bool stopped = false;
    // The log-likelihood at x + t step; a point where some pedigree's likelihood is 0 or not
    // finite (a weight that overflows, say) lies too far and counts as minus infinity.
    auto at = [&](double length, Vector& point, double& value) {
      point = x + length * step.direction;
      const Evaluation e = total_loglikelihood(point, par, pedigree_loglikelihood, value, per_pedigree);
      if (e.kind == Evaluation::stopped) {
        peeling_engine::raise_run_flags(e.status, e.view);
        stopped = true;
      }
      if (e.kind != Evaluation::value) value = -std::numeric_limits<double>::infinity();
    };
    for (int32_t halved = 0;; ++halved) {
      at(t, trial, ft);
      if (stopped) return {{.status = search_stopped}};
      if (ft >= fx - 1.0e-12 * std::abs(fx) || halved == halvings) break;
      t *= 0.5;
    }
    // Where the likelihood is nearly linear (far from the maximum, where the information is not
    // positive definite) a score step of length 1 would creep: the step doubles while the
    // likelihood keeps rising.
    if (!step.newton && t == 1.0 && ft > fx) {
      Vector longer(n);
      double fl = 0.0;
      for (int32_t doubled = 0; doubled < doublings; ++doubled) {
        at(2.0 * t, longer, fl);
        if (stopped) return {{.status = search_stopped}};
        if (!(fl > ft)) break;
        t *= 2.0;
        trial = longer;
        ft = fl;
      }
    }
    if (ft < fx - 1.0e-12 * std::abs(fx)) {
      converged = true;  // no step raises the likelihood any more
      break;
    }
    converged = ((trial - x).cwiseAbs().array() <= step_tolerance * (1.0 + x.cwiseAbs().array())).all();
    x = trial;
    fx = ft;
  }

  PeelingFit fit;
  fit.iterations = iteration;
  fit.estimates.allocate(n);
  fit.covariance.allocate(n, n);
  fit.standard_errors.allocate(n);
  fit.information.allocate(n, n);
  for (int32_t i = 0; i < n; ++i) fit.estimates(i + 1) = x(i);
  if (n > 0) {
    if (!likelihood.information(x, fx, a)) return {{.status = search_stopped}};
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
  // The per-pedigree shares and par at the estimates; without parameters the first evaluation
  // was the only one and holds them already.
  if (n > 0 && !likelihood.value(x, fx)) return {{.status = search_stopped}};
  fit.loglikelihood = fx;
  fit.pedigree_loglikelihood = per_pedigree;
  fit.converged = converged;
  if (!converged) warn_search_not_converged(iteration);
  return fit;
}

}  // namespace parlix::optimize
