// The SNP-set kernel score test of the pedigree GWAS: every SNP group of more than 3 members is
// tested for an extra variance component whose covariance of two observations is the group's
// weighted genotype-similarity kernel, against the polygenic null model and its per-pedigree
// set-up, without a refit.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "options/family_scan/family_scan_prep_classes.h"

namespace parlix::family_scan_option {

// The statistic of one tested group: the quadratic form Q = r'PKPr, its null mean tr(PK) and the
// eigenvalues of G'PG (the non-zero eigenvalues of PK), the score U = (Q - tr(PK))/2, its
// information I, the efficient information E = I - w'Nw and the p-value.
struct GroupStatistic {
  double quadratic_form = 0.0;
  double null_mean = 0.0;
  std::vector<double> eigenvalues;
  double score = 0.0;
  double information = 0.0;
  double efficient = 0.0;
  double pvalue = 1.0;
};

// The p-value of the quadratic form. With the null variances known, Q is distributed as the sum of
// the eigenvalues times independent chi-squares of one degree of freedom, of mean tr(PK) and
// variance 4I. With them re-estimated the score's variance is E instead, so Q is standardised by
// it, Q' = tr(PK) + (Q - tr(PK)) sqrt(I/E), and p is the tail of that weighted chi-square beyond Q'
// (prob_dists::weighted_chisquare_tail). p = 1 without information (E, I or tr(PK) not positive).
double kernel_pvalue(const GroupStatistic& s);

// The tested groups in group order: their sd.snp_group index and statistic, and sort_key, the
// tested groups (1-based into both) in ascending order of their p-values.
struct GroupTests {
  std::vector<int32_t> group;
  std::vector<GroupStatistic> statistic;
  FArray<int32_t, 1> sort_key;
};

// Tests the SNP groups (snp_groups of them) of more than 3 members in order. With K
// = GG' the kernel of the group's feature rows G over all observations, V the null covariance,
// dV_c the derivative of V by the variance of class c (the set-up's V^-1 dV_c per pedigree) and
// P = V^-1 - V^-1 X M^-1 X'V^-1 the projection that allows for the estimated mean parameters:
//   U = 1/2 (r'PKPr - tr(PK)),  I = 1/2 tr(PKPK),  w_c = 1/2 tr(PKP dV_c),
//   E = I - w' N w  (N = null_var_fisher_inverse, the inverse of 1/2 tr(P dV_a P dV_b)),
// and the p-value of kernel_pvalue.
// Work arrays are sized once for the largest group and pedigree.
[[nodiscard]] GroupTests run_group_tests(const FArray<double, 2>& null_var_fisher_inverse,
                                         const family_scan_prep_option::MeanProjection& projection);

}  // namespace parlix::family_scan_option
