#include "options/family_scan/family_scan_group_test.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/family_scan/group_dosage_option.h"
#include "probability/prob_dists.h"

namespace parlix::family_scan_option {
namespace {

using Strided = Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;
using ConstMap = Eigen::Map<const Eigen::MatrixXd>;
using ConstVectorMap = Eigen::Map<const Eigen::VectorXd>;

// The person of each observation of every pedigree, in observation order.
std::vector<std::vector<int32_t>> observation_persons() {
  std::vector<std::vector<int32_t>> persons(static_cast<std::size_t>(cfg.pedigrees));
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    std::vector<int32_t>& list = persons[static_cast<std::size_t>(k - 1)];
    list.reserve(static_cast<std::size_t>(summary.observations));
    for (int32_t p = sd.pedigree_start(k); p <= sd.pedigree_twin_finish(k); ++p)
      for (int32_t t = 1; t <= cfg.quantitative_traits; ++t)
        if (!summary.trait_missing(t, p)) list.push_back(std::abs(sd.perm_proband(p)));
  }
  return persons;
}

// The work of one group, sized once for the largest group (columns) and pedigree (rows).
struct Work {
  Eigen::MatrixXd genotype;  // people x columns: the feature rows of the group
  Eigen::MatrixXd g;         // a pedigree's feature rows
  Eigen::MatrixXd vg;        // V^-1 G
  Eigen::MatrixXd cg;        // (V^-1 dV_c)' G
  Eigen::VectorXd border;    // sum over pedigrees of G'V^-1 r
  Eigen::MatrixXd q;         // sum over pedigrees of G'V^-1 G, then G'PG
  Eigen::MatrixXd xg;        // X'V^-1 G (k x columns)
  Eigen::MatrixXd a;         // M^-1 X'V^-1 G
  std::vector<Eigen::MatrixXd> xcg;  // per class X'V^-1 dV_c V^-1 G
  Eigen::VectorXd w;         // per class tr(G'V^-1 dV_c V^-1 G), then the cross terms
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen;  // of G'PG
};

// With F = G - X A, A = M^-1 X'V^-1 G, the projected rows are PG = V^-1 F, so
// tr(G'P dV_c P G) = tr(F'V^-1 dV_c V^-1 F)
//                  = tr(G'V^-1 dV_c V^-1 G) - 2 tr(A' X'V^-1 dV_c V^-1 G) + tr(A' S_c A),
// and G'PG = G'V^-1 G - (X'V^-1 G)' A, G'Pr = G'V^-1 r - A' X'V^-1 r: one pass over the pedigrees.
GroupStatistic test_group(Work& work, int32_t m, const std::vector<std::vector<int32_t>>& persons,
                          const family_scan_prep_option::MeanProjection& projection, const Eigen::MatrixXd& n_matrix) {
  const int32_t classes = static_cast<int32_t>(work.w.size());
  auto border = work.border.head(m);
  auto q = work.q.topLeftCorner(m, m);
  auto xg = work.xg.leftCols(m);
  auto a = work.a.leftCols(m);
  border.setZero();
  q.setZero();
  xg.setZero();
  for (Eigen::MatrixXd& x : work.xcg) x.leftCols(m).setZero();
  work.w.setZero();
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    const int32_t n = summary.observations;
    if (n == 0) continue;
    const std::vector<int32_t>& list = persons[static_cast<std::size_t>(k - 1)];
    const Eigen::MatrixXd& inverse_x = projection.inverse_x[static_cast<std::size_t>(k - 1)];
    auto g = work.g.topLeftCorner(n, m);
    auto vg = work.vg.topLeftCorner(n, m);
    auto cg = work.cg.topLeftCorner(n, m);
    for (int32_t j = 0; j < n; ++j) g.row(j) = work.genotype.row(list[static_cast<std::size_t>(j)] - 1).head(m);
    // The swept tableau holds -V^-1 in its leading block and V^-1 r in its last column.
    const Strided minus_inverse(summary.swept_tableau.ptr(1, 1), n, n, Eigen::OuterStride<>(n + 1));
    const ConstVectorMap residual(summary.swept_tableau.ptr(1, n + 1), n);
    vg.noalias() = minus_inverse * g;
    vg = -vg;
    border.noalias() += g.transpose() * residual;
    q.noalias() += g.transpose() * vg;
    xg.noalias() += inverse_x.transpose() * g;
    // tr(G'V^-1 dV_c V^-1 G) = sum_ij (C_c' G)_ij (V^-1 G)_ij with C_c = V^-1 dV_c, and
    // X'V^-1 dV_c V^-1 G = (V^-1 X)' C_c' G.
    for (int32_t c = 0; c < classes; ++c) {
      const ConstMap slice(summary.covariance_derivative.ptr(1, 1, c + 1), n, n);
      cg.noalias() = slice.transpose() * g;
      work.w(c) += cg.cwiseProduct(vg).sum();
      work.xcg[static_cast<std::size_t>(c)].leftCols(m).noalias() += inverse_x.transpose() * cg;
    }
  }
  a.noalias() = projection.mean_inverse * xg;
  q.noalias() -= xg.transpose() * a;
  border.noalias() -= a.transpose() * projection.x_residual;
  for (int32_t c = 0; c < classes; ++c) {
    const auto sc = static_cast<std::size_t>(c);
    work.w(c) += -2.0 * a.cwiseProduct(work.xcg[sc].leftCols(m)).sum() +
                 a.cwiseProduct(projection.x_class_x[sc] * a).sum();
  }
  GroupStatistic s;
  s.quadratic_form = border.squaredNorm();
  s.null_mean = q.trace();
  // The eigenvalues of G'PG; those below 1e-10 of the largest (directions P takes out) are dropped.
  work.eigen.compute(q, Eigen::EigenvaluesOnly);
  const Eigen::VectorXd& values = work.eigen.eigenvalues();
  const double largest = values.size() > 0 ? values.maxCoeff() : 0.0;
  for (const double value : values)
    if (value > 1e-10 * largest) s.eigenvalues.push_back(value);
  s.score = 0.5 * (s.quadratic_form - s.null_mean);
  s.information = 0.5 * q.squaredNorm();
  work.w *= 0.5;
  s.efficient = s.information - work.w.dot(n_matrix * work.w);
  s.pvalue = kernel_pvalue(s);
  return s;
}

}  // namespace

double kernel_pvalue(const GroupStatistic& s) {
  if (!(s.efficient > 0.0) || !(s.information > 0.0) || !(s.null_mean > 0.0)) return 1.0;
  const double standardised = s.null_mean + (s.quadratic_form - s.null_mean) * std::sqrt(s.information / s.efficient);
  return prob_dists::weighted_chisquare_tail(s.eigenvalues, standardised);
}

GroupTests run_group_tests(const FArray<double, 2>& null_var_fisher_inverse,
                           const family_scan_prep_option::MeanProjection& projection) {
  const int32_t c = group_dosage_option::kernel_columns(cfg.ibs_kernel);
  int32_t largest_group = 0;
  for (const predictor_group_type& g : sd.snp_group) largest_group = std::max(largest_group, g.size);
  int32_t largest_pedigree = 0;
  for (int32_t k = 1; k <= cfg.pedigrees; ++k)
    largest_pedigree = std::max(largest_pedigree, sd.pedigree_summary(k).observations);
  const int32_t columns = c * largest_group;
  const int32_t classes = null_var_fisher_inverse.size(1);
  Eigen::MatrixXd n_matrix(classes, classes);
  for (int32_t a = 1; a <= classes; ++a)
    for (int32_t b = 1; b <= classes; ++b) n_matrix(a - 1, b - 1) = null_var_fisher_inverse(a, b);
  const auto k = static_cast<int32_t>(projection.mean_inverse.rows());
  Work work{Eigen::MatrixXd(cfg.people, columns),
            Eigen::MatrixXd(largest_pedigree, columns),
            Eigen::MatrixXd(largest_pedigree, columns),
            Eigen::MatrixXd(largest_pedigree, columns),
            Eigen::VectorXd(columns),
            Eigen::MatrixXd(columns, columns),
            Eigen::MatrixXd(k, columns),
            Eigen::MatrixXd(k, columns),
            std::vector<Eigen::MatrixXd>(static_cast<std::size_t>(classes), Eigen::MatrixXd(k, columns)),
            Eigen::VectorXd(classes),
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(columns)};
  const std::vector<std::vector<int32_t>> persons = observation_persons();

  GroupTests tests;
  for (int32_t g = 1; g <= cfg.snp_groups; ++g) {
    const int32_t size = sd.snp_group(g).size;
    if (size <= 3) continue;
    group_dosage_option::fetch_real_snpset_genotypes(g, work.genotype);
    tests.group.push_back(g);
    tests.statistic.push_back(test_group(work, c * size, persons, projection, n_matrix));
  }
  const int32_t tested = static_cast<int32_t>(tests.group.size());
  FArray<double, 1> pvalue(tested);
  for (int32_t k = 1; k <= tested; ++k) pvalue(k) = tests.statistic[static_cast<std::size_t>(k - 1)].pvalue;
  tests.sort_key.allocate(tested);
  tools::key_sort_reals(pvalue, tests.sort_key);
  return tests;
}

}  // namespace parlix::family_scan_option
