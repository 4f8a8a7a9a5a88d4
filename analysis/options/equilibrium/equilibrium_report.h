// The summary-file tables of the equilibrium option: one heading per run, one row per window.
#pragma once

#include <cstdint>
#include <optional>

#include "support/marker_data_modes.h"

namespace parlix::hwe_ld_option {

// The four kinds of table.
enum class TableKind { single_locus, haplotype_windows, haplotype_pairs, other_windows };

TableKind table_kind(analysis_support::DataMode mode, int32_t model, int32_t width);

// The data-mode line (windows of several loci only), the title and the two column headings.
void write_heading(TableKind kind, analysis_support::DataMode mode, int32_t width);

// What a row reports beyond the loci and the permutation p-value.
struct WindowRow {
  int32_t first = 0;  // model loci named in the row: the window's first and last (second) locus
  int32_t last = 0;
  double p = 1.0;
  double error = 0.0;
  int32_t size = 0;                            // the complete entries m
  double expected_homozygotes = 0.0;           // one-locus windows
  int32_t observed_homozygotes = 0;
  std::optional<double> w1;                    // W_1 p-value; none when not computed
  std::optional<double> chi_square;            // adjusted chi-square of a pair; none without haplotypes
  double dprime = 0.0;                         // shown when below the largest double
};

// The row of one window, with the short W_1 note when W_1 was not computed; `samples` is the number
// of random samples behind its p-value.
void write_row(TableKind kind, const WindowRow& row, int32_t samples);

// After the last pair of a run of haplotype pairs: the number of random samples behind every p-value.
void write_closing_line(int32_t samples);

}  // namespace parlix::hwe_ld_option
