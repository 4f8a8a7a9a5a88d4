/*
 * Takes the pedigree GWAS from the entry checks to its reports; a stage that reports failure ends
 * the run early. The null fit leaves its estimates in a NullModel, and they are carried into the
 * fit's frame, in which the free mean directions and the score-test set-up are computed. Model 2
 * goes on to the class set-up and the group tests, while other models score single SNPs and refit
 * the best from the same NullModel.
 */
#include "options/family_scan/family_scan_option.h"

#include <vector>

#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/mouse.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/family_scan_group_reports.h"
#include "options/family_scan/family_scan_group_test.h"
#include "options/family_scan/family_scan_lrt.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_prep_classes.h"
#include "options/family_scan/family_scan_prep_option.h"
#include "options/family_scan/family_scan_reports.h"
#include "options/family_scan/family_scan_score_test.h"
#include "options/family_scan/family_scan_weights.h"
#include "model/fit_units.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {

void snp_ped_gwas(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  FArray<double, 1> genotype_score(cfg.people);
  if (!pass_entry_checks()) return;
  if (cfg.model == 2 && cfg.uniform_weight != 1 && cfg.snp_binary_files != 0)
    weight_snps_by_founder_frequency(genotype_score);

  NullModel null;
  null.polygenic.strain = mouse::strain_records_for_model();
  begin_null_model(null);
  if (!pass_kinship_class_check()) return;
  if (!fit_null_model(null)) return;
  // The score tests measure every trait and covariate in the null fit's frame, where near copies
  // among the traits keep their digits.
  const fit_units::Frame frame(
      scoring_engine::make_scoring_model(cfg, null.polygenic.terms, null.polygenic.strain_records()));
  const scoring_engine::ScoringModel& null_scoring = frame.model();
  // The polygenic model holds the last fit, while initial_par keeps the estimates with the larger
  // log-likelihood, so the copy takes its values from there before the change of frame.
  scoring_engine::ParameterVector at_null = null.polygenic.parameters;
  at_null.par = null.polygenic.initial_par;
  const scoring_engine::ParameterVector framed_null = frame.into(at_null);
  if (!build_free_mean_basis(stream, null_scoring, framed_null.constraint, null)) return;

  // Sized only after build_free_mean_basis has set the count: 5 mean parameters under 2
  // constraints leave a 3 x 3 matrix, from whose size the set-up reads the number of directions.
  FArray<double, 2> null_mean_fisher_inverse(null.free_mean_parameters, null.free_mean_parameters);
  FArray<double, 2> null_var_fisher_inverse(cfg.covariance_classes, cfg.covariance_classes);
  family_scan_prep_option::MeanProjection projection;
  std::vector<double> trait_scale;
  int32_t error = 0;
  const FArray<double, 1>& null_par = framed_null.par;
  family_scan_prep_option::FrameObservations observations;
  family_scan_prep_option::snp_ped_gwas_setup(null_par, null_scoring, null.constraint_null_matrix,
                                              null_mean_fisher_inverse, trait_scale, observations, error);
  // The class set-up reads the tableaus and the inverse left by the call above, which are
  // incomplete after an error.
  if (error == 0 && cfg.model == 2)
    family_scan_prep_option::snp_ped_gwas_class_setup(null_par, null_scoring, null_mean_fisher_inverse, trait_scale,
                                                      null_var_fisher_inverse, projection, error);
  if (error != 0) {
    msg::write(msg::Route::Standard,
               {" *** ERROR *** PROBLEM IN COMPUTATIONAL SETUP FOR THE SCORE TEST.", msg::terminated});
    return;
  }
  if (cfg.model == 2) {
    write_group_reports(run_group_tests(null_var_fisher_inverse, projection), cfg.desired_predictors(4));
  } else {
    ScoreTests tests;
    if (!run_score_tests(stream, null_scoring, null_par, null_mean_fisher_inverse, observations, tests)) return;
    BestSnpFits fits;
    // The refits reorder the leading entries of tests.sort_key and replace p-values, so the
    // reports must come afterwards.
    refit_best_snps(stream, null, tests, cfg.desired_predictors(1), fits);
    write_single_snp_reports(tests, fits, cfg.desired_predictors(4));
  }

  sd.run_status.finished_program = 1;
}

}  // namespace parlix::family_scan_option
