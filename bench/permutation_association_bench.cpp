// The permutation association test of 2,000 unrelated persons in 4 permutation groups at a locus
// of 3 alleles, with 1,000 permuted replicates: one shuffle and one alternating fit each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "../tests/support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "probability/rng_draws.h"
#include "support/permutation_association.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int32_t kPersons = 2'000;
constexpr int32_t kSamples = 1'000;

// The fixed seed gives the same data at every call; the benchmark library may enter the benchmark
// function several times while it settles on an iteration count.
void make_study() {
  reset_constants();
  testing_support::build_study({.loci = {{"QTL", "A", {"A1", "A2", "A3"}}},
                                .factors = {{"GROUP", "A", {"G1", "G2", "G3", "G4"}}},
                                .variables = {{"TRAIT"}},
                                .persons = testing_support::unrelated(testing_support::alternating_sexes(kPersons)),
                                .traits = {{}}});
  cfg.group_factor_number = 2;
  sd.expected_alleles.allocate(3, kPersons);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int32_t i = 1; i <= kPersons; ++i) {
    const double f1 = unit(gen);
    // Scaling the second draw by what the first left keeps all three fractions from going negative
    // and their sum at 1, so a person's counts add up to 2: draws of 0.5 and 0.4 give f1 = 0.5, f2
    // = 0.2 and counts 1.0, 0.4 and 0.6.
    const double f2 = unit(gen) * (1.0 - f1);
    sd.expected_alleles(1, i) = 2.0 * f1;
    sd.expected_alleles(2, i) = 2.0 * f2;
    sd.expected_alleles(3, i) = 2.0 * (1.0 - f1 - f2);
    // The remainder runs from 0 to 3, so person 4 is in group 1 and each group gets 500 persons.
    sd.person(i).group = 1 + i % 4;
    // The trait rises with the count of allele 1 and, by 0.5 a step, with the group number.
    sd.person(i).variable_value(1) = 0.2 * sd.expected_alleles(1, i) + 0.5 * sd.person(i).group + noise(gen);
  }
  // The estimate table and the result line go nowhere.
  io::open(output_unit, "/dev/null", io::Status::Old);
  io::open(summary_unit, "/dev/null", io::Status::Old);
  cfg.output_file_open = 1;
}

void BM_NonparametricAssociation(benchmark::State& state) {
  make_study();
  int32_t s1 = 12345, s2 = 23456, s3 = 7890;
  rng_draws::WichmannHill stream(s1, s2, s3);
  for (auto _ : state) {
    // One iteration is a whole test of kSamples replicates; the study and the stream are made
    // before the loop and not timed.
    const analysis_support::PermutationTest t = analysis_support::nonparametric_association(stream, 1, 1, kSamples);
    benchmark::DoNotOptimize(t.pvalue);
  }
  state.counters["replicates"] = kSamples;
}
BENCHMARK(BM_NonparametricAssociation)->Unit(benchmark::kMillisecond);

}  // namespace
