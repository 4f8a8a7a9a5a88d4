// Option dispatch: the entry of the analysis option and the host's work around the call.
#pragma once

namespace parlix::driver {

// Runs the option named by cfg.option. Afterwards cfg.finished_program says whether the option
// did its whole job and cfg.stop_program whether the run has to stop.
void dispatch_option();

}  // namespace parlix::driver
