// The pedigree trimming options 21 and 32: a new pedigree file (and, for option 21 with a
// penetrance file, a new penetrance file) of the pedigrees cut down to the persons who matter
// under the trimming model (MODEL) and split into the connected parts that are left, or, for
// models 5 to 9 and -1, broken into nuclear families or single persons. docs/pedigree-trimming.md
// describes the models and the files.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::trim_families_option {

// The entry of options 21 and 32. On an error it writes its message, sets sd.run_status.stop_program and
// returns; it never sets sd.run_status.finished_program and leaves the new files open for the host.
void reduce_pedigrees(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::trim_families_option
