#include "options/family_scan/family_scan_score_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/family_scan_kernel.h"
#include "options/family_scan/marker_dosage_option.h"
#include "options/family_scan/minor_tally_option.h"
#include "probability/prob_dists.h"

namespace parlix::family_scan_option {
namespace {

constexpr double information_floor = 1.0e-10;

// Work arrays of the SNP loop, sized once, and every pedigree's fixed terms. The SNPs to be
// tested are gathered into batches: per batch column the SNP, its genotype scores, the traits it
// leaves out and its sums.
struct ScoreWork {
  int32_t traits = 0;
  int32_t p = 0;
  FArray<double, 1> genotype_score;
  FArray<int32_t, 1> genotype_code;
  std::vector<int32_t> minor_allele_count;
  std::vector<family_scan_kernel::PedigreeTerms> pedigree;
  std::vector<int32_t> batch_snp;
  std::vector<std::vector<bool>> batch_skip_trait;
  std::vector<family_scan_kernel::SnpSums> batch_sums;
  Eigen::MatrixXd batch_genotype;  // people x batch_snps
  family_scan_kernel::BatchWork batch_work;
  int32_t batch_size = 0;
  FArray<double, 2> scoretableau_m;
  minor_tally_option::MinorAlleleTally tally{};
};

std::string_view snp_name(int32_t u) {
  return cfg.snp_binary_files != 0 ? sd.snp_locus(u).name.view() : sd.locus(u).name.view();
}

// The SNP's name and its counts with "(2X,A,4(I7,1X))", four counts to a line.
void write_count_row(msg::Route route, int32_t u, const std::vector<int32_t>& counts) {
  std::vector<fmt::Item> items{snp_name(u)};
  for (int32_t c : counts) items.emplace_back(int64_t{c});
  msg::write(route, std::span<const fmt::Item>(items), "(2X,A,4(I7,1X))");
}

void write_skip_row(int32_t u, ScoreWork& w, ScoreTests& r) {
  r.score_pvalue(u) = 2.0;
  if (++r.skipped_snps == 1)
    msg::write(msg::Route::OutputOnly, {" DURING ANALYSIS THE FOLLOWING SNPS HAVE BEEN SKIPPED",
                                        " DUE TO THEIR LOW MINOR ALLELE COUNTS.",
                                        "  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});
  write_count_row(msg::Route::OutputOnly, u, w.minor_allele_count);
}

// Pedigree k's terms from its swept tableau S (-V^-1 bordered by V^-1 r) and mean derivatives
// D: V^-1, V^-1 r and D V^-1, under the t model times the pedigree's mean and score factors.
family_scan_kernel::PedigreeTerms pedigree_terms(const FArray<double, 1>& null_par, int32_t k, int32_t traits,
                                                 int32_t p) {
  const pedigree_summary_type& summary = sd.pedigree_summary(k);
  const int32_t n = summary.observations;
  family_scan_kernel::PedigreeTerms terms;
  for (int32_t i = sd.pedigree_start(k); i <= sd.pedigree_twin_finish(k); ++i)
    for (int32_t t = 1; t <= traits; ++t) {
      if (summary.trait_missing(t, i)) continue;
      terms.person.push_back(std::abs(sd.perm_proband(i)) - 1);
      terms.trait.push_back(t - 1);
    }
  if (n == 0) return terms;
  const FArray<double, 2>& s = summary.swept_tableau;
  double mean_factor = 1.0;
  double score_factor = 1.0;
  if (cfg.multivariate_normal != 1) {
    const double nu = null_par(cfg.parameters);
    mean_factor = (n + nu) / (n + nu + 2.0);
    score_factor = (n + nu) / (nu - s(n + 1, n + 1));
  }
  terms.v_inverse.resize(n, n);
  terms.border.resize(n);
  for (int32_t b = 0; b < n; ++b) {
    for (int32_t a = 0; a < n; ++a) terms.v_inverse(a, b) = -s(a + 1, b + 1) * mean_factor;
    terms.border(b) = s(b + 1, n + 1) * score_factor;
  }
  Eigen::MatrixXd d(p, n);
  for (int32_t b = 0; b < n; ++b)
    for (int32_t a = 0; a < p; ++a) d(a, b) = summary.mean_derivative(a + 1, b + 1);
  terms.weighted_derivative.noalias() = d * terms.v_inverse;
  family_scan_kernel::factor_for_batches(terms);
  return terms;
}

// The statistic of the kept traits and its degrees of freedom, from the summed terms.
double efficient_statistic(ScoreWork& w, const family_scan_kernel::SnpSums& sums, const std::vector<bool>& skip_trait,
                           const FArray<double, 2>& n_inverse, int32_t& df) {
  const int32_t traits = w.traits;
  for (int32_t t = 1; t <= traits; ++t)
    for (int32_t l = 1; l <= traits; ++l) {
      double wnw = 0.0;
      for (int32_t a = 1; a <= w.p; ++a)
        for (int32_t b = 1; b <= w.p; ++b) wnw += sums.w(a - 1, t - 1) * n_inverse(a, b) * sums.w(b - 1, l - 1);
      w.scoretableau_m(t, l) = sums.q(t - 1, l - 1) - wnw;
    }
  for (int32_t t = 1; t <= traits; ++t) {
    w.scoretableau_m(t, traits + 1) = sums.score(t - 1);
    w.scoretableau_m(traits + 1, t) = 0.0;
  }
  w.scoretableau_m(traits + 1, traits + 1) = 0.0;
  df = 0;
  for (int32_t t = 1; t <= traits; ++t) {
    if (skip_trait[static_cast<std::size_t>(t - 1)]) continue;
    ++df;
    if (!(w.scoretableau_m(t, t) >= information_floor)) w.scoretableau_m(t, t) = information_floor;
    linear_algebra::half_sweep(w.scoretableau_m, t, false);
  }
  return -w.scoretableau_m(traits + 1, traits + 1);
}

// Tests the SNPs of the batch: the small pedigrees SNP by SNP, the large ones by dense products.
void test_batch(ScoreWork& w, const FArray<double, 2>& n_inverse, ScoreTests& r) {
  const int32_t snps = w.batch_size;
  if (snps == 0) return;
  const std::span<family_scan_kernel::SnpSums> sums(w.batch_sums.data(), static_cast<std::size_t>(snps));
  for (family_scan_kernel::SnpSums& s : sums) s.clear();
  for (const family_scan_kernel::PedigreeTerms& terms : w.pedigree) {
    if (std::ssize(terms.person) >= family_scan_kernel::large_pedigree) {
      family_scan_kernel::add_pedigree_batch(terms, w.batch_genotype, snps, w.batch_work, sums);
      continue;
    }
    for (int32_t j = 0; j < snps; ++j)
      family_scan_kernel::add_pedigree(terms, w.batch_genotype.col(j).data(), sums[static_cast<std::size_t>(j)]);
  }
  for (int32_t j = 0; j < snps; ++j) {
    int32_t df = 0;
    const auto c = static_cast<std::size_t>(j);
    const double statistic = efficient_statistic(w, sums[c], w.batch_skip_trait[c], n_inverse, df);
    r.score_pvalue(w.batch_snp[c]) = prob_dists::chisquare_tail(statistic, df);
  }
  w.batch_size = 0;
}

// Fetches SNP u, writes its skip row or debug counts, and adds it to the batch when tested.
void screen_snp(rng_draws::WichmannHill& stream, int32_t u, const FArray<double, 2>& n_inverse, ScoreWork& w,
                ScoreTests& r) {
  marker_dosage_option::GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, 0, u, w.genotype_score, counts, &w.genotype_code);
  const int32_t scored = counts[0] + counts[1] + counts[2];
  if (counts[0] == scored || counts[2] == scored) {
    std::fill(w.minor_allele_count.begin(), w.minor_allele_count.end(), 0);
    return write_skip_row(u, w, r);
  }
  if (w.tally.usable())
    w.tally.count(u, w.minor_allele_count);
  else
    minor_tally_option::count_minor_alleles(u, w.genotype_code, w.minor_allele_count);
  if (cfg.debug_mode != 0) write_count_row(msg::Route::SummaryOnly, u, w.minor_allele_count);
  const auto c = static_cast<std::size_t>(w.batch_size);
  std::vector<bool>& skip_trait = w.batch_skip_trait[c];
  int32_t skipped_traits = 0;
  for (int32_t t = 0; t < w.traits; ++t) {
    skip_trait[static_cast<std::size_t>(t)] = w.minor_allele_count[static_cast<std::size_t>(t)] < cfg.min_minor_allele_count;
    if (skip_trait[static_cast<std::size_t>(t)]) ++skipped_traits;
  }
  if (skipped_traits == w.traits) return write_skip_row(u, w, r);
  w.batch_snp[c] = u;
  for (int32_t i = 1; i <= cfg.people; ++i) w.batch_genotype(i - 1, w.batch_size) = w.genotype_score(i);
  if (++w.batch_size == family_scan_kernel::batch_snps) test_batch(w, n_inverse, r);
}

}  // namespace

bool run_score_tests(rng_draws::WichmannHill& stream, const FArray<double, 1>& null_par,
                     const FArray<double, 2>& null_mean_fisher_inverse, ScoreTests& result) {
  const int32_t traits = cfg.quantitative_traits;
  const auto p = static_cast<int32_t>(null_mean_fisher_inverse.size(1));
  int32_t largest = 1;
  int32_t largest_batched = 0;
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const int32_t n = sd.pedigree_summary(k).observations;
    largest = std::max(largest, n);
    if (n >= family_scan_kernel::large_pedigree) largest_batched = std::max(largest_batched, n);
  }
  const auto batch = static_cast<std::size_t>(family_scan_kernel::batch_snps);
  ScoreWork w{traits,
              p,
              FArray<double, 1>(cfg.people),
              FArray<int32_t, 1>(cfg.people),
              std::vector<int32_t>(static_cast<std::size_t>(traits), 0),
              {},
              std::vector<int32_t>(batch, 0),
              std::vector<std::vector<bool>>(batch, std::vector<bool>(static_cast<std::size_t>(traits), false)),
              std::vector<family_scan_kernel::SnpSums>(batch, family_scan_kernel::SnpSums(traits, p, largest)),
              Eigen::MatrixXd(cfg.people, family_scan_kernel::batch_snps),
              family_scan_kernel::BatchWork(largest_batched, traits),
              0,
              FArray<double, 2>(traits + 1, traits + 1)};
  w.pedigree.reserve(static_cast<std::size_t>(cfg.pedigrees));
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) w.pedigree.push_back(pedigree_terms(null_par, k, traits, p));

  // A SNP that is not scanned keeps the p-value of a skipped one: it sorts last and is never reported.
  const SnpRange snps = scanned_snps();
  result.score_pvalue.allocate(snps.last);
  result.sort_key.allocate(snps.last);
  for (double& p_value : result.score_pvalue) p_value = 2.0;
  result.skipped_snps = 0;
  if (cfg.debug_mode != 0)
    msg::write(msg::Route::SummaryOnly, {"  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});
  for (const int32_t u : snps) screen_snp(stream, u, null_mean_fisher_inverse, w, result);
  test_batch(w, null_mean_fisher_inverse, result);

  if (result.skipped_snps > 0)
    msg::write(msg::Route::OutputOnly,
               {msg::cat(" A TOTAL OF ", msg::int_text(result.skipped_snps), " SNPS HAVE BEEN SKIPPED"),
                " DUE TO THEIR LOW MINOR ALLELE COUNTS."});
  if (result.skipped_snps >= cfg.total_snps) {
    msg::write(msg::Route::Standard, {" *** ERROR *** NO SNPS WERE ANALYZED BECAUSE THE MINOR ALLELE COUNT",
                                      " AT EVERY SNP WAS TOO LOW.", msg::terminated});
    return false;
  }
  tools::key_sort_reals(result.score_pvalue, result.sort_key);
  return true;
}

}  // namespace parlix::family_scan_option
