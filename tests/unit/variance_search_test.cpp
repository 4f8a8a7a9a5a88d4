// The optimiser's variance-component search: copies and skipped pedigrees, a step whose
// log-likelihood is not finite, the covariance from the observed information, and the bordered
// table of the score tests. This program defines the ten user hooks itself (as a user replaces
// engines/user_hooks.cpp), so that under option 30 its user_new_loglikelihood can spoil the
// log-likelihood of one trial step.
#include "model/optimize.h"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/LU>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "driver/run.h"
#include "engines/user_hooks.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/structures.h"
#include "host/input_data/control_file.h"
#include "host/input_data/trait_models.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/search_evaluation.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// The user_new_loglikelihood of this program: once `spoil` is set, the first call under a
// parameter vector away from `start` (the point of the first call after that, the start of the
// search in the units the fit works in) returns a log-likelihood that is not a number.
bool spoil = false;
int32_t spoiled = 0;
std::vector<double> start;
// The parameter vector of the fit in progress, where the hook reads the point evaluated.
const scoring_engine::ParameterVector* fitting = nullptr;

}  // namespace

namespace parlix::user_hooks {

void user_mean(double&, FArray<double, 1>&, int32_t, int32_t, bool&, int32_t&) {}
void user_covariance(double&, FArray<double, 1>&, const std::array<int32_t, 2>&, int64_t, const std::array<int32_t, 2>&,
                     bool, int32_t&) {}
void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_prior(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}
void user_new_loglikelihood(double& loglikelihood, FArray<double, 1>&, int32_t&) {
  if (!spoil || spoiled > 0) return;
  if (start.empty()) start.assign(fitting->par.begin(), fitting->par.end());
  bool moved = false;
  for (std::size_t j = 0; j < start.size(); ++j)
    moved = moved || std::abs(fitting->par(static_cast<int64_t>(j + 1)) - start[j]) > 1e-8 * (1.0 + std::abs(start[j]));
  if (!moved) return;
  loglikelihood = std::numeric_limits<double>::quiet_NaN();
  ++spoiled;
}
void user_output(int32_t, double, const FArray<double, 1>&, int32_t, int32_t&) {}
void user_initial(int32_t&) {}
void user_set_dimensions(int32_t&) {}
void user_match_parameters() {}

}  // namespace parlix::user_hooks

namespace {

struct Fit {
  double loglikelihood = 0.0;
  std::vector<double> estimates;
  std::vector<double> errors;
};

// The first 30 families of tests/data/polygenic, written as pedigree files in a temporary folder
// (whole, with family F0001 listed a second time as F9999, without family F0002) and read through
// the driver's steps with the classes ADDITIVE and ENVIRONMENTAL and the trait Y1 on GRAND and SEX.
class SmallStudy : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    folder_ = std::filesystem::path(::testing::TempDir()) / ("variance_search_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string data = std::string(PARLIX_TEST_DATA) + "/polygenic/";
    std::filesystem::copy_file(data + "polygenic.def", folder_ / "polygenic.def",
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(data + "polygenic.ped");
    std::ofstream whole(folder_ / "small.ped"), doubled(folder_ / "doubled.ped"), fewer(folder_ / "fewer.ped");
    std::string first_family;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '!') continue;
      const std::string family = line.substr(0, line.find(' '));
      if (family > "F0030") break;
      whole << line << '\n';
      doubled << line << '\n';
      if (family != "F0002") fewer << line << '\n';
      if (family == "F0001") first_family += "F9999" + line.substr(5) + '\n';
    }
    doubled << first_family;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    run_.reset();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(folder_);
    reset_constants();
    reset_shared_data();
  }

  void read(const std::string& pedigree_file) {
    reset_constants();
    reset_shared_data();
    model_ = {};
    run_ = std::make_unique<RunFiles>("variance_search");
    std::ofstream("small.ctl") << "OPTION = 20\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = "
                               << pedigree_file << "\nOUTPUT_FILE = small.out\nTRAIT = Y1, GRAND, SEX\n";
    cfg.control_file = "small.ctl";
    input_data::ControlFileReport report;
    ASSERT_EQ(input_data::read_control_file(report), 0);
    cfg.verbose = 0;
    ASSERT_TRUE(driver::read_study(report)) << run_->output();
  }

  Fit fit() {
    fitting = &model_.parameters;
    const optimize::FitResult result =
        estimate_polygenic_qtl_option::estimate_polygenic_qtl(fit_spec::configured(cfg), false, model_);
    fitting = nullptr;
    EXPECT_EQ(result.status, 0) << run_->output();
    EXPECT_EQ(run_->output().find("DID NOT CONVERGE"), std::string::npos) << run_->output();
    Fit f{result.loglikelihood, {}, {}};
    for (int64_t j = 1; j <= result.estimates.size(); ++j) {
      f.estimates.push_back(result.estimates(j));
      f.errors.push_back(result.standard_errors(j));
    }
    return f;
  }

  // Two fits of one model: the same maximum, estimates within 1e-3 of a standard error (each search
  // stops within about 1e-5 of one), the same standard errors.
  static void expect_same(const Fit& a, const Fit& b) {
    EXPECT_NEAR(a.loglikelihood, b.loglikelihood, 1e-9 * std::abs(b.loglikelihood));
    ASSERT_EQ(a.estimates.size(), b.estimates.size());
    for (std::size_t j = 0; j < a.estimates.size(); ++j) {
      EXPECT_NEAR(a.estimates[j], b.estimates[j], 1e-3 * b.errors[j]) << j;
      EXPECT_NEAR(a.errors[j], b.errors[j], 1e-4 * b.errors[j]) << j;
    }
  }

  std::string output() const { return run_->output(); }

  estimate_polygenic_qtl_option::PolygenicModel model_;

 private:
  std::filesystem::path home_;
  std::filesystem::path folder_;
  std::unique_ptr<RunFiles> run_;
};

TEST_F(SmallStudy, CopiesCountAsListedPedigreesAndSkippedOnesAreLeftOut) {
  ASSERT_NO_FATAL_FAILURE(read("doubled.ped"));
  const Fit listed_twice = fit();
  ASSERT_NO_FATAL_FAILURE(read("small.ped"));
  sd.pedigree_copies(1) = 2;
  expect_same(fit(), listed_twice);

  ASSERT_NO_FATAL_FAILURE(read("fewer.ped"));
  const Fit without = fit();
  ASSERT_NO_FATAL_FAILURE(read("small.ped"));
  sd.pedigree_summary(2).status = "SKIPPED";
  sd.pedigree_summary(2).loglikelihood = 123.0;
  const Fit skipped = fit();
  expect_same(skipped, without);
  EXPECT_EQ(sd.pedigree_summary(2).loglikelihood, 123.0);
  // The per-pedigree log-likelihoods add up to the fit's.
  double sum = 0.0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    if (p != 2) sum += sd.pedigree_summary(p).loglikelihood;
  EXPECT_NEAR(sum, skipped.loglikelihood, 1e-9 * std::abs(sum));
}

// Under option 30 the user's hook spoils the first trial step: the step is halved and the fit
// reaches the same estimates, never taking the value that is not a number.
TEST_F(SmallStudy, StepWithoutFiniteLogLikelihoodIsHalvedAway) {
  ASSERT_NO_FATAL_FAILURE(read("small.ped"));
  const Fit plain = fit();
  ASSERT_NO_FATAL_FAILURE(read("small.ped"));
  cfg.option = 30;
  start.clear();
  spoil = true;
  spoiled = 0;
  const Fit spoilt = fit();
  spoil = false;
  EXPECT_EQ(spoiled, 1);
  EXPECT_TRUE(std::isfinite(spoilt.loglikelihood));
  expect_same(spoilt, plain);
}

// For unrelated persons with an ENVIRONMENTAL class alone the observed information at the
// estimates equals the expected one the engine sums, so the covariances agree.
TEST(VarianceSearch, ObservedInformationEqualsExpectedForUnrelatedPersons) {
  reset_constants();
  RunFiles files("variance_search_unrelated");
  cfg.verbose = 0;
  std::vector<Person> persons = unrelated(alternating_sexes(40));
  for (int32_t i = 0; i < 40; ++i) {
    const double covariate = std::sin(1.7 * i);
    const double sex = persons[static_cast<std::size_t>(i)].sex == "M" ? 1.0 : -1.0;
    persons[static_cast<std::size_t>(i)].values = {5.0 + 0.3 * sex + 0.8 * covariate + 1.5 * std::cos(2.3 * i + 0.4),
                                                   covariate};
  }
  build_study({.variables = variables(2),
               .persons = persons,
               .stage = Stage::Ordered,
               .traits = {{1, {{"GRAND"}, {"FEMALE"}, {"MALE"}, {"", 2}}}}});
  set_covariance_classes({{"ENVIRONMENTAL", 1}});
  cfg.constraints = 1;
  estimate_polygenic_qtl_option::PolygenicModel model;
  ASSERT_EQ(estimate_polygenic_qtl_option::estimate_polygenic_qtl(fit_spec::configured(cfg), false, model).status, 0)
      << files.output();

  optimize::Evaluation at;
  optimize::EvaluationWork work;
  optimize::evaluate(optimize::Mode::VarianceComponents, scoring_engine::make_scoring_model(cfg, model.terms),
                     model.parameters, at, work);
  Eigen::MatrixXd j(5, 5);
  for (int32_t c = 1; c <= 5; ++c)
    for (int32_t r = 1; r <= 5; ++r) j(r - 1, c - 1) = at.information(r, c);
  Eigen::MatrixXd z = Eigen::MatrixXd::Zero(5, 4);  // FEMALE + MALE = 0
  z(0, 0) = 1.0;
  z(1, 1) = -std::sqrt(0.5);
  z(2, 1) = std::sqrt(0.5);
  z(3, 2) = 1.0;
  z(4, 3) = 1.0;
  const Eigen::MatrixXd expected = z * (z.transpose() * j * z).inverse() * z.transpose();
  for (int32_t c = 1; c <= 5; ++c)
    for (int32_t r = 1; r <= 5; ++r)
      EXPECT_NEAR(model.fit.covariance(r, c), expected(r - 1, c - 1), 1e-6 * std::abs(expected(c - 1, c - 1)))
          << r << " " << c;
  reset_shared_data();
}

// A model with every kind of constraint row (the sex pair, a factor of three levels, three allele
// effects): the estimates keep each sum at 0.
TEST(VarianceSearch, FitKeepsTheConstraints) {
  reset_constants();
  RunFiles files("variance_search_constraints");
  cfg.verbose = 0;
  const char* levels[] = {"LOW", "MID", "HIGH"};
  std::vector<Person> persons;
  for (int32_t i = 0; i < 60; ++i) {
    const std::string name = "P" + std::to_string(i);
    const int32_t level = (i * 7) % 3;
    persons.push_back({name, name, "0", "0", i % 2 == 0 ? "M" : "F", "", {levels[level]},
                       {3.0 + 0.4 * level + 0.3 * (i % 2) + 0.5 * ((i / 3) % 3) + std::sin(1.3 * i)}});
  }
  build_study({.factors = {{"DIET", "A", {"LOW", "MID", "HIGH"}}},
               .variables = variables(1),
               .persons = persons,
               .stage = Stage::Ordered,
               .traits = {{1, {{"GRAND"}, {"FEMALE"}, {"MALE"}, {"LOW", 1}, {"MID", 1}, {"HIGH", 1}}}}});
  set_covariance_classes({{"ENVIRONMENTAL", 1}});
  sd.expected_alleles.allocate(3, cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    sd.expected_alleles((i / 3) % 3 + 1, i) += 1.0;
    sd.expected_alleles((i / 9 + i) % 3 + 1, i) += 1.0;
  }
  cfg.use_expected_alleles = 1;
  cfg.mean_parameters += 3;
  cfg.constraints = input_data::predictor_constraints() + 1;
  estimate_polygenic_qtl_option::PolygenicModel model;
  ASSERT_EQ(estimate_polygenic_qtl_option::estimate_polygenic_qtl(fit_spec::configured(cfg), false, model).status, 0)
      << files.output();
  ASSERT_EQ(model.terms.parameters, 10);
  for (const std::vector<int32_t>& row : std::vector<std::vector<int32_t>>{{2, 3}, {4, 5, 6}, {7, 8, 9}}) {
    double sum = 0.0;
    double size = 0.0;
    for (const int32_t j : row) {
      sum += model.fit.estimates(j);
      size += std::abs(model.fit.estimates(j));
    }
    EXPECT_GT(size, 0.01) << row[0];
    EXPECT_NEAR(sum, 0.0, 1e-12 * size) << row[0];
  }
  reset_shared_data();
}

// The table of set_table, swept as the score tests sweep it: minus the constrained score
// statistic in the corner and minus the constrained Fisher step in the border, against numpy
// (tests/peers/score_table_reference.py).
TEST(SetTable, SweepsToTheConstrainedScoreStatistic) {
  FArray<double, 2> information(5, 5);
  FArray<double, 1> neg_score(5);
  FArray<double, 2> constraint(2, 5);
  double statistic = 0.0;
  std::vector<double> step;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/optimize/score_table.txt",
                      [&](const std::string& key, std::istream& in) {
                        int32_t row = 0;
                        if (key == "information" || key == "constraint") in >> row;
                        for (int32_t j = 1; j <= 5; ++j) {
                          if (key == "information") in >> information(row, j);
                          if (key == "constraint") in >> constraint(row, j);
                          if (key == "score") {
                            in >> neg_score(j);
                            neg_score(j) = -neg_score(j);
                          }
                          if (key == "step") {
                            step.push_back(0.0);
                            in >> step.back();
                          }
                        }
                        if (key == "statistic") in >> statistic;
                      });
  FArray<double, 2> ctc(5, 5);
  FArray<double, 2> orthogonal(5, 5);
  const double filler[3][5] = {{0.31, 0.72, 0.05, 0.44, 0.93}, {0.18, 0.66, 0.27, 0.59, 0.12},
                               {0.85, 0.02, 0.47, 0.38, 0.71}};
  for (int32_t j = 1; j <= 5; ++j) {
    for (int32_t i = 1; i <= 5; ++i) ctc(i, j) = constraint(1, i) * constraint(1, j) + constraint(2, i) * constraint(2, j);
    orthogonal(j, 1) = constraint(1, j);
    orthogonal(j, 2) = constraint(2, j);
    for (int32_t c = 3; c <= 5; ++c) orthogonal(j, c) = filler[c - 3][j - 1];
  }
  int32_t error = -1;
  linear_algebra::gram_schmidt(orthogonal, error);
  ASSERT_EQ(error, 0);
  FArray<double, 2> table(8, 8);
  optimize::set_table(ctc, neg_score, information, orthogonal, table);
  for (int32_t k = 1; k <= 5; ++k) {
    ASSERT_GT(table(k, k), 0.0) << k;
    linear_algebra::sweep(table, k, false);
  }
  for (int32_t k = 6; k <= 7; ++k) {
    ASSERT_LT(table(k, k), 0.0) << k;
    linear_algebra::sweep(table, k, false);
  }
  EXPECT_NEAR(table(8, 8), -statistic, 1e-12 * statistic);
  for (int32_t j = 1; j <= 5; ++j) EXPECT_NEAR(table(j, 8), -step[static_cast<std::size_t>(j - 1)], 1e-12) << j;
}

}  // namespace
