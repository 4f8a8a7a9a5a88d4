/*
 * Runs the equilibrium option from the configuration checks to the finished table. The data are
 * coded once into entries; each window then copies its complete entries into a worker's arrays,
 * computes its measures and permutation p-value, and fills one result row. Windows share a single
 * random stream: the draws of each are counted beforehand, so that a block can start at its own
 * place in the stream whichever worker takes it. Rows are printed only after the tests, in window
 * order.
 */
#include "options/equilibrium/hwe_ld_option.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/equilibrium/equilibrium_entries.h"
#include "options/equilibrium/equilibrium_permutation.h"
#include "options/equilibrium/equilibrium_report.h"
#include "options/equilibrium/haplotype_count_test.h"
#include "probability/rng_draws.h"
#include "support/exact_tests.h"
#include "support/stream_blocks.h"
#include "support/window_categories.h"

namespace parlix::hwe_ld_option {

using analysis_support::DataMode;

namespace {

void error_lines(std::initializer_list<fmt::Item> lines) { msg::write(msg::Route::Standard, lines); }

// The window width of the model: MARKERS_INCLUDED for model 1, taken as every model locus when
// it lies outside 1..model_loci, and 2 for model 2; none after the message of a model that cannot
// run.
std::optional<int32_t> window_width() {
  // A replaced width is only returned, and cfg.markers_included keeps its value, so later steps
  // must use the returned width: 0 or 9 markers with 5 model loci both give 5.
  if (cfg.model == 1) {
    if (cfg.markers_included < 1 || cfg.markers_included > cfg.model_loci) return cfg.model_loci;
    return cfg.markers_included;
  }
  if (cfg.model == 2) {
    if (cfg.model_loci >= 2) return 2;
    error_lines({" *** ERROR *** THERE MUST BE AT LEAST 2 MODEL LOCI FOR MODEL 2 ",
                 " IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!"});
    return std::nullopt;
  }
  error_lines({" *** ERROR *** IMPROPER MODEL NUMBER FOR GENETIC EQUILIBRIUM OPTION.", msg::terminated});
  return std::nullopt;
}

bool checks_pass() {
  if (cfg.people != cfg.pedigrees) {
    error_lines({" *** ERROR *** THERE MUST BE ONLY ONE PERSON PER PEDIGREE",
                 " IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!"});
    return false;
  }
  // The p-values divide the counts by the number of samples.
  if (cfg.samples < 1) {
    error_lines({" *** ERROR *** THERE MUST BE AT LEAST 1 RANDOM SAMPLE",
                 " IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!"});
    return false;
  }
  return true;
}

// The model loci of every window, in order.
std::vector<std::pair<int32_t, int32_t>> windows(int32_t width) {
  std::vector<std::pair<int32_t, int32_t>> out;  // (first model locus, last model locus)
  // For model 1 without model loci the width is 0, and the loop below would yield one empty
  // window, (1, 0).
  if (cfg.model_loci < 1) return out;
  // Three model loci give (1, 2), (1, 3), (2, 3) under model 2; five with width 3 give (1, 3), (2,
  // 4), (3, 5) under model 1. This order fixes which draws each window gets and the order of the
  // rows.
  if (cfg.model == 2) {
    for (int32_t i = 1; i <= cfg.model_loci; ++i)
      for (int32_t j = i + 1; j <= cfg.model_loci; ++j) out.emplace_back(i, j);
  } else {
    for (int32_t w = 1; w <= cfg.model_loci - width + 1; ++w) out.emplace_back(w, w + width - 1);
  }
  return out;
}

// The work arrays of one worker's windows, sized once per run.
struct WindowArrays {
  // No window has more complete entries than there are entries, so none outgrows the arrays. A
  // one-locus window still needs two codes per row, one for each allele, hence the minimum of 2.
  WindowArrays(int32_t entries, int32_t width)
      : rows(static_cast<std::size_t>(entries) * static_cast<std::size_t>(std::max(width, 2))),
        order(static_cast<std::size_t>(entries)),
        category(static_cast<std::size_t>(entries)),
        permutation(entries, width) {}
  std::vector<int32_t> rows;
  std::vector<int32_t> order;
  std::vector<int32_t> category;
  EquilibriumWorkspace permutation;
};

// The model loci of a window.
std::vector<int32_t> window_loci(const std::pair<int32_t, int32_t>& window) {
  // A pair such as (1, 3) means loci 1 and 3 under model 2, but 1, 2 and 3 under model 1.
  if (cfg.model == 2) return {window.first, window.second};
  std::vector<int32_t> loci;
  for (int32_t j = window.first; j <= window.second; ++j) loci.push_back(j);
  return loci;
}

// The entries with a code at every locus of the window.
int32_t complete_entries(const EquilibriumEntries& e, const std::vector<int32_t>& loci) {
  // The draw counts rest on this m, so the test for completeness must stay the same as in
  // test_window; a difference would shift the random numbers of later windows.
  int32_t m = 0;
  for (int32_t d = 1; d <= e.entries; ++d) {
    bool complete = true;
    for (int32_t j : loci) complete = complete && e.data_vector(j, d) != 0;
    m += complete ? 1 : 0;
  }
  return m;
}

// Tests one window (model loci `loci`) and returns its row.
WindowRow test_window(TableKind kind, const EquilibriumEntries& e, const std::vector<int32_t>& loci,
                      rng_draws::WichmannHill& stream, WindowArrays& a) {
  const auto width = static_cast<int32_t>(loci.size());
  const bool single = kind == TableKind::single_locus;
  const std::size_t length = single ? 2 : loci.size();
  std::size_t m = 0;
  for (int32_t d = 1; d <= e.entries; ++d) {
    bool complete = true;
    for (int32_t j : loci) complete = complete && e.data_vector(j, d) != 0;
    if (!complete) continue;
    // Complete entries are packed without gaps: an incomplete one does not advance m. Codes left
    // over from an earlier window lie beyond the span taken below.
    int32_t* row = a.rows.data() + m * length;
    if (single) {
      const int32_t alleles = sd.locus(cfg.model_locus(loci[0])).alleles;
      const int32_t code = e.data_vector(loci[0], d);
      // Splits the genotype code into 0-based alleles, the first varying fastest: with 3 alleles,
      // code 8 gives 7 % 3 = 1 and 7 / 3 = 2. The permutation test expects the smaller allele
      // first.
      row[0] = (code - 1) % alleles;
      row[1] = (code - 1) / alleles;
    } else {
      for (std::size_t k = 0; k < length; ++k) row[k] = e.data_vector(loci[k], d);
    }
    ++m;
  }
  const std::span<int32_t> rows(a.rows.data(), m * length);
  WindowRow out;
  out.first = loci.front();
  out.last = loci.back();
  out.size = static_cast<int32_t>(m);
  if (kind == TableKind::haplotype_pairs && m > 0) {
    FArray<int32_t, 2> allele_pairs(sd.locus(cfg.model_locus(loci[0])).alleles,
                                    sd.locus(cfg.model_locus(loci[1])).alleles);
    allele_pairs.fill(0);
    // Haplotype codes serve directly as 1-based allele subscripts; 0 cannot occur, as incomplete
    // entries were left out.
    for (std::size_t i = 0; i < m; ++i) ++allele_pairs(rows[2 * i], rows[2 * i + 1]);
    const analysis_support::PairwiseMeasures measures = analysis_support::pairwise_measures(allele_pairs);
    out.chi_square = measures.chi2_per_n;
    out.dprime = measures.dprime;
  }
  if (kind == TableKind::haplotype_windows) {
    const int32_t distinct = analysis_support::categorise_rows(rows, width, std::span<int32_t>(a.order.data(), m),
                                                               std::span<int32_t>(a.category.data(), m));
    std::vector<int32_t> window_loci;
    // w1_p_value takes locus indices, whereas loci holds positions among the model loci.
    for (int32_t j : loci) window_loci.push_back(cfg.model_locus(j));
    out.w1 = w1_p_value(window_loci, out.size, distinct);
  }
  // Has to come after the measures above, because the permutation tests shuffle rows in place and
  // the observed pairing is lost.
  const PermutationResult result =
      single ? allele_permutation_test(rows, sd.locus(cfg.model_locus(loci[0])).alleles, cfg.samples, stream,
                                       a.permutation)
             : locus_permutation_test(rows, width, cfg.samples, stream, a.permutation);
  out.p = result.p;
  out.error = result.error;
  if (single) {
    const locus_type& l = sd.locus(cfg.model_locus(loci[0]));
    // The expected number of homozygotes is the typed count times the sum of squared allele
    // frequencies: frequencies 0.6 and 0.4 with 100 typed give 100 * (0.36 + 0.16) = 52.
    double squares = 0.0;
    for (int32_t k = 1; k <= l.alleles; ++k) squares += l.frequency(k, 1) * l.frequency(k, 1);
    out.expected_homozygotes = e.typed_count(loci[0]) * squares;
    out.observed_homozygotes = e.homozygote_count(loci[0]);
  }
  return out;
}

// Every window's test on the run's threads, each worker with its own arrays, the run's stream
// jumped to each block of windows' first draw; then the rows in window order.
void test_windows(rng_draws::WichmannHill& stream, TableKind kind, const EquilibriumEntries& entries, int32_t width) {
  const std::vector<std::pair<int32_t, int32_t>> all = windows(width);
  const auto count = static_cast<int64_t>(all.size());
  std::vector<int64_t> draws;
  // One count per window, before any draw: a pair of loci with m = 100 and 10000 samples takes
  // 10000 * 1 * 99 = 990000 draws.
  for (const auto& window : all) {
    const int32_t m = complete_entries(entries, window_loci(window));
    draws.push_back(kind == TableKind::single_locus ? allele_permutation_draws(m, cfg.samples)
                                                    : locus_permutation_draws(m, width, cfg.samples));
  }
  std::vector<WindowArrays> arrays;
  const int32_t workers = analysis_support::stream_block_workers(count);
  arrays.reserve(static_cast<std::size_t>(workers));
  for (int32_t k = 0; k < workers; ++k) arrays.emplace_back(entries.entries, width);
  // Sized in full beforehand, so each window writes to its own element and the workers need no
  // lock.
  std::vector<WindowRow> rows(all.size());
  analysis_support::run_in_stream_order(
      stream, draws, [&](int64_t w, rng_draws::WichmannHill& own, int32_t worker) {
        const auto at = static_cast<std::size_t>(w);
        rows[at] = test_window(kind, entries, window_loci(all[at]), own, arrays[static_cast<std::size_t>(worker)]);
      });
  for (std::size_t w = 0; w < rows.size(); ++w) {
    write_row(kind, rows[w], cfg.samples);
    // The p-value with the seven decimals of the table row.
    if (cfg.verbose != 0)
      fmt::write(screen_unit, "(A,I0,A,F9.7)",
                 {std::string_view(" WINDOW = "), static_cast<int64_t>(w + 1), std::string_view("   P-VALUES = "),
                  rows[w].p});
  }
}

}  // namespace

void genetic_equilibrium(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  const std::optional<int32_t> model_width = window_width();
  if (!model_width || !checks_pass()) return;
  const int32_t width = *model_width;
  if (width > 1) {
    int32_t flag = 0;
    locus_and_pedigree_structures::mixed_model_loci(flag);
  }
  const DataMode mode = analysis_support::decide_data_mode();
  FArray<int32_t, 1> blank_position;
  if (mode == DataMode::phenotype && analysis_support::phenotype_blank_positions(blank_position) != 0) return;
  EquilibriumEntries entries;
  collect_entries(mode, width, blank_position, entries);
  // The one-locus test reads each code as an unordered pair of alleles, so it accepts the genotype
  // mode alone.
  if (width == 1 && mode != DataMode::genotype) {
    error_lines({" *** ERROR *** ORDERED GENOTYPES OR PHENOTYPES WITH AMBIGUOUS GENOTYPES",
                 " ENCOUNTERED IN THE PEDIGREE FILE.  HARDY-WEINBERG TESTING IS IMPOSSIBLE.", msg::terminated});
    return;
  }
  const TableKind kind = table_kind(mode, cfg.model, width);
  // Written after the last check that can stop the run here, so a rejected run gets no heading in
  // the summary file.
  write_heading(kind, mode, width);
  test_windows(stream, kind, entries, width);
  if (kind == TableKind::haplotype_pairs) write_closing_line(cfg.samples);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::hwe_ld_option
