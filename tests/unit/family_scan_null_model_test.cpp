// The null model of the pedigree GWAS on the gene-dropping fixture of tests/data/ped_gwas: the
// whole run of option 29 (which stops after the null model until the score tests are built) is
// compared with base R's maximum-likelihood fit (tests/peers/ped_gwas_null.R wrote
// null_reference.txt). R's log-likelihood carries the term -(n/2) ln 2 pi that ours leaves out;
// R's mean is b0 + b sex (+1 male, -1 female), ours GRAND, FEMALE, MALE with FEMALE + MALE = 0.
// The basis of the free mean parameters is checked on hand-set constraint rows. On the fixture's
// complete copy (no genotype blanked, so no fill-in draws) the score statistic of every SNP is
// compared with tests/peers/ped_gwas_score.R (score_reference.txt), which fits the null itself,
// and, more loosely, with GEMMA's score test (gemma_score_reference.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "driver/run.h"
#include "engines/scoring_engine.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_prep_option.h"
#include "options/family_scan/family_scan_score_test.h"
#include "probability/prob_dists.h"
#include "probability/rng_draws.h"

using namespace parlix;
using namespace parlix::testing_support;
using scoring_engine::se;

namespace {

struct NullReference {
  double n = 0.0;
  double loglik = 0.0;
  std::vector<double> estimates;  // b0 b_sex Va Ve
};

NullReference null_reference() {
  NullReference r;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/null_reference.txt",
                      [&r](const std::string& what, std::istream& fields) {
                        std::vector<double> v;
                        for (double x; fields >> x;) v.push_back(x);
                        if (what == "n") r.n = v.at(0);
                        if (what == "loglik") r.loglik = v.at(0);
                        if (what == "estimates") r.estimates = v;
                      });
  return r;
}

// Seeds after `draws` uniforms from the given seeds, by a plain transcription of the generator.
std::vector<int32_t> seeds_after(int32_t s1, int32_t s2, int32_t s3, int draws) {
  for (int k = 0; k < draws; ++k) {
    s1 = (171 * s1) % 30269;
    s2 = (172 * s2) % 30307;
    s3 = (170 * s3) % 30323;
  }
  return {s1, s2, s3};
}

// Spearman's rank correlation of two samples without ties.
double spearman(const std::vector<double>& a, const std::vector<double>& b) {
  const auto ranks = [](const std::vector<double>& v) {
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&v](std::size_t x, std::size_t y) { return v[x] < v[y]; });
    std::vector<double> r(v.size());
    for (std::size_t k = 0; k < order.size(); ++k) r[order[k]] = static_cast<double>(k);
    return r;
  };
  const std::vector<double> ra = ranks(a);
  const std::vector<double> rb = ranks(b);
  const double n = static_cast<double>(a.size());
  double d2 = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d2 += (ra[i] - rb[i]) * (ra[i] - rb[i]);
  return 1.0 - 6.0 * d2 / (n * (n * n - 1.0));
}

// The score tests run again on the state a run left: the basis, the set-up and every SNP.
family_scan_option::ScoreTests score_tests_again() {
  family_scan_option::ScoreTests tests;
  family_scan_option::NullModel null;
  EXPECT_TRUE(family_scan_option::build_free_mean_basis(rng_draws::shared_stream(), null));
  FArray<double, 2> information(null.free_mean_parameters, null.free_mean_parameters);
  int32_t error = 0;
  family_scan_prep_option::snp_ped_gwas_setup(null.constraint_null_matrix, information, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(family_scan_option::run_score_tests(rng_draws::shared_stream(), information, tests));
  EXPECT_EQ(tests.skipped_snps, 0);
  return tests;
}

// Compares the p-values with the reference lines "snp X p" (a relative error e in X moves p by
// about X/2 times e, relatively); returns the number of SNPs compared.
int expect_reference_pvalues(const family_scan_option::ScoreTests& tests, const std::string& file, double e) {
  int checked = 0;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/" + file,
                      [&](const std::string& snp, std::istream& fields) {
                        double x = 0.0;
                        double p = 0.0;
                        fields >> x >> p;
                        SCOPED_TRACE(snp);
                        EXPECT_NEAR(tests.score_pvalue(std::stoi(snp.substr(3))), p, e * p * std::max(1.0, x / 2.0));
                        ++checked;
                      });
  return checked;
}

class NullModelRun : public ::testing::Test {
 protected:
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
    reset_constants();
    reset_shared_data();
    scoring_engine::reset_scoring_engine();
  }
  int run(const std::string& extra) {
    std::string control = slurp(std::string(PARLIX_TEST_DATA) + "/ped_gwas/null.ctl") + extra;
    std::ofstream(dir_ / "null.ctl") << control;
    std::filesystem::copy_file(std::string(PARLIX_TEST_DATA) + "/ped_gwas/ped_complete.bed", dir_ / "ped_complete.bed",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir_);
    return driver::run("null.ctl");
  }
  std::filesystem::path home_ = std::filesystem::current_path();
  std::filesystem::path dir_ = scratch_folder(std::string(PARLIX_TEST_DATA) + "/ped_gwas",
                                              {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"});
};

TEST_F(NullModelRun, NullFitEqualsMaximumLikelihoodInRAndWritesItsReportUnderTheHeading) {
  const NullReference ref = null_reference();
  run("ECHO = 0\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\n");
  const std::string summary = slurp((dir_ / "null.sum").string());
  const std::string output = slurp((dir_ / "null.out").string());
  // With DESIRED_PREDICTORS(1) at its default of 10 the run stops where the refits would begin.
  EXPECT_NE(output.find(" *** ERROR *** THE LIKELIHOOD-RATIO TEST OF THE BEST SNPS IS NOT AVAILABLE IN THIS BUILD."),
            std::string::npos);

  ASSERT_EQ(cfg.parameters, 5);
  ASSERT_EQ(se.initial_par.size(), 5);
  const int32_t ours[] = {1, 3, 4, 5};  // GRAND, MALE, ADDITIVE, ENVIRONMENTAL
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(se.initial_par(ours[k]), ref.estimates[static_cast<std::size_t>(k)],
                1e-4 * std::abs(ref.estimates[static_cast<std::size_t>(k)]))
        << k;
  EXPECT_NEAR(se.initial_par(2), -se.initial_par(3), 1e-12);
  int64_t n = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) n += se.degrees_of_freedom(p);
  ASSERT_EQ(static_cast<double>(n), ref.n);
  // Both fits reach the same maximum; the engine's log-likelihood leaves out the 2 pi term.
  EXPECT_NEAR(cfg.final_loglikelihood - 0.5 * ref.n * std::log(2.0 * std::numbers::pi), ref.loglik, 1e-6);

  // The second fit's report follows the heading in the summary file even with ECHO = 0, and the
  // settings of the null fits stay as the fits left them.
  const std::string heading = "\n \n        EFFECT ESTIMATES UNDER NULL MODEL WITH NO SNPS INCLUDED\n";
  ASSERT_NE(summary.find(heading), std::string::npos) << summary;
  EXPECT_NE(from_marker(summary, heading).find("SUMMARY FOR VARIANCE COMPONENTS"), std::string::npos);
  EXPECT_EQ(cfg.echo, 0);
  EXPECT_EQ(cfg.print_to_summary, 0);
  EXPECT_EQ(cfg.snp_pedigree_association, 1);
  EXPECT_EQ(cfg.use_initial_parameters, 1);
  EXPECT_EQ(cfg.initial_d2f_type.trim(), "EXPECTED_INFORMATION");
}

TEST_F(NullModelRun, ScoreStatisticsOfTheCompleteCopyEqualR) {
  // The run's own score tests leave no trace but their draws: FEMALE + MALE = 0 is one constraint
  // over three mean parameters, 3 x 2 draws for the basis, and the complete copy draws nothing.
  run("SNP_DATA_FILE = ped_complete.bed\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\n");
  EXPECT_EQ((std::vector<int32_t>{cfg.seed1, cfg.seed2, cfg.seed3}), seeds_after(101, 202, 303, 6));

  const family_scan_option::ScoreTests tests = score_tests_again();
  EXPECT_EQ(expect_reference_pvalues(tests, "score_reference.txt", 1e-4), cfg.total_snps);
  // The causal SNP 17 comes first.
  EXPECT_EQ(tests.sort_key(1), 17);

  // GEMMA's score test (tests/peers/ped_gwas_gemma.sh) fits its null by restricted maximum
  // likelihood: the same order of the SNPs and close p-values.
  std::vector<double> ours;
  std::vector<double> gemma;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/gemma_score_reference.txt",
                      [&](const std::string& snp, std::istream& fields) {
                        double p = 0.0;
                        fields >> p;
                        const double q = tests.score_pvalue(std::stoi(snp.substr(3)));
                        SCOPED_TRACE(snp);
                        EXPECT_LE(std::abs(std::log10(q) - std::log10(p)), 0.05 * std::abs(std::log10(p)) + 0.02);
                        ours.push_back(q);
                        gemma.push_back(p);
                      });
  ASSERT_EQ(static_cast<int32_t>(ours.size()), cfg.total_snps);
  EXPECT_GE(spearman(ours, gemma), 0.999);
}

// With the ENVIRONMENTAL class alone the test is that of two least-squares fits.
TEST_F(NullModelRun, EnvironmentalClassAloneGivesTheLeastSquaresStatistic) {
  run("SNP_DATA_FILE = ped_complete.bed\nCOVARIANCE_CLASS = ENVIRONMENTAL\n");
  ASSERT_EQ(cfg.covariance_classes, 1);
  const family_scan_option::ScoreTests tests = score_tests_again();
  EXPECT_EQ(expect_reference_pvalues(tests, "singletons_reference.txt", 1e-6), cfg.total_snps);
}

TEST_F(NullModelRun, EchoAboveZeroStaysDuringTheSecondFit) {
  run("ECHO = 2\n");
  EXPECT_EQ(cfg.echo, 2);
  // With echo 2 the first fit's report also goes to the output file.
  EXPECT_NE(slurp((dir_ / "null.out").string()).find("SUMMARY FOR MEAN PARAMETERS"), std::string::npos);
}

class FreeMeanBasis : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_constants();
    scoring_engine::reset_scoring_engine();
  }
};

TEST_F(FreeMeanBasis, RowsAreOrthonormalAndOrthogonalToTheConstraintsAndDrawInOrder) {
  struct Case {
    int32_t mean_parameters;
    std::vector<std::vector<double>> constraints;  // rows over the mean parameters and one more
  };
  const std::vector<Case> cases = {
      {3, {{0.0, 1.0, 1.0, 0.0}}},
      {4, {{0.0, 1.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0, 0.0}}},
      {2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean_parameters);
    cfg.mean_parameters = c.mean_parameters;
    cfg.constraints = static_cast<int32_t>(c.constraints.size());
    se.constraint.allocate(std::max(cfg.constraints, 1), c.mean_parameters + 1);
    for (int32_t i = 1; i <= cfg.constraints; ++i)
      for (int32_t k = 1; k <= c.mean_parameters + 1; ++k)
        se.constraint(i, k) = c.constraints[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
    int32_t s1 = 11, s2 = 22, s3 = 33;
    rng_draws::WichmannHill stream(s1, s2, s3);
    family_scan_option::NullModel null;
    ASSERT_TRUE(family_scan_option::build_free_mean_basis(stream, null));
    const int32_t p = c.mean_parameters - cfg.constraints;
    EXPECT_EQ(null.free_mean_parameters, p);
    // Without constraints nothing is drawn.
    const int draws = cfg.constraints > 0 ? c.mean_parameters * p : 0;
    EXPECT_EQ((std::vector<int32_t>{s1, s2, s3}), seeds_after(11, 22, 33, draws));
    if (cfg.constraints == 0) {
      EXPECT_FALSE(null.constraint_null_matrix.allocated());
      continue;
    }
    const FArray<double, 2>& b = null.constraint_null_matrix;
    ASSERT_EQ(b.size(1), p);
    ASSERT_EQ(b.size(2), c.mean_parameters);
    for (int32_t r = 1; r <= p; ++r) {
      for (int32_t q = 1; q <= p; ++q) {
        double dot = 0.0;
        for (int32_t k = 1; k <= c.mean_parameters; ++k) dot += b(r, k) * b(q, k);
        EXPECT_NEAR(dot, r == q ? 1.0 : 0.0, 1e-13);
      }
      for (int32_t i = 1; i <= cfg.constraints; ++i) {
        double dot = 0.0;
        for (int32_t k = 1; k <= c.mean_parameters; ++k) dot += b(r, k) * se.constraint(i, k);
        EXPECT_NEAR(dot, 0.0, 1e-13);
      }
    }
  }
}

TEST_F(FreeMeanBasis, DependentConstraintRowsAreRefused) {
  cfg.mean_parameters = 3;
  cfg.constraints = 2;
  se.constraint.allocate(2, 4);
  for (int32_t i = 1; i <= 2; ++i) {
    se.constraint(i, 1) = 0.0;
    se.constraint(i, 2) = 1.0;
    se.constraint(i, 3) = 1.0;
    se.constraint(i, 4) = 0.0;
  }
  int32_t s1 = 1, s2 = 2, s3 = 3;
  rng_draws::WichmannHill stream(s1, s2, s3);
  family_scan_option::NullModel null;
  EXPECT_FALSE(family_scan_option::build_free_mean_basis(stream, null));
}

}  // namespace
