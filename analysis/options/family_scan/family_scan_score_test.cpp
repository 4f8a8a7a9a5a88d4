#include "options/family_scan/family_scan_score_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engines/frame_values.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/family_scan_kernel.h"
#include "options/family_scan/marker_dosage_option.h"
#include "options/family_scan/minor_tally_option.h"
#include "probability/prob_dists.h"

namespace parlix::family_scan_option {
namespace {

constexpr double information_floor = 1.0e-10;

constexpr int32_t batch_snps = family_scan_kernel::batch_snps;
// Batches of score tests per worker in a block of SNPs: enough that handing them out pays.
constexpr int32_t batches_per_worker = 4;

// What every worker reads and none writes: the sizes, every pedigree's fixed terms, N, the masks
// of the minor-allele counts and, where the null model reads its traits decorrelated, the map of
// the frame's SNP effects to those of the traits (T⁻¹, empty otherwise).
struct ScanTerms {
  int32_t traits = 0;
  int32_t p = 0;
  std::vector<family_scan_kernel::PedigreeTerms> pedigree;
  const FArray<double, 2>& n_inverse;
  minor_tally_option::MinorAlleleTally tally{};
  bool large_pedigrees = false;  // some pedigree is taken a batch at a time
  Eigen::MatrixXd to_traits;
};

// T⁻¹ of a frame that decorrelates the traits (the frame's SNP effects are T⁻¹ times the traits'),
// or an empty matrix where the frame reads each trait apart.
Eigen::MatrixXd frame_to_traits(const scoring_engine::ScoringModel& model) {
  const std::vector<double>& lean = model.data_frame.lean;
  if (std::none_of(lean.begin(), lean.end(), [](double x) { return x != 0.0; })) return {};
  const Eigen::MatrixXd scale = scoring_engine::frame_scale(model.data_frame, model.traits);
  return scale.triangularView<Eigen::Lower>().solve(Eigen::MatrixXd::Identity(model.traits, model.traits));
}

// One worker's arrays, sized once: a SNP's genotype scores and codes while it is screened, and a
// batch's genotype scores, sums and tableau while the batch is tested.
struct WorkerSpace {
  FArray<double, 1> genotype_score;
  FArray<int32_t, 1> genotype_code;
  Eigen::MatrixXd batch_genotype;  // people x batch_snps, filled when some pedigree is large
  std::vector<family_scan_kernel::SnpSums> sums;
  family_scan_kernel::BatchWork batch_work;
  FArray<double, 2> scoretableau_m;
};

// Up to batch_snps SNPs tested together: per column the SNP, its genotype scores (a byte a
// person: -1, 0, +1, or 2 when not scored) and a flag per trait it leaves out.
struct Batch {
  std::vector<int32_t> snp;
  std::vector<const int8_t*> genotype;
  std::vector<uint8_t> skip_trait;  // traits per column
  int32_t size() const { return static_cast<int32_t>(snp.size()); }
  void clear() {
    snp.clear();
    genotype.clear();
    skip_trait.clear();
  }
};

// A block of consecutive SNPs screened at once: per SNP its genotype scores, minor-allele counts,
// traits left out and outcome.
enum class Outcome : uint8_t { tested, one_homozygote, low_counts };
struct Block {
  int32_t first = 0;
  int32_t count = 0;
  std::vector<int8_t> genotype;      // people per SNP
  std::vector<int32_t> minor_count;  // traits per SNP
  std::vector<uint8_t> skip_trait;   // traits per SNP
  std::vector<Outcome> outcome;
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

void write_skip_row(int32_t u, const std::vector<int32_t>& counts, ScoreTests& r) {
  r.score_pvalue(u) = 2.0;
  if (++r.skipped_snps == 1)
    msg::write(msg::Route::OutputOnly, {" DURING ANALYSIS THE FOLLOWING SNPS HAVE BEEN SKIPPED",
                                        " DUE TO THEIR LOW MINOR ALLELE COUNTS.",
                                        "  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});
  write_count_row(msg::Route::OutputOnly, u, counts);
}

// Pedigree k's terms from its swept tableau S (-V^-1 bordered by V^-1 r) and mean derivatives
// D: V^-1, V^-1 r and D V^-1, under the t model times the pedigree's mean and score factors. An
// observation that is a combination of the frame's traits (`values`) enters once per trait of it,
// with its weight: its SNP design is the genotype score times that weight on each of their SNP
// effects, so the terms are A V^-1 A', A V^-1 r and D V^-1 A' with A the weights.
family_scan_kernel::PedigreeTerms pedigree_terms(const FArray<double, 1>& null_par, int32_t k, int32_t traits,
                                                 int32_t p, const family_scan_prep_option::ObservationValues& values) {
  const pedigree_summary_type& summary = sd.pedigree_summary(k);
  const int32_t n = summary.observations;
  family_scan_kernel::PedigreeTerms terms;
  std::vector<int32_t> of;    // the observation of each entry
  std::vector<double> weight;  // and its weight there
  int32_t y = 0;
  for (int32_t i = sd.pedigree_start(k); i <= sd.pedigree_twin_finish(k); ++i)
    for (int32_t t = 1; t <= traits; ++t) {
      if (summary.trait_missing(t, i)) continue;
      const scoring_engine::FrameValue* value = values[static_cast<std::size_t>(y)];
      const std::pair<int32_t, double> own{t, 1.0};
      for (const auto& [u, g] : value != nullptr ? std::span(value->along) : std::span(&own, 1)) {
        terms.person.push_back(std::abs(sd.perm_proband(i)) - 1);
        terms.trait.push_back(u - 1);
        of.push_back(y);
        weight.push_back(g);
      }
      ++y;
    }
  if (n == 0) return terms;
  const FArray<double, 2>& s = summary.swept_tableau;
  double mean_factor = 1.0;
  double score_factor = 1.0;
  if (cfg.multivariate_normal != 1) {
    const double nu = null_par(null_par.size());
    mean_factor = (n + nu) / (n + nu + 2.0);
    score_factor = (n + nu) / (nu - s(n + 1, n + 1));
  }
  const auto entries = static_cast<int32_t>(of.size());
  const auto at = [&of](int32_t e) { return of[static_cast<std::size_t>(e)] + 1; };
  const auto w = [&weight](int32_t e) { return weight[static_cast<std::size_t>(e)]; };
  terms.v_inverse.resize(entries, entries);
  terms.border.resize(entries);
  for (int32_t b = 0; b < entries; ++b) {
    for (int32_t a = 0; a < entries; ++a) terms.v_inverse(a, b) = -s(at(a), at(b)) * mean_factor * w(a) * w(b);
    terms.border(b) = s(at(b), n + 1) * score_factor * w(b);
  }
  Eigen::MatrixXd d(p, n);
  for (int32_t b = 0; b < n; ++b)
    for (int32_t a = 0; a < p; ++a) d(a, b) = summary.mean_derivative(a + 1, b + 1);
  Eigen::MatrixXd spread = Eigen::MatrixXd::Zero(n, entries);  // A'
  for (int32_t e = 0; e < entries; ++e) spread(at(e) - 1, e) = w(e);
  Eigen::MatrixXd v_inverse(n, n);
  for (int32_t b = 0; b < n; ++b)
    for (int32_t a = 0; a < n; ++a) v_inverse(a, b) = -s(a + 1, b + 1) * mean_factor;
  terms.weighted_derivative.noalias() = d * v_inverse * spread;
  family_scan_kernel::factor_for_batches(terms);
  return terms;
}

// The statistic of the kept traits and its degrees of freedom, from the summed terms.
double efficient_statistic(const ScanTerms& terms, WorkerSpace& space, const family_scan_kernel::SnpSums& sums,
                           const uint8_t* skip_trait, int32_t& df) {
  const int32_t traits = terms.traits;
  FArray<double, 2>& m = space.scoretableau_m;
  for (int32_t t = 1; t <= traits; ++t)
    for (int32_t l = 1; l <= traits; ++l) {
      double wnw = 0.0;
      for (int32_t a = 1; a <= terms.p; ++a)
        for (int32_t b = 1; b <= terms.p; ++b)
          wnw += sums.w(a - 1, t - 1) * terms.n_inverse(a, b) * sums.w(b - 1, l - 1);
      m(t, l) = sums.q(t - 1, l - 1) - wnw;
    }
  for (int32_t t = 1; t <= traits; ++t) {
    m(t, traits + 1) = sums.score(t - 1);
    m(traits + 1, t) = 0.0;
  }
  m(traits + 1, traits + 1) = 0.0;
  // The SNP effects of the frame's traits test every trait's together; the traits kept apart are
  // tested on their own effects, the score and information taken to them: U = T⁻ᵀU′, I = T⁻ᵀI′T⁻¹.
  if (terms.to_traits.size() > 0 && std::any_of(skip_trait, skip_trait + traits, [](uint8_t x) { return x != 0; })) {
    Eigen::MatrixXd frame(traits + 1, traits + 1);
    for (int32_t t = 1; t <= traits + 1; ++t)
      for (int32_t l = 1; l <= traits + 1; ++l) frame(t - 1, l - 1) = m(t, l);
    const Eigen::MatrixXd& back = terms.to_traits;
    const Eigen::MatrixXd own_information = back.transpose() * frame.topLeftCorner(traits, traits) * back;
    const Eigen::VectorXd own_score = back.transpose() * frame.col(traits).head(traits);
    for (int32_t t = 1; t <= traits; ++t) {
      for (int32_t l = 1; l <= traits; ++l) m(t, l) = own_information(t - 1, l - 1);
      m(t, traits + 1) = own_score(t - 1);
    }
  }
  df = 0;
  for (int32_t t = 1; t <= traits; ++t) {
    if (skip_trait[t - 1] != 0) continue;
    ++df;
    if (!(m(t, t) >= information_floor)) m(t, t) = information_floor;
    linear_algebra::half_sweep(m, t, false);
  }
  return -m(traits + 1, traits + 1);
}

// Tests the SNPs of the batch: the small pedigrees SNP by SNP, the large ones by dense products.
// Writes the SNPs' p-values and nothing else outside `space`.
void test_batch(const ScanTerms& terms, WorkerSpace& space, const Batch& batch, ScoreTests& r) {
  const int32_t snps = batch.size();
  for (int32_t j = 0; terms.large_pedigrees && j < snps; ++j) {
    const int8_t* genotype = batch.genotype[static_cast<std::size_t>(j)];
    double* column = space.batch_genotype.col(j).data();
    for (int32_t i = 0; i < cfg.people; ++i) column[i] = genotype[i];
  }
  const std::span<family_scan_kernel::SnpSums> sums(space.sums.data(), static_cast<std::size_t>(snps));
  for (family_scan_kernel::SnpSums& s : sums) s.clear();
  for (const family_scan_kernel::PedigreeTerms& pedigree : terms.pedigree) {
    if (std::ssize(pedigree.person) >= family_scan_kernel::large_pedigree) {
      family_scan_kernel::add_pedigree_batch(pedigree, space.batch_genotype, snps, space.batch_work, sums);
      continue;
    }
    for (int32_t j = 0; j < snps; ++j)
      family_scan_kernel::add_pedigree(pedigree, batch.genotype[static_cast<std::size_t>(j)],
                                       sums[static_cast<std::size_t>(j)]);
  }
  for (int32_t j = 0; j < snps; ++j) {
    int32_t df = 0;
    const auto c = static_cast<std::size_t>(j);
    const uint8_t* skip_trait = batch.skip_trait.data() + c * static_cast<std::size_t>(terms.traits);
    const double statistic = efficient_statistic(terms, space, sums[c], skip_trait, df);
    r.score_pvalue(batch.snp[c]) = prob_dists::chisquare_tail(statistic, df);
  }
}

// Screens SNP number `b` of the block: its genotype scores, minor-allele counts, the traits it
// leaves out and whether it is tested. Its fill-ins were drawn before, so the fetch draws nothing.
void screen_snp(rng_draws::WichmannHill& stream, const ScanTerms& terms, WorkerSpace& space, Block& block,
                int32_t b) {
  const int32_t u = block.first + b;
  const auto traits = static_cast<std::size_t>(terms.traits);
  const auto at = static_cast<std::size_t>(b);
  const std::span<int32_t> minor_count(block.minor_count.data() + at * traits, traits);
  uint8_t* skip_trait = block.skip_trait.data() + at * traits;
  marker_dosage_option::GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, 0, u, space.genotype_score, counts, &space.genotype_code);
  const int32_t scored = counts[0] + counts[1] + counts[2];
  if (counts[0] == scored || counts[2] == scored) {
    std::fill(minor_count.begin(), minor_count.end(), 0);
    block.outcome[at] = Outcome::one_homozygote;
    return;
  }
  if (terms.tally.usable())
    terms.tally.count(u, minor_count);
  else
    minor_tally_option::count_minor_alleles(u, space.genotype_code, minor_count);
  std::size_t skipped_traits = 0;
  for (std::size_t t = 0; t < traits; ++t) {
    skip_trait[t] = minor_count[t] < cfg.min_minor_allele_count ? 1 : 0;
    skipped_traits += skip_trait[t];
  }
  if (skipped_traits == traits) {
    block.outcome[at] = Outcome::low_counts;
    return;
  }
  block.outcome[at] = Outcome::tested;
  int8_t* genotype = block.genotype.data() + at * static_cast<std::size_t>(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) genotype[i - 1] = static_cast<int8_t>(space.genotype_score(i));
}

// In SNP order: the skip rows and debug counts of the block's SNPs, and its tested SNPs appended to
// the batches, the last of which (`batches` is never empty) may be open.
void gather_block(const ScanTerms& terms, const Block& block, std::vector<Batch>& batches, int32_t& open,
                  ScoreTests& r, std::vector<int32_t>& counts) {
  const auto traits = static_cast<std::size_t>(terms.traits);
  for (int32_t b = 0; b < block.count; ++b) {
    const int32_t u = block.first + b;
    const auto at = static_cast<std::size_t>(b);
    std::copy_n(block.minor_count.begin() + static_cast<std::ptrdiff_t>(at * traits), traits, counts.begin());
    if (block.outcome[at] != Outcome::one_homozygote && cfg.debug_mode != 0)
      write_count_row(msg::Route::SummaryOnly, u, counts);
    if (block.outcome[at] != Outcome::tested) {
      write_skip_row(u, counts, r);
      continue;
    }
    if (batches[static_cast<std::size_t>(open)].size() == batch_snps) {
      if (++open == std::ssize(batches)) batches.emplace_back();
      batches[static_cast<std::size_t>(open)].clear();
    }
    Batch& batch = batches[static_cast<std::size_t>(open)];
    batch.snp.push_back(u);
    batch.genotype.push_back(block.genotype.data() + at * static_cast<std::size_t>(cfg.people));
    const auto first = block.skip_trait.begin() + static_cast<std::ptrdiff_t>(at * traits);
    batch.skip_trait.insert(batch.skip_trait.end(), first, first + static_cast<std::ptrdiff_t>(traits));
  }
}

}  // namespace

bool run_score_tests(rng_draws::WichmannHill& stream, const scoring_engine::ScoringModel& model,
                     const FArray<double, 1>& null_par, const FArray<double, 2>& null_mean_fisher_inverse,
                     const family_scan_prep_option::FrameObservations& observations, ScoreTests& result) {
  const int32_t traits = cfg.quantitative_traits;
  const auto p = static_cast<int32_t>(null_mean_fisher_inverse.size(1));
  int32_t largest = 1;
  int32_t largest_batched = 0;
  ScanTerms terms{traits, p, {}, null_mean_fisher_inverse};
  terms.pedigree.reserve(static_cast<std::size_t>(cfg.pedigrees));
  for (int32_t k = 1; k <= cfg.pedigrees; ++k)
    terms.pedigree.push_back(
        pedigree_terms(null_par, k, traits, p, observations.values[static_cast<std::size_t>(k - 1)]));
  for (const family_scan_kernel::PedigreeTerms& pedigree : terms.pedigree) {
    const auto n = static_cast<int32_t>(pedigree.person.size());
    largest = std::max(largest, n);
    if (n >= family_scan_kernel::large_pedigree) largest_batched = std::max(largest_batched, n);
  }
  terms.large_pedigrees = largest_batched > 0;
  terms.to_traits = frame_to_traits(model);

  // A SNP that is not scanned keeps the p-value of a skipped one: it sorts last and is never reported.
  const SnpRange snps = scanned_snps();
  result.score_pvalue.allocate(snps.last);
  result.sort_key.allocate(snps.last);
  for (double& p_value : result.score_pvalue) p_value = 2.0;
  result.skipped_snps = 0;
  if (cfg.debug_mode != 0)
    msg::write(msg::Route::SummaryOnly, {"  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});

  // Block by block: the fill-ins drawn in SNP order, the SNPs screened on the threads, their rows
  // written and their batches formed in SNP order, and the full batches tested on the threads. A
  // batch left open at the end of a block takes its genotype scores along in `carry`.
  const int32_t workers = threads::workers_for(int64_t{snps.count()} / batch_snps + 1);
  const int32_t block_snps = batch_snps * batches_per_worker * workers;
  const auto people = static_cast<std::size_t>(cfg.people);
  const auto per_trait = static_cast<std::size_t>(traits);
  std::vector<WorkerSpace> spaces;
  spaces.reserve(static_cast<std::size_t>(workers));
  for (int32_t k = 0; k < workers; ++k)
    spaces.push_back({FArray<double, 1>(cfg.people), FArray<int32_t, 1>(cfg.people),
                      Eigen::MatrixXd(terms.large_pedigrees ? cfg.people : 0, batch_snps),
                      std::vector<family_scan_kernel::SnpSums>(static_cast<std::size_t>(batch_snps),
                                                               family_scan_kernel::SnpSums(traits, p, largest)),
                      family_scan_kernel::BatchWork(largest_batched, traits), FArray<double, 2>(traits + 1, traits + 1)});
  Block block;
  block.genotype.resize(people * static_cast<std::size_t>(block_snps));
  block.minor_count.resize(per_trait * static_cast<std::size_t>(block_snps));
  block.skip_trait.resize(per_trait * static_cast<std::size_t>(block_snps));
  block.outcome.resize(static_cast<std::size_t>(block_snps));
  std::vector<int8_t> carry(people * static_cast<std::size_t>(batch_snps));
  std::vector<Batch> batches(1);
  std::vector<int32_t> counts(per_trait, 0);
  const marker_dosage_option::FillInDrawer drawer;
  for (int32_t first = snps.first; first <= snps.last; first += block_snps) {
    block.first = first;
    block.count = std::min(block_snps, snps.last - first + 1);
    for (int32_t u = first; u < first + block.count; ++u) drawer.draw(stream, u);
    const int64_t chunks = (block.count + batch_snps - 1) / batch_snps;
    threads::parallel_for(chunks, [&](int64_t chunk, int32_t worker) {
      const auto begin = static_cast<int32_t>(chunk) * batch_snps;
      const int32_t end = std::min(block.count, begin + batch_snps);
      for (int32_t b = begin; b < end; ++b) screen_snp(stream, terms, spaces[static_cast<std::size_t>(worker)], block, b);
    });
    int32_t open = 0;
    gather_block(terms, block, batches, open, result, counts);
    const bool last_block = first + block.count > snps.last;
    const int32_t full = last_block || batches[static_cast<std::size_t>(open)].size() == batch_snps ? open + 1 : open;
    threads::parallel_for(full, [&](int64_t k, int32_t worker) {
      test_batch(terms, spaces[static_cast<std::size_t>(worker)], batches[static_cast<std::size_t>(k)], result);
    });
    // The open batch moves to the front, its genotype scores into `carry`.
    Batch& left = batches[static_cast<std::size_t>(open)];
    if (full == open) {
      for (std::size_t j = 0; j < left.genotype.size(); ++j) {
        int8_t* to = carry.data() + j * people;
        if (left.genotype[j] != to) std::copy_n(left.genotype[j], people, to);
        left.genotype[j] = to;
      }
      std::swap(batches[0], left);
    } else {
      batches[0].clear();
    }
  }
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
