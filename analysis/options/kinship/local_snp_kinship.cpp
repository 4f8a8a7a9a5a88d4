/*
 * Turns the genotype matches of each typed pair into a track of kinship states along every
 * chromosome that holds a focal SNP, and samples it there. One LocalKinships object serves the
 * whole run: it loads a pedigree's codes, then solves each pair chromosome by chromosome through
 * running sums, windowed losses, the opposite homozygote rule and dynamic programming. Its work
 * arrays are overwritten by each solve, so it can handle only one pair at a time. Set 0 must hold
 * the pedigree kinships beforehand, because pairs with an untyped member copy them.
 */
#include "options/kinship/local_snp_kinship.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/snp_genotypes.h"
#include "model/mouse.h"
#include "options/kinship/snp_pair_sums.h"

namespace parlix::dense_relatedness_option {
namespace {

// Both arrays are indexed by state number less 1 and must stay in step: each weight is 4 times the
// kinship in the same place.
constexpr std::array<double, 4> state_weight = {0.0, 1.0, 2.0, 4.0};
constexpr std::array<double, 4> state_kinship = {0.0, 0.25, 0.5, 1.0};
// The loss that leaves only state 0 affordable between close opposite homozygotes.
constexpr double forbidden_loss = 1.7976931348623158e307;
// Measured in base pairs, and inclusive: a gap of exactly this length still counts as close.
constexpr int64_t opposite_homozygote_span = 1000000;

// A run of SNP numbers, both ends included.
struct Chromosome {
  int32_t first;
  int32_t last;
};

// The chromosomes of the SNPs read as runs of SNPs from each SNP with chromosome_start set; SNPs
// before the first start belong to none. A range that leaves SNPs out before it starts a run at
// its first SNP, as a study cut to the range would.
std::vector<Chromosome> chromosomes() {
  const SnpRange read = snps_read();
  std::vector<Chromosome> runs;
  for (const int32_t l : read) {
    // A range starting at SNP 1 needs no forced start, so there the chromosome_start flag alone
    // decides.
    const bool cut_start = l == read.first && l > 1;
    if (!cut_start && sd.snp_locus(l).chromosome_start == 0) continue;
    // Each run is opened to the end of the range and cut back when the next start appears: starts
    // at 1 and 61 in a range 1..100 give 1..60 and 61..100.
    if (!runs.empty()) runs.back().last = l - 1;
    runs.push_back({l, read.last});
  }
  return runs;
}

// The focal SNP of kinship set s: flanking_snps after the first SNP read, then every
// snp_sampling_increment SNPs while within the SNPs read.
int32_t focal_snp(int32_t s) {
  // With first SNP 1, 5 flanking SNPs and an increment of 10, sets 1, 2, 3 fall on SNPs 6, 16, 26.
  // The increment must be above 0, or the loops that step through focal SNPs would not end.
  return snps_read().first + cfg.flanking_snps + (s - 1) * cfg.snp_sampling_increment;
}

// The per-run tables and the per-pair work arrays, sized once for the longest chromosome.
class LocalKinships {
 public:
  LocalKinships() : chromosomes_(chromosomes()) {
    const double tuning = cfg.tuning_constant(2);
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b) {
        // The cost grows with the square of the jump and is 0 for staying: with a tuning constant
        // of 3, going from weight 0 to 1 costs 3 and from 2 to 4 costs 12.
        const double d = state_weight[a] - state_weight[b];
        penalty_[a * 4 + b] = d * d * tuning;
      }
    // One element more than there are SNPs, so that the 1-based SNP number is the index and
    // element 0 stays unused.
    homo_.resize(static_cast<std::size_t>(cfg.binary_snps) + 1);
    het_.resize(homo_.size());
    for (int32_t l = 1; l <= cfg.binary_snps; ++l) {
      // Frequencies of 0 and 1 included: homo 4 and het 0, so such a SNP adds nothing.
      const double p = sd.snp_locus(l).allele1_frequency;
      // This is the match score expected by chance and het_ the room left up to 4: a frequency of
      // 0.5 gives 2 and 2, a frequency of 0.9 gives 3.28 and 0.72.
      homo_[static_cast<std::size_t>(l)] = 4.0 * ((1.0 - p) * (1.0 - p) + p * p);
      het_[static_cast<std::size_t>(l)] = 4.0 - homo_[static_cast<std::size_t>(l)];
    }
    std::size_t longest = 0;
    for (const Chromosome& c : chromosomes_)
      longest = std::max(longest, static_cast<std::size_t>(c.last - c.first + 1));
    // The extra element holds the empty sum before a chromosome's first SNP.
    sum_matches_.resize(longest + 1);
    sum_het_.resize(longest + 1);
    loss_.resize(4 * longest);
    solution_.resize(longest);
    fetched_.resize(static_cast<std::size_t>(cfg.binary_snps));
  }

  // The codes of the typed members of pedigree p, one byte per SNP, fetched once per member.
  void load_pedigree(int32_t p) {
    const int32_t first = sd.pedigree_start(p);
    const auto n = static_cast<std::size_t>(sd.pedigree_twin_finish(p) - first + 1);
    const auto snps = static_cast<std::size_t>(cfg.binary_snps);
    // Code 3 marks a missing genotype, so an untyped member's row reads as missing throughout. The
    // assignment also clears the codes of the previous pedigree.
    codes_.assign(n * snps, 3);
    for (std::size_t v = 0; v < n; ++v) {
      const int32_t i = first + static_cast<int32_t>(v);
      if (sd.person(i).typed_at_snps != 1) continue;
      analysis_support::fetch_snp_genotypes_by_person(i, fetched_);
      for (std::size_t l = 0; l < snps; ++l) codes_[v * snps + l] = static_cast<uint8_t>(fetched_[l] & 3);
    }
  }

  // Sets 1.. of the pair (i, j) at q of pedigree p, both typed.
  void typed_pair(int32_t p, int32_t i, int32_t j, int64_t q) {
    const int32_t first_member = sd.pedigree_start(p);
    const auto snps = static_cast<std::size_t>(cfg.binary_snps);
    const uint8_t* a = codes_.data() + static_cast<std::size_t>(i - first_member) * snps - 1;  // a[l], l 1-based
    const uint8_t* b = codes_.data() + static_cast<std::size_t>(j - first_member) * snps - 1;
    // f and s move together over all chromosomes, so a set number keeps its focal SNP even where
    // chromosomes are passed over.
    int32_t f = focal_snp(1);
    int32_t s = 1;
    for (const Chromosome& c : chromosomes_) {
      if (c.last < f) continue;
      // Focal SNPs before this chromosome (before the first start) get no state.
      while (f < c.first) {
        f += cfg.snp_sampling_increment;
        ++s;
      }
      // The increment can step right over a short chromosome. It is then not solved, and the same
      // f is tried on the next one.
      if (f > c.last) continue;
      solve_chromosome(c, a, b);
      for (; f <= c.last; f += cfg.snp_sampling_increment, ++s) {
        int32_t state = solution_[static_cast<std::size_t>(f - c.first)];
        // States 1 and 2 would give a person a kinship of 0 or 0.25 with themselves, so they are
        // raised to state 3, which is 0.5.
        if (i == j && state < 3) state = 3;
        // The table must already hold a set for each focal SNP reached here, as s is not checked
        // against its size.
        sd.kinship_coefficient(p, s).values(q) = state_kinship[static_cast<std::size_t>(state - 1)];
      }
    }
  }

 private:
  void solve_chromosome(const Chromosome& c, const uint8_t* a, const uint8_t* b) {
    const int32_t m = c.last - c.first + 1;
    const int32_t flank = cfg.flanking_snps;
    // Running sums, index t = l - first + 1 (0 before the first SNP).
    sum_matches_[0] = 0.0;
    sum_het_[0] = 0.0;
    for (int32_t l = c.first; l <= c.last; ++l) {
      const auto t = static_cast<std::size_t>(l - c.first + 1);
      const unsigned x = a[l];
      const unsigned y = b[l];
      // A SNP missing in either person repeats the previous sums, so it adds to neither the
      // numerator nor the denominator of a window.
      if (x == 3 || y == 3) {
        sum_matches_[t] = sum_matches_[t - 1];
        sum_het_[t] = sum_het_[t - 1];
      } else {
        sum_matches_[t] = sum_matches_[t - 1] + (allele_matches[x][y] - homo_[static_cast<std::size_t>(l)]);
        sum_het_[t] = sum_het_[t - 1] + het_[static_cast<std::size_t>(l)];
      }
    }
    for (int32_t l = c.first; l <= c.last; ++l) {
      // lo is the sum just before the window and hi the sum at its end: on a chromosome starting
      // at SNP 1, l = 10 with 2 flanking SNPs gives 7 and 12, which covers SNPs 8..12.
      const auto lo = static_cast<std::size_t>(std::max(c.first, l - flank) - c.first);
      const auto hi = static_cast<std::size_t>(std::min(c.last, l + flank) - c.first + 1);
      const double den = sum_het_[hi] - sum_het_[lo];
      // Matching at 4 where 2 is expected and het is 2 gives e = 4, the top weight. A window
      // without information gives 0, which favours state 0. The estimate can fall below 0 when
      // there are fewer matches than chance predicts.
      const double e = den > 0.0 ? 4.0 * (sum_matches_[hi] - sum_matches_[lo]) / den : 0.0;
      double* loss = loss_.data() + 4 * static_cast<std::size_t>(l - c.first);
      // For e = 1.2 the losses are 1.44, 0.04, 0.64 and 7.84, so taken alone this SNP would choose
      // the second state.
      for (std::size_t w = 0; w < 4; ++w) loss[w] = (state_weight[w] - e) * (state_weight[w] - e);
    }
    // This must follow the loss loop, which would overwrite the forbidden entries, and come before
    // the solve that reads them.
    forbid_between_close_opposite_homozygotes(c, a, b);
    int32_t extra = 0;
    // The spans are cut to this chromosome's m SNPs because the arrays are sized for the longest
    // one and hold old values beyond that.
    mouse::penalized_dynamic_programming(4, m, std::span<const double>(loss_.data(), 4 * static_cast<std::size_t>(m)),
                                         penalty_, extra,
                                         std::span<int32_t>(solution_.data(), static_cast<std::size_t>(m)), workspace_);
  }

  // Walks from one opposite homozygote to the next and judges each neighbouring couple by its own
  // gap. With opposites at SNPs 10, 14 and 30, the stretches 10..14 and 14..30 are tested
  // separately, and both end SNPs are included. State 0 keeps its ordinary loss.
  void forbid_between_close_opposite_homozygotes(const Chromosome& c, const uint8_t* a, const uint8_t* b) {
    const auto opposite = [&](int32_t l) { return allele_matches[a[l]][b[l]] == 0; };
    int32_t from = c.first;
    while (from <= c.last && !opposite(from)) ++from;
    while (from < c.last) {
      int32_t to = from + 1;
      while (to <= c.last && !opposite(to)) ++to;
      if (to > c.last) return;
      if (static_cast<int64_t>(sd.snp_locus(to).position) - sd.snp_locus(from).position <= opposite_homozygote_span)
        for (int32_t l = from; l <= to; ++l)
          for (std::size_t w = 1; w < 4; ++w) loss_[4 * static_cast<std::size_t>(l - c.first) + w] = forbidden_loss;
      // The end of one stretch starts the next, so a chain of close opposites is covered without a
      // break.
      from = to;
    }
  }

  std::vector<Chromosome> chromosomes_;
  std::array<double, 16> penalty_{};
  std::vector<double> homo_;
  std::vector<double> het_;
  std::vector<double> sum_matches_;
  std::vector<double> sum_het_;
  std::vector<double> loss_;
  std::vector<int32_t> solution_;
  std::vector<int32_t> fetched_;
  // One row of binary_snps bytes per member of the loaded pedigree, in person order.
  std::vector<uint8_t> codes_;
  mouse::DynamicProgrammingWorkspace workspace_;
};

void write_summary_tables(int32_t sets) {
  msg::write(msg::Route::SummaryOnly,
             {"              SNP-BASED LOCAL KINSHIP ESTIMATES FOR EACH PEDIGREE",
              "                   AT ALL PAIRS OF INDIVIDUALS WITH SNP DATA",
              "               AND AT " + msg::int_text(sets, "(I8)") + " SNPS, EVENLY SPACED " +
                  msg::int_text(cfg.snp_sampling_increment, "(I8)") + " SNPS APART.",
              " "});
  for (int32_t s = 1; s <= sets; ++s) {
    const int32_t f = focal_snp(s);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const int32_t first = sd.pedigree_start(p);
      const int32_t last = sd.pedigree_twin_finish(p);
      // A pedigree of one member gets no table, nor does a set whose focal SNP lies past the SNPs
      // read. Their vectors are still released below.
      if (f <= snps_read().last && last > first) {
        msg::write(msg::Route::SummaryOnly, {"   SNP           PEDIGREE          INDIVIDUALS       LOCAL KINSHIP",
                                             "   NUMBER     NUMBER   NAME      FIRST     SECOND     COEFFICIENT", " "});
        const FArray<double, 1>& values = sd.kinship_coefficient(p, s).values;
        for (int32_t i = first; i <= last; ++i)
          for (int32_t j = first; j <= i; ++j) {
            const person_type& x = sd.person(i);
            const person_type& y = sd.person(j);
            if (x.typed_at_snps != 1 || y.typed_at_snps != 1) continue;
            (void)fmt::write(summary_unit, "(I8,4X,I8,2X,A8,3X,A8,2X,A8,4X,F8.5)",
                             {int64_t{f}, int64_t{p}, x.pedigree_name.view(), x.name.view(), y.name.view(),
                              values(tools::locate_vector_index(i, j, first - 1))});
          }
        (void)fmt::write(summary_unit, "(A)", {" "});
      }
      sd.kinship_coefficient(p, s).values.deallocate();
    }
  }
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) sd.kinship_coefficient(p, 0).values.deallocate();
}

}  // namespace

bool local_snp_kinships(int32_t sets) {
  try {
    // Built inside the try block, because its constructor and load_pedigree both allocate.
    LocalKinships model;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const int32_t first = sd.pedigree_start(p);
      model.load_pedigree(p);
      for (int32_t i = first; i <= sd.pedigree_twin_finish(p); ++i) {
        for (int32_t j = first; j <= i; ++j) {
          const int64_t q = tools::locate_vector_index(i, j, first - 1);
          if (sd.person(i).typed_at_snps == 1 && sd.person(j).typed_at_snps == 1) {
            model.typed_pair(p, i, j, q);
          } else {
            // An untyped member gives no matches to work from, so the pedigree value fills all
            // sets and the pair stays usable at each of them.
            const double pedigree_kinship = sd.kinship_coefficient(p, 0).values(q);
            for (int32_t s = 1; s <= sets; ++s) sd.kinship_coefficient(p, s).values(q) = pedigree_kinship;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("LOCAL KINSHIP WORK ARRAYS", true);
    return false;
  }
  // With fisher_option 1 nothing is written or released, and the filled sets stay in the table.
  if (cfg.fisher_option != 1) write_summary_tables(sets);
  return true;
}

void write_focal_snp_table() {
  msg::write(msg::Route::Standard, {" THE SUMMARY FILE CONTAINS THE SNP-BASED LOCAL KINSHIP COEFFICIENTS."});
  msg::write(msg::Route::Standard, {" CORRESPONDENCE BETWEEN SNP NUMBER USED IN SUMMARY FILE AND SNP NAME:"});
  msg::write(msg::Route::OutputOnly, {"    SNP       SNP              CHR          BASE PAIR",
                                      "   NUMBER     NAME             NAME          POSITION", " "});
  // The count of sets is not passed in; the loop ends at the first focal SNP beyond the SNPs read.
  for (int32_t s = 1; focal_snp(s) <= snps_read().last; ++s) {
    const snp_locus_type& snp = sd.snp_locus(focal_snp(s));
    (void)fmt::write(output_unit, "(I8,6X,A16,1X,A8,2X,I12)",
                     {int64_t{focal_snp(s)}, snp.name.view(), snp.chromosome.view(), int64_t{snp.position}});
  }
}

}  // namespace parlix::dense_relatedness_option
