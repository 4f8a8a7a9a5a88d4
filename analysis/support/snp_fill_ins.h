// The run's fill-ins of missing SNP genotypes. An analysis that fills a missing genotype at random
// draws it once per run, at the first fetch of its SNP that fills in, and every later fetch of the
// run reads the same value back, so that all stages of an analysis (a score test and its refit,
// a marginal test and the lasso) see one set of genotypes.
//
// The values are kept compactly in sd.snp_fill_in_value, one score (-1, 0, +1) per missing
// genotype of the SNPs fetched so far, SNP by SNP in the order of their first fetch and within a
// SNP in the order of the fetch (person order); sd.snp_fill_in_first says where each SNP's values
// start. Nothing is allocated per SNP: the index is sized once per run for its SNPs, the values
// grow as the SNPs are first fetched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// A missing genotype drawn from the frequency f of allele 1 as a score: at an X-linked SNP
// (chromosome type "X") for a male one uniform u (-1 when u <= f, else +1); at an autosomal ("A"
// or "Z") SNP, or an X-linked one for a person not male, two uniforms u1, u2 (-1 when both are
// at most f, +1 when both exceed f, else 0); at any other chromosome type nothing is drawn and
// the value is 2.0 (left missing).
double draw_fill_in(rng_draws::WichmannHill& stream, char chromosome_type, bool male, double f);

// The fill-ins of one SNP during one fetch, taken in the order of the fetch.
class SnpFillIns {
 public:
  // SNP `snp` (1..snps) of a run with `snps` SNPs (binary_snps with binary SNP data, the loci of
  // the definition file with text data). A store sized for another number of SNPs is emptied.
  SnpFillIns(int32_t snp, int32_t snps);

  // The value of the SNP's next missing genotype: drawn by draw_fill_in and kept at the SNP's
  // first fetch, read back at every later one.
  double next(rng_draws::WichmannHill& stream, char chromosome_type, bool male, double f);

 private:
  std::size_t next_ = 0;
  bool drawing_ = false;
};

}  // namespace parlix::analysis_support
