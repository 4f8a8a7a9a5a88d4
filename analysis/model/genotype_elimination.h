// Genotype elimination: the ordered genotypes each person can still have at each model locus.
#pragma once

#include <cstdint>

namespace parlix::genotype_elimination {

// Fills sd.genotype_set(person, l) for the model loci l = 1..model_loci and sd.multi_genotypes
// (allocated over all persons when absent) for the persons of pedigree `pedigree`, or of every
// pedigree when it is 0.
//
// Candidates come from sd.genotype: a known unordered genotype in both orders, an ordered one in
// its order, a declared phenotype as its range of ordered genotypes, one known allele as every
// ordered genotype carrying it (on its side when the genotype is ordered), a missing genotype as
// every ordered pair; a person who is not female has only (m, m) at an X-linked locus. The sets
// of MZ co-twins are intersected. Then every nuclear family keeps a parent's or a child's
// genotype only when some compatible mother-father-child triple exists (at an X-linked locus a
// daughter's paternal allele is her father's, a son's paternal side is free), over all families
// of the pedigree again and again until nothing changes. Sets list (maternal, paternal) pairs
// with the maternal allele ascending, then the paternal one.
//
// A pedigree in which a person is left without genotypes at a locus gets the message
// " *** ERROR *** THE GENOTYPES OF PEDIGREE <name> ARE INCONSISTENT AT LOCUS <name>." (every such
// pedigree and locus is reported) and error = 1; otherwise error = 0. A caller that skips the locus
// and goes on asks for the message as a warning, " *** WARNING *** THE GENOTYPES ...", followed by
// " THE LOCUS IS SKIPPED.". An allocation failure writes the out-of-memory message with the
// termination line, sets cfg.stop_program and error = 1.
enum class Inconsistency { stops_analysis, skips_locus };
void infer(int32_t pedigree, int32_t& error, Inconsistency inconsistency = Inconsistency::stops_analysis);

}  // namespace parlix::genotype_elimination
