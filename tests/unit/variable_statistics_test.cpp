/*
 * Checks that describe_variables runs the registered transforms, stores each variable's statistics
 * in its record and prints the tables that the echo level allows. A test builds a small study in
 * the shared data, sets switches in the configuration record, makes the call, then reads sd, cfg
 * and the captured output. Switches must be set after the build, which starts a fresh
 * configuration. Expected figures are worked by hand, read from a stored listing or taken from the
 * numpy/scipy reference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "input/variable_statistics.h"
#include "variable_reference.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;

namespace {

constexpr double absent = 1.0e20;

// The study and the configuration are global, so TearDown clears both to keep one test's settings
// from reaching the next. The error flag starts at 0, so a 1 comes from the call under test.
struct StatisticsTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  int32_t error = 0;
  void SetUp() override { run = std::make_unique<testing_support::RunFiles>("variable_statistics"); }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
};

// Pedigree P1 (1 copy): F 11, M 12, F 13; pedigree P2 (2 copies): M 21, F 22. Variable V1 is
// present for everyone but 13; WEIGHT is missing for the males of P2 and turned into an indicator.
void two_variables() {
  testing_support::fresh_configuration();
  testing_support::build_study({.variables = {{"V1"}, {"WEIGHT", "ABOVE_THRESHOLD"}},
                                .persons = {{"P1", "11", "0", "0", "F", "", {}, {1.0, 60.0}},
                                            {"P1", "12", "0", "0", "M", "", {}, {2.0, 80.0}},
                                            {"P1", "13", "0", "0", "F", "", {}, {absent, 55.0}},
                                            {"P2", "21", "0", "0", "M", "", {}, {4.0, absent}},
                                            {"P2", "22", "0", "0", "F", "", {}, {8.0, 70.0}}},
                                .pedigrees = {{"P1"}, {"P2", 2}}});
  cfg.indicator_threshold = 65.0;
  testing_support::add_transform("ABOVE_THRESHOLD", 2);
}

}  // namespace

// Checked by hand: V1 is 1, 2, 4, 4, 8, 8 over the copies (female 1, 8, 8; male 2, 4, 4), WEIGHT
// becomes 0, 1, 0, -, 1 (female 0, 0, 1, 1; male 1); the females' tables miss only person 13 and
// the males' only person 21 (twice).
TEST_F(StatisticsTest, TablesOverallAndBySex) {
  two_variables();
  cfg.echo = 2;
  cfg.stats_by_sex = 1;
  describe_variables(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cfg.stats_by_sex, 1);
  EXPECT_EQ(run->output(), testing_support::slurp(std::string(PARLIX_TEST_DATA) + "/variables/statistics_by_sex.out"));
}

TEST_F(StatisticsTest, StatisticsAreKeptWhateverIsPrinted) {
  // Echo 0 and 1 print nothing and 2 and 3 do. Without printing, a by-sex request is switched off
  // (1 becomes 0); with printing, a request of 5 is reduced to 1.
  struct Case {
    int32_t echo, stats_by_sex, stats_by_sex_after;
    bool printed;
  } cases[] = {{1, 1, 0, false}, {0, 0, 0, false}, {2, 0, 0, true}, {3, 5, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo * 10 + c.stats_by_sex);
    // Rebuilt for each case because the indicator overwrites WEIGHT: thresholding its 0 and 1 at
    // 65 a second time would turn every present value into 0, and the mean would be 0 instead of 3
    // / 5.
    two_variables();
    cfg.echo = c.echo;
    cfg.stats_by_sex = c.stats_by_sex;
    const std::string before = run->output();
    describe_variables(error);
    EXPECT_EQ(cfg.stats_by_sex, c.stats_by_sex_after);
    EXPECT_EQ(run->output() != before, c.printed);
    const variable_type& v1 = sd.variable(1);
    // Each person counts once per pedigree copy: (1 + 2 + 2*4 + 2*8) / 6 = 27 / 6 = 4.5, and the
    // middle two of the six values are both 4.
    EXPECT_EQ(v1.mean, 4.5);
    EXPECT_EQ(v1.median, 4.0);
    EXPECT_EQ(v1.present, 6);
    EXPECT_EQ(v1.missing, 1);
    EXPECT_EQ(v1.scale, v1.standard_deviation);
    EXPECT_EQ(sd.variable(2).mean, 0.6);  // after the transform
  }
}

TEST_F(StatisticsTest, NoVariablesNothingDone) {
  testing_support::fresh_configuration();
  testing_support::build_study({.persons = {{"P1", "11", "0", "0", "F"}}});
  cfg.echo = 2;
  cfg.stats_by_sex = 1;
  describe_variables(error);
  EXPECT_EQ(run->output(), "");
  EXPECT_EQ(cfg.stats_by_sex, 1);
}

TEST_F(StatisticsTest, TransformFailureIsPassedOnAndTheStatisticsFollow) {
  two_variables();
  testing_support::add_transform("LOG", 1);
  // A negative value has no logarithm, so person 11 is reported and keeps -1. That is then the
  // minimum, since the logarithms of the others' 2, 4 and 8 are positive.
  sd.person(1).variable_value(1) = -1.0;
  cfg.echo = 2;
  describe_variables(error);
  EXPECT_EQ(error, 1);
  const std::string out = run->output();
  const auto message = out.find(" HAS AN OUT OF RANGE VALUE");
  ASSERT_NE(message, std::string::npos);
  // The heading precedes the error message and the rows follow it, because the transforms run in
  // between. An absent heading fails here too, npos being the largest position.
  EXPECT_LT(out.find(" DESCRIPTIVE STATISTICS"), message);
  EXPECT_NE(out.find(" VALUES PRESENT", message), std::string::npos);
  EXPECT_EQ(sd.variable(1).minimum, -1.0);
}

TEST_F(StatisticsTest, SixthVariableContinuesOnTheNextLine) {
  std::vector<double> values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  testing_support::fresh_configuration();
  testing_support::build_study({.variables = testing_support::variables(6),
                                .persons = {{"P1", "11", "0", "0", "F", "", {}, values},
                                            {"P1", "12", "0", "0", "M", "", {}, values}}});
  sd.variable(6).short_name = "LONGNAME";
  cfg.echo = 2;
  describe_variables(error);
  const std::string out = run->output();
  // Columns 1 to 15 of the continuation line are blank; the sixth field starts at column 16.
  const std::string indent(15, ' ');
  // Fields are 13 wide after a label of 15, so five of them fill 80 columns and the sixth wraps. A
  // name is padded to eight characters within its field, hence the six blanks after V5.
  EXPECT_NE(out.find("\n VARIABLE           V1           V2           V3           V4           V5      \n" + indent +
                     "     LONGNAME\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n VALUES PRESENT            2            2            2            2            2\n" + indent +
                     "            2\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n MEAN             1.0000       2.0000       3.0000       4.0000       5.0000    \n" + indent +
                     "   6.0000    \n"),
            std::string::npos);
}

// The statistics of the reference data, overall in the variable record, by sex as printed.
TEST_F(StatisticsTest, AgreeWithTheReference) {
  const variable_reference::Reference ref = variable_reference::load_and_build();
  cfg.echo = 2;
  cfg.stats_by_sex = 1;
  describe_variables(error);
  const variable_type& v = sd.variable(1);
  const variable_reference::Statistics& all = ref.stats.at("all");
  EXPECT_EQ(v.present, all.present);
  EXPECT_EQ(v.missing, all.missing);
  EXPECT_TRUE(variable_reference::close(v.mean, all.mean));
  EXPECT_TRUE(variable_reference::close(v.standard_deviation, all.standard_deviation));
  EXPECT_TRUE(variable_reference::close(v.skewness, all.skewness));
  EXPECT_TRUE(variable_reference::close(v.kurtosis, all.kurtosis));
  EXPECT_EQ(v.minimum, all.minimum);
  EXPECT_EQ(v.median, all.median);
  EXPECT_EQ(v.maximum, all.maximum);

  // Each by-sex table: the row values after the label, in the order of the table.
  const std::string out = run->output();
  for (const char* group : {"female", "male"}) {
    SCOPED_TRACE(group);
    const std::string heading = std::string(group) == "female" ? "RESTRICTED TO FEMALES:" : "RESTRICTED TO MALES:";
    const auto at = out.find(heading);
    ASSERT_NE(at, std::string::npos);
    auto row = [&](const std::string& label) {
      // Searching from the heading finds the first such row in this sex's table. The reference has
      // a single variable, so the rest of the line is one number.
      const auto start = out.find(label, at) + label.size();
      return std::stod(out.substr(start, out.find('\n', start) - start));
    };
    const variable_reference::Statistics& s = ref.stats.at(group);
    EXPECT_EQ(row(" VALUES PRESENT"), s.present);
    EXPECT_EQ(row(" VALUES MISSING"), s.missing);
    // Five significant digits in print.
    EXPECT_NEAR(row(" MEAN          "), s.mean, 5e-5 * std::abs(s.mean));
    // Rounding to five digits moves a value by at most 5e-5 of itself: 1.23456 prints as 1.2346,
    // off by 0.00004 where about 0.00006 is allowed.
    EXPECT_NEAR(row(" STD DEVIATION "), s.standard_deviation, 5e-5 * s.standard_deviation);
    EXPECT_NEAR(row(" SKEWNESS      "), s.skewness, 5e-5 * std::abs(s.skewness));
    EXPECT_NEAR(row(" KURTOSIS      "), s.kurtosis, 5e-5 * std::abs(s.kurtosis));
    // Exact equality with the printed text requires reference values of no more than five
    // significant digits.
    EXPECT_EQ(row(" MINIMUM       "), s.minimum);
    EXPECT_EQ(row(" MEDIAN        "), s.median);
    EXPECT_EQ(row(" MAXIMUM       "), s.maximum);
  }
}
