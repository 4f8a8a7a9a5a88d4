// The optimiser's variance-component mode: Fisher scoring of the scoring engine's log-likelihood
// (its exact expected information, in a frame of whitened traits and unit-information coordinates)
// under linear equality constraints and bounds, the fits at the bounds that may lie higher than the
// interior maximum, and the covariance of the estimates from the observed information.
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/fisher_likelihood.h"
#include "engines/parameter_labels.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/estimable_covariance.h"
#include "model/fit_units.h"
#include "model/free_directions.h"
#include "model/optimize.h"
#include "model/search_evaluation.h"

namespace parlix::optimize {
namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;
using scoring_engine::ScoringModel;

constexpr int32_t most_halvings = 20;
constexpr double rise_tolerance = 1.0e-8;        // times 1 + |loglik|
constexpr double statistic_tolerance = 1.0e-10;  // the score statistic s′δ at convergence
// A statistic of at most stalled_statistic that falls by less than half a step, for stalled_steps
// steps in a row that raise the log-likelihood by less than the rise tolerance, is the rounding of
// the score at the precision the likelihood is formed to (a near copy's, say): the climb is at its
// maximum, where a full step would raise it by half the statistic at most.
constexpr double stalled_statistic = 1.0e-7;
constexpr int32_t stalled_steps = 3;
constexpr double eigenvalue_cutoff = 1.0e-12;    // relative to the largest: no step along smaller ones
constexpr double multiplier_tolerance = 1.0e-10;  // relative to the largest |score|
constexpr double difference_step = 1.0e-3;       // of the expected standard error along the direction
// The least difference step, relative to the size of the parameter and of the values whose mean it
// moves: about four thousand units in their last place. In a fit that reads its values as written
// (fit_units.h) a trait measured far from its origin (values of 1e11, whose last place is 1.5e-5)
// has means of that size, which a step of 1e-4 of a standard error of 0.1 would hardly move; its
// mean parameters, the sex effects as well as the grand mean, take a step the double holds to four
// digits. In the data's own frame the means are of size about 1 at any origin.
constexpr double least_relative_step = 4096.0 * std::numeric_limits<double>::epsilon();
constexpr double material_share = 1.0e-8;  // of a unit of ψ's reach on a parameter: below, rounding
constexpr double bound_tolerance = 1.0e-7;       // a trial at a bound this much higher (next to it: lower) is taken
constexpr double small_loading = 0.01;           // a leading loading² at most this share of its row's variance
constexpr int32_t first_climb = 25;              // iterations before the bounds of a climb short of its maximum
constexpr int32_t hopeless_after = 3;            // iterations before a trial at a bound may give up
constexpr double curvature_tolerance = 1.0e-10;  // smallest y′s/(|y||s|) that updates the metric
constexpr double poor_rise = 0.25;               // a rise below this share of the predicted one is poor
constexpr double newton_step = 1.0e-4;           // the difference step of a loading, times max(|loading|, its unit)
constexpr double curvature_floor = 1.0e-6;       // Newton metric: smallest eigenvalue, relative to the largest
constexpr double first_damping = 1.0e-8;         // relative to the metric's largest diagonal element
constexpr double damping_growth = 100.0;
constexpr double last_damping = 1.0e2;

Vector to_vector(const FArray<double, 1>& a, int32_t n) {
  Vector v(n);
  for (int32_t j = 1; j <= n; ++j) v(j - 1) = a(j);
  return v;
}

Matrix to_matrix(const FArray<double, 2>& a, int32_t rows, int32_t cols) {
  Matrix m(rows, cols);
  for (int32_t j = 1; j <= cols; ++j)
    for (int32_t i = 1; i <= rows; ++i) m(i - 1, j - 1) = a(i, j);
  return m;
}

// The size of the values of each trait as the model reads them (the largest magnitude measured),
// on the positions of its mean parameters (its predictors and expected-allele effects); 0
// elsewhere.
Vector mean_levels(const ScoringModel& model) {
  Vector level = Vector::Zero(model.parameters);
  for (int32_t t = 1; t <= static_cast<int32_t>(model.mean_terms.size()); ++t) {
    double largest = 0.0;
    for (int32_t p = 1; p <= cfg.people; ++p) {
      const double y = scoring_engine::trait_value(model, p, t);
      if (y < model.absent) largest = std::max(largest, std::abs(y));
    }
    for (const scoring_engine::MeanTerm& term : model.mean_terms[static_cast<std::size_t>(t - 1)])
      level(term.parameter - 1) = largest;
    for (int32_t a = 1; a <= model.expected_allele_rows; ++a) level(model.expected_allele_offset(t) + a - 1) = largest;
  }
  return level;
}

// The Moore-Penrose inverse of the symmetric matrix a, eigenvalues at or below the cut-off (relative
// to the largest) taken as 0.
Matrix pseudo_inverse(const Matrix& a) {
  if (a.rows() == 0) return a;
  const Eigen::SelfAdjointEigenSolver<Matrix> eigen(a);
  const Vector& lambda = eigen.eigenvalues();
  const double largest = lambda.maxCoeff();
  Vector inverse = Vector::Zero(lambda.size());
  for (Eigen::Index i = 0; i < lambda.size(); ++i)
    if (largest > 0.0 && lambda(i) > eigenvalue_cutoff * largest) inverse(i) = 1.0 / lambda(i);
  return eigen.eigenvectors() * inverse.asDiagonal() * eigen.eigenvectors().transpose();
}

class Search {
 public:
  Search(const ScoringModel& model, const FitProblem& problem, scoring_engine::ParameterVector& parameters);

  // The climb from the problem's start (or from `from`, when given) to a maximum: the fit without
  // its covariance.
  // A trial at a bound gives up (not converged) as soon as a parameter held at the start is
  // released: the bound is then not a maximum.
  // At most `budget` iterations (the problem's limit when negative); iteration_limit is set when
  // they are spent.
  // A trial also gives up once, after a few iterations, its log-likelihood plus what the quadratic
  // model promises (generously: ten times the score statistic, and 1) stays below `target`.
  VarianceFit climb(const Vector* from = nullptr, bool give_up_on_release = false, int32_t budget = -1,
                    double target = -std::numeric_limits<double>::infinity());
  // The covariance of the fit at the point the climb ended.
  void finish(VarianceFit& fit);
  // The number of directions along which the data leave the fit at the point the climb ended
  // undetermined (estimable_covariance's flat directions).
  int32_t flat_directions();
  // The evaluations whose covariance matrices needed the fallback inversion.
  scoring_engine::SingularBlocks& singular_blocks() { return work_.fisher.singular; }
  const Vector& point() const { return theta_; }
  const std::vector<std::vector<int32_t>>& columns() const { return columns_; }
  // The class (its place in the model's classes) of each column.
  const std::vector<std::size_t>& column_classes() const { return column_classes_; }
  double lower(int32_t j) const { return lower_[static_cast<std::size_t>(j)]; }
  bool held(int32_t j) const { return held_[static_cast<std::size_t>(j)] != 0; }

 private:
  // Where a parameter is held: 0 free, −1 at its lower bound, +1 at its upper bound.
  using Side = int8_t;

  bool evaluate_at(const Vector& theta, Evaluation& e, bool information, int32_t iteration);
  // The evaluation at θ with its derivatives along `frame` (the whitened parameters of a point,
  // whitened_frame), its score and information left in those coordinates; false as evaluate_at.
  bool evaluate_whitened(const Vector& theta, const scoring_engine::DerivativeFrame& frame, Evaluation& e,
                         bool information);
  Matrix whitening(const Vector& theta) const;
  std::optional<scoring_engine::DerivativeFrame> whitened_frame(const Vector& theta) const;
  Vector start_point() const;
  Matrix held_rows() const;
  enum class Line { Rose, Blocked, Failed };

  bool plan_step(const Vector& theta, const Evaluation& e, Vector& step, double& statistic);
  bool observed_loadings(const Vector& theta, const Evaluation& at, Matrix& j);
  bool damp();
  Line search_line(const Vector& step, Vector& theta, Evaluation& e, int32_t iteration, double& taken);
  std::optional<FreeInformation> free_information(const std::optional<scoring_engine::DerivativeFrame>& frame);
  std::optional<Matrix> observed_information(const Vector& theta, const Matrix& psi, const Matrix& directions,
                                             const scoring_engine::DerivativeFrame* frame);
  Vector reflection(const Vector& theta) const;
  void turn(const Vector& sign, Vector& theta, Evaluation& e, Vector& from, Evaluation& before);
  void learn_curvature(const Vector& moved, const Evaluation& before, const Evaluation& after);
  void set_units(const Vector& theta, const Evaluation& e, bool start);
  double upper(int32_t j) const { return problem_.upper(j + 1); }
  bool fixed(int32_t j) const { return lower(j) == upper(j); }
  // Whether the secant correction holds anything (exactly: its elements take the units of the
  // parameters, so that a nonzero one may be far below any fixed threshold).
  bool corrected() const { return (correction_.array() != 0.0).any(); }

  const ScoringModel& model_;
  const FitProblem& problem_;
  scoring_engine::ParameterVector& parameters_;  // par holds the point evaluated
  const int32_t n_;
  // The factor columns of the loading matrices (0-based positions, the leading loading first) and
  // the lower bounds in force: a leading loading has none, reflection keeps it at or above 0 (a
  // loading whose bounds are equal is fixed at that value).
  std::vector<std::vector<int32_t>> columns_;
  std::vector<std::size_t> column_classes_;
  std::vector<int32_t> loadings_;  // the positions of all of them
  std::vector<double> lower_;
  std::vector<Side> held_;
  // Held parameters that a step of this iteration ran into at once: not released again before
  // the next step is taken.
  std::vector<bool> pinned_;
  // The size of the values whose mean each parameter moves (mean_levels).
  const Vector level_;
  // The unit of each parameter: its expected standard error at the point the step is planned from,
  // 1/√J(j, j). The steps are planned in the parameters divided by their units, so that a trait
  // measured in other units (its means and loadings times c, its variances times c²) takes the
  // same steps, and a covariance matrix near a lower rank (a loading that its information makes
  // sharp) leaves the other directions their place in the metric.
  Vector unit_;
  // The frame of the steps: a step δ is planned as δ = F φ in coordinates φ in which the traits are
  // whitened and every coordinate has unit information (see set_units).
  Matrix frame_;
  // The secant correction of the engine's information: the metric of a step is J + correction.
  Matrix correction_;
  // After a step that could not rise: the metric's diagonal is raised by this times its largest
  // element (0 while the steps rise).
  double damping_ = 0.0;
  // The next step is a Newton step: the rows and columns of the loadings in its metric come from
  // the observed information (after a step of a model with loadings that rose poorly or not at all).
  bool newton_ = false;
  // Where the climb ended, and its evaluation there.
  Vector theta_;
  Evaluation at_;
  EvaluationWork work_;
};

Search::Search(const ScoringModel& model, const FitProblem& problem, scoring_engine::ParameterVector& parameters)
    : model_(model),
      problem_(problem),
      parameters_(parameters),
      n_(model.parameters),
      held_(static_cast<std::size_t>(n_), 0),
      pinned_(static_cast<std::size_t>(n_), false),
      level_(mean_levels(model)),
      unit_(Vector::Ones(n_)),
      frame_(Matrix::Identity(n_, n_)),
      correction_(Matrix::Zero(n_, n_)) {
  for (int32_t j = 1; j <= n_; ++j) lower_.push_back(problem.lower(j));
  for (std::size_t c = 0; c < model.classes.size(); ++c) {
    const scoring_engine::CovarianceClass& k = model.classes[c];
    const bool strain = k.kind == scoring_engine::ClassKind::InbredStrain;
    if (!strain && model.traits == 1) continue;
    const int32_t rows = strain ? k.factors : model.traits;
    for (int32_t m = 1; m <= k.factors; ++m) {
      column_classes_.push_back(c);
      std::vector<int32_t>& column = columns_.emplace_back();
      for (int32_t r = m; r <= rows; ++r)
        column.push_back((strain ? k.offset + r * (r - 1) / 2 : k.row_start(r)) + m - 1);
      loadings_.insert(loadings_.end(), column.begin(), column.end());
      auto& leading = lower_[static_cast<std::size_t>(column.front())];
      if (leading != problem.upper(column.front() + 1)) leading = -std::numeric_limits<double>::infinity();
    }
  }
}

// The units of the parameters from the engine's information at the point `e` evaluates, 1/√J(j, j):
// at the start a parameter without information takes its own size (1 when it is 0), later the unit
// it had. Then the frame of the steps: with several traits the loadings of each class are taken in
// the traits whitened by the total covariance matrix V = C C′ of the classes of several traits at
// that point (a column l of a class's loadings as C φ_l, φ_l the column for the whitened traits), so
// that two traits that nearly copy each other (a conditional variance of 10⁻⁸ of the variance, say)
// have loadings of unit scale for what one adds to the other, rather than two loadings that differ
// by 10⁻⁴ whose information is 10¹⁶ times sharper along their difference than along their sum; and
// every coordinate is then divided by its own unit, the square root of its information in that
// frame. The step planned in those coordinates is the same whatever the traits' units and origin,
// and the cut-offs relative to the largest eigenvalue compare numbers of one kind.
void Search::set_units(const Vector& theta, const Evaluation& e, bool start) {
  const Matrix information = to_matrix(e.information, n_, n_);
  for (int32_t j = 0; j < n_; ++j) {
    const double x = information(j, j);
    if (x > 0.0 && std::isfinite(x))
      unit_(j) = 1.0 / std::sqrt(x);
    else if (start)
      unit_(j) = theta(j) != 0.0 ? std::abs(theta(j)) : 1.0;
  }
  const Matrix whiten = whitening(theta);
  const Matrix whitened = whiten.transpose() * information * whiten;
  Vector scale = Vector::Ones(n_);
  for (int32_t j = 0; j < n_; ++j) {
    const double x = whitened(j, j);
    const double along = whiten.col(j).norm();
    scale(j) = x > 0.0 && std::isfinite(x) ? 1.0 / std::sqrt(x) : unit_(j) / along;
  }
  frame_ = whiten * scale.asDiagonal();
}

// The loadings and the shared mean parameters of the traits whitened by the total covariance matrix
// V = C C′ of the classes of several traits at θ (see set_units): the matrix W with δθ = W δφ, φ
// the parameters of the whitened traits (the identity on every other parameter, and throughout with
// one trait or a V that is not positive definite).
Matrix Search::whitening(const Vector& theta) const {
  Matrix whiten = Matrix::Identity(n_, n_);
  const int32_t traits = model_.traits;
  if (traits == 1) return whiten;
  Matrix total = Matrix::Zero(traits, traits);
  for (const scoring_engine::CovarianceClass& k : model_.classes) {
    if (k.kind == scoring_engine::ClassKind::InbredStrain) continue;
    for (int32_t t = 1; t <= traits; ++t)
      for (int32_t u = 1; u <= t; ++u)
        for (int32_t m = 1; m <= std::min({t, u, k.factors}); ++m)
          total(t - 1, u - 1) += theta(k.row_start(t) + m - 1) * theta(k.row_start(u) + m - 1);
  }
  const Eigen::LLT<Matrix> factor(total.selfadjointView<Eigen::Lower>());
  const Matrix c = factor.matrixL();
  if (factor.info() != Eigen::Success || !c.allFinite()) return whiten;
  for (const scoring_engine::CovarianceClass& k : model_.classes) {
    if (k.kind == scoring_engine::ClassKind::InbredStrain) continue;
    for (int32_t m = 1; m <= k.factors; ++m)
      for (int32_t t = m; t <= traits; ++t)
        for (int32_t u = m; u <= t; ++u) whiten(k.row_start(t) + m - 1, k.row_start(u) + m - 1) = c(t - 1, u - 1);
  }
  // The mean parameters of a predictor that every trait has (the same kind, variable and level:
  // the grand mean, a sex effect, a covariate) and the expected-allele effects, as the means of the
  // whitened traits.
  const auto whiten_means = [&](const std::vector<int32_t>& position) {
    for (int32_t t = 1; t <= traits; ++t)
      for (int32_t u = 1; u <= t; ++u) whiten(position[t - 1], position[u - 1]) = c(t - 1, u - 1);
  };
  const std::vector<scoring_engine::MeanTerm> none;
  for (const scoring_engine::MeanTerm& term : model_.mean_terms.empty() ? none : model_.mean_terms.front()) {
    std::vector<int32_t> position;
    for (const std::vector<scoring_engine::MeanTerm>& terms : model_.mean_terms) {
      const auto same = std::find_if(terms.begin(), terms.end(), [&term](const scoring_engine::MeanTerm& other) {
        return other.kind == term.kind && other.source == term.source && other.level == term.level;
      });
      if (same == terms.end()) break;
      position.push_back(same->parameter - 1);
    }
    if (static_cast<int32_t>(position.size()) == traits) whiten_means(position);
  }
  for (int32_t a = 1; a <= model_.expected_allele_rows; ++a) {
    std::vector<int32_t> position;
    for (int32_t t = 1; t <= traits; ++t) position.push_back(model_.expected_allele_offset(t) + a - 1);
    whiten_means(position);
  }
  return whiten;
}

// The signs that negate every factor column whose leading loading is negative (−1 on its
// loadings, 1 elsewhere): L L′ and the log-likelihood stay as they were.
Vector Search::reflection(const Vector& theta) const {
  Vector sign = Vector::Ones(n_);
  for (const std::vector<int32_t>& column : columns_)
    if (theta(column.front()) < 0.0)
      for (const int32_t j : column) sign(j) = -1.0;
  return sign;
}

// Moves the search to the reflected point: the point, the step's origin, the score at both ends,
// the information and the secant correction all change sign with the negated loadings, so the
// gradient stays that of the point held and the learnt curvature stays valid.
void Search::turn(const Vector& sign, Vector& theta, Evaluation& e, Vector& from, Evaluation& before) {
  theta = theta.cwiseProduct(sign);
  from = from.cwiseProduct(sign);
  for (int32_t i = 1; i <= n_; ++i) {
    e.score(i) *= sign(i - 1);
    before.score(i) *= sign(i - 1);
    for (int32_t j = 1; j <= n_; ++j) e.information(i, j) *= sign(i - 1) * sign(j - 1);
  }
  correction_ = sign.asDiagonal() * correction_ * sign.asDiagonal();
}

// The BFGS update of the metric B = J + correction after the step `moved` from `before` to
// `after`: B̃ = J(after) + correction, then B = B̃ − B̃ss′B̃/(s′B̃s) + yy′/(y′s) with y the fall of
// the score, so that B s = y; the correction keeps B − J(after). Skipped when the curvature y′s
// is not positive (judged in the parameters divided by their units).
void Search::learn_curvature(const Vector& moved, const Evaluation& before, const Evaluation& after) {
  const Vector y = to_vector(before.score, n_) - to_vector(after.score, n_);
  const double curvature = y.dot(moved);
  const double lengths = y.cwiseProduct(unit_).norm() * moved.cwiseQuotient(unit_).norm();
  if (!(curvature > curvature_tolerance * lengths)) return;
  const Matrix information = to_matrix(after.information, n_, n_);
  const Matrix b = information + correction_;
  const Vector bs = b * moved;
  const double sbs = moved.dot(bs);
  if (!(sbs > 0.0)) return;
  correction_ = b - bs * bs.transpose() / sbs + y * y.transpose() / curvature - information;
}

// The frame of the whitened parameters at θ (whitening; none with one trait, nor where the
// whitening is the identity).
std::optional<scoring_engine::DerivativeFrame> Search::whitened_frame(const Vector& theta) const {
  Matrix along = whitening(theta);
  if (along.isIdentity(0.0)) return std::nullopt;
  Matrix back = along.transpose().partialPivLu().inverse();
  return scoring_engine::DerivativeFrame{.along = std::move(along), .back = std::move(back)};
}

bool Search::evaluate_whitened(const Vector& theta, const scoring_engine::DerivativeFrame& frame, Evaluation& e,
                               bool information) {
  for (int32_t j = 1; j <= n_; ++j) parameters_.par(j) = theta(j - 1);
  evaluate(Mode::VarianceComponents, model_, parameters_, e, work_, information, 0, information, &frame);
  return e.valid && std::isfinite(e.value) && sd.run_status.stop_program == 0;
}

// With several traits the engine takes its derivatives along the whitened parameters, where those of
// two traits that all but copy each other keep their digits, and the score and the information
// are then taken back to the parameters: the search's own frame (set_units) recovers them as the
// engine formed them, where the information formed in the parameters loses what keeps the copy
// (10⁻¹⁵ of what breaks it) in its rounding.
bool Search::evaluate_at(const Vector& theta, Evaluation& e, bool information, int32_t iteration) {
  for (int32_t j = 1; j <= n_; ++j) parameters_.par(j) = theta(j - 1);
  const std::optional<scoring_engine::DerivativeFrame> frame = whitened_frame(theta);
  evaluate(Mode::VarianceComponents, model_, parameters_, e, work_, information, iteration, information,
           frame ? &*frame : nullptr);
  if (frame) {
    const Vector score = frame->back * to_vector(e.score, n_);
    for (int32_t j = 1; j <= n_; ++j) e.score(j) = score(j - 1);
    if (information) {
      const Matrix j = frame->back * to_matrix(e.information, n_, n_) * frame->back.transpose();
      for (int32_t c = 1; c <= n_; ++c)
        for (int32_t r = 1; r <= n_; ++r) e.information(r, c) = j(r - 1, c - 1);
    }
  }
  return e.valid && std::isfinite(e.value) && sd.run_status.stop_program == 0;
}

// The start within the bounds and on the constraints: projected onto Cθ = d, then clamped.
Vector Search::start_point() const {
  Vector theta = to_vector(problem_.start, n_);
  const int32_t k = problem_.constraint.allocated() ? static_cast<int32_t>(problem_.constraint.size(1)) : 0;
  if (k > 0) {
    const Matrix c = to_matrix(problem_.constraint, k, n_);
    const Vector d = to_vector(problem_.constraint_value, k);
    theta -= c.transpose() * pseudo_inverse(c * c.transpose()) * (c * theta - d);
  }
  for (int32_t j = 0; j < n_; ++j) theta(j) = std::clamp(theta(j), lower(j), upper(j));
  return theta.cwiseProduct(reflection(theta));
}

// The constraint rows and one unit row per held parameter.
Matrix Search::held_rows() const {
  const int32_t k = problem_.constraint.allocated() ? static_cast<int32_t>(problem_.constraint.size(1)) : 0;
  const auto held = static_cast<int32_t>(std::count_if(held_.begin(), held_.end(), [](Side s) { return s != 0; }));
  Matrix rows = Matrix::Zero(k + held, n_);
  if (k > 0) rows.topRows(k) = to_matrix(problem_.constraint, k, n_);
  int32_t r = k;
  for (int32_t j = 0; j < n_; ++j)
    if (held_[static_cast<std::size_t>(j)] != 0) rows(r++, j) = 1.0;
  return rows;
}

// The Fisher step in the free directions, releasing each held parameter whose multiplier in the
// quadratic model pulls it inward (one at a time, the strongest first; pinned and fixed ones
// stay); in Newton steps with the observed information of the loadings, its metric made positive
// definite (each eigenvalue by its size, at least curvature_floor of the largest). Everything is
// planned in the frame of set_units (δ = F φ: the score F′s, the metric F′JF, the constraint rows
// C F), so that the cut-offs relative to the largest eigenvalue or score compare numbers of one
// kind whatever the traits' units. False when no basis of the free directions can be formed.
bool Search::plan_step(const Vector& theta, const Evaluation& e, Vector& step, double& statistic) {
  const Vector s = frame_.transpose() * to_vector(e.score, n_);
  Matrix information = to_matrix(e.information, n_, n_);
  if (newton_) {
    correction_.setZero();
    if (!observed_loadings(theta, e, information)) return false;
  }
  const auto scaled = [this](const Matrix& m) { return Matrix(frame_.transpose() * m * frame_); };
  Matrix j = scaled(newton_ ? information : Matrix(information + correction_));
  const int32_t k = problem_.constraint.allocated() ? static_cast<int32_t>(problem_.constraint.size(1)) : 0;
  const double tolerance = multiplier_tolerance * std::max(1.0, s.lpNorm<Eigen::Infinity>());
  for (;;) {
    const Matrix rows = held_rows() * frame_;
    Matrix z;
    if (!free_directions(rows, n_, z)) return false;
    Matrix metric = z.transpose() * j * z;
    if (corrected() && metric.rows() > 0 &&
        Eigen::SelfAdjointEigenSolver<Matrix>(metric, Eigen::EigenvaluesOnly).eigenvalues().minCoeff() <= 0.0) {
      // The corrected metric lost its curvature: start again from the engine's information.
      correction_.setZero();
      j = scaled(to_matrix(e.information, n_, n_));
      continue;
    }
    if (newton_ && metric.rows() > 0) {
      const Eigen::SelfAdjointEigenSolver<Matrix> eigen(metric);
      Vector lambda = eigen.eigenvalues().cwiseAbs();
      lambda = lambda.cwiseMax(curvature_floor * lambda.maxCoeff());
      metric = eigen.eigenvectors() * lambda.asDiagonal() * eigen.eigenvectors().transpose();
    }
    if (damping_ > 0.0 && metric.rows() > 0)
      metric.diagonal().array() += damping_ * std::max(metric.diagonal().maxCoeff(), 0.0);
    const Vector scaled_step = z * pseudo_inverse(metric) * (z.transpose() * s);
    step = frame_ * scaled_step;
    statistic = s.dot(scaled_step);
    if (rows.rows() == k) return true;
    const Vector multiplier = rows.transpose().colPivHouseholderQr().solve(s - j * scaled_step);
    int32_t release = -1;
    double strongest = tolerance;
    int32_t r = k;
    for (int32_t p = 0; p < n_; ++p) {
      const Side side = held_[static_cast<std::size_t>(p)];
      if (side == 0) continue;
      const double pull = -side * multiplier(r++);
      if (pull > strongest && !pinned_[static_cast<std::size_t>(p)] && !fixed(p)) {
        strongest = pull;
        release = p;
      }
    }
    if (release < 0) return true;
    held_[static_cast<std::size_t>(release)] = 0;
  }
}

// Puts into the rows and columns of the loadings of `j` the observed information −∂s/∂θ, from a
// difference of the score along each loading (forward, or backward where the forward point cannot
// be evaluated; a loading where neither can keeps the engine's information), symmetrised between
// two loadings. The information of the loadings vanishes with them, so that near a covariance
// matrix of lower rank the scoring step overshoots; the observed information holds the curvature
// that the parametrisation L L′ adds there. False when the run stops during an evaluation.
bool Search::observed_loadings(const Vector& theta, const Evaluation& at, Matrix& j) {
  const Vector s0 = to_vector(at.score, n_);
  std::vector<std::pair<int32_t, Vector>> measured;  // loading, column
  Evaluation e;
  for (const int32_t k : loadings_) {
    if (fixed(k)) continue;
    for (const double side : {1.0, -1.0}) {
      const double width = side * newton_step * std::max(unit_(k), std::abs(theta(k)));
      Vector moved = theta;
      moved(k) += width;
      if (evaluate_at(moved, e, false, 0)) {
        measured.emplace_back(k, (s0 - to_vector(e.score, n_)) / width);
        break;
      }
      if (sd.run_status.stop_program != 0) return false;
    }
  }
  for (const auto& [k, column] : measured) {
    j.col(k) = column;
    j.row(k) = column.transpose();
  }
  for (const auto& [k, column] : measured)
    for (const auto& [l, other] : measured) j(k, l) = 0.5 * (column(l) + other(k));
  return true;
}

// After a step whose log-likelihood would not rise although the score statistic says it should:
// the next plan starts from the engine's information, and then from more and more damping, which
// turns the step towards the score and shortens it until it rises. False when the damping is
// spent.
bool Search::damp() {
  if (corrected()) {
    correction_.setZero();
    return true;
  }
  damping_ = damping_ == 0.0 ? first_damping : damping_ * damping_growth;
  return damping_ <= last_damping;
}

// Tries θ + tδ, t first the largest step within the bounds (at most 1), then halved at most
// most_halvings times, until the log-likelihood rises; `taken` is the t that rose. A step that
// stops at a bound puts that parameter exactly on it and holds it there; a parameter already on
// the bound that the step would cross is held and pinned at once (Blocked), and the step is
// planned again.
Search::Line Search::search_line(const Vector& step, Vector& theta, Evaluation& e, int32_t iteration,
                                 double& taken) {
  double reach = 1.0;
  int32_t blocking = -1;
  Side side = 0;
  for (int32_t j = 0; j < n_; ++j) {
    if (held_[static_cast<std::size_t>(j)] != 0) continue;
    const double low = lower(j);
    const double high = upper(j);
    if (step(j) < 0.0 && std::isfinite(low) && (low - theta(j)) / step(j) < reach) {
      reach = (low - theta(j)) / step(j);
      blocking = j;
      side = -1;
    } else if (step(j) > 0.0 && std::isfinite(high) && (high - theta(j)) / step(j) < reach) {
      reach = (high - theta(j)) / step(j);
      blocking = j;
      side = 1;
    }
  }
  if (blocking >= 0 && reach <= 0.0) {
    held_[static_cast<std::size_t>(blocking)] = side;
    pinned_[static_cast<std::size_t>(blocking)] = true;
    return Line::Blocked;
  }
  Evaluation trial;
  double t = reach;
  for (int32_t halving = 0; halving <= most_halvings; ++halving, t *= 0.5) {
    Vector next = theta + t * step;
    for (int32_t j = 0; j < n_; ++j) next(j) = std::clamp(next(j), lower(j), upper(j));
    const bool at_bound = halving == 0 && blocking >= 0;
    if (at_bound) next(blocking) = side < 0 ? lower(blocking) : upper(blocking);
    if (!evaluate_at(next, trial, true, iteration)) {
      if (sd.run_status.stop_program != 0) return Line::Failed;
      continue;
    }
    if (!(trial.value > e.value)) continue;
    taken = t;
    theta = next;
    e = std::move(trial);
    if (at_bound) held_[static_cast<std::size_t>(blocking)] = side;
    return Line::Rose;
  }
  return Line::Failed;
}

// The observed information over ψ (δθ = psi·δψ, one unit of ψ an expected standard error) on the
// columns of `directions` (in ψ, of unit length): −D′∂s_ψ/∂ψ D by central differences of the score
// of ψ along each column (forward or backward next to a bound), the step difference_step, at least
// least_relative_step of the size of each parameter it moves materially and of the values whose mean
// that parameter moves. The span of a difference is that of the points evaluated, as the double holds
// them: a trait measured far from its origin (a grand mean of 1e10 with a standard error of 0.1)
// gives the same information as about 0. The differences are taken along the directions the data
// determine alone: along a direction that is nearly flat (a loading that vanishes at the end of a
// ridge of the likelihood) a step of a unit's share crosses the loading's own size, where the score
// is far from linear. The scores come from the engine along `frame` (the whitened parameters at θ,
// none with one trait), where two traits that all but copy each other keep their digits. None when
// the run stops.
std::optional<Matrix> Search::observed_information(const Vector& theta, const Matrix& psi, const Matrix& directions,
                                                   const scoring_engine::DerivativeFrame* frame) {
  // The score of ψ from the engine's: s_ψ = psi′ s_θ with s_θ = back·s_frame.
  const Matrix turn = frame != nullptr ? Matrix(psi.transpose() * frame->back) : psi.transpose();
  Evaluation e;
  const auto score_at = [&](const Vector& point) -> std::optional<Vector> {
    const bool valid = frame != nullptr ? evaluate_whitened(point, *frame, e, false) : evaluate_at(point, e, false, 0);
    if (!valid) return std::nullopt;
    return Vector(turn * to_vector(e.score, n_));
  };
  const std::optional<Vector> s0 = score_at(theta);
  if (!s0) return std::nullopt;
  // How far θ_j moves for a unit of ψ: a component of a direction below material_share of it is
  // rounding.
  Vector reach(n_);
  for (int32_t j = 0; j < n_; ++j) reach(j) = psi.row(j).norm();
  const auto inside = [this](const Vector& point) {
    for (int32_t j = 0; j < n_; ++j)
      if (point(j) < lower(j) || point(j) > upper(j)) return false;
    return true;
  };
  const auto m = static_cast<int32_t>(directions.cols());
  Matrix h(m, m);
  for (int32_t k = 0; k < m; ++k) {
    Vector d = psi * directions.col(k);
    double step = difference_step;
    int32_t largest = -1;
    for (int32_t j = 0; j < n_; ++j) {
      if (held_[static_cast<std::size_t>(j)] != 0 || !(std::abs(d(j)) > material_share * reach(j))) {
        d(j) = 0.0;
        continue;
      }
      step = std::max(step, least_relative_step * std::max(std::abs(theta(j)), level_(j)) / std::abs(d(j)));
      if (largest < 0 || std::abs(d(j)) / reach(j) > std::abs(d(largest)) / reach(largest)) largest = j;
    }
    if (largest < 0) return std::nullopt;
    Vector plus = *s0;
    Vector minus = *s0;
    double span = 0.0;
    for (const double side : {1.0, -1.0}) {
      const Vector moved = theta + side * step * d;
      if (!inside(moved)) continue;
      const std::optional<Vector> s = score_at(moved);
      if (!s) return std::nullopt;
      (side > 0.0 ? plus : minus) = *s;
      span += side * (moved(largest) - theta(largest)) / d(largest);
    }
    if (span == 0.0) return std::nullopt;
    h.col(k) = -directions.transpose() * (plus - minus) / span;
  }
  return Matrix(0.5 * (h + h.transpose()));
}

// The exact expected information at the point the climb ended on the free directions (those the
// constraints and the held parameters leave), taken along the whitened parameters with several
// traits (`frame`, none with one trait); none when no basis of the free directions can be formed.
std::optional<FreeInformation> Search::free_information(const std::optional<scoring_engine::DerivativeFrame>& frame) {
  Matrix z;
  if (!free_directions(held_rows(), n_, z)) return std::nullopt;
  Evaluation exact;
  if (frame)
    static_cast<void>(evaluate_whitened(theta_, *frame, exact, true));
  else
    static_cast<void>(evaluate_at(theta_, exact, true, 0));
  for (int32_t j = 1; j <= n_; ++j) parameters_.par(j) = theta_(j - 1);
  return unit_information(frame ? frame->along : Matrix(Matrix::Identity(n_, n_)), z,
                          to_matrix(exact.information, n_, n_));
}

int32_t Search::flat_directions() {
  const std::optional<FreeInformation> information = free_information(whitened_frame(theta_));
  if (!information) return n_;
  const scoring_engine::Estimability e =
      estimable_covariance(*information, [](const Matrix&) { return std::optional<Matrix>(); }).estimability;
  return e.regular() ? 0 : static_cast<int32_t>(e.flat.size(2));
}

// The covariance on the directions the data determine (estimable_covariance), from the observed
// and the engine's exact expected information at the estimates.
void Search::finish(VarianceFit& fit) {
  const std::optional<scoring_engine::DerivativeFrame> frame = whitened_frame(theta_);
  const std::optional<FreeInformation> information = free_information(frame);
  std::vector<bool> held(static_cast<std::size_t>(n_));
  for (std::size_t j = 0; j < held.size(); ++j) held[j] = held_[j] != 0;
  const ObservedOn observed = [&](const Matrix& directions) -> std::optional<Matrix> {
    if (sd.run_status.stop_program != 0) return std::nullopt;
    return observed_information(theta_, information->frame, directions, frame ? &*frame : nullptr);
  };
  EstimableCovariance c = information ? estimable_covariance(*information, observed, held) : nothing_estimable(n_);
  fit.covariance = std::move(c.covariance);
  fit.estimability = std::move(c.estimability);
  fit.expected_covariance = c.from_expected;
  for (int32_t j = 1; j <= n_; ++j) parameters_.par(j) = theta_(j - 1);
  if (sd.run_status.stop_program != 0) fit.status = search_stopped;
}

VarianceFit Search::climb(const Vector* from, bool give_up_on_release, int32_t budget, double target) {
  VarianceFit fit;
  if (budget < 0) budget = problem_.maximum_iterations;
  Vector theta = from != nullptr ? *from : start_point();
  for (int32_t j = 0; j < n_; ++j) {
    if (theta(j) <= lower(j)) held_[static_cast<std::size_t>(j)] = -1;
    if (theta(j) >= upper(j)) held_[static_cast<std::size_t>(j)] = 1;
  }
  const std::vector<Side> held_at_start = held_;
  Evaluation e;
  const bool finite = evaluate_at(theta, e, true, 0);
  if (sd.run_status.stop_program != 0) {
    fit.status = search_stopped;
    return fit;
  }
  if (e.measured == 0) {
    fit.status = search_no_value;
    return fit;
  }
  if (!finite) {
    fit.status = search_bad_start;
    return fit;
  }
  set_units(theta, e, true);
  double last_rise = std::numeric_limits<double>::infinity();
  double last_statistic = std::numeric_limits<double>::infinity();
  int32_t stalled = 0;
  for (;;) {
    Vector step;
    double statistic = 0.0;
    set_units(theta, e, false);
    if (!plan_step(theta, e, step, statistic)) {
      if (sd.run_status.stop_program != 0) {
        fit.status = search_stopped;
        return fit;
      }
      break;
    }
    if (give_up_on_release)
      for (int32_t j = 0; j < n_; ++j)
        if (held_at_start[static_cast<std::size_t>(j)] != 0 && held_[static_cast<std::size_t>(j)] == 0) return fit;
    if (fit.iterations >= hopeless_after && e.value + 10.0 * statistic + 1.0 < target) return fit;
    const bool small = statistic <= statistic_tolerance;
    const bool flat = last_rise < rise_tolerance * (1.0 + std::abs(e.value));
    stalled = flat && statistic <= stalled_statistic && statistic >= 0.5 * last_statistic ? stalled + 1 : 0;
    last_statistic = statistic;
    if ((small || stalled >= stalled_steps) && flat) {
      fit.converged = true;
      break;
    }
    if (fit.iterations == budget) {
      fit.iteration_limit = true;
      break;
    }
    Evaluation before = e;
    Vector from_point = theta;
    double taken = 1.0;
    const Line line = search_line(step, theta, e, fit.iterations + 1, taken);
    if (line == Line::Blocked) continue;
    ++fit.iterations;
    std::fill(pinned_.begin(), pinned_.end(), false);
    if (line == Line::Failed) {
      if (sd.run_status.stop_program != 0) {
        fit.status = search_stopped;
        return fit;
      }
      // A step that should rise and cannot: with loadings first Newton steps, then damping.
      if (!small && !loadings_.empty() && !newton_) {
        newton_ = true;
        continue;
      }
      if (!small && damp()) continue;
      // Nothing rises any more: the optimum when the score statistic is already negligible.
      fit.converged = small;
      break;
    }
    damping_ = 0.0;
    last_rise = e.value - before.value;
    if (const Vector sign = reflection(theta); sign.minCoeff() < 0.0) turn(sign, theta, e, from_point, before);
    // A rise below a quarter of the quadratic model's, t s′δ − t² s′δ / 2, makes the next step a
    // Newton step; before a scoring step the secant correction learns from this one.
    newton_ = !loadings_.empty() && last_rise < poor_rise * statistic * taken * (1.0 - 0.5 * taken);
    if (!newton_) learn_curvature(theta - from_point, before, e);
  }
  fit.loglikelihood = e.value;
  fit.estimates.allocate(n_);
  for (int32_t j = 1; j <= n_; ++j) fit.estimates(j) = theta(j - 1);
  fit.pedigree_loglikelihood = e.pedigree_value;
  fit.quadratic_form = e.quadratic_form;
  fit.degrees_of_freedom = e.degrees_of_freedom;
  theta_ = theta;
  at_ = std::move(e);
  for (int32_t j = 1; j <= n_; ++j) parameters_.par(j) = theta(j - 1);
  return fit;
}

// A fit to try at a bound after the climb: its problem (some loadings fixed at 0) and its start.
struct BoundTrial {
  FitProblem problem;
  Vector start;
  // The fit is next to this bound already (a leading loading whose square is at most 1% of its
  // row's variance): a trial as high as the fit, within bound_tolerance, takes over, holding
  // at the bound what the fit only approaches. Otherwise a trial takes over only when higher.
  bool near = false;
};

// Adds the evaluations of `from` to those of `to` (the first one met stays `to`'s, if it has one).
void merge(scoring_engine::SingularBlocks& to, const scoring_engine::SingularBlocks& from) {
  for (const auto member : {&scoring_engine::SingularBlocks::inverted, &scoring_engine::SingularBlocks::refused}) {
    scoring_engine::SingularBlocks::Cause& a = to.*member;
    const scoring_engine::SingularBlocks::Cause& b = from.*member;
    if (b.evaluations == 0) continue;
    if (a.evaluations == 0) {
      a = b;
      continue;
    }
    a.evaluations += b.evaluations;
    a.pedigrees.insert(b.pedigrees.begin(), b.pedigrees.end());
  }
}

// The variances of one trait's classes (not INBRED-STRAIN): 0-based positions.
std::vector<int32_t> single_trait_variances(const ScoringModel& model) {
  std::vector<int32_t> out;
  if (model.traits != 1) return out;
  for (const scoring_engine::CovarianceClass& k : model.classes)
    if (k.kind != scoring_engine::ClassKind::InbredStrain) out.push_back(k.offset);
  return out;
}

// The trial with the variance at position j at its lower bound: the climb starts there, the
// variance held, with the rest of it shared among the other free variances in proportion to
// their size (so that the total variance stays); the search releases it only if the likelihood
// pulls it inward.
std::optional<BoundTrial> variance_trial(const ScoringModel& model, const FitProblem& problem, const Search& at,
                                         int32_t j) {
  const double low = problem.lower(j + 1);
  if (!std::isfinite(low) || at.held(j) || !(problem.upper(j + 1) > low)) return std::nullopt;
  BoundTrial trial{.problem = problem, .start = at.point()};
  const double excess = trial.start(j) - low;
  trial.start(j) = low;
  std::vector<int32_t> others;
  double total = 0.0;
  for (const int32_t k : single_trait_variances(model))
    if (k != j && !at.held(k) && problem.upper(k + 1) > problem.lower(k + 1)) {
      others.push_back(k);
      total += std::max(trial.start(k), 0.0);
    }
  for (const int32_t k : others)
    trial.start(k) += excess * (total > 0.0 ? std::max(trial.start(k), 0.0) / total
                                            : 1.0 / static_cast<double>(others.size()));
  return trial;
}

// The variance of the row of the leading loading of column `c`: of its trait over the classes of
// several traits, or of its trait and strain level in an INBRED-STRAIN class.
double row_variance(const ScoringModel& model, const Search& at, std::size_t c) {
  const Vector& theta = at.point();
  const int32_t leading = at.columns()[c].front();
  const scoring_engine::CovarianceClass& own = model.classes[at.column_classes()[c]];
  const auto row_sum = [&theta](int32_t start, int32_t count) {
    double v = 0.0;
    for (int32_t l = 0; l < count; ++l) v += theta(start + l) * theta(start + l);
    return v;
  };
  if (own.kind == scoring_engine::ClassKind::InbredStrain) {
    int32_t r = 1;
    while (own.offset + r * (r + 1) / 2 <= leading) ++r;  // the row whose packed loadings hold it
    return row_sum(own.offset + r * (r - 1) / 2, r);
  }
  // The trait of the leading loading: the row whose loadings hold it.
  int32_t trait = 1;
  while (trait < model.traits && own.row_start(trait + 1) <= leading) ++trait;
  double v = 0.0;
  for (const scoring_engine::CovarianceClass& k : model.classes)
    if (k.kind != scoring_engine::ClassKind::InbredStrain) v += row_sum(k.row_start(trait), std::min(trait, k.factors));
  return v;
}

// Whether some trait of class `c` (of the model's classes) has all its loadings 0 at the point the
// search ended: a variance held at its bound.
bool zero_variance(const ScoringModel& model, const Search& at, std::size_t c) {
  const scoring_engine::CovarianceClass& k = model.classes[c];
  if (k.kind == scoring_engine::ClassKind::InbredStrain) return false;
  for (int32_t t = 1; t <= model.traits; ++t) {
    bool zero = true;
    for (int32_t l = 1; l <= std::min(t, k.factors); ++l) zero = zero && at.point()(k.row_start(t) + l - 1) == 0.0;
    if (zero) return true;
  }
  return false;
}

// The trial with factor column `c` of the search's columns fixed at 0 (its leading loading at its
// bound 0, and the loadings under it, which the later factors of the class then take over): each
// loading taken out adds its square to the leading loading of its row's own factor, where the class
// has one, so that the variance of every trait stays.
std::optional<BoundTrial> column_trial(const ScoringModel& model, const FitProblem& problem, const Search& at,
                                       std::size_t c, bool converged) {
  const std::vector<std::vector<int32_t>>& columns = at.columns();
  const std::vector<int32_t>& column = columns[c];
  if (problem.lower(column.front() + 1) == problem.upper(column.front() + 1)) return std::nullopt;
  const bool near = std::pow(at.point()(column.front()), 2) <= small_loading * row_variance(model, at, c);
  if (converged && !near) return std::nullopt;
  BoundTrial trial{.problem = problem, .start = at.point(), .near = near};
  for (std::size_t i = 0; i < column.size(); ++i) {
    const int32_t j = column[i];
    // The column of the same class whose leading loading is in this row: i columns further on,
    // when the class has that many (its columns stand together, their rows one shorter each).
    const std::size_t own = c + i;
    if (i > 0 && own < columns.size() && at.column_classes()[own] == at.column_classes()[c]) {
      double& diagonal = trial.start(columns[own].front());
      diagonal = std::copysign(std::hypot(diagonal, trial.start(j)), diagonal == 0.0 ? 1.0 : diagonal);
    }
    trial.start(j) = 0.0;
    trial.problem.lower(j + 1) = 0.0;
    trial.problem.upper(j + 1) = 0.0;
  }
  return trial;
}

}  // namespace

// The climb, then the bounds: a local maximum inside the bounds need not be the largest, and a
// variance that the data put at its bound is reached there only slowly through its loadings. After
// a climb, each single-trait variance is tried at its lower bound and each factor column of the
// loadings at 0 (one after the other, from the best fit so far); a trial whose maximum lies above
// the fit's by more than bound_tolerance, or not below it by more than that when the fit is next to
// the bound already, becomes the fit, its held or fixed parameters at their bounds.
VarianceFit fit_variance_components(const ScoringModel& model, const FitProblem& problem,
                                    scoring_engine::ParameterVector& parameters) {
  if (parameters.par.size() < model.parameters) parameters.par.resize_keep(model.parameters);
  std::list<FitProblem> problems{problem};
  const auto first = std::make_unique<Search>(model, problems.back(), parameters);
  std::unique_ptr<Search> taken;  // the last trial that took over, while it is the fit
  Search* best = first.get();
  const int32_t limit = problem.maximum_iterations;
  VarianceFit fit = best->climb(nullptr, false, std::min(limit, first_climb));
  const bool first_short = fit.status == 0 && fit.iteration_limit && fit.iterations < limit;
  const int32_t first_iterations = fit.iterations;
  const std::vector<int32_t> variances = single_trait_variances(model);
  const std::size_t columns = best->columns().size();
  bool adopted = false;
  const auto try_bounds = [&] {
    for (std::size_t candidate = 0; fit.status == 0 && candidate < variances.size() + columns; ++candidate) {
      const std::optional<BoundTrial> trial =
          candidate < variances.size()
              ? variance_trial(model, problems.back(), *best, variances[candidate])
              : column_trial(model, problems.back(), *best, candidate - variances.size(), fit.converged);
      if (!trial) continue;
      problems.push_back(trial->problem);
      auto search = std::make_unique<Search>(model, problems.back(), parameters);
      VarianceFit tried = search->climb(&trial->start, candidate < variances.size(), -1, fit.loglikelihood);
      // A trial as high as the fit next to its bound (a column's, the only one that can be near)
      // takes over when it holds a trait's variance of
      // a class at 0, which the fit only approaches. One that holds none and leaves the data fewer
      // undetermined directions than the fit had has only cut across a flat ridge (a pair of
      // variances of which the data determine the sum, at the end where one class's matrix loses a
      // rank): the fit stays, and the reports call what the ridge moves not estimable.
      const auto takes_over_at_bound = [&] {
        return zero_variance(model, *search, search->column_classes()[candidate - variances.size()]) ||
               search->flat_directions() >= best->flat_directions();
      };
      if (sd.run_status.stop_program != 0) {
        fit.status = search_stopped;
      } else if (tried.status == 0 && tried.converged &&
                 (tried.loglikelihood > fit.loglikelihood + bound_tolerance ||
                  (trial->near && tried.loglikelihood >= fit.loglikelihood - bound_tolerance && takes_over_at_bound()))) {
        tried.iterations += fit.iterations;
        merge(best->singular_blocks(), search->singular_blocks());
        search->singular_blocks() = std::move(best->singular_blocks());
        fit = std::move(tried);
        taken = std::move(search);
        best = taken.get();
        adopted = true;
      } else {
        problems.pop_back();
      }
    }
  };
  if (fit.status == 0) try_bounds();
  // A first climb that spent its share of the iterations goes on to the problem's limit. Without a
  // trial at a bound taking over, its bounds are tried again. Where one took over, the climb takes
  // over in turn when it ends higher: a trial holds a column of loadings at 0, and the maximum may
  // lie only next to that bound, which a climb along a covariance matrix of nearly lower rank
  // approaches slowly.
  if (fit.status == 0 && first_short) {
    const Vector from = first->point();
    VarianceFit more = first->climb(&from, false, limit - first_iterations);
    more.iterations += first_iterations;
    if (more.status != 0) {
      fit.status = more.status;
    } else if (!adopted) {
      fit = std::move(more);
      if (fit.converged) try_bounds();
    } else if (more.loglikelihood > fit.loglikelihood + bound_tolerance) {
      // Higher than the trial, though perhaps still short of its maximum along a matrix that loses
      // a rank: the bounds are tried from there.
      merge(best->singular_blocks(), first->singular_blocks());
      first->singular_blocks() = std::move(best->singular_blocks());
      best = first.get();
      taken.reset();
      problems.resize(1);
      fit = std::move(more);
      try_bounds();
    }
  }
  if (fit.status == 0) {
    for (int32_t j = 1; j <= model.parameters; ++j) parameters.par(j) = best->point()(j - 1);
    best->finish(fit);
  }
  fit.singular = std::move(best->singular_blocks());
  return fit;
}

namespace {

// The parameters that the data cannot separate, named, to the output file: a built-in parameter
// under its number in the estimate summary, a user's own under its number in the user-parameter
// table alone.
void warn_inestimable(const ScoringModel& model, const scoring_engine::Estimability& estimability) {
  warn_inseparable(
      estimability, model.parameters,
      [&model](int32_t j) { return scoring_engine::user_parameter_number(model, j) > 0 ? 0 : j; },
      [&model](int32_t j) { return scoring_engine::parameter_description(model, j); });
}

// A bound array of the parameter vector, or no bound where it is missing.
FArray<double, 1> bounds_or(const FArray<double, 1>& given, int32_t n, double none) {
  FArray<double, 1> b(n);
  for (int32_t j = 1; j <= n; ++j) b(j) = given.allocated() && given.size() >= j ? given(j) : none;
  return b;
}

}  // namespace

// The search in the frame's units; the fit, the estimates in parameters.par and the points of the
// near-singular warnings are taken back to the user's.
FitResult variance_component_search(const fit_units::Frame& frame, int32_t maximum_iterations,
                                    scoring_engine::ParameterVector& parameters) {
  const ScoringModel& model = frame.model();
  const int32_t n = model.parameters;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (parameters.par.size() < n) parameters.par.resize_keep(n);
  const scoring_engine::ParameterVector framed = frame.into(parameters);
  FitProblem problem;
  problem.start = bounds_or(framed.par, n, 0.0);
  problem.lower = bounds_or(framed.par_min, n, -infinity);
  problem.upper = bounds_or(framed.par_max, n, infinity);
  const int32_t k = static_cast<int32_t>(framed.constraint.size(1));
  problem.constraint.allocate(k, n);
  problem.constraint_value.allocate(k);
  for (int32_t r = 1; r <= k; ++r) {
    problem.constraint_value(r) = framed.constraint_value(r);
    for (int32_t j = 1; j <= n; ++j) problem.constraint(r, j) = framed.constraint(r, j);
  }
  problem.maximum_iterations = maximum_iterations;
  const int32_t inconsistent = sd.run_status.inconsistent_pedigree;
  // The search evaluates in parameters.par itself, which a user's hooks read while it runs.
  for (int32_t j = 1; j <= n; ++j) parameters.par(j) = framed.par(j);
  VarianceFit fit = fit_variance_components(model, problem, parameters);
  for (scoring_engine::SingularBlocks::Cause* cause : {&fit.singular.inverted, &fit.singular.refused})
    if (cause->evaluations > 0 && cause->par.size() >= n) frame.to_user(cause->par);
  scoring_engine::write_singular_blocks(fit.singular, model.echo);
  frame.to_user(parameters.par);
  if (fit.status != 0) return {.status = fit.status};
  frame.back(fit);
  // A trial step that the engine refused does not mark the data.
  sd.run_status.inconsistent_pedigree = inconsistent;
  fit.standard_errors.allocate(n);
  for (int32_t j = 1; j <= n; ++j)
    if (fit.estimability.estimable(j))
      fit.standard_errors(j) = fit.covariance_scale(j) * std::sqrt(std::max(fit.covariance(j, j), 0.0));
  warn_inestimable(model, fit.estimability);
  if (fit.expected_covariance)
    msg::write(msg::Route::OutputOnly,
               {msg::cat(msg::warning_head, "THE OBSERVED INFORMATION IS NOT POSITIVE DEFINITE AT THE ESTIMATES;"),
                std::string_view(" THE STANDARD ERRORS COME FROM THE EXPECTED INFORMATION.")});
  return fit;
}

}  // namespace parlix::optimize

namespace parlix::optimize {

void warn_not_converged(const FitResult& fit) {
  const std::string iterations = msg::count_text(fit.iterations, "ITERATION");
  constexpr std::string_view best = " THE ESTIMATES REPORTED ARE THE BEST IT FOUND, NOT A MAXIMUM OF THE LIKELIHOOD.";
  for (const msg::Route route : {msg::Route::ScreenOnly, msg::Route::OutputCopy, msg::Route::SummaryOnly}) {
    if (fit.iteration_limit)
      msg::write(route, {msg::cat(msg::warning_head, "THE PARAMETER SEARCH DID NOT CONVERGE IN ", iterations,
                                  " (MAXIMUM_ITERATIONS):"),
                         best});
    else
      msg::write(route, {msg::cat(msg::warning_head, "THE PARAMETER SEARCH DID NOT CONVERGE: AFTER ", iterations,
                                  " NO STEP RAISES"),
                         std::string_view(" THE LOG-LIKELIHOOD ANY MORE, THOUGH ITS SCORE IS NOT 0;"), best});
  }
}

}  // namespace parlix::optimize
