// The least-squares start: the per-pedigree pass and the optimiser's least_squares_fit, against numpy on pedigrees in several copies with probands
// (tests/peers/least_squares_reference.py, values under tests/data/scoring/).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "engines/least_squares_pass.h"
#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"
#include "host/core/configuration_record.h"
#include "model/model_setup.h"
#include "model/optimize.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::scoring_engine;

namespace {

// The parameter vector the fits work on, as the model set-up leaves it for them.
ParameterVector parameters;

// One expected fit. predictors has a list per trait, each constraints row has a coefficient per
// mean parameter, and scale has the residual deviation per trait. All are indexed from 0, while
// the arrays they are compared with start at 1.
struct Case {
  std::vector<std::vector<std::string>> predictors;
  std::vector<std::vector<double>> constraints;
  std::vector<double> estimates;
  std::vector<double> scale;
};

std::map<std::string, Case> read_cases() {
  std::map<std::string, Case> cases;
  for_each_keyed_line(scoring_data("least_squares_expected.txt"), [&](const std::string& tag, std::istream& in) {
    std::string name;
    in >> name;
    // Lines of one case are joined by name: the first mention creates the entry and later tags
    // fill it in.
    Case& c = cases[name];
    if (tag == "predictors") {
      // The number after the name is read only to step past it. Traits are numbered by the order
      // of their predictors lines, so the data must list them in trait order.
      int32_t t = 0;
      in >> t;
      c.predictors.push_back(rest_as_words(in));
    } else if (tag == "constraint") {
      c.constraints.push_back(rest_as_numbers(in));
    } else if (tag == "estimates") {
      c.estimates = rest_as_numbers(in);
    } else if (tag == "scale") {
      c.scale = rest_as_numbers(in);
    }
  });
  return cases;
}

// Factors PROBAND (column 1) and LEVEL (column 2); variables: the covariate, trait 1, trait 2.
// The probands are marked as the pedigree reader marks them.
void load_persons() {
  std::vector<Person> persons;
  std::vector<Pedigree> pedigrees;
  // A dot means no value and becomes cfg.absent, read at the time of the call, so the
  // configuration has to be fresh before the persons are loaded.
  auto value = [](const std::string& text) { return text == "." ? cfg.absent : std::stod(text); };
  for (const std::string& line : scoring_lines("least_squares_persons.txt")) {
    std::istringstream in(line);
    Person p;
    int32_t copies = 0;
    std::string proband, level, covariate, y1, y2;
    in >> p.pedigree >> copies >> p.person >> p.sex >> proband >> level >> covariate >> y1 >> y2;
    p.phenotypes = {proband == "1" ? "1" : "", level == "." ? "" : level};
    p.values = {value(covariate), value(y1), value(y2)};
    // A pedigree starts where the name differs from the line before, so its persons must stand
    // together in the data. The copies come from its first line.
    if (pedigrees.empty() || pedigrees.back().name != p.pedigree) pedigrees.push_back({p.pedigree, copies});
    persons.push_back(p);
  }
  cfg.fisher_option = 1;
  cfg.proband_factor_number = 1;
  build_study({.factors = {{"PROBAND"}, {"LEVEL"}},
               .variables = variables(3),
               .persons = persons,
               .pedigrees = pedigrees,
               .stage = Stage::Ordered});
}

// The traits and constraints of a case; the full model also has two covariance parameters.
void configure(const Case& c) {
  std::vector<Trait> traits;
  for (std::size_t t = 0; t < c.predictors.size(); ++t) {
    // Variable 1 is the covariate, so the first trait is variable 2 and the second variable 3.
    Trait trait{.variable = 2 + static_cast<int32_t>(t), .predictors = {}};
    // COV becomes variable 1 with no level name, a single letter such as D becomes that level of
    // factor 2 (LEVEL), and a longer word is passed on by its name alone.
    for (const std::string& p : c.predictors[t])
      trait.predictors.push_back(p == "COV" ? Predictor{"", 1} : p.size() == 1 ? Predictor{p, 2} : Predictor{p});
    traits.push_back(trait);
  }
  add_traits(traits);
  // Must follow add_traits, because the count of mean parameters belongs to the traits just set.
  cfg.parameters = cfg.mean_parameters + 2;
  cfg.constraints = static_cast<int32_t>(c.constraints.size());
  // The rows of a case cover the mean parameters only. The columns of the two covariance
  // parameters, and constraint_value, stay as allocate leaves them.
  parameters.constraint.allocate(cfg.constraints, cfg.parameters);
  parameters.constraint_value.allocate(cfg.constraints);
  for (int32_t r = 1; r <= cfg.constraints; ++r)
    for (int32_t j = 1; j <= cfg.mean_parameters; ++j)
      parameters.constraint(r, j) = c.constraints[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(j - 1)];
}

class LeastSquares : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first: load_persons sets options in the configuration and reads its absent value. The
    // parameter vector is shared by the whole file, so it is emptied here too.
    fresh_configuration();
    parameters = {};
    load_persons();
  }
  // The mean model is built anew from the current configuration at each call, so configure must
  // have run. The estimates come back in the result, the residual deviations in the scale of the
  // trait variables.
  static optimize::FitResult fit() { return optimize::least_squares_fit(make_mean_model(cfg), parameters); }
  void expect_fit(const Case& c, const optimize::FitResult& fit) {
    EXPECT_EQ(fit.status, 0);
    ASSERT_EQ(fit.estimates.size(), static_cast<int64_t>(c.estimates.size()));
    for (int32_t j = 1; j <= cfg.mean_parameters; ++j) {
      const double b = c.estimates[static_cast<std::size_t>(j - 1)];
      // The tolerance is relative, so an expected estimate of exactly 0 would have to be met
      // exactly.
      EXPECT_NEAR(fit.estimates(j), b, 1e-10 * std::abs(b)) << "parameter " << j;
    }
    for (int32_t t = 1; t <= 2; ++t) {
      const double s = c.scale[static_cast<std::size_t>(t - 1)];
      EXPECT_NEAR(sd.variable(1 + t).scale, s, 1e-10 * s) << "trait " << t;
    }
  }
};

// Stale sums in the trait variables (as the reader leaves them) do not reach the fit.
TEST_F(LeastSquares, EstimatesAndResidualDeviationsMatchNumpy) {
  for (const auto& [name, c] : read_cases()) {
    SCOPED_TRACE(name);
    configure(c);
    for (const int32_t v : {2, 3}) sd.variable(v).scale = 50.0, sd.variable(v).residual_count = 7;
    expect_fit(c, fit());
  }
}

// The fit of the mean model leaves the settings alone: under a user-model option its mean model has
// no hooks, and a second fit of another model gives its own estimates.
TEST_F(LeastSquares, LeavesTheSettingsAlone) {
  configure(read_cases().at("full_rank"));
  cfg.echo = 2, cfg.option = 30, cfg.standard_error_option = 1, cfg.retain_first_likelihoods = 1, cfg.verbose = 1;
  // Hides the file's parameter vector within this test. fit() belongs to the fixture and still
  // uses the vector.
  const int32_t parameters = cfg.parameters;
  const ScoringModel model = make_mean_model(cfg);
  EXPECT_FALSE(model.user_model);
  EXPECT_EQ(model.new_loglikelihood, nullptr);
  EXPECT_EQ(model.parameters, cfg.mean_parameters);
  expect_fit(read_cases().at("full_rank"), fit());
  EXPECT_EQ(cfg.echo, 2);
  EXPECT_EQ(cfg.option, 30);
  EXPECT_EQ(cfg.standard_error_option, 1);
  EXPECT_EQ(cfg.retain_first_likelihoods, 1);
  EXPECT_EQ(cfg.verbose, 1);
  EXPECT_EQ(cfg.parameters, parameters);
  // A copy, since the map it comes from is gone at the end of the statement. This fit runs with
  // the changed options still in force.
  const Case other = read_cases().at("constrained");
  configure(other);
  expect_fit(other, fit());
}

// A factor level that nobody has leaves the design singular under every constraint: no start.
TEST_F(LeastSquares, DesignSingularUnderTheConstraintsGivesNoStart) {
  Case c = read_cases().at("constrained");
  c.predictors[0].push_back("D");
  // Each row needs a coefficient for the added predictor, or configure would read past its end. It
  // goes in as column 8 with the value of column 5, and later columns move one to the right.
  for (std::vector<double>& row : c.constraints) row.insert(row.begin() + 7, row[4]);
  configure(c);
  const optimize::FitResult result = fit();
  EXPECT_NE(result.status, 0);
  // The estimates keep their full length and are all NaN, so a failed fit cannot pass for a start.
  // The size is asserted first because an empty array would satisfy the loop.
  ASSERT_EQ(result.estimates.size(), cfg.mean_parameters);
  for (const double b : result.estimates) EXPECT_TRUE(std::isnan(b));
}

// Having nothing to fit is not a failure, unlike a singular design: the status stays 0 and the fit
// falls back to fixed values.
TEST_F(LeastSquares, NoUsableValueGivesZeroEstimatesAndUnitScales) {
  configure(read_cases().at("full_rank"));
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).variable_value(2) = sd.person(i).variable_value(3) = cfg.absent;
  const optimize::FitResult result = fit();
  EXPECT_EQ(result.status, 0);
  for (const double b : result.estimates) EXPECT_EQ(b, 0.0);
  EXPECT_EQ(sd.variable(2).scale, 1.0);
  EXPECT_EQ(sd.variable(3).scale, 1.0);
}

// One pedigree in 3 copies whose first person is a proband, a grand mean of 0: residuals y.
TEST(LeastSquaresPass, CopiesWeightTheSumsButNotTheResidualDeviation) {
  fresh_configuration();
  parameters = {};
  cfg.fisher_option = 1;
  cfg.proband_factor_number = 1;
  std::vector<Person> persons;
  // The proband's 100 would swamp every sum if it were counted. The other four residuals have
  // squares summing to 4 and a plain sum of 0.
  const std::vector<double> y = {100.0, 1.0, -1.0, 1.0, -1.0};
  for (std::size_t i = 0; i < y.size(); ++i)
    persons.push_back({"P", "I" + std::to_string(i), "0", "0", "F", "", {i == 0 ? "1" : ""}, {y[i]}});
  build_study({.factors = {{"PROBAND"}},
               .variables = variables(1),
               .persons = persons,
               .pedigrees = {{"P", 3}},
               .traits = {{.variable = 1}}});
  parameters = set_par({0.0});
  const ScoringModel model = make_scoring_model(cfg);
  FArray<double, 1> score;
  FArray<double, 2> information;
  double ss = 0.0;
  // Opens the residual sums that the pass adds to and finish_residual_sums closes. The order of
  // the three calls matters.
  start_residual_sums(model);
  linear_least_squares(model, make_pedigree_view(1), parameters.par, ss, score, information);
  // Half the sum of squares, times the copies: 3 * 0.5 * 4 = 6. The information below is 3 copies
  // of 4 persons, 12. These numbers are exact in binary, so they are compared without a tolerance.
  EXPECT_EQ(ss, 3 * 0.5 * 4.0);
  EXPECT_EQ(score(1), 0.0);
  EXPECT_EQ(information(1, 1), 3 * 4.0);
  // Copies do not count here: 4 residuals, not 12. Until the sums are finished, scale holds the
  // raw sum of squares, 4.
  EXPECT_EQ(sd.variable(1).residual_count, 4);
  EXPECT_EQ(sd.variable(1).scale, 4.0);
  finish_residual_sums(model);
  // 4 / 4 = 1: the divisor is the number of residuals, with nothing taken off for the fitted mean.
  EXPECT_EQ(sd.variable(1).scale, 1.0);
}

TEST(CovarianceParameters, CountsEveryClassAndTheDosageParameters) {
  struct Row {
    int32_t traits;
    ClassList classes;
    // x_additive and x_qtl give the position of that class in the list, 0 when it is absent.
    int32_t x_additive, x_qtl, include_x_qtl;
    int32_t count;
  };
  // With 3 traits, 2 ADDITIVE factors take 3 + 2 = 5 parameters, as the second factor has one
  // loading fewer; 2 INBRED-STRAIN factors take 3. A class with 0 factors adds nothing. In the
  // last two rows the three classes take 1 each, and the dosage parameters add 2 with
  // include_x_qtl at 1 but only 1 with it at 0.
  const std::vector<Row> rows = {
      {1, {{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}}, 0, 0, 1, 2},
      {3, {{"ADDITIVE", 2}}, 0, 0, 1, 5},
      {3, {{"INBRED-STRAIN", 2}}, 0, 0, 1, 3},
      {2, {{"ADDITIVE", 0}, {"ENVIRONMENTAL", 2}}, 0, 0, 1, 3},
      {1, {{"X-ADDITIVE", 1}, {"X-QTL", 1}, {"ENVIRONMENTAL", 1}}, 1, 2, 1, 5},
      {1, {{"X-ADDITIVE", 1}, {"X-QTL", 1}, {"ENVIRONMENTAL", 1}}, 1, 2, 0, 4},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh configuration, so no class or X-linked setting carries over
    // from the row before.
    fresh_configuration();
    cfg.quantitative_traits = row.traits;
    cfg.covariance_classes = static_cast<int32_t>(row.classes.size());
    cfg.covariance_component.allocate(cfg.covariance_classes);
    cfg.covariance_factors.allocate(cfg.covariance_classes);
    for (int32_t k = 1; k <= cfg.covariance_classes; ++k) {
      cfg.covariance_component(k) = row.classes[static_cast<std::size_t>(k - 1)].first;
      cfg.covariance_factors(k) = row.classes[static_cast<std::size_t>(k - 1)].second;
    }
    cfg.x_linked_additive_component = row.x_additive;
    cfg.x_linked_qtl_component = row.x_qtl;
    cfg.include_x_qtl_component = row.include_x_qtl;
    EXPECT_EQ(genetic_model_routines::covariance_parameters(fit_spec::configured(cfg)), row.count)
        << row.classes.front().first;
  }
}

}  // namespace
