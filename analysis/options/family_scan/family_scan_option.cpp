#include "options/family_scan/family_scan_option.h"

#include "engines/scoring_engine.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_weights.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {
namespace {

// The per-pedigree score-test set-up and the score tests that follow it are not part of this
// build yet: the run stops here, after the null model.
void score_tests_not_available() {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** SNP_PED_GWAS_SETUP IS NOT AVAILABLE IN THIS BUILD.", msg::terminated});
  cfg.stop_program = 1;
}

}  // namespace

void snp_ped_gwas() {
  FArray<double, 1> genotype_score(cfg.people);
  if (!pass_entry_checks()) return;
  if (cfg.model == 2 && cfg.uniform_weight != 1 && cfg.snp_binary_files != 0)
    weight_snps_by_founder_frequency(genotype_score);

  NullModel null;
  begin_null_model(null);
  if (!pass_kinship_class_check()) return;
  if (!fit_null_model(null)) return;
  if (!build_free_mean_basis(rng_draws::shared_stream(), null)) return;
  score_tests_not_available();
}

}  // namespace parlix::family_scan_option
