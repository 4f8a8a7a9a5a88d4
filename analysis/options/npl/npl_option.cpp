/*
 * Runs a non-parametric linkage analysis from the checks of its settings to its report. The model
 * number picks a set-up step that returns the numbers of the statistics to compute, and an empty
 * list ends the run. The numbers and settings become a plan that sizes the sharing state; the pass
 * over the pedigrees fills that state, and the p-values are then computed from it. The random
 * stream goes first to the pass and then to the p-value step, so a change in the draws of one
 * shifts those of the other.
 */
#include "options/npl/npl_option.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "model/random_sample.h"
#include "options/npl/npl_pedigrees.h"
#include "options/npl/npl_plan.h"
#include "options/npl/npl_report.h"
#include "options/npl/npl_trials.h"
#include "probability/rng_draws.h"
#include "support/affection_check.h"

namespace parlix::npl_option {
namespace {

void to_both_files(std::initializer_list<fmt::Item> items) {
  msg::write(msg::Route::OutputOnly, items);
  msg::write(msg::Route::SummaryOnly, items);
}

// Callers return after the message or leave the list of statistics empty, which is what keeps the
// analysis from starting.
void setup_error(std::initializer_list<fmt::Item> items) { msg::write(msg::Route::Standard, items); }

// Model 1: the statistics of affection status (recessive, additive pairs, additive all,
// dominant); none after the set-up error.
std::vector<int32_t> set_up_affection() {
  if (cfg.affected_number == 0 && cfg.all_affected != 1) {
    setup_error({" *** ERROR *** FOR NPL, AFFECTION STATUS MUST BE DEFINED.", msg::terminated});
    return {};
  }
  // With nobody affected the empty list ends the run in the entry, just as a set-up error does.
  if (!analysis_support::someone_affected()) return {};
  to_both_files({" AFFECTION STATUS IS TREATED AS A QUALITATIVE TRAIT."});
  const std::string column = msg::cat(" AFFECTED LOCUS OR FACTOR = ", cfg.affected_locus_or_factor.trim());
  const FixedText<10>& first = cfg.affected_designator(1);
  const FixedText<10>& second = cfg.affected_designator(2);
  if (cfg.all_affected != 0) {
    to_both_files({" EVERYONE IS CONSIDERED AFFECTED."});
  } else if (first == second) {
    const std::string designator = msg::cat(" AFFECTED DESIGNATOR = ", first.trim());
    to_both_files({column, designator});
  } else {
    const std::string designators = msg::cat(" AFFECTED DESIGNATORS = ", first.trim(), " AND ", second.trim());
    to_both_files({column, designators});
  }
  // The order fixes the row of each statistic: 7 and 8 stand second and third, and the Kong and
  // Cox header and closing line take their pairs and all scores from rows 2 and 3.
  return {2, 7, 8, 10};
}

// The last transform applied to the variable is a standardization.
bool standardized(int32_t variable) {
  bool last_standardizes = false;
  for (int32_t e = 1; e <= cfg.variable_transforms; ++e) {
    const variable_transform_type& t = sd.variable_transform(e);
    // Each later transform of the same variable overwrites the answer, so a STANDARDIZE followed
    // by some other keyword gives false. A variable without transforms gives false too.
    if (t.variable == variable) last_standardizes = t.keyword == "STANDARDIZE" || t.keyword == "DEGENDER";
  }
  return last_standardizes;
}

// Model 2: the Q-NPL statistic of the first quantitative trait; none after the set-up error.
std::vector<int32_t> set_up_quantitative() {
  to_both_files({" AFFECTION STATUS IS TREATED AS A QUANTITATIVE TRAIT."});
  if (cfg.quantitative_traits == 0) {
    setup_error({" *** ERROR *** NO QUANTITATIVE TRAIT DEFINED.  PARLIX TERMINATED!"});
    return {};
  }
  if (cfg.all_affected != 0) {
    setup_error({" *** ERROR *** FOR QUANTITATIVE NPL, DO NOT DESIGNATE EVERYONE AS AFFECTED.", msg::terminated});
    return {};
  }
  // Only the first trait is analysed; further ones are ignored here.
  const int32_t trait = sd.quantitative_trait(1).variable;
  if (!standardized(trait)) {
    setup_error({" *** ERROR *** QUANTITATIVE TRAIT NOT STANDARDIZED.  PARLIX TERMINATED!"});
    return {};
  }
  to_both_files({msg::cat(" QUANTITATIVE TRAIT = ", sd.variable(trait).name.trim())});
  return {1};
}

int32_t analysis_points() {
  // The loci count as points themselves and the points inside the intervals are added: 3 loci with
  // 2 and 4 inner points give 9.
  int32_t points = cfg.model_loci;
  // The array is optional; without it the points are the loci alone.
  if (sd.interval_specific_points.allocated())
    for (int32_t inner : sd.interval_specific_points) points += inner;
  return points;
}

void write_kong_and_cox_header(int32_t model) {
  msg::write(msg::Route::SummaryOnly,
             {model == 1 ? " PED NAME, WEIGHTSQ,  MARKER ,  POSITION , NPL_PAIRS SCORE , NPL_ALL SCORE"
                         : " PED NAME, WEIGHTSQ,  MARKER ,  POSITION , MAHALANOBIS SCORE",
              " "});
}

void write_kong_and_cox_close(int32_t model, const FArray<double, 1>& kong_b) {
  // The label is a 42-character text, blank-padded on the right.
  const FixedText<42> label(model == 1 ? " Kong and Cox b values:" : " Kong and Cox b value:");
  // A value whose exponent has three digits keeps its letter.
  if (model == 1) {
    // One value with a three-digit exponent switches the format for both, since they share one
    // edit descriptor.
    const bool wide = fmt::needs_three_exponent_digits(kong_b(2)) || fmt::needs_three_exponent_digits(kong_b(3));
    fmt::write(summary_unit, wide ? "(1X,A42,2(G17.10E3,A2))" : "(1X,A42,2(G17.10,A2))",
               {label.view(), kong_b(2), ", ", kong_b(3)});
  } else {
    fmt::write(summary_unit, fmt::needs_three_exponent_digits(kong_b(1)) ? "(1X,A42,1(G17.10E3,A2))" : "(1X,A42,1(G17.10,A2))",
               {label.view(), kong_b(1)});
  }
  msg::write(msg::Route::SummaryOnly, {" ", "!!! END KONG AND COX OUTPUT !!!", " "});
}

}  // namespace

void assess_marker_sharing(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  std::vector<int32_t> numbers;
  if (cfg.model == 1) numbers = set_up_affection();
  else if (cfg.model == 2) numbers = set_up_quantitative();
  else setup_error({" *** ERROR *** IMPROPER MODEL NUMBER FOR NPL OPTION.  PARLIX TERMINATED!"});
  // Covers an improper model number as well, which leaves the list empty after its message.
  if (numbers.empty()) return;
  if (cfg.samples < 1) {
    setup_error({" *** ERROR *** FOR NPL, SAMPLES MUST BE AT LEAST 1.", msg::terminated});
    return;
  }
  // The sizes are fixed here once, and the allocation, the pass, the p-values and the report all
  // read the same plan. Negative repetitions become 0, which leaves slot 0, the real data, as the
  // only slot per pedigree.
  const SharingPlan plan{.model = cfg.model,
                         .statistics = static_cast<int32_t>(numbers.size()),
                         .points = analysis_points(),
                         .replicates = std::max(cfg.repetitions, 0),
                         .samples = cfg.samples,
                         .kong_and_cox = !cfg.kong_and_cox.is_blank()};
  PedigreeSharing sharing;
  // Allocation comes before the ordered alleles are defined, so this return has nothing to
  // release.
  if (!allocate_pedigree_sharing(plan, numbers, sharing)) return;
  // The ordered alleles are set up ahead of the pass, which simulates genotypes for the
  // replicates.
  random_sample::define_ordered_alleles();
  if (plan.kong_and_cox) write_kong_and_cox_header(plan.model);

  const bool collected = collect_pedigree_sharing(plan, stream, sharing);
  // When the host stops the run during the pass, the closing line, the p-values and the report are
  // all skipped, since the statistics are incomplete.
  if (collected) {
    if (plan.kong_and_cox) write_kong_and_cox_close(plan.model, sharing.kong_b);
    const SharingTest test = sharing_p_values(plan, sharing, stream);
    // Pedigrees over the meiosis limit or with likelihood zero keep the flag 0, so it is possible
    // that none was used; the report is told so.
    const bool any_used = std::find(sharing.used.begin(), sharing.used.end(), 1) != sharing.used.end();
    write_sharing_report(plan, any_used, test.pvalue);
  }
  // Stands outside the branch so that a stopped run releases the ordered alleles too.
  random_sample::deallocate_ordered_allele();
  if (collected) sd.run_status.finished_program = 1;
}

}  // namespace parlix::npl_option
