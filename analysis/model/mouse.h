// The inbred-strain and dynamic-programming services of the host.
//
// Inbred strains: each person belongs to one strain, the category of the population factor
// (POPULATION_FACTOR), and `populations` strains are numbered in the factor's category order.
// From this the host builds the inbred-strain records, which the "STRAIN" mean predictors and the
// "INBRED-STRAIN" covariance class read; the option whose model reads them owns them.
//
// Penalised dynamic programming: the least-cost path of states along a run of positions, each
// position charging the cost of its state and each step between neighbouring positions the
// penalty between their states (the Viterbi recursion of a hidden Markov model with costs in
// place of log probabilities).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engines/strain_records.h"
#include "host/core/farray.h"
#include "host/core/snp_range.h"

namespace parlix::mouse {

// The strain of the person (1..populations), or 0 for a blank or unknown category or without a
// population factor.
int32_t person_strain(int32_t person);

// The records: strain(p) for every pedigree p, over its persons pedigree_start(p)..pedigree_twin_finish(p):
// proportion(s, i) = 1 for the strain of person i, else 0 (all 0 for a person without strain);
// sharing(s1, s2, i, j) = proportion(s1, i) · proportion(s2, j); strains 1..populations.
scoring_engine::StrainRecords build_strain_records();

// Whether the model of the run reads the strain records: a trait names the STRAIN predictor or a
// covariance class is INBRED-STRAIN. The option entry then builds them (its persons are final).
bool strain_records_read();

// The records of the run's persons when its model reads them (strain_records_read), else none.
std::optional<scoring_engine::StrainRecords> strain_records_for_model();

// The strains' alleles at the binary SNPs: a strain's allele at a SNP is the one its typed
// members that are homozygous there carry most often; a tie, or no such member, leaves it unknown.
class StrainHaplotypes {
 public:
  static constexpr int32_t unknown = 0;

  // From the packed SNP columns of the SNPs read and the persons' strains (built once per run).
  StrainHaplotypes();

  int32_t strains() const { return strains_; }
  SnpRange snps() const { return snps_; }
  // 1, 2 or unknown.
  int32_t allele(int32_t snp, int32_t strain) const { return allele_(snp, strain); }

  // The blocks of the strains at focal SNP c: strains with the same allele string over SNPs
  // c - flanking .. c + flanking (clipped to the SNPs read; unknown a symbol of its own) share a block,
  // and the blocks are numbered 1, 2, ... in the order of their lowest-numbered strains.
  // block[s - 1] is the block of strain s.
  std::vector<int32_t> strain_blocks(int32_t c, int32_t flanking) const;
  int32_t strain_block(int32_t s, int32_t c, int32_t flanking) const { return strain_blocks(c, flanking)[s - 1]; }

  // The strain on haplotype h (1 or 2) of the person at SNP c: members of inbred strains carry
  // their strain on both haplotypes at every SNP; 0 for a person without strain.
  static int32_t strain_indicator(int32_t h, int32_t c, int32_t person);

 private:
  int32_t strains_ = 0;
  SnpRange snps_;               // the SNPs read
  FArray<int32_t, 2> allele_;  // (snp, strain)
};


// The tables of one search, kept by the caller and reused from search to search: they grow to
// the largest run seen and are never shrunk.
struct DynamicProgrammingWorkspace {
  std::vector<double> best;        // the least cost of a path ending in each state, two rows
  std::vector<uint8_t> came_from;  // per position and state, the state of the position before
};

// Chooses solution(l) in 1..states for l = 1..m so that
//   sum_l cost(solution(l), l) + sum_{l > 1} penalty(solution(l - 1), solution(l))
// is least. `cost` holds states x m values, the state varying fastest (cost[(l - 1) states + s - 1]);
// `penalty` states x states values (penalty[(a - 1) states + b - 1] from state a to state b).
// Among equally good paths the one with the lowest states from the end backwards is chosen:
// the last position takes the lowest state of least total, each earlier position the lowest
// state that continues a least path. `extra` is not used. 1 <= states <= 255; m = 0 does nothing.
void penalized_dynamic_programming(int32_t states, int64_t m, std::span<const double> cost,
                                   std::span<const double> penalty, int32_t& extra, std::span<int32_t> solution,
                                   DynamicProgrammingWorkspace& workspace);

}  // namespace parlix::mouse
