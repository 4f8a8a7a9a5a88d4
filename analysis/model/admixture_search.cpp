// The admixture search: the pedigree likelihood of the one pedigree whose status is
// "PEELING_ENGINE", as a function of the admixed founders' proportions (blocks of `populations`
// entries in the search's par, each in [0, 1] and summing to 1), maximised by Newton steps inside the
// simplex of every block.
//
// The peeling engine gives values only, so the score and the observed information come from
// differences of the log-likelihood: central where the proportion lies at least two steps above
// 0, forward (second order for the score) below, so that no proportion is ever evaluated below 0.
// The step is the Newton step in the directions that keep every block's sum and leave the
// proportions held at 0 where they are; it is cut at the first proportion it would take below 0
// (which is then held) and halved while the log-likelihood falls. A held proportion is freed when
// its score exceeds the mean score of the free proportions of its block (moving weight to it would
// raise the likelihood). The covariance of the estimates is Z (Z′AZ)⁻¹ Z′ with A the observed
// information and Z the free directions: the delta-method covariance of the proportions under the
// sum constraints, 0 in the rows of held proportions.
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"
#include "model/likelihood_differences.h"
#include "model/optimize.h"

namespace parlix::optimize {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double step_tolerance = 1.0e-9;    // converged when no proportion moves by more
constexpr double release_tolerance = 1.0e-6;  // a held proportion's score must exceed the block's by more
constexpr int32_t halvings = 30;

// The log-likelihood of the pedigree of the view as a function of the proportions in par, which
// the priors read through the evaluation's context; an evaluation fails (with the run's flags
// raised by the engine's status) when the engine does.
DifferenceLikelihood admixture_likelihood(const PedigreeView& view, int32_t n, const peeling_engine::PeelingLists& lists,
                                          peeling_engine::PeelingWorkspace& workspace, FArray<double, 1>& par) {
  return DifferenceLikelihood(
      [view, n, &lists, &workspace, &par](const Vector& x, double& loglikelihood) {
        for (int32_t i = 0; i < n; ++i) par(i + 1) = x(i);
        const peeling_engine::PeelStatus status = peeling_engine::compute_likelihood(
            {view, 0, &par}, genetic_model_routines::peeling_model(), lists, workspace, loglikelihood);
        peeling_engine::raise_run_flags(status, view);
        return sd.run_status.stop_program == 0 && sd.run_status.inconsistent_pedigree == 0 && std::isfinite(loglikelihood);
      },
      0.0);
}

// The free directions: per block, the differences between its first free proportion and each
// other free one.
Matrix free_directions(const std::vector<bool>& held, int32_t populations) {
  const int32_t n = static_cast<int32_t>(held.size());
  std::vector<std::pair<int32_t, int32_t>> columns;
  for (int32_t o = 0; o < n; o += populations) {
    int32_t first = -1;
    for (int32_t e = o; e < o + populations; ++e) {
      if (held[static_cast<std::size_t>(e)]) continue;
      if (first < 0) first = e;
      else columns.emplace_back(first, e);
    }
  }
  Matrix z = Matrix::Zero(n, static_cast<Eigen::Index>(columns.size()));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    z(columns[c].first, static_cast<Eigen::Index>(c)) = 1.0;
    z(columns[c].second, static_cast<Eigen::Index>(c)) = -1.0;
  }
  return z;
}

// Frees a held proportion whose score exceeds the mean score of its block's free ones.
bool release(const Vector& g, std::vector<bool>& held, int32_t populations) {
  bool any = false;
  const int32_t n = static_cast<int32_t>(held.size());
  for (int32_t o = 0; o < n; o += populations) {
    double sum = 0.0;
    int32_t free = 0;
    for (int32_t e = o; e < o + populations; ++e)
      if (!held[static_cast<std::size_t>(e)]) sum += g(e), ++free;
    if (free == 0) continue;
    const double mean = sum / free;
    for (int32_t e = o; e < o + populations; ++e) {
      if (held[static_cast<std::size_t>(e)] && g(e) - mean > release_tolerance * (1.0 + std::abs(mean))) {
        held[static_cast<std::size_t>(e)] = false;
        any = true;
      }
    }
  }
  return any;
}

// The Newton step in the free directions; where Z′AZ is not positive definite, the step along the
// projected score scaled to at most 0.1 per proportion.
Vector newton_step(const Matrix& z, const Matrix& a, const Vector& g) {
  bool definite = false;
  const Vector r = z.transpose() * g;
  const Matrix inverse = reduced_inverse(z.transpose() * a * z, definite);
  if (definite) return z * (inverse * r);
  Vector step = z * r;
  const double largest = step.cwiseAbs().maxCoeff();
  if (largest > 0.1) step *= 0.1 / largest;
  return step;
}

bool failed() { return sd.run_status.stop_program != 0 || sd.run_status.inconsistent_pedigree != 0; }

}  // namespace

FitResult admixture_search(const peeling_engine::PeelingLists& lists, peeling_engine::PeelingWorkspace& workspace,
                           scoring_engine::ParameterVector& parameters, int32_t proportions) {
  const int32_t n = std::max(proportions, 0);
  const int32_t populations = cfg.populations;
  int32_t pedigree = 0;
  for (int32_t p = 1; p <= cfg.pedigrees && pedigree == 0; ++p)
    if (sd.pedigree_summary(p).status == "PEELING_ENGINE") pedigree = p;
  if (pedigree == 0 || populations < 1) return {.status = search_no_value};
  if (parameters.par.size() < n) parameters.par.resize_keep(n);

  const DifferenceLikelihood likelihood =
      admixture_likelihood(make_pedigree_view(pedigree), n, lists, workspace, parameters.par);
  Vector x = Vector::Constant(n, 1.0 / populations);
  double fx = 0.0;
  if (!likelihood.value(x, fx)) return {.status = failed() ? search_stopped : search_bad_start};
  std::vector<bool> held(static_cast<std::size_t>(n), false);
  Vector g;
  Matrix a;
  bool converged = n == 0;
  int32_t iteration = 0;
  while (!converged && iteration < cfg.maximum_iterations) {
    ++iteration;
    if (!likelihood.score(x, fx, g) || !likelihood.information(x, fx, a)) return {.status = search_stopped};
    release(g, held, populations);
    const Matrix z = free_directions(held, populations);
    if (z.cols() == 0) {
      converged = true;
      break;
    }
    const Vector step = newton_step(z, a, g);
    // The longest part of the step that keeps every proportion at or above 0.
    double t = 1.0;
    int32_t blocking = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (step(i) < 0.0 && x(i) + step(i) < 0.0 && -x(i) / step(i) < t) {
        t = -x(i) / step(i);
        blocking = i;
      }
    }
    Vector trial(n);
    double ft = 0.0;
    int32_t halved = 0;
    for (;; ++halved) {
      trial = x + t * step;
      for (int32_t i = 0; i < n; ++i) trial(i) = std::max(trial(i), 0.0);
      if (halved == 0 && blocking >= 0) trial(blocking) = 0.0;
      if (!likelihood.value(trial, ft)) return {.status = search_stopped};
      if (ft >= fx - 1.0e-12 * std::abs(fx) || halved == halvings) break;
      t *= 0.5;
    }
    if (ft < fx - 1.0e-12 * std::abs(fx)) {
      converged = true;  // no step raises the likelihood any more
      break;
    }
    if (halved == 0 && blocking >= 0) held[static_cast<std::size_t>(blocking)] = true;
    const double moved = (trial - x).cwiseAbs().maxCoeff();
    x = trial;
    fx = ft;
    converged = moved < step_tolerance && blocking < 0;
  }

  FitResult fit;
  fit.estimates.allocate(n);
  fit.covariance.allocate(n, n);
  for (int32_t i = 0; i < n; ++i) fit.estimates(i + 1) = x(i);
  if (n > 0) {
    if (!likelihood.value(x, fx) || !likelihood.information(x, fx, a)) return {.status = search_stopped};
    const Matrix z = free_directions(held, populations);
    bool definite = false;
    const Matrix covariance = z * reduced_inverse(z.transpose() * a * z, definite) * z.transpose();
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) fit.covariance(i + 1, j + 1) = covariance(i, j);
    for (int32_t i = 0; i < n; ++i) parameters.par(i + 1) = x(i);
  }
  fit.loglikelihood = fx;
  fit.converged = converged;
  if (!converged) warn_search_not_converged(iteration);
  return fit;
}

}  // namespace parlix::optimize
