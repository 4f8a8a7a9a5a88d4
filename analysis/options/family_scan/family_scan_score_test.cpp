#include "options/family_scan/family_scan_score_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engines/scoring_engine.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/family_scan/marker_dosage_option.h"
#include "options/family_scan/minor_tally_option.h"
#include "probability/prob_dists.h"

namespace parlix::family_scan_option {
namespace {

constexpr double information_floor = 1.0e-10;

// Work arrays of the SNP loop, sized once.
struct ScoreWork {
  int32_t traits = 0;
  int32_t p = 0;
  FArray<double, 1> genotype_score;
  FArray<int32_t, 1> genotype_code;
  std::vector<int32_t> minor_allele_count;
  std::vector<bool> skip_trait;
  FArray<double, 2> q_m;
  FArray<double, 2> v_m;
  FArray<double, 2> w_m;
  FArray<double, 2> scoretableau_m;
  bool t_model = false;
  double nu = 0.0;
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

// Calls add(y, t, x) for every observation y (trait t) of pedigree k whose genotype score x is
// not 0, in observation order.
template <class Add>
void for_each_observation(const ScoreWork& w, int32_t k, Add&& add) {
  const FArray<bool, 2>& missing = sd.pedigree_summary(k).trait_missing;
  int32_t y = 0;
  for (int32_t i = sd.pedigree_start(k); i <= sd.pedigree_twin_finish(k); ++i) {
    const double x = w.genotype_score(std::abs(sd.perm_proband(i)));
    for (int32_t t = 1; t <= w.traits; ++t) {
      if (missing(t, i)) continue;
      ++y;
      if (x != 0.0) add(y, t, x);
    }
  }
}

// Adds one pedigree's terms to q_m, w_m and the score column.
void add_pedigree(ScoreWork& w, int32_t k) {
  const pedigree_summary_type& summary = sd.pedigree_summary(k);
  const int32_t n = summary.observations;
  if (n == 0) return;
  const FArray<double, 2>& s = summary.swept_tableau;
  const int32_t traits = w.traits;
  double mean_factor = 1.0;
  double score_factor = 1.0;
  if (w.t_model) {
    mean_factor = (n + w.nu) / (n + w.nu + 2.0);
    score_factor = (n + w.nu) / (w.nu - s(n + 1, n + 1));
  }
  for (int32_t t = 1; t <= traits; ++t)
    for (int32_t l = 1; l <= n; ++l) w.v_m(l, t) = 0.0;
  // V^-1 G (scaled) from the columns of -V^-1; then G'V^-1 G and the score.
  for_each_observation(w, k, [&](int32_t y, int32_t t, double x) {
    const double xs = x * mean_factor;
    const double* column = s.ptr(1, y);
    double* target = w.v_m.ptr(1, t);
    for (int32_t l = 0; l < n; ++l) target[l] -= column[l] * xs;
  });
  for_each_observation(w, k, [&](int32_t y, int32_t t, double x) {
    for (int32_t l = 1; l <= traits; ++l) w.q_m(t, l) += w.v_m(y, l) * x;
    w.scoretableau_m(t, traits + 1) += s(y, n + 1) * x * score_factor;
  });
  const FArray<double, 2>& d = summary.mean_derivative;
  for (int32_t t = 1; t <= traits; ++t)
    for (int32_t a = 1; a <= w.p; ++a) {
      double sum = 0.0;
      for (int32_t l = 1; l <= n; ++l) sum += d(a, l) * w.v_m(l, t);
      w.w_m(a, t) += sum;
    }
}

// The statistic of the kept traits and its degrees of freedom, from the summed terms.
double efficient_statistic(ScoreWork& w, const FArray<double, 2>& n_inverse, int32_t& df) {
  const int32_t traits = w.traits;
  for (int32_t t = 1; t <= traits; ++t)
    for (int32_t l = 1; l <= traits; ++l) {
      double wnw = 0.0;
      for (int32_t a = 1; a <= w.p; ++a)
        for (int32_t b = 1; b <= w.p; ++b) wnw += w.w_m(a, t) * n_inverse(a, b) * w.w_m(b, l);
      w.scoretableau_m(t, l) = w.q_m(t, l) - wnw;
    }
  w.scoretableau_m(traits + 1, traits + 1) = 0.0;
  df = 0;
  for (int32_t t = 1; t <= traits; ++t) {
    if (w.skip_trait[static_cast<std::size_t>(t - 1)]) continue;
    ++df;
    if (!(w.scoretableau_m(t, t) >= information_floor)) w.scoretableau_m(t, t) = information_floor;
    linear_algebra::half_sweep(w.scoretableau_m, t, false);
  }
  return -w.scoretableau_m(traits + 1, traits + 1);
}

void test_snp(rng_draws::WichmannHill& stream, int32_t u, const FArray<double, 2>& n_inverse, ScoreWork& w,
              ScoreTests& r) {
  marker_dosage_option::GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, 0, u, w.genotype_score, counts, &w.genotype_code);
  const int32_t scored = counts[0] + counts[1] + counts[2];
  if (counts[0] == scored || counts[2] == scored) {
    std::fill(w.minor_allele_count.begin(), w.minor_allele_count.end(), 0);
    return write_skip_row(u, w, r);
  }
  minor_tally_option::count_minor_alleles(u, w.genotype_code, w.minor_allele_count);
  if (cfg.debug_mode != 0) write_count_row(msg::Route::SummaryOnly, u, w.minor_allele_count);
  int32_t skipped_traits = 0;
  for (int32_t t = 0; t < w.traits; ++t) {
    w.skip_trait[static_cast<std::size_t>(t)] = w.minor_allele_count[static_cast<std::size_t>(t)] < cfg.min_minor_allele_count;
    if (w.skip_trait[static_cast<std::size_t>(t)]) ++skipped_traits;
  }
  if (skipped_traits == w.traits) return write_skip_row(u, w, r);
  w.q_m.fill(0.0);
  w.w_m.fill(0.0);
  w.scoretableau_m.fill(0.0);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) add_pedigree(w, k);
  int32_t df = 0;
  const double statistic = efficient_statistic(w, n_inverse, df);
  r.score_pvalue(u) = prob_dists::chisquare_tail(statistic, df);
}

}  // namespace

bool run_score_tests(rng_draws::WichmannHill& stream, const FArray<double, 2>& null_mean_fisher_inverse,
                     ScoreTests& result) {
  ScoreWork w;
  w.traits = cfg.quantitative_traits;
  w.p = static_cast<int32_t>(null_mean_fisher_inverse.size(1));
  w.genotype_score.allocate(cfg.people);
  w.genotype_code.allocate(cfg.people);
  w.minor_allele_count.assign(static_cast<std::size_t>(w.traits), 0);
  w.skip_trait.assign(static_cast<std::size_t>(w.traits), false);
  int32_t largest = 1;
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) largest = std::max(largest, sd.pedigree_summary(k).observations);
  w.q_m.allocate(w.traits, w.traits);
  w.v_m.allocate(largest, w.traits);
  w.w_m.allocate(w.p, w.traits);
  w.scoretableau_m.allocate(w.traits + 1, w.traits + 1);
  w.t_model = cfg.multivariate_normal != 1;
  if (w.t_model) w.nu = scoring_engine::se.par(cfg.parameters);

  result.score_pvalue.allocate(cfg.total_snps);
  result.sort_key.allocate(cfg.total_snps);
  result.skipped_snps = 0;
  if (cfg.debug_mode != 0)
    msg::write(msg::Route::SummaryOnly, {"  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});
  for (int32_t u = 1; u <= cfg.total_snps; ++u) test_snp(stream, u, null_mean_fisher_inverse, w, result);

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
