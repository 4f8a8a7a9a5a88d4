// Local kinships of a three-generation pedigree by descent graphs: grandparents with four
// children, each married to a founder, and their grandchildren; markers of 4 alleles on each of
// two chromosomes (8 each unless a third argument says), a fifth of the genotypes missing.
// Arguments: the grandchildren (8 give 18 adjusted meioses, 9 give 20, each one fewer two
// meioses less), the points inside each interval (6 give 100 analysis points with 8 markers a
// chromosome) and the markers per chromosome. The time should grow about linearly in the points
// and in 2^m.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/descent_graph_cases.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/descent_graph_method.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

constexpr int alleles = 4;

GraphCase three_generations(int grandchildren, int interval, int markers_per_chromosome) {
  std::mt19937 rng(20240601);
  GraphCase c{.name = "GEN3", .interval = interval};
  for (int chromosome = 1; chromosome <= 2; ++chromosome)
    for (int k = 0; k < markers_per_chromosome; ++k)
      c.markers.push_back({"C" + std::to_string(chromosome) + "M" + std::to_string(k + 1), std::to_string(chromosome),
                           false, 8.0 * k, 11.0 * k, std::vector<double>(alleles, 1.0 / alleles)});
  // Genotypes dropped through the pedigree (no recombination needed for valid data).
  std::vector<std::vector<std::pair<int, int>>> haplotypes;
  std::uniform_int_distribution<int> allele(1, alleles);
  std::bernoulli_distribution coin(0.5);
  std::bernoulli_distribution missing(0.2);
  auto add = [&](const std::string& name, const std::string& father, const std::string& mother, const std::string& sex,
                 int fi, int mi) {
    std::vector<std::pair<int, int>> g;
    for (std::size_t l = 0; l < c.markers.size(); ++l) {
      if (fi < 0) {
        g.emplace_back(allele(rng), allele(rng));
      } else {
        const auto& m = haplotypes[static_cast<std::size_t>(mi)][l];
        const auto& f = haplotypes[static_cast<std::size_t>(fi)][l];
        g.emplace_back(coin(rng) ? m.first : m.second, coin(rng) ? f.first : f.second);
      }
    }
    haplotypes.push_back(g);
    GraphPerson p{name, father, mother, sex, "-", ".", ".", {}};
    for (const auto& [a, b] : g)
      p.genotypes.push_back(missing(rng) ? "." : std::to_string(std::min(a, b)) + "/" + std::to_string(std::max(a, b)));
    c.persons.push_back(p);
    return static_cast<int>(haplotypes.size()) - 1;
  };
  const int gf = add("GF", "0", "0", "M", -1, -1);
  const int gm = add("GM", "0", "0", "F", -1, -1);
  int left = grandchildren;
  for (int k = 1; k <= 4; ++k) {
    const std::string child = "C" + std::to_string(k);
    const std::string spouse = "S" + std::to_string(k);
    const bool son = k % 2 == 1;
    const int ci = add(child, "GF", "GM", son ? "M" : "F", gf, gm);
    const int si = add(spouse, "0", "0", son ? "F" : "M", -1, -1);
    const int kids = (left + (4 - k)) / (5 - k);
    left -= kids;
    for (int g = 1; g <= kids; ++g)
      add(child + "K" + std::to_string(g), son ? child : spouse, son ? spouse : child, g % 2 ? "M" : "F",
          son ? ci : si, son ? si : ci);
  }
  return c;
}

void BM_local_kinships(benchmark::State& state) {
  const GraphCase c = three_generations(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                        static_cast<int>(state.range(2)));
  reset_constants();
  cfg.verbose = 0;
  build_graph_case(c, Stage::Ordered, (std::filesystem::temp_directory_path() / "descent_graph_bench.map").string());
  const PedigreeView view = make_pedigree_view(1);
  const int32_t meioses = descent_graph_method::get_graph_counts(view);
  cfg.maximum_adjusted_meioses = 31;
  sd.kinship_coefficient.allocate(1, Bounds(0, cfg.map_points));
  for (auto _ : state) {
    double result = 0.0;
    if (descent_graph_method::baum(view, result) != descent_graph_method::GraphOutcome::computed) {
      state.SkipWithError("the pedigree was not analysed");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["meioses"] = meioses;
  state.counters["points"] = cfg.map_points;
  reset_shared_data();
  reset_constants();
}

}  // namespace

BENCHMARK(BM_local_kinships)
    ->Args({9, 0, 20})
    ->Args({8, 6, 8})
    ->Args({8, 3, 8})
    ->Args({7, 6, 8})
    ->Args({6, 6, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
