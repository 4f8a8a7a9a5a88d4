// The user model of option 30 with hooks of the test's own in place of the supplied empty ones (a
// user replaces engines/user_hooks.cpp the same way): this program defines all ten. The hooks
// declare one parameter θ, start it at 0 (user_initial) and take (θ − 3)² off every pedigree's
// log-likelihood (user_new_loglikelihood), so the fit must find θ = 3 with the standard error
// 1/√(2 P) of P pedigrees, and at θ = 3 every pedigree keeps its peeling log-likelihood, the
// brute-force value of tests/data/peeling/reference.txt. user_output receives the fit. Other cases
// change the count the hooks declare: none (each pedigree is evaluated once) and counts outside
// the bounds of a user model.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/peeling_fixture_study.h"
#include "../support/binary_run.h"
#include "../support/run_files.h"
#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/genotype_elimination.h"
#include "options/user_likelihood/user_likelihood_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

constexpr double optimum = 3.0;

struct OutputCall {
  int calls = 0;
  double loglikelihood = 0.0;
  double estimate = 0.0;
  int32_t iterations = 0;
};
OutputCall output_call;
int32_t declared = 1;              // what user_set_dimensions declares
int32_t loglikelihood_calls = 0;  // the calls of user_new_loglikelihood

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
  ++loglikelihood_calls;
  if (declared < 1) return;
  const double d = user_parameters()(1) - optimum;
  loglikelihood -= d * d;
}
void user_output(int32_t, double loglikelihood, const FArray<double, 1>& par, int32_t iteration, int32_t& done) {
  ++output_call.calls;
  output_call.loglikelihood = loglikelihood;
  if (par.size() > 0) output_call.estimate = par(1);
  output_call.iterations = iteration;
  done = 0;
}
void user_initial(int32_t&) { user_parameters()(1) = 0.0; }
void user_set_dimensions(int32_t& parameters) { parameters = declared; }
void user_match_parameters() {}

}  // namespace parlix::user_hooks

namespace {

// The brute-force log-likelihoods of the two nuclear families.
const double f1 = -4.7105307016459177;
const double f2 = -5.585999438999818;

class UserLikelihood : public PeelingFixtureStudy {
 protected:
  // The nuclear families read and their genotypes inferred, with hooks declaring `count`.
  void prepare(int32_t count) {
    create_summation_sequence::clean_up_computation();
    read_fixture("nuclear");
    cfg.option = 30;
    int32_t error = -1;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0) << output();
    output_call = {};
    declared = count;
    loglikelihood_calls = 0;
  }
};

TEST_F(UserLikelihood, FitFindsTheParameterOfTheHooksWithItsStandardError) {
  ASSERT_NO_FATAL_FAILURE(prepare(1));
  testing_support::run_entry(user_likelihood_option::user_model_likelihood);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  EXPECT_EQ(sd.run_status.finished_program, 1);
  ASSERT_EQ(cfg.pedigrees, 2);
  EXPECT_NEAR(sd.pedigree_summary(1).loglikelihood, f1, 1e-9);
  EXPECT_NEAR(sd.pedigree_summary(2).loglikelihood, f2, 1e-9);
  ASSERT_EQ(output_call.calls, 1);
  EXPECT_NEAR(output_call.estimate, optimum, 1e-6);
  EXPECT_NEAR(output_call.loglikelihood, f1 + f2, 1e-9);
  EXPECT_GE(output_call.iterations, 1);
  // The estimates table (done left at 0): θ and its standard error 1/√(2·2) = 0.5.
  std::istringstream table(from_marker(summary(), " PARAMETER          ESTIMATE    STANDARD ERROR"));
  std::string line;
  std::getline(table, line);
  std::getline(table, line);
  const std::vector<std::string> row = words(line);
  ASSERT_EQ(row.size(), 3u) << summary();
  EXPECT_EQ(row[0], "1");
  EXPECT_NEAR(std::stod(row[1]), optimum, 1e-6);
  EXPECT_NEAR(std::stod(row[2]), 0.5, 1e-6);
}

// Without parameters the model is evaluated as it stands: each pedigree once.
TEST_F(UserLikelihood, WithoutParametersEachPedigreeIsEvaluatedOnce) {
  ASSERT_NO_FATAL_FAILURE(prepare(0));
  testing_support::run_entry(user_likelihood_option::user_model_likelihood);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  EXPECT_EQ(loglikelihood_calls, 2);
  EXPECT_NEAR(sd.pedigree_summary(1).loglikelihood, f1, 1e-9);
  EXPECT_NEAR(sd.pedigree_summary(2).loglikelihood, f2, 1e-9);
  ASSERT_EQ(output_call.calls, 1);
  EXPECT_NEAR(output_call.loglikelihood, f1 + f2, 1e-9);
  EXPECT_EQ(output_call.iterations, 0);
}

// A count below 0 or beyond the bound stops the run with the count and the bounds, before anything
// is allocated for it or evaluated.
TEST_F(UserLikelihood, ACountOutsideTheBoundsStopsTheRun) {
  for (const int32_t count : {-1, 1001, 2000000000}) {
    SCOPED_TRACE(count);
    ASSERT_NO_FATAL_FAILURE(prepare(count));
    testing_support::run_entry(user_likelihood_option::user_model_likelihood);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(loglikelihood_calls, 0);
    EXPECT_EQ(output_call.calls, 0);
    EXPECT_NE(output().find(" *** ERROR *** USER_SET_DIMENSIONS DECLARED " + std::to_string(count) +
                            " PARAMETERS:\n A USER MODEL MAY DECLARE 0 TO 1000.\n PARLIX TERMINATED!\n"),
              std::string::npos)
        << output();
  }
}

}  // namespace
