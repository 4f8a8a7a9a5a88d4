#include "support/hardy_weinberg.h"

#include <array>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "probability/prob_dists.h"

namespace parlix::analysis_support {

namespace {

using Counts = GenotypeCounts;

// Adds a score to its class; a score whose truncation is not -1, 0 or +1 is not counted.
void count_score(double score, Counts& counts) {
  const double t = std::trunc(score);
  if (t == -1.0 || t == 0.0 || t == 1.0) counts[static_cast<std::size_t>(t + 1.0)] += 1.0;
}

// The monomorphic cut-offs and the minor allele of an allele-2 frequency q; true when the SNP is
// monomorphic (p-value 1.0).
bool minor_allele(double q, double& maf, int32_t& minor, double& pvalue) {
  if (q < 1e-10) {
    pvalue = 1.0;
    maf = 0.0;
    minor = 2;
    return true;
  }
  if (q > 0.9999999999) {
    pvalue = 1.0;
    maf = 0.0;
    minor = 1;
    return true;
  }
  if (q <= 0.5) {
    maf = q;
    minor = 2;
  } else {
    maf = 1.0 - q;
    minor = 1;
  }
  return false;
}

void nothing_counted(double& maf, int32_t& minor, double& pvalue) {
  pvalue = 0.0;
  maf = 0.0;
  minor = 0;
}

// Sum of (n - E)^2 / E over the three genotype classes of N = n(-1) + n(0) + n(+1) persons in
// Hardy-Weinberg proportions at allele-2 frequency q.
double genotype_statistic(const Counts& n, double q) {
  const double total = n[0] + n[1] + n[2];
  const double e_low = (1.0 - q) * (1.0 - q) * total;
  const double e_high = q * q * total;
  const double e_mid = total - e_low - e_high;
  return (n[0] - e_low) * (n[0] - e_low) / e_low + (n[1] - e_mid) * (n[1] - e_mid) / e_mid +
         (n[2] - e_high) * (n[2] - e_high) / e_high;
}

}  // namespace

void hardy_weinberg_test(const FArray<double, 1>& g, double& maf, int32_t& minor, double& pvalue) {
  Counts n{};
  for (double score : g) count_score(score, n);
  hardy_weinberg_test(n, maf, minor, pvalue);
}

void xlinked_hardy_weinberg_test(const FArray<double, 1>& g, double& maf, int32_t& minor, double& pvalue) {
  Counts f{};
  Counts h{};
  for (int64_t i = 1; i <= g.size(); ++i) count_score(g(i), sd.person(i).sex == cfg.female ? f : h);
  xlinked_hardy_weinberg_test(f, h, maf, minor, pvalue);
}

void hardy_weinberg_test(const Counts& n, double& maf, int32_t& minor, double& pvalue) {
  const double total = n[0] + n[1] + n[2];
  if (total == 0.0) {
    nothing_counted(maf, minor, pvalue);
    return;
  }
  const double q = (n[1] + 2.0 * n[2]) / (2.0 * total);
  if (minor_allele(q, maf, minor, pvalue)) return;
  pvalue = prob_dists::chisquare_tail(genotype_statistic(n, q), 1);
}

void xlinked_hardy_weinberg_test(const Counts& f, const Counts& h, double& maf, int32_t& minor, double& pvalue) {
  const double females = f[0] + f[1] + f[2];
  const double males = h[0] + h[1] + h[2];
  if (females + males == 0.0) {
    nothing_counted(maf, minor, pvalue);
    return;
  }
  const double q = (f[1] + 2.0 * f[2] + h[2]) / (2.0 * females + males);
  if (minor_allele(q, maf, minor, pvalue)) return;
  // A sex with nobody counted has expected counts of 0 in its classes: its terms and its degree
  // of freedom are left out rather than entering as 0/0.
  double statistic = 0.0;
  if (females > 0.0) statistic += genotype_statistic(f, q);
  if (males > 0.0) {
    const double e_low = (1.0 - q) * males;
    const double e_high = q * males;
    statistic += (h[0] - e_low) * (h[0] - e_low) / e_low + (h[2] - e_high) * (h[2] - e_high) / e_high;
  }
  const int32_t df = females == 0.0 ? 0 : males == 0.0 ? 1 : 2;
  pvalue = prob_dists::chisquare_tail(statistic, df);
}

}  // namespace parlix::analysis_support
