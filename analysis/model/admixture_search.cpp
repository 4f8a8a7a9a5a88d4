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
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"
#include "model/optimize.h"

namespace parlix::optimize {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double score_step = 1.0e-5;        // difference step of the score
constexpr double curvature_step = 1.0e-4;    // difference step of the observed information
constexpr double step_tolerance = 1.0e-9;    // converged when no proportion moves by more
constexpr double release_tolerance = 1.0e-6;  // a held proportion's score must exceed the block's by more
constexpr int32_t halvings = 30;

class AdmixtureLikelihood {
 public:
  AdmixtureLikelihood(const PedigreeView& view, int32_t n, const peeling_engine::PeelingLists& lists,
                      peeling_engine::PeelingWorkspace& workspace, FArray<double, 1>& par)
      : view_(view), n_(n), lists_(lists), workspace_(workspace), par_(par), reading_(par) {}

  // The log-likelihood at x; false (with the run's flags raised by the engine's status) when it
  // failed.
  bool value(const Vector& x, double& loglikelihood) const {
    for (int32_t i = 0; i < n_; ++i) par_(i + 1) = x(i);
    const peeling_engine::PeelStatus status = peeling_engine::compute_likelihood(
        view_, genetic_model_routines::peeling_model(), lists_, workspace_, loglikelihood);
    peeling_engine::raise_run_flags(status, view_);
    return cfg.stop_program == 0 && cfg.inconsistent_pedigree == 0 && std::isfinite(loglikelihood);
  }

  bool score(const Vector& x, double fx, Vector& g) const {
    const double h = score_step;
    g.resize(n_);
    for (int32_t i = 0; i < n_; ++i) {
      Vector y = x;
      double a = 0.0, b = 0.0;
      if (x(i) >= h) {
        y(i) = x(i) + h;
        if (!value(y, a)) return false;
        y(i) = x(i) - h;
        if (!value(y, b)) return false;
        g(i) = (a - b) / (2.0 * h);
      } else {
        y(i) = x(i) + h;
        if (!value(y, a)) return false;
        y(i) = x(i) + 2.0 * h;
        if (!value(y, b)) return false;
        g(i) = (-3.0 * fx + 4.0 * a - b) / (2.0 * h);
      }
    }
    return true;
  }

  // The observed information (minus the second derivatives).
  bool information(const Vector& x, double fx, Matrix& a) const {
    const double h = curvature_step;
    a.resize(n_, n_);
    std::vector<bool> central(static_cast<std::size_t>(n_));
    for (int32_t i = 0; i < n_; ++i) central[static_cast<std::size_t>(i)] = x(i) >= 2.0 * h;
    Vector up(n_), down(n_);
    for (int32_t i = 0; i < n_; ++i) {
      Vector y = x;
      y(i) = x(i) + h;
      if (!value(y, up(i))) return false;
      if (central[static_cast<std::size_t>(i)]) {
        y(i) = x(i) - h;
        if (!value(y, down(i))) return false;
        a(i, i) = -(up(i) - 2.0 * fx + down(i)) / (h * h);
      } else {
        double twice = 0.0;
        y(i) = x(i) + 2.0 * h;
        if (!value(y, twice)) return false;
        a(i, i) = -(twice - 2.0 * up(i) + fx) / (h * h);
      }
    }
    for (int32_t i = 0; i < n_; ++i) {
      for (int32_t j = i + 1; j < n_; ++j) {
        Vector y = x;
        double v = 0.0;
        if (central[static_cast<std::size_t>(i)] && central[static_cast<std::size_t>(j)]) {
          double pp = 0.0, pm = 0.0, mp = 0.0, mm = 0.0;
          y(i) = x(i) + h, y(j) = x(j) + h;
          if (!value(y, pp)) return false;
          y(j) = x(j) - h;
          if (!value(y, pm)) return false;
          y(i) = x(i) - h;
          if (!value(y, mm)) return false;
          y(j) = x(j) + h;
          if (!value(y, mp)) return false;
          v = (pp - pm - mp + mm) / (4.0 * h * h);
        } else {
          double pp = 0.0;
          y(i) = x(i) + h, y(j) = x(j) + h;
          if (!value(y, pp)) return false;
          v = (pp - up(i) - up(j) + fx) / (h * h);
        }
        a(i, j) = a(j, i) = -v;
      }
    }
    return true;
  }

 private:
  const PedigreeView view_;
  const int32_t n_;
  const peeling_engine::PeelingLists& lists_;
  peeling_engine::PeelingWorkspace& workspace_;
  FArray<double, 1>& par_;                           // the point evaluated
  genetic_model_routines::ModelParameters reading_;  // the priors read par_
};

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

// (Z′AZ)⁻¹ on the eigenvectors of positive eigenvalue (relative to the largest), 0 elsewhere;
// `definite` tells whether every eigenvalue was positive. Without free directions (every
// proportion at a bound) the matrix is empty and so is its inverse.
Matrix reduced_inverse(const Matrix& m, bool& definite) {
  definite = true;
  if (m.size() == 0) return Matrix(m.rows(), m.cols());
  Eigen::SelfAdjointEigenSolver<Matrix> solver(m);
  const Vector& values = solver.eigenvalues();
  const double largest = std::abs(values.maxCoeff());
  Vector inverse = Vector::Zero(values.size());
  for (Eigen::Index k = 0; k < values.size(); ++k) {
    if (values(k) > 1.0e-12 * largest) inverse(k) = 1.0 / values(k);
    else definite = false;
  }
  return solver.eigenvectors() * inverse.asDiagonal() * solver.eigenvectors().transpose();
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

bool failed() { return cfg.stop_program != 0 || cfg.inconsistent_pedigree != 0; }

}  // namespace

FitResult admixture_search(const peeling_engine::PeelingLists& lists, peeling_engine::PeelingWorkspace& workspace,
                           scoring_engine::ParameterVector& parameters) {
  const int32_t n = std::max(cfg.parameters, 0);
  const int32_t populations = cfg.populations;
  int32_t pedigree = 0;
  for (int32_t p = 1; p <= cfg.pedigrees && pedigree == 0; ++p)
    if (sd.pedigree_summary(p).status == "PEELING_ENGINE") pedigree = p;
  if (pedigree == 0 || populations < 1) return {.status = search_no_value};
  if (parameters.par.size() < n) parameters.par.resize_keep(n);

  const AdmixtureLikelihood likelihood(make_pedigree_view(pedigree), n, lists, workspace, parameters.par);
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
  if (!converged)
    msg::write(msg::Route::OutputOnly,
               {msg::cat(msg::warning_head, "THE PARAMETER SEARCH DID NOT CONVERGE IN ", msg::int_text(iteration),
                         " ITERATIONS; THE BEST ESTIMATES ARE REPORTED.")});
  return fit;
}

}  // namespace parlix::optimize
