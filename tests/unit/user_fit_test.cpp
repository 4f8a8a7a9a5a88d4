// The variance-component fit of option 31 with hooks of the test's own in place of the supplied
// empty ones (a user replaces engines/user_hooks.cpp the same way): this program defines all ten.
// The hooks declare two parameters: a sex effect δ added to the built-in mean (+δ for a male, −δ for
// a female) and an environmental variance σ² added to the built-in covariance of a value with
// itself. On Y1 of tests/data/polygenic with GRAND and the class ADDITIVE, the user's model is the
// built-in model GRAND, SEX with ADDITIVE and ENVIRONMENTAL, which base R fitted
// (tests/peers/polygenic_fit.R wrote polygenic_fit_reference.txt, case one_trait): the fit must
// reach R's log-likelihood, estimates and standard errors, and hand the hooks their parts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/control_file_study.h"
#include "../support/entry_run.h"
#include "../support/option_rules_installed.h"
#include "../support/polygenic_fit_reference.h"
#include "../support/run_files.h"
#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/user_fit/user_fit_option.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

struct HookCalls {
  int initial = 0;
  int match = 0;
  int output = 0;
  double matched_delta = 0.0;  // δ in the lent vector when user_match_parameters is called
  double loglikelihood = 0.0;
  std::vector<double> estimates;
  int32_t iterations = 0;
};
HookCalls calls;

double& user_parameter(int32_t k) { return user_hooks::user_parameters()(user_hooks::user_parameter_offset() + k); }

}  // namespace

namespace parlix::user_hooks {

void user_mean(double& mu, FArray<double, 1>& dmu, int32_t person, int32_t, bool&, int32_t&) {
  const double sign = sd.person(person).sex == cfg.male ? 1.0 : -1.0;
  mu += sign * user_parameter(1);
  dmu(user_parameter_offset() + 1) = sign;
}
void user_covariance(double& cov, FArray<double, 1>& dcov, const std::array<int32_t, 2>& persons, int64_t,
                     const std::array<int32_t, 2>& traits, bool, int32_t&) {
  if (persons[0] != persons[1] || traits[0] != traits[1]) return;
  cov += user_parameter(2);
  dcov(user_parameter_offset() + 2) = 1.0;
}
void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_prior(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}
void user_new_loglikelihood(double&, FArray<double, 1>&, int32_t&) {}
void user_output(int32_t, double loglikelihood, const FArray<double, 1>& par, int32_t iteration, int32_t& done) {
  ++calls.output;
  calls.loglikelihood = loglikelihood;
  calls.estimates.assign(par.data(), par.data() + par.size());
  calls.iterations = iteration;
  done = 0;
}
void user_initial(int32_t&) {
  ++calls.initial;
  user_parameter(2) = 1.0;  // the environmental variance starts positive
}
void user_set_dimensions(int32_t& parameters) { parameters = 2; }
void user_match_parameters() {
  ++calls.match;
  calls.matched_delta = user_parameter(1);
}

}  // namespace parlix::user_hooks

namespace {


class UserFit : public ControlFileStudy {
 protected:
  UserFit() : ControlFileStudy(std::string(PARLIX_TEST_DATA) + "/polygenic") {}
};

TEST_F(UserFit, HooksThatAddParametersFitTheEquivalentBuiltInModel) {
  const PolygenicFitReference r = polygenic_fit_reference("one_trait");
  ASSERT_NO_FATAL_FAILURE(read("user_fit"));
  calls = {};
  testing_support::run_entry(user_fit_option::user_model_fit);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(calls.initial, 2);  // once per fit
  EXPECT_EQ(calls.match, 1);
  ASSERT_EQ(calls.output, 1);
  ASSERT_EQ(calls.estimates.size(), 4u);  // GRAND, ADDITIVE, then the user's δ and σ²
  EXPECT_EQ(calls.matched_delta, calls.estimates[2]);
  EXPECT_GE(calls.iterations, 1);

  // Our log-likelihood leaves out R's term -(n/2) ln 2π.
  const double two_pi = 0.5 * r.n * std::log(2.0 * std::numbers::pi);
  EXPECT_NEAR(calls.loglikelihood, r.loglik + two_pi, 1e-6);
  EXPECT_NEAR(calls.estimates[0], r.estimates[0], 1e-5);
  EXPECT_NEAR(calls.estimates[1], r.estimates[2], 1e-4);
  EXPECT_NEAR(calls.estimates[2], r.estimates[1], 1e-5);
  EXPECT_NEAR(calls.estimates[3], r.estimates[3], 1e-4);

  // The table of the user's parameters, with the standard errors of R's fit.
  std::istringstream table(from_marker(summary(), " PARAMETER          ESTIMATE    STANDARD ERROR"));
  std::string line;
  std::getline(table, line);
  for (int32_t k = 1; k <= 2; ++k) {
    std::getline(table, line);
    const std::vector<std::string> row = words(line);
    ASSERT_EQ(row.size(), 3u) << summary();
    EXPECT_EQ(row[0], std::to_string(k));
    const double estimate = k == 1 ? r.estimates[1] : r.estimates[3];
    const double se = k == 1 ? r.se[1] : r.se[3];
    EXPECT_NEAR(std::stod(row[1]), estimate, 1e-4) << k;
    EXPECT_NEAR(std::stod(row[2]), se, 0.01 * se) << k;
  }
  // The lines docs/user-hooks.md shows, kept as a golden file: the log-likelihood of the output
  // file and the table of the user's parameters.
  const auto first_lines = [](const std::string& text, int count) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; count-- > 0 && std::getline(in, line);) kept += line + "\n";
    return kept;
  };
  expect_golden(first_lines(from_marker(output(), " LOG-LIKELIHOOD OF THE USER MODEL:"), 2) +
                    first_lines(from_marker(summary(), " ESTIMATES OF THE USER MODEL AFTER"), 5),
                std::string(PARLIX_TEST_DATA) + "/polygenic/user_fit_report.txt");
  // The built-in report holds the built-in parameters alone; its total variance and heritability
  // leave out the user's variance σ², and their headings say so (the heritability of ADDITIVE
  // alone would read 1).
  const std::string report = from_marker(summary(), "        EFFECT ESTIMATES UNDER THE USER MODEL");
  EXPECT_NE(report.find("SUMMARY FOR VARIANCE COMPONENTS"), std::string::npos) << summary();
  EXPECT_NE(report.find("\n TRAIT             TOTAL VARIANCE   (BUILT-IN CLASSES ALONE)\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n TRAIT             HERITABILITY    STD ERR   (BUILT-IN CLASSES ALONE)\n"),
            std::string::npos)
      << report;
}

// The same hooks with the class ENVIRONMENTAL as well: the user's σ² and the built-in environmental
// variance enter every covariance alike. The warning names the built-in one under its number in
// the estimate report (3: GRAND, ADDITIVE, ENVIRONMENTAL, then δ and σ²) and σ² under its number in
// the table of the user's parameters; the table shows σ² NOT ESTIMABLE and keeps δ, and the fit
// reaches R's maximum of the same model.
// A folder `name` of the test's with the study of tests/data/polygenic and its user_fit.ctl.
std::filesystem::path polygenic_study(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::create_directories(dir);
  for (const std::string file : {"polygenic.def", "polygenic.ped", "user_fit.ctl"})
    fs::copy_file(std::string(PARLIX_TEST_DATA) + "/polygenic/" + file, dir / file,
                  std::filesystem::copy_options::overwrite_existing);
  return dir;
}

std::string environmental_twice_study() {
  const std::filesystem::path dir = polygenic_study("user_fit_environmental_twice");
  std::ofstream(dir / "twice.ctl") << slurp((dir / "user_fit.ctl").string()) << "COVARIANCE_CLASS = ENVIRONMENTAL\n";
  return dir.string();
}

class EnvironmentalTwice : public ControlFileStudy {
 protected:
  EnvironmentalTwice() : ControlFileStudy(environmental_twice_study()) {}
};

TEST_F(EnvironmentalTwice, WarningNumbersTheUsersParameterAsItsTable) {
  const PolygenicFitReference r = polygenic_fit_reference("one_trait");
  ASSERT_NO_FATAL_FAILURE(read("twice"));
  calls = {};
  testing_support::run_entry(user_fit_option::user_model_fit);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  EXPECT_NEAR(calls.loglikelihood, r.loglik + 0.5 * r.n * std::log(2.0 * std::numbers::pi), 1e-6);
  EXPECT_NE(output().find(" THE REPORTS SHOW THEM AS NOT ESTIMABLE, WITHOUT A STANDARD ERROR.\n"
                          "   3  ENVIRONMENTAL VARIANCE OF Y1\n"
                          "      USER PARAMETER 2\n"),
            std::string::npos)
      << output();
  const std::string table = from_marker(summary(), " PARAMETER          ESTIMATE    STANDARD ERROR");
  EXPECT_NE(table.find("\n         2     NOT ESTIMABLE\n"), std::string::npos) << table;
  const std::size_t at = table.find("\n         1 ") + 1;
  const std::vector<std::string> delta = words(table.substr(at, table.find('\n', at) - at));
  ASSERT_GE(delta.size(), 3u) << table;
  EXPECT_NEAR(std::stod(delta[1]), r.estimates[1], 1e-4);
  EXPECT_NEAR(std::stod(delta[2]), r.se[1], 0.01 * r.se[1]);
}

// The same hooks on Y1 moved by 1E+10 (written exactly): a model with parameters of its own is
// fitted in the values as written, whose means are then of size 1E+10, where the last place is
// 1.9E-6. The standard errors of the grand mean and of the user's δ are R's on the values about 0
// (the origin changes neither) to the printed digits: the differences of the score take steps of
// at least four thousand units in the last place of the means they move (they read 0.0874 and
// 0.0682 with steps of 1E-3 of a standard error, which the means hold to a few units).
std::string far_origin_study() {
  const std::filesystem::path dir = polygenic_study("user_fit_far_origin");
  EXPECT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                   "/../tools/transformed_study.py' polygenic.ped moved.ped --shift 8 1E+10 && "
                                   "mv moved.ped polygenic.ped"),
            0);
  return dir.string();
}

class FarOrigin : public ControlFileStudy {
 protected:
  FarOrigin() : ControlFileStudy(far_origin_study()) {}
};

TEST_F(FarOrigin, StandardErrorsOfTheMeansAsAtTheOrigin) {
  const PolygenicFitReference r = polygenic_fit_reference("one_trait");
  ASSERT_NO_FATAL_FAILURE(read("user_fit"));
  calls = {};
  testing_support::run_entry(user_fit_option::user_model_fit);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  const std::string report = from_marker(summary(), "        EFFECT ESTIMATES UNDER THE USER MODEL");
  const std::size_t grand = report.find(" GRAND MEAN ");
  ASSERT_NE(grand, std::string::npos) << summary();
  EXPECT_NEAR(std::stod(words(report.substr(grand, report.find('\n', grand) - grand)).back()), r.se[0], 6e-5);
  const std::string table = from_marker(summary(), " PARAMETER          ESTIMATE    STANDARD ERROR");
  const std::size_t at = table.find("\n         1 ") + 1;
  const std::vector<std::string> delta = words(table.substr(at, table.find('\n', at) - at));
  ASSERT_EQ(delta.size(), 3u) << table;
  EXPECT_NEAR(std::stod(delta[2]), r.se[1], 6e-5);
}

}  // namespace
