/*
 * Runs build_simple_penetrance on a list of values and checks the matrix it builds, or the message
 * it prints when it refuses them. The fixture sets up one locus with two alleles, so a full 2 x 2
 * matrix takes 4 values and a symmetric one 3. Input goes in through cfg.simple_penetrance_values,
 * and results come back in cfg.simple_penetrance and the error argument.
 */
#include "host/input_data/simple_penetrance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {
struct SimplePenetrance : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    cfg.control_file = "study.ctl";
    run = std::make_unique<testing_support::RunFiles>("simple_penetrance");
    testing_support::build_study({.loci = {{"DISEASE", "A", {"1", "2"}}}});
    cfg.affected_number = 1;
  }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
};
}  // namespace

TEST_F(SimplePenetrance, FullAndSymmetricForms) {
  // Starting at 1 shows that a successful call sets error to 0 by itself.
  int32_t error = 1;
  cfg.simple_penetrance_values = {0.1, 0.2, 0.3, 0.4};  // row by row
  input_data::build_simple_penetrance(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cfg.simple_penetrance(1, 2), 0.2);
  EXPECT_EQ(cfg.simple_penetrance(2, 1), 0.3);
  cfg.simple_penetrance_values = {0.05, 0.5, 0.9};  // (1,1), (1,2), (2,2)
  input_data::build_simple_penetrance(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cfg.simple_penetrance(1, 1), 0.05);
  EXPECT_EQ(cfg.simple_penetrance(1, 2), 0.5);
  // In the symmetric form the single value 0.5 fills both (1,2) and (2,1).
  EXPECT_EQ(cfg.simple_penetrance(2, 1), 0.5);
  EXPECT_EQ(cfg.simple_penetrance(2, 2), 0.9);
}

TEST_F(SimplePenetrance, WrongCountOrRangeIsRefused) {
  const std::vector<std::pair<std::vector<double>, std::string>> cases = {
      {{0.1, 0.2}, " THE KEYWORD SIMPLE_PENETRANCE NEEDS 4 OR 3 VALUES FOR THE LOCUS DISEASE.\n"},
      {{0.1, 1.5, 0.2}, " THE VALUES OF THE KEYWORD SIMPLE_PENETRANCE MUST LIE BETWEEN 0 AND 1.\n"},
  };
  // run->output() holds the messages of both calls, so the expected text grows from case to case
  // and is compared once at the end.
  std::string expected;
  for (const auto& [values, line] : cases) {
    cfg.simple_penetrance_values = values;
    int32_t error = 0;
    input_data::build_simple_penetrance(error);
    EXPECT_EQ(error, 1);
    expected += "\n *** ERROR *** IN THE CONTROL FILE study.ctl\n" + line;
  }
  EXPECT_EQ(run->output(), expected);
  EXPECT_FALSE(cfg.simple_penetrance.allocated());
}
