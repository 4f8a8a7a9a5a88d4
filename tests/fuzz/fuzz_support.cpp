#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/driver/run.h"
#include "host/input_data/control_file.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/map_file.h"
#include "host/input_data/name_resolution.h"
#include "host/input_data/snp_definition.h"
#include "host/input_data/trait_models.h"
#include "input/open_new_files.h"
#include "input/pedigree_reader.h"
#include "input/unique_names.h"

namespace parlix::fuzzing {
namespace {

const std::filesystem::path& scratch_dir() {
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::string write_scratch(std::string_view name, std::string_view text) {
  return write_scratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string fixture(std::string_view relative) { return std::string(PARLIX_FUZZ_DATA) + "/" + std::string(relative); }

void begin_run(bool open_output) {
  io::close_all();
  reset_constants();
  reset_shared_data();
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
  const auto step = [](bool wanted, void (*reader)(int32_t& error), const char* what) {
    if (wanted) require(driver::host_step(reader), what);
  };
  step(!cfg.locus_file.is_blank(), input_data::read_locus_definition_file, "the fixed locus definition is read");
  step(!cfg.snp_def_file.is_blank(), input_data::read_snp_definition_file, "the fixed SNP definition is read");
  step(true, input_data::resolve_definition_names, "the fixed names resolve");
  step(cfg.model_loci >= 2, data_readers::unique_locus_names, "the fixed locus names are unique");
  step(!cfg.map_file.is_blank(), input_data::read_map_file, "the fixed map is read");
  step(true, input_data::build_map_points, "the fixed map points are built");
  step(true, data_readers::open_new_files, "the new files open");
  step(true, input_data::resolve_variable_names, "the fixed variable names resolve");
  step(true, [](int32_t& error) { data_readers::read_pedigree_data(0, error); }, "the fixed pedigree is read");
  step(true, input_data::complete_trait_models, "the fixed trait models are complete");
}

void end_run() {
  io::close_all();
  cfg.output_file_open = 0;
}

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

}  // namespace parlix::fuzzing
