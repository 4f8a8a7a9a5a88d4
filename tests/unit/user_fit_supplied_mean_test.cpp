// Option 31 with hooks of the test's own that declare no parameters but supply the whole mean
// (user_mean sets `done`): the grand mean of the built-in parameter vector plus a sex effect the
// hook holds as a number in the units of the values, +b for a male and −b for a female. With b the
// estimate of base R's fit of Y1 of tests/data/polygenic on GRAND and SEX under ADDITIVE and
// ENVIRONMENTAL (tests/peers/polygenic_fit.R wrote polygenic_fit_reference.txt, case one_trait),
// the maximum of this model is R's: its log-likelihood, grand mean and variances. The hook works in
// the values as written, so the fit must read them so too; in the data's own frame its b would be
// read in units of the trait's spread, and the fit would answer for another model without a word.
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
#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/user_fit/user_fit_option.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

double sex_effect = 0.0;  // b, in the units of Y1
struct Kept {
  double loglikelihood = 0.0;
  std::vector<double> estimates;
};
Kept kept;

}  // namespace

namespace parlix::user_hooks {

void user_mean(double& mu, FArray<double, 1>& dmu, int32_t person, int32_t, bool&, int32_t& done) {
  mu = user_parameters()(1) + (sd.person(person).sex == cfg.male ? sex_effect : -sex_effect);
  dmu(1) = 1.0;
  done = 1;
}
void user_covariance(double&, FArray<double, 1>&, const std::array<int32_t, 2>&, int64_t, const std::array<int32_t, 2>&,
                     bool, int32_t&) {}
void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_prior(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}
void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}
void user_new_loglikelihood(double&, FArray<double, 1>&, int32_t&) {}
void user_output(int32_t, double loglikelihood, const FArray<double, 1>& par, int32_t, int32_t&) {
  kept.loglikelihood = loglikelihood;
  kept.estimates.assign(par.data(), par.data() + par.size());
}
void user_initial(int32_t&) {}
void user_set_dimensions(int32_t& parameters) { parameters = 0; }
void user_match_parameters() {}

}  // namespace parlix::user_hooks

namespace {

// Y1 with its grand mean under ADDITIVE and ENVIRONMENTAL (the default classes), in the folder
// `name`; with an `exponent` ("E+80") every value of Y1 is written times that power of ten.
std::string supplied_mean_study(const std::string& name, const std::string& exponent = "") {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::create_directories(dir);
  const std::string data = std::string(PARLIX_TEST_DATA) + "/polygenic/";
  fs::copy_file(data + "polygenic.def", dir / "polygenic.def", fs::copy_options::overwrite_existing);
  std::istringstream in(slurp(data + "polygenic.ped"));
  std::ofstream ped(dir / "polygenic.ped");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields = words(line);
    if (!fields.empty() && fields[0][0] != '!' && fields.size() > 7 && fields[7] != ".") fields[7] += exponent;
    for (const std::string& field : fields) ped << field << ' ';
    ped << '\n';
  }
  std::ofstream(dir / "supplied.ctl") << "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\n"
                                         "PEDIGREE_FILE = polygenic.ped\nOUTPUT_FILE = supplied.out\n"
                                         "TRAIT = Y1, GRAND\nABSENT = 1E+300\n";
  return dir.string();
}

class SuppliedMean : public ControlFileStudy {
 protected:
  SuppliedMean() : ControlFileStudy(supplied_mean_study("user_fit_supplied_mean")) {}
};

TEST_F(SuppliedMean, HooksThatSupplyTheMeanAreFittedInTheValuesAsWritten) {
  const PolygenicFitReference r = polygenic_fit_reference("one_trait");
  sex_effect = r.estimates[1];
  ASSERT_NO_FATAL_FAILURE(read("supplied"));
  kept = {};
  testing_support::run_entry(user_fit_option::user_model_fit);
  ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  ASSERT_EQ(kept.estimates.size(), 3u);  // GRAND, ADDITIVE, ENVIRONMENTAL
  // Our log-likelihood leaves out R's term -(n/2) ln 2π.
  EXPECT_NEAR(kept.loglikelihood, r.loglik + 0.5 * r.n * std::log(2.0 * std::numbers::pi), 1e-6);
  EXPECT_NEAR(kept.estimates[0], r.estimates[0], 1e-5);
  EXPECT_NEAR(kept.estimates[1], r.estimates[2], 1e-4);
  EXPECT_NEAR(kept.estimates[2], r.estimates[3], 1e-4);
}

// The fit reads the values as written, where the covariance of the variances grows as the fourth
// power of the trait's spread: Y1 times 1E+80, which a fit in the data's own frame holds, is refused
// by name, as a model of the user's own with parameters of its own refuses it.
class SuppliedMeanFarUnits : public ControlFileStudy {
 protected:
  SuppliedMeanFarUnits() : ControlFileStudy(supplied_mean_study("user_fit_supplied_mean_far_units", "E+80")) {}
};

TEST_F(SuppliedMeanFarUnits, ValuesBeyondTheBoundsOfTheUnitsAsWrittenAreRefused) {
  ASSERT_NO_FATAL_FAILURE(read("supplied"));
  testing_support::run_entry(user_fit_option::user_model_fit);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_NE(output().find(" *** ERROR *** THE VALUES OF TRAIT Y1 DIFFER FROM THEIR MEAN BY UP TO 1.007E+081,\n"
                          " MORE THAN 1E+70: THE COVARIANCE OF ITS VARIANCES WOULD OVERFLOW.\n"),
            std::string::npos)
      << output();
}

}  // namespace
