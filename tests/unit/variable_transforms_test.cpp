/*
 * Runs transform_variables on small studies and compares the values it leaves in the shared data,
 * the error flag and the captured messages with what is expected. A test builds the study, which
 * starts a fresh configuration, then sets any switches, registers transforms by keyword and
 * variable number, and makes the call. Because the transforms overwrite the persons' values, a
 * test that tries several keywords builds the study anew for each. Most expected values are worked
 * by hand; the rest come from the numpy/scipy reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "input/variable_transforms.h"
#include "variable_reference.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;

namespace {

constexpr double absent = 1.0e20;

// One variable, persons 11, 12, ... of pedigree P1 (1 copy), alternately female and male.
void one_variable(const std::vector<double>& values) {
  std::vector<testing_support::Person> persons;
  for (std::size_t i = 0; i < values.size(); ++i)
    persons.push_back({"P1", std::to_string(11 + i), "0", "0", i % 2 == 0 ? "F" : "M", "", {}, {values[i]}});
  testing_support::fresh_configuration();
  testing_support::build_study({.variables = testing_support::variables(1), .persons = persons});
}

struct TransformsTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  int32_t error = 0;
  void SetUp() override { run = std::make_unique<testing_support::RunFiles>("variable_transforms"); }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
  // Applies one transform to the values and returns the values afterwards.
  std::vector<double> apply(const std::string& keyword, const std::vector<double>& values, double parameter = 0.0) {
    // Building comes first because it starts a fresh configuration and replaces the values an
    // earlier call has already transformed.
    one_variable(values);
    testing_support::add_transform(keyword, 1, parameter);
    transform_variables(error);
    return testing_support::values_of(1);
  }
};

}  // namespace

TEST_F(TransformsTest, ThresholdsGiveOneAtTheThresholdUnderBothKeywords) {
  // Both indicators include the threshold itself, so 2.5 gives 1 under either keyword and the two
  // columns are not complements of each other. A missing value stays missing.
  struct Case {
    std::string keyword;
    std::vector<double> expected;
  } cases[] = {
      {"ABOVE_THRESHOLD", {0.0, 1.0, 1.0, absent}},
      {"BELOW_THRESHOLD", {1.0, 1.0, 0.0, absent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    one_variable({1.0, 2.5, 4.0, absent});
    cfg.indicator_threshold = 2.5;
    testing_support::add_transform(c.keyword, 1);
    transform_variables(error);
    EXPECT_EQ(testing_support::values_of(1), c.expected);
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(run->output(), "");
}

TEST_F(TransformsTest, LogReportsTheZeroAndKeepsIt) {
  // The first two zeros differ in origin: person 11's is the untouched input, which has no
  // logarithm, while person 12's is the logarithm of 1. Comparing the whole output below also
  // proves that nobody else is reported.
  EXPECT_EQ(apply("LOG", {0.0, 1.0, std::exp(1.0), absent}), (std::vector<double>{0.0, 0.0, 1.0, absent}));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(run->output(),
            "\n *** ERROR *** PERSON 11 IN PEDIGREE P1\n HAS AN OUT OF RANGE VALUE\n"
            " IN TRANSFORMING QUANTITATIVE VARIABLE V1\n.\n");
}

TEST_F(TransformsTest, PowerReportsNegativeValuesInsteadOfSquaringThem) {
  EXPECT_EQ(apply("POWER", {3.0, -2.0, 0.5, absent}, 2.0), (std::vector<double>{9.0, -2.0, 0.25, absent}));
  EXPECT_EQ(error, 1);
  EXPECT_NE(run->output().find(" *** ERROR *** PERSON 12 IN PEDIGREE P1\n"), std::string::npos);
  EXPECT_EQ(run->output().find("PERSON 11"), std::string::npos);
}

TEST_F(TransformsTest, StandardizeOfAConstantCentresWithoutDividing) {
  // The mean is 4 and the deviation 0, so dividing would give 0 / 0, which is not a number and
  // equals nothing. Only the centring is applied, leaving 0.
  EXPECT_EQ(apply("STANDARDIZE", {4.0, 4.0, absent, 4.0}), (std::vector<double>{0.0, 0.0, absent, 0.0}));
  EXPECT_EQ(error, 0);
}

TEST_F(TransformsTest, LowerCaseAndUnknownKeywordsDoNothing) {
  for (const char* keyword : {"log", "Rank", "SQUARE", ""}) {
    SCOPED_TRACE(keyword);
    // The values would betray a keyword that was accepted after all: a logarithm would report the
    // 0, and ranking would turn 0 and 2 into 1 and 2.
    EXPECT_EQ(apply(keyword, {0.0, 2.0, absent}), (std::vector<double>{0.0, 2.0, absent}));
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(run->output(), "");
}

TEST_F(TransformsTest, EntriesComposeInOrder) {
  one_variable({std::exp(1.0), std::exp(2.0), std::exp(3.0)});
  testing_support::add_transform("LOG", 1);
  testing_support::add_transform("STANDARDIZE", 1);
  transform_variables(error);
  // The logarithms are 1, 2 and 3, with mean 2 and deviation sqrt((1 + 0 + 1) / 2) = 1. In the
  // reverse order LOG would meet negative values, as the first two lie below the mean of the raw
  // data, and leave them unchanged.
  const std::vector<double> expected{-1.0, 0.0, 1.0};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(variable_reference::close(testing_support::values_of(1)[i], expected[i]));
}

TEST_F(TransformsTest, RankTakesTheRankOfEachPersonsFirstCopy) {
  // 5, 3, 5 with the last two in a pedigree of 2 copies: entries 5, 3, 3, 5, 5 ranked 3, 1, 2, 4, 5.
  // The person of the 0-copy pedigree has no entry, so no rank: it becomes missing, wherever it
  // stands (before the others here; last in the reference data, past the end of the ranks).
  testing_support::fresh_configuration();
  testing_support::build_study({.variables = testing_support::variables(1),
                                .persons = {{"P0", "01", "0", "0", "M", "", {}, {4.0}},
                                            {"P1", "11", "0", "0", "F", "", {}, {5.0}},
                                            {"P2", "21", "0", "0", "M", "", {}, {3.0}},
                                            {"P2", "22", "0", "0", "F", "", {}, {5.0}},
                                            {"P2", "23", "0", "0", "M"}},
                                .pedigrees = {{"P0", 0}, {"P1"}, {"P2", 2}}});
  testing_support::add_transform("RANK", 1);
  transform_variables(error);
  // Ties take successive ranks in order of entry and are not averaged: the two 3s rank 1 and 2,
  // not 1.5 each. Person 23 has no value and stays missing.
  EXPECT_EQ(testing_support::values_of(1), (std::vector<double>{absent, 3.0, 1.0, 4.0, absent}));
  EXPECT_EQ(error, 0);
}

TEST_F(TransformsTest, IndicatorFollowsTheAffectionStatus) {
  // The result depends on the affection text and not on the variable's old value: person 12 has no
  // value but matches a designator and gets 1, and the 7 of person 13 becomes 0. A blank text
  // gives a missing value, unless everyone counts as affected, when person 14 gets 1 as well.
  struct Case {
    std::string name;
    int32_t affected_number;
    int32_t all_affected;
    std::vector<double> expected;
  } cases[] = {
      // Designators "A" and "2"; texts "A", "2", "1" and blank.
      {"affection column", 1, 0, {1.0, 1.0, 0.0, absent}},
      {"everyone affected", 0, 1, {1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::fresh_configuration();
    testing_support::build_study({.loci = testing_support::columns(1),
                                  .variables = testing_support::variables(1),
                                  .persons = {{"P1", "11", "0", "0", "F", "", {"A"}, {7.0}},
                                              {"P1", "12", "0", "0", "M", "", {"2"}},
                                              {"P1", "13", "0", "0", "F", "", {"1"}, {7.0}},
                                              {"P1", "14", "0", "0", "M", "", {""}}}});
    cfg.affected_number = c.affected_number;
    cfg.all_affected = c.all_affected;
    cfg.affected_designator(1) = "A";
    cfg.affected_designator(2) = "2";
    testing_support::add_transform("INDICATOR", 1);
    transform_variables(error);
    EXPECT_EQ(testing_support::values_of(1), c.expected);
  }
  EXPECT_EQ(error, 0);
}

TEST_F(TransformsTest, IndicatorWithoutAffectionIsReportedAndSkipped) {
  one_variable({7.0, absent});
  sd.variable(1).name = "LIABILITY";
  testing_support::add_transform("INDICATOR", 1);
  testing_support::add_transform("POWER", 1, 2.0);
  transform_variables(error);
  // The refused INDICATOR leaves the 7 alone and does not stop the list, so POWER still makes it
  // 49. Its success does not clear the error raised before it.
  EXPECT_EQ(testing_support::values_of(1), (std::vector<double>{49.0, absent}));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(run->output(),
            "\n *** ERROR *** YOU CANNOT TRANSFORM LIABILITY\n"
            " TO AN INDICATOR VARIABLE WITHOUT DEFINING AFFECTION STATUS.\n");
}

// STANDARDIZE, DEGENDER and RANK against numpy/scipy on the copy-expanded values.
TEST_F(TransformsTest, StandardizeDegenderAndRankAgreeWithTheReference) {
  for (const char* keyword : {"STANDARDIZE", "DEGENDER", "RANK"}) {
    SCOPED_TRACE(keyword);
    const variable_reference::Reference ref = variable_reference::load_and_build();
    std::string lower(keyword);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The reference file names its result rows in lower case, whereas the transforms accept upper
    // case only, so the keyword is converted for the lookup.
    const std::vector<double>& expected = ref.results.at(lower);
    testing_support::add_transform(keyword, 1);
    transform_variables(error);
    const std::vector<double> actual = testing_support::values_of(1);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_TRUE(variable_reference::close(actual[i], expected[i]));
    }
  }
  EXPECT_EQ(error, 0);
}

TEST_F(TransformsTest, DegenderGivesEachSexMeanZeroAndDeviationOne) {
  variable_reference::load_and_build();
  testing_support::add_transform("DEGENDER", 1);
  transform_variables(error);
  for (const char* sex : {"F", "M"}) {
    SCOPED_TRACE(sex);
    double n = 0, sum = 0, squares = 0;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const person_type& who = sd.person(i);
      const double x = who.variable_value(1);
      // Missing values must be left out, as a single 1e20 would swamp the sums.
      if (!(who.sex == sex) || x >= absent) continue;
      // Weighting stands in for repeating the person: a value of 3 in a pedigree of 2 copies adds
      // 2 to n, 6 to sum and 18 to squares.
      const double copies = sd.pedigree_copies(who.pedigree);
      n += copies;
      sum += copies * x;
      squares += copies * x * x;
    }
    EXPECT_TRUE(variable_reference::close(sum / n, 0.0));
    // This is the sample variance with divisor n - 1: for -1, 0 and 1 it is (2 - 0) / 2 = 1.
    // Dividing by n would give 2 / 3.
    EXPECT_TRUE(variable_reference::close((squares - sum * sum / n) / (n - 1.0), 1.0));
  }
}
