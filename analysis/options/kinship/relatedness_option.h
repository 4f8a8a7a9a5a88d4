// The kinship option (option 10): kinship coefficients of the pairs of persons of each pedigree.
//
// With binary SNP data the whole option is the SNP kinship analysis. Otherwise it works on the
// pedigrees and their model loci, by `model`:
//   1 the pedigree kinship of every pair with each pedigree's average inbreeding coefficient;
//   2 the local kinship of every pair at every analysis point of the map, given the marker
//     genotypes (the host's descent graphs);
//   3 the pairs whose local kinship, averaged over the points, departs most from their pedigree
//     kinship, ranked by three statistics.
// With cfg.fisher_option set another analysis runs it to obtain the kinships: models 1 and 2
// then write nothing and leave sd.kinship_coefficient filled for the caller (model 3 still writes
// its rankings), and finished_program stays unset.
#pragma once

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::relatedness_option {

// The run's SNP kinships are global ones (models 1 and 3 with binary SNP data), which read the SNP
// columns once, in SNP order: the host then streams the SNP data instead of holding them.
bool global_snp_kinships_only(const Constants& c);

// The checks, the kinship table (1..pedigrees, 0..points) with the pedigree kinships in set 0
// and, for models 2 and 3, the local kinships of every pedigree not left out in sets 1..points,
// then the model's report. Sets sd.run_status.stop_program on an error, sd.run_status.pedigrees_skipped to 1 when a
// pedigree was left out (0 otherwise) and, unless under fisher_option, sd.run_status.finished_program.
void kinship_coefficients(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::relatedness_option
