// The estimate summary of a fitted model, from hand-filled estimates and asy_cov: the layouts
// against golden files (tests/data/estimates/*.golden; PARLIX_UPDATE_GOLDEN=1 rewrites them), the
// standard errors of the covariances and of the heritability against a numpy transcription of the
// delta method (tests/peers/estimate_summary_reference.py, which wrote summary_reference.txt), and
// the cases where nothing, or no heritability, is written.
#include "engines/estimate_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

std::string data(const std::string& file) { return std::string(PARLIX_TEST_DATA) + "/estimates/" + file; }

struct Reference {
  std::vector<double> par{};
  std::vector<std::vector<double>> asy_cov{};
  std::vector<double> heritability{};                   // h, its standard error
  std::vector<std::vector<std::string>> covariances{};  // r1 r2 class c se1 se2
};

std::map<std::string, Reference> references() {
  std::map<std::string, Reference> out;
  for_each_keyed_line(data("summary_reference.txt"), [&out](const std::string& key, std::istream& in) {
    std::string name;
    in >> name;
    Reference& r = out[name];
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<double> numbers;
    if (key == "par" || key == "asy_cov" || key == "heritability")
      for (const std::string& w : words) numbers.push_back(std::stod(w));
    if (key == "par") r.par = numbers;
    if (key == "asy_cov") r.asy_cov.emplace_back(numbers.begin() + 1, numbers.end());
    if (key == "heritability") r.heritability = numbers;
    if (key == "covariance") r.covariances.push_back(words);
  });
  return out;
}

class EstimateSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    files_ = std::make_unique<RunFiles>("estimate_summary");
    cfg.verbose = 0;
  }
  void TearDown() override {
    files_.reset();
    reset_constants();
    reset_shared_data();
  }

  // Traits on the variables BMI (1), LDL (2), with the covariate AGE (3); the classes; the
  // estimates and asy_cov (the reference's, or the parameters' count of zeros).
  void model(const std::vector<Trait>& traits, const ClassList& classes, const Reference& values) {
    build_study({.variables = {{"BMI"}, {"LDL"}, {"AGE"}}, .persons = unrelated("MF"), .traits = traits});
    set_class_list(classes);
    const int32_t n = static_cast<int32_t>(values.par.size());
    cfg.parameters = n;
    par_.allocate(n);
    units_.allocate(n);
    units_.fill(1.0);
    asy_cov_.allocate(n, n);
    for (int32_t j = 1; j <= n; ++j) {
      par_(j) = values.par[static_cast<std::size_t>(j - 1)];
      for (int32_t i = 1; i <= n && !values.asy_cov.empty(); ++i)
        asy_cov_(i, j) = values.asy_cov[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
  }

  // The summary of the estimates and their asymptotic covariance under the model of the
  // configuration, written to `unit`; the heritability it wrote.
  std::optional<double> redo_estimates(int unit = output_unit) const {
    return scoring_engine::redo_estimates(scoring_engine::make_scoring_model(cfg), par_, asy_cov_, units_, estimability_,
                                         unit, 0);
  }

  std::string output() const { return files_->output(); }
  std::string summary() const { return files_->summary(); }

 private:
  std::unique_ptr<RunFiles> files_;
  FArray<double, 1> par_;
  FArray<double, 1> units_;  // the estimates' powers of two: 1
  FArray<double, 2> asy_cov_;

 protected:
  scoring_engine::Estimability estimability_;
};

const std::vector<Predictor> bmi_predictors = {{"GRAND"}, {"FEMALE"}, {"MALE"}, {"", 3}};

// One trait with ADDITIVE 2 and ENVIRONMENTAL 6 (AGE's asy_cov diagonal −0.2: standard error 0.2),
// the same under the t model (ν = 7.5) and sent to the summary file, and two traits with one factor.
TEST_F(EstimateSummary, GoldenLayouts) {
  const std::map<std::string, Reference> refs = references();
  struct Case {
    std::string golden;
    bool t_model;
    bool to_summary;
  };
  for (const Case& c : std::vector<Case>{{"one_trait", false, false}, {"t_model", true, false}, {"one_trait", false, true}}) {
    SCOPED_TRACE(c.golden + (c.to_summary ? " to summary" : ""));
    TearDown();
    SetUp();
    Reference values = refs.at("one_trait");
    if (c.t_model) {
      values.par.push_back(7.5);
      for (std::vector<double>& row : values.asy_cov) row.push_back(0.0);
      values.asy_cov.emplace_back(values.par.size(), 0.0);
      values.asy_cov.back().back() = 1.25;
    }
    values.asy_cov[3][3] = -0.2;
    model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, values);
    cfg.multivariate_normal = c.t_model ? 0 : 1;
    const std::optional<double> heritability = redo_estimates(c.to_summary ? summary_unit : output_unit);
    const std::string written = c.to_summary ? summary() : output();
    EXPECT_EQ(c.to_summary ? output() : summary(), "");
    const std::string golden = data(c.golden + ".golden");
    if (const char* update = std::getenv("PARLIX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
      std::ofstream(golden, std::ios::binary) << written;
    EXPECT_EQ(written, slurp(golden));
    EXPECT_EQ(heritability, 0.25);
  }
  TearDown();
  SetUp();
  model({{1, {{"GRAND"}}}, {2, {{"GRAND"}}}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, refs.at("two_traits"));
  redo_estimates();
  const std::string golden = data("two_traits.golden");
  if (const char* update = std::getenv("PARLIX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
    std::ofstream(golden, std::ios::binary) << output();
  EXPECT_EQ(output(), slurp(golden));
}

std::string f10_4(const std::string& number) { return fmt::format("(F10.4)", {std::stod(number)}); }

TEST_F(EstimateSummary, StandardErrorsEqualTheDeltaMethod) {
  const std::map<std::string, Reference> refs = references();
  model({{1, {{"GRAND"}}}, {2, {{"GRAND"}}}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, refs.at("two_traits"));
  redo_estimates();
  for (const std::vector<std::string>& row : refs.at("two_traits").covariances) {
    const std::string names = row[0] == "1" ? "BMI             " : "LDL             ";
    const std::string second = row[1] == "1" ? "BMI             " : "LDL             ";
    const std::string line = " " + names + "  " + second + "     " + std::string(FixedText<16>(row[2]).view()) + " " +
                             f10_4(row[3]) + "     " + f10_4(row[4]) + "    " + f10_4(row[5]);
    EXPECT_NE(output().find(line + "\n"), std::string::npos) << line << "\n" << output();
  }

  TearDown();
  SetUp();
  const Reference& one = refs.at("one_trait");
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, one);
  const std::optional<double> heritability = redo_estimates();
  const std::string line = " BMI               " + fmt::format("(F10.4,3X,F10.4)", {one.heritability[0], one.heritability[1]});
  EXPECT_NE(output().find(line), std::string::npos) << line << "\n" << output();
  EXPECT_EQ(heritability, one.heritability[0]);
}

// A class outside the heritability's four leaves it out, a class without factors does not; an
// INBRED-STRAIN class (two strain levels: three parameters) moves the next class's index on.
TEST_F(EstimateSummary, WhatIsLeftOut) {
  const Reference one = references().at("one_trait");
  model({{1, bmi_predictors}}, {{"X-ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, one);
  EXPECT_FALSE(redo_estimates());
  EXPECT_NE(output().find(" BMI                   5        X-ADDITIVE"), std::string::npos) << output();
  EXPECT_EQ(output().find("HERITABILITY"), std::string::npos) << output();

  // A class without factors owns no parameter and moves nothing; A + E = 0 gives no heritability.
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"QTL", 0}, {"ENVIRONMENTAL", 1}}, one);
  EXPECT_EQ(redo_estimates(), 0.25);
  EXPECT_NE(output().find(" BMI                   6        ENVIRONMENTAL        6.0000"), std::string::npos) << output();
  Reference nothing = one;
  nothing.par[4] = nothing.par[5] = 0.0;
  TearDown();
  SetUp();
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, nothing);
  EXPECT_FALSE(redo_estimates());
  EXPECT_EQ(output().find("HERITABILITY"), std::string::npos) << output();

  TearDown();
  SetUp();
  Reference strain{.par = {24.5, -0.3, 0.3, 0.05, 1.0, 0.5, 1.0, 6.0}};
  model({{1, bmi_predictors}}, {{"INBRED-STRAIN", 2}, {"ENVIRONMENTAL", 1}}, strain);
  cfg.populations = 3;
  redo_estimates();
  EXPECT_NE(output().find(" BMI                   8        ENVIRONMENTAL        6.0000"), std::string::npos) << output();
  EXPECT_EQ(output().find("INBRED"), std::string::npos) << output();
}

// Additive and environmental variance that the data cannot separate (a flat direction along
// A − E): their rows, the heritability and, with two traits, every covariance and total they enter
// show NOT ESTIMABLE in place of the numbers; the total variance A + E and the mean parameters keep
// theirs, and no heritability is returned.
TEST_F(EstimateSummary, NotEstimableRows) {
  const std::map<std::string, Reference> refs = references();
  auto flat = [this](int32_t n, int32_t a, int32_t e) {
    estimability_.flat.allocate(n, 1);
    estimability_.flat(a, 1) = std::sqrt(0.5);
    estimability_.flat(e, 1) = -std::sqrt(0.5);
    estimability_.frame.allocate(n, n);
    for (int32_t j = 1; j <= n; ++j) estimability_.frame(j, j) = 1.0;
  };
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, refs.at("one_trait"));
  flat(6, 5, 6);
  EXPECT_FALSE(redo_estimates());
  const std::string one = output();
  for (const std::string line : {" BMI                   4        AGE                  0.0500",
                                 " BMI                   5        ADDITIVE         NOT ESTIMABLE\n",
                                 " BMI                   6        ENVIRONMENTAL    NOT ESTIMABLE\n",
                                 " BMI                   8.0000\n", " BMI               NOT ESTIMABLE\n"})
    EXPECT_NE(one.find(line), std::string::npos) << line << "\n" << one;

  TearDown();
  SetUp();
  // Two traits, one factor each: the loadings (1.2, 0.4) of ADDITIVE at 3, 4 and those of
  // ENVIRONMENTAL at 5, 6; the flat direction joins trait 1's two loadings.
  model({{1, {{"GRAND"}}}, {2, {{"GRAND"}}}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, refs.at("two_traits"));
  flat(6, 3, 5);
  redo_estimates();
  const std::string two = output();
  for (const std::string kind : {"ADDITIVE        ", "ENVIRONMENTAL   "})
    for (const std::string pair : {"BMI               BMI", "LDL               BMI"})
      EXPECT_NE(two.find(" " + pair + "                  " + kind + " NOT ESTIMABLE\n"), std::string::npos)
          << pair << " " << kind << "\n" << two;
  EXPECT_EQ(two.find(" LDL               LDL                  ADDITIVE         NOT ESTIMABLE"), std::string::npos)
      << two;
  EXPECT_NE(two.find(" BMI               BMI                   NOT ESTIMABLE\n"), std::string::npos) << two;
  EXPECT_NE(two.find(" LDL               LDL                       0.6500\n"), std::string::npos) << two;
}

// Numbers too wide for the ten characters of "(F10.4)" (a trait measured in large units, an error
// of a parameter barely determined) take the exponent form of ten characters, never asterisks.
TEST_F(EstimateSummary, NumbersTooWideForTheirFields) {
  Reference values{.par = {123456.0, -0.3, 0.3, 0.05, 250000.0, 750000.0}};
  const std::vector<double> errors = {0.5, 0.25, 0.25, 0.2, 123456.0, 2.0};
  values.asy_cov.assign(errors.size(), std::vector<double>(errors.size(), 0.0));
  for (std::size_t k = 0; k < errors.size(); ++k) values.asy_cov[k][k] = errors[k];
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, values);
  EXPECT_EQ(redo_estimates(), 0.25);
  for (const std::string line : {" BMI                   1        GRAND             .1235E+06         0.5000\n",
                                 " BMI                   5        ADDITIVE          .2500E+06      .1235E+06\n",
                                 " BMI                   6        ENVIRONMENTAL     .7500E+06         2.0000\n",
                                 " BMI                .1000E+07\n"})
    EXPECT_NE(output().find(line), std::string::npos) << line << "\n" << output();
  EXPECT_EQ(output().find('*'), std::string::npos) << output();
}

// Estimates and errors of a trait measured in small units (the variances of Y1 of tests/data/polygenic
// in units of 10³: ADDITIVE 3.0911E-6 with error 4.370E-7, ENVIRONMENTAL 4.6567E-6 with error
// 3.821E-7) would show "0.0000", as a variance held at 0 does, and others between 5E-5 and 1E-3
// a single digit ("-0.0005", "0.0001" for 1.424E-4 with error 1.491E-4): they take the exponent form
// of ten characters; a mean of 10, an error whose four decimals show two of its digits (0.0012) and
// the heritability keep the fixed form.
TEST_F(EstimateSummary, NumbersTooSmallForTheirFields) {
  Reference values{.par = {10.0389, -5.478e-4, 1.424e-4, 2.0e-5, 3.0911e-6, 4.6567e-6}};
  const std::vector<double> errors = {0.0012, 6.802e-5, 1.491e-4, 1.0e-6, 4.370e-7, 3.821e-7};
  values.asy_cov.assign(errors.size(), std::vector<double>(errors.size(), 0.0));
  for (std::size_t k = 0; k < errors.size(); ++k) values.asy_cov[k][k] = errors[k];
  model({{1, bmi_predictors}}, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, values);
  redo_estimates();
  for (const std::string line : {" BMI                   1        GRAND               10.0389         0.0012\n",
                                 " BMI                   2        FEMALE           -.5478E-03      .6802E-04\n",
                                 " BMI                   3        MALE              .1424E-03      .1491E-03\n",
                                 " BMI                   4        AGE               .2000E-04      .1000E-05\n",
                                 " BMI                   5        ADDITIVE          .3091E-05      .4370E-06\n",
                                 " BMI                   6        ENVIRONMENTAL     .4657E-05      .3821E-06\n",
                                 " BMI                .7748E-05\n"})
    EXPECT_NE(output().find(line), std::string::npos) << line << "\n" << output();
  EXPECT_EQ(output().find("0.0000"), std::string::npos) << output();
}

// A variance held at its bound 0 shows its estimate and AT BOUND in place of its standard error,
// with the standard errors off or on, and so does a heritability that only moving it off the bound
// would move: 0 with the additive variance at 0, 1 with the environmental one. A dominance
// variance at 0 beside a free additive one leaves the heritability free to move both ways: it
// keeps its standard error. (The free directions here are those of every parameter not held.)
TEST_F(EstimateSummary, RowsAtTheirBound) {
  const Reference one = references().at("one_trait");
  struct Case {
    std::string name;
    ClassList classes;
    std::vector<double> par;  // after the four mean parameters
    int32_t held;
    bool errors;
    std::vector<std::string> lines;
    double heritability;
  };
  const std::string heritability_line = " TRAIT             HERITABILITY    STD ERR\n\n BMI              ";
  for (const Case& c : std::vector<Case>{
           {"additive at 0",
            {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}},
            {0.0, 6.0},
            5,
            true,
            {" BMI                   5        ADDITIVE             0.0000       AT BOUND\n",
             " BMI                   6        ENVIRONMENTAL        6.0000         0.2186\n",
             heritability_line + "     0.0000     AT BOUND\n"},
            0.0},
           {"additive at 0, no errors",
            {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}},
            {0.0, 6.0},
            5,
            false,
            {" BMI                   5        ADDITIVE             0.0000       AT BOUND\n",
             " BMI                   6        ENVIRONMENTAL        6.0000\n",
             heritability_line + "     0.0000     AT BOUND\n"},
            0.0},
           {"environmental at 0",
            {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}},
            {2.0, 0.0},
            6,
            true,
            {" BMI                   6        ENVIRONMENTAL        0.0000       AT BOUND\n",
             heritability_line + "     1.0000     AT BOUND\n"},
            1.0},
           {"dominance at 0",
            {{"ADDITIVE", 1}, {"DOMINANCE", 1}, {"ENVIRONMENTAL", 1}},
            {2.0, 0.0, 6.0},
            6,
            true,
            {" BMI                   6        DOMINANCE            0.0000       AT BOUND\n",
             heritability_line + "     0.2500       0.0268\n"},
            0.25}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Reference values = one;
    values.par.resize(4);
    values.par.insert(values.par.end(), c.par.begin(), c.par.end());
    const std::size_t n = values.par.size();
    // The variances' covariance of the reference, with a row and column of 0 for the dominance.
    values.asy_cov.resize(n, std::vector<double>(n, 0.0));
    for (std::vector<double>& row : values.asy_cov) row.resize(n, 0.0);
    if (n == 7) {
      for (std::vector<double>& row : values.asy_cov) row.insert(row.begin() + 5, 0.0), row.pop_back();
      values.asy_cov.insert(values.asy_cov.begin() + 5, std::vector<double>(n, 0.0));
      values.asy_cov.pop_back();
    }
    for (std::size_t k = 0; k < n; ++k) values.asy_cov[static_cast<std::size_t>(c.held - 1)][k] = 0.0;
    for (std::vector<double>& row : values.asy_cov) row[static_cast<std::size_t>(c.held - 1)] = 0.0;
    model({{1, bmi_predictors}}, c.classes, values);
    cfg.standard_error_option = c.errors ? 1 : 0;
    estimability_.held.allocate(static_cast<int64_t>(n));
    estimability_.held(c.held) = 1;
    estimability_.frame.allocate(static_cast<int64_t>(n), static_cast<int64_t>(n));
    for (int64_t j = 1; j <= static_cast<int64_t>(n); ++j) estimability_.frame(j, j) = 1.0;
    estimability_.free.allocate(static_cast<int64_t>(n), static_cast<int64_t>(n - 1));
    for (int32_t j = 1, d = 0; j <= static_cast<int32_t>(n); ++j)
      if (j != c.held) estimability_.free(j, ++d) = 1.0;
    EXPECT_EQ(redo_estimates(), c.heritability);
    for (const std::string& line : c.lines)
      EXPECT_NE(output().find(line), std::string::npos) << line << "\n" << output();
  }
}

// Trait 2's two additive loadings (0.5 and 1 at 4 and 5) turn along a flat direction, which keeps
// its additive variance 0.5² + 1² and moves its covariance with trait 1 (1.2 × 0.5): the variance
// keeps its estimate and first-order error √(g′Vg) = √(4 (0.5² + 1²) 0.01) = 0.2236 with V = 0.01 I,
// and its second-order one is that of the factorisation that takes trait 2 first, whose one
// loading √1.25 has the variance 0.05/(4 × 1.25): √(0.05 + 2 × 0.01²) = 0.2241, whatever its own
// loadings; the covariance is not estimable.
// Each row is judged by its own gradient, not by its class or its traits: the rows of
// ENVIRONMENTAL (loadings 2 and 0.7 at 6 and 7) keep both errors (BMI with BMI 4 with
// √(16 × 0.01) = 0.4 and √(0.16 + 2 × 0.01²) = 0.4002, LDL with BMI 1.4 with √((2² + 0.7²) 0.01)
// = 0.2119 and √(0.0449 + 0.01²) = 0.2121, LDL with LDL 0.49 with 0.14 and √(0.0196 + 2 × 0.01²)
// = 0.1407), and of the totals only that of LDL with BMI, which holds the additive covariance,
// is not estimable.
TEST_F(EstimateSummary, EstimableRowOfLoadingsThatAreNot) {
  // ADDITIVE with two factors (3: trait 1 on 1; 4, 5: trait 2 on 1 and 2), ENVIRONMENTAL with one.
  Reference values{.par = {24.5, 3.1, 1.2, 0.5, 1.0, 2.0, 0.7}};
  values.asy_cov.assign(7, std::vector<double>(7, 0.0));
  for (std::size_t k = 0; k < 7; ++k) values.asy_cov[k][k] = 0.1;
  model({{1, {{"GRAND"}}}, {2, {{"GRAND"}}}}, {{"ADDITIVE", 2}, {"ENVIRONMENTAL", 1}}, values);
  estimability_.flat.allocate(7, 1);
  estimability_.flat(4, 1) = 1.0 / std::sqrt(1.25);
  estimability_.flat(5, 1) = -0.5 / std::sqrt(1.25);
  estimability_.frame.allocate(7, 7);
  for (int32_t j = 1; j <= 7; ++j) estimability_.frame(j, j) = 1.0;
  redo_estimates();
  const std::string out = output();
  for (const std::string line :
       {" LDL               BMI                  ADDITIVE         NOT ESTIMABLE\n",
        " LDL               LDL                  ADDITIVE             1.2500         0.2236        0.2241\n",
        " BMI               BMI                  ADDITIVE             1.4400         0.2400        0.2404\n",
        " BMI               BMI                  ENVIRONMENTAL        4.0000         0.4000        0.4002\n",
        " LDL               BMI                  ENVIRONMENTAL        1.4000         0.2119        0.2121\n",
        " LDL               LDL                  ENVIRONMENTAL        0.4900         0.1400        0.1407\n",
        " BMI               BMI                       5.4400\n", " LDL               BMI                   NOT ESTIMABLE\n",
        " LDL               LDL                       1.7400\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

}  // namespace
