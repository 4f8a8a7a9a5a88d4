// The expected allele counts of the QTL scan by peeling at one marker of six alleles: 200 nuclear
// families (two parents, three children) and one 60-person pedigree of four generations; genotypes
// dropped from the founders, every third person untyped, every person counted (as with a new
// pedigree file). One iteration is one locus: genotype elimination, the peeling set-up and the
// finite differences of every unsettled person.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/study_builder.h"
#include "gene_drop.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/genotype_decoding.h"
#include "model/create_summation_sequence.h"
#include "options/qtl_scan/qtl_peeled_counts.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using testing_support::Person;

constexpr int kAlleles = 6;
const std::vector<double> kFrequencies = {0.3, 0.2, 0.15, 0.15, 0.1, 0.1};

// The members of the pedigree made so far as pedigree file lines (every third person untyped).
void emit(bench_support::GeneDrop& drop, const std::string& pedigree, std::vector<Person>& persons) {
  for (std::size_t i = 0; i < drop.members.size(); ++i) {
    const bench_support::Member& m = drop.members[i];
    const bool typed = (persons.size() + i) % 3 != 0;
    persons.push_back({pedigree, m.name, m.father < 0 ? "0" : drop.members[static_cast<std::size_t>(m.father)].name,
                       m.mother < 0 ? "0" : drop.members[static_cast<std::size_t>(m.mother)].name, m.male ? "M" : "F",
                       "",
                       {typed ? std::to_string(m.alleles[0]) + "/" + std::to_string(m.alleles[1]) : ""}});
  }
  drop.members.clear();
}

std::vector<Person> make_study() {
  bench_support::GeneDrop drop(kFrequencies, 20250611);
  std::vector<Person> persons;
  for (int f = 1; f <= 200; ++f) {
    const int father = drop.founder(true);
    const int mother = drop.founder(false);
    for (int k = 0; k < 3; ++k) drop.child(father, mother, k % 2 == 0);
    emit(drop, "N" + std::to_string(f), persons);
  }
  // Four generations: 4 founders, two couples with 5 children each, then marrying in.
  std::vector<int> generation = {drop.founder(true), drop.founder(false), drop.founder(true), drop.founder(false)};
  while (drop.members.size() < 60) {
    std::vector<int> next;
    for (std::size_t c = 0; c + 1 < generation.size() && drop.members.size() < 60; c += 2) {
      const int father = drop.members[static_cast<std::size_t>(generation[c])].male ? generation[c] : generation[c + 1];
      const int mother = father == generation[c] ? generation[c + 1] : generation[c];
      for (int k = 0; k < 4 && drop.members.size() + 1 < 60; ++k) {
        const int kid = drop.child(father, mother, k % 2 == 0);
        next.push_back(kid);
        next.push_back(drop.founder(k % 2 != 0));
      }
    }
    generation = next;
  }
  emit(drop, "BIG", persons);
  return persons;
}

void prepare() {
  reset_constants();
  cfg.verbose = 0;
  std::vector<std::string> names;
  for (int a = 1; a <= kAlleles; ++a) names.push_back(std::to_string(a));
  testing_support::build_study(
      {.loci = {{"M", "A", names, "", kFrequencies}}, .persons = make_study(), .stage = testing_support::Stage::Structured});
  data_readers::set_genotype();
  testing_support::set_model_loci({1});
  sd.locus(1).penetrance_source = 5;
  cfg.new_ped_file = "counts.ped";
  // The skip message of an inconsistent pedigree goes nowhere.
  io::open(output_unit, "/dev/null", io::Status::Old);
  cfg.output_file_open = 1;
}

void BM_PeeledExpectedCounts(benchmark::State& state) {
  prepare();
  FArray<int32_t, 1> uninformative(cfg.people);
  uninformative.fill(0);
  FArray<double, 1> par(kAlleles);
  par.fill(1.0);
  bool later = false;
  for (auto _ : state) {
    sd.expected_alleles.allocate(kAlleles, cfg.people);
    sd.expected_alleles.fill(0.0);
    if (qtl_scan_option::peel_expected_counts(later, 1, sd.locus(1).name, uninformative, kAlleles, par) !=
        qtl_scan_option::PeelOutcome::Counted)
      state.SkipWithError("the locus was not counted");
    later = true;
    benchmark::DoNotOptimize(sd.expected_alleles(1, 1));
  }
  create_summation_sequence::clean_up_computation();
  state.counters["persons"] = cfg.people;
}
BENCHMARK(BM_PeeledExpectedCounts)->Unit(benchmark::kMillisecond);

}  // namespace
