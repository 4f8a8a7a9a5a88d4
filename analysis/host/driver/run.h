// The run of one analysis: banner, control file, output files, definition files, data files,
// the option, the closing reports.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::driver {

// Runs the analysis the control file describes and returns the exit status: 0 when the option
// finished and nothing stopped the run, 1 otherwise.
int run(std::string_view control_file);

// Calls a host step that reports failure through its error argument. A failure that did not
// already stop the run writes the termination line and sets cfg.stop_program. Returns whether
// the run goes on.
bool host_step(void (*step)(int32_t& error));

}  // namespace parlix::driver
