// The per-SNP kernel of the pedigree GWAS score tests. Every pedigree keeps, from its null
// tableau, V^-1, the border a = V^-1 r and B = D V^-1 (D the mean derivatives along the free
// mean parameters), so that a SNP costs per pedigree O(n) for the score, O(p m) for W and
// O(m^2) for G'V^-1 G, m being the observations whose genotype score is not 0.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <span>
#include <vector>

namespace parlix::family_scan_kernel {

// The fixed terms of one pedigree; observation y (0-based) is trait trait[y] (0-based) of the
// person person[y] (an index into the genotype scores).
struct PedigreeTerms {
  std::vector<int32_t> person;
  std::vector<int32_t> trait;
  Eigen::MatrixXd v_inverse;             // n x n, times the mean factor
  Eigen::VectorXd border;                // V^-1 r, times the score factor
  Eigen::MatrixXd weighted_derivative;   // D V^-1 (p x n), times the mean factor
  Eigen::MatrixXd v_inverse_root;        // upper triangular R with R'R = v_inverse, when set
};

// Sets v_inverse_root of a large pedigree (G'V^-1 G then costs half the products); left empty
// when v_inverse has no Cholesky factor, so that the batches multiply by v_inverse itself.
void factor_for_batches(PedigreeTerms& terms);

// The sums over pedigrees of one SNP: the score per trait, W = sum D V^-1 G (p x traits) and
// Q = sum G'V^-1 G (traits x traits).
struct SnpSums {
  Eigen::VectorXd score;
  Eigen::MatrixXd w;
  Eigen::MatrixXd q;
  std::vector<int32_t> nonzero;  // work: observations with a genotype score other than 0
  std::vector<double> value;     // work: their scores

  // Sized once for `traits` traits, p free mean parameters and pedigrees of at most `largest`
  // observations.
  SnpSums(int32_t traits, int32_t p, int32_t largest);
  void clear();
};

// Adds one pedigree's terms for the genotype scores `x` (indexed like PedigreeTerms::person), held
// as double or as int8_t (whole scores, a byte a person).
template <typename Score>
void add_pedigree(const PedigreeTerms& terms, const Score* x, SnpSums& sums);

// Pedigrees of at least this many observations are taken a batch of SNPs at a time, with V^-1 G
// formed by one dense product.
inline constexpr int32_t large_pedigree = 128;
inline constexpr int32_t batch_snps = 64;

// Work of the batched form: per observation and trait column of the batch, G and R G (V^-1 G
// without a root).
struct BatchWork {
  Eigen::MatrixXd g;
  Eigen::MatrixXd vg;
  // Sized once for pedigrees of at most `largest` observations and `traits` traits.
  BatchWork(int32_t largest, int32_t traits);
};

// Adds one pedigree's terms for SNPs 0..snps-1 of a batch: column j of `genotype` holds the
// genotype scores of SNP j (rows indexed like PedigreeTerms::person), sums[j] its sums.
void add_pedigree_batch(const PedigreeTerms& terms, const Eigen::MatrixXd& genotype, int32_t snps, BatchWork& work,
                        std::span<SnpSums> sums);

}  // namespace parlix::family_scan_kernel
