// The control-file reader: reads `cfg.control_file` into the configuration record, reporting
// every fault of the file before the run stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parlix::input_data {

struct ControlFileReport {
  // Warnings written while reading (one or two lines each), to be repeated in the output file
  // once it is open.
  std::vector<std::vector<std::string>> warnings;
  // "KEYWORD = value" for every keyword given, in the order of the file.
  std::vector<std::string> settings;
};

// Reads and checks the control file named by cfg.control_file. Faults are written as they are
// met (to the terminal while the output file is not open); after the whole file has been read
// and checked, a file with faults gets the termination line and the result 1. Returns 0 when
// the file was read without fault.
int read_control_file(ControlFileReport& report);

// Whether the option table has a row for the analysis option with an entry.
bool option_is_dispatched(int32_t option);

// The settings echo of the output file (" CONTROL FILE SETTINGS:" and one line per keyword).
void echo_control_settings(const ControlFileReport& report);

}  // namespace parlix::input_data
