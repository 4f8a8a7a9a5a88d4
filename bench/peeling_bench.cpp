// One peeling likelihood of a 412-person pedigree of eight generations with two marriage loops
// (first cousins marry in generation 3 of two lineages) at a marker of six alleles: genotypes
// dropped through the pedigree from the founders, every second person of the last three
// generations typed. The lists come from the builder; the counter multiply_adds is the
// pedigree's peeling_engine_count per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/study_builder.h"
#include "engines/peeling_engine.h"
#include "gene_drop.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using testing_support::Person;

constexpr int kAlleles = 6;
const std::vector<double> kFrequencies = {0.3, 0.2, 0.15, 0.15, 0.1, 0.1};

struct Couple {
  int father, mother, lineage;
};

std::vector<Person> make_pedigree() {
  constexpr int kLineages = 14;
  bench_support::GeneDrop maker(kFrequencies, 20240607);
  std::vector<Couple> couples;
  for (int k = 0; k < kLineages; ++k) couples.push_back({maker.founder(true, 1), maker.founder(false, 1), k});
  for (int g = 2; g <= 8; ++g) {
    std::vector<Couple> next;
    std::vector<int> cousins[2];  // lineages 0 and 1 in generation 3: the first son and daughter of each branch
    for (const Couple& c : couples) {
      int kids[3];
      for (int j = 0; j < 3; ++j) kids[j] = maker.child(c.father, c.mother, j != 1);
      if (g == 8) continue;
      const bool loop_lineage = c.lineage < 2;
      if (g == 3 && loop_lineage) {
        cousins[c.lineage].push_back(kids[0]);  // a son
        cousins[c.lineage].push_back(kids[1]);  // a daughter
        continue;
      }
      next.push_back({kids[0], maker.founder(false, g), c.lineage});
      // In generation 2 the loop lineages open a second branch.
      if (g == 2 && loop_lineage) next.push_back({maker.founder(true, g), kids[1], c.lineage});
    }
    // The son of the first branch marries the daughter of the second: first cousins.
    for (int k = 0; k < 2 && g == 3; ++k) next.push_back({cousins[k][0], cousins[k][3], k});
    couples = next;
  }
  std::vector<Person> persons;
  for (std::size_t i = 0; i < maker.members.size(); ++i) {
    const bench_support::Member& m = maker.members[i];
    const bool typed = m.generation >= 6 && i % 2 == 0;
    const std::string genotype = typed ? std::to_string(m.alleles[0]) + "/" + std::to_string(m.alleles[1]) : "";
    persons.push_back({"BIG", m.name, m.father < 0 ? "0" : maker.members[static_cast<std::size_t>(m.father)].name,
                       m.mother < 0 ? "0" : maker.members[static_cast<std::size_t>(m.mother)].name,
                       m.male ? "M" : "F", "", {genotype}});
  }
  return persons;
}

peeling_engine::PeelingLists prepare() {
  reset_constants();
  cfg.verbose = 0;
  std::vector<std::string> names;
  for (int a = 1; a <= kAlleles; ++a) names.push_back(std::to_string(a));
  testing_support::build_study({.loci = {{"M", "A", names, "", kFrequencies}},
                                .persons = make_pedigree(),
                                .stage = testing_support::Stage::Structured});
  data_readers::set_genotype();
  testing_support::set_model_loci({1});
  int32_t error = 0;
  genotype_elimination::infer(0, error);
  peeling_engine::PeelingLists lists = create_summation_sequence::prepare_peeling_engine();
  if (error != 0 || sd.run_status.stop_program != 0) throw std::runtime_error("the pedigree could not be prepared");
  return lists;
}

void BM_PeelingLikelihood(benchmark::State& state) {
  const peeling_engine::PeelingLists lists = prepare();
  const PedigreeView view = make_pedigree_view(1);
  peeling_engine::PeelingWorkspace workspace;
  double ll = 0.0;
  peeling_engine::PeelStatus status = peeling_engine::PeelStatus::computed;
  for (auto _ : state) {
    status = peeling_engine::compute_likelihood(view, genetic_model_routines::peeling_model(), lists, workspace, ll);
    benchmark::DoNotOptimize(ll);
  }
  if (status != peeling_engine::PeelStatus::computed) state.SkipWithError("inconsistent pedigree");
  state.counters["persons"] = cfg.people;
  state.counters["loglikelihood"] = ll;
  state.counters["multiply_adds"] =
      benchmark::Counter(sd.peeling_engine_count(1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeelingLikelihood)->Unit(benchmark::kMillisecond);

}  // namespace
