// The SNP-set kernel score test of the pedigree GWAS on the fixture of tests/data/ped_gwas_kernel
// (groups of 3, 4, 10 and 5 SNPs, the causal SNP 12 in the group of 10): whole runs of option 29
// with model 2, after which the set-up and the tests of every kernel are run again on the state
// the run left and compared with tests/peers/ped_gwas_kernel.R (kernel_reference.txt), which fits
// the null itself and writes U, I and E with whole matrices over all observations: the full
// kernel K = GG' in the score and the information, traces of matrix products, and the projection
// P = V^-1 - V^-1 X (X'V^-1 X)^-1 X'V^-1 of the fitted mean parameters in place of V^-1; and the
// p-value from the eigenvalues of G'PG, with the exact p of the quadratic form (by numerical
// inversion of its characteristic function), which the p-value must stay within a factor of 2 of
// down to 1e-6. The classes
// ADDITIVE + ENVIRONMENTAL (where element-wise sums and traces agree), ADDITIVE + HOUSEHOLD +
// ENVIRONMENTAL (where they differ), and ENVIRONMENTAL alone on one-person pedigrees (where the
// score needs the kernel between persons of different pedigrees). The set-up measures the trait in
// units of its null standard deviation s (trait_scale): the score, Q and its mean are R's times
// s^2, the information and the efficient information R's times s^4, the p-values R's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/in_process_run.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "model/estimate_polygenic_qtl.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_group_test.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_prep_classes.h"
#include "options/family_scan/family_scan_prep_option.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas_kernel";

struct Reference {
  double score, information, efficient, pvalue, quadratic_form, null_mean, exact_pvalue;
  // The values of Q whose p-value is 1e-2, 1e-4 and 1e-6, and the exact p there.
  std::vector<std::pair<double, double>> tail;
};
using Key = std::tuple<std::string, int, std::string>;  // case, kernel, group

struct References {
  std::map<Key, Reference> group;
  std::map<std::string, std::vector<double>> n_matrix;  // by case, column by column
};

References references() {
  References r;
  for_each_keyed_line(data + "/kernel_reference.txt", [&r](const std::string& what, std::istream& fields) {
    std::string kernel;
    fields >> kernel;
    if (kernel == "null") return;
    if (kernel == "N") {
      for (double x; fields >> x;) r.n_matrix[what].push_back(x);
      return;
    }
    std::string group;
    std::string first;
    fields >> group >> first;
    Reference& x = r.group[{what, std::stoi(kernel), group}];
    if (first == "tail") {
      for (double q, p; fields >> q >> p;) x.tail.emplace_back(q, p);
      return;
    }
    x.score = std::stod(first);
    fields >> x.information >> x.efficient >> x.pvalue >> x.quadratic_form >> x.null_mean >> x.exact_pvalue;
  });
  return r;
}

void expect_within_factor_two(double p, double exact) {
  EXPECT_LE(p, 2.0 * exact) << exact;
  EXPECT_GE(p, 0.5 * exact) << exact;
}

class GroupTestRun : public InProcessRun {
 protected:
  GroupTestRun()
      : InProcessRun(scratch_folder(data, {"ped.def", "ped.ped", "singletons.ped", "ped.snpdef", "ped.bed"})) {}
  int run(const std::string& extra) {
    return run_control_text(
        "run.ctl",
        "OPTION = 29\nMODEL = 2\nLOCUS_FILE = ped.def\nSNP_DEF_FILE = ped.snpdef\nSNP_DATA_FILE = ped.bed\n"
        "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\nTRAIT = TRAIT, GRAND, SEX\n"
        "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\nVERBOSE = 0\n" +
            extra);
  }
  // The set-up and the tests again on the study the run left, at the estimates of its last null fit
  // (from the least-squares start with the expected information), fitted again.
  family_scan_option::GroupTests tests_again(int32_t kernel, const std::vector<double>& n_matrix) {
    family_scan_option::NullModel null;
    family_scan_option::begin_null_model(null);
    null.spec.report = fit_spec::FitReport::quiet;
    const optimize::FitResult fit = estimate_polygenic_qtl_option::estimate_polygenic_qtl(null.spec, false, null.polygenic);
    EXPECT_EQ(fit.status, 0);
    null.polygenic.initial_par = fit.estimates;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    const scoring_engine::ScoringModel scoring = scoring_engine::make_scoring_model(cfg, null.polygenic.terms);
    EXPECT_TRUE(family_scan_option::build_free_mean_basis(stream, scoring, null.polygenic.parameters.constraint, null));
    FArray<double, 2> mean_information(null.free_mean_parameters, null.free_mean_parameters);
    FArray<double, 2> class_information(cfg.covariance_classes, cfg.covariance_classes);
    int32_t error = 0;
    std::vector<double> trait_scale;
    family_scan_prep_option::FrameObservations observations;
    family_scan_prep_option::snp_ped_gwas_setup(null.polygenic.initial_par, scoring, null.constraint_null_matrix,
                                                mean_information, trait_scale, observations, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(trait_scale.size(), 1u);
    variance = trait_scale.at(0) * trait_scale.at(0);
    family_scan_prep_option::MeanProjection projection;
    family_scan_prep_option::snp_ped_gwas_class_setup(null.polygenic.initial_par, scoring, mean_information,
                                                      trait_scale, class_information, projection, error);
    EXPECT_EQ(error, 0);
    // The inverse of the class information (traces of products, not element-wise sums).
    const int32_t c = cfg.covariance_classes;
    EXPECT_EQ(n_matrix.size(), static_cast<std::size_t>(c * c));
    for (int32_t a = 1; a <= c; ++a)
      for (int32_t b = 1; b <= c; ++b) {
        const double r = n_matrix[static_cast<std::size_t>((b - 1) * c + a - 1)];
        EXPECT_NEAR(class_information(a, b), r, 1e-4 * std::abs(r)) << a << " " << b;
      }
    cfg.ibs_kernel = kernel;
    return family_scan_option::run_group_tests(class_information, projection);
  }
  // The trait's null variance s^2 in the set-up's scale, left by tests_again.
  double variance = 1.0;
  void expect_reference(const std::string& which) {
    const References ref = references();
    for (int32_t kernel = 1; kernel <= 4; ++kernel) {
      const family_scan_option::GroupTests tests = tests_again(kernel, ref.n_matrix.at(which));
      ASSERT_EQ(tests.group.size(), 3u) << "the group of 3 SNPs is not tested";
      for (std::size_t k = 0; k < tests.group.size(); ++k) {
        const std::string group = sd.snp_group(tests.group[k]).name.str();
        SCOPED_TRACE(which + " kernel " + std::to_string(kernel) + " " + group);
        const Reference& r = ref.group.at({which, kernel, group});
        const family_scan_option::GroupStatistic& s = tests.statistic[k];
        const double v = variance;
        const double v2 = variance * variance;
        EXPECT_NEAR(s.score, v * r.score, 1e-4 * std::abs(v * r.score));
        EXPECT_NEAR(s.information, v2 * r.information, 1e-4 * v2 * r.information);
        EXPECT_NEAR(s.efficient, v2 * r.efficient, 1e-4 * v2 * r.efficient);
        EXPECT_NEAR(s.quadratic_form, v * r.quadratic_form, 1e-4 * v * r.quadratic_form);
        EXPECT_NEAR(s.null_mean, v * r.null_mean, 1e-4 * v * r.null_mean);
        EXPECT_NEAR(s.pvalue, r.pvalue, 1e-4 * r.pvalue);
        // The cross term w'Nw with the classes, a few per cent of I.
        const double cross = v2 * (r.information - r.efficient);
        EXPECT_NEAR(s.information - s.efficient, cross, 1e-3 * cross);
        // The p-value against the exact distribution of Q with known variances, at the group's Q
        // and at the values of Q that put the p-value at 1e-2, 1e-4 and 1e-6.
        expect_within_factor_two(s.pvalue, r.exact_pvalue);
        ASSERT_EQ(r.tail.size(), 3u);
        double target = 1e-2;
        for (const auto& [q, exact] : r.tail) {
          family_scan_option::GroupStatistic at = s;
          at.quadratic_form = variance * q;
          const double p = family_scan_option::kernel_pvalue(at);
          EXPECT_NEAR(p, target, 1e-2 * target);
          expect_within_factor_two(p, exact);
          target *= 1e-2;
        }
      }
    }
  }
};

TEST_F(GroupTestRun, AdditiveAndEnvironmentalEqualR) {
  ASSERT_EQ(run("PEDIGREE_FILE = ped.ped\n"), 0);
  ASSERT_EQ(cfg.covariance_classes, 2);
  expect_reference("AE");
}

TEST_F(GroupTestRun, WithAHouseholdClassEqualR) {
  ASSERT_EQ(run("PEDIGREE_FILE = ped.ped\nGROUP_FACTOR = HOUSE\nCOVARIANCE_CLASS = ADDITIVE\n"
                "COVARIANCE_CLASS = HOUSEHOLD\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"),
            0);
  ASSERT_EQ(cfg.covariance_classes, 3);
  expect_reference("AHE");
}

TEST_F(GroupTestRun, OnePersonPedigreesUseTheKernelAcrossPedigrees) {
  ASSERT_EQ(run("PEDIGREE_FILE = singletons.ped\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"), 0);
  expect_reference("SINGLE");
}

}  // namespace
