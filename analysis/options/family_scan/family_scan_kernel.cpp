/*
 * Accumulates, pedigree by pedigree, the sums from which a SNP's score test is formed. Small
 * pedigrees go through add_pedigree one SNP at a time, which skips zero genotype scores; large
 * ones can go through add_pedigree_batch, which trades that sparsity for dense matrix products.
 * Both add to the same SnpSums, so they can be mixed over the pedigrees of one SNP, provided the
 * sums are cleared before its first pedigree.
 */
#include "options/family_scan/family_scan_kernel.h"

#include <cstddef>
#include <cstdint>

namespace parlix::family_scan_kernel {

SnpSums::SnpSums(int32_t traits, int32_t p, int32_t largest)
    : score(traits), w(p, traits), q(traits, traits),
      nonzero(static_cast<std::size_t>(largest)), value(static_cast<std::size_t>(largest)) {
  clear();
}

// The work lists nonzero and value need no reset, since add_pedigree reads only the entries it has
// just written.
void SnpSums::clear() {
  score.setZero();
  w.setZero();
  q.setZero();
}

template <typename Score>
void add_pedigree(const PedigreeTerms& terms, const Score* x, SnpSums& sums) {
  const auto n = static_cast<int32_t>(terms.person.size());
  int32_t m = 0;
  for (int32_t y = 0; y < n; ++y) {
    const auto g = static_cast<double>(x[terms.person[static_cast<std::size_t>(y)]]);
    // A zero score contributes nothing to any of the three sums, so dropping it here shortens
    // every loop below.
    if (g == 0.0) continue;
    sums.nonzero[static_cast<std::size_t>(m)] = y;
    sums.value[static_cast<std::size_t>(m)] = g;
    ++m;
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t y = sums.nonzero[static_cast<std::size_t>(i)];
    const double g = sums.value[static_cast<std::size_t>(i)];
    const int32_t t = terms.trait[static_cast<std::size_t>(y)];
    sums.score(t) += g * terms.border(y);
    sums.w.col(t).noalias() += g * terms.weighted_derivative.col(y);
    // x'V^-1 x over the lower triangle, the off-diagonal terms counted for both trait orders.
    const double* column = terms.v_inverse.col(y).data();
    sums.q(t, t) += g * g * column[y];
    // With one trait every pair lands in q(0, 0), so the cross products are summed first and
    // doubled once. Scores 1 and 2 with V^-1 diagonals 1 and off-diagonal 0.5 give 1 + 4 + 2*2*0.5
    // = 7.
    if (sums.q.rows() == 1) {
      double cross = 0.0;
      for (int32_t j = 0; j < i; ++j)
        cross += sums.value[static_cast<std::size_t>(j)] * column[sums.nonzero[static_cast<std::size_t>(j)]];
      sums.q(0, 0) += 2.0 * g * cross;
      continue;
    }
    for (int32_t j = 0; j < i; ++j) {
      const int32_t z = sums.nonzero[static_cast<std::size_t>(j)];
      const int32_t l = terms.trait[static_cast<std::size_t>(z)];
      const double term = g * sums.value[static_cast<std::size_t>(j)] * column[z];
      // Each pair is visited once. When t equals l both additions hit the same cell, which gives
      // the factor 2 that a diagonal block needs.
      sums.q(t, l) += term;
      sums.q(l, t) += term;
    }
  }
}

// The template body is visible only here, so another score type needs its own instantiation to
// link.
template void add_pedigree<double>(const PedigreeTerms&, const double*, SnpSums&);
template void add_pedigree<int8_t>(const PedigreeTerms&, const int8_t*, SnpSums&);

void factor_for_batches(PedigreeTerms& terms) {
  // Emptied first, so a pedigree that is too small or cannot be factored never keeps an old root.
  terms.v_inverse_root.resize(0, 0);
  if (std::ssize(terms.person) < large_pedigree) return;
  const Eigen::LLT<Eigen::MatrixXd> llt(terms.v_inverse);
  if (llt.info() == Eigen::Success) terms.v_inverse_root = llt.matrixU();
}

BatchWork::BatchWork(int32_t largest, int32_t traits) : g(largest, batch_snps * traits), vg(largest, batch_snps * traits) {}

void add_pedigree_batch(const PedigreeTerms& terms, const Eigen::MatrixXd& genotype, int32_t snps, BatchWork& work,
                        std::span<SnpSums> sums) {
  const auto n = static_cast<Eigen::Index>(terms.person.size());
  const auto traits = static_cast<int32_t>(sums[0].score.size());
  const Eigen::Index columns = static_cast<Eigen::Index>(snps) * traits;
  auto g = work.g.topLeftCorner(n, columns);
  auto vg = work.vg.topLeftCorner(n, columns);
  g.setZero();
  for (Eigen::Index y = 0; y < n; ++y) {
    const int32_t person = terms.person[static_cast<std::size_t>(y)];
    const int32_t t = terms.trait[static_cast<std::size_t>(y)];
    // A batch column belongs to one SNP and one trait: with 2 traits, SNP 3 and trait 1 use column
    // 7. Rows of the other traits stay 0 there.
    for (int32_t j = 0; j < snps; ++j) g(y, static_cast<Eigen::Index>(j) * traits + t) = genotype(person, j);
  }
  const bool rooted = terms.v_inverse_root.size() > 0;
  if (rooted)
    vg.noalias() = terms.v_inverse_root.triangularView<Eigen::Upper>() * g;
  else
    vg.noalias() = terms.v_inverse * g;
  // With the root, G'V^-1 G is (RG)'(RG), so both factors come from vg; without it the left factor
  // must be G itself.
  const auto& left = rooted ? vg : g;
  for (int32_t j = 0; j < snps; ++j) {
    SnpSums& s = sums[static_cast<std::size_t>(j)];
    for (int32_t t = 0; t < traits; ++t) {
      const auto column = g.col(static_cast<Eigen::Index>(j) * traits + t);
      s.score(t) += terms.border.dot(column);
      s.w.col(t).noalias() += terms.weighted_derivative * column;
      const auto q_column = left.col(static_cast<Eigen::Index>(j) * traits + t);
      for (int32_t l = 0; l < traits; ++l) s.q(t, l) += q_column.dot(vg.col(static_cast<Eigen::Index>(j) * traits + l));
    }
  }
}

}  // namespace parlix::family_scan_kernel
