// The lasso selection stage of the SNP association option with the real tuning-constant search:
// the selected set and the refit against R (tests/peers/option24_lasso.R: glmnet, lm and glm with
// drop1 on complete genotypes), and searches that cannot reach their target.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "marker_scan_lasso_fixture.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using marker_scan_lasso_fixture::lines_of;

namespace {

struct PeerFamily {
  std::vector<double> marginal;
  double lambda = 0.0;
  std::vector<int32_t> selected;  // SNP numbers
  std::vector<double> estimate;   // intercept, then the selected SNPs
  std::vector<double> loo;
};

struct PeerReference {
  int32_t n = 0, p = 0;
  std::vector<double> y_linear, y_case;
  std::vector<std::string> codes;  // per SNP, one code per person
  std::map<std::string, PeerFamily> family;
};

const PeerReference& peer_reference() {
  static const PeerReference ref = [] {
    PeerReference r;
    const std::string path = std::string(PARLIX_TEST_DATA) + "/option24/lasso_reference.tsv";
    testing_support::for_each_keyed_line(path, [&r](const std::string& key, std::istringstream& s) {
      if (key == "design") {
        s >> r.n >> r.p;
        r.codes.assign(static_cast<std::size_t>(r.p), "");
        return;
      }
      std::string name;
      std::vector<double> v;
      if (key != "row") s >> name;
      for (double d; s >> d;) v.push_back(d);
      if (key == "row") {
        r.y_linear.push_back(v[0]);
        r.y_case.push_back(v[1]);
        for (int32_t j = 0; j < r.p; ++j) r.codes[j] += static_cast<char>('1' + static_cast<int>(v[2 + j]));
        return;
      }
      PeerFamily& f = r.family[name];
      if (key == "marginal") f.marginal = v;
      if (key == "lambda") f.lambda = v.at(0);
      if (key == "selected") f.selected.assign(v.begin(), v.end());
      if (key == "estimate") f.estimate = v;
      if (key == "loo") f.loo = v;
    });
    return r;
  }();
  return ref;
}

struct LassoSearch : marker_scan_lasso_fixture::LassoRunTest {
  void SetUp() override { start("lasso_search"); }
  void peer_study(const std::string& family) {
    const PeerReference& r = peer_reference();
    const bool linear = family == "linear";
    marker_scan_lasso_fixture::set_up(run, {r.codes, linear ? r.y_linear : r.y_case, linear ? 1 : 2});
    const PeerFamily& f = r.family.at(family);
    for (int32_t s = 1; s <= r.p; ++s) run.marginal_pvalue(1 + s) = f.marginal[s - 1];
  }
};

// With the user's tuning constant the stage keeps glmnet's non-zero set; its refit gives lm's
// (glm's) coefficients and drop1's p-values. A requested lasso interaction analysis keeps the
// stage's arrays for inspection.
TEST_F(LassoSearch, SelectionAndRefitMatchR) {
  struct Case {
    const char* family;
    double estimate_tolerance, pvalue_relative;
  };
  // Ordinary least squares agrees to rounding; the logistic fit stops when its log-likelihood
  // moves by at most 1e-5, well inside the five printed decimals.
  for (const Case c : {Case{"linear", 1e-10, 1e-8}, Case{"logistic", 2e-6, 1e-4}}) {
    SetUp();
    peer_study(c.family);
    const PeerFamily& f = peer_reference().family.at(c.family);
    cfg.tuning_constant_set(2) = 1;
    cfg.tuning_constant(2) = f.lambda;
    cfg.do_interaction_analysis = 1;
    cfg.interaction_analysis = "LASSO";
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    ASSERT_EQ(sd.run_status.stop_program, 0) << c.family;
    EXPECT_EQ(sd.run_status.finished_program, 0) << c.family;
    EXPECT_EQ(files->output(), "") << c.family;
    const int32_t k = static_cast<int32_t>(f.selected.size());
    ASSERT_EQ(run.lasso_count, k + 1) << c.family;
    EXPECT_EQ(run.refit_status, "NONE") << c.family;
    EXPECT_EQ(run.active_lasso(1), 1);
    EXPECT_NEAR(run.full_estimate(1), f.estimate[0], c.estimate_tolerance) << c.family;
    for (int32_t j = 2; j <= k + 1; ++j) {
      EXPECT_EQ(run.active_lasso(j), 1 + f.selected[j - 2]) << c.family;
      EXPECT_NEAR(run.full_estimate(j), f.estimate[j - 1], c.estimate_tolerance) << c.family << " " << j;
      EXPECT_NEAR(run.loot_value(j), f.loo[j - 2], c.pvalue_relative * f.loo[j - 2]) << c.family << " " << j;
    }
    // The report lists the selected SNPs by ascending marginal p-value.
    const auto summary = lines_of(files->summary());
    ASSERT_GE(summary.size(), static_cast<std::size_t>(k));
    double previous = 0.0;
    for (std::size_t r = summary.size() - k; r < summary.size(); ++r) {
      const int32_t snp = std::stoi(summary[r].substr(4, 13));
      EXPECT_GE(f.marginal[snp - 1], previous) << summary[r];
      previous = f.marginal[snp - 1];
    }
    TearDown();
  }
}

// The search aims at desired + 1 predictors; retained SNPs are always in the model.
TEST_F(LassoSearch, SearchReachesTheTarget) {
  struct Case {
    int32_t desired, retained;
    std::vector<int32_t> model;  // predictor numbers beside the grand mean; empty: only the count
    int32_t count;
  };
  const Case cases[] = {
      {3, 0, {}, 3},
      {20, 0, {}, 12},                // every candidate
      {2, 4, {2, 3, 4, 5}, 4},        // the four retained SNPs make up the model
  };
  for (const Case& c : cases) {
    SetUp();
    peer_study("linear");
    for (int32_t s = 1; s <= c.retained; ++s) marker_scan_lasso_fixture::retain_snp(run, s);
    cfg.desired_predictors(2) = c.desired;
    cfg.do_interaction_analysis = 1;
    cfg.interaction_analysis = "LASSO";
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    EXPECT_EQ(files->output(), "") << c.desired;
    ASSERT_EQ(run.lasso_count, c.count + 1) << c.desired;
    for (std::size_t i = 0; i < c.model.size(); ++i) EXPECT_EQ(run.active_lasso(i + 2), c.model[i]);
    const std::string line = " THE NUMBER OF PREDICTORS SELECTED = " + std::string(6 - std::to_string(c.count).size(), ' ') +
                             std::to_string(c.count);
    EXPECT_NE(files->summary().find(line + "\n"), std::string::npos) << c.desired;
    TearDown();
  }
}

// Eight SNPs with equal, unshared evidence enter the lasso at one tuning constant, so no model of
// 2 to 8 predictors exists; three monomorphic SNPs never enter.
TEST_F(LassoSearch, UnreachableTargetsFallBack) {
  std::vector<std::string> codes;
  for (int32_t s = 0; s < 8; ++s) {
    std::string c(16, '1');
    c[2 * s] = '2';
    c[2 * s + 1] = '0';
    codes.push_back(c);
  }
  for (int32_t s = 0; s < 3; ++s) codes.emplace_back(16, '1');
  std::vector<double> y;
  for (int32_t i = 0; i < 16; ++i) y.push_back(i % 2 == 0 ? 1.0 : -1.0);

  struct Case {
    int32_t desired;
    std::string output;
    int32_t count;
  };
  const Case cases[] = {
      {4,
       "\n *** WARNING *** LASSO ANALYSIS FOR TRAIT TRAIT\n"
       " COULD NOT FIND A CONSISTENT MODEL WITH THE DESIRED NUMBER OF PREDICTORS: 4\n"
       " INSTEAD WE REPORT THE LARGEST MODEL WITH FEWER PREDICTORS.\n THIS MODEL HAS 1 PREDICTORS.\n"
       " THE NEXT LARGER MODEL FOUND HAD 9 PREDICTORS.\n",
       0},
      {20,
       "\n *** WARNING *** LASSO ANALYSIS FOR TRAIT TRAIT\n"
       " COULD NOT FIND A CONSISTENT MODEL WITH THE DESIRED NUMBER OF PREDICTORS: 11\n"
       " INSTEAD WE REPORT THE LARGEST MODEL WITH FEWER PREDICTORS.\n THIS MODEL HAS 9 PREDICTORS.\n",
       8},
  };
  for (const Case& c : cases) {
    SetUp();
    marker_scan_lasso_fixture::set_up(run, {codes, y, 1});
    cfg.desired_predictors(2) = c.desired;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    EXPECT_EQ(files->output(), c.output) << c.desired;
    EXPECT_EQ(sd.run_status.stop_program, 0);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    const auto summary = lines_of(files->summary());
    const std::string count = std::to_string(c.count);
    EXPECT_NE(std::find(summary.begin(), summary.end(),
                        " THE NUMBER OF PREDICTORS SELECTED = " + std::string(6 - count.size(), ' ') + count),
              summary.end());
    // A model of the grand mean alone ends with the headings.
    if (c.count == 0) {
      EXPECT_EQ(summary.back(), " ");
    }
    TearDown();
  }
}

// The study of tests/peers/option24_lasso_fill_in.R: 1.2% of the genotypes missing, the run's
// seeds, and glmnet's selected set at a tuning constant on the genotypes filled in once.
struct FillInReference {
  int32_t n = 0, p = 0;
  int32_t seeds[3] = {0, 0, 0};
  std::vector<double> y_linear, y_case;
  std::vector<std::string> codes;
  std::map<std::string, double> lambda;
  std::map<std::string, std::vector<int32_t>> selected;
};

const FillInReference& fill_in_reference() {
  static const FillInReference ref = [] {
    FillInReference r;
    const std::string path = std::string(PARLIX_TEST_DATA) + "/option24/lasso_fill_in_reference.tsv";
    testing_support::for_each_keyed_line(path, [&r](const std::string& key, std::istringstream& s) {
      if (key == "design") {
        s >> r.n >> r.p;
        r.codes.assign(static_cast<std::size_t>(r.p), "");
      } else if (key == "seeds") {
        s >> r.seeds[0] >> r.seeds[1] >> r.seeds[2];
      } else if (key == "row") {
        double y = 0.0, c = 0.0;
        s >> y;
        r.y_linear.push_back(y);
        s >> y;
        r.y_case.push_back(y);
        for (int32_t j = 0; j < r.p && s >> c; ++j) r.codes[j] += static_cast<char>('0' + static_cast<int>(c));
      } else {
        std::string family;
        s >> family;
        if (key == "lambda") s >> r.lambda[family];
        for (int32_t v; key == "selected" && s >> v;) r.selected[family].push_back(v);
      }
    });
    return r;
  }();
  return ref;
}

// Each missing genotype is drawn once, at its SNP's first fetch, and keeps its value through the
// whole descent and the refit: the lasso then minimises one criterion and selects what glmnet
// selects on the genotypes so filled. Run again in the same run, after more draws, the selection
// and its estimates stay the same.
TEST_F(LassoSearch, MissingGenotypesFilledOnceGiveGlmnetsSelection) {
  const FillInReference& r = fill_in_reference();
  for (const std::string family : {"linear", "logistic"}) {
    SetUp();
    const bool linear = family == "linear";
    marker_scan_lasso_fixture::set_up(run, {r.codes, linear ? r.y_linear : r.y_case, linear ? 1 : 2});
    rng_draws::WichmannHill stream(r.seeds[0], r.seeds[1], r.seeds[2]);
    cfg.tuning_constant_set(2) = 1;
    cfg.tuning_constant(2) = r.lambda.at(family);
    cfg.do_interaction_analysis = 1;
    cfg.interaction_analysis = "LASSO";
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    ASSERT_EQ(sd.run_status.stop_program, 0) << family;
    std::vector<int32_t> selected;
    for (int32_t j = 2; j <= run.lasso_count; ++j) selected.push_back(run.active_lasso(j) - 1);
    EXPECT_EQ(selected, r.selected.at(family)) << family;
    std::vector<double> first(run.full_estimate.begin(), run.full_estimate.end());

    for (int k = 0; k < 777; ++k) stream.uniform();
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    ASSERT_EQ(sd.run_status.stop_program, 0) << family;
    std::vector<int32_t> again;
    for (int32_t j = 2; j <= run.lasso_count; ++j) again.push_back(run.active_lasso(j) - 1);
    EXPECT_EQ(again, selected) << family;
    EXPECT_EQ(std::vector<double>(run.full_estimate.begin(), run.full_estimate.end()), first) << family;
    TearDown();
  }
}

}  // namespace
