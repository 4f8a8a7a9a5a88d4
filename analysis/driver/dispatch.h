// Option dispatch: the entry of the analysis option and the host's work around the call, as the
// option table's row for the option gives them.
#pragma once

#include <string_view>

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::driver {

// Runs the option named by cfg.option: the row's step before the entry, the entry (handed the
// run's stream and the SNP read's replay record), the row's step after it. An option without an
// entry in the table is refused. Afterwards
// sd.run_status.finished_program says whether the option did its whole job and sd.run_status.stop_program whether
// the run has to stop.
void dispatch_option(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

// Writes " *** ERROR *** ANALYSIS OPTION <what> IS NOT AVAILABLE." with the termination line
// and stops the run.
void option_not_available(std::string_view what);

}  // namespace parlix::driver
