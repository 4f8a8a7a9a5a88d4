// Working state of one call of the SNP association option (option 24).
//
// snp_association_testing owns one MarkerScanRun for the length of the call; every stage of the
// option (predictor set-up, marginal tests, marginal reports, lasso selection, pairwise and lasso
// interaction analyses) reads and writes it. Every array here is freed when the call returns,
// whichever exit it takes. The predictor records that other modules read after the call
// (sd.non_snp_predictor, sd.non_snp_group, cfg.retained_non_snp_predictor) live in the shared data.
//
// Predictor numbering, fixed by the predictor set-up: 1 is the grand mean, 2..non_snp_predictor_count
// are the other named predictors of trait 1 in their compacted order, non_snp_predictor_count + s is
// SNP s of sd.snp_locus; candidate_predictor_count = non_snp_predictor_count + binary_snps.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::marker_scan_option {

// Every predictor and trait reference of the option is to trait 1.
inline constexpr int32_t association_trait = 1;

// The dominance argument of fetch_predictor_values that returns raw genotype scores.
inline constexpr int32_t raw_snp_model = -1;

// Selection tolerance of the lasso stages: an estimate counts when its magnitude is above it in the
// unit in which the searches fit the trait (support/tuning_constant.h), whatever the trait's units.
inline constexpr double epsilon_lasso = 1e-8;

// The largest model that the lasso refit and the lasso interaction analysis accept.
inline constexpr int32_t largest_refit_model = 256;

// Dominance model names, indexed by snp_model 0 (codominant), 1 (first allele dominant),
// 2 (first allele recessive).
inline constexpr std::string_view snp_model_char[3] = {"Codom", "  Dom", "  Rec"};

// Why the marginal tests could not test a predictor: nobody with a trait value has a value of
// it; only cases or only controls have one (logistic regression); the trait does not vary among
// those who have one (ordinary regression); the predictor itself does not vary among them under
// any dominance model tried: a constant covariate or one collinear with the grand mean, or a SNP
// whose genotype classes merge into one under the models tried (constant_predictor), a SNP whose
// typed persons carry one allele only (monomorphic) or are all heterozygous (heterozygous); or its
// regression could not be fitted. `excluded` marks a SNP that is no predictor (the success-rate
// filter or the range of SNPs read left it out), `none` a predictor tested.
enum class Untestable : uint8_t {
  none,
  excluded,
  nobody,
  one_label,
  constant_trait,
  constant_predictor,
  monomorphic,
  heterozygous,
  failed_fit
};

// A cause of the data itself, which no analysis of the run can overcome: the marginal tests list
// such a predictor as not analysed, and the lasso and the pairwise analysis leave it out. A failed
// fit is the marginal regression's own, and an excluded SNP is no predictor at all.
inline bool data_cannot_test(Untestable why) {
  return why != Untestable::none && why != Untestable::excluded && why != Untestable::failed_fit;
}

// One chosen term of the lasso interaction analysis: candidate column, number of members,
// member p-value (-1 for the grand mean) and the members' names.
struct interaction_term_type {
  int32_t column = 0;
  int32_t order = 0;
  double pvalue = 0.0;
  FArray<FixedText<16>, 1> member_name;
};

struct MarkerScanRun {
  // ---- Entry ----
  int32_t linear_model = 0;  // 1 for ordinary regression (model 1), 0 for logistic (model 2)
  int32_t only_observed = 1;  // fetch flag: 1 in the marginal tests, 0 from the lasso on

  // ---- Predictor set-up ----
  int32_t non_snp_predictor_count = 0;
  int32_t candidate_predictor_count = 0;
  int32_t retained_predictor_count = 0;
  int32_t trait_variable = 0;  // the variable of trait 1
  FArray<double, 1> y;         // 1..people: the trait value of every person
  double trait_mean = 0.0;
  double trait_log_odds = 0.0;  // logistic regression only
  // The unit of the trait's spread: its largest deviation from its mean in ordinary regression, 1
  // for the 0/1 trait of logistic regression.
  double trait_spread = 1.0;
  // 1..non_snp_predictor_count: the unit of each named predictor's spread, a variable's largest
  // deviation from its mean among the persons with a value (after any transform), 1 for the grand
  // mean, sex and factor levels. A SNP's unit is 1, the step of its score.
  FArray<double, 1> predictor_spread;

  // ---- Marginal tests (indexed by predictor number) ----
  FArray<double, 1> estimate;
  FArray<bool, 1> estimated;
  FArray<double, 1> marginal_pvalue;  // 0 for the grand mean; 2.0 failed; 2.00000001 untested
  FArray<double, 1> std_error;
  // Logistic regression: the kept fit had no finite maximum or stopped at its cap; its effect and
  // standard error are not shown.
  FArray<bool, 1> no_finite_estimate;
  FArray<int32_t, 1> snp_model;
  FArray<Untestable, 1> untestable;  // none for the grand mean and every predictor tested
  // Per SNP the genotypes 0, 1, 2 that its description counts (every typed person, or the
  // controls in logistic regression), as the marginal tests gathered them; counted(s) is false for
  // a SNP they did not reach.
  FArray<double, 2> snp_class_counts;  // (1..3, 1..binary_snps)
  FArray<bool, 1> snp_classes_counted;
  // Streamed genotypes with X-linked SNPs: per SNP (1..binary_snps) the classes 0, 1, 2 of the
  // females, then of the males, that its description counts, gathered with snp_class_counts.
  FArray<double, 2> snp_sex_class_counts;  // (1..6, 1..binary_snps)
  FArray<int32_t, 1> permutation_marginal;  // report order: grand mean first, then ascending p
  FArray<double, 1> rank_marginal;
  // Per-person work vectors.
  FArray<double, 1> w;
  FArray<double, 1> z;
  FArray<double, 1> residual;
  FArray<double, 2> x;
  int32_t not_analysed_count = 0;
  int32_t snps_not_analysed = 0;
  double total_sum_of_squares = 0.0;
  double intercept_loglikelihood = 0.0;
  int32_t marginal_test_count = 0;  // 0 when no marginal analysis ran

  // ---- Marginal reports ----
  FArray<FixedText<16>, 1> predictor_name_marginal;
  int32_t listed_predictor_count = 0;  // rows of the best-predictor table, grand mean included
  int32_t estimate_withheld = 0;

  // ---- Lasso selection ----
  FArray<bool, 1> allowed_predictor;  // size 0: every predictor
  FArray<bool, 1> restricted_person;  // size 0: every person
  int32_t lasso_count = 0;
  FArray<int32_t, 1> active_lasso;
  FArray<double, 1> full_estimate;
  FArray<double, 1> loot_value;
  FArray<double, 1> lasso_pvalue;
  FArray<int32_t, 1> permutation_lasso;
  FArray<FixedText<16>, 1> predictor_name_lasso;
  double lambda_group = 0.0;
  double lambda_l1 = 0.0;
  FixedText<8> refit_status{"NONE"};  // leave-one-out status: "NONE", "FULL" or "PARTIAL"

  // ---- Pairwise interaction analysis ----
  FArray<int32_t, 1> permutation_base_predictor;
  FArray<FixedText<16>, 1> predictor_name_baseset;
  FArray<double, 1> sort_criterion;
  FArray<int32_t, 1> permutation_interaction;
  FArray<FixedText<16>, 1> second_predictor_name;
  double interaction_test_count = 0.0;

  // ---- Lasso interaction analysis ----
  FArray<double, 2> working_set_predictor;
  FArray<interaction_term_type, 1> membership;
  FArray<double, 1> term_column;  // 1..people: the product column of one chosen term
  FArray<double, 1> term_pvalue;  // the member p-values in term order, for the report order
  FArray<double, 2> zx;
};

}  // namespace parlix::marker_scan_option
