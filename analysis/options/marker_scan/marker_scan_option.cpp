// The entry of the SNP association option: the keyword checks and the analyses they decide, the
// trait and SNP checks, the dominance-model banner, and the order of the stages with their exits.
// The plot file that the host opened for the option is written and kept by the marginal reports,
// or deleted here when no marginal results are written.
#include "options/marker_scan/marker_scan_option.h"

#include <string>
#include <string_view>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/snp_conversions.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_plan.h"
#include "options/marker_scan/marker_scan_run.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/rng_draws.h"
#include "support/plot_rows.h"

namespace parlix::marker_scan_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

bool check_model() {
  if (cfg.model >= 1 && cfg.model <= 2) return true;
  stop_with({" *** ERROR *** FOR THE SNP ASSOCIATION ANALYSIS OPTION", " MODEL 1 INDICATES ORDINARY REGESSION, AND",
             " MODEL 2 INDICATES LOGISTIC REGESSION.",
             " THE MODEL NUMBER HAS BEEN SET TO THE INVALID NUMBER: " + msg::int_text(cfg.model, "(I8)"),
             msg::terminated});
  return false;
}

std::string control_file_line() { return " *** ERROR *** IN THE CONTROL FILE " + cfg.control_file.str(); }

// The model, then the analyses the keywords ask for, written into the configuration.
bool check_keywords(MarkerScanRun& run, AnalysisPlan& plan) {
  if (!check_model()) return false;
  run.linear_model = cfg.model == 1 ? 1 : 0;
  plan = decide_analyses(cfg);
  switch (plan.fault) {
    case AnalysisPlan::Fault::none:
      break;
    case AnalysisPlan::Fault::unknown_base_set_type:
      stop_with({control_file_line(), " THE BASE_SET ARGUMENT: " + cfg.base_set_type.str(),
                 " WAS NOT MARGINAL OR LASSO, WHICH ARE THE ONLY ALLOWED VALUES."});
      return false;
    case AnalysisPlan::Fault::unknown_interaction_kind:
      stop_with({control_file_line(), " THE TYPE OF INTERACTION ANALYSIS REQUESTED COULD NOT BE DETERMINED",
                 " FROM THE KEYWORDS PAIRWISE_ANALYSIS OR LASSO_INTERACTION."});
      return false;
  }
  adopt_plan(plan, cfg);
  if (!plan.any())
    msg::write(msg::Route::Standard,
               {" *** WARNING *** THE SNP ASSOCIATION OPTION WAS REQUESTED",
                " BUT NONE OF THE ANALYSIS PROCEDURES, MARGINAL, LASSO, PAIR-WISE, OR",
                " LASSO-BASED INTERACTION, WERE SELECTED. NO ANALYSIS WILL BE PERFORMED."});
  return true;
}

void warn_standardized_trait() {
  warn_with_summary_copy({" *** WARNING *** THE QUANTITATIVE TRAIT MAY HAVE BEEN STANDARDIZED.",
                          " THE QUANTITATIVE TRAIT SHOULD NOT BE STANDARDIZED FOR",
                          " A LOGISTIC REGRESSION SNP ASSOCIATION ANALYSIS."});
}

// One trait; a standardized case-control trait is suspicious; the genotypes are made unphased.
bool check_trait_and_snps(MarkerScanRun& run) {
  if (cfg.quantitative_traits != 1) {
    stop_with({" *** ERROR *** FOR THE SNP ASSOCIATION ANALYSIS OPTION,",
               " THERE MUST BE EXACTLY ONE QUANTITATIVE TRAIT DEFINED.", msg::terminated});
    return false;
  }
  run.trait_variable = sd.quantitative_trait(association_trait).variable;
  if (run.linear_model == 0) {
    const FixedText<16>& transform = sd.variable(run.trait_variable).transform;
    if (transform == "STANDARDIZE" || transform == "DEGENDER" || transform == "SEVERAL") warn_standardized_trait();
  }
  if (cfg.all_unphased != 1) {
    int32_t error = 0;
    data_readers::convert_to_unphased_snps(error);
    if (error != 0) {
      sd.run_status.stop_program = 1;
      return false;
    }
  }
  return true;
}

std::string_view dominance_banner() {
  switch (cfg.snp_dominance_model) {
    case 1:
      return "                   FIRST ALLELE DOMINANT IN ALL SNPS";
    case 2:
      return "                  FIRST ALLELE RECESSIVE IN ALL SNPS";
    case 3:
      // A pairwise analysis without marginal tests treats every SNP as codominant.
      if (cfg.do_interaction_analysis != 0 && cfg.do_marginal_analysis != 1) break;
      return "              MAXIMIZING OVER THREE SNP DOMINANCE MODELS";
    default:
      break;
  }
  return "                          ALL SNPS CODOMINANT";
}

bool plotting() { return !cfg.plot_file.is_blank(); }

// The plot file of an option that writes no marginal results is not kept.
void drop_plot_file() {
  if (plotting()) analysis_support::delete_plot_file();
}

bool ended() { return sd.run_status.stop_program != 0 || sd.run_status.finished_program != 0; }

}  // namespace

bool marginal_tests_only(const Constants& c) {
  const AnalysisPlan plan = decide_analyses(c);
  return plan.fault == AnalysisPlan::Fault::none && plan.do_marginal_analysis == 1 && plan.do_lasso_analysis != 1 &&
         plan.do_interaction_analysis != 1;
}

void snp_association_testing(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps) {
  // Every working array of the call lives in `run` and is freed at whichever return.
  MarkerScanRun run;
  AnalysisPlan plan;
  if (!check_keywords(run, plan)) return;
  if (!check_trait_and_snps(run)) return;
  msg::write(msg::Route::SummaryOnly, {dominance_banner()});

  set_up_predictors(run);
  if (ended()) return;
  if (!plan.any()) {
    drop_plot_file();
    sd.run_status.finished_program = 1;
    return;
  }

  if (cfg.do_marginal_analysis != 0) {
    run_marginal_tests(stream, snps, run);
    if (ended()) return;
    // The lasso weights are renewed when the plot file shows them.
    if (plotting()) {
      const FArray<SnpDescription, 1> described = describe_tested_snps(run);
      renew_lasso_weights(described);
      write_plot_file(run, described);
    }
    write_marginal_reports(run, cfg.desired_predictors(1));
    if (cfg.do_lasso_analysis != 1 && cfg.do_interaction_analysis != 1) {
      sd.run_status.finished_program = 1;
      return;
    }
  } else {
    drop_plot_file();
  }

  // From here on a fetch fills in every missing value.
  run.only_observed = 0;
  // The lasso selection ends the option itself when no interaction analysis follows.
  if (cfg.do_lasso_analysis != 0) {
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    if (ended()) return;
  }
  // Then one interaction analysis, which ends the option: the base-set pairwise analysis when
  // interaction_analysis begins "BASE", else the lasso interaction analysis (cite_lasso_papers :=
  // 1 first) when it is "LASSO".
  if (cfg.interaction_analysis.substr(1, 4) == "BASE") {
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    return;
  }
  if (cfg.interaction_analysis == "LASSO") run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
}

}  // namespace parlix::marker_scan_option
