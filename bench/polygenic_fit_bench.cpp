// The one-trait polygenic null fit (GRAND and SEX, ADDITIVE and ENVIRONMENTAL, standard errors
// from the observed information) of a simulated family study read through the driver's steps:
// the study of tests/data/polygenic (about 1,650 persons in 300 three-generation families), or the
// folder named by PARLIX_POLYGENIC_STUDY (its one_trait.ctl), as bench/polygenic_fit_vs_gemma.sh
// makes them. Each iteration fits from the least-squares start. The target: no slower than GEMMA's
// null linear mixed model on the same data and one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "driver/option_table.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/control_file.h"
#include "model/estimate_polygenic_qtl.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

std::filesystem::path study_folder() {
  if (const char* folder = std::getenv("PARLIX_POLYGENIC_STUDY"); folder != nullptr) return folder;
  return std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" / "polygenic";
}

// Reads the study once, with the output and summary files discarded.
void read_study() {
  static bool done = false;
  if (done) return;
  driver::install_option_rules();
  std::filesystem::current_path(study_folder());
  reset_constants();
  reset_shared_data();
  io::open(output_unit, "/dev/null", io::Status::Replace);
  io::open(summary_unit, "/dev/null", io::Status::Replace);
  cfg.output_file_open = 1;
  cfg.control_file = "one_trait.ctl";
  input_data::ControlFileReport report;
  if (input_data::read_control_file(report) != 0) throw std::runtime_error("one_trait.ctl");
  cfg.verbose = 0;
  if (!driver::read_study(report)) throw std::runtime_error("the study");
  cfg.echo = 0;
  done = true;
}

void BM_OneTraitNullFit(benchmark::State& state) {
  read_study();
  for (auto _ : state) {
    sd.coefficient.deallocate();
    estimate_polygenic_qtl_option::PolygenicModel model;
    const optimize::FitResult fit =
        estimate_polygenic_qtl_option::estimate_polygenic_qtl(fit_spec::configured(cfg), false, model);
    if (fit.status != 0) state.SkipWithError("the fit failed");
    benchmark::DoNotOptimize(fit.loglikelihood);
  }
  state.counters["persons"] = cfg.people;
}
BENCHMARK(BM_OneTraitNullFit)->Unit(benchmark::kMillisecond);

}  // namespace
