// The done protocol of the user hooks, with hooks of the test's own in place of the supplied empty
// ones (a user replaces engines/user_hooks.cpp the same way): this program defines all ten, so the
// library's versions are never linked in.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/study_builder.h"
#include "engines/covariance_model.h"
#include "engines/fisher_likelihood.h"
#include "engines/mean_model.h"
#include "engines/parameter_vector.h"
#include "engines/user_hooks.h"
#include "host/core/configuration_record.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::scoring_engine;

namespace {

// What the test's user_mean and user_covariance do: leave a value and a derivative at position 1
// and set done to `done`.
struct HookPlan {
  int32_t done = 0;
  double value = 0.0;
  double derivative = 0.0;
  bool missing = false;
};
HookPlan mean_plan;
HookPlan covariance_plan;
// The (first person, second person, twin) of every call of user_covariance.
std::vector<std::tuple<int32_t, int32_t, bool>> covariance_calls;

}  // namespace

namespace parlix::user_hooks {

void user_mean(double& mu, FArray<double, 1>& dmu, int32_t, int32_t, bool& missing, int32_t& done) {
  mu = mean_plan.value;
  dmu(1) = mean_plan.derivative;
  missing = mean_plan.missing;
  done = mean_plan.done;
}
void user_covariance(double& cov, FArray<double, 1>& dcov, const std::array<int32_t, 2>& persons, int64_t,
                     const std::array<int32_t, 2>&, bool twin, int32_t& done) {
  covariance_calls.emplace_back(persons[0], persons[1], twin);
  cov = covariance_plan.value;
  dcov(1) = covariance_plan.derivative;
  done = covariance_plan.done;
}
void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_prior(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}
void user_new_loglikelihood(double&, FArray<double, 1>&, int32_t&) {}
void user_output(int32_t, double, const FArray<double, 1>&, int32_t, int32_t&) {}
void user_initial(int32_t&) {}
void user_set_dimensions(int32_t&) {}
void user_match_parameters() {}

}  // namespace parlix::user_hooks

namespace {

// One person with a missing covariate, one trait GRAND + covariate, one ENVIRONMENTAL class:
// par = (grand mean 2, covariate effect 3, variance 4).
class UserHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_configuration();
    build_study({.variables = variables(2),
                 .persons = {{"P", "only", "0", "0", "F"}},
                 .traits = {{.variable = 2, .predictors = {{"GRAND"}, {"", 1}}}}});
    cfg.covariance_classes = 1;
    cfg.covariance_component.allocate(1);
    cfg.covariance_factors.allocate(1);
    cfg.covariance_component(1) = "ENVIRONMENTAL";
    cfg.covariance_factors(1) = 1;
    cfg.parameters = 3;
    par.allocate(3);
    par(1) = 2.0, par(2) = 3.0, par(3) = 4.0;
    mean_plan = covariance_plan = {};
  }
  double mean(int32_t option, FArray<double, 1>& dmu, bool& missing) {
    cfg.option = option;
    double mu = 0.0;
    mean_routine(make_scoring_model(cfg), make_pedigree_view(1), par, mu, dmu, 1, 1, missing);
    return mu;
  }
  double covariance(int32_t option, FArray<double, 1>& dcov) {
    cfg.option = option;
    double cov = 0.0;
    EXPECT_TRUE(
        covariance_routine(make_scoring_model(cfg), make_pedigree_view(1), par, cov, dcov, {1, 1}, 1, {1, 1}, false));
    return cov;
  }
  FArray<double, 1> par;
  FArray<double, 1> d{3};
  bool missing = false;
};

TEST_F(UserHooks, MeanHookThatIsDoneReturnsItsOwnValuesEvenWhereTheBuiltInModelFindsAValueMissing) {
  mean_plan = {.done = 1, .value = 7.5, .derivative = 0.5, .missing = false};
  EXPECT_EQ(mean(30, d, missing), 7.5);
  EXPECT_FALSE(missing);
  EXPECT_EQ(d(1), 0.5);
  mean(0, d, missing);
  EXPECT_TRUE(missing);  // the built-in model: the covariate is missing
}

TEST_F(UserHooks, MeanHookNotDoneHandsOnToTheBuiltInModel) {
  sd.person(1).variable_value(1) = 1.5;
  mean_plan = {.done = 0, .value = 7.5, .derivative = 0.5};
  // The built-in model goes on from the hook's mean and overwrites the derivatives it sets.
  EXPECT_EQ(mean(31, d, missing), 7.5 + 2.0 * 1.0 + 3.0 * 1.5);
  EXPECT_EQ(d(1), 1.0);
  EXPECT_EQ(d(2), 1.5);
}

TEST_F(UserHooks, CovarianceHookDoneReplacesTheClassesAndNotDoneIsAddedTo) {
  covariance_plan = {.done = 1, .value = 9.0, .derivative = 0.25};
  EXPECT_EQ(covariance(30, d), 9.0);
  EXPECT_EQ(d(1), 0.25);
  EXPECT_EQ(d(3), 0.0);
  covariance_plan.done = 0;
  EXPECT_EQ(covariance(31, d), 9.0 + 4.0);
  EXPECT_EQ(d(1), 0.25);
  EXPECT_EQ(d(3), 1.0);
  EXPECT_EQ(covariance(0, d), 4.0);  // other options never call the hook
}

// An evaluation tells the covariance hook which pairs are MZ twins: both orders of the two
// co-twins, and each co-twin with himself.
TEST(UserHookPairs, CoTwinsAreTwinsInEitherOrder) {
  fresh_configuration();
  build_study({.variables = variables(1),
               .persons = {{"P", "t1", "0", "0", "F", "T", {}, {1.0}},
                           {"P", "sib", "0", "0", "M", "", {}, {2.0}},
                           {"P", "t2", "0", "0", "F", "T", {}, {3.0}}},
               .stage = Stage::Ordered,
               .traits = {{.variable = 1}}});
  cfg.covariance_classes = 1;
  cfg.covariance_component.allocate(1);
  cfg.covariance_factors.allocate(1);
  cfg.covariance_component(1) = "ENVIRONMENTAL";
  cfg.covariance_factors(1) = 1;
  cfg.parameters = 2;
  ParameterVector parameters;
  parameters.par.allocate(2);
  parameters.par(1) = 0.0, parameters.par(2) = 1.0;
  cfg.option = 30;
  covariance_plan = {};
  covariance_calls.clear();
  FisherWorkspace work;
  static_cast<void>(compute_fisher_likelihood(make_scoring_model(cfg), make_pedigree_view(1), parameters, work));
  const int32_t t1 = person_index(1, "t1"), t2 = person_index(1, "t2");
  for (const auto& [a, b, twin] : covariance_calls) {
    const bool co_twins = (a == t1 || a == t2) && (b == t1 || b == t2);
    EXPECT_EQ(twin, co_twins) << a << " " << b;
  }
  EXPECT_EQ(covariance_calls.size(), 6u);
}

}  // namespace
