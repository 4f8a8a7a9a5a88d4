// The inbred-strain score test after the host's null fit, on the strains of tests/data/strain_score
// (one-person pedigrees, written by tests/peers/strain_score_reference.R): with GRAND as the null
// predictor and the STRAIN effects tested, the statistic equals n (RSS0 - RSS1) / RSS0 of R's
// lm(y ~ 1) and lm(y ~ strain), with the effects summing to 0 and with one strain dropped; then
// the copies, the null model itself and the failures.
#include "options/inbred_line/inbred_line_test_option.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../support/control_file_study.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "../support/study_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/trait_models.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/model_setup.h"
#include "model/mouse.h"
#include "model/optimize.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using inbred_line_test_option::strain_score_test;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/strain_score";

std::map<std::string, double> reference() {
  std::map<std::string, double> r;
  for_each_keyed_line(data + "/reference.txt", [&r](const std::string& key, std::istream& in) { in >> r[key]; });
  return r;
}

class StrainScore : public ControlFileStudy {
 protected:
  StrainScore() : ControlFileStudy(data) {}

  // Reads the study of the control file and builds the strain records.
  void read_strains(const std::string& control) {
    ASSERT_NO_FATAL_FAILURE(read(control));
    model_ = {};
    model_.strain = mouse::build_strain_records();
    spec_ = fit_spec::configured(cfg);
  }

  // The model with the first `predictors` predictors of the trait (GRAND, then the strains).
  void use_predictors(int32_t predictors) {
    sd.quantitative_trait(1).predictors = predictors;
    spec_.mean_parameters = predictors;
    spec_.constraints = input_data::predictor_constraints();
  }

  // The null fit (GRAND alone); its estimates become initial_par, the given start of later fits.
  void fit_null() {
    use_predictors(1);
    null_ = estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec_, false, model_);
    ASSERT_EQ(null_.status, 0) << output();
    model_.initial_par = null_.estimates;
    spec_.start = fit_spec::FitStart::given;
  }

  // The statistic of the model with `predictors` predictors, `tested` of them strains; -1 when the
  // test gives none.
  double statistic(int32_t predictors, int32_t tested, int32_t& error) {
    use_predictors(predictors);
    SeededStream seeds(4711, 1234, 29999);
    test_ = strain_score_test(seeds.stream, spec_, model_, tested);
    error = test_.error;
    return test_.error == 0 ? test_.statistic : -1.0;
  }

  // The fits' settings, parameter vector, null estimates and strain records, as the option holds
  // them, and the null fit.
  fit_spec::FitSpec spec_;
  estimate_polygenic_qtl_option::PolygenicModel model_;
  optimize::FitResult null_;
  inbred_line_test_option::StrainScoreTest test_;
};

TEST_F(StrainScore, EqualsTheLinearModelStatistic) {
  const std::map<std::string, double> r = reference();
  ASSERT_NO_FATAL_FAILURE(read_strains("one_person"));
  ASSERT_EQ(cfg.populations, 5);
  ASSERT_EQ(sd.quantitative_trait(1).predictors, 6);
  ASSERT_NO_FATAL_FAILURE(fit_null());
  EXPECT_NEAR(model_.initial_par(1), r.at("mean"), 1e-6 * r.at("mean"));
  EXPECT_NEAR(model_.initial_par(2), r.at("variance"), 1e-6 * r.at("variance"));
  struct Case {
    const char* label;
    int32_t predictors, tested, constraints;
  };
  for (const Case& c : {Case{"five strains summing to 0", 6, 5, 1}, Case{"one strain dropped", 5, 4, 0}}) {
    SCOPED_TRACE(c.label);
    int32_t error = -1;
    const double value = statistic(c.predictors, c.tested, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(spec_.constraints, c.constraints);
    EXPECT_EQ(model_.parameters.par.size(), c.predictors + 1);
    EXPECT_NEAR(value, r.at("statistic"), 1e-6 * r.at("statistic"));
    // par holds the null values with the tested effects at 0.
    EXPECT_EQ(model_.parameters.par(1), model_.initial_par(1));
    for (int32_t j = 2; j <= c.predictors; ++j) EXPECT_EQ(model_.parameters.par(j), 0.0);
    EXPECT_EQ(model_.parameters.par(c.predictors + 1), model_.initial_par(2));
    EXPECT_EQ(model_.parameters.par_name(c.predictors), genetic_model_routines::parameter_name(c.predictors));
    EXPECT_TRUE(model_.parameters.grid.allocated());
  }
  // Nothing tested: the null model's own score at its estimates gives (almost) 0.
  int32_t error = -1;
  EXPECT_NEAR(statistic(1, 0, error), 0.0, 1e-8);
  EXPECT_EQ(error, 0);
}

// Related persons (tests/peers/strain_score_families.py): 36 nuclear families of six strains under
// ADDITIVE and ENVIRONMENTAL. Our null fit reaches numpy's maximum; at numpy's estimates the
// statistic is numpy's efficient score statistic with the exact information (11.259, which
// generalised least squares gives too), far from the 4.938 of the diagonal approximation.
TEST_F(StrainScore, RelatedPersonsGiveTheEfficientScoreStatistic) {
  double mean = 0.0, additive = 0.0, environmental = 0.0, loglikelihood = 0.0, expected = 0.0, least_squares = 0.0;
  for_each_keyed_line(data + "/families_reference.txt", [&](const std::string& key, std::istream& in) {
    if (key == "null") in >> mean >> additive >> environmental;
    if (key == "loglikelihood") in >> loglikelihood;
    if (key == "statistic") in >> expected;
    if (key == "least_squares_statistic") in >> least_squares;
  });
  ASSERT_NO_FATAL_FAILURE(read_strains("families"));
  ASSERT_EQ(cfg.populations, 6);
  ASSERT_NO_FATAL_FAILURE(fit_null());
  EXPECT_NEAR(null_.loglikelihood, loglikelihood, 1e-6);
  EXPECT_NEAR(model_.initial_par(1), mean, 1e-4);
  EXPECT_NEAR(model_.initial_par(2), additive, 1e-3 * additive);
  EXPECT_NEAR(model_.initial_par(3), environmental, 1e-3 * environmental);
  model_.initial_par(1) = mean;
  model_.initial_par(2) = additive;
  model_.initial_par(3) = environmental;
  int32_t error = -1;
  const double value = statistic(7, 6, error);
  ASSERT_EQ(error, 0);
  EXPECT_NEAR(value, expected, 1e-8 * expected);
  EXPECT_NEAR(value, least_squares, 1e-8 * least_squares);
}

// A pedigree of three copies counts as the same pedigree written three times.
TEST_F(StrainScore, CopiesCountAsRepeatedPedigrees) {
  ASSERT_NO_FATAL_FAILURE(read_strains("tripled"));
  ASSERT_NO_FATAL_FAILURE(fit_null());
  const FArray<double, 1> null = model_.initial_par;
  int32_t error = -1;
  const double written = statistic(6, 5, error);
  ASSERT_EQ(error, 0);

  ASSERT_NO_FATAL_FAILURE(read_strains("one_person"));
  sd.pedigree_copies(1) = 3;
  model_.initial_par = null;
  spec_.start = fit_spec::FitStart::given;
  const double copied = statistic(6, 5, error);
  ASSERT_EQ(error, 0);
  EXPECT_NEAR(copied, written, 1e-12 * written);
}

// A strain without members has no information: its effect cannot be separated from the rest
// (error 2, the effect named). Failures: a model that cannot be set up; too few null estimates.
// Each gives error 1 and writes nothing to the output file; a later call succeeds.
TEST_F(StrainScore, FailuresAndARecall) {
  ASSERT_NO_FATAL_FAILURE(read_strains("one_person"));
  ASSERT_NO_FATAL_FAILURE(fit_null());
  const FArray<double, 1> null = model_.initial_par;

  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t i = sd.pedigree_start(p);
    if (mouse::person_strain(i) == 2) model_.strain->strain(p).proportion(2, i) = 0.0;
  }
  int32_t error = -1;
  EXPECT_EQ(statistic(5, 4, error), -1.0);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(test_.inseparable, std::vector<std::string>{"STRAIN_S2 OF Y"});

  model_.strain = mouse::build_strain_records();
  spec_.mean_parameters = 7;  // one more than the predictors: initial() refuses the model
  SeededStream seeds(1, 2, 3);
  EXPECT_EQ(inbred_line_test_option::strain_score_test(seeds.stream, spec_, model_, 5).error, 1);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  sd.run_status.stop_program = 0;

  // Starting from least squares, initial() accepts a one-value initial_par that cannot hold the
  // null estimates.
  spec_.start = fit_spec::FitStart::identity;
  model_.initial_par.allocate(1);
  EXPECT_EQ(statistic(6, 5, error), -1.0);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(output().find("SCORE TEST"), std::string::npos);
  EXPECT_NE(output().find("CANNOT BE SET UP"), std::string::npos);  // initial()'s own message

  spec_.start = fit_spec::FitStart::given;
  model_.initial_par = null;
  EXPECT_NEAR(statistic(6, 5, error), reference().at("statistic"), 1e-6 * reference().at("statistic"));
  EXPECT_EQ(error, 0);
}

}  // namespace
