// The per-SNP kernel of the pedigree GWAS score tests on one trait with two free mean parameters:
// 1,000 families of five, SNP by SNP, and one pedigree of 2,000 persons, a batch of SNPs at a time
// (items: SNPs). The genotype scores cycle through 64 SNPs with allele-2 frequencies on 0.05..0.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "options/family_scan/family_scan_kernel.h"

namespace {

using parlix::family_scan_kernel::PedigreeTerms;
using parlix::family_scan_kernel::SnpSums;

constexpr int32_t kSnps = 64;
constexpr int32_t kMeanParameters = 2;

// Pedigrees of `size` persons numbered on from `first`, with a random positive definite V.
std::vector<PedigreeTerms> make_pedigrees(int32_t pedigrees, int32_t size, std::mt19937& gen) {
  std::normal_distribution<double> normal;
  std::vector<PedigreeTerms> all;
  for (int32_t k = 0; k < pedigrees; ++k) {
    PedigreeTerms t;
    for (int32_t i = 0; i < size; ++i) {
      t.person.push_back(k * size + i);
      t.trait.push_back(0);
    }
    Eigen::MatrixXd a(size, size);
    for (int32_t j = 0; j < size; ++j)
      for (int32_t i = 0; i < size; ++i) a(i, j) = normal(gen);
    const Eigen::MatrixXd v = a * a.transpose() / size + Eigen::MatrixXd::Identity(size, size);
    t.v_inverse = v.llt().solve(Eigen::MatrixXd::Identity(size, size));
    Eigen::VectorXd r(size);
    Eigen::MatrixXd d(kMeanParameters, size);
    for (int32_t i = 0; i < size; ++i) {
      r(i) = normal(gen);
      d(0, i) = 1.0;
      d(1, i) = i % 2 == 0 ? 1.0 : -1.0;
    }
    t.border = t.v_inverse * r;
    t.weighted_derivative = d * t.v_inverse;
    parlix::family_scan_kernel::factor_for_batches(t);
    all.push_back(std::move(t));
  }
  return all;
}

void run_kernel(benchmark::State& state, int32_t pedigrees, int32_t size) {
  std::mt19937 gen(29);
  const std::vector<PedigreeTerms> terms = make_pedigrees(pedigrees, size, gen);
  const int32_t persons = pedigrees * size;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::vector<double>> scores(kSnps, std::vector<double>(static_cast<std::size_t>(persons)));
  for (std::vector<double>& snp : scores) {
    const double q = 0.05 + 0.45 * uniform(gen);
    for (double& x : snp) x = (uniform(gen) < q ? 1.0 : 0.0) + (uniform(gen) < q ? 1.0 : 0.0) - 1.0;
  }
  if (size < parlix::family_scan_kernel::large_pedigree) {
    SnpSums sums(1, kMeanParameters, size);
    int32_t u = 0;
    for (auto _ : state) {
      sums.clear();
      for (const PedigreeTerms& t : terms) parlix::family_scan_kernel::add_pedigree(t, scores[static_cast<std::size_t>(u)].data(), sums);
      benchmark::DoNotOptimize(sums.q.data());
      u = (u + 1) % kSnps;
    }
    state.SetItemsProcessed(state.iterations());
    return;
  }
  // A large pedigree takes a batch of SNPs through one dense product.
  const int32_t batch = parlix::family_scan_kernel::batch_snps;
  Eigen::MatrixXd genotype(persons, batch);
  for (int32_t j = 0; j < batch; ++j)
    for (int32_t i = 0; i < persons; ++i) genotype(i, j) = scores[static_cast<std::size_t>(j % kSnps)][static_cast<std::size_t>(i)];
  std::vector<SnpSums> sums(static_cast<std::size_t>(batch), SnpSums(1, kMeanParameters, size));
  parlix::family_scan_kernel::BatchWork work(size, 1);
  for (auto _ : state) {
    for (SnpSums& s : sums) s.clear();
    for (const PedigreeTerms& t : terms) parlix::family_scan_kernel::add_pedigree_batch(t, genotype, batch, work, sums);
    benchmark::DoNotOptimize(sums[0].q.data());
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_FamiliesOfFive(benchmark::State& state) { run_kernel(state, 1000, 5); }
void BM_OnePedigreeOf2000(benchmark::State& state) { run_kernel(state, 1, 2000); }

BENCHMARK(BM_FamiliesOfFive);
BENCHMARK(BM_OnePedigreeOf2000);

}  // namespace
