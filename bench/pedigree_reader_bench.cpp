// The text pedigree reader on a generated study of 2,000 unrelated persons at 2,000 two-allele
// SNPs (about 1% of the genotypes missing) and an affection locus, in two layouts:
//   LINKAGE style  - an allele pair per SNP ("1 2"), missing value 0, as the case-control study
//                    of bench/case_control_vs_plink.sh is read;
//   list-directed  - one genotype text per SNP ("1/2"), a missing genotype written 0.
// Each iteration reads the control file and the definition file untimed, then times
// read_pedigree_data alone: both passes, the person checks and the completion of the data set.
// The rate is the pedigree file's bytes per second of that reading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

#include "driver/option_table.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/control_file.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/map_file.h"
#include "host/input_data/name_resolution.h"
#include "input/pedigree/pedigree_reader.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int kPersons = 2'000;
constexpr int kSnps = 2'000;

// The folder of the generated files, removed when the benchmark ends.
struct BenchDir {
  std::filesystem::path path;
  BenchDir() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
           ("parlix_pedigree_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& bench_dir() {
  static const BenchDir dir;
  return dir.path;
}

// Writes the definition file, the pedigree file and the control file of one layout; returns the
// control file's path and sets `bytes` to the pedigree file's size.
std::string make_study(bool linkage, int64_t& bytes) {
  const std::filesystem::path dir = bench_dir();
  const std::string stem = linkage ? "linkage" : "genotypes";
  {
    std::ofstream def(dir / "study.def");
    def << "AFF     1   2   2\n1\n2\n1   1\n1/1\n2   1\n2/2\n";
    for (int s = 1; s <= kSnps; ++s) def << "rs" << s << "   1   2   0\n1\n2\n";
  }
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  {
    std::ofstream ped(dir / (stem + ".ped"));
    std::string line;
    for (int i = 1; i <= kPersons; ++i) {
      const std::string id = "p" + std::to_string(i);
      line = id + " " + id + " 0 0 " + (i % 2 == 0 ? "2" : "1") + " " + (i <= kPersons / 2 ? "2" : "1");
      if (!linkage) line = id + " " + id + " 0 0 " + (i % 2 == 0 ? "2" : "1") + " 0 " + (i <= kPersons / 2 ? "2" : "1");
      for (int s = 1; s <= kSnps; ++s) {
        const double p = 0.1 + 0.8 * s / kSnps;  // frequency of allele 1
        char a = u(gen) < p ? '1' : '2';
        char b = u(gen) < p ? '1' : '2';
        if (u(gen) < 0.01) a = b = '0';
        if (a == '2' && b == '1') std::swap(a, b);
        line += ' ';
        line += a;
        if (!linkage && a == '0') continue;
        line += linkage ? ' ' : '/';
        line += b;
      }
      ped << line << '\n';
    }
  }
  bytes = static_cast<int64_t>(std::filesystem::file_size(dir / (stem + ".ped")));
  const std::string control = (dir / (stem + ".ctl")).string();
  std::ofstream ctl(control);
  ctl << "OPTION = 7\nVERBOSE = NO\n"
      << "OUTPUT_FILE = \"" << (dir / (stem + ".out")).string() << "\"\n"
      << "SUMMARY_FILE = \"" << (dir / (stem + ".sum")).string() << "\"\n"
      << "LOCUS_FILE = \"" << (dir / "study.def").string() << "\"\n"
      << "PEDIGREE_FILE = \"" << (dir / (stem + ".ped")).string() << "\"\n"
      << "AFFECTED_LOCUS_OR_FACTOR = AFF\n";
  ctl << "MISSING_VALUE = 0\n";
  if (linkage) ctl << "PEDIGREE_LINKAGE_FORMAT = YES\n";
  return control;
}

// The steps of a run up to the pedigree file: control file, output files, definition file, names.
void prepare_run(const std::string& control) {
  io::close_all();
  reset_constants();
  reset_shared_data();
  driver::install_option_rules();
  cfg.control_file = control;
  input_data::ControlFileReport report;
  int32_t error = input_data::read_control_file(report);
  cfg.verbose = 0;
  if (error == 0) error = io::open(output_unit, cfg.output_file.trim(), io::Status::Replace);
  if (error == 0) error = io::open(summary_unit, cfg.summary_file.trim(), io::Status::Replace);
  cfg.output_file_open = 1;
  if (error == 0) input_data::read_locus_definition_file(error);
  if (error == 0) input_data::resolve_definition_names(error);
  if (error == 0) input_data::build_map_points(error);
  if (error == 0) input_data::resolve_variable_names(error);
  if (error != 0) std::abort();
}

void BM_ReadPedigreeFile(benchmark::State& state) {
  const bool linkage = state.range(0) == 0;
  int64_t bytes = 0;
  const std::string control = make_study(linkage, bytes);
  for (auto _ : state) {
    state.PauseTiming();
    prepare_run(control);
    state.ResumeTiming();
    int32_t error = 0;
    data_readers::read_pedigree_data(0, error);
    if (error != 0 || cfg.people != kPersons) state.SkipWithError("the pedigree file was not read");
  }
  io::close_all();
  state.SetLabel(linkage ? "LINKAGE style" : "list-directed genotypes");
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadPedigreeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
