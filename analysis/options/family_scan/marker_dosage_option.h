// Genotype scores of one SNP for the pedigree GWAS: per person the copies of allele 2 minus one
// (-1, 0, +1), 2.0 for a missing genotype left unfilled or a person not scored; the integer
// codes (-1, 0, 1 observed, 2 missing or not scored, also when the score was filled in); and the
// counts of persons scored -1, 0, +1 and of missing genotypes among the persons looked at.
//
// Binary SNP data are read from the packed column of the SNP (the slots of the persons typed at
// SNPs, in person order); text data from sd.genotype, a negative first allele -g standing for
// the first ordered genotype g of its range. `founders_only` = 1 scores founders only; any value
// other than 0 leaves missing genotypes at 2.0; 0 fills each missing genotype with the run's
// fill-in (support/snp_fill_ins.h): drawn from the frequency p of allele 1 with draws from `stream`
// at the SNP's first fetch that fills in, in person order (two uniforms u1, u2 for an autosomal
// SNP, "A" or "Z", and for a person not male at an "X" SNP: -1 when both are at most p, +1 when
// both exceed p, else 0; one uniform u for a male at an "X" SNP: -1 when u <= p, else +1; nothing
// for any other chromosome type), and the same values, without a draw, at every later fetch.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::marker_dosage_option {

using GenotypeCounts = std::array<int32_t, 4>;

// `snp` indexes sd.snp_locus with binary data and sd.locus with text data. score and code have
// the bounds 1..people; code may be null.
void fetch_real_snp_genotypes(rng_draws::WichmannHill& stream, int32_t founders_only, int32_t snp,
                              FArray<double, 1>& score, GenotypeCounts& counts, FArray<int32_t, 1>* code);

// Draws the fill-ins of SNPs ahead of their fetches, value for value and draw for draw as the
// first filling fetch of each SNP would, the SNPs taken in the order draw() is called. A later
// fetch with founders_only = 0 then only reads the SNP's fill-ins back and leaves its stream
// untouched, so that fetches of different SNPs may run on several threads at once.
class FillInDrawer {
 public:
  FillInDrawer();
  void draw(rng_draws::WichmannHill& stream, int32_t snp) const;

 private:
  std::vector<int32_t> person_of_slot_;  // binary data: the person (1..people) of slot s + 1
};

// The same for the founders only (founders_only = 1): missing genotypes stay at 2.0 and nothing
// is drawn.
void fetch_founder_snp_genotypes(int32_t snp, FArray<double, 1>& score, GenotypeCounts& counts);

// The frequency of allele 1 and the chromosome type ("A", "Z", "X" or other) of the SNP.
struct SnpAlleleModel {
  double allele1_frequency = 0.0;
  char chromosome_type = 'A';
};
SnpAlleleModel snp_allele_model(int32_t snp);

// The allele sum of the text genotype of `person` at `locus`: the two alleles, the second as its
// absolute value (an ordered heterozygote carries it negative), or the alleles of the first
// ordered genotype of a range; 0 for a missing genotype. 2 and 4 are the two homozygotes.
int text_allele_sum(int32_t person, int32_t locus);

}  // namespace parlix::marker_dosage_option
