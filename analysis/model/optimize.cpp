/*
 * Solves the least-squares problem of a mean model in one step and confirms it, and holds helpers
 * for the other searches, such as the report form of a covariance and the bordered score-test
 * table. least_squares_fit evaluates at 0, keeps the constraint rows that matter, solves, then
 * evaluates again at the solution. Both evaluations take their point from parameters.par, so it
 * must be set before each. A failure comes back as a status with estimates that are not numbers.
 */
#include "model/optimize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/search_evaluation.h"

namespace parlix::optimize {
namespace {

using scoring_engine::ScoringModel;

constexpr double pivot_tolerance = 1.0e-12;     // relative, as the host's symmetric solve
constexpr double gradient_tolerance = 1.0e-8;   // relative to the largest gradient at the start
constexpr double rise_tolerance = 1.0e-12;      // rounding allowed on the confirming sum of squares

// The constraint rows that concern parameters 1..n.
std::vector<int32_t> active_constraints(const scoring_engine::ParameterVector& parameters, int32_t n) {
  std::vector<int32_t> rows;
  const int32_t k = parameters.constraint.allocated() ? static_cast<int32_t>(parameters.constraint.size(1)) : 0;
  for (int32_t r = 1; r <= k; ++r) {
    bool any = false;
    for (int32_t j = 1; j <= n && !any; ++j) any = parameters.constraint(r, j) != 0.0;
    // A row that is zero over 1..n must stay out: its pivot would be 0 and solve_constrained would
    // report search_singular.
    if (any) rows.push_back(r);
  }
  return rows;
}

// The minimiser of value + g′δ + ½δ′Hδ subject to C δ = d, from the bordered sweep.
int32_t solve_constrained(const scoring_engine::ParameterVector& parameters, const Evaluation& start,
                          const std::vector<int32_t>& rows, FArray<double, 1>& step) {
  const int32_t n = static_cast<int32_t>(start.score.size());
  const int32_t k = static_cast<int32_t>(rows.size());
  const int32_t last = n + k + 1;
  FArray<double, 2> table(last, last);
  auto c = [&](int32_t r, int32_t j) { return parameters.constraint(rows[static_cast<std::size_t>(r - 1)], j); };
  auto d = [&](int32_t r) { return parameters.constraint_value(rows[static_cast<std::size_t>(r - 1)]); };
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      double a = start.information(i, j);
      // On C δ = d the added C′C, with C′d on the right-hand side, leaves the minimiser where it
      // was, but it can lift a singular H. With H = [[1, 1], [1, 1]] and the row (1, −1) the block
      // becomes [[2, 0], [0, 2]], whose pivots are 2 and 2, not 1 and 0.
      for (int32_t r = 1; r <= k; ++r) a += c(r, i) * c(r, j);
      table(i, j) = a;
    }
    double rhs = -start.score(j);
    for (int32_t r = 1; r <= k; ++r) {
      rhs += c(r, j) * d(r);
      table(n + r, j) = table(j, n + r) = c(r, j);
    }
    table(last, j) = table(j, last) = rhs;
  }
  for (int32_t r = 1; r <= k; ++r) table(last, n + r) = table(n + r, last) = d(r);

  std::vector<double> diagonal(static_cast<std::size_t>(n));
  for (int32_t p = 1; p <= n; ++p) diagonal[static_cast<std::size_t>(p - 1)] = table(p, p);
  for (int32_t p = 1; p <= n; ++p) {
    // Judged against the diagonal saved before the sweeps, which change it. The test is negated so
    // that a NaN pivot, or a zero one on a zero diagonal, also counts as singular.
    if (!(table(p, p) > pivot_tolerance * diagonal[static_cast<std::size_t>(p - 1)])) return search_singular;
    linear_algebra::sweep(table, p, false);
  }
  std::vector<double> reference(static_cast<std::size_t>(k));
  // The sweeps above leave −C(H + C′C)⁻¹C′ in this block, so the scale of its pivots cannot be
  // taken earlier. A repeated constraint row falls to about 0 once its twin is swept and ends as
  // singular.
  for (int32_t r = 1; r <= k; ++r) reference[static_cast<std::size_t>(r - 1)] = std::abs(table(n + r, n + r));
  for (int32_t r = 1; r <= k; ++r) {
    if (!(std::abs(table(n + r, n + r)) > pivot_tolerance * reference[static_cast<std::size_t>(r - 1)]))
      return search_singular;
    linear_algebra::sweep(table, n + r, false);
  }
  for (int32_t j = 1; j <= n; ++j) {
    step(j) = table(j, last);
    if (!std::isfinite(step(j))) return search_singular;
  }
  return 0;
}


// The solution holds when the sum of squares did not rise and the gradient left after removing its
// part in the span of the constraint rows vanishes.
bool confirmed(const scoring_engine::ParameterVector& parameters, const Evaluation& start, const Evaluation& at,
               const std::vector<int32_t>& rows) {
  if (!(at.value <= start.value * (1.0 + rise_tolerance))) return false;
  const int32_t n = static_cast<int32_t>(at.score.size());
  FArray<double, 1> gradient = at.score;
  if (!rows.empty()) {
    const int32_t k = static_cast<int32_t>(rows.size());
    FArray<double, 2> basis(n, k);
    for (int32_t r = 1; r <= k; ++r)
      for (int32_t j = 1; j <= n; ++j) basis(j, r) = parameters.constraint(rows[static_cast<std::size_t>(r - 1)], j);
    int32_t error = 0;
    linear_algebra::gram_schmidt(basis, error);
    if (error != 0) return false;
    // At a constrained solution the gradient need not vanish, but it must lie in the span of the
    // rows. Removing one part after another is exact because the basis is orthonormal: for the row
    // (1, 1) a gradient (3, 3) leaves (0, 0), while (3, 1) leaves (1, −1).
    for (int32_t r = 1; r <= k; ++r) {
      double along = 0.0;
      for (int32_t j = 1; j <= n; ++j) along += basis(j, r) * gradient(j);
      for (int32_t j = 1; j <= n; ++j) gradient(j) -= along * basis(j, r);
    }
  }
  // Each component against the largest it could be at the start, |Σ y x_j| ≤ |y| |x_j|: a trait
  // measured from its mean has almost no gradient at 0, and the solution's is no smaller.
  double largest = 0.0;
  for (int32_t j = 1; j <= n; ++j)
    if (const double x = start.information(j, j); x > 0.0) largest = std::max(largest, std::abs(gradient(j)) / std::sqrt(x));
  // value is half the sum of squares, so the root is |y|: a value of 50 gives 10 and a limit of
  // 1e-7.
  return largest <= gradient_tolerance * std::sqrt(2.0 * start.value);
}

}  // namespace

FitResult least_squares_fit(const ScoringModel& model, scoring_engine::ParameterVector& parameters) {
  const int32_t n = model.parameters;
  FArray<double, 1>& par = parameters.par;
  if (par.size() < n) par.resize_keep(n);
  std::fill_n(par.data(), n, 0.0);
  EvaluationWork work;
  Evaluation start;
  evaluate(Mode::LeastSquares, model, parameters, start, work);
  const std::vector<int32_t> rows = active_constraints(parameters, n);
  FArray<double, 1> step(n);
  const bool informative = std::any_of(start.information.begin(), start.information.end(),
                                       [](double x) { return x != 0.0; });
  // With no information at all the solve and its confirmation are skipped, and the fit succeeds
  // with par at 0.
  int32_t error = informative ? solve_constrained(parameters, start, rows, step) : 0;
  if (error == 0 && informative) {
    std::copy_n(step.data(), n, par.data());
    Evaluation at;
    evaluate(Mode::LeastSquares, model, parameters, at, work);
    if (!confirmed(parameters, start, at, rows)) error = search_inaccurate;
  }
  // The solve may have filled part of step before it failed, so the whole of it is overwritten.
  if (error != 0) step.fill(std::numeric_limits<double>::quiet_NaN());
  return {.status = error, .estimates = std::move(step), .converged = error == 0};
}

FArray<double, 2> asymptotic_covariance(const FitResult& fit) {
  const int32_t n = static_cast<int32_t>(fit.estimates.size());
  FArray<double, 2> asy_cov(n, n);
  // Variances 4 and 9 with covariance 1 give 2 and 3 on the diagonal and 1 off it; a variance
  // below 0 gives 0, not NaN. The fit must carry a covariance, which least_squares_fit does not
  // fill.
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i)
      asy_cov(i, j) = i == j ? std::sqrt(std::max(fit.covariance(i, i), 0.0)) : fit.covariance(i, j);
  return asy_cov;
}

FitResult search(const fit_units::Frame& frame, int32_t maximum_iterations,
                 scoring_engine::ParameterVector& parameters) {
  return variance_component_search(frame, maximum_iterations, parameters);
}

void set_table(const FArray<double, 2>& ctc, const FArray<double, 1>& neg_score, const FArray<double, 2>& information,
               const FArray<double, 2>& orthogonal, FArray<double, 2>& table) {
  const int32_t n = static_cast<int32_t>(information.size(1));
  const auto last = static_cast<int32_t>(table.size(1));
  const int32_t k = last - n - 1;
  // The corner beyond n is not written below, so it has to be cleared, above all when the table
  // comes back from earlier sweeps.
  table.fill(0.0);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) table(i, j) = information(i, j) + ctc(i, j);
    for (int32_t r = 1; r <= k; ++r) table(n + r, j) = table(j, n + r) = orthogonal(j, r);
    table(last, j) = table(j, last) = neg_score(j);
  }
}

// Replacing the whole object also resets members added later.
void clean_up_search(scoring_engine::ParameterVector& parameters) { parameters = scoring_engine::ParameterVector{}; }

}  // namespace parlix::optimize
