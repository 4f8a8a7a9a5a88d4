/*
 * Checks, before the pedigree-based scan, that configuration and data suit it, and reports what
 * does not. pass_entry_checks chains its checks so that the first failure ends the rest. The SNP
 * input check also changes state: it sets cfg.total_snps, may supply a model locus list and may
 * convert the genotypes to unphased, so it is more than a test. The kinship class check is a
 * separate entry point that looks at the configuration alone.
 */
#include "options/family_scan/family_scan_entry_checks.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/snp_conversions.h"
#include "options/family_scan/family_scan_prep_classes.h"

namespace parlix::family_scan_option {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

// With binary SNP files the range comes from what was read; text input takes all standard SNPs, 1
// to cfg.standard_snps.
SnpRange scanned_snps() { return cfg.snp_binary_files != 0 ? snps_read() : SnpRange{1, cfg.standard_snps}; }

namespace {

constexpr std::string_view analysis_head = " *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS";

// The result is always false, so a check can write its message and fail in one return statement.
bool fail(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  return false;
}

// Text input whose loci are not all SNPs: the terminal copy points at the output file, which
// lists the loci that are not SNPs.
bool fail_with_non_snp_loci() {
  const std::string head = " *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS,";
  const std::string text_input = " WHEN USING STANDARD, TEXT-BASED INPUT DATA FILES,";
  const std::string all_snps = msg::cat(" ALL LOCI IN THE ", cfg.dl.trim(), " FILE MUST BE SNPS.");
  // The short version names the output file instead of listing the loci, and appears only on a
  // verbose run; the full list below is written in either case.
  if (cfg.verbose != 0)
    msg::write(msg::Route::ScreenOnly,
               {head, text_input, all_snps, msg::cat(" PLEASE SEE THE FILE ", cfg.output_file.trim()),
                " FOR THE LIST OF LOCI THAT ARE NOT SNPS.", msg::terminated});
  msg::write(msg::Route::OutputOnly, {head, text_input, all_snps, " ", " THE FOLLOWING LOCI ARE NOT SNPS:",
                                      "  LOCUS NAME        NUMBER OF ALLELES"});
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    const locus_type& l = sd.locus(i);
    if (l.snp != 1) msg::write(msg::Route::OutputOnly, {l.name.view(), int64_t{l.alleles}}, "(1X,A16,8X,I4)");
  }
  msg::write(msg::Route::OutputOnly, {msg::terminated});
  return false;
}

bool pass_snp_input() {
  if (cfg.snp_binary_files != 0) {
    cfg.total_snps = scanned_snps().count();
    if (cfg.total_snps < 1)
      return fail({analysis_head, " THERE MUST BE AT LEAST ONE LOCUS TO ANALYZE.", msg::terminated});
    // A model locus list already set up is kept; otherwise one holding only locus 1 is made.
    if (!cfg.model_locus.allocated()) {
      cfg.model_locus.allocate(1);
      cfg.model_locus(1) = 1;
    }
  } else {
    cfg.total_snps = cfg.standard_snps;
    if (cfg.total_snps < 1)
      return fail({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS,",
                   " WHEN USING STANDARD, TEXT-BASED INPUT DATA FILES,",
                   msg::cat(" THE ", cfg.dl.trim(), " FILE MUST CONTAIN AT LEAST ONE LOCUS."), msg::terminated});
    // A difference between the totals means that some locus is not a SNP: 12 loci against 10
    // standard SNPs are refused.
    if (cfg.loci != cfg.standard_snps) return fail_with_non_snp_loci();
  }
  // Comes last, so the genotypes are converted only once the input has passed the checks above.
  if (cfg.all_unphased != 1) {
    int32_t error = 0;
    data_readers::convert_to_unphased_snps(error);
    if (error != 0) return false;
  }
  return true;
}

// Counts the groups of at least four predictors: sizes 3, 4 and 9 give 2. With no groups defined
// the count is 0, which pass_model_checks refuses for model 2.
int32_t tested_groups() {
  int32_t n = 0;
  if (!sd.snp_group.allocated()) return 0;
  for (const predictor_group_type& g : sd.snp_group)
    if (g.size > 3) ++n;
  return n;
}

bool pass_model_checks() {
  // Any model other than 2 is taken as model 1 here, which holds because pass_entry_checks has
  // already refused the rest. Model 2 needs exactly one trait, model 1 one or more.
  if (cfg.model == 2) {
    if (cfg.ibs_kernel < 1 || cfg.ibs_kernel > 4)
      return fail({analysis_head, " THE ONLY VALID KERNEL DESIGNATIONS ARE 1, 2, 3, AND 4.", msg::terminated});
    if (cfg.quantitative_traits != 1)
      return fail({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF GROUPS OF PREDICTORS",
                   " THERE MUST BE EXACTLY ONE QUANTITATIVE TRAIT NAMED.", msg::terminated});
    if (tested_groups() == 0)
      return fail({" *** ERROR *** THE CURRENT ANALYSIS REQUIRES PREDICTOR GROUPS TO BE DEFINED.",
                   " THERE ARE NO GROUPS OF SUFFICIENT SIZE, SO NO ANALYSIS IS PERFORMED.", msg::terminated});
    // The information of the class variances is singular when a class has no variance parameter.
    if (!family_scan_prep_option::every_class_has_one_parameter())
      return fail({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF GROUPS OF PREDICTORS",
                   " EVERY COVARIANCE CLASS MUST HAVE ONE PARAMETER.", msg::terminated});
  } else if (cfg.quantitative_traits < 1) {
    return fail({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF INDIVIDUAL PREDICTORS",
                 " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT NAMED.", msg::terminated});
  }
  return true;
}

// Without a person typed at the SNPs every trait value would drop out of the null model.
bool pass_typed_persons() {
  // One typed person is enough, and the search stops there; a data set without persons fails.
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) return true;
  return fail({analysis_head, " NO PERSON IS TYPED AT THE SNPS.", msg::terminated});
}

// The null fit weights a pedigree by its copies while the score tests count each pedigree once.
bool pass_single_copies() {
  for (int32_t k = 1; k <= cfg.pedigrees; ++k)
    if (sd.pedigree_copies(k) != 1)
      return fail({" *** ERROR *** THE PEDIGREE-BASED GWAS ANALYSIS DOES NOT ACCEPT PEDIGREE COPIES.",
                   msg::terminated});
  return true;
}

}  // namespace

bool pass_entry_checks() {
  if (cfg.model != 1 && cfg.model != 2)
    return fail({analysis_head, " THE ONLY VALID MODEL DESIGNATIONS ARE 1 AND 2.", msg::terminated});
  return pass_snp_input() && pass_model_checks() && pass_typed_persons() && pass_single_copies();
}

// Restricts only model 1 with binary SNP files and SNP-based kinships; other runs pass at once. A
// component number above 0 counts as a class in use, so one positive number among the three is
// enough to refuse.
bool pass_kinship_class_check() {
  if (cfg.model != 1 || cfg.snp_binary_files == 0 || cfg.snp_based_kinships == 0) return true;
  if (cfg.dominance_component <= 0 && cfg.qtl_component <= 0 && cfg.x_linked_qtl_component <= 0) return true;
  return fail({" *** ERROR *** IN THE PED-GWAS OPTION, WHEN USING SNP-BASED KINSHIPS,",
               " THERE SHOULD BE NO DOMINANCE OR QTL COVARIANCE CLASSES.", msg::terminated});
}

}  // namespace parlix::family_scan_option
