// The sweep of the imputation option: one step per SNP and flanking_snps closing steps, each
// extending the haplotype list, reading the new SNP into the window (resolved over the nuclear
// families first), estimating the frequencies, filling in the focal SNP and keeping the list
// short.
#include <algorithm>
#include <optional>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/fill_in/fast_peel_option.h"
#include "options/fill_in/fill_in_reports.h"
#include "options/fill_in/fill_in_run.h"
#include "options/fill_in/fill_in_window.h"

namespace parlix::fill_in_option {
namespace {

class Sweep {
 public:
  explicit Sweep(const ImputationRun& run);
  void run();

 private:
  void read_snp(int32_t snp, int32_t i);
  void write_peeled_codes(int32_t snp);
  void fill_focal(int32_t snp, int32_t j);

  const ImputationRun& run_;
  std::vector<int32_t> slot_;  // per person 1..people: typed slot, 0 for a person not typed
  std::vector<int8_t> code_;   // the SNP being read, per person
  std::vector<int8_t> phase_;
  HaplotypeWindow window_;
  std::optional<fast_peel_option::FastPeel> peel_;
};

std::vector<uint8_t> males() {
  std::vector<uint8_t> male(static_cast<std::size_t>(cfg.people));
  for (int32_t p = 1; p <= cfg.people; ++p) male[static_cast<std::size_t>(p - 1)] = sd.person(p).sex == cfg.male;
  return male;
}

WindowSettings window_settings(const ImputationRun& run) {
  return {.positions = run.positions,
          .people = cfg.people,
          .genotype_mode = run.genotype_mode,
          .unordered_pairs = run.unordered_pairs,
          .mixed = run.mixed,
          .phase_flags = cfg.all_phased != 0,
          .penalty_threshold = cfg.tuning_constant(1),
          .penalty_weight = cfg.tuning_constant(2),
          .maximum_iterations = cfg.maximum_iterations,
          .convergence_criterion = cfg.convergence_criterion,
          .xlinked = cfg.all_snps_xlinked == 1};
}

Sweep::Sweep(const ImputationRun& run)
    : run_(run),
      slot_(static_cast<std::size_t>(cfg.people) + 1, 0),
      code_(static_cast<std::size_t>(cfg.people), 0),
      phase_(static_cast<std::size_t>(cfg.people), 0),
      window_(window_settings(run), males()) {
  for (int32_t p = 1, k = 0; p <= cfg.people; ++p)
    if (sd.person(p).typed_at_snps != 0) slot_[static_cast<std::size_t>(p)] = ++k;
  if (run.families) peel_.emplace(cfg.all_snps_autosomal != 0);
}

// Window position i takes SNP `snp` of every person: a typed person its packed code (and phase
// flag), any other person code 3. A SNP that no typed person has becomes the allele-1 homozygote
// of everyone, in the window and in the data.
void Sweep::read_snp(int32_t snp, int32_t i) {
  uint8_t* column = sd.snp_bit.ptr(1, snp);
  const uint8_t* phases = run_.mixed ? sd.snp_bit_phase.ptr(1, snp) : nullptr;
  bool observed = false;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const int32_t k = slot_[static_cast<std::size_t>(p)];
    int8_t& c = code_[static_cast<std::size_t>(p - 1)];
    int8_t& ph = phase_[static_cast<std::size_t>(p - 1)];
    if (k == 0) {
      c = 3;
      ph = 0;
      continue;
    }
    c = static_cast<int8_t>(snp_genotype_code(column, k));
    ph = phases != nullptr ? static_cast<int8_t>(snp_phase_bit(phases, k)) : static_cast<int8_t>(cfg.all_phased != 0);
    if (c != 3 || (phases != nullptr && ph != 0)) observed = true;
  }
  if (cfg.all_phased == 0 && !observed) {
    std::fill(code_.begin(), code_.end(), int8_t{0});
    for (int32_t p = 1; p <= cfg.people; ++p)
      if (const int32_t k = slot_[static_cast<std::size_t>(p)]; k != 0) set_snp_genotype_code(column, k, 0);
  } else if (peel_) {
    peel_->fast_peel(code_, phase_);
    write_peeled_codes(snp);
  }
  for (int32_t p = 1; p <= cfg.people; ++p)
    window_.set(p, i, code_[static_cast<std::size_t>(p - 1)], phase_[static_cast<std::size_t>(p - 1)] != 0);
}

// What the families force goes back into the data: the phased codes with their phase bits, and a
// missing genotype narrowed to an unphased heterozygote as code 1 (so that no missing genotype
// stays behind once the data are declared complete).
void Sweep::write_peeled_codes(int32_t snp) {
  uint8_t* column = sd.snp_bit.ptr(1, snp);
  uint8_t* phases = sd.snp_bit_phase.ptr(1, snp);
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const int32_t k = slot_[static_cast<std::size_t>(p)];
    if (k == 0) continue;
    const int c = code_[static_cast<std::size_t>(p - 1)];
    if (phase_[static_cast<std::size_t>(p - 1)] != 0) {
      set_snp_genotype_code(column, k, c);
      set_snp_phase_bit(phases, k, true);
    } else if (c == 1 && snp_genotype_code(column, k) == 3 && !snp_phase_bit(phases, k)) {
      set_snp_genotype_code(column, k, 1);
    }
  }
}

// Every person who needs it receives a code at the focal position j (SNP `snp`), in person order,
// so that later persons see the codes of earlier ones in the allele counts.
void Sweep::fill_focal(int32_t snp, int32_t j) {
  uint8_t* column = sd.snp_bit.ptr(1, snp);
  uint8_t* phases = run_.mixed ? sd.snp_bit_phase.ptr(1, snp) : nullptr;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const bool phased = window_.phased(p, j);
    if (run_.mixed && phased) continue;
    const int g = window_.code(p, j);
    const int32_t k = slot_[static_cast<std::size_t>(p)];
    if (run_.genotype_mode) {
      if (g != 3) continue;
    } else if (g == 0) {
      continue;
    } else if (g == 2) {  // the unphased allele-2 homozygote written as the phased one
      window_.set(p, j, 3, phased);
      if (k != 0) set_snp_genotype_code(column, k, 3);
      continue;
    }
    const FocalCodes codes = window_.choose_focal(p);
    const int c = run_.best_pair ? codes.pair_code : codes.posterior_code;
    if (k != 0) {
      set_snp_genotype_code(column, k, c);
      // An unphased code in mixed data carries phase bit 0, also where the pedigree's phased codes
      // were set missing as inconsistent.
      if (run_.genotype_mode && phases != nullptr) set_snp_phase_bit(phases, k, false);
    }
    window_.set(p, j, c, phased);
  }
}

void Sweep::run() {
  const int32_t snps = run_.last_snp - run_.first_snp + 1;
  const int32_t w = run_.positions;
  const int32_t steps = snps + run_.flanking;
  int32_t i = 0;
  int32_t j = 0;
  for (int32_t s = 1; s <= steps; ++s) {
    if (s <= w) ++i;
    int32_t focal = 0;
    if (s > run_.flanking) {
      if (s <= w) ++j;
      focal = s - run_.flanking;
    }
    window_.extend(i);
    if (s > snps) {
      for (int32_t p = 1; p <= cfg.people; ++p) window_.set(p, i, 0, false);
    } else {
      read_snp(run_.first_snp + s - 1, i);
    }
    window_.estimate(i, j);
    const int32_t focal_snp = run_.first_snp + focal - 1;
    if (focal >= 1) fill_focal(focal_snp, j);
    window_.drop_rare();
    if (focal >= 1 && focal_snp == cfg.zoom_snp)
      write_window_report(window_, std::max(run_.first_snp, focal_snp - run_.flanking),
                          std::min(run_.first_snp + s - 1, run_.last_snp));
    if (!run_.genotype_mode && cfg.zoom_snp > 0 && s == steps)
      write_haplotype_listing(std::max(run_.first_snp, cfg.zoom_snp - run_.flanking),
                              std::min(cfg.zoom_snp + run_.flanking, run_.last_snp));
    window_.prune();
    if (s >= w) window_.shift();
    window_.remove_duplicates(s >= w ? i - 1 : i);
  }
}

}  // namespace

void sweep(const ImputationRun& run) { Sweep(run).run(); }

}  // namespace parlix::fill_in_option
