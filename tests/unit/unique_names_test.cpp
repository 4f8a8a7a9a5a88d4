/*
 * Checks how short names that coincide once cut to 8 characters are replaced by names built from a
 * record's index, for variables and for model loci. Each test fills the shared configuration
 * record and `sd` by hand, calls a function of data_readers, then compares the short names, the
 * error code or the text the run wrote. Since all of this state is global, the fixture resets it
 * before and after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/unique_names.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

struct UniqueNamesTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    run = std::make_unique<testing_support::RunFiles>("unique_names");
    cfg.verbose = 0;
  }
  void TearDown() override {
    run.reset();
    io::close_all();
    reset_shared_data();
    reset_constants();
  }
  std::string output() { return run->output(); }
  // Variable records with the given full names; the short names are their first 8 characters.
  void variables(const std::vector<std::string>& names) {
    cfg.variables = static_cast<int32_t>(names.size());
    sd.variable.allocate(cfg.variables);
    for (int32_t i = 1; i <= cfg.variables; ++i) {
      sd.variable(i).name = names[i - 1];
      // The short field cuts the full name: AGE_AT_ONSET_1 and AGE_AT_ONSET_2 both become
      // AGE_AT_O, which is the collision the tests rely on.
      sd.variable(i).short_name = sd.variable(i).name;
    }
  }
  std::vector<std::string> short_names() {
    std::vector<std::string> s;
    for (int32_t i = 1; i <= cfg.variables; ++i) s.push_back(sd.variable(i).short_name.str());
    return s;
  }
};

}  // namespace

TEST_F(UniqueNamesTest, EveryMemberOfACollidingGroupIsRenamedByItsIndex) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> short_names;
  };
  const std::vector<Case> cases = {
      // Records already in sorted order: A, B, B, B, C.
      {{"A", "BBBBBBBB1", "BBBBBBBB2", "BBBBBBBB3", "C"}, {"A", "VAR#0002", "VAR#0003", "VAR#0004", "C"}},
      // The last two in sorted order collide: the second is renamed after the walk.
      {{"ZZZZZZZZ2", "A", "ZZZZZZZZ1"}, {"VAR#0001", "A", "VAR#0003"}},
      // Interleaved groups.
      {{"XXXXXXXXa", "AGE", "XXXXXXXXb", "WEIGHT", "AGE_AT_ONSET_2"},
       {"VAR#0001", "AGE", "VAR#0003", "WEIGHT", "AGE_AT_O"}},
      {{"AGE_AT_ONSET_1", "AGE_AT_ONSET_2"}, {"VAR#0001", "VAR#0002"}},
      // Nothing collides, or nothing to compare.
      {{"B", "A", "C"}, {"B", "A", "C"}},
      {{"ONLY"}, {"ONLY"}},
  };
  for (const Case& c : cases) {
    variables(c.names);
    // Starting from -1 shows that the call itself sets 0 on success.
    int32_t error = -1;
    data_readers::unique_variable_names(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(short_names(), c.short_names) << c.names[0];
    // Only the short names may change; the full names must come through untouched.
    for (int32_t i = 1; i <= cfg.variables; ++i) EXPECT_TRUE(sd.variable(i).name == c.names[i - 1]);
  }
  EXPECT_EQ(output(), "");
}

TEST_F(UniqueNamesTest, ADuplicateFullNameIsAnErrorAndRenamesNothing) {
  // HEIGHT_1 occurs twice as a full name, while records 2 and 4 merely share the short name
  // AGE_AT_O. Those two would otherwise become VAR#0002 and VAR#0004, so their unchanged names
  // show that the error prevents every renaming.
  variables({"HEIGHT_1", "AGE_AT_ONSET_1", "HEIGHT_1", "AGE_AT_ONSET_2"});
  int32_t error = 0;
  data_readers::unique_variable_names(error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(short_names(), (std::vector<std::string>{"HEIGHT_1", "AGE_AT_O", "HEIGHT_1", "AGE_AT_O"}));
  EXPECT_EQ(output(), "\n *** ERROR *** A VARIABLE NAMED HEIGHT_1\n IS PRESENT MORE THAN ONCE IN THE VARIABLE LIST.\n");
}

TEST_F(UniqueNamesTest, IndexTenThousandDoesNotFitTheVariableField) {
  std::vector<std::string> names;
  // V1 to V10000 have at most 6 characters, so none is cut and the pair set below is the only
  // collision.
  for (int i = 1; i <= 10000; ++i) names.push_back("V" + std::to_string(i));
  // The vector counts from 0 and the records from 1: these two entries are records 9999 and 10000,
  // both cut to SAMESHOR.
  names[9998] = "SAMESHORT1";
  names[9999] = "SAMESHORT2";
  variables(names);
  int32_t error = -1;
  data_readers::unique_variable_names(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sd.variable(9998).short_name.str(), "V9998");
  EXPECT_EQ(sd.variable(9999).short_name.str(), "VAR#9999");
  // Four digits follow VAR#, so 10000 fills the field with asterisks, yet the call still reports
  // error 0.
  EXPECT_EQ(sd.variable(10000).short_name.str(), "VAR#****");
}

TEST_F(UniqueNamesTest, ModelLociAreRenamedByTheirLocusIndex) {
  sd.locus.allocate(12);
  for (int32_t i = 1; i <= 12; ++i) sd.locus(i).short_name = "LOC" + std::to_string(i);
  sd.locus(5).short_name = "D1S243";
  sd.locus(9).short_name = "D1S243";
  sd.locus(12).short_name = "D1S243";  // not a model locus: keeps its name
  sd.locus(2).short_name = "ABO";
  cfg.model_loci = 3;
  cfg.model_locus.allocate(3);
  // The list holds locus indices, here out of order. The new name comes from the index and not
  // from the place in the list: locus 9 stands first and becomes L#000009.
  cfg.model_locus(1) = 9;
  cfg.model_locus(2) = 2;
  cfg.model_locus(3) = 5;
  int32_t error = -1;
  data_readers::unique_locus_names(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sd.locus(5).short_name.str(), "L#000005");
  EXPECT_EQ(sd.locus(9).short_name.str(), "L#000009");
  EXPECT_EQ(sd.locus(2).short_name.str(), "ABO");
  EXPECT_EQ(sd.locus(12).short_name.str(), "D1S243");
  EXPECT_EQ(output(), "");

  // A single model locus is never renamed.
  cfg.model_loci = 1;
  // Locus 12 still has its original name, D1S243, and as the only entry considered it has nothing
  // to collide with.
  cfg.model_locus(1) = 12;
  data_readers::unique_locus_names(error);
  EXPECT_EQ(sd.locus(12).short_name.str(), "D1S243");
}

TEST_F(UniqueNamesTest, ReplacementNamesOverTheIndexRanges) {
  // The index is padded with zeros to six digits after L#. A seventh digit takes the place of #,
  // an eighth that of L, and nine digits no longer fit the 8 characters, which gives asterisks.
  const std::vector<std::pair<int64_t, std::string>> loci = {
      {1, "L#000001"},         {12, "L#000012"},        {999999, "L#999999"},    {1000000, "L1000000"},
      {1234567, "L1234567"},   {9999999, "L9999999"},   {10000000, "10000000"},  {12345678, "12345678"},
      {99999999, "99999999"},  {100000000, "********"},
  };
  for (const auto& [index, name] : loci) EXPECT_EQ(data_readers::locus_index_name(index).str(), name) << index;
  const std::vector<std::pair<int64_t, std::string>> vars = {
      {1, "VAR#0001"}, {3, "VAR#0003"}, {9999, "VAR#9999"}, {10000, "VAR#****"}};
  for (const auto& [index, name] : vars) EXPECT_EQ(data_readers::variable_index_name(index).str(), name) << index;
}
