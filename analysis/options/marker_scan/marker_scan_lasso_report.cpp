/*
 * Writes the lasso table to the summary file and the warnings about its refit. The title block
 * comes first, then one row per predictor of the model in ascending order of marginal p-value, the
 * order left in the permutation by the selection stage. The rows only read results held in the run
 * record, so the model must already be collected, refitted and ordered.
 */
#include "options/marker_scan/marker_scan_lasso_report.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "support/report_cells.h"

namespace parlix::marker_scan_option {

namespace {

using analysis_support::blank_allele;
using analysis_support::blank_cell;
using analysis_support::blank_model;
using analysis_support::NumberCell;
using analysis_support::predictor_row_format;
using analysis_support::value_cell;

// The two heading lines are read as one, word above word, and their columns must stay in step with
// the cells passed to predictor_row_format.
constexpr std::string_view lasso_heading_1 =
    " PREDICTOR      CHROMOSOME   POSITION      MARGINAL   LEAVE-ONE-OUT    EFFECT      STANDARD     MINOR      "
    "MINOR       HARDY-    GENOTYPING   SNP    GROUP";
constexpr std::string_view lasso_heading_2 =
    "   NAME            NAME       IN BP        P-VALUE        INDEX       ESTIMATE      ERROR      ALLELE     "
    "ALLELE      WEINBERG     SUCCESS   MODEL   NAME";
constexpr std::string_view completed_line = " *** WARNING *** THE LASSO ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER";

void write_title(const MarkerScanRun& run) {
  const bool linear = run.linear_model == 1;
  const FixedText<16>& trait = sd.variable(run.trait_variable).name;
  msg::write(msg::Route::SummaryOnly,
             {" ", linear ? "         ORDINARY REGRESSION: BEST LASSO PREDICTORS"
                          : "         LOGISTIC REGRESSION: BEST LASSO PREDICTORS"});
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(linear ? "   THIS ANALYSIS IS FOR THE QUANTITATIVE TRAIT NAMED: "
                              : "   THIS ANALYSIS IS FOR THE CASE-CONTROL TRAIT NAMED: ",
                       trait.view())});
  // The grand mean counts in lasso_count but is not a selected predictor, so a model of 3 entries
  // is reported as 2.
  msg::write(msg::Route::SummaryOnly, {" THE NUMBER OF PREDICTORS SELECTED = ", int64_t{run.lasso_count - 1}},
             "(/(A,I6))");
  // Format reversion puts each label and its value ("(F8.3)", or an exponent form where that does
  // not fit or would show fewer than two significant digits of a constant that is not 0: a trait in
  // small units) on a line of its own.
  const auto text = [](double value) { return field_text::fixed_or_exponent_text_keeping_small(value, 8, 3); };
  // The overall constant is the sum of the two penalties: 0.3 for predictors and 0.1 for groups
  // print as 0.400.
  const std::string overall = text(run.lambda_l1 + run.lambda_group);
  const std::string proportion = text(cfg.lasso_proportion);
  const std::string predictor = text(run.lambda_l1);
  const std::string group = text(run.lambda_group);
  msg::write(msg::Route::SummaryOnly,
             {" THIS WAS ACCOMPLISHED USING AN OVERALL TUNING CONSTANT = ", overall,
              " WITH FIXED PREDICTOR:GROUP PENALTY PROPORTION = ", proportion, " THUS THE PREDICTOR PENALTY TERM = ",
              predictor, " AND THE GROUP PENALTY TERM = ", group},
             "(A,A)");
  msg::write(msg::Route::SummaryOnly, {" ", lasso_heading_1, lasso_heading_2});
  write_descriptive_headings(run.linear_model);
}

// The row of model position j (predictor p).
void write_row(MarkerScanRun& run, const FixedText<16>& name, int32_t j) {
  // The index j is a position in the model, not a rank in the table; the p-value, index and
  // estimate arrays all share it. The name is passed in separately because the names are stored by
  // rank.
  const int32_t p = run.active_lasso(j);
  const bool full_failed = run.refit_status == "FULL";
  const double marginal = run.lasso_pvalue(j);
  const double index = run.loot_value(j);
  // The upper and lower limits keep marker values such as -1 out of the table.
  const bool marginal_shown = marginal > 0.0 && marginal <= 1.0;

  const NumberCell blank(blank_cell);
  const NumberCell marginal_cell = marginal_shown ? value_cell(marginal) : blank;
  // An index of -1, the value set when the refit is skipped, is blanked by the magnitude test even
  // without the status.
  const NumberCell index_cell = full_failed || std::abs(index) > 0.99999999 ? blank : value_cell(index);
  // The estimate depends on the other two cells: a negative index or a blank p-value hides it,
  // even if the fit gave a number.
  const NumberCell estimate_cell =
      full_failed || !marginal_shown || index < 0.0 ? blank : value_cell(run.full_estimate(j));

  const PredictorPlace place = predictor_place(run, p);
  FixedText<4> allele(blank_allele);
  FixedText<5> model(blank_model);
  NumberCell frequency = blank;
  NumberCell hardy_weinberg = blank;
  NumberCell success = blank;
  // Covariates and other non-SNP predictors come first in the numbering and keep the blank cells
  // set above.
  if (p > run.non_snp_predictor_count) {
    const SnpDescription d = describe_snp(run, p);
    // Without a description the allele, frequency and Hardy-Weinberg cells stay blank, but the
    // typing rate and the SNP model are still shown.
    if (d.described) {
      allele = d.minor_allele_name;
      frequency = value_cell(d.minor_allele_frequency);
      hardy_weinberg = value_cell(d.hardy_weinberg_pvalue);
    }
    success = value_cell(d.typing_rate);
    model = snp_model_char[run.snp_model(p)];
  }
  // The blank cell after the estimate fills the standard error column, which this table leaves
  // empty; dropping it would shift all later cells one column left.
  msg::write(msg::Route::SummaryOnly,
             {name.view(), place.chromosome.view(), place.position.view(), marginal_cell.view(), index_cell.view(),
              estimate_cell.view(), blank.view(), allele.view(), frequency.view(), hardy_weinberg.view(),
              success.view(), model.view(), place.group.trim()},
             predictor_row_format);
}

}  // namespace

// Any status other than these two writes nothing.
void warn_about_refit(const FixedText<8>& status) {
  if (status == "FULL") {
    msg::write(msg::Route::Standard,
               {completed_line, " THE REGRESSION ESTIMATES AND LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED."});
  } else if (status == "PARTIAL") {
    msg::write(msg::Route::Standard,
               {completed_line, " THE LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED FOR SOME PREDICTORS."});
  }
}

// For active_lasso 1, 7, 12 with p-values -1, 0.04, 0.001 the permutation is 1, 3, 2, so predictor
// 12 is listed before 7. The name is taken by rank i and the rest by position j; swapping them
// would put names on the wrong rows.
void write_lasso_report(MarkerScanRun& run) {
  write_title(run);
  for (int32_t i = 1; i <= run.lasso_count; ++i) {
    const int32_t j = run.permutation_lasso(i);
    if (run.active_lasso(j) == 1) continue;  // the grand mean is never listed
    write_row(run, run.predictor_name_lasso(i), j);
  }
}

}  // namespace parlix::marker_scan_option
