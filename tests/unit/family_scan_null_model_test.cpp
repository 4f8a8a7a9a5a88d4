// The null model of the pedigree GWAS on the gene-dropping fixture of tests/data/ped_gwas: the
// whole run of option 29 without refits of the best SNPs is
// compared with base R's maximum-likelihood fit (tests/peers/ped_gwas_null.R wrote
// null_reference.txt). R's log-likelihood carries the term -(n/2) ln 2 pi that ours leaves out;
// R's mean is b0 + b sex (+1 male, -1 female), ours GRAND, FEMALE, MALE with FEMALE + MALE = 0.
// The basis of the free mean parameters is checked on hand-set constraint rows. On the fixture's
// complete copy (no genotype blanked, so no fill-in draws) the score statistic of every SNP is
// compared with tests/peers/ped_gwas_score.R (score_reference.txt), which fits the null itself,
// and, more loosely, with GEMMA's score test (gemma_score_reference.txt). The refits of the best
// SNPs on the complete copy are compared with R's maximum-likelihood refits
// (tests/peers/ped_gwas_lrt.R wrote lrt_reference.txt) and with GEMMA's likelihood-ratio tests
// of one and two traits (tests/peers/ped_gwas_gemma.sh wrote gemma_lrt_reference.txt and
// gemma_lrt2_reference.txt). Last, the statistics of option 29 are checked against those of
// option 20 on the QTL scan fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/in_process_run.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "model/estimate_polygenic_qtl.h"
#include "options/family_scan/family_scan_lrt.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_prep_option.h"
#include "options/family_scan/family_scan_score_test.h"
#include "probability/prob_dists.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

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

// The last null fit of a run without refits (the second one: from the least-squares start, with
// the expected information) made again on the study and settings the run left, under the option's
// null spec, whose fits were its own; its estimates are the start of later fits.
estimate_polygenic_qtl_option::PolygenicModel last_null_fit() {
  family_scan_option::NullModel null;
  family_scan_option::begin_null_model(null);
  fit_spec::FitSpec spec = null.spec;
  spec.report = fit_spec::FitReport::quiet;
  estimate_polygenic_qtl_option::PolygenicModel model;
  EXPECT_EQ(estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec, false, model).status, 0);
  model.initial_par = model.fit.estimates;
  return model;
}

// The score tests run again on the state a run left: the basis, the set-up and every SNP, at the
// estimates of its last null fit, drawing from `stream`.
family_scan_option::ScoreTests score_tests_again(rng_draws::WichmannHill& stream) {
  family_scan_option::ScoreTests tests;
  family_scan_option::NullModel null;
  null.spec = fit_spec::configured(cfg);
  null.polygenic = last_null_fit();
  const scoring_engine::ScoringModel scoring = scoring_engine::make_scoring_model(cfg, null.polygenic.terms);
  EXPECT_TRUE(family_scan_option::build_free_mean_basis(stream, scoring, null.polygenic.parameters.constraint, null));
  FArray<double, 2> information(null.free_mean_parameters, null.free_mean_parameters);
  int32_t error = 0;
  const FArray<double, 1>& null_par = null.polygenic.initial_par;
  std::vector<double> trait_scale;
  family_scan_prep_option::FrameObservations observations;
  family_scan_prep_option::snp_ped_gwas_setup(null_par, scoring, null.constraint_null_matrix, information, trait_scale,
                                              observations, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(family_scan_option::run_score_tests(stream, scoring, null_par, information, observations, tests));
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

class NullModelRun : public InProcessRun {
 protected:
  NullModelRun()
      : InProcessRun(scratch_folder(std::string(PARLIX_TEST_DATA) + "/ped_gwas",
                                    {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"})) {}
  int run(const std::string& extra) {
    std::filesystem::copy_file(std::string(PARLIX_TEST_DATA) + "/ped_gwas/ped_complete.bed", dir_ / "ped_complete.bed",
                               std::filesystem::copy_options::overwrite_existing);
    return run_control_text("null.ctl", slurp(std::string(PARLIX_TEST_DATA) + "/ped_gwas/null.ctl") + extra);
  }
};

TEST_F(NullModelRun, NullFitEqualsMaximumLikelihoodInRAndWritesItsReportUnderTheHeading) {
  const NullReference ref = null_reference();
  // Without refits (DESIRED_PREDICTORS(1) = 0) the last fit of the run is the second null fit.
  EXPECT_EQ(run("ECHO = 0\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\nDESIRED_PREDICTORS = 0\n"), 0);
  const std::string summary = slurp((dir_ / "null.sum").string());

  const estimate_polygenic_qtl_option::PolygenicModel last = last_null_fit();
  ASSERT_EQ(last.terms.parameters, 5);
  const FArray<double, 1>& estimates = last.fit.estimates;
  ASSERT_EQ(estimates.size(), 5);
  const int32_t ours[] = {1, 3, 4, 5};  // GRAND, MALE, ADDITIVE, ENVIRONMENTAL
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(estimates(ours[k]), ref.estimates[static_cast<std::size_t>(k)],
                1e-4 * std::abs(ref.estimates[static_cast<std::size_t>(k)]))
        << k;
  EXPECT_NEAR(estimates(2), -estimates(3), 1e-12);
  int64_t n = 0;
  for (const int32_t d : last.fit.degrees_of_freedom) n += d;
  ASSERT_EQ(static_cast<double>(n), ref.n);
  // Both fits reach the same maximum; the engine's log-likelihood leaves out the 2 pi term.
  EXPECT_NEAR(last.fit.loglikelihood - 0.5 * ref.n * std::log(2.0 * std::numbers::pi), ref.loglik, 1e-6);

  // The second fit's report follows the heading in the summary file even with ECHO = 0, and the
  // null fits leave the configuration's fit settings as they were read.
  const std::string heading = "\n \n        EFFECT ESTIMATES UNDER NULL MODEL WITH NO SNPS INCLUDED\n";
  ASSERT_NE(summary.find(heading), std::string::npos) << summary;
  EXPECT_NE(from_marker(summary, heading).find("SUMMARY FOR VARIANCE COMPONENTS"), std::string::npos);
  EXPECT_EQ(cfg.echo, 0);
  EXPECT_EQ(cfg.parameters, 0);
  EXPECT_EQ(cfg.mean_parameters, 3);
}

// The null model is fitted on the persons typed at the SNPs, the restriction that the option's
// FitSpec carries (begin_null_model sets snp_pedigree_association): the eight persons of the
// fixture not typed at the SNPs are given trait values far from the others', and the fit must
// still be R's fit of the 592 typed persons.
TEST_F(NullModelRun, NullFitLeavesOutTheTraitValuesOfPersonsNotTypedAtTheSnps) {
  std::istringstream in(slurp((dir_ / "ped.ped").string()));
  std::string with_values;
  int32_t given = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() == 8 && f[6] == "NO" && f[7] == ".") {
      line = line.substr(0, line.rfind('.')) + "40.0";
      ++given;
    }
    with_values += line + "\n";
  }
  ASSERT_EQ(given, 8);
  std::ofstream(dir_ / "ped.ped") << with_values;
  ASSERT_EQ(run("DESIRED_PREDICTORS = 0\n"), 0);

  family_scan_option::NullModel null;
  family_scan_option::begin_null_model(null);
  EXPECT_TRUE(null.spec.snp_pedigree_association);
  const NullReference ref = null_reference();
  const estimate_polygenic_qtl_option::PolygenicModel last = last_null_fit();
  int64_t n = 0;
  for (const int32_t d : last.fit.degrees_of_freedom) n += d;
  EXPECT_EQ(static_cast<double>(n), ref.n);
  EXPECT_NEAR(last.fit.loglikelihood - 0.5 * ref.n * std::log(2.0 * std::numbers::pi), ref.loglik, 1e-6);
  EXPECT_NEAR(last.fit.estimates(1), ref.estimates[0], 1e-4 * std::abs(ref.estimates[0]));
}

TEST_F(NullModelRun, ScoreStatisticsOfTheCompleteCopyEqualR) {
  // The run's own score tests leave no trace but their draws: FEMALE + MALE = 0 is one constraint
  // over three mean parameters, 3 x 2 draws for the basis, and the complete copy draws nothing.
  run("SNP_DATA_FILE = ped_complete.bed\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\nDESIRED_PREDICTORS = 0\n");
  rng_draws::WichmannHill stream(101, 202, 303);
  const family_scan_option::ScoreTests tests = score_tests_again(stream);
  const std::array<int32_t, 3> after = stream.seeds();
  EXPECT_EQ(std::vector<int32_t>(after.begin(), after.end()), seeds_after(101, 202, 303, 6));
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
  run("SNP_DATA_FILE = ped_complete.bed\nCOVARIANCE_CLASS = ENVIRONMENTAL\nDESIRED_PREDICTORS = 0\n");
  ASSERT_EQ(cfg.covariance_classes, 1);
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  const family_scan_option::ScoreTests tests = score_tests_again(stream);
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
  void TearDown() override { reset_constants(); }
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
    family_scan_option::NullModel null;
    null.spec = fit_spec::configured(cfg);
    FArray<double, 2>& constraint = null.polygenic.parameters.constraint;
    constraint.allocate(std::max(cfg.constraints, 1), c.mean_parameters + 1);
    for (int32_t i = 1; i <= cfg.constraints; ++i)
      for (int32_t k = 1; k <= c.mean_parameters + 1; ++k)
        constraint(i, k) = c.constraints[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
    rng_draws::WichmannHill stream(11, 22, 33);
    ASSERT_TRUE(family_scan_option::build_free_mean_basis(stream, scoring_engine::ScoringModel{}, null.polygenic.parameters.constraint, null));
    const int32_t p = c.mean_parameters - cfg.constraints;
    EXPECT_EQ(null.free_mean_parameters, p);
    // Without constraints nothing is drawn.
    const int draws = cfg.constraints > 0 ? c.mean_parameters * p : 0;
    const std::array<int32_t, 3> after = stream.seeds();
    EXPECT_EQ(std::vector<int32_t>(after.begin(), after.end()), seeds_after(11, 22, 33, draws));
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
        for (int32_t k = 1; k <= c.mean_parameters; ++k) dot += b(r, k) * constraint(i, k);
        EXPECT_NEAR(dot, 0.0, 1e-13);
      }
    }
  }
}

TEST_F(FreeMeanBasis, DependentConstraintRowsAreRefused) {
  cfg.mean_parameters = 3;
  cfg.constraints = 2;
  family_scan_option::NullModel null;
  null.spec = fit_spec::configured(cfg);
  FArray<double, 2>& constraint = null.polygenic.parameters.constraint;
  constraint.allocate(2, 4);
  for (int32_t i = 1; i <= 2; ++i) {
    constraint(i, 1) = 0.0;
    constraint(i, 2) = 1.0;
    constraint(i, 3) = 1.0;
    constraint(i, 4) = 0.0;
  }
  rng_draws::WichmannHill stream(1, 2, 3);
  EXPECT_FALSE(family_scan_option::build_free_mean_basis(stream, scoring_engine::ScoringModel{}, null.polygenic.parameters.constraint, null));
}

// The null model a run without refits leaves (its last fit is the second null fit, whose
// estimates start the refits).
family_scan_option::NullModel null_left_by_run() {
  family_scan_option::NullModel null;
  family_scan_option::begin_null_model(null);
  null.polygenic = last_null_fit();
  null.null_loglikelihood = null.polygenic.fit.loglikelihood;
  null.spec.start = fit_spec::FitStart::given;
  null.spec.problem = 2;
  return null;
}

// What each refit gave: the SNP under test, the log-likelihood, the effect of the last trait and
// its error, and the effects of every trait.
struct Refit {
  int32_t snp = 0;
  double loglikelihood = 0.0;
  double estimate = 0.0;
  double std_error = 0.0;
  std::vector<double> effects;
  std::vector<double> genotypes;  // the fit's expected allele count of every person
};
std::vector<Refit> refits;

optimize::FitResult recording_fit(const fit_spec::FitSpec& spec, bool last,
                                  estimate_polygenic_qtl_option::PolygenicModel& model) {
  const optimize::FitResult fit = estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec, last, model);
  EXPECT_EQ(fit.status, 0);
  if (fit.status != 0) return fit;
  const int32_t m = spec.mean_parameters;
  std::vector<double> effects;
  for (int32_t t = cfg.quantitative_traits - 1; t >= 0; --t) effects.push_back(fit.estimates(m - t));
  std::vector<double> genotypes;
  for (int32_t i = 1; i <= cfg.people; ++i) genotypes.push_back(spec.expected_alleles(1, i));
  refits.push_back({spec.tested_locus, fit.loglikelihood, fit.estimates(m), fit.standard_errors(m), effects, genotypes});
  return fit;
}

// Refits the best `snps` SNPs through the recording fit.
family_scan_option::BestSnpFits recorded_refits(rng_draws::WichmannHill& stream, int32_t snps,
                                                family_scan_option::NullModel& null,
                                                family_scan_option::ScoreTests& tests) {
  cfg.desired_predictors(1) = snps;
  refits.clear();
  family_scan_option::BestSnpFits fits;
  family_scan_option::refit_best_snps(stream, null, tests, cfg.desired_predictors(1), fits, recording_fit);
  EXPECT_EQ(fits.lrt_snps, snps);
  EXPECT_EQ(refits.size(), static_cast<std::size_t>(snps));
  return fits;
}

TEST_F(NullModelRun, RefitsOfTheBestSnpsEqualGemmaLikelihoodRatioTests) {
  run("SNP_DATA_FILE = ped_complete.bed\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\nDESIRED_PREDICTORS = 0\n");
  family_scan_option::NullModel null = null_left_by_run();
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  family_scan_option::ScoreTests tests = score_tests_again(stream);
  const family_scan_option::ScoreTests score_only = tests;
  const int32_t locus = cfg.model_locus(1);
  const family_scan_option::BestSnpFits fits = recorded_refits(stream, 10, null, tests);
  ASSERT_EQ(refits.size(), 10u);

  // R's maximum-likelihood refits (tests/peers/ped_gwas_lrt.R) and GEMMA's -lmm 4 given the
  // eigen-decomposition of the same relatedness matrix (tests/peers/ped_gwas_gemma.sh; the
  // statistics agree to about 1e-7; its beta counts allele 1 where ours counts allele 2; its beta
  // and se come from its restricted-likelihood fit, so the beta agrees to about 0.3% only).
  struct Reference {
    double statistic = 0.0;
    double estimate = 0.0;
    double se_hessian = 0.0;
    double se_expected = 0.0;
  };
  std::vector<Reference> r_fits(static_cast<std::size_t>(cfg.total_snps) + 1);
  std::vector<Reference> gemma(static_cast<std::size_t>(cfg.total_snps) + 1);
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/lrt_reference.txt",
                      [&](const std::string& snp, std::istream& fields) {
                        Reference& g = r_fits.at(static_cast<std::size_t>(std::stoi(snp.substr(3))));
                        fields >> g.statistic >> g.estimate >> g.se_hessian >> g.se_expected;
                      });
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/gemma_lrt_reference.txt",
                      [&](const std::string& snp, std::istream& fields) {
                        Reference& g = gemma.at(static_cast<std::size_t>(std::stoi(snp.substr(3))));
                        fields >> g.statistic >> g.estimate >> g.se_hessian;
                      });
  for (int32_t f = 1; f <= 10; ++f) {
    const Refit& r = refits[static_cast<std::size_t>(f - 1)];
    const Reference& ml = r_fits[static_cast<std::size_t>(r.snp)];
    const Reference& g = gemma[static_cast<std::size_t>(r.snp)];
    SCOPED_TRACE(r.snp);
    EXPECT_EQ(r.snp, score_only.sort_key(f));  // the refits go down the score order
    ASSERT_GT(ml.statistic, 0.0);
    const double statistic = 2.0 * (r.loglikelihood - null.null_loglikelihood);
    EXPECT_NEAR(statistic, ml.statistic, 1e-5 * ml.statistic);
    EXPECT_NEAR(r.estimate, ml.estimate, 1e-4 * std::abs(ml.estimate));
    // The standard error is that of the numerical Hessian; the expected information's differs by
    // up to 1% here.
    EXPECT_NEAR(r.std_error, ml.se_hessian, 1e-4 * ml.se_hessian);
    EXPECT_NEAR(statistic, g.statistic, 1e-5 * g.statistic);
    EXPECT_NEAR(r.estimate, -g.estimate, 1e-2 * std::abs(g.estimate));
    EXPECT_NEAR(fits.lrt_pvalue(f), prob_dists::chisquare_tail(ml.statistic, 1), 1e-4 * fits.lrt_pvalue(f));
    EXPECT_EQ(fits.estimate(1, f), r.estimate);
    EXPECT_EQ(fits.std_error(1, f), r.std_error);
    EXPECT_TRUE(fits.estimated(1, f));
    EXPECT_TRUE(fits.estimated_sd(f));
    EXPECT_EQ(tests.score_pvalue(r.snp), fits.lrt_pvalue(f));
  }
  // The first ten entries of the order follow the likelihood-ratio p-values, the rest stay.
  for (int32_t f = 1; f <= 10; ++f) EXPECT_EQ(tests.sort_key(f), score_only.sort_key(fits.sort_key_lrt(f)));
  for (int32_t f = 1; f < 10; ++f)
    EXPECT_LE(tests.score_pvalue(tests.sort_key(f)), tests.score_pvalue(tests.sort_key(f + 1)));
  for (int32_t f = 11; f <= cfg.total_snps; ++f) EXPECT_EQ(tests.sort_key(f), score_only.sort_key(f));
  // The refits leave the configuration's fit settings and the shared expected alleles alone.
  EXPECT_EQ(cfg.use_expected_alleles, 0);
  EXPECT_EQ(cfg.mean_parameters, null.spec.mean_parameters);
  EXPECT_EQ(cfg.constraints, null.spec.constraints);
  EXPECT_EQ(cfg.model_locus(1), locus);
  EXPECT_FALSE(sd.expected_alleles.allocated());
}

// On the fixture with 2% of its genotypes blanked: the score tests draw each missing genotype
// once, and the refits of the best SNPs see exactly those fill-ins without drawing again. The
// score stage is replayed here from its starting seeds by a plain transcription of the draws
// (the basis's 3 x 2 uniforms, then per SNP in order and per typed person in order two uniforms
// u1, u2 for each missing genotype: -1 when both are at most the frequency f of allele 1, +1 when
// both exceed it, else 0). The refits' p-values stay close to their score-stage p-values.
TEST_F(NullModelRun, RefitsSeeTheFillInsOfTheScoreTests) {
  run("SEED1 = 101\nSEED2 = 202\nSEED3 = 303\nDESIRED_PREDICTORS = 0\n");
  family_scan_option::NullModel null = null_left_by_run();
  // A fresh store: the score tests below draw every fill-in again, from these seeds.
  sd.snp_fill_in_first.deallocate();
  sd.snp_fill_in_value.clear();
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  rng_draws::WichmannHill replay(cfg.seed1, cfg.seed2, cfg.seed3);
  family_scan_option::ScoreTests tests = score_tests_again(stream);
  const family_scan_option::ScoreTests score_only = tests;
  const std::array<int32_t, 3> after_score_tests = stream.seeds();
  recorded_refits(stream, 10, null, tests);
  EXPECT_EQ(stream.seeds(), after_score_tests) << "the refits drew";

  for (int k = 0; k < 6; ++k) replay.uniform();
  std::map<int32_t, std::vector<double>> drawn;  // SNP -> its score-stage genotype scores
  std::map<int32_t, int> missing_at;             // SNP -> its missing genotypes
  for (int32_t u = 1; u <= cfg.total_snps; ++u) {
    const double f = sd.snp_locus(u).allele1_frequency;
    std::vector<double>& scores = drawn[u];
    scores.assign(static_cast<std::size_t>(cfg.people), 2.0);
    int64_t slot = 0;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      if (sd.person(i).typed_at_snps != 1) continue;
      const int code = snp_byte_codes[sd.snp_bit(slot / 4 + 1, u)][static_cast<std::size_t>(slot % 4)];
      ++slot;
      double& x = scores[static_cast<std::size_t>(i - 1)];
      if (code != 3) {
        x = code - 1.0;
        continue;
      }
      ++missing_at[u];
      const double u1 = replay.uniform();
      const double u2 = replay.uniform();
      x = u1 <= f && u2 <= f ? -1.0 : u1 > f && u2 > f ? 1.0 : 0.0;
    }
  }
  EXPECT_EQ(replay.seeds(), after_score_tests) << "the replay drew otherwise than the score tests";

  int missing = 0;
  double largest_ratio = 1.0;
  for (int32_t f = 1; f <= 10; ++f) {
    const Refit& r = refits[static_cast<std::size_t>(f - 1)];
    SCOPED_TRACE(r.snp);
    EXPECT_EQ(r.genotypes, drawn.at(r.snp));
    missing += missing_at[r.snp];
    const double p_score = score_only.score_pvalue(r.snp);
    const double p_refit = prob_dists::chisquare_tail(2.0 * (r.loglikelihood - null.null_loglikelihood), 1);
    largest_ratio = std::max({largest_ratio, p_score / p_refit, p_refit / p_score});
  }
  EXPECT_GT(missing, 50) << "too few missing genotypes among the refitted SNPs to show anything";
  // The score test and the likelihood-ratio test of the same genotypes agree as their
  // asymptotics allow: on this fixture within a factor of about 1.6.
  EXPECT_LT(largest_ratio, 2.0);
  std::cout << "largest ratio of a refit's p to its score-stage p: " << largest_ratio << "\n";
}

// Two correlated traits (TRAIT2 of ped2.ped) under ADDITIVE and ENVIRONMENTAL classes of two
// factors each: the joint statistic of each refit against GEMMA's multivariate -lmm 4 -n 1 2 on the
// same relatedness matrix (tests/peers/ped_gwas_gemma.sh wrote gemma_lrt2_reference.txt), on two
// degrees of freedom (they agree to about 1e-7); the effects against GEMMA's betas, which count
// allele 1 and come from its restricted-likelihood fit (they differ by up to 7e-4).
TEST_F(NullModelRun, TwoTraitRefitsEqualGemmaMultivariateLikelihoodRatioTests) {
  std::string control = slurp(std::string(PARLIX_TEST_DATA) + "/ped_gwas/null.ctl");
  control.replace(control.find("ped.def"), 7, "ped2.def");
  control.replace(control.find("ped.ped"), 7, "ped2.ped");
  std::filesystem::copy_file(std::string(PARLIX_TEST_DATA) + "/ped_gwas/ped2.def", dir_ / "ped2.def");
  std::filesystem::copy_file(std::string(PARLIX_TEST_DATA) + "/ped_gwas/ped2.ped", dir_ / "ped2.ped");
  std::ofstream(dir_ / "two.ctl") << control
                                  << "TRAIT = TRAIT2, GRAND, SEX\nSNP_DATA_FILE = ped_complete.bed\nDESIRED_PREDICTORS = 0\n"
                                     "COVARIANCE_CLASS = ADDITIVE, 2\nCOVARIANCE_CLASS = ENVIRONMENTAL, 2\n";
  std::filesystem::copy_file(std::string(PARLIX_TEST_DATA) + "/ped_gwas/ped_complete.bed", dir_ / "ped_complete.bed");
  std::filesystem::current_path(dir_);
  ASSERT_EQ(driver::run("two.ctl"), 0);
  ASSERT_EQ(cfg.quantitative_traits, 2);
  ASSERT_EQ(cfg.covariance_classes, 2);
  family_scan_option::NullModel null = null_left_by_run();
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  family_scan_option::ScoreTests tests = score_tests_again(stream);
  const family_scan_option::BestSnpFits fits = recorded_refits(stream, 10, null, tests);
  ASSERT_EQ(refits.size(), 10u);

  std::map<int32_t, std::vector<double>> gemma;  // SNP -> statistic, beta_1, beta_2
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/gemma_lrt2_reference.txt",
                      [&](const std::string& snp, std::istream& fields) {
                        std::vector<double>& g = gemma[std::stoi(snp.substr(3))];
                        for (double x; fields >> x;) g.push_back(x);
                      });
  for (int32_t f = 1; f <= 10; ++f) {
    const Refit& r = refits[static_cast<std::size_t>(f - 1)];
    const std::vector<double>& g = gemma.at(r.snp);
    SCOPED_TRACE(r.snp);
    const double statistic = 2.0 * (r.loglikelihood - null.null_loglikelihood);
    EXPECT_NEAR(statistic, g[0], 1e-5 * g[0]);
    EXPECT_NEAR(tests.score_pvalue(r.snp), prob_dists::chisquare_tail(g[0], 2), 1e-4 * tests.score_pvalue(r.snp));
    for (std::size_t t = 0; t < 2; ++t) {
      EXPECT_NEAR(r.effects[t], -g[t + 1], 2e-3) << t;
      EXPECT_EQ(fits.estimate(static_cast<int32_t>(t) + 1, f), r.effects[t]);
    }
  }
}

// The output file shows the null model's log-likelihood and that of every refit, without the
// term -(n/2) ln 2 pi of the n trait values it names; with it added they equal R's maximum
// log-likelihoods (tests/peers/ped_gwas_null.R and ped_gwas_lrt.R) on the complete copy.
TEST_F(NullModelRun, OutputFileShowsTheNullAndRefitLogLikelihoods) {
  ASSERT_EQ(run("SNP_DATA_FILE = ped_complete.bed\nDESIRED_PREDICTORS = 10\n"), 0);
  const std::string output = slurp((dir_ / "null.out").string());
  const std::string null_line = " LOG-LIKELIHOOD OF THE NULL MODEL WITH NO SNPS INCLUDED: ";
  const std::size_t at = output.find(null_line);
  ASSERT_NE(at, std::string::npos) << output;
  std::istringstream null_fields(output.substr(at + null_line.size()));
  double null_loglikelihood = 0.0;
  std::string words;
  null_fields >> null_loglikelihood;
  std::getline(null_fields, words);
  std::getline(null_fields, words);
  EXPECT_EQ(words, " (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = 592 TRAIT VALUES)");
  const double two_pi_term = 0.5 * 592.0 * std::log(2.0 * std::numbers::pi);
  EXPECT_NEAR(null_loglikelihood - two_pi_term, null_reference().loglik, 1e-6);

  std::map<std::string, double> r_loglikelihood;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/ped_gwas/lrt_reference.txt",
                      [&](const std::string& snp, std::istream& fields) {
                        double x = 0.0;
                        for (int k = 0; k < 5; ++k) fields >> x;
                        r_loglikelihood[snp] = x;
                      });
  const std::string heading = "  SNP NAME                  LOG-LIKELIHOOD      2(L1 - L0)  DEGREES OF FREEDOM\n";
  const std::size_t table = output.find(heading);
  ASSERT_NE(table, std::string::npos) << output;
  std::istringstream rows(output.substr(table + heading.size()));
  for (int f = 1; f <= 10; ++f) {
    std::string snp;
    double loglikelihood = 0.0;
    double statistic = 0.0;
    int df = 0;
    ASSERT_TRUE(rows >> snp >> loglikelihood >> statistic >> df) << f;
    SCOPED_TRACE(snp);
    ASSERT_EQ(r_loglikelihood.count(snp), 1u);
    EXPECT_NEAR(loglikelihood - two_pi_term, r_loglikelihood[snp], 1e-6);
    EXPECT_NEAR(statistic, 2.0 * (loglikelihood - null_loglikelihood), 2e-8);
    EXPECT_EQ(df, 1);
  }
}

// A stand-in for the host fit: a log-likelihood 1.5 above the null's (statistic 3, p 0.0833 on
// one degree of freedom), effect 0.25 with error 0.5, a failure at SNP failing_snp and a search
// short of its maximum (though 100 above the null) at SNP unconverged_snp.
int32_t failing_snp = 0;
int32_t unconverged_snp = 0;
int32_t stand_in_calls = 0;
double stand_in_null = 0.0;
optimize::FitResult stand_in_fit(const fit_spec::FitSpec& spec, bool, estimate_polygenic_qtl_option::PolygenicModel&) {
  ++stand_in_calls;
  if (spec.tested_locus == failing_snp) return {.status = optimize::search_stopped};
  const bool converged = spec.tested_locus != unconverged_snp;
  optimize::FitResult fit{.loglikelihood = stand_in_null + (converged ? 1.5 : 100.0), .converged = converged};
  fit.estimates.allocate(spec.mean_parameters);
  fit.standard_errors.allocate(spec.mean_parameters);
  fit.estimates(spec.mean_parameters) = 0.25;
  fit.standard_errors(spec.mean_parameters) = 0.5;
  return fit;
}

TEST_F(NullModelRun, RefitsFailedOrShortOfTheirMaximumKeepTheScorePValueAndShowNoEstimates) {
  run("SNP_DATA_FILE = ped_complete.bed\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\nDESIRED_PREDICTORS = 0\n");
  family_scan_option::NullModel null = null_left_by_run();
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  family_scan_option::ScoreTests tests = score_tests_again(stream);
  const family_scan_option::ScoreTests score_only = tests;
  stand_in_null = null.null_loglikelihood;
  stand_in_calls = 0;
  family_scan_option::BestSnpFits fits;

  // No refit requested: nothing changes.
  cfg.desired_predictors(1) = 0;
  family_scan_option::refit_best_snps(stream, null, tests, cfg.desired_predictors(1), fits,
                                      stand_in_fit);
  EXPECT_EQ(fits.lrt_snps, 0);
  EXPECT_EQ(stand_in_calls, 0);
  EXPECT_EQ(cfg.use_expected_alleles, 0);
  EXPECT_FALSE(sd.expected_alleles.allocated());

  // Five refits, the best SNP's failing and the second's short of its maximum; standard errors not
  // asked for. The stand-in p-value 0.0833 lies above the score p-value of the sixth SNP, yet the
  // five stay first.
  cfg.desired_predictors(1) = 5;
  cfg.standard_error_option = 0;
  failing_snp = score_only.sort_key(1);
  unconverged_snp = score_only.sort_key(2);
  const double sixth = score_only.score_pvalue(score_only.sort_key(6));
  ASSERT_LT(sixth, prob_dists::chisquare_tail(3.0, 1));
  family_scan_option::refit_best_snps(stream, null, tests, cfg.desired_predictors(1), fits,
                                      stand_in_fit);
  ASSERT_EQ(fits.lrt_snps, 5);
  EXPECT_EQ(stand_in_calls, 5);
  for (const int32_t f : {1, 2}) {
    const int32_t snp = score_only.sort_key(f);
    EXPECT_EQ(fits.lrt_pvalue(f), score_only.score_pvalue(snp)) << f;
    EXPECT_EQ(tests.score_pvalue(snp), score_only.score_pvalue(snp)) << f;
    EXPECT_FALSE(fits.estimated(1, f)) << f;
    EXPECT_FALSE(fits.estimated_sd(f)) << f;
  }
  for (int32_t f = 3; f <= 5; ++f) {
    EXPECT_NEAR(fits.lrt_pvalue(f), 0.08326451666355043, 1e-9);
    EXPECT_TRUE(fits.estimated(1, f));
    EXPECT_EQ(fits.estimate(1, f), 0.25);
    EXPECT_EQ(fits.std_error(1, f), 0.0);
  }
  EXPECT_EQ(tests.sort_key(1), failing_snp);
  EXPECT_EQ(tests.sort_key(2), unconverged_snp);
  std::vector<int32_t> first(&tests.sort_key(1), &tests.sort_key(1) + 5);
  std::vector<int32_t> before(&score_only.sort_key(1), &score_only.sort_key(1) + 5);
  std::sort(first.begin(), first.end());
  std::sort(before.begin(), before.end());
  EXPECT_EQ(first, before);
  EXPECT_EQ(tests.sort_key(6), score_only.sort_key(6));

  // A SNP whose every trait falls below the minor-allele count is skipped at its refit.
  cfg.min_minor_allele_count = 100000;
  tests = score_only;
  stand_in_calls = 0;
  family_scan_option::refit_best_snps(stream, null, tests, cfg.desired_predictors(1), fits,
                                      stand_in_fit);
  EXPECT_EQ(stand_in_calls, 0);
  for (int32_t f = 1; f <= 5; ++f) {
    EXPECT_EQ(fits.lrt_pvalue(f), 1.0);
    EXPECT_EQ(tests.score_pvalue(score_only.sort_key(f)), 2.0);
    EXPECT_FALSE(fits.estimated(1, f));
    EXPECT_FALSE(fits.estimated_sd(f));
  }
}

// Option 29 against option 20 on the QTL scan fixture (tests/data/qtl_scan, every person typed):
// the loci of two alleles only, read as text SNPs by option 29 and, with their genotype counts
// from the allele-count file, as model loci by option 20. Both fit the same alternative model
// (option 20's allele effects summing to 0 span the genotype score of option 29 together with the
// grand mean), so their likelihood-ratio statistics agree. Y2 is blanked for three of the four
// carriers of the rare allele of RARE_ALLELE_LOCI, so that with MIN_MINOR_ALLELE_COUNT = 2 option
// 29 leaves Y2 out of that SNP's test: one degree of freedom instead of two.
class QtlScanCrossCheck : public InProcessRun {
 protected:
  QtlScanCrossCheck() : InProcessRun(scratch_folder(std::string(PARLIX_TEST_DATA) + "/qtl_scan", {})) {}
  void SetUp() override {
    const std::string source = std::string(PARLIX_TEST_DATA) + "/qtl_scan/";
    // The definition file without the loci of three alleles (L28..L30: a header and three alleles).
    std::istringstream def(slurp(source + "qtl.def"));
    std::ofstream def_out(dir_ / "cross.def");
    for (std::string line; std::getline(def, line);) {
      if (line.starts_with("L28 ") || line.starts_with("L29 ") || line.starts_with("L30 ")) {
        for (int k = 0; k < 3; ++k) std::getline(def, line);
        continue;
      }
      def_out << line << '\n';
    }
    // The pedigree file without their genotypes (fields 34 to 36), Y2 blanked for the carriers.
    std::istringstream ped(slurp(source + "qtl.ped"));
    std::ofstream ped_out(dir_ / "cross.ped");
    for (std::string line; std::getline(ped, line);) {
      if (line.starts_with("!")) continue;
      std::istringstream in(line);
      std::vector<std::string> fields;
      for (std::string f; in >> f;) fields.push_back(f);
      fields.erase(fields.begin() + 33, fields.begin() + 36);
      if (fields[0] == "F002" && (fields[1] == "GF" || fields[1] == "C1" || fields[1] == "G1")) fields.back() = ".";
      for (const std::string& f : fields) ped_out << f << ' ';
      ped_out << '\n';
    }
    aef_ = slurp(source + "qtl.aef");
    key_ = slurp(source + "qtl.key");
  }
  int run(const std::string& name, const std::string& lines) {
    std::ofstream(dir_ / name) << "LOCUS_FILE = cross.def\nPEDIGREE_FILE = cross.ped\nVERBOSE = 0\nECHO = 0\n"
                                  "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n"
                               << lines;
    std::filesystem::current_path(dir_);
    const int status = driver::run(name);
    std::filesystem::current_path(home_);
    return status;
  }
  // Option 20 on one locus: its allele-key and allele-count files hold that locus alone. Returns
  // the log-likelihoods of its null fit (the second, whose pedigree terms the run keeps) and of
  // the locus fit.
  std::pair<double, double> option_20(const std::string& locus) {
    // The lines whose field `field` (from 0) names the locus, and the two header lines of the
    // allele-count file.
    const auto only = [&locus](const std::string& text, std::size_t field) {
      std::istringstream in(text);
      std::string out;
      int n = 0;
      for (std::string line; std::getline(in, line); ++n) {
        std::istringstream w(line);
        std::string word;
        for (std::size_t k = 0; k <= field; ++k) w >> word;
        if ((field == 2 && n < 2) || word == locus) out += line + "\n";
      }
      return out;
    };
    std::ofstream(dir_ / "one.key") << only(key_, 0);
    std::string aef = only(aef_, 2);
    aef.replace(aef.find("qtl.key"), 7, "one.key");
    std::ofstream(dir_ / "one.aef") << aef;
    EXPECT_EQ(run("qtl.ctl", "OPTION = 20\nMODEL = 1\nALLELE_COUNT_FILE = one.aef\nMODEL_LOCI = " + locus +
                                  "\nOUTPUT_FILE = qtl.out\nSUMMARY_FILE = qtl.sum\n"),
              0);
    // The null fit's log-likelihood and the locus fit's, pedigree by pedigree.
    double null = 0.0;
    double fitted = 0.0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      null += sd.pedigree_summary(p).first_loglikelihood;
      fitted += sd.pedigree_summary(p).loglikelihood;
    }
    reset_run_state();
    return {null, fitted};
  }
  std::string aef_;
  std::string key_;
};

TEST_F(QtlScanCrossCheck, LikelihoodRatioStatisticsEqualThoseOfTheQtlScan) {
  const std::string option_29 =
      "OPTION = 29\nMODEL = 1\nMIN_MINOR_ALLELE_COUNT = 2\nOUTPUT_FILE = gwas.out\nSUMMARY_FILE = gwas.sum\n"
      "PLOT_FILE = gwas.csv\n";
  ASSERT_EQ(run("gwas.ctl", option_29 + "DESIRED_PREDICTORS = 0\n"), 0);
  std::filesystem::current_path(dir_);
  family_scan_option::NullModel null = null_left_by_run();
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  family_scan_option::ScoreTests tests = score_tests_again(stream);
  ASSERT_EQ(cfg.total_snps, 29);
  const family_scan_option::BestSnpFits fits = recorded_refits(stream, 29, null, tests);
  std::filesystem::current_path(home_);
  ASSERT_EQ(refits.size(), 29u);
  std::map<std::string, std::pair<double, double>> ours;  // locus -> statistic, p-value
  int32_t rare_rank = 0;                                   // the rare locus's place in the score order
  for (int32_t f = 1; f <= fits.lrt_snps; ++f) {
    const Refit& r = refits[static_cast<std::size_t>(f - 1)];
    const std::string name(sd.locus(r.snp).name.trim());
    ours[name] = {2.0 * (r.loglikelihood - null.null_loglikelihood), tests.score_pvalue(r.snp)};
    if (name != "RARE_ALLELE_LOCI") continue;
    rare_rank = f;
    // Y2 shows no estimate; the one carrier left with Y2 keeps Y1's standard error.
    EXPECT_TRUE(fits.estimated(1, f));
    EXPECT_FALSE(fits.estimated(2, f));
    EXPECT_TRUE(fits.estimated_sd(f));
  }
  ASSERT_GT(rare_rank, 0);
  const double null_loglikelihood = null.null_loglikelihood;
  reset_run_state();

  // The causal locus of Y1, a locus without effect and the rare one, whose Y2 is left out.
  for (const char* locus : {"L05", "L11", "RARE_ALLELE_LOCI"}) {
    SCOPED_TRACE(locus);
    const auto [l0, l1] = option_20(locus);
    EXPECT_NEAR(l0, null_loglikelihood, 1e-9 * std::abs(l0));
    const double statistic = 2.0 * (l1 - l0);
    const auto [ours_statistic, ours_p] = ours.at(locus);
    EXPECT_NEAR(ours_statistic, statistic, 1e-6 * statistic);
    const int df = std::string(locus) == "RARE_ALLELE_LOCI" ? 1 : 2;
    EXPECT_NEAR(ours_p, prob_dists::chisquare_tail(statistic, df), 1e-6 * ours_p);
  }

  // The whole run down to the rare locus: its Y1 line shows the estimate and error, its Y2 line
  // the filler "-" in both cells.
  ASSERT_EQ(run("gwas.ctl", option_29 + "DESIRED_PREDICTORS = " + std::to_string(rare_rank) + "\n"), 0);
  const std::string summary = slurp((dir_ / "gwas.sum").string());
  const std::size_t row = summary.find("\n RARE_ALLELE_LOCI ");
  ASSERT_NE(row, std::string::npos) << summary;
  std::istringstream lines(summary.substr(row + 1));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::istringstream y1(line);
  std::string name;
  double estimate = 0.0;
  double error = 0.0;
  EXPECT_TRUE(y1 >> name >> estimate >> error) << line;
  EXPECT_EQ(name, "Y1");
  EXPECT_GT(error, 0.0);
  std::getline(lines, line);
  std::istringstream y2(line);
  std::vector<std::string> cells;
  for (std::string w; y2 >> w;) cells.push_back(w);
  EXPECT_EQ(cells, (std::vector<std::string>{"Y2", "-", "-"})) << line;
}

}  // namespace
