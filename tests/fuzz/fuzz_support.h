// Shared plumbing of the reader fuzz targets: a scratch folder for the input files, a clean
// configuration and shared data before every input, and invariant checks that abort, so that
// libFuzzer (or the corpus replay) reports the input that broke them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlix::fuzzing {

// The path of a file in this process's scratch folder.
std::string scratch_path(std::string_view name);

// Writes the bytes to the scratch file `name` and returns its path.
std::string write_scratch(std::string_view name, const uint8_t* data, size_t size);
std::string write_scratch(std::string_view name, std::string_view text);

// The path of a checked-in test fixture, relative to tests/data.
std::string fixture(std::string_view relative);

// Resets `cfg` and `sd` as the driver does and keeps the terminal quiet (`verbose` 0). With
// `open_output`, opens the output and summary files in the scratch folder, so the readers'
// messages land there as in a run.
void begin_run(bool open_output = true);

// Reads a fixed study up to its data files as the driver does after begin_run(): the control
// file `control_text` (written to the scratch file run.ctl; name the files by absolute path), the
// definition files, the new files, the variable names and the pedigree file with the trait
// models. A fixed study that any of these refuses is a fault of the target: the process stops.
void read_fixed_study(std::string_view control_text);

// Closes every unit the run opened.
void end_run();

// Stops the process with the failed invariant when `ok` is false.
void require(bool ok, const char* what);

}  // namespace parlix::fuzzing
