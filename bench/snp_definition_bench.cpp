// Reading the SNP definition file of a large study: 100,000 and 1,000,000 SNPs in the layout the
// program writes (name, chromosome, position and two alleles in fixed columns), one SNP in ten
// with a GROUP= entry and one in a hundred with WEIGHT= and RETAINED. Each iteration reads the
// whole file (records, groups, name index); bytes processed are the file's bytes, so the rate is
// the file's MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/snp_definition.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

// Writes the file and returns its size in bytes.
int64_t write_study(const std::string& path, int32_t snps) {
  std::ofstream out(path);
  out << "    2.40  = FILE FORMAT VERSION NUMBER.\n"
      << fmt::format("(I8,A)", {int64_t{snps}, std::string_view("  = NUMBER OF SNPS LISTED HERE.")}) << "\n";
  std::mt19937 gen(11);
  const char* bases = "ACGT";
  int32_t position = 10'000;
  for (int32_t k = 1; k <= snps; ++k) {
    const int32_t chromosome = 1 + (k - 1) * 22 / snps;
    position += 50 + static_cast<int32_t>(gen() % 2000);
    const char a1 = bases[gen() % 4];
    const char a2 = bases[(gen() % 3 + 1 + static_cast<uint32_t>(std::string_view(bases).find(a1))) % 4];
    std::string line = fmt::format("(A16,1X,A8,1X,I10,1X,A4,1X,A4)",
                                   {std::string_view("rs" + std::to_string(100000 + k)),
                                    std::string_view(std::to_string(chromosome)), int64_t{position},
                                    std::string_view(&a1, 1), std::string_view(&a2, 1)});
    if (k % 10 == 0) line += " GROUP=GENE" + std::to_string(k / 40);
    if (k % 100 == 0) line += " WEIGHT=0.5 RETAINED";
    out << line << "\n";
  }
  out.close();
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

void BM_ReadSnpDefinitionFile(benchmark::State& state) {
  const auto snps = static_cast<int32_t>(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("parlix_bench_" + std::to_string(snps) + ".snpdef")).string();
  const int64_t bytes = write_study(path, snps);
  for (auto _ : state) {
    state.PauseTiming();
    reset_constants();
    reset_shared_data();
    cfg.snp_def_file = path;
    state.ResumeTiming();
    int32_t error = 0;
    input_data::read_snp_definition_file(error);
    if (error != 0 || cfg.binary_snps != snps) state.SkipWithError("the file was not read");
    benchmark::DoNotOptimize(sd.snp_locus.data());
  }
  io::close_all();
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * snps);
}
BENCHMARK(BM_ReadSnpDefinitionFile)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
