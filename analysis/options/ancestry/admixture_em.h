// Admixture proportions of every person from its own marker genotypes (model 2 of the ancestry
// option): each allele copy comes from population e with the person's proportion q_e, and the
// proportions are estimated by an over-relaxed EM with a prior pseudo-count per population. A
// person whose population is given in the data has proportion 1 for it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::ancestry_option {

inline constexpr double over_relaxation = 1.5;
inline constexpr int32_t em_iterations = 1000;
// The iterations stop when a step moves the proportions by less than this in all. Where the EM
// creeps towards a small proportion, a stop at 1e-4 would leave the estimate up to 3e-3 short of
// the maximum, visible in the four decimals reported; at 1e-5 it stays within 4e-4.
inline constexpr double em_tolerance = 1.0e-5;

// One warning per model locus that is not codominant, to the summary and the output file; such
// loci are used like the others.
void warn_non_codominant_loci();

// One warning naming the model loci whose allele frequencies are unknown in some population: this
// model does not estimate them, so there every allele counts as equally frequent and the locus
// tells little of ancestry (a person typed only there keeps the prior shares).
void warn_unknown_frequencies();

class AdmixtureEm {
 public:
  // Sized for cfg.populations and the model loci.
  AdmixtureEm();

  // Rows pedigree_start..pedigree_twin_finish of `coefficient` (person, population) for the
  // primary members of the pedigree; each secondary MZ co-twin receives its primary's row.
  void estimate(const PedigreeView& view, FArray<double, 2>& coefficient);

  // The proportions q(1..P) of one person.
  void person_proportions(int32_t person, std::span<double> q);

 private:
  // The population of a person whose population text names one, else 0.
  int32_t known_population(int32_t person) const;
  // The frequency rows (one per counted allele copy) of a person's genotypes.
  void gather(int32_t person);

  int32_t populations_;
  std::vector<double> rows_;  // copies x populations, contiguous
  std::size_t copies_ = 0;
  std::vector<double> updated_;
  std::vector<double> proportions_;
};

}  // namespace parlix::ancestry_option
