#include "options/contingency/contingency_option.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/contingency/case_control_entries.h"
#include "options/contingency/window_permutation.h"
#include "options/contingency/window_report.h"
#include "probability/rng_draws.h"
#include "support/notice.h"
#include "support/stream_blocks.h"
#include "support/window_categories.h"

namespace parlix::contingency_option {

using analysis_support::DataMode;

namespace {

void error_lines(std::initializer_list<fmt::Item> lines) { msg::write(msg::Route::OutputOnly, lines); }

// The keyword and data checks, in order; false after the message of the first that fails.
bool checks_pass() {
  if (cfg.all_affected != 0) {
    error_lines({" *** ERROR *** FOR CASES AND CONTROLS, EVERYONE MAY NOT BE DECLARED TO BE A CASE.", msg::terminated});
    return false;
  }
  if (cfg.affected_number == 0) {
    error_lines({" *** ERROR *** FOR CASES AND CONTROLS, AFFECTION STATUS MUST BE DEFINED.", msg::terminated});
    return false;
  }
  if (sd.locus(cfg.affected_number).alleles != 2) {
    error_lines({" *** ERROR *** THERE MUST BE EXACTLY TWO LABELS AT",
                 msg::cat(" THE AFFECTED LOCUS OR FACTOR ", sd.locus(cfg.affected_number).name.trim()),
                 " ONE INDICATING THE CASES AND ONE THE CONTROLS.", msg::terminated});
    return false;
  }
  if (cfg.group_factor_number == 0 && cfg.people != cfg.pedigrees) {
    error_lines({" *** ERROR *** UNLESS YOU DEFINE PERMUTATION GROUPS,", " THERE CAN BE ONLY ONE PERSON PER PEDIGREE.",
                 msg::terminated});
    return false;
  }
  // The p-values divide the counts by the number of samples.
  if (cfg.samples < 1) {
    error_lines({" *** ERROR *** FOR CASES AND CONTROLS, SAMPLES MUST BE AT LEAST 1.", msg::terminated});
    return false;
  }
  return true;
}

void write_mode_line(DataMode mode, int32_t width) {
  switch (mode) {
    case DataMode::haplotype:
      msg::write(msg::Route::SummaryOnly, {" DATA TREATED AS HAPLOTYPES"}, "(/,T13,A)");
      break;
    case DataMode::genotype:
      if (width == 1)
        msg::write(msg::Route::SummaryOnly, {" DATA TREATED AS GENOTYPES"}, "(/,T14,A)");
      else
        msg::write(msg::Route::SummaryOnly, {" DATA TREATED AS MULTILOCUS GENOTYPES"}, "(/,T9,A)");
      break;
    case DataMode::phenotype:
      if (width == 1)
        msg::write(msg::Route::SummaryOnly, {" DATA TREATED AS PHENOTYPES"}, "(/,T13,A)");
      else
        msg::write(msg::Route::SummaryOnly, {" DATA TREATED AS MULTILOCUS PHENOTYPES"}, "(/,T8,A)");
      break;
  }
}

// Both labels must have entries; false after the message naming the label without any.
bool labels_present(const EntryTable& table) {
  const locus_type& affection = sd.locus(cfg.affected_number);
  int32_t missing = 0;
  if (table.first_label_entries == 0)
    missing = 1;
  else if (table.first_label_entries == table.entries)
    missing = 2;
  if (missing == 0) return true;
  error_lines({msg::cat(" *** ERROR *** NO INDIVIDUALS ASSIGNED TO GROUP ", affection.allele_name(missing).trim(), "."),
               msg::terminated});
  return false;
}

// The work arrays of one worker's windows, sized once for every entry of the table.
struct WindowArrays {
  explicit WindowArrays(int32_t capacity, int32_t width)
      : entry(static_cast<std::size_t>(capacity)),
        rows(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(width)),
        group(static_cast<std::size_t>(capacity)),
        category(static_cast<std::size_t>(capacity)),
        order(static_cast<std::size_t>(capacity)),
        permutation(capacity) {}
  std::vector<int32_t> entry;     // the entry (1..T) of each complete entry of the window
  std::vector<int32_t> rows;      // their codes at the window loci, one row each
  std::vector<int32_t> group;     // their signed groups
  std::vector<int32_t> category;  // their categories
  std::vector<int32_t> order;
  PermutationWorkspace permutation;
};

// Whether entry d has a code at every locus of window w.
bool complete_in_window(const EntryTable& table, int32_t w, int32_t width, int32_t d) {
  for (int32_t j = w; j < w + width; ++j)
    if (table.data_vector(j, d) == 0) return false;
  return true;
}

// What the windows' tests need to know before any of them draws: per window the values its
// permutation test draws and whether it is tested at all.
struct WindowPlan {
  std::vector<int64_t> draws;
  std::vector<uint8_t> tested;
};

// A window is tested when some permutation group (the whole window without a group factor) holds
// complete entries of both labels: shuffles within groups that each hold one label leave the table
// as it is, so nothing is compared. The values its test draws follow from its complete entries and
// their groups; a window that is not tested draws nothing.
WindowPlan plan_windows(const EntryTable& table, int32_t windows, int32_t width) {
  const bool group_factor = cfg.group_factor_number != 0;
  int32_t largest_group = 1;
  for (int32_t d = 1; d <= table.entries; ++d) largest_group = std::max(largest_group, std::abs(table.group(d)));
  // The last window in which each group showed an entry, one of the first label, one of the second.
  const auto slots = static_cast<std::size_t>(largest_group) + 1;
  std::vector<int32_t> seen_in(slots, 0), first_in(slots, 0), second_in(slots, 0);
  WindowPlan plan{std::vector<int64_t>(static_cast<std::size_t>(std::max(windows, 0))),
                  std::vector<uint8_t>(static_cast<std::size_t>(std::max(windows, 0)))};
  for (int32_t w = 1; w <= windows; ++w) {
    int32_t n = 0;
    int32_t groups = 0;
    bool mixed = false;
    for (int32_t d = 1; d <= table.entries; ++d) {
      if (!complete_in_window(table, w, width, d)) continue;
      ++n;
      const auto g = static_cast<std::size_t>(group_factor ? std::abs(table.group(d)) : 1);
      if (seen_in[g] != w) ++groups;
      seen_in[g] = w;
      (d <= table.first_label_entries ? first_in : second_in)[g] = w;
      mixed = mixed || (first_in[g] == w && second_in[g] == w);
    }
    if (!mixed) continue;
    plan.tested[static_cast<std::size_t>(w - 1)] = 1;
    plan.draws[static_cast<std::size_t>(w - 1)] = window_permutation_draws(n, groups, cfg.samples);
  }
  return plan;
}

// What the report of a window needs: its complete entries (n, the first N of the first label),
// the permutation test and the entry showing the most aberrant type.
struct WindowOutcome {
  int32_t n = 0;
  int32_t first_label = 0;
  bool tested = false;
  WindowResult result;
  int32_t shown_entry = 0;
};

WindowOutcome test_window(const EntryTable& table, int32_t w, int32_t width, bool tested,
                          rng_draws::WichmannHill& stream, WindowArrays& a) {
  WindowOutcome out;
  out.tested = tested;
  int32_t& n = out.n;
  for (int32_t d = 1; d <= table.entries; ++d) {
    if (!complete_in_window(table, w, width, d)) continue;
    const auto at = static_cast<std::size_t>(n);
    a.entry[at] = d;
    for (int32_t j = 0; j < width; ++j)
      a.rows[at * static_cast<std::size_t>(width) + static_cast<std::size_t>(j)] = table.data_vector(w + j, d);
    a.group[at] = table.group(d);
    ++n;
    if (d <= table.first_label_entries) ++out.first_label;
  }
  if (!out.tested) return out;
  const auto m = static_cast<std::size_t>(n);
  const int32_t categories = analysis_support::categorise_rows(
      std::span<const int32_t>(a.rows.data(), m * static_cast<std::size_t>(width)), width,
      std::span<int32_t>(a.order.data(), m), std::span<int32_t>(a.category.data(), m));
  const WindowSample sample{.category = std::span<const int32_t>(a.category.data(), m),
                            .categories = categories,
                            .group = std::span<const int32_t>(a.group.data(), m),
                            .first_label = out.first_label,
                            .group_factor = cfg.group_factor_number != 0};
  out.result = window_permutation_test(sample, cfg.samples, stream, a.permutation);
  // The first entry, in entry order, of the most aberrant category shows it in the report.
  std::size_t shown = 0;
  while (a.category[shown] != out.result.most_aberrant) ++shown;
  out.shown_entry = a.entry[shown];
  return out;
}

void report_window(DataMode mode, const EntryTable& table, int32_t w, int32_t width, const WindowOutcome& out) {
  // The window number "(I5)", or a blank and all its digits beyond 99999 windows.
  const std::string number = field_text::integer_or_wider_text(w, 5);
  if (out.n == 0) {
    msg::write(msg::Route::OutputOnly,
               {std::string_view(" NO COMPLETE HAPLOTYPE OR PHENOTYPE FOR WINDOW NUMBER"), std::string_view(number),
                std::string_view(".")},
               "(/,A,A,A)");
    return;
  }
  if (out.first_label == 0 || out.first_label == out.n) {
    // The label none of whose entries is complete.
    const FixedText<8>& label = sd.locus(cfg.affected_number).allele_name(out.first_label == 0 ? 1 : 2);
    msg::write(msg::Route::OutputOnly,
               {msg::cat(" NO COMPLETE HAPLOTYPE OR PHENOTYPE OF THE LABEL ", label.trim(), " FOR WINDOW NUMBER"),
                std::string_view(number), std::string_view(".")},
               "(/,A,A,A)");
    return;
  }
  if (!out.tested) {
    msg::write(msg::Route::OutputOnly,
               {std::string_view(" NO PERMUTATION GROUP HOLDS COMPLETE ENTRIES OF BOTH LABELS FOR WINDOW NUMBER"),
                std::string_view(number), std::string_view(".")},
               "(/,A,A,A)");
    return;
  }
  print_window_results(mode, table, w, width, out.n, out.first_label, out.result, out.shown_entry);
}

// Every window's test on the run's threads, each worker with its own arrays, the run's stream
// jumped to each block of windows' first draw; then the reports in window order. Returns the
// number of windows tested.
int32_t test_windows(rng_draws::WichmannHill& stream, DataMode mode, const EntryTable& table, int32_t capacity, int32_t width,
                     int32_t windows) {
  if (windows < 1) return 0;
  const WindowPlan plan = plan_windows(table, windows, width);
  std::vector<WindowArrays> arrays;
  const int32_t workers = analysis_support::stream_block_workers(windows);
  arrays.reserve(static_cast<std::size_t>(workers));
  for (int32_t k = 0; k < workers; ++k) arrays.emplace_back(capacity, width);
  std::vector<WindowOutcome> outcome(static_cast<std::size_t>(windows));
  analysis_support::run_in_stream_order(
      stream, plan.draws, [&](int64_t window, rng_draws::WichmannHill& own, int32_t worker) {
        const auto at = static_cast<std::size_t>(window);
        outcome[at] = test_window(table, static_cast<int32_t>(window) + 1, width, plan.tested[at] != 0, own,
                                  arrays[static_cast<std::size_t>(worker)]);
      });
  int32_t tested = 0;
  for (int32_t w = 1; w <= windows; ++w) {
    const WindowOutcome& out = outcome[static_cast<std::size_t>(w - 1)];
    report_window(mode, table, w, width, out);
    if (out.tested) ++tested;
  }
  return tested;
}

// The windows left untested, said on the terminal even in a quiet run: a run in which no window
// could be tested stops with an error; false then.
bool report_untested_windows(int32_t windows, int32_t tested) {
  // With permutation groups a window also goes untested when each group holds one label only.
  const bool groups = cfg.group_factor_number != 0;
  if (tested == 0) {
    if (groups)
      analysis_support::notice({" *** ERROR *** NO WINDOW COULD BE TESTED: IN EVERY WINDOW NO PERMUTATION",
                                " GROUP HOLDS PERSONS OF BOTH LABELS TYPED AT EVERY LOCUS."});
    else
      analysis_support::notice({" *** ERROR *** NO WINDOW COULD BE TESTED: IN EVERY WINDOW NOBODY OF ONE",
                                " LABEL OR OF BOTH IS TYPED AT EVERY LOCUS."});
    msg::write(msg::Route::Standard, {msg::terminated}, "(A)");
    return false;
  }
  if (tested == windows) return true;
  const std::string count = msg::cat(" NOTE: ", msg::int_text(windows - tested), " OF ", msg::int_text(windows));
  if (groups)
    analysis_support::notice({msg::cat(count, " WINDOWS COULD NOT BE TESTED: NO PERMUTATION GROUP HOLDS"),
                              " PERSONS OF BOTH LABELS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM."});
  else
    analysis_support::notice({msg::cat(count, " WINDOWS COULD NOT BE TESTED: NOBODY OF ONE LABEL OR OF"),
                              " BOTH IS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM."});
  return true;
}

}  // namespace

void cases_and_controls(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  // A window width outside 1..model_loci is taken as 1: one window per locus.
  const int32_t width = cfg.markers_included < 1 || cfg.markers_included > cfg.model_loci ? 1 : cfg.markers_included;
  if (!checks_pass()) return;
  int32_t flag = 0;
  locus_and_pedigree_structures::mixed_model_loci(flag);
  const DataMode mode = analysis_support::decide_data_mode();
  write_mode_line(mode, width);
  FArray<int32_t, 1> blank_position;
  if (mode == DataMode::phenotype && analysis_support::phenotype_blank_positions(blank_position) != 0) return;
  const int32_t capacity = entry_capacity(mode);
  EntryTable table;
  collect_entries(mode, blank_position, capacity, table);
  if (!labels_present(table)) return;
  const int32_t windows = cfg.model_loci - width + 1;
  if (!report_untested_windows(windows, test_windows(stream, mode, table, capacity, width, windows))) return;
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::contingency_option
