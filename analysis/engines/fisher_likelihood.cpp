#include "engines/fisher_likelihood.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engines/covariance_model.h"
#include "engines/frame_values.h"
#include "engines/mean_model.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "probability/prob_dists.h"

namespace parlix::scoring_engine {
namespace {

// A pivot at or below this share of its value's variance (the variance left to the value by the
// values swept before it, against its whole variance) is taken as a sign that the block is nearly
// singular: a share, so that a trait's units do not decide which blocks are.
constexpr double pivot_tolerance = 1.0e-8;

// The last position of the proband block: the position before the first non-proband of the
// pedigree (first − 1 without probands, the last position when everyone is a proband).
int32_t proband_block_end(const PedigreeView& pedigree) {
  int32_t j = pedigree.first_person;
  while (j <= pedigree.last_twin && sd.perm_proband(j) < 0) ++j;
  return j - 1;
}

// Collects the measured values of positions first..block_end with their residuals and mean
// derivatives; returns their number.
int32_t measure_block(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                      FisherWorkspace& work, int32_t block_end, int32_t proband_last, int32_t round) {
  work.values.clear();
  work.residual.clear();
  work.mean_derivative.clear();
  if (!model.data_frame.plain) work.patterns.clear();
  work.log_units = 0.0;
  // Each value: its person, trait and frame value (none: y′ of the trait), its log unit, its
  // residual and its mean derivatives in work.dmu.
  const auto keep = [&work, &model](const BlockValue& value, double log_unit, double residual) {
    work.values.push_back(value);
    work.log_units += log_unit;
    work.residual.push_back(residual);
    work.mean_derivative.insert(work.mean_derivative.end(), work.dmu.data() + model.mean_first - 1,
                                work.dmu.data() + model.mean_last);
  };
  const std::vector<double>& log_unit = model.data_frame.log_unit;
  for (int32_t j = pedigree.first_person; j <= block_end; ++j) {
    const int32_t p = std::abs(sd.perm_proband(j));
    const bool outside = j > proband_last;
    if (!model.data_frame.plain) {
      read_person(model, pedigree, par, p, round == 1, work.dmu, work.patterns,
                  [&](int32_t t, const FrameValue* value, double y, double mu) {
                    keep({p, t, outside, value},
                         value != nullptr ? value->log_unit : log_unit[static_cast<std::size_t>(t - 1)], y - mu);
                  });
      continue;
    }
    const person_type& who = sd.person(p);
    for (int32_t t = 1; t <= model.traits; ++t) {
      const int32_t v = sd.quantitative_trait(t).variable;
      if (round == 1 && sd.variable(v).suppressed != 0) continue;
      const double y = trait_value(model, p, t);
      if (y >= model.absent) continue;
      double mu = 0.0;
      bool missing = false;
      mean_routine(model, pedigree, par, mu, work.dmu, p, t, missing);
      if (missing) continue;
      if (model.snp_pedigree_association && who.typed_at_snps != 1) continue;
      // As keep keeps a value, written out on the path of every fit whose frame is plain, where the
      // lambda's code costs a percent of a fit of one trait.
      work.values.push_back({p, t, outside, nullptr});
      if (!log_unit.empty()) work.log_units += log_unit[static_cast<std::size_t>(t - 1)];
      work.residual.push_back(y - mu);
      work.mean_derivative.insert(work.mean_derivative.end(), work.dmu.data() + model.mean_first - 1,
                                  work.dmu.data() + model.mean_last);
    }
  }
  return static_cast<int32_t>(work.values.size());
}

// The covariance of the values a and b of the block, each the combination of the frame's traits it
// reads (or y′ of its trait), with its derivatives over the covariance positions in `kept`.
bool value_covariance(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                      FisherWorkspace& work, const BlockValue& a, const BlockValue& b, double& cov, double* kept) {
  if (!combined_covariance(model, pedigree, par, {a.person, b.person}, {a.trait, b.trait}, {a.value, b.value},
                           tools::locate_vector_index(a.person, b.person, pedigree.first_person - 1),
                           twin_pair(model, a.person, b.person), cov, work.dcov, work.dcov_sum))
    return false;
  std::copy_n(work.dcov_sum.data(), model.covariance_last - model.covariance_first + 1, kept);
  return true;
}

// The covariances of the block's pairs into omega and their derivatives into `kept`; with
// `plain`, every value is y′ of its own trait (a frame whose patterns are all plain).
template <bool plain>
bool fill_pairs(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                FisherWorkspace& work, int32_t width, double* kept) {
  const int32_t n = work.extent;
  const int32_t shift = pedigree.first_person - 1;
  for (int32_t l = 1; l <= n; ++l) {
    const BlockValue& b = work.values[static_cast<std::size_t>(l - 1)];
    for (int32_t i = 1; i <= l; ++i, kept += width) {
      const BlockValue& a = work.values[static_cast<std::size_t>(i - 1)];
      double cov = 0.0;
      if constexpr (plain) {
        if (!covariance_routine(model, pedigree, par, cov, work.dcov, {a.person, b.person},
                                tools::locate_vector_index(a.person, b.person, shift), {a.trait, b.trait},
                                twin_pair(model, a.person, b.person)))
          return false;
        std::copy_n(work.dcov.data() + model.covariance_first - 1, width, kept);
      } else if (!value_covariance(model, pedigree, par, work, a, b, cov, kept)) {
        return false;
      }
      work.omega(i, l) = cov;
    }
  }
  return true;
}

// Pass 1: covariances and residuals into omega, covariance derivatives of every pair kept.
bool fill_block(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                FisherWorkspace& work) {
  const int32_t n = work.extent;
  const int32_t border = work.border;
  const int32_t width = model.covariance_last - model.covariance_first + 1;
  const int64_t pairs = static_cast<int64_t>(n) * (n + 1) / 2;
  work.covariance_derivative.resize(static_cast<std::size_t>(std::max<int64_t>(width, 0) * pairs));
  work.dcov.fill(0.0);
  double* kept = work.covariance_derivative.data();
  if (!(model.data_frame.plain ? fill_pairs<true>(model, pedigree, par, work, width, kept)
                               : fill_pairs<false>(model, pedigree, par, work, width, kept)))
    return false;
  for (int32_t i = 1; i <= n; ++i) work.omega(i, border) = work.residual[static_cast<std::size_t>(i - 1)];
  return true;
}

// Puts the derivatives kept for the block (each value's mean derivatives, each pair's covariance
// derivatives) along the columns of `along`: a derivative d over the positions first..first +
// width − 1 becomes along′d over the same positions.
void turn_derivatives(std::vector<double>& kept, int32_t first, int32_t width, const Eigen::MatrixXd& along) {
  if (width <= 0) return;
  const Eigen::MatrixXd block = along.block(first - 1, first - 1, width, width).transpose();
  Eigen::Map<Eigen::MatrixXd> derivatives(kept.data(), width, static_cast<Eigen::Index>(kept.size()) / width);
  derivatives = block * derivatives;
}

// Adds f·x·x′ over positions first..first + width − 1 of the information, skipping the columns
// where x is 0 (a pair's derivatives are non-zero in few of its classes' positions).
void add_outer(FArray<double, 2>& information, int32_t first, int32_t width, const double* x, double f) {
  for (int32_t c = 0; c < width; ++c) {
    if (x[c] == 0.0) continue;
    const double fx = f * x[c];
    double* column = information.ptr(first, first + c);
    for (int32_t r = 0; r < width; ++r) column[r] += fx * x[r];
  }
}

// Pass 2: the block's terms of the score, the quadratic-form derivative and the information.
void sum_block(const ScoringModel& model, FisherWorkspace& work, PedigreeFit& fit) {
  const int32_t n = work.extent;
  const int32_t border = work.border;
  const int32_t parameters = model.parameters;
  const int32_t mean_width = model.mean_last - model.mean_first + 1;
  const int32_t width = model.covariance_last - model.covariance_first + 1;
  const bool information = work.information_needed;
  double* score = fit.score.data();
  double* dquadratic = fit.dquadratic.data();
  if (information) {
    fit.information.fill(0.0);
    work.information_work.assign(static_cast<std::size_t>(parameters) * static_cast<std::size_t>(n), 0.0);
  }
  auto w_column = [&](int32_t i) { return work.information_work.data() + static_cast<std::size_t>(i - 1) * parameters; };

  for (int32_t i = 1; i <= n; ++i) {
    const double u = work.omega(i, border);
    const double* dmu = work.mean_derivative.data() + static_cast<std::size_t>(i - 1) * mean_width;
    for (int32_t q = 0; q < mean_width; ++q) {
      const double t = dmu[q] * u;
      score[model.mean_first - 1 + q] += t;
      dquadratic[model.mean_first - 1 + q] += t;
    }
    if (information && work.values[static_cast<std::size_t>(i - 1)].outside_probands) {
      double* w = w_column(i) + model.mean_first - 1;
      for (int32_t q = 0; q < mean_width; ++q) w[q] += dmu[q];
    }
  }

  const double* kept = work.covariance_derivative.data();
  double* score_c = score + model.covariance_first - 1;
  double* dquadratic_c = dquadratic + model.covariance_first - 1;
  for (int32_t l = 1; l <= n; ++l) {
    const double u_l = work.omega(l, border);
    const bool l_outside = work.values[static_cast<std::size_t>(l - 1)].outside_probands;
    for (int32_t i = 1; i <= l; ++i, kept += width) {
      const double u_i = work.omega(i, border);
      const double half = i == l ? 0.5 : 1.0;
      const double quad_factor = half * u_i * u_l;
      const double score_factor = half * work.omega(i, l) + quad_factor;
      for (int32_t c = 0; c < width; ++c) {
        dquadratic_c[c] += kept[c] * quad_factor;
        score_c[c] += kept[c] * score_factor;
      }
      if (!information || !l_outside) continue;
      if (work.values[static_cast<std::size_t>(i - 1)].outside_probands) {
        add_outer(fit.information, model.covariance_first, width, kept, half * work.omega(i, i) * work.omega(l, l));
      } else {
        double* w = w_column(l) + model.covariance_first - 1;
        for (int32_t c = 0; c < width; ++c) w[c] += kept[c] * u_i;
      }
    }
  }

  if (!information) return;
  for (int32_t i = 1; i <= n; ++i)
    if (work.values[static_cast<std::size_t>(i - 1)].outside_probands)
      add_outer(fit.information, 1, parameters, w_column(i), -work.omega(i, i));
}

// A derivative of Ω with at most 1/sparse_divisor of its entries not 0 (that of the
// ENVIRONMENTAL or HOUSEHOLD class, whose persons share no or few entries) is multiplied by Ω⁻¹
// column by column over its nonzero entries rather than as a dense matrix.
constexpr Eigen::Index sparse_divisor = 8;

// inverse × derivative, summing over the nonzero entries of each column of derivative in order.
Eigen::MatrixXd sparse_product(const Eigen::MatrixXd& inverse, const Eigen::MatrixXd& derivative) {
  Eigen::MatrixXd out = Eigen::MatrixXd::Zero(inverse.rows(), derivative.cols());
  for (Eigen::Index l = 0; l < derivative.cols(); ++l)
    for (Eigen::Index i = 0; i < derivative.rows(); ++i)
      if (derivative(i, l) != 0.0) out.col(l) += derivative(i, l) * inverse.col(i);
  return out;
}

// Adds the block's exact expected information to `information`: with A = Ω⁻¹ (the negated upper
// triangle of the swept or inverted omega), D the mean derivatives and dΩ_c the covariance
// derivatives, D′AD over the mean positions and ½ tr(A dΩ_a A dΩ_b) over the covariance positions.
void add_exact_information(const ScoringModel& model, const FisherWorkspace& work, FArray<double, 2>& information) {
  const Eigen::Index n = work.extent;
  const int32_t mean_width = model.mean_last - model.mean_first + 1;
  const int32_t width = model.covariance_last - model.covariance_first + 1;
  Eigen::MatrixXd inverse(n, n);
  for (Eigen::Index l = 0; l < n; ++l)
    for (Eigen::Index i = 0; i <= l; ++i)
      inverse(i, l) = inverse(l, i) = -work.omega(static_cast<int32_t>(i + 1), static_cast<int32_t>(l + 1));

  if (mean_width > 0) {
    const Eigen::Map<const Eigen::MatrixXd> derivative(work.mean_derivative.data(), mean_width, n);
    const Eigen::MatrixXd mean_information = derivative * inverse * derivative.transpose();
    for (int32_t q = 0; q < mean_width; ++q)
      for (int32_t p = 0; p < mean_width; ++p)
        information(model.mean_first + p, model.mean_first + q) += mean_information(p, q);
  }
  if (width <= 0) return;
  // Ω⁻¹ dΩ_c for every covariance position whose derivative is not 0 throughout the block.
  std::vector<int32_t> used;
  std::vector<Eigen::MatrixXd> product;
  Eigen::MatrixXd derivative(n, n);
  for (int32_t c = 0; c < width; ++c) {
    const double* kept = work.covariance_derivative.data() + c;
    Eigen::Index nonzero = 0;
    for (Eigen::Index l = 0; l < n; ++l)
      for (Eigen::Index i = 0; i <= l; ++i, kept += width) {
        derivative(i, l) = derivative(l, i) = *kept;
        if (*kept != 0.0) nonzero += i == l ? 1 : 2;
      }
    if (nonzero == 0) continue;
    used.push_back(c);
    if (nonzero > n * n / sparse_divisor) {
      product.emplace_back(inverse * derivative);
    } else {
      product.push_back(sparse_product(inverse, derivative));
    }
  }
  for (std::size_t b = 0; b < used.size(); ++b)
    for (std::size_t a = 0; a <= b; ++a) {
      const double half_trace = 0.5 * product[a].cwiseProduct(product[b].transpose()).sum();
      const int32_t row = model.covariance_first + used[a];
      const int32_t column = model.covariance_first + used[b];
      information(row, column) += half_trace;
      if (a != b) information(column, row) += half_trace;
    }
}

// Sweeps pivots 1..extent of omega (upper triangle); false at the first pivot at or below the
// tolerance times its value's variance. log_determinant sums the logarithms of the pivots swept.
bool sweep_block(FisherWorkspace& work, double& log_determinant) {
  log_determinant = 0.0;
  for (int32_t k = 1; k <= work.extent; ++k) {
    const double pivot = work.omega(k, k);
    if (pivot <= pivot_tolerance * work.diagonal(k)) return false;
    log_determinant += std::log(pivot);
    linear_algebra::half_sweep(work.omega, k, false);
  }
  return true;
}

// Inverts the block from the covariances the sweeps left in the lower triangle, and puts the
// inverse, Ω⁻¹r and −r′Ω⁻¹r into omega; log_determinant becomes ln|Ω|. False when the inversion
// is refused.
bool invert_block(FisherWorkspace& work, double& log_determinant) {
  const int32_t n = work.extent;
  const int32_t border = work.border;
  FArray<double, 2>& v = work.varmatrix;
  v.allocate(n, n);
  for (int32_t l = 1; l <= n; ++l) {
    for (int32_t k = l; k <= n; ++k) v(k, l) = v(l, k) = work.omega(k, l);
    v(l, l) = work.diagonal(l);
  }
  int32_t error = 0;
  linear_algebra::invert_by_jacobi(v, log_determinant, error);
  if (error == 0) {
    double corner = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      double u = 0.0;
      for (int32_t l = 1; l <= n; ++l) {
        work.omega(k, l) = -v(k, l);
        u += v(k, l) * work.last_column(l);
      }
      work.omega(k, border) = work.omega(border, k) = u;
      corner -= u * work.last_column(k);
    }
    work.omega(border, border) = corner;
  }
  v.deallocate();
  return error == 0;
}

// Records the evaluation of the pedigree for the iteration at par under `cause`.
void record(SingularBlocks::Cause& cause, const FArray<double, 1>& par, int32_t pedigree, int32_t iteration) {
  if (cause.evaluations++ == 0) {
    cause.pedigree = pedigree;
    cause.iteration = iteration;
    cause.par = par;
  }
  cause.pedigrees.insert(pedigree);
}

void write_cause(const SingularBlocks::Cause& cause, bool refused) {
  std::vector<std::string> tail;
  if (refused) tail.emplace_back(" THE INVERSION FAILED AS WELL, AND THE PEDIGREE'S LIKELIHOOD WAS REFUSED.");
  if (cause.evaluations > 1)
    tail.push_back(msg::cat(" THE SAME HAPPENED AT ", msg::count_text(cause.evaluations, "EVALUATION"), " IN ALL (OF ",
                            msg::count_text(static_cast<int64_t>(cause.pedigrees.size()), "PEDIGREE"),
                            "); ONLY THE FIRST IS SHOWN."));
  std::vector<fmt::Item> items{" *** WARNING *** THE COVARIANCE MATRIX FOR PEDIGREE",
                               static_cast<int64_t>(cause.pedigree),
                               " WAS NEARLY SINGULAR AT ITERATION",
                               static_cast<int64_t>(cause.iteration),
                               ".  SPECIAL CARE",
                               " WAS USED TO INVERT IT.  THE PARAMETERS AT THAT TIME WERE:"};
  for (const double x : cause.par) items.emplace_back(x);
  // The same columns, the exponents of three digits when some parameter needs them.
  const bool wide = std::any_of(cause.par.begin(), cause.par.end(), fmt::needs_three_exponent_digits);
  msg::write(msg::Route::OutputOnly, items,
             wide ? "(/,A,I4,/,A,I4,A,/,A,/,(T27,4(1X,E12.4E3)))" : "(/,A,I4,/,A,I4,A,/,A,/,(T27,4(2X,E11.4)))");
  if (!tail.empty()) msg::write(msg::Route::OutputOnly, std::vector<fmt::Item>(tail.begin(), tail.end()), "(A)");
}

// The model's hook on the finished likelihood, which works in the parameters: with a frame, it
// is handed the score of the parameters, and what it makes of it is taken back along the frame
// (a hook that leaves the score as it was leaves the frame's own digits).
void call_hook(const ScoringModel& model, const DerivativeFrame* frame, PedigreeFit& fit) {
  if (frame == nullptr) {
    model.new_loglikelihood(fit.loglikelihood, fit.score);
    return;
  }
  const Eigen::Index n = fit.score.size();
  const Eigen::Map<const Eigen::VectorXd> along_frame(fit.score.data(), n);
  const Eigen::VectorXd given = frame->back * along_frame;
  FArray<double, 1> score(static_cast<int32_t>(n));
  Eigen::Map<Eigen::VectorXd>(score.data(), n) = given;
  model.new_loglikelihood(fit.loglikelihood, score);
  const Eigen::Map<const Eigen::VectorXd> taken(score.data(), n);
  if (taken != given) Eigen::Map<Eigen::VectorXd>(fit.score.data(), n) = frame->along.transpose() * taken;
}

// The result of an evaluation that cannot be formed.
PedigreeFit& refuse(PedigreeFit& fit) {
  fit.refused = true;
  fit.loglikelihood = -std::numeric_limits<double>::max();
  fit.quadratic_form = 0.0;
  fit.score.fill(0.0);
  fit.dquadratic.fill(0.0);
  fit.information.fill(0.0);
  return fit;
}


}  // namespace

bool get_score_and_information(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                               FisherWorkspace& work, PedigreeFit& fit) {
  if (work.pass == 1) return fill_block(model, pedigree, par, work);
  sum_block(model, work, fit);
  return true;
}

PedigreeFit compute_fisher_likelihood(const ScoringModel& model, const PedigreeView& pedigree,
                                      const ParameterVector& parameters, FisherWorkspace& work,
                                      const FisherRequest& request) {
  const FArray<double, 1>& par = parameters.par;
  const int32_t count = model.parameters;
  const int32_t p = pedigree.pedigree;
  PedigreeFit fit;
  fit.score.allocate(count);
  fit.dquadratic.allocate(count);
  if (request.information) fit.information.allocate(count, count);
  if (work.dmu.size() != count) work.dmu.allocate(count);
  if (work.dcov.size() != count) work.dcov.allocate(count);
  double& quad = fit.quadratic_form;
  double log_determinant = 0.0;
  bool near_singular = false;
  const int32_t proband_last = proband_block_end(pedigree);
  int32_t proband_values = 0;

  for (int32_t round = 1; round <= 2; ++round) {
    work.round = round;
    const int32_t block_end = round == 1 ? proband_last : pedigree.last_twin;
    const int32_t n = measure_block(model, pedigree, par, work, block_end, proband_last, round);
    work.extent = n;
    fit.degrees_of_freedom = round == 1 ? n : n - proband_values;
    if (round == 1) proband_values = n;
    if (n == 0) continue;

    work.pass = 1;
    work.information_needed = false;
    work.border = n + 1;
    work.omega.allocate(work.border, work.border);
    work.diagonal.allocate(n);
    work.last_column.allocate(n);
    if (!get_score_and_information(model, pedigree, par, work, fit)) return refuse(fit);
    if (request.frame != nullptr) {
      turn_derivatives(work.mean_derivative, model.mean_first, model.mean_last - model.mean_first + 1,
                       request.frame->along);
      turn_derivatives(work.covariance_derivative, model.covariance_first,
                       model.covariance_last - model.covariance_first + 1, request.frame->along);
    }
    for (int32_t k = 1; k <= n; ++k) {
      work.diagonal(k) = work.omega(k, k);
      work.last_column(k) = work.omega(k, work.border);
    }
    linear_algebra::symmetrize(work.omega);
    double block_log_determinant = 0.0;
    near_singular = !sweep_block(work, block_log_determinant);
    if (near_singular && !invert_block(work, block_log_determinant)) {
      record(work.singular.refused, par, p, request.iteration);
      sd.run_status.inconsistent_pedigree = p;
      return refuse(fit);
    }
    // The values as written: their covariance matrix is the frame's scaled by the units.
    log_determinant += block_log_determinant + 2.0 * work.log_units;
    quad -= work.omega(work.border, work.border);
    if (round == 1) {
      log_determinant = -log_determinant;
      quad = -quad;
    }

    work.pass = 2;
    work.information_needed = request.information && !request.exact_information;
    if (!get_score_and_information(model, pedigree, par, work, fit)) return refuse(fit);
    if (request.information && request.exact_information) add_exact_information(model, work, fit.information);
    if (round == 1) {
      for (double& x : fit.score) x = -x;
      for (double& x : fit.dquadratic) x = -x;
      if (request.exact_information)
        for (double& x : fit.information) x = -x;
    }
  }

  work.information_needed = request.information;  // the t model's information of ν
  if (near_singular) record(work.singular.inverted, par, p, request.iteration);
  fit.loglikelihood = -0.5 * (log_determinant + quad);
  for (double& x : fit.dquadratic) x *= -2.0;
  if (fit.degrees_of_freedom == 0) return fit;
  if (model.new_loglikelihood != nullptr) call_hook(model, request.frame, fit);
  if (model.t_model) t_modification(model, par, work, log_determinant, fit);
  return fit;
}

void write_singular_blocks(SingularBlocks& blocks, int32_t echo) {
  if (echo > 0 && blocks.inverted.evaluations > 0) write_cause(blocks.inverted, false);
  if (blocks.refused.evaluations > 0) write_cause(blocks.refused, true);
  blocks = SingularBlocks{};
}

void t_modification(const ScoringModel& model, const FArray<double, 1>& par, const FisherWorkspace& work,
                    double log_determinant, PedigreeFit& fit) {
  const int32_t nu_position = model.parameters;
  const double nu = par(nu_position);
  const double n = work.extent;
  const double quad = fit.quadratic_form;
  const double a = nu + n;
  const double b = nu + quad;
  const double q = 1.0 + quad / nu;
  fit.loglikelihood = prob_dists::gamlog(a / 2.0) -
                      0.5 * (log_determinant + n * std::log(nu / 2.0) + a * std::log(q)) -
                      prob_dists::gamlog(nu / 2.0);
  const double factor = 0.5 * (1.0 - a / b);
  for (int32_t j = 1; j <= model.parameters; ++j) fit.score(j) += factor * fit.dquadratic(j);
  fit.score(nu_position) =
      0.5 * ((1.0 - a / b) - std::log(q) + prob_dists::digam(a / 2.0) - prob_dists::digam(nu / 2.0));
  if (!work.information_needed) return;
  const double h = (prob_dists::trigam(a / 2.0) - prob_dists::trigam(nu / 2.0)) / 4.0 +
                   0.5 * (a / (b * b) + 1.0 / nu - 2.0 / b);
  const double spread = std::abs(fit.score(nu_position)) / 10.0;
  fit.information(nu_position, nu_position) = std::isnan(spread) ? -h : std::max(spread, -h);
}

}  // namespace parlix::scoring_engine
