// The set-up of a variance-component model: the layout of the parameters, the constraint rows of
// the mean model, the bounds, the starting values (mapped from initial_par, or the least-squares
// start split over the classes) and the refusal of an inconsistent model.
#include "model/model_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/parameter_vector.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/trait_models.h"
#include "model/fit_units.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace gm = parlix::genetic_model_routines;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

class ModelSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    parameters_ = {};
    initial_par_.deallocate();
    cfg.verbose = 0;
    files_ = std::make_unique<RunFiles>("model_setup");
  }
  // The model set-up of the configuration's fit (from `start`) into the case's parameter vector,
  // from initial_par_ for a given start; the model's number of parameters.
  int32_t initial(fit_spec::FitStart start = fit_spec::FitStart::identity) {
    fit_spec::FitSpec spec = fit_spec::configured(cfg);
    spec.start = start;
    return gm::initial(spec, parameters_, initial_par_, nullptr).parameters;
  }

  void TearDown() override {
    files_.reset();
    reset_constants();
    reset_shared_data();
  }

  // Six persons of two nuclear families: sexes, a factor DIET (LOW, MID, HIGH) in column 1 and the
  // values of two traits.
  static void build(const std::vector<Trait>& traits) {
    const std::vector<Person> persons = {
        {"A", "fa", "0", "0", "M", "", {"LOW"}, {10.0, 1.0}},  {"A", "mo", "0", "0", "F", "", {"MID"}, {12.0, 2.5}},
        {"A", "k1", "fa", "mo", "M", "", {"HIGH"}, {11.0, 1.5}}, {"B", "fb", "0", "0", "M", "", {"MID"}, {14.0, 3.0}},
        {"B", "mb", "0", "0", "F", "", {"LOW"}, {9.0, 0.5}},   {"B", "k2", "fb", "mb", "F", "", {"HIGH"}, {13.0, 2.0}}};
    build_study({.factors = {{"DIET", "A", {"LOW", "MID", "HIGH"}}},
                 .variables = variables(2),
                 .persons = persons,
                 .stage = Stage::Ordered,
                 .traits = traits});
  }

  // `levels` expected allele counts per person, in use.
  static void expected_alleles(int32_t levels) {
    sd.expected_alleles.allocate(levels, cfg.people);
    sd.expected_alleles.fill(1.0);
    cfg.use_expected_alleles = 1;
    cfg.mean_parameters += cfg.quantitative_traits * levels;
  }

  std::string output() const { return files_->output(); }

  scoring_engine::ParameterVector parameters_;
  FArray<double, 1> initial_par_;

 private:
  std::unique_ptr<RunFiles> files_;
};

const Predictor grand{"GRAND"};
const Predictor female{"FEMALE"};
const Predictor male{"MALE"};
const std::vector<Predictor> diet = {{"LOW", 1}, {"MID", 1}, {"HIGH", 1}};

std::vector<Predictor> joined(std::vector<std::vector<Predictor>> parts) {
  std::vector<Predictor> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The rows of a constraint matrix as lists of the parameters each sums (every coefficient 1).
std::vector<std::vector<int32_t>> rows_of(const FArray<double, 2>& c) {
  std::vector<std::vector<int32_t>> rows;
  for (int64_t r = 1; r <= c.size(1); ++r) {
    std::vector<int32_t>& row = rows.emplace_back();
    for (int64_t j = 1; j <= c.size(2); ++j) {
      if (c(r, j) == 0.0) continue;
      EXPECT_EQ(c(r, j), 1.0);
      row.push_back(static_cast<int32_t>(j));
    }
  }
  return rows;
}

TEST_F(ModelSetup, ConstraintRowsOfTheMeanModel) {
  struct Case {
    std::string name;
    std::vector<Trait> traits;
    int32_t levels;          // expected allele levels, 0 none
    int32_t extra;           // constraints the caller adds to the predictors' own
    std::vector<std::vector<int32_t>> rows;
  };
  const std::vector<Case> cases = {
      // GRAND 1, FEMALE 2, MALE 3, LOW 4, MID 5, HIGH 6.
      {"sex pair and factor levels", {{1, joined({{grand, female, male}, diet})}}, 0, 0, {{2, 3}, {4, 5, 6}}},
      // FEMALE 1, MALE 2 carry the intercept: only the levels sum to 0.
      {"no grand mean", {{1, joined({{female, male}, diet})}}, 0, 0, {{3, 4, 5}}},
      {"a lone sex predictor", {{1, {grand, male}}}, 0, 0, {}},
      // Trait 1: 1..3, trait 2: GRAND 4, LOW 5, MID 6, HIGH 7; allele effects 8..10 and 11..13.
      {"three allele levels, two traits", {{1, {grand, female, male}}, {2, joined({{grand}, diet})}}, 3, 2,
       {{2, 3}, {5, 6, 7}, {8, 9, 10}, {11, 12, 13}}},
      // One level: the effect is fixed at 0 only when the caller counts its row.
      {"one level, no row", {{1, {grand, female, male}}}, 1, 0, {{2, 3}}},
      {"one level, its row", {{1, {grand, female, male}}}, 1, 1, {{2, 3}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.traits);
    set_class_list({{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}});
    cfg.constraints = input_data::predictor_constraints();
    if (c.levels > 0) expected_alleles(c.levels);
    cfg.constraints += c.extra;
    const gm::ModelLayout layout = gm::model_layout(cfg, fit_spec::configured(cfg));
    ASSERT_EQ(layout.fault, "");
    EXPECT_EQ(rows_of(layout.constraint), c.rows);
    // Two classes of one factor: one variance each, or a loading per trait each.
    EXPECT_EQ(layout.parameters, cfg.mean_parameters + 2 * cfg.quantitative_traits);
  }
}

// Positions and bounds: GRAND FEMALE MALE per trait, then the classes, the dosage, ν.
TEST_F(ModelSetup, LayoutAndBounds) {
  struct Case {
    std::string name;
    int32_t traits;
    std::vector<std::pair<std::string, int32_t>> classes;
    bool t_model;
    int32_t parameters;
    int32_t xx_additive;
    std::vector<int32_t> at_least_zero;  // the parameters bounded below by 0
  };
  const std::vector<Case> cases = {
      {"one trait", 1, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, false, 5, 0, {4, 5}},
      // Classes of 3 loadings each: trait 1 (7), trait 2 (8, 9): leading loadings 7 and 9.
      {"two traits, two factors", 2, {{"ADDITIVE", 2}, {"ENVIRONMENTAL", 2}}, false, 12, 0, {7, 9, 10, 12}},
      // One factor: loadings 7 and 8, leading 7; a class with 0 factors owns nothing.
      {"two traits, one factor", 2, {{"ADDITIVE", 0}, {"ENVIRONMENTAL", 1}}, false, 8, 0, {7}},
      {"t model", 1, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, true, 6, 0, {4, 5}},
      {"X-ADDITIVE dosage", 1, {{"X-ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, false, 6, 6, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Trait> traits(static_cast<std::size_t>(c.traits), Trait{1, {grand, female, male}});
    build(traits);
    set_class_list(c.classes);
    cfg.multivariate_normal = c.t_model ? 0 : 1;
    cfg.constraints = input_data::predictor_constraints();
    const gm::ModelLayout layout = gm::model_layout(cfg, fit_spec::configured(cfg));
    ASSERT_EQ(layout.fault, "");
    ASSERT_EQ(layout.parameters, c.parameters);
    EXPECT_EQ(layout.xx_additive_parameter, c.xx_additive);
    for (int32_t j = 1; j <= c.parameters; ++j) {
      SCOPED_TRACE(j);
      const bool bounded = std::find(c.at_least_zero.begin(), c.at_least_zero.end(), j) != c.at_least_zero.end();
      const bool nu = c.t_model && j == c.parameters;
      EXPECT_EQ(layout.par_min(j), nu ? gm::smallest_t_parameter : bounded ? 0.0 : -infinity);
      EXPECT_EQ(layout.par_max(j), j == c.xx_additive ? 1.0 : infinity);
    }
  }
}

TEST_F(ModelSetup, InconsistentModelsStop) {
  struct Case {
    std::string name;
    int32_t mean_shift;
    int32_t constraint_shift;
    int32_t factors;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"mean parameters", -1, 0, 1, " THE MODEL HAS 3 MEAN PARAMETERS, BUT 2 ARE SET."},
      {"constraints", 0, 1, 1, " THE MODEL HAS 1 LINEAR CONSTRAINTS, BUT 2 ARE SET."},
      {"factors", 0, 0, 2, " THE COVARIANCE CLASS ADDITIVE HAS 2 FACTORS, WHICH DOES NOT FIT 1 TRAITS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build({{1, {grand, female, male}}});
    set_class_list({{"ADDITIVE", c.factors}, {"ENVIRONMENTAL", 1}});
    cfg.constraints = input_data::predictor_constraints() + c.constraint_shift;
    cfg.mean_parameters += c.mean_shift;
    sd.run_status.stop_program = 0;
    initial();
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_NE(output().find(" *** ERROR *** THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:\n" + c.line +
                            "\n PARLIX TERMINATED!"),
              std::string::npos)
        << output();
  }
}

// The null model's estimates (GRAND FEMALE MALE A E) start a model with two allele effects more.
TEST_F(ModelSetup, InitialParametersMapIntoALargerModel) {
  build({{1, {grand, female, male}}});
  set_class_list({{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}});
  expected_alleles(2);
  cfg.constraints = input_data::predictor_constraints() + 1;
  initial_par_.allocate(5);
  for (int32_t j = 1; j <= 5; ++j) initial_par_(j) = 10.0 * j;
  const int32_t parameters = initial(fit_spec::FitStart::given);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  ASSERT_EQ(parameters, 7);
  const std::vector<double> expected = {10.0, 20.0, 30.0, 0.0, 0.0, 40.0, 50.0};
  for (int32_t j = 1; j <= 7; ++j) EXPECT_EQ(parameters_.par(j), expected[static_cast<std::size_t>(j - 1)]) << j;
  EXPECT_EQ(parameters_.constraint.size(1), 2);
  EXPECT_EQ(parameters_.par_name(7), FixedText<8>("PAR 07"));

  // Starting values of a model with fewer parameters than they hold do not fit.
  sd.run_status.stop_program = 0;
  initial_par_.allocate(9);
  initial(fit_spec::FitStart::given);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_NE(output().find(" THE 9 STARTING VALUES DO NOT FIT ITS 7 PARAMETERS."), std::string::npos) << output();
}

// The least-squares start: the sex means of trait 1 (female 9, 12, 13; male 10, 11, 14), and the
// residual variance v = 26/6 split over the classes.
TEST_F(ModelSetup, LeastSquaresStartSplitsTheResidualVariance) {
  build({{1, {grand, female, male}}});
  set_class_list({{"ADDITIVE", 1}, {"HOUSEHOLD", 1}, {"ENVIRONMENTAL", 1}});
  cfg.constraints = input_data::predictor_constraints();
  cfg.multivariate_normal = 0;
  ASSERT_EQ(initial(), 7);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  const double female_mean = 34.0 / 3.0;
  const double male_mean = 35.0 / 3.0;
  const double v = (std::pow(9 - female_mean, 2) + std::pow(12 - female_mean, 2) + std::pow(13 - female_mean, 2) +
                    std::pow(10 - male_mean, 2) + std::pow(11 - male_mean, 2) + std::pow(14 - male_mean, 2)) /
                   6.0;
  EXPECT_NEAR(parameters_.par(1), (female_mean + male_mean) / 2.0, 1e-12);
  EXPECT_NEAR(parameters_.par(3), (male_mean - female_mean) / 2.0, 1e-12);
  EXPECT_NEAR(parameters_.par(2), -parameters_.par(3), 1e-12);
  for (int32_t j = 4; j <= 6; ++j) EXPECT_NEAR(parameters_.par(j), v / 3.0, 1e-12) << j;
  EXPECT_EQ(parameters_.par(7), gm::starting_t_parameter);

  // Two traits, each class with two factors, fitted in the frame of the decorrelated traits: there
  // each trait's residual variance is 1 and the traits are uncorrelated, so each class starts with
  // half of it on the trait's own factor (the leading loadings √(1/2), the one under them 0); in the
  // units as written the start is the frame's taken back, each grand mean at its trait's mean.
  build({{1, {grand}}, {2, {grand}}});
  set_class_list({{"ADDITIVE", 2}, {"ENVIRONMENTAL", 2}});
  cfg.multivariate_normal = 1;
  cfg.constraints = 0;
  ASSERT_EQ(initial(), 8);
  EXPECT_NEAR(sd.variable(1).scale, 1.0, 1e-12);
  EXPECT_NEAR(sd.variable(2).scale, 1.0, 1e-12);
  scoring_engine::ModelTerms terms = scoring_engine::configured_terms(cfg);
  terms.parameters = 8;
  const fit_units::Frame frame(scoring_engine::make_scoring_model(cfg, terms));
  const scoring_engine::ParameterVector framed = frame.into(parameters_);
  for (int32_t j = 1; j <= 2; ++j) EXPECT_NEAR(framed.par(j), 0.0, 1e-12) << j;
  for (const int32_t j : {3, 5, 6, 8}) EXPECT_NEAR(framed.par(j), std::sqrt(0.5), 1e-12) << j;
  for (const int32_t j : {4, 7}) EXPECT_NEAR(framed.par(j), 0.0, 1e-12) << j;
  EXPECT_NEAR(parameters_.par(2), 1.75, 1e-12);  // trait 2's mean
}

// A factor level nobody has leaves the mean model singular even with its constraint: the mean
// parameters start at 0 in the data's frame, the grand mean at the trait's mean (11.5), with a
// warning.
TEST_F(ModelSetup, SingularLeastSquaresStartsTheMeansAtZero) {
  build({{1, joined({{grand}, diet, {{"RARE", 1}}})}});
  set_class_list({{"ENVIRONMENTAL", 1}});
  cfg.constraints = input_data::predictor_constraints();
  initial();
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  EXPECT_DOUBLE_EQ(parameters_.par(1), 11.5);
  for (int32_t j = 2; j <= cfg.mean_parameters; ++j) EXPECT_EQ(parameters_.par(j), 0.0) << j;
  EXPECT_NE(output().find(" *** WARNING *** THE LEAST-SQUARES START OF THE MEAN PARAMETERS FAILED;\n"
                          " THE MEAN PARAMETERS START AT 0."),
            std::string::npos)
      << output();
}

TEST(ParameterName, IndexReplacesTheFirstThreeCharacters) {
  EXPECT_EQ(gm::parameter_name(7).view(), "PAR 07  ");
  EXPECT_EQ(gm::parameter_name(123).view(), "PAR123  ");
  EXPECT_EQ(gm::parameter_name(1234).view(), "PAR234  ");
}

}  // namespace
