#include "options/family_scan/family_scan_prep_classes.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <vector>

#include "engines/covariance_model.h"
#include "engines/scoring_engine.h"
#include "engines/scoring_model.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/model/pedigree_view.h"
#include "options/family_scan/family_scan_observation_pairs.h"
#include "options/family_scan/family_scan_prep_option.h"

namespace parlix::family_scan_prep_option {
namespace {

using Map = Eigen::Map<Eigen::MatrixXd>;
using ConstStrided = Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;

// The upper triangles of the derivatives of the pedigree's covariances, class by class.
[[nodiscard]] bool fill_derivatives(const scoring_engine::ScoringModel& model, const PedigreeView& view,
                                    const FArray<bool, 2>& missing, FArray<double, 1>& dcov,
                                    FArray<double, 3>& derivative) {
  const std::size_t classes = model.classes.size();
  auto observation = [](int32_t, int32_t, int32_t) {};
  auto pair = [&](int32_t j, int32_t c, const std::array<int32_t, 2>& persons, int64_t index,
                  const std::array<int32_t, 2>& traits, bool twin) {
    double cov = 0.0;
    if (!scoring_engine::covariance_routine(model, view, cov, dcov, persons, index, traits, twin)) return false;
    for (std::size_t k = 0; k < classes; ++k)
      derivative(j, c, static_cast<int32_t>(k) + 1) = dcov(model.classes[k].offset + 1);
    return true;
  };
  return walk_observation_pairs(view, model.traits, missing, observation, pair);
}

}  // namespace

bool every_class_has_one_parameter() {
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k)
    if (scoring_engine::class_parameter_count(cfg.covariance_component(k), cfg.covariance_factors(k),
                                              cfg.quantitative_traits) != 1)
      return false;
  return true;
}

void snp_ped_gwas_class_setup(FArray<double, 2>& null_var_fisher_inverse, int32_t& error) {
  error = 0;
  const scoring_engine::ScoringModel model = scoring_engine::make_scoring_model(cfg);
  const int32_t classes = static_cast<int32_t>(model.classes.size());
  Eigen::MatrixXd information = Eigen::MatrixXd::Zero(classes, classes);
  FArray<double, 1> dcov(cfg.parameters);
  dcov.fill(0.0);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const PedigreeView view = make_pedigree_view(k);
    pedigree_summary_type& summary = sd.pedigree_summary(k);
    const int32_t n = summary.observations;
    FArray<double, 3>& derivative = summary.covariance_derivative;
    if (!allocate_or_report(derivative, "COVARIANCE DERIVATIVE", false, n, n, classes) ||
        !fill_derivatives(model, view, summary.trait_missing, dcov, derivative)) {
      error = 1;
      return;
    }
    if (n == 0) continue;
    // The leading block of the swept tableau is -V^-1.
    const ConstStrided minus_inverse(summary.swept_tableau.ptr(1, 1), n, n, Eigen::OuterStride<>(n + 1));
    std::vector<Map> slice;
    for (int32_t c = 1; c <= classes; ++c) {
      Map d(derivative.ptr(1, 1, c), n, n);
      d.triangularView<Eigen::StrictlyLower>() = d.transpose();
      d = -(minus_inverse * d);
      slice.push_back(d);
    }
    // tr(A B) = sum_ij A_ij B_ji: V^-1 dV is not symmetric.
    for (int32_t a = 0; a < classes; ++a)
      for (int32_t b = a; b < classes; ++b)
        information(a, b) += slice[static_cast<std::size_t>(a)]
                                 .cwiseProduct(slice[static_cast<std::size_t>(b)].transpose())
                                 .sum();
  }
  for (int32_t a = 1; a <= classes; ++a)
    for (int32_t b = 1; b <= classes; ++b)
      null_var_fisher_inverse(a, b) = 0.5 * information(std::min(a, b) - 1, std::max(a, b) - 1);
  invert_null_information(null_var_fisher_inverse, error);
}

}  // namespace parlix::family_scan_prep_option
