// The user model of option 30 that docs/user-hooks.md works through, with hooks of the test's own in
// place of the supplied empty ones (a user replaces engines/user_hooks.cpp the same way): one
// parameter θ, the frequency q = 1 / (1 + exp(−θ)) of allele D of the locus DISEASE in the founders'
// priors, the penetrances of the penetrance file. On the pedigree of tests/data/peeling/affection.*
// the summary file of the fit (the pedigree table and the estimates table the page shows) is kept
// as a golden file; the page's check reruns the supplied hooks with q at the estimate and beside it.
// The same hooks with q = 1 / (1 + exp(−θ1 − θ2)), which the data cannot separate, and a third
// parameter θ3 that adds −(θ3 − 1)²/2 to the log-likelihood (estimate 1, standard error 1 exactly).
// The page's model with q = 1 / (1 + exp(−θ / s)) on 1,000 copies of the pedigree: its estimate and
// standard error are s times those of θ, the error over √1000, from the exact likelihood of the
// pedigree as a function of q (tests/peers/user_frequency_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/entry_run.h"
#include "../support/peeling_fixture_study.h"
#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/genotype_elimination.h"
#include "options/user_likelihood/user_likelihood_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// The model of the test: the one parameter θ of the page, or θ1 + θ2 in its place with θ3 beside;
// the log-likelihood of θ3 has curvature 1 / spread², and `offset` is added to the whole.
bool split_logit = false;
double spread = 1.0;
double offset = 0.0;
double scale = 1.0;  // s of θ / s

}  // namespace

namespace parlix::user_hooks {

void user_mean(double&, FArray<double, 1>&, int32_t, int32_t, bool&, int32_t&) {}
void user_covariance(double&, FArray<double, 1>&, const std::array<int32_t, 2>&, int64_t, const std::array<int32_t, 2>&,
                     bool, int32_t&) {}
void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_prior(double& value, std::span<const int32_t> genotype, int32_t last, int32_t person, int32_t first,
                int32_t& done) {
  const double theta = split_logit ? user_parameters()(1) + user_parameters()(2) : user_parameters()(1) / scale;
  const double q = 1.0 / (1.0 + std::exp(-theta));
  const int32_t population = std::max(sd.person(person).population, 1);
  value = 1.0;
  for (int32_t l = first; l <= last; ++l) {
    const locus_type& locus = sd.locus(cfg.model_locus(l));
    for (const int32_t allele : {genotype[2 * (l - first)], genotype[2 * (l - first) + 1]})
      value *= locus.name == "DISEASE" ? (allele == 2 ? q : 1.0 - q) : locus.frequency(allele, population);
  }
  done = 1;
}
void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}
void user_new_loglikelihood(double& loglikelihood, FArray<double, 1>&, int32_t&) {
  if (split_logit) loglikelihood += offset - 0.5 * std::pow((user_parameters()(3) - 1.0) / spread, 2);
}
void user_output(int32_t, double, const FArray<double, 1>&, int32_t, int32_t& done) { done = 0; }
// Start from the frequency 0.1 of the definition file.
void user_initial(int32_t& done) {
  user_parameters()(1) = scale * std::log(0.1 / 0.9);
  done = 1;
}
void user_set_dimensions(int32_t& parameters) { parameters = split_logit ? 3 : 1; }
void user_match_parameters() {}

}  // namespace parlix::user_hooks

namespace {

class UserFrequency : public PeelingFixtureStudy {
 protected:
  // The pedigree of affection.* read under option 30 and its genotypes inferred.
  void SetUp() override {
    PeelingFixtureStudy::SetUp();
    read_fixture("affection");
    cfg.option = 30;
    int32_t error = -1;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0) << output();
  }
};

TEST_F(UserFrequency, SummaryFileIsTheGolden) {
  testing_support::run_entry(user_likelihood_option::user_model_likelihood);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  expect_golden(summary(), std::string(PARLIX_TEST_DATA) + "/peeling/affection_frequency.sum");
}

// θ1 and θ2 enter only as their sum: the warning names both as user parameters, the table shows
// them NOT ESTIMABLE (no standard error of thousands), and the fit reaches the maximum of the
// one-parameter model, where θ1 + θ2 is its θ. θ3 keeps its estimate, 1, and its standard error,
// the spread of its term exactly: 1, and 20 also where the log-likelihood is -8000, as in a large
// study (the limit of what the differences resolve grows with the log-likelihood's size; before,
// it called θ3 inseparable there).
TEST_F(UserFrequency, ParametersTheDataCannotSeparateAreNamed) {
  struct Case {
    double spread, offset;
  };
  for (const Case c : {Case{1.0, 0.0}, Case{20.0, -8000.0}}) {
    SCOPED_TRACE(c.offset);
    TearDown();
    SetUp();
    split_logit = true;
    spread = c.spread;
    offset = c.offset;
    testing_support::run_entry(user_likelihood_option::user_model_likelihood);
    split_logit = false;
    ASSERT_EQ(sd.run_status.stop_program, 0) << output();
    EXPECT_NE(output().find(" *** WARNING *** THE DATA CANNOT SEPARATE THE PARAMETERS BELOW: THE LOG-LIKELIHOOD STAYS\n"
                            " THE SAME ALONG COMBINATIONS OF THEM, SO THEIR ESTIMATES ARE ONE CHOICE AMONG MANY AND\n"
                            " THE REPORTS SHOW THEM AS NOT ESTIMABLE, WITHOUT A STANDARD ERROR.\n"
                            "      USER PARAMETER 1\n"
                            "      USER PARAMETER 2\n"),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("USER PARAMETER 3"), std::string::npos) << output();
    const std::string table = summary().substr(summary().find(" PARAMETER          ESTIMATE"));
    EXPECT_NE(table.find("\n         1     NOT ESTIMABLE\n         2     NOT ESTIMABLE\n         3 "), std::string::npos)
        << table;
    const std::size_t at = table.find("\n         3 ") + 1;
    const std::vector<std::string> third = fields_of(table.substr(at, table.find('\n', at) - at));
    ASSERT_NE(third.at(1), "NOT") << table;
    EXPECT_NEAR(std::stod(third.at(1)), 1.0, 1e-6 * c.spread * c.spread);
    EXPECT_NEAR(std::stod(third.at(2)), c.spread, 1e-4 * c.spread);
    std::ostringstream total;
    total.precision(10);
    total << std::fixed << -7.9952373410 + c.offset;
    EXPECT_NE(summary().find(" TOTAL" + std::string(29 - total.str().size(), ' ') + total.str() + "\n"),
              std::string::npos)
        << summary();
  }
  spread = 1.0;
  offset = 0.0;
}

// The standard error follows the curvature of the log-likelihood, not its size: on 1,000 copies of
// the pedigree (log-likelihood -7995.24) the scale s of θ ranges from a parameter whose error is
// below the differences' first step to one whose error is 500, and each keeps its estimate and its
// error to its printed digits. Before, differences of fixed steps gave 4.5284E-05 for 4.5270E-05
// at s = 0.001, 9.0583 for 9.0540 at s = 200 and 498.36 for 500.01 at s = 11045, the estimate 0.04
// of it off; with the copies as pedigrees of their own, whose sum rounds more, 9.3046 for 20.01 at
// s = 442 and 1041.8 for 500.0 at s = 11045.
TEST_F(UserFrequency, StandardErrorsFollowTheCurvatureAtAnySize) {
  constexpr double estimate = 0.166189489139;  // θ at the maximum, s = 1
  constexpr double error = 1.43157033476;      // its standard error, one copy
  constexpr int32_t copies = 1000;
  for (const double s : {1e-3, 1.0, 200.0, 442.0, 600.0, 1000.0, 5000.0, 11045.0}) {
    SCOPED_TRACE(s);
    TearDown();
    SetUp();
    sd.pedigree_copies(1) = copies;
    scale = s;
    testing_support::run_entry(user_likelihood_option::user_model_likelihood);
    scale = 1.0;
    ASSERT_EQ(sd.run_status.stop_program, 0) << output();
    const std::string table = summary().substr(summary().find(" PARAMETER          ESTIMATE"));
    const std::vector<std::vector<std::string>> rows = table_rows(table, 3);
    ASSERT_EQ(rows.size(), 1u) << table;
    const double se = s * error / std::sqrt(copies);
    EXPECT_NEAR(std::stod(rows[0][1]), s * estimate, 1e-4 * se);
    EXPECT_NEAR(std::stod(rows[0][2]), se, 1e-6 * se);
  }
}

}  // namespace
