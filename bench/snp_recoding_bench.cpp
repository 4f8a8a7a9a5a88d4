// Recoding and counting of a study of 10,000 typed persons, half of them male, at 2,000 SNPs
// (one in ten X-linked) with about 3% missing genotypes: the second half of the binary SNP read.
// Each iteration restores the file bytes first; BM_RestoreColumns times that copy alone.
// BM_RecodeFamilies takes the same persons as 2,500 families of two parents and two children, one
// family in ten with MZ twins: the read then also compares the 10,000 parent-child pairs and the
// 250 twin sets at every fourth SNP (the check compares at most 512; at the X-linked ones the
// mothers and children); its time beside BM_RecodeStudy/0, the same data as unrelated founders, is
// the check's cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "input/snp_recoding.h"
#include "../tests/support/study_builder.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int32_t kPersons = 10'000;
constexpr int32_t kSnps = 2'000;

// The persons as families of a father, a mother, a son and a daughter, the children of every
// tenth family MZ twins (then both sons).
std::vector<testing_support::Person> families() {
  std::vector<testing_support::Person> persons;
  for (int32_t f = 1; f <= kPersons / 4; ++f) {
    const std::string name = "F" + std::to_string(f);
    const std::string twin = f % 10 == 0 ? "MZ" : "";
    persons.push_back({name, "FA", "0", "0", "M"});
    persons.push_back({name, "MO", "0", "0", "F"});
    persons.push_back({name, "C1", "FA", "MO", "M", twin});
    persons.push_back({name, "C2", "FA", "MO", twin.empty() ? "F" : "M", twin});
  }
  return persons;
}

std::vector<uint8_t> make_study(bool related = false) {
  reset_constants();
  std::string types;
  for (int32_t k = 1; k <= kSnps; ++k) types += k % 10 == 0 ? 'X' : 'A';
  testing_support::build_study(
      {.persons = related ? families() : testing_support::unrelated(testing_support::alternating_sexes(kPersons)),
       .snp_types = types});
  cfg.all_unphased = 1;
  const int64_t b = snp_column_bytes(kPersons);
  sd.snp_bit.allocate(b, kSnps);
  std::mt19937 gen(1);
  std::discrete_distribution<unsigned> pair({30, 3, 40, 27});  // fields (0,0), (1,0), (0,1), (1,1)
  std::vector<uint8_t> file(static_cast<std::size_t>(b * kSnps));
  for (uint8_t& byte : file)
    byte = static_cast<uint8_t>(pair(gen) | pair(gen) << 2 | pair(gen) << 4 | pair(gen) << 6);
  return file;
}

void BM_RecodeStudy(benchmark::State& state) {
  const int32_t fill = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> file = make_study();
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    std::memcpy(sd.snp_bit.data(), file.data(), file.size());
    data_readers::recode_snp_genotypes(stream, fill);
    benchmark::DoNotOptimize(sd.snp_bit.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RecodeStudy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RecodeFamilies(benchmark::State& state) {
  const std::vector<uint8_t> file = make_study(true);
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    std::memcpy(sd.snp_bit.data(), file.data(), file.size());
    data_readers::recode_snp_genotypes(stream, 0);
    benchmark::DoNotOptimize(sd.snp_bit.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RecodeFamilies)->Unit(benchmark::kMillisecond);

void BM_RestoreColumns(benchmark::State& state) {
  const std::vector<uint8_t> file = make_study();
  for (auto _ : state) {
    std::memcpy(sd.snp_bit.data(), file.data(), file.size());
    benchmark::DoNotOptimize(sd.snp_bit.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RestoreColumns)->Unit(benchmark::kMillisecond);

}  // namespace
