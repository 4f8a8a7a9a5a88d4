// The run of one analysis: banner, control file, output files, definition files, data files,
// the option, the closing reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/input_data/control_file.h"

namespace parlix::driver {

// Runs the analysis the control file describes and returns the exit status: 0 when the option
// finished and nothing stopped the run, 1 otherwise.
int run(std::string_view control_file);

// The steps after the control file and the output files, through the pedigree file: the
// definition files and the names they resolve, the settings echo, the new files, the variable
// file, the variable names, the pedigree file and the trait models. Returns whether the run goes
// on; a step that failed has written its message and set sd.run_status.stop_program.
bool read_study(const input_data::ControlFileReport& report);

// The penetrances (penetrance file or simple penetrances) and the allele frequencies still to be
// estimated, after the pedigree file and any binary SNP data. Returns whether the run goes on.
bool prepare_genetic_model();

// Removes the new data files and the plot file that the current run created (kept from the moment
// they were opened); run() calls it when the run stops with an error, main when it ends the run
// on an exception.
void remove_created_files();

// Calls a host step that reports failure through its error argument. A failure that did not
// already stop the run writes the termination line and sets sd.run_status.stop_program. Returns whether
// the run goes on.
bool host_step(void (*step)(int32_t& error));

}  // namespace parlix::driver
