// The per-SNP kernel of the pedigree GWAS score tests against the sums written out densely:
// score_t = a'G_t, W = D V^-1 G, Q_tl = G_t'V^-1 G_l over all pedigrees, where G_t holds the
// genotype scores at the observations of trait t and 0 elsewhere. Both the SNP-by-SNP form and
// the batched form of the large pedigrees (through the Cholesky root of V^-1, and without it)
// must give them, for one and for two traits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "options/family_scan/family_scan_kernel.h"

namespace parlix::family_scan_kernel {
namespace {

constexpr int32_t kP = 2;

struct Study {
  std::vector<PedigreeTerms> pedigrees;
  std::vector<Eigen::MatrixXd> v_inverse, derivative;  // as built, for the dense sums
  int32_t persons = 0;
};

// Pedigrees of the given person counts; with two traits every person has both but one in three
// misses the second, so that observations are position-major, trait-minor with gaps.
Study make_study(const std::vector<int32_t>& sizes, int32_t traits, std::mt19937& gen) {
  std::normal_distribution<double> normal;
  Study s;
  for (int32_t size : sizes) {
    PedigreeTerms t;
    for (int32_t i = 0; i < size; ++i)
      for (int32_t l = 0; l < traits; ++l) {
        if (l == 1 && i % 3 == 0) continue;
        t.person.push_back(s.persons + i);
        t.trait.push_back(l);
      }
    s.persons += size;
    const auto n = static_cast<Eigen::Index>(t.person.size());
    Eigen::MatrixXd a(n, n), d(kP, n);
    Eigen::VectorXd r(n);
    for (Eigen::Index j = 0; j < n; ++j) {
      for (Eigen::Index i = 0; i < n; ++i) a(i, j) = normal(gen);
      r(j) = normal(gen);
      d(0, j) = 1.0;
      d(1, j) = normal(gen);
    }
    const Eigen::MatrixXd v = a * a.transpose() / static_cast<double>(n) + Eigen::MatrixXd::Identity(n, n);
    t.v_inverse = v.inverse();
    t.border = t.v_inverse * r;
    t.weighted_derivative = d * t.v_inverse;
    // The largest pedigree keeps no root, so that batches multiply by V^-1 itself.
    if (size < 2 * large_pedigree) factor_for_batches(t);
    s.v_inverse.push_back(t.v_inverse);
    s.derivative.push_back(d);
    s.pedigrees.push_back(std::move(t));
  }
  return s;
}

// Genotype scores -1, 0, +1 of `snps` SNPs (columns).
Eigen::MatrixXd make_genotypes(int32_t persons, int32_t snps, std::mt19937& gen) {
  std::uniform_int_distribution<int> code(-1, 1);
  Eigen::MatrixXd x(persons, snps);
  for (int32_t j = 0; j < snps; ++j)
    for (int32_t i = 0; i < persons; ++i) x(i, j) = code(gen);
  return x;
}

void expect_dense_sums(const Study& s, const Eigen::VectorXd& x, int32_t traits, const SnpSums& sums) {
  Eigen::VectorXd score = Eigen::VectorXd::Zero(traits);
  Eigen::MatrixXd w = Eigen::MatrixXd::Zero(kP, traits), q = Eigen::MatrixXd::Zero(traits, traits);
  for (std::size_t k = 0; k < s.pedigrees.size(); ++k) {
    const PedigreeTerms& t = s.pedigrees[k];
    const auto n = static_cast<Eigen::Index>(t.person.size());
    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(n, traits);
    for (Eigen::Index y = 0; y < n; ++y) g(y, t.trait[static_cast<std::size_t>(y)]) = x(t.person[static_cast<std::size_t>(y)]);
    score += g.transpose() * t.border;
    w += s.derivative[k] * s.v_inverse[k] * g;
    q += g.transpose() * s.v_inverse[k] * g;
  }
  for (int32_t t = 0; t < traits; ++t) {
    EXPECT_NEAR(sums.score(t), score(t), 1e-9 * (1.0 + std::abs(score(t))));
    for (int32_t a = 0; a < kP; ++a) EXPECT_NEAR(sums.w(a, t), w(a, t), 1e-9 * (1.0 + std::abs(w(a, t))));
    for (int32_t l = 0; l < traits; ++l) EXPECT_NEAR(sums.q(t, l), q(t, l), 1e-9 * (1.0 + std::abs(q(t, l))));
  }
}

class KernelTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(KernelTest, SnpBySnpAndBatchedFormsGiveTheDenseSums) {
  const int32_t traits = GetParam();
  std::mt19937 gen(47);
  // Families of five, a single person, and two pedigrees above the batching size; one person is
  // scored 0 at every SNP.
  const Study s = make_study({5, 5, 1, large_pedigree + 3, 5, 2 * large_pedigree}, traits, gen);
  const int32_t snps = 7;
  Eigen::MatrixXd x = make_genotypes(s.persons, snps, gen);
  x.row(3).setZero();
  std::vector<SnpSums> by_snp(snps, SnpSums(traits, kP, 2 * large_pedigree * traits));
  std::vector<SnpSums> batched(snps, SnpSums(traits, kP, 2 * large_pedigree * traits));
  BatchWork work(2 * large_pedigree * traits, traits);
  for (const PedigreeTerms& t : s.pedigrees) {
    for (int32_t j = 0; j < snps; ++j) add_pedigree(t, x.col(j).data(), by_snp[static_cast<std::size_t>(j)]);
    if (std::ssize(t.person) >= large_pedigree)
      add_pedigree_batch(t, x, snps, work, batched);
    else
      for (int32_t j = 0; j < snps; ++j) add_pedigree(t, x.col(j).data(), batched[static_cast<std::size_t>(j)]);
  }
  for (int32_t j = 0; j < snps; ++j) {
    SCOPED_TRACE(j);
    expect_dense_sums(s, x.col(j), traits, by_snp[static_cast<std::size_t>(j)]);
    expect_dense_sums(s, x.col(j), traits, batched[static_cast<std::size_t>(j)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Traits, KernelTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace parlix::family_scan_kernel
