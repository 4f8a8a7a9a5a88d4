// Gene dropping: new marker genotypes for one pedigree at the model loci under no linkage to any
// trait, for the replicates of the allele-sharing option.
//
// Founders draw their alleles from the allele frequencies of population 1; every meiosis hands on
// the parent's maternal or paternal allele, the first model locus of a chromosome with chance 1/2
// each and every later one recombining with the fraction of the distance from the model locus
// before on the map of the parent's sex (by the run's map function, as the descent graphs take
// it; a new chromosome at every locus under free_recombination), so the markers stay linked. At an X-linked locus a
// male carries one allele (written as a homozygote): a son receives his mother's allele only, a
// daughter her father's one allele and one of her mother's. MZ co-twins receive the genotypes of
// their primary. Only persons typed at a locus receive a genotype there, written unordered
// (a1 <= a2); untyped persons stay (0, 0).
//
// Draw order, one uniform per draw from the stream: model locus by model locus; within a locus
// first every founder in parents-first member order draws its maternal and then its paternal allele
// (an X-linked male one allele), then every non-founder in the same order draws its meiosis from
// the mother and then from the father (none from the father at an X-linked locus). A founder's
// allele is the first allele whose cumulative frequency exceeds the draw; a meiosis at the first
// model locus of a chromosome hands on the paternal allele when the draw is at least 1/2, and at a
// later one changes the allele handed on when the draw is below the recombination fraction.
#pragma once

#include <cstdint>

#include "host/core/pedigree_view.h"
#include "probability/rng_draws.h"

namespace parlix::random_sample {

// Builds the cumulative allele frequencies of the model loci and the recombination fractions
// between neighbouring model loci, which every drop of the run uses.
void define_ordered_alleles();

// Frees what define_ordered_alleles built.
void deallocate_ordered_allele();

// The number of uniforms one drop of the pedigree draws.
int64_t draws_per_drop(const PedigreeView& pedigree);

// Replaces the genotypes of the pedigree's persons at the model loci by a gene drop (see above).
// Needs define_ordered_alleles.
void simulate_genotypes(const PedigreeView& pedigree, rng_draws::WichmannHill& stream);

}  // namespace parlix::random_sample
