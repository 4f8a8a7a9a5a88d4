// The maternal-fetal genotype incompatibility analysis (option 26): the risks of disease that the
// genotypes of a mother and her child at the first model locus carry together, estimated from
// the likelihood of the pedigrees' genotypes given their affection statuses. Each transmission
// from a mother to an affected child is weighted by exp(mfg_par(k)) for the element k of the cell
// of MODEL 1-4 that the two genotypes fall in (mfgi_table.h lists the tables).
// docs/maternal-fetal-incompatibility.md describes the analysis and its report.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::maternal_fetal {

// Needs the genotype sets of every pedigree at the model loci (genotype elimination) and the
// allele frequencies of the model loci. Checks the settings (mfgi_checks.h); builds the peeling
// lists; writes to the summary file the pedigree log-likelihoods and their total at the MFG_PAR of
// the control file (under models 3 and 4 moved so that the reference, element 1, is 0), the count
// of mother/affected-child pairs per cell of the model, the maximum likelihood estimates of the
// elements the data inform (optimize::peeling_search from the null's maximum, and from MFG_PAR
// where that ends higher, then on from any profile of an element or a frequency that is higher),
// those without a finite or a unique estimate and why, read from their profiles (mfgi_cells.h,
// mfgi_bounds.h), and the likelihood-ratio test of the tested elements = 0 (a bound when the
// search stopped short of the supremum); warnings in the output file for the elements without
// estimates, and once for a search that did not converge.
// Sets finished_program. Starting values at which some pedigree's likelihood is zero (or not
// finite) are skipped with a warning, the search starting from 0; a pedigree whose likelihood is
// zero (or not finite) with every element at 0, or at the values the search ends at, stops the
// run with its name; so does a run in which every pedigree is skipped as too complex.
void maternal_fetal_incompatibility(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::maternal_fetal
