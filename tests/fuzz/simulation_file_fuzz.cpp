// The trait-simulation parameter file, read against a fixed model: traits HEIGHT and WEIGHT (the
// mean predictors GRAND, FEMALE, the variable AGE and three or two STRAIN predictors), the
// strains B6, DBA and AKR, the classes ADDITIVE, INBRED-STRAIN and ENVIRONMENTAL and a major
// locus of two alleles.
//
// The first input byte chooses the mode, the rest is the file:
//   bit 0: MODEL = 1 (no covariance effects are read);
//   bit 1: no major locus;
//   bit 2: no population factor.
#include <cmath>
#include <cstdint>
#include <string>

#include "../support/study_builder.h"
#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/trait_simulation/trait_sim_setup_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

// The simulation's parameter values and class covariances, as the option holds them.
cov_build_option::SimulationCovariance simulation;

constexpr double unset = -7.0;
constexpr int32_t alleles = 2;
constexpr int32_t parameters = 10;

void fixed_model(uint8_t mode) {
  testing_support::build_study({.factors = {{"STRAINS", "A", {"B6", "DBA", "AKR"}}},
                                .variables = {{"HEIGHT"}, {"WEIGHT"}, {"AGE"}},
                                .persons = {{"F1", "P1"}},
                                .traits = {{1, {{"GRAND"}, {"FEMALE"}, {"", 3}, {"STRAIN"}, {"STRAIN"}, {"STRAIN"}}},
                                           {2, {{"GRAND"}, {"", 3}, {"STRAIN"}, {"STRAIN"}}}}});
  cfg.model = (mode & 1) != 0 ? 1 : 2;
  cfg.major_locus = (mode & 2) != 0 ? 0 : 1;
  cfg.major_locus_name = "ABO";
  cfg.population_factor_number = (mode & 4) != 0 ? 0 : 1;
  cfg.populations = 3;
  cfg.covariance_classes = 3;
  cfg.covariance_component.allocate(3);
  cfg.covariance_component(1) = "ADDITIVE";
  cfg.covariance_component(2) = "INBRED-STRAIN";
  cfg.covariance_component(3) = "ENVIRONMENTAL";
  simulation = {};
  simulation.par.allocate(parameters);
  simulation.par.fill(unset);
  simulation.simulation_covariance.allocate(3);
  for (int32_t j = 1; j <= 3; ++j) {
    const int32_t n = j == 2 ? 6 : 2;
    simulation.simulation_covariance(j).matrix.allocate(n, n);
    simulation.simulation_covariance(j).matrix.fill(unset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::begin_run();
  fixed_model(data[0]);
  cfg.simulation_file = fuzzing::write_scratch("run.sim", data + 1, size - 1);
  FArray<double, 3> genotype_effect(2, alleles, alleles);
  genotype_effect.fill(std::nan(""));  // a number after the read: zeroed or read
  const int32_t error = trait_sim_setup_option::read_simulation_parameters(
      cfg, alleles, genotype_effect, simulation.par, simulation.simulation_covariance);
  fuzzing::require(error == 0 || error == 1, "the reader returns 0 or 1");
  fuzzing::require(simulation.par.size() == parameters, "par keeps its size");
  for (const double v : simulation.par) fuzzing::require(std::isfinite(v), "every mean effect is a number");
  for (const double v : genotype_effect) fuzzing::require(std::isfinite(v), "genotype effects are zeroed or read");
  for (int32_t j = 1; j <= 3; ++j) {
    const FArray<double, 2>& m = simulation.simulation_covariance(j).matrix;
    for (int32_t r = 1; r <= m.size(1); ++r)
      for (int32_t s = 1; s <= m.size(2); ++s)
        fuzzing::require(std::isfinite(m(r, s)) && m(r, s) == m(s, r), "covariances are numbers set in both triangles");
    if (cfg.model == 1) {
      for (const double v : m) fuzzing::require(v == unset, "model 1 reads no covariance effects");
    }
  }
  fuzzing::end_run();
  return 0;
}
