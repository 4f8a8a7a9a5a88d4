// The variance-component search of two traits (GRAND and SEX, ADDITIVE and ENVIRONMENTAL with two
// factors each) on the study of tests/data/polygenic (about 1,650 persons in 300 families), its
// second trait made to correlate with the first at r: Y2 becomes Y1 + k (Y2 − b Y1), b the slope
// of Y2 on Y1 and k set so that the two correlate at r over the persons measured for both (r = 0:
// Y2 less its regression on Y1). Each iteration fits from the least-squares start; the counters
// show the search's iterations and the log-likelihood it reached. The target: as few iterations at
// r = 0.99 as at r = 0, and no refusal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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

// The two traits' values as read, per person (missing: at or above `absent`).
std::vector<double> first_read;
std::vector<double> second_read;

// Reads the study once, with the output and summary files discarded, and keeps the traits' values.
void read_study() {
  static bool done = false;
  if (done) return;
  driver::install_option_rules();
  std::filesystem::current_path(std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" / "polygenic");
  reset_constants();
  reset_shared_data();
  io::open(output_unit, "/dev/null", io::Status::Replace);
  io::open(summary_unit, "/dev/null", io::Status::Replace);
  cfg.output_file_open = 1;
  cfg.control_file = "two_traits.ctl";
  input_data::ControlFileReport report;
  if (input_data::read_control_file(report) != 0) throw std::runtime_error("two_traits.ctl");
  cfg.verbose = 0;
  if (!driver::read_study(report)) throw std::runtime_error("the study");
  cfg.echo = 0;
  const int32_t v1 = sd.quantitative_trait(1).variable;
  const int32_t v2 = sd.quantitative_trait(2).variable;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    first_read.push_back(sd.person(p).variable_value(v1));
    second_read.push_back(sd.person(p).variable_value(v2));
  }
  done = true;
}

// Puts Y1 + k (Y2 − b Y1) in place of Y2, correlating with Y1 at r.
void correlate(double r) {
  const double absent = cfg.absent;
  double n = 0, s1 = 0, s2 = 0, s11 = 0, s12 = 0, s22 = 0;
  for (std::size_t p = 0; p < first_read.size(); ++p) {
    const double x = first_read[p];
    const double y = second_read[p];
    if (x >= absent || y >= absent) continue;
    n += 1;
    s1 += x;
    s2 += y;
    s11 += x * x;
    s12 += x * y;
    s22 += y * y;
  }
  const double v11 = s11 / n - (s1 / n) * (s1 / n);
  const double v12 = s12 / n - (s1 / n) * (s2 / n);
  const double v22 = s22 / n - (s2 / n) * (s2 / n);
  const double b = v12 / v11;
  const double rest = v22 - b * v12;  // the variance of Y2 − b Y1
  const double k = r == 0.0 ? 1.0 : std::sqrt(v11 / rest * (1.0 / (r * r) - 1.0));
  const int32_t v2 = sd.quantitative_trait(2).variable;
  for (std::size_t p = 0; p < first_read.size(); ++p) {
    const double x = first_read[p];
    const double y = second_read[p];
    if (y >= absent) continue;
    sd.person(static_cast<int32_t>(p + 1)).variable_value(v2) =
        x >= absent ? y : (r == 0.0 ? 0.0 : x) + k * (y - b * x);
  }
}

void BM_TwoTraitSearch(benchmark::State& state) {
  read_study();
  const double r = static_cast<double>(state.range(0)) / 1000.0;
  correlate(r);
  optimize::FitResult fit;
  for (auto _ : state) {
    sd.coefficient.deallocate();
    estimate_polygenic_qtl_option::PolygenicModel model;
    fit = estimate_polygenic_qtl_option::estimate_polygenic_qtl(fit_spec::configured(cfg), false, model);
    if (fit.status != 0) state.SkipWithError("the fit failed");
    benchmark::DoNotOptimize(fit.loglikelihood);
  }
  state.counters["r"] = r;
  state.counters["iterations"] = fit.iterations;
  state.counters["converged"] = fit.converged ? 1 : 0;
  state.counters["loglikelihood"] = fit.loglikelihood;
}
BENCHMARK(BM_TwoTraitSearch)->Arg(0)->Arg(990)->Arg(999)->Unit(benchmark::kMillisecond);

}  // namespace
