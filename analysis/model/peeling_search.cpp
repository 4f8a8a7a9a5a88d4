// The search of a model of the user's own on the pedigree likelihood: unbounded parameters in the
// caller's vector, the log-likelihood summed over the pedigrees by the peeling engine, Newton steps
// on its differences.
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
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

// Sets par(1..n) to x, then sums the copy-weighted log-likelihoods of the pedigrees evaluated;
// `per_pedigree` (index p - 1) keeps each one's share. False when an evaluation failed.
bool total_loglikelihood(const Vector& x, FArray<double, 1>& par, const PedigreeLoglikelihood& pedigree_loglikelihood,
                         double& total, std::vector<double>& per_pedigree) {
  for (Eigen::Index i = 0; i < x.size(); ++i) par(static_cast<int64_t>(i + 1)) = x(i);
  total = 0.0;
  per_pedigree.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    double loglikelihood = 0.0;
    const peeling_engine::PeelStatus status = pedigree_loglikelihood(view, loglikelihood);
    peeling_engine::raise_run_flags(status, view);
    if (status != peeling_engine::PeelStatus::computed || !std::isfinite(loglikelihood)) return false;
    const double weighted = sd.pedigree_copies(view.pedigree) * loglikelihood;
    per_pedigree[static_cast<std::size_t>(view.pedigree - 1)] = weighted;
    total += weighted;
  }
  return true;
}

// The Newton step where the information is positive definite, else the score scaled down to move
// no parameter by more than longest_score_step.
Vector newton_step(const Matrix& a, const Vector& g) {
  bool definite = false;
  const Matrix inverse = reduced_inverse(a, definite);
  if (definite) return inverse * g;
  Vector step = g;
  const double largest = step.cwiseAbs().maxCoeff();
  if (largest > longest_score_step) step *= longest_score_step / largest;
  return step;
}

}  // namespace

PeelingFit peeling_search(const peeling_engine::GeneticModel& model, const peeling_engine::PeelingLists& lists,
                          peeling_engine::PeelingWorkspace& workspace, FArray<double, 1>& par) {
  return peeling_search(
      [&](const PedigreeView& view, double& loglikelihood) {
        return peeling_engine::compute_likelihood({view, 0, &par}, model, lists, workspace, loglikelihood);
      },
      par);
}

PeelingFit peeling_search(const PedigreeLoglikelihood& pedigree_loglikelihood, FArray<double, 1>& par) {
  const int32_t n = static_cast<int32_t>(par.size());
  bool any = false;
  for (int32_t p = 1; p <= cfg.pedigrees && !any; ++p) any = sd.pedigree_summary(p).status == "PEELING_ENGINE";
  if (!any) return {{.status = search_no_value}};

  std::vector<double> per_pedigree;
  const DifferenceLikelihood likelihood([&](const Vector& x, double& total) {
    return total_loglikelihood(x, par, pedigree_loglikelihood, total, per_pedigree);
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
    const Vector step = newton_step(a, g);
    Vector trial(n);
    double ft = 0.0;
    double t = 1.0;
    for (int32_t halved = 0;; ++halved) {
      trial = x + t * step;
      if (!likelihood.value(trial, ft)) return {{.status = search_stopped}};
      if (ft >= fx - 1.0e-12 * std::abs(fx) || halved == halvings) break;
      t *= 0.5;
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
  for (int32_t i = 0; i < n; ++i) fit.estimates(i + 1) = x(i);
  if (n > 0) {
    if (!likelihood.information(x, fx, a)) return {{.status = search_stopped}};
    bool definite = false;
    const Matrix covariance = reduced_inverse(a, definite);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) fit.covariance(i + 1, j + 1) = covariance(i, j);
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
