/*
 * Turns the swept tableaus of the general set-up into the matrices for testing class variances.
 * One pass over the pedigrees fills each derivative array, premultiplies it in place by V^-1 and
 * adds the pedigree's share to running sums; a loop over class pairs then combines these sums with
 * M^-1, and the result is inverted. snp_ped_gwas_setup must have run first, because observation
 * counts, missing maps, design and tableaus are read from sd.pedigree_summary.
 */
#include "options/family_scan/family_scan_prep_classes.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <vector>

#include "engines/covariance_model.h"
#include "engines/scoring_model.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_observation_pairs.h"
#include "options/family_scan/family_scan_prep_option.h"

namespace parlix::family_scan_prep_option {
namespace {

using Map = Eigen::Map<Eigen::MatrixXd>;
using ConstStrided = Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
using ConstVectorMap = Eigen::Map<const Eigen::VectorXd>;

Eigen::MatrixXd to_matrix(const FArray<double, 2>& a) {
  const auto rows = static_cast<int32_t>(a.size(1)), columns = static_cast<int32_t>(a.size(2));
  Eigen::MatrixXd m(rows, columns);
  for (int32_t i = 1; i <= rows; ++i)
    for (int32_t j = 1; j <= columns; ++j) m(i - 1, j - 1) = a(i, j);
  return m;
}

// The upper triangles of the derivatives of the pedigree's covariances, class by class, in the
// traits' scales of the swept tableau.
[[nodiscard]] bool fill_derivatives(const scoring_engine::ScoringModel& model, const FArray<double, 1>& par,
                                    const std::vector<double>& trait_scale, const PedigreeView& view,
                                    const FArray<bool, 2>& missing, FArray<double, 1>& dcov,
                                    FArray<double, 3>& derivative) {
  const std::size_t classes = model.classes.size();
  auto observation = [](int32_t, int32_t, int32_t) {};
  auto pair = [&](int32_t j, int32_t c, const std::array<int32_t, 2>& persons, int64_t index,
                  const std::array<int32_t, 2>& traits, bool twin) {
    double cov = 0.0;
    if (!scoring_engine::covariance_routine(model, view, par, cov, dcov, persons, index, traits, twin)) return false;
    // The set-up divided each covariance by the scales of its two traits, so the derivative is
    // divided alike: a derivative of 3 between traits of scales 2 and 5 becomes 0.3.
    const double units = trait_scale[static_cast<std::size_t>(traits[0] - 1)] *
                         trait_scale[static_cast<std::size_t>(traits[1] - 1)];
    // Only the first parameter of each class is read, which is complete only when every class owns
    // exactly one.
    for (std::size_t k = 0; k < classes; ++k)
      derivative(j, c, static_cast<int32_t>(k) + 1) = dcov(model.classes[k].offset + 1) / units;
    return true;
  };
  return walk_observation_pairs(view, model.traits, missing, observation, pair);
}

}  // namespace

// A single class with another count, 0 included, gives false; with no classes at all the result is
// true.
bool every_class_has_one_parameter() {
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k)
    if (scoring_engine::class_parameter_count(cfg.covariance_component(k), cfg.covariance_factors(k),
                                              cfg.quantitative_traits) != 1)
      return false;
  return true;
}

void snp_ped_gwas_class_setup(const FArray<double, 1>& null_par, const scoring_engine::ScoringModel& model,
                              const FArray<double, 2>& null_mean_fisher_inverse, const std::vector<double>& trait_scale,
                              FArray<double, 2>& null_var_fisher_inverse, MeanProjection& projection,
                              int32_t& error) {
  error = 0;
  const int32_t classes = static_cast<int32_t>(model.classes.size());
  const auto k = static_cast<int32_t>(null_mean_fisher_inverse.size(1));
  projection.mean_inverse = to_matrix(null_mean_fisher_inverse);
  projection.inverse_x.assign(static_cast<std::size_t>(cfg.pedigrees), Eigen::MatrixXd());
  projection.x_residual = Eigen::VectorXd::Zero(k);
  projection.x_class_x.assign(static_cast<std::size_t>(classes), Eigen::MatrixXd::Zero(k, k));
  // information: sum_p tr(V^-1 dV_a V^-1 dV_b); x_pair: sum_p X'V^-1 dV_a V^-1 dV_b V^-1 X.
  Eigen::MatrixXd information = Eigen::MatrixXd::Zero(classes, classes);
  // Pair (a, b) sits at a * classes + b, counted from 0: with 3 classes, (1, 2) is slot 5. Slots
  // with a > b stay zero and are not read.
  std::vector<Eigen::MatrixXd> x_pair(static_cast<std::size_t>(classes * classes), Eigen::MatrixXd::Zero(k, k));
  FArray<double, 1> dcov(model.parameters);
  dcov.fill(0.0);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const PedigreeView view = make_pedigree_view(p);
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    const int32_t n = summary.observations;
    FArray<double, 3>& derivative = summary.covariance_derivative;
    if (!allocate_or_report(derivative, "COVARIANCE DERIVATIVE", false, n, n, classes) ||
        !fill_derivatives(model, null_par, trait_scale, view, summary.trait_missing, dcov, derivative)) {
      // Leaves projection partly filled and the information not computed, so the caller must test
      // error before using either.
      error = 1;
      return;
    }
    // A pedigree without observations adds nothing to the sums and keeps its empty inverse_x.
    if (n == 0) continue;
    // The leading block of the swept tableau is -V^-1, its last column V^-1 r.
    const ConstStrided minus_inverse(summary.swept_tableau.ptr(1, 1), n, n, Eigen::OuterStride<>(n + 1));
    // The tableau has n + 1 rows per column, hence the stride above: with n = 3 the block's
    // columns start at offsets 0, 4 and 8, and this residual column at 12.
    const ConstVectorMap inverse_residual(summary.swept_tableau.ptr(1, n + 1), n);
    Eigen::MatrixXd x(n, k);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t a = 1; a <= k; ++a) x(j - 1, a - 1) = summary.mean_derivative(a, j);
    Eigen::MatrixXd& inverse_x = projection.inverse_x[static_cast<std::size_t>(p - 1)];
    inverse_x = -(minus_inverse * x);
    projection.x_residual.noalias() += x.transpose() * inverse_residual;
    std::vector<Map> slice;
    std::vector<Eigen::MatrixXd> slice_x, slice_inverse_x;  // C_c' X and C_c V^-1 X, C_c = V^-1 dV_c
    for (int32_t c = 1; c <= classes; ++c) {
      Map d(derivative.ptr(1, 1, c), n, n);
      // Only the upper triangle was filled, and the product below needs the full symmetric matrix.
      d.triangularView<Eigen::StrictlyLower>() = d.transpose();
      // The minus sign cancels that of the stored -V^-1. Since d is a view, the product overwrites
      // the derivative in the pedigree summary, where it remains after this function returns.
      d = -(minus_inverse * d);
      slice.push_back(d);
      slice_x.emplace_back(d.transpose() * x);
      slice_inverse_x.emplace_back(d * inverse_x);
      // X'V^-1 dV_c V^-1 X = (V^-1 X)' C_c' X.
      projection.x_class_x[static_cast<std::size_t>(c - 1)].noalias() += inverse_x.transpose() * slice_x.back();
    }
    // tr(A B) = sum_ij A_ij B_ji: V^-1 dV is not symmetric.
    for (int32_t a = 0; a < classes; ++a)
      for (int32_t b = a; b < classes; ++b) {
        const auto sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
        // Multiplying by the transpose elementwise avoids a full matrix product: rows (1, 2), (3,
        // 4) with rows (5, 6), (7, 8) give 5 + 14 + 18 + 32 = 69.
        information(a, b) += slice[sa].cwiseProduct(slice[sb].transpose()).sum();
        x_pair[sa * static_cast<std::size_t>(classes) + sb].noalias() += slice_x[sa].transpose() * slice_inverse_x[sb];
      }
  }
  const Eigen::MatrixXd& m_inverse = projection.mean_inverse;
  for (int32_t a = 0; a < classes; ++a)
    for (int32_t b = a; b < classes; ++b) {
      const auto sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
      const Eigen::MatrixXd& s_a = projection.x_class_x[sa];
      const Eigen::MatrixXd& s_b = projection.x_class_x[sb];
      // The two cross terms of tr(P dV_a P dV_b) are transposes of each other, hence the factor 2.
      // The last term multiplies sums over different pedigrees, so it can be formed only after the
      // pedigree loop.
      const double value = information(a, b) -
                           2.0 * (m_inverse * x_pair[sa * static_cast<std::size_t>(classes) + sb]).trace() +
                           (m_inverse * s_a * m_inverse * s_b).trace();
      // Both triangles are set because the inversion scales and reads the whole matrix.
      null_var_fisher_inverse(a + 1, b + 1) = 0.5 * value;
      null_var_fisher_inverse(b + 1, a + 1) = 0.5 * value;
    }
  invert_null_information(null_var_fisher_inverse, error);
}

}  // namespace parlix::family_scan_prep_option
