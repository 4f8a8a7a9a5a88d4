// What the parts of the imputation option share: the run's flags fixed at entry and the sweep.
#pragma once

#include <cstdint>

namespace parlix::fill_in_option {

struct ImputationRun {
  bool genotype_mode = true;     // model at most 1
  bool best_pair = false;        // IMPUTATION_METHOD = BEST_HAPLOTYPE_PAIR
  bool unordered_pairs = false;  // genotype mode on all-unphased data without the representation change
  bool mixed = false;            // phase flags per genotype (snp_bit_phase)
  bool families = false;         // some pedigree has a nuclear family: each SNP is peeled first
  int32_t flanking = 0;
  int32_t positions = 1;         // W = 2 flanking + 1
  // The SNP columns of sd.snp_bit: the SNPs read, numbered as in the SNP definition file.
  int32_t first_snp = 1;
  int32_t last_snp = 0;
};

// Slides the window over the SNPs first_snp..last_snp and rewrites sd.snp_bit (and phase bits)
// in place; writes the window report and the haplotype listing of the zoom SNP in haplotype mode.
void sweep(const ImputationRun& run);

}  // namespace parlix::fill_in_option
