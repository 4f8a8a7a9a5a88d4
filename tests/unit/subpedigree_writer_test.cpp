/*
 * Checks how the parts of a split pedigree get their labels and names, and when the writer has to
 * stop. A part number becomes a letter label, the label and the pedigree name join into a
 * fixed-width name, and a register of claimed names refuses one that two pedigrees would share.
 * The fixture resets the shared configuration and study data around each naming test, because the
 * refusals leave stop_program set there.
 */
#include "support/subpedigree_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using namespace parlix::testing_support;

namespace {

TEST(SubpedigreeLabel, RunsThroughOneTwoAndThreeCharacterLabels) {
  // The cases sit on the edges of the numbering: 26 one-letter labels, then 26 * 26 = 676
  // two-letter ones up to 702. Each first letter then takes 702 labels, 26 with an underscore in
  // the middle and 676 without, so A runs from 703 to 1404 and Z ends at 702 + 26 * 702 = 18954.
  const struct {
    int32_t k;
    const char* label;
  } cases[] = {{1, "A"},      {26, "Z"},     {27, "AA"},   {52, "AZ"},   {53, "BA"},   {702, "ZZ"},
               {703, "A_A"},  {728, "A_Z"},  {729, "AAA"}, {1404, "AZZ"}, {1405, "B_A"}, {18954, "ZZZ"}};
  for (const auto& c : cases) EXPECT_EQ(subpedigree_label(c.k), c.label) << c.k;
}

TEST(SubpedigreeLabel, EveryPartOfAPedigreeGetsItsOwnLabel) {
  std::set<std::string> seen;
  for (int32_t k = 1; k <= max_subpedigree_parts; ++k) seen.insert(subpedigree_label(k));
  // A set drops duplicates, so its size reaches the number of parts only if no label repeats.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(max_subpedigree_parts));
}

struct WrittenPedigreeNames : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    files = std::make_unique<RunFiles>("subpedigree_names");
    cfg.pedigrees = 3;
    sd.pedigree_summary.allocate(3);
  }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
};

TEST_F(WrittenPedigreeNames, GeneratedNamesLoseTheLeadingZerosOfTheirNumber) {
  // At least one digit stays, so 0000 becomes 0, and a name without the PED# prefix keeps its
  // zeros.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"PED#0012", "PED#12"}, {"PED#0000", "PED#0"},   {"PED#0102", "PED#102"},
               {"PED#1000", "PED#1000"}, {"PED#0001", "PED#1"}, {"FAM0012", "FAM0012"}};
  for (const auto& c : cases) {
    sd.pedigree_summary(1).name = c.before;
    normalize_pedigree_name(1);
    EXPECT_EQ(sd.pedigree_summary(1).name.trim(), c.after) << c.before;
  }
}

TEST_F(WrittenPedigreeNames, SubpedigreeNamesAreCutToElevenCharacters) {
  EXPECT_EQ(subpedigree_name("A", PedigreeName("FAM1")).view(), "A:FAM1     ");
  // Label, colon and name come to 3 + 1 + 8 = 12 characters, so the final 2 is lost.
  EXPECT_EQ(subpedigree_name("A_A", PedigreeName("FAMILY12")).view(), "A_A:FAMILY1");
  EXPECT_EQ(subpedigree_name("PAB", PedigreeName("FAMILY12")).view(), "PAB:FAMILY1");
}

TEST_F(WrittenPedigreeNames, ARepeatedNameInOneFileStopsTheWriter) {
  sd.pedigree_summary(1).name = "FAMILY12";
  sd.pedigree_summary(2).name = "FAMILY13";
  NewPedigreeNames names;
  EXPECT_TRUE(names.claim(subpedigree_name("A_A", sd.pedigree_summary(1).name), 1));
  EXPECT_TRUE(names.claim(subpedigree_name("B_A", sd.pedigree_summary(1).name), 1));
  EXPECT_EQ(sd.run_status.stop_program, 0);
  // FAMILY12 and FAMILY13 differ only in the character that the cut removes, so both give
  // A_A:FAMILY1.
  EXPECT_FALSE(names.claim(subpedigree_name("A_A", sd.pedigree_summary(2).name), 2));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  const std::string out = files->output();
  EXPECT_NE(out.find("BOTH BE NAMED A_A:FAMILY1"), std::string::npos) << out;
  EXPECT_NE(out.find("FROM PEDIGREE FAMILY12 AND ONE FROM PEDIGREE FAMILY13"), std::string::npos) << out;
}

TEST_F(WrittenPedigreeNames, MorePartsThanLabelsStopTheWriter) {
  sd.pedigree_summary(1).name = "BIG";
  EXPECT_TRUE(parts_can_be_labelled(1, max_subpedigree_parts));
  EXPECT_EQ(sd.run_status.stop_program, 0);
  EXPECT_FALSE(parts_can_be_labelled(1, max_subpedigree_parts + 1));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_NE(files->output().find("PEDIGREE BIG FALLS INTO 18955 PARTS"), std::string::npos);
}

}  // namespace
