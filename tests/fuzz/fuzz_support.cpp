/*
 * Runs reader fuzz targets one input at a time within a single process. begin_run() puts the
 * global configuration and shared data back to their starting state, a target then writes its
 * bytes to scratch files and calls a reader, and end_run() closes the units. Because that state
 * and the file names are shared between inputs, inputs must follow one another, never overlap.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "driver/option_table.h"
#include "driver/run.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace parlix::fuzzing {
namespace {

const std::filesystem::path& scratch_dir() {
  // Initialised once, on the first request for a path; the process id in the name keeps parallel
  // fuzzing processes out of each other's files.
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path d = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                              ("parlix_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    // Messages written before the output file opens go to the terminal; the fuzzer's own log
    // is on standard error, so standard output is dropped.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return d;
  }();
  return dir;
}

}  // namespace

std::string scratch_path(std::string_view name) { return (scratch_dir() / std::string(name)).string(); }

std::string write_scratch(std::string_view name, const uint8_t* data, size_t size) {
  const std::string path = scratch_path(name);
  // Truncation matters because names are reused: a 10-byte input after a 50-byte one must not keep
  // 40 old bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::string write_scratch(std::string_view name, std::string_view text) {
  return write_scratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string fixture(std::string_view relative) { return std::string(PARLIX_FUZZ_DATA) + "/" + std::string(relative); }

void begin_run(bool open_output) {
  // Units left open by the previous input would otherwise still hold scratch files about to be
  // rewritten.
  io::close_all();
  reset_constants();
  reset_shared_data();
  driver::install_option_rules();
  cfg.verbose = 0;
  if (!open_output) return;
  io::open(output_unit, scratch_path("run.out"), io::Status::Replace);
  io::open(summary_unit, scratch_path("run.sum"), io::Status::Replace);
  cfg.output_file_open = 1;
}

void read_fixed_study(std::string_view control_text) {
  cfg.control_file = write_scratch("run.ctl", control_text);
  input_data::ControlFileReport report;
  require(input_data::read_control_file(report) == 0, "the fixed control file is accepted");
  require(driver::read_study(report), "the fixed study is read");
}

void end_run() {
  io::close_all();
  cfg.output_file_open = 0;
}

void require(bool ok, const char* what) {
  if (ok) return;
  // Standard error, since scratch_dir() sends standard output to /dev/null.
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

}  // namespace parlix::fuzzing
