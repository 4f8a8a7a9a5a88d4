// Marginal tests of the SNP association option: the per-SNP class-sum pass against the person by
// person tests (fetch_predictor_values with the simple regressions and the logistic score test),
// the keep rule over the dominance models, the special p-values, the counts and the ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "marker_scan_fixture.h"
#include "options/marker_scan/marker_scan_marginal.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/prob_dists.h"
#include "support/plot_rows.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using marker_scan_fixture::Study;
using parlix::testing_support::RunFiles;

namespace {

struct MarkerScanMarginalTest : marker_scan_fixture::FreshStateTest {};

// A small deterministic generator for the fixtures.
struct Lcg {
  uint64_t state;
  double uniform() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// 203 persons (the last byte of a column half full), a covariate, a trait that depends on SNP 1
// and the covariate, random SNPs with about 2% missing genotypes, and the awkward SNPs: no
// heterozygote, every typed person heterozygous, nobody typed, two persons typed.
Study random_study(bool case_control) {
  Lcg rng{20261214};
  const int n = 203;
  Study s;
  std::vector<double> age(n);
  for (int i = 0; i < n; ++i) {
    s.sexes += rng.uniform() < 0.5 ? 'M' : 'F';
    age[static_cast<std::size_t>(i)] = rng.uniform() * 2.0 - 1.0;
  }
  s.variables = {{"AGE", "STANDARDIZE", age}};
  s.predictors = {{"GRAND", 0}, {"", 2}};
  for (int k = 0; k < 40; ++k) {
    const double f = 0.05 + 0.9 * rng.uniform();
    std::string codes;
    for (int i = 0; i < n; ++i) {
      const int g = (rng.uniform() < f ? 1 : 0) + (rng.uniform() < f ? 1 : 0);
      codes += rng.uniform() < 0.02 ? '3' : static_cast<char>('0' + g);
    }
    s.snp_codes.push_back(codes);
  }
  std::string no_het, heterozygous, none(n, '3'), two(n, '3');
  for (int i = 0; i < n; ++i) {
    no_het += rng.uniform() < 0.02 ? '3' : rng.uniform() < 0.3 ? '2' : '0';
    heterozygous += i % 17 == 0 ? '3' : '1';
  }
  two[5] = '0';
  two[77] = '2';
  s.snp_codes.insert(s.snp_codes.end(), {no_het, heterozygous, none, two});
  for (int i = 0; i < n; ++i) {
    const char c = s.snp_codes[0][static_cast<std::size_t>(i)];
    const double g = c == '3' ? 1.0 : c - '0';
    const double signal = 0.4 * g + 0.5 * age[static_cast<std::size_t>(i)] + (rng.uniform() - 0.5) * 2.0;
    s.y.push_back(case_control ? (signal > 0.6 ? 1.0 : 0.0) : 10.0 + signal);
  }
  return s;
}

bool near(double a, double b, double scale = 0.0) {
  return std::abs(a - b) <= 1e-10 * std::max({std::abs(a), std::abs(b), scale});
}

// p-values of a slope whose exact value is 0 (equal case fractions in the two classes of a
// dominance coding): the likelihood-ratio statistic is rounding noise of order 1e-14 there, and
// the chi-square tail turns it into p-values 1e-7 below 1.
bool near_pvalue(double a, double b) { return near(a, b) || (std::min(a, b) > 0.999 && std::abs(a - b) < 1e-6); }

void prepare(MarkerScanRun& run, int32_t model) {
  cfg.model = model;
  run.linear_model = model == 1 ? 1 : 0;
  set_up_predictors(run);
  ASSERT_EQ(sd.run_status.stop_program, 0);
}

// The person-by-person tests need the logistic design again after the marginal pass freed it.
void restore_design(MarkerScanRun& run) {
  if (run.linear_model == 1) return;
  run.x.allocate(cfg.people, 2);
  for (int32_t i = 1; i <= cfg.people; ++i) run.x(i, 1) = 1.0;
}

}  // namespace

// Every SNP under every dominance model: the class-sum pass against the person-by-person test,
// for ordinary regression and for logistic regression with no, some and every likelihood-ratio
// step; then the kept results of a whole pass over the three models against the keep rule
// applied to the person-by-person results.
TEST_F(MarkerScanMarginalTest, ClassSumPassEqualsPersonByPersonTests) {
  struct Case {
    int32_t model;
    double threshold;
  };
  for (const Case c : {Case{1, 1e-3}, Case{2, 0.0}, Case{2, 1e-3}, Case{2, 1.0}}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    RunFiles files("marker_scan_pass");
    build(random_study(c.model == 2));
    cfg.score_to_lrt_threshold = c.threshold;
    cfg.snp_dominance_model = 3;
    MarkerScanRun run;
    prepare(run, c.model);
    run_marginal_tests(stream, {}, run);
    ASSERT_EQ(sd.run_status.stop_program, 0);
    restore_design(run);
    SnpClassPass pass(run);
    int lrt_steps = 0;
    for (int32_t j = run.non_snp_predictor_count + 1; j <= run.candidate_predictor_count; ++j) {
      pass.collect(j - run.non_snp_predictor_count);
      double best = 2.00000001;
      MarginalCandidate kept;
      int32_t kept_model = 0;
      for (int32_t m = 0; m <= 2; ++m) {
        const std::string where = "model " + std::to_string(c.model) + " predictor " + std::to_string(j) +
                                  " dominance " + std::to_string(m);
        MarginalCandidate plain;
        const Untestable why = fetch_and_test(stream, run, j, m, plain);
        if (pass.untestable() != Untestable::none) {
          ASSERT_EQ(pass.untestable(), why) << where;
          kept = {0.0, false, 0.0, 2.0};
          kept_model = m;
          break;
        }
        // A model under which the SNP does not vary is no test; the cause is what its genotypes
        // show: one class of them, or classes that the model merges.
        if (!pass.varies(m)) {
          ASSERT_EQ(why, pass.varies(0) ? Untestable::constant_predictor : pass.one_class_cause()) << where;
          continue;
        }
        ASSERT_EQ(why, Untestable::none) << where;
        MarginalCandidate fast = pass.test(m);
        if (c.model == 1) fast.pvalue = slope_f_pvalue(fast.count, fast.f_statistic);
        EXPECT_EQ(fast.estimated, plain.estimated) << where;
        EXPECT_TRUE(near(fast.estimate, plain.estimate, plain.std_error)) << where << ": " << fast.estimate << " " << plain.estimate;
        EXPECT_TRUE(near(fast.std_error, plain.std_error)) << where << ": " << fast.std_error << " " << plain.std_error;
        EXPECT_TRUE(near_pvalue(fast.pvalue, plain.pvalue)) << where << ": " << fast.pvalue << " " << plain.pvalue;
        if (plain.estimated && c.model == 2) ++lrt_steps;
        if (best >= plain.pvalue) {
          best = plain.pvalue;
          kept = plain;
          kept_model = m;
        }
      }
      EXPECT_EQ(run.snp_model(j), kept_model) << j;
      EXPECT_TRUE(near_pvalue(run.marginal_pvalue(j), kept.pvalue)) << j;
      EXPECT_TRUE(near(run.estimate(j), kept.estimate, kept.std_error)) << j;
    }
    if (c.model == 2 && c.threshold == 0.0) {
      EXPECT_EQ(lrt_steps, 0);
    }
    if (c.model == 2 && c.threshold == 1.0) {
      EXPECT_GT(lrt_steps, 100);
    }
  }
}

// The awkward SNPs of the fixture (predictors 43 to 46 after the grand mean and AGE): the SNP of
// heterozygotes only (one genotype class, though both alleles are present) and the SNP nobody is
// typed at are not analysed, and no count of tests holds them.
TEST_F(MarkerScanMarginalTest, SpecialSnps) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  RunFiles files("marker_scan_special");
  build(random_study(false));
  cfg.snp_dominance_model = 3;
  MarkerScanRun run;
  prepare(run, 1);
  run_marginal_tests(stream, {}, run);
  const int32_t no_het = 43, heterozygous = 44, none = 45, two = 46;
  EXPECT_EQ(run.snp_model(no_het), 2);  // equal p under all three models: the last one kept
  EXPECT_LT(run.marginal_pvalue(no_het), 1.0);
  EXPECT_EQ(run.marginal_pvalue(heterozygous), 2.0);
  EXPECT_EQ(run.untestable(heterozygous), Untestable::heterozygous);
  EXPECT_FALSE(run.estimated(heterozygous));
  EXPECT_EQ(run.marginal_pvalue(none), 2.0);
  EXPECT_EQ(run.untestable(none), Untestable::nobody);
  EXPECT_FALSE(run.estimated(none));
  EXPECT_EQ(run.snp_model(none), 0);
  EXPECT_EQ(run.marginal_pvalue(two), 1.0);  // two persons: p 1 with the slope kept
  const double y6 = sd.person(6).variable_value(1);
  const double y78 = sd.person(78).variable_value(1);
  EXPECT_DOUBLE_EQ(run.estimate(two), (y78 - y6) / 2.0);
  EXPECT_EQ(run.std_error(two), 0.0);
  EXPECT_EQ(run.not_analysed_count, 3);
  EXPECT_EQ(run.snps_not_analysed, 2);
  EXPECT_EQ(run.marginal_test_count, 3 * (44 - 2) + 1);
  EXPECT_EQ(files.output(),
            "\n THE FOLLOWING PREDICTORS ARE NOT ANALYZED: THE DATA CANNOT TEST THEM.\n"
            " PREDICTOR NAME    REASON\n"
            " SNP42             ITS TYPED PERSONS ARE ALL HETEROZYGOUS: ONE GENOTYPE CLASS.\n"
            " SNP43             NOBODY IS TYPED AT IT.\n");
  // The grand mean first, untested SNPs last.
  EXPECT_EQ(run.permutation_marginal(1), 1);
  EXPECT_EQ(run.rank_marginal(1), 1.0);
  EXPECT_EQ(run.permutation_marginal(run.candidate_predictor_count), none);
  EXPECT_EQ(run.rank_marginal(none), run.candidate_predictor_count);
  for (int32_t k = 2; k < run.candidate_predictor_count; ++k)
    EXPECT_LE(run.marginal_pvalue(run.permutation_marginal(k)), run.marginal_pvalue(run.permutation_marginal(k + 1)));
  EXPECT_EQ(run.estimate(1), run.trait_mean);
}

struct SmallCase {
  const char* what;
  int32_t model;
  int32_t dominance;
  std::vector<double> y;
  std::vector<std::string> snps;
};

// Small studies with one covariate-free trait: the special p-values and models per SNP.
TEST_F(MarkerScanMarginalTest, SmallStudies) {
  const std::vector<double> cc = {1, 0, 1, 0, 1, 0, 0, 1};
  const std::vector<double> qt = {1.0, 2.0, 4.0, 3.0, 5.0, 2.5, 0.5, 6.0};
  struct Expect {
    double pvalue;  // -1: any p-value in (0, 1); -2: below 1e-12
    int32_t model;
    bool estimated;
  };
  struct Row {
    SmallCase c;
    std::vector<Expect> expect;  // per SNP
    int32_t not_analysed;
    int32_t tests;
    bool error = false;
  };
  const Row rows[] = {
      {{"logistic: typed only in cases", 2, 0, cc, {"03130331", "01201201"}}, {{2.0, 0, false}, {-1, 0, false}}, 2, 1},
      {{"dominance 1 only", 1, 1, qt, {"01201201", "00220022"}}, {{-1, 1, true}, {-1, 1, true}}, 1, 2},
      {{"dominance outside 0..3", 1, 5, qt, {"01201201", "00220022"}}, {}, 3, 0, true},
      {{"perfect fit", 1, 0, {0, 1, 2, 0, 1, 2, 0, 1}, {"01201201", "01201200"}}, {{-2, 0, true}, {-1, 0, true}}, 1, 2},
  };
  for (const Row& r : rows) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    RunFiles files("marker_scan_small");
    Study s;
    s.sexes = "MFMFMFMF";
    s.y = r.c.y;
    s.snp_codes = r.c.snps;
    build(s);
    cfg.snp_dominance_model = r.c.dominance;
    MarkerScanRun run;
    prepare(run, r.c.model);
    run_marginal_tests(stream, {}, run);
    // SNPs without a test leave only the grand mean: the no-predictors error.
    EXPECT_EQ(sd.run_status.stop_program, r.error ? 1 : 0) << r.c.what;
    if (r.error) continue;
    for (std::size_t k = 0; k < r.expect.size(); ++k) {
      const int32_t j = 2 + static_cast<int32_t>(k);
      const Expect& e = r.expect[k];
      if (e.pvalue == -2.0)
        EXPECT_LT(run.marginal_pvalue(j), 1e-12) << r.c.what;
      else if (e.pvalue < 0)
        EXPECT_TRUE(run.marginal_pvalue(j) > 0.0 && run.marginal_pvalue(j) < 1.0) << r.c.what << " " << k;
      else
        EXPECT_EQ(run.marginal_pvalue(j), e.pvalue) << r.c.what << " " << k;
      EXPECT_EQ(run.snp_model(j), e.model) << r.c.what << " " << k;
      EXPECT_EQ(run.estimated(j), e.estimated) << r.c.what << " " << k;
    }
    EXPECT_EQ(run.not_analysed_count, r.not_analysed) << r.c.what;
    EXPECT_EQ(run.marginal_test_count, r.tests) << r.c.what;
    EXPECT_EQ(run.permutation_marginal(1), 1) << r.c.what;
  }
}

// Non-SNP predictors are tested under the codominant model only; a covariate with almost no
// spread (one value of 1e-7 among zeros) is tested as in any other units: its score test is that
// of the indicator of the one person, statistic 8/7 (numpy), p 0.285049 above the threshold of the
// likelihood-ratio test, so no effect is estimated.
TEST_F(MarkerScanMarginalTest, CovariateTests) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  RunFiles files("marker_scan_covariates");
  Study s;
  s.sexes = "MFMFMFMF";
  s.y = {1, 0, 1, 0, 1, 0, 0, 1};
  s.variables = {{"TINY", "STANDARDIZE", {0, 0, 0, 0, 0, 0, 0, 1e-7}}, {"AGE", "STANDARDIZE", {1, 2, 3, 4, 5, 6, 7, 8}}};
  s.predictors = {{"GRAND", 0}, {"", 2}, {"", 3}, {"FEMALE", 0}};
  s.snp_codes = {"01201201"};
  build(s);
  cfg.snp_dominance_model = 1;
  MarkerScanRun run;
  prepare(run, 2);
  run_marginal_tests(stream, {}, run);
  ASSERT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(run.snp_model(2), 0);
  EXPECT_EQ(run.snp_model(3), 0);
  EXPECT_EQ(run.snp_model(4), 0);
  EXPECT_EQ(run.snp_model(5), 1);
  EXPECT_FALSE(run.estimated(2));
  EXPECT_NEAR(run.marginal_pvalue(2), 0.28504940740260964, 1e-9);
  EXPECT_EQ(run.marginal_test_count, 4);
}

TEST_F(MarkerScanMarginalTest, NothingAnalysable) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  RunFiles files("marker_scan_nothing");
  Study s;
  s.sexes = "MFMF";
  s.y = {1.0, 2.0, 3.0, 4.0};
  s.snp_codes = {"3333", "3333"};
  build(s);
  MarkerScanRun run;
  prepare(run, 1);
  run_marginal_tests(stream, {}, run);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(files.output(), "\n THE FOLLOWING PREDICTORS ARE NOT ANALYZED: THE DATA CANNOT TEST THEM.\n"
                            " PREDICTOR NAME    REASON\n"
                            " SNP1              NOBODY IS TYPED AT IT.\n"
                            " SNP2              NOBODY IS TYPED AT IT.\n"
                            "\n *** ERROR *** NO PREDICTORS WERE ANALYZED BECAUSE EACH PREDICTOR\n"
                            " CONTAINED NO INFORMATION OR INFORMATION ONLY IN CASES OR ONLY IN CONTROLS.\n"
                            " PARLIX TERMINATED!\n");
}

TEST(MarkerScanSlopeTest, FTestEnds) {
  const auto p = [](int32_t count, double total, double explained, double rss) {
    return slope_f_pvalue(count, slope_f_statistic(count, total, explained, rss));
  };
  EXPECT_EQ(p(2, 5.0, 5.0, 0.0), 1.0);
  EXPECT_EQ(p(10, 5.0, 5.0, 0.0), 0.0);  // a perfect fit
  EXPECT_EQ(p(10, 0.0, 0.0, 0.0), 1.0);  // no trait variation
  EXPECT_DOUBLE_EQ(p(12, 10.0, 2.0, 8.0), prob_dists::fdist_tail(1.0, 10.0, 2.5));
}

// Only the models that can hold the smallest p-value get one; ties at the ends of the scale are
// all settled so that the keep rule can give them to the later model.
TEST(MarkerScanSlopeTest, SettledModels) {
  const auto settle = [](std::array<double, 3> f, std::array<bool, 3> tested) {
    std::array<MarginalCandidate, 3> c;
    for (int m = 0; m < 3; ++m) {
      c[static_cast<std::size_t>(m)].count = 100;
      c[static_cast<std::size_t>(m)].f_statistic = f[static_cast<std::size_t>(m)];
      c[static_cast<std::size_t>(m)].pvalue = 3.0;
    }
    settle_f_pvalues(c, tested);
    std::array<bool, 3> settled{};
    for (int m = 0; m < 3; ++m) settled[static_cast<std::size_t>(m)] = c[static_cast<std::size_t>(m)].pvalue <= 1.0;
    return settled;
  };
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(settle({1.0, 4.0, 2.0}, {true, true, true}), (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(settle({4.0, 4.0, 4.0}, {true, true, true}), (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(settle({1.0, 4.0, 2.0}, {true, false, true}), (std::array<bool, 3>{false, false, true}));
  EXPECT_EQ(settle({0.0, 0.0, 0.0}, {true, true, true}), (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(settle({inf, 3.0, inf}, {true, true, true}), (std::array<bool, 3>{true, true, true}));  // p 0: ends
  EXPECT_EQ(settle({1e10, 3.0, 1e12}, {true, true, true}), (std::array<bool, 3>{true, true, true}));  // both tails 0
}

// The keep rule on SNPs whose dominance models make the same design: without heterozygotes all
// three models are one design; without second-allele homozygotes the codominant and recessive
// models split the persons into the same two classes (the dominant model has one class and fails);
// without first-allele homozygotes the codominant and dominant models do. Such models must give the
// same p-value to the last bit, so the later one is kept, in logistic regression (score test only,
// and with the likelihood-ratio step) as in ordinary regression.
TEST_F(MarkerScanMarginalTest, SameDesignsTieAndGoToTheLaterModel) {
  // 30 SNPs of each kind with class shares from 5% to 95%; cases more likely with the rarer class.
  Lcg rng{77};
  const int n = 500;
  const int per_kind = 30;
  struct Kind {
    const char* what;
    char rare;
    char common;
    std::array<int32_t, 3> tie;  // the models of one design (-1: none)
    int32_t kept;
  };
  const Kind kinds[] = {{"no heterozygote", '2', '0', {0, 1, 2}, 2},
                        {"no second-allele homozygote", '1', '0', {0, 2, -1}, 2},
                        {"no first-allele homozygote", '2', '1', {0, 1, -1}, 1}};
  std::vector<std::string> codes;
  std::vector<double> risk(n, 0.0);
  for (const Kind& kind : kinds) {
    for (int k = 0; k < per_kind; ++k) {
      const double share = 0.05 + 0.9 * rng.uniform();
      std::string c;
      for (int i = 0; i < n; ++i) {
        const bool rare = rng.uniform() < share;
        c += rng.uniform() < 0.01 ? '3' : rare ? kind.rare : kind.common;
        if (rare) risk[static_cast<std::size_t>(i)] += 0.02;
      }
      codes.push_back(c);
    }
  }
  std::vector<double> cc, qt;
  for (int i = 0; i < n; ++i) {
    const double r = risk[static_cast<std::size_t>(i)] + rng.uniform() * 2.0;
    cc.push_back(r > 1.6 ? 1.0 : 0.0);
    qt.push_back(r);
  }
  struct Row {
    const char* what;
    int32_t model;
    double threshold;
  };
  const Row rows[] = {
      {"logistic, score tests", 2, 0.0},
      {"logistic, likelihood-ratio tests", 2, 1.0},
      {"ordinary regression", 1, 1e-3},
  };
  for (const Row& r : rows) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    RunFiles files("marker_scan_ties");
    Study s;
    s.sexes = std::string(n, 'F');
    s.y = r.model == 2 ? cc : qt;
    s.snp_codes = codes;
    build(s);
    cfg.score_to_lrt_threshold = r.threshold;
    cfg.snp_dominance_model = 3;
    MarkerScanRun run;
    prepare(run, r.model);
    run_marginal_tests(stream, {}, run);
    ASSERT_EQ(sd.run_status.stop_program, 0);
    SnpClassPass pass(run);
    for (int32_t k = 0; k < 3 * per_kind; ++k) {
      const Kind& kind = kinds[k / per_kind];
      const int32_t j = run.non_snp_predictor_count + 1 + k;
      const std::string where = std::string(r.what) + ", " + kind.what + ", SNP " + std::to_string(k + 1);
      pass.collect(j - run.non_snp_predictor_count);
      std::array<MarginalCandidate, 3> c = {pass.test(0), pass.test(1), pass.test(2)};
      if (r.model == 1) settle_f_pvalues(c, {true, true, true});
      const MarginalCandidate& first = c[static_cast<std::size_t>(kind.tie[0])];
      for (const int32_t m : kind.tie) {
        if (m < 0) continue;
        EXPECT_EQ(c[static_cast<std::size_t>(m)].pvalue, first.pvalue) << where << " model " << m;
        EXPECT_EQ(c[static_cast<std::size_t>(m)].estimated, first.estimated) << where << " model " << m;
      }
      ASSERT_LT(first.pvalue, 1.0) << where;
      EXPECT_EQ(run.marginal_pvalue(j), first.pvalue) << where;
      EXPECT_EQ(run.snp_model(j), kind.kept) << where;
      // The slope per score step: the two classes are one step apart under the codominant model
      // and two under a dominance model.
      if (kind.tie[2] < 0 && first.estimated) {
        EXPECT_DOUBLE_EQ(first.estimate, 2.0 * c[static_cast<std::size_t>(kind.tie[1])].estimate) << where;
      }
    }
  }
}

// A logistic fit without a finite maximum: SNP 1 has no second-allele homozygote and every
// heterozygote is a case, so the two classes of the codominant model are separated; SNP 2's
// rare homozygotes are all cases too, but its other two classes are mixed, so its fit has a
// finite maximum. SNP 1 keeps the p-value of the likelihood-ratio step as the fit leaves it at
// its iteration cap (the person-by-person test gives the same), while its effect and standard
// error are left out of the table and the plot file and the run warns once.
TEST_F(MarkerScanMarginalTest, SeparatedSnpShowsNoEffect) {
  Lcg rng{91};
  const int n = 60;
  Study s;
  s.sexes = std::string(n, 'M');
  std::string separated, rare_cases;
  for (int i = 0; i < n; ++i) {
    const bool het = i % 5 == 0;
    separated += het ? '1' : '0';
    rare_cases += i % 20 == 0 ? '2' : (i % 3 == 0 ? '1' : '0');
    s.y.push_back(het || i % 20 == 0 || rng.uniform() < 0.3 ? 1.0 : 0.0);
  }
  s.snp_codes = {separated, rare_cases};
  build(s);
  RunFiles files("marker_scan_separated");
  cfg.score_to_lrt_threshold = 1.0;
  cfg.snp_dominance_model = 0;
  MarkerScanRun run;
  prepare(run, 2);
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  run_marginal_tests(stream, {}, run);
  ASSERT_EQ(sd.run_status.stop_program, 0);
  EXPECT_TRUE(run.no_finite_estimate(2));
  EXPECT_FALSE(run.no_finite_estimate(3));
  EXPECT_TRUE(run.estimated(2));
  restore_design(run);
  MarginalCandidate plain;
  ASSERT_EQ(fetch_and_test(stream, run, 2, 0, plain), Untestable::none);
  EXPECT_TRUE(near(run.marginal_pvalue(2), plain.pvalue)) << run.marginal_pvalue(2) << " " << plain.pvalue;
  EXPECT_LT(run.marginal_pvalue(2), 1e-4);
  EXPECT_EQ(files.output(),
            "\n *** WARNING *** 1 SNPS HAD NO FINITE EFFECT ESTIMATE (A GENOTYPE CLASS WITH ONLY CASES OR ONLY "
            "CONTROLS).\n");

  const std::string plot_path = ::testing::TempDir() + "marker_scan_separated.csv";
  cfg.plot_file = plot_path;
  ASSERT_EQ(io::open(plot_unit, plot_path, io::Status::Replace), 0);
  write_plot_file(run, describe_tested_snps(run));
  io::close(plot_unit);
  write_marginal_reports(run, cfg.desired_predictors(1));
  const std::string plot = testing_support::slurp(plot_path);
  const std::string summary = files.summary();
  const auto row_of = [](const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  // Plot file: after name, chromosome and position (37 characters) the P-Value, then
  // Effect_Size and Std_Error empty.
  using parlix::analysis_support::plot_cell;
  const std::string blank = std::string(plot_cell({}).view());
  const std::string plot_row = row_of(plot, "SNP1 ");
  ASSERT_FALSE(plot_row.empty());
  EXPECT_EQ(plot_row.substr(37, 42),
            ", " + std::string(plot_cell(parlix::analysis_support::value_number(run.marginal_pvalue(2))).view()) +
                ", " + blank + ", " + blank);
  EXPECT_NE(row_of(plot, "SNP2 ").substr(51, 14), ", " + blank);
  // Table: the effect and standard-error cells blank, and no note about ESTIMATION_THRESHOLD.
  const std::string table_row = row_of(summary, " SNP1 ");
  ASSERT_FALSE(table_row.empty());
  EXPECT_EQ(table_row.substr(67, 24), "         -            - ");
  EXPECT_EQ(summary.find("ESTIMATION_THRESHOLD"), std::string::npos);
}
