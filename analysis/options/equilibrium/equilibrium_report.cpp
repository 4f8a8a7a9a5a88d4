/*
 * Formats the equilibrium tables of the summary file with Fortran-style format strings. table_kind
 * turns the data mode, model and window width into one of four layouts, and the same kind has to
 * reach both the heading and the rows, because their column positions are set in separate strings.
 * The caller writes the heading first, then the rows in window order, then the closing line for
 * haplotype pairs.
 */
#include "options/equilibrium/equilibrium_report.h"

#include <limits>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/equilibrium/haplotype_count_test.h"

namespace parlix::hwe_ld_option {

using analysis_support::DataMode;

namespace {

// Five characters, so this text and the F11.7 range after it fill 16 columns; the 16X in the
// formats without a range skips the same space, and changing one calls for changing the other.
constexpr std::string_view range_text = "  +/-";

// j counts model loci, not loci: cfg.model_locus gives the locus index first.
std::string_view name_of(int32_t j) { return sd.locus(cfg.model_locus(j)).short_name.view(); }

}  // namespace

// Width is tested first, so one locus gets its own table in any data mode. The model matters for
// haplotypes only: pairs of model 2 treated as genotypes or phenotypes use the general window
// table.
TableKind table_kind(DataMode mode, int32_t model, int32_t width) {
  if (width == 1) return TableKind::single_locus;
  if (mode != DataMode::haplotype) return TableKind::other_windows;
  return model == 2 ? TableKind::haplotype_pairs : TableKind::haplotype_windows;
}

void write_heading(TableKind kind, DataMode mode, int32_t width) {
  if (width > 1) {
    switch (mode) {
      case DataMode::haplotype:
        fmt::write(summary_unit, "(/,T23,A)", {std::string_view(" DATA TREATED AS HAPLOTYPES")});
        break;
      case DataMode::genotype:
        fmt::write(summary_unit, "(/,T19,A)", {std::string_view(" DATA TREATED AS MULTILOCUS GENOTYPES")});
        break;
      case DataMode::phenotype:
        fmt::write(summary_unit, "(/,T18,A)", {std::string_view(" DATA TREATED AS MULTILOCUS PHENOTYPES")});
        break;
    }
  }
  std::string_view format;
  std::string_view title;
  std::string_view first;
  std::string_view second;
  switch (kind) {
    case TableKind::single_locus:
      format = "(/,T10,A)";
      title = "FISHER'S EXACT TEST FOR HARDY-WEINBERG EQUILIBRIUM";
      first = " LOCUS      ESTIMATED                 POPULATION   RANDOM    EXPECTED     OBSERVED";
      second = " NAME        P-VALUE          RANGE      SIZE      SAMPLES  HOMOZYGOTES  HOMOZYGOTES";
      break;
    case TableKind::haplotype_windows:
      format = "(/,T9,A)";
      title = "FISHER'S EXACT TEST AND W_1 TEST FOR LINKAGE EQUILIBRIUM";
      first = " FIRST       LAST        FISHER                   POPULATION   RANDOM      W_1";
      second = " LOCUS       LOCUS       P-VALUE          RANGE      SIZE      SAMPLES   P-VALUE";
      break;
    case TableKind::haplotype_pairs:
      format = "(/,T12,A)";
      title = "PAIRWISE TESTS AND STATISTICS FOR LINKAGE EQUILIBRIUM";
      first = " FIRST    SECOND    ESTIMATED                 POPULATION  ADJUSTED    DPRIME";
      second = " LOCUS    LOCUS      P-VALUE          RANGE      SIZE      CHI-SQ";
      break;
    case TableKind::other_windows:
      format = "(/,T15,A)";
      title = "FISHER'S EXACT TEST FOR GENETIC EQUILIBRIUM";
      first = " FIRST     LAST       ESTIMATED                 POPULATION  RANDOM";
      second = " LOCUS     LOCUS       P-VALUE          RANGE      SIZE     SAMPLES";
      break;
  }
  fmt::write(summary_unit, format, {title});
  fmt::write(summary_unit, "(/,A,/,A,/)", {first, second});
}

void write_row(TableKind kind, const WindowRow& row, int32_t samples_used) {
  // A p-value of 0 or 1 has a standard error of 0, so the row leaves the range blank. Otherwise
  // the range is two standard errors: p = 0.04 from 10000 samples has error sqrt(0.04 * 0.96 /
  // 10000) = 0.0019596 and prints 0.0039192.
  const bool ranged = row.p > 0.0 && row.p < 1.0;
  const double range = 2.0 * row.error;
  const int64_t size = row.size;
  const int64_t samples = samples_used;
  std::vector<fmt::Item> items;
  std::string_view format;
  switch (kind) {
    case TableKind::single_locus:
      if (ranged) {
        format = "(1X,A,1X,F11.7,A,F11.7,I8,4X,I8,1X,F11.2,2X,I9)";
        items = {name_of(row.first), row.p, range_text, range, size, samples, row.expected_homozygotes,
                 int64_t{row.observed_homozygotes}};
      } else {
        format = "(1X,A,1X,F11.7,16X,I8,4X,I8)";
        items = {name_of(row.first), row.p, size, samples};
      }
      break;
    case TableKind::haplotype_windows:
      if (ranged) {
        format = "(1X,A,3X,A,2X,F11.7,A,F11.7,I8,4X,I8,1X,F11.7)";
        items = {name_of(row.first), name_of(row.last), row.p, range_text, range, size, samples};
      } else {
        format = "(1X,A,3X,A,2X,F11.7,16X,I8,4X,I8,1X,F11.7)";
        items = {name_of(row.first), name_of(row.last), row.p, size, samples};
      }
      // A missing W_1 p-value adds no item; the closing F11.7 then stays unused, as a Fortran
      // format ends at the first data descriptor left without a value.
      if (row.w1) items.emplace_back(*row.w1);
      break;
    case TableKind::haplotype_pairs:
      if (ranged) {
        format = "(1X,A,1X,A,F11.7,A,F11.7,I8,1X,2(F11.5))";
        items = {name_of(row.first), name_of(row.last), row.p, range_text, range, size};
      } else {
        format = "(1X,A,1X,A,F11.7,16X,I8,1X,2(F11.5))";
        items = {name_of(row.first), name_of(row.last), row.p, size};
      }
      if (row.chi_square) {
        items.emplace_back(*row.chi_square);
        // D' goes in only after a chi-square, so it cannot slide into the chi-square column; the
        // largest double marks a D' that is not to be printed.
        if (row.dprime < std::numeric_limits<double>::max()) items.emplace_back(row.dprime);
      }
      break;
    case TableKind::other_windows:
      if (ranged) {
        format = "(1X,A,2X,A,1X,F11.7,A,F11.7,I7,4X,I8)";
        items = {name_of(row.first), name_of(row.last), row.p, range_text, range, size, samples};
      } else {
        format = "(1X,A,2X,A,1X,F11.7,16X,I7,4X,I8)";
        items = {name_of(row.first), name_of(row.last), row.p, size, samples};
      }
      break;
  }
  fmt::write(summary_unit, format, items);
  // The note can name this limit because exceeding it is the one case in which w1_p_value returns
  // nothing.
  if (kind == TableKind::haplotype_windows && !row.w1)
    fmt::write(summary_unit, "(A,I9,A)",
               {std::string_view(" W_1 P-VALUE NOT COMPUTED: MORE THAN"), most_haplotypes_summed,
                std::string_view(" POSSIBLE HAPLOTYPES.")});
}

// The pair table has no samples column, so the number is given once here.
void write_closing_line(int32_t samples) {
  fmt::write(summary_unit, "(/,A,I8,A)",
             {std::string_view(" ALL P-VALUES GENERATED WITH "), int64_t{samples},
              std::string_view(" RANDOM SAMPLES.")});
}

}  // namespace parlix::hwe_ld_option
