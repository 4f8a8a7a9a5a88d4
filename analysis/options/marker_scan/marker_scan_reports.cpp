// The reports of the marginal tests: the plot file (one row per predictor, SNPs with their
// descriptive values and lasso weights), the table of the best marginal predictors with the
// Bonferroni threshold, and the false-discovery-rate table.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/ordered_rows.h"
#include "support/plot_rows.h"
#include "support/predictors.h"
#include "support/report_cells.h"
#include "support/simes.h"

namespace parlix::marker_scan_option {

namespace {

using namespace std::string_view_literals;
using analysis_support::log_cell;
using analysis_support::log_number;
using analysis_support::NumberCell;
using analysis_support::observed_log_number;
using analysis_support::PlotRow;
using analysis_support::sentence_text;
using analysis_support::value_cell;
using analysis_support::value_number;

bool is_snp(const MarkerScanRun& run, int32_t j) { return j > run.non_snp_predictor_count; }

// The number of predictors analysed, grand mean excluded.
int32_t analysed_count(const MarkerScanRun& run) {
  return run.candidate_predictor_count - run.not_analysed_count;
}

// Chromosome, position and group of predictor j.
void fill_place(const MarkerScanRun& run, int32_t j, PlotRow& row) {
  const PredictorPlace place = predictor_place(run, j);
  row.chromosome = place.chromosome;
  row.position = place.position;
  row.group = place.group;
}

// Place, descriptive values d and model of SNP predictor j. The weight is left to the caller.
void fill_snp_columns(const MarkerScanRun& run, const SnpDescription& d, int32_t j, PlotRow& row) {
  fill_place(run, j, row);
  if (d.described) {
    row.minor_allele = d.minor_allele_name;
    row.frequency = value_number(d.minor_allele_frequency);
    row.hardy_weinberg = value_number(d.hardy_weinberg_pvalue);
  }
  row.typing_rate = value_number(d.typing_rate);
  row.model = snp_model_char[run.snp_model(j)];
}

// A standard error is shown from 1e-10 of the trait's spread per unit of the predictor's spread on
// (an error below it is none, or the rounding of a fit without residual), so that what is shown
// depends on the units of neither: the error of a slope is in units of the trait per unit of the
// predictor.
bool std_error_shown(const MarkerScanRun& run, int32_t j) {
  const double predictor_unit = j <= run.non_snp_predictor_count ? run.predictor_spread(j) : 1.0;
  return run.std_error(j) * predictor_unit >= 1e-10 * run.trait_spread;
}

// Effect_Size and Std_Error of a tested predictor whose p-value is valid. A fit without a finite
// estimate shows neither; an effect not estimated is left empty (false is returned).
bool fill_estimate_cells(const MarkerScanRun& run, int32_t j, PlotRow& row) {
  if (run.no_finite_estimate(j)) return true;
  if (run.estimated(j)) row.effect = value_number(run.estimate(j));
  if (std_error_shown(run, j)) row.std_error = value_number(run.std_error(j));
  return run.estimated(j);
}

// P-Value, Effect_Size, Std_Error and the QQ cells of a tested predictor's plot row. A predictor
// without a valid p-value shows none of them but its standard error.
void fill_test_cells(const MarkerScanRun& run, int32_t j, PlotRow& row) {
  const double p = run.marginal_pvalue(j);
  const bool valid = p <= 1.0;
  if (valid) {
    row.pvalue = value_number(p);
    fill_estimate_cells(run, j, row);
  } else if (std_error_shown(run, j)) {
    row.std_error = value_number(run.std_error(j));
  }
  if (valid && cfg.snp_dominance_model != 3) {
    row.qq_observed = observed_log_number(p);
    row.qq_expected = log_number(-std::log10((run.rank_marginal(j) - 1.5) / analysed_count(run)));
  }
}

void write_table_headings(const MarkerScanRun& run) {
  const bool linear = run.linear_model == 1;
  fmt::write(summary_unit, "(/(A))",
             {linear ? "            ORDINARY REGRESSION: BEST MARGINAL PREDICTORS"sv
                     : "            LOGISTIC REGRESSION: BEST MARGINAL PREDICTORS"sv});
  const std::string trait_line =
      std::string(linear ? "   THIS ANALYSIS IS FOR THE QUANTITATIVE TRAIT NAMED: "sv
                         : "   THIS ANALYSIS IS FOR THE CASE-CONTROL TRAIT NAMED: "sv) +
      std::string(sd.variable(run.trait_variable).name.view());
  fmt::write(summary_unit, "(/(A))", {std::string_view(trait_line)});
}

void write_bonferroni_lines(const MarkerScanRun& run) {
  const int32_t tests = run.marginal_test_count;
  const NumberCell threshold = value_cell(1.0 / (20.0 * tests));
  const NumberCell log_threshold = log_cell(std::log10(20.0 * tests));
  const std::string count_line = msg::cat("   P-VALUES HAVE BEEN CALCULATED FOR "sv, msg::int_text(tests),
                                          cfg.snp_dominance_model == 3 ? " MARGINAL TESTS."sv
                                                                       : " MARGINAL PREDICTORS."sv);
  const std::string threshold_line =
      msg::cat("   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS "sv, sentence_text(threshold), ","sv);
  const std::string log_line = msg::cat("   WHICH ON THE -LOG10 SCALE IS "sv, sentence_text(log_threshold), "."sv);
  fmt::write(summary_unit, "(/(A))",
             {std::string_view(count_line), std::string_view(threshold_line), std::string_view(log_line), " "sv});
}

void write_column_headings(const MarkerScanRun& run) {
  fmt::write(summary_unit, "(/(A))",
             {analysis_support::predictor_column_names[0], analysis_support::predictor_column_names[1]});
  write_descriptive_headings(run.linear_model);
}

// The grand mean, then the best predictors in report order: `listed` rows in all, or every analysed
// predictor when fewer would fill them (the grand mean takes the first row, so the count of analysed
// predictors alone would leave the last of them out).
void write_best_predictors(MarkerScanRun& run, const SnpDescriber& describer, int32_t listed) {
  write_table_headings(run);
  write_bonferroni_lines(run);
  write_column_headings(run);
  run.listed_predictor_count = std::max(1, std::min(listed, analysed_count(run) + 1));
  run.predictor_name_marginal.allocate(run.listed_predictor_count);
  analysis_support::fetch_predictor_names(run.listed_predictor_count, association_trait, run.predictor_name_marginal,
                                          run.permutation_marginal);
  run.estimate_withheld = 0;
  for (int32_t r = 1; r <= run.listed_predictor_count; ++r) {
    const int32_t j = run.permutation_marginal(r);
    PlotRow row;
    row.name = run.predictor_name_marginal(r);
    if (j == 1) {
      row.effect = value_number(run.estimate(1));
    } else {
      if (run.marginal_pvalue(j) > 1.0) continue;
      row.pvalue = value_number(run.marginal_pvalue(j));
      row.qq_observed = observed_log_number(run.marginal_pvalue(j));
      if (!fill_estimate_cells(run, j, row)) run.estimate_withheld = 1;
    }
    if (is_snp(run, j))
      fill_snp_columns(run, describer.describe(j), j, row);
    else
      fill_place(run, j, row);
    analysis_support::write_table_row(row);
  }
  if (run.estimate_withheld == 1) {
    const NumberCell threshold = value_cell(cfg.score_to_lrt_threshold);
    const std::string line =
        msg::cat(" FOR PREDICTORS WITH MARGINAL P-VALUES LESS SIGNIFICANT THAN "sv, threshold.trim());
    fmt::write(summary_unit, "(/(A))",
               {std::string_view(line), " REGRESSION ESTIMATES ARE NOT CALCULATED."sv,
                " TO CHANGE THIS THRESHOLD USE THE KEYWORD ESTIMATION_THRESHOLD."sv});
  }
}

}  // namespace

void write_plot_file(MarkerScanRun& run, const FArray<SnpDescription, 1>& described) {
  analysis_support::write_plot_header();
  PlotRow grand;
  grand.name = "Grand Mean";
  grand.effect = value_number(run.estimate(1));
  analysis_support::write_plot_row(grand);

  run.predictor_name_marginal.allocate(run.non_snp_predictor_count);
  analysis_support::fetch_predictor_names(run.non_snp_predictor_count, association_trait, run.predictor_name_marginal);
  for (int32_t j = 2; j <= run.non_snp_predictor_count; ++j) {
    PlotRow row;
    row.name = run.predictor_name_marginal(j);
    fill_test_cells(run, j, row);
    fill_place(run, j, row);
    analysis_support::write_plot_row(row);
  }
  // The SNP rows, formatted on the threads (SNP s is row s − 1).
  constexpr int64_t snp_rows_per_task = 1024;
  analysis_support::write_rows_in_order(
      plot_unit, run.candidate_predictor_count - run.non_snp_predictor_count, snp_rows_per_task,
      [&](int64_t first, int64_t last, std::string& text) {
        for (int64_t r = first; r <= last; ++r) {
          const auto s = static_cast<int32_t>(r + 1);
          const int32_t j = run.non_snp_predictor_count + s;
          if (run.marginal_pvalue(j) > 1.0) continue;
          PlotRow row;
          row.name = sd.snp_locus(s).name;
          fill_test_cells(run, j, row);
          fill_snp_columns(run, described(s), j, row);
          if (described(s).described) row.weight = value_number(sd.snp_locus(s).weight);
          analysis_support::append_plot_row(row, text);
        }
      });
  analysis_support::keep_plot_file();
}

void write_marginal_reports(MarkerScanRun& run, int32_t listed) {
  const SnpDescriber describer(run);
  write_best_predictors(run, describer, listed);
  // The grand mean holds the first, untested position of the order.
  analysis_support::write_false_discovery_table(" FALSE DISCOVERY RATE THRESHOLDS FOR MARGINAL PREDICTORS:",
                                                run.marginal_test_count, run.permutation_marginal, run.marginal_pvalue);
  msg::write(msg::Route::ScreenIfVerbose, {" MARGINAL ANALYSIS COMPLETE."sv});
  run.estimated.deallocate();
}

}  // namespace parlix::marker_scan_option
