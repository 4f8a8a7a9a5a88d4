// The window of consecutive SNPs that the imputation option slides along the SNP list: the window
// genotypes of every person, a list of candidate haplotypes over the window with their estimated
// frequencies, and the operations applied at each step (extend the list to a new SNP, estimate
// the frequencies by an EM whose update penalises rare haplotypes, choose a person's genotype at
// the focal SNP, drop rare haplotypes, prune, shift, remove duplicates).
//
// Window positions k = 1..W are bits k - 1 of 64-bit words. A haplotype is one bit string of
// alleles (0 = allele 1, 1 = allele 2). A person's window is three bit strings: the first and the
// second bit of each code (code = 2 x first + second: unphased 0, 1, 2 copies of allele 2 and 3
// missing; phased 2 x maternal + paternal) and the phase flags. The list is kept sorted ascending
// by its bit strings read as binary numbers, position i (the newest) most significant.
//
// Persons whose window rows are equal are estimated once with their count as weight; the ordered
// haplotype pairs that fit a row are listed once per estimate and reused by every EM iteration
// and by the focal choice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace parlix::fill_in_option {

struct WindowSettings {
  int32_t positions = 1;            // W = 2 flanking_snps + 1
  int32_t people = 0;
  bool genotype_mode = true;        // model at most 1: focal codes are unphased sums
  bool unordered_pairs = false;     // only pairs h2 >= h1, a pair of two haplotypes counts twice
  bool mixed = false;               // phase flags per person and position
  bool phase_flags = false;         // the flag of every position when not mixed
  double penalty_threshold = 0.0;   // t1
  double penalty_weight = 0.0;      // t2
  int32_t maximum_iterations = 0;
  double convergence_criterion = 0.0;
  bool xlinked = false;             // every SNP X-linked: males are haploid
};

// The two codes the focal choice returns: that of the best haplotype pair and that of the largest
// posterior weight.
struct FocalCodes {
  int pair_code = 0;
  int posterior_code = 0;
};

// The M-step of the EM: the expected haplotype counts `weight` made frequencies. `frequency`
// holds the current frequencies on entry (they split the haplotypes at t1) and the new ones on
// return. With t2 > 0 and haplotypes on both sides of t1 the update maximises the expected
// log-likelihood minus t2 times the total frequency of the haplotypes at or below t1; otherwise
// it is weight / (sum of the weights), or 1/n when that sum is 0.
void penalised_update(std::span<const double> weight, std::span<double> frequency, double t1, double t2);

class HaplotypeWindow {
 public:
  static constexpr int32_t max_haplotypes = 100;
  static constexpr int32_t prune_limit = max_haplotypes / 2;
  static constexpr int32_t prune_floor = prune_limit / 2;
  static constexpr double rare_frequency = 1.0e-8;

  // `male` per person 1..people (entry p - 1).
  HaplotypeWindow(const WindowSettings& settings, std::span<const uint8_t> male);

  // ---- Window genotypes ----
  int code(int32_t person, int32_t k) const;
  bool phased(int32_t person, int32_t k) const;
  void set(int32_t person, int32_t k, int code, bool phased);

  // ---- The haplotype list ----
  int32_t haplotypes() const { return n_; }
  double frequency(int32_t h) const { return frequency_[h - 1]; }
  int allele(int32_t k, int32_t h) const;
  std::span<const double> frequencies() const { return {frequency_.data(), static_cast<std::size_t>(n_)}; }

  // Every haplotype gains position i: the copies with allele 0 stay in place, those with allele 1
  // follow them; the list doubles.
  void extend(int32_t i);
  // The frequencies of the list from the window positions 1..i of every person, with focal
  // position j (0 before the first focal SNP): EM from 1/n, at most maximum_iterations times,
  // until the total absolute change is below the convergence criterion.
  void estimate(int32_t i, int32_t j);
  // The focal codes of person p (1-based) after estimate(), from its window as it stands and the
  // current frequencies: strict pass, then the tolerant pass, then the allele counts at the focal
  // position (counted once per estimate, when first needed, over the window codes at that moment).
  FocalCodes choose_focal(int32_t p);
  // Keeps, in order, the haplotypes of frequency above rare_frequency.
  void drop_rare();
  // More than prune_limit haplotypes: keeps those above the frequency with at most prune_limit
  // above it, and the first of the others up to prune_floor haplotypes in all.
  void prune();
  // Positions 2..W of every haplotype and every person move to 1..W - 1.
  void shift();
  // Keeps a haplotype only when positions 1..length differ from those of the last one kept.
  void remove_duplicates(int32_t length);

 private:
  using Word = uint64_t;
  struct Pair {
    uint8_t h1;
    uint8_t h2;
    uint8_t weight;  // 2 for an unordered pair of two haplotypes, else 1
  };
  // One set of persons with equal window rows, and the masks of its strict and tolerant tests.
  struct Row {
    int32_t count = 0;
    bool haploid = false;
    bool unconstrained = false;  // no position constrains a haplotype: every pair fits
    std::size_t first_pair = 0;
    std::size_t pairs = 0;
    int8_t focal_state = 0;      // 0 not chosen yet, 1 chosen, -1 no pair of any weight
    FocalCodes focal;
  };
  enum Mask { phased_mask, phased_first, phased_second, homozygous, homozygous_two, heterozygous, masks };

  Word* hap(int32_t h) { return &haplotype_[static_cast<std::size_t>(h - 1) * words_]; }
  const Word* hap(int32_t h) const { return &haplotype_[static_cast<std::size_t>(h - 1) * words_]; }
  Word* plane(int which, int32_t person) {
    return &planes_[(static_cast<std::size_t>(person - 1) * 3 + which) * words_];
  }
  const Word* plane(int which, int32_t person) const {
    return &planes_[(static_cast<std::size_t>(person - 1) * 3 + which) * words_];
  }
  const Word* mask(int32_t row, Mask m) const { return &row_masks_[(static_cast<std::size_t>(row) * masks + m) * words_]; }

  template <typename Keep>
  void keep_haplotypes(Keep&& keep);
  bool haploid(int32_t p) const { return settings_.xlinked && male_[p - 1] != 0; }
  void set_row_masks(int32_t row, int32_t person);
  void group_rows();
  void list_pairs(int32_t row);
  void expectation();
  double pair_weight(int32_t h1, int32_t h2, bool haploid, int weight) const;
  // The strict pass (list) or the tolerant pass; true when some pair has a positive weight.
  bool weigh_pairs(int32_t row, bool tolerant, FocalCodes& codes) const;
  bool tolerant_fit(int32_t row, int32_t h1, int32_t h2) const;
  bool tolerant_maternal(int32_t row, int32_t h1) const;
  FocalCodes allele_count_codes(int32_t p);

  WindowSettings settings_;
  std::vector<uint8_t> male_;
  int32_t words_;
  int32_t n_ = 1;
  int32_t j_ = 0;
  std::vector<Word> haplotype_;
  std::array<double, max_haplotypes> frequency_{};
  std::array<double, max_haplotypes> old_frequency_{};
  std::array<double, max_haplotypes> weight_{};
  std::vector<Word> planes_;      // per person: first code bits, second code bits, phase flags
  std::vector<Word> row_masks_;   // per row: the masks of Mask
  std::vector<Word> valid_;       // positions 1..i
  std::vector<Word> focal_bit_;   // position j
  std::vector<Word> below_focal_; // positions 1..j - 1 in haplotype mode (read as phased), else none
  std::vector<int32_t> order_;    // persons sorted by their rows
  std::vector<int32_t> row_of_;   // per person
  std::vector<Row> rows_;
  int32_t row_count_ = 0;
  std::vector<Pair> pairs_;
  std::vector<uint8_t> maternal_;  // per haplotype: passes a row's maternal test
  std::vector<uint8_t> paternal_;  // per haplotype: passes a row's paternal test
  bool counts_ready_ = false;
  int64_t count1_ = 0;
  int64_t count2_ = 0;
};

}  // namespace parlix::fill_in_option
