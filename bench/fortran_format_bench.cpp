// The plot file and the SNP tables write one record per SNP through a cached format.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "host/core/fortran_format.h"
#include "host/core/units.h"

namespace {

// Six items fill a record of 73 characters: 16 + 1 + 4 + 1 + 12 for the first three and their
// commas, then three times 13.
constexpr std::string_view kSnpFormat = "(A16,',',I4,',',F12.1,3(',',E12.5))";

void BM_FormatSnpRecord(benchmark::State& state) {
  std::string out;
  int64_t k = 0;
  for (auto _ : state) {
    // The wrap at 100000 bounds the F12.1 item at 100048999.5, 11 characters, so it never
    // overflows its field however long the run.
    const double x = static_cast<double>(k % 100000);
    const parlix::fmt::Item items[] = {std::string_view("rs1234567       "), k % 23, 1000.5 * x, 1.0 / (x + 1),
                                       -x * 1e-7, x * x};
    parlix::fmt::format_records(kSnpFormat, items, out);
    benchmark::DoNotOptimize(out.data());
    ++k;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatSnpRecord);

// 1e5 records written to a file unit.
void BM_WriteSnpTable(benchmark::State& state) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fmt_bench.txt";
  constexpr int kUnit = 60;
  for (auto _ : state) {
    // Opening with Replace makes each iteration rewrite the file instead of growing it; opening
    // and closing are part of the measured time.
    parlix::io::open(kUnit, path, parlix::io::Status::Replace, parlix::io::Access::Sequential,
                     parlix::io::Form::Formatted, parlix::io::Position::Rewind, parlix::io::Action::Write);
    for (int64_t k = 0; k < 100000; ++k) {
      const double x = static_cast<double>(k);
      parlix::fmt::write(kUnit, kSnpFormat,
                         {std::string_view("rs1234567       "), k % 23, 1000.5 * x, 1.0 / (x + 1), -x * 1e-7, x * x});
    }
    parlix::io::close(kUnit);
  }
  std::remove(path.c_str());
  // Counts records, not files, so the rate compares directly with that of BM_FormatSnpRecord.
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_WriteSnpTable)->Unit(benchmark::kMillisecond);

void BM_ReadPedigreeLine(benchmark::State& state) {
  // The sizes equal the widths A8, A10 and A8, with no room for a terminating zero.
  char a[8], b[10], c[8];
  parlix::fmt::Target t[] = {parlix::fmt::text_target(a, 8), parlix::fmt::text_target(b, 10),
                             parlix::fmt::text_target(c, 8)};
  for (auto _ : state) {
    // The 1X edits step over the commas: 8 + 1 + 10 + 1 + 8 covers all 28 characters.
    parlix::fmt::read("       1,FAMILY0001,       2", "(A8,1X,A10,1X,A8)", t);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ReadPedigreeLine);

}  // namespace
