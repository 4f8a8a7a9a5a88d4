// Runs the parlix binary on the pedigree fixtures of tests/data/pedigree: the whole reader with
// its listing on the standard study (option 16), the new pedigree file it writes read back, and
// the errors of the completion stage.
//
// standard.out is the output file of `parlix standard.ctl` run in a copy of standard.ctl,
// standard.def and standard.ped, with its time and date lines replaced by
// " TIME OF DAY   : hh:mm" and " MONTH/DAY/YEAR: mm/dd/yyyy". After a deliberate change of the
// listing, regenerate it with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source pedigree_reader_test
// and review the difference before checking it in.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/pedigree/";

std::string mask_time_and_date(const std::string& text) {
  const std::regex time(" TIME OF DAY   : [0-2][0-9]:[0-5][0-9]\n");
  const std::regex date(" MONTH/DAY/YEAR: [01][0-9]/[0-3][0-9]/[0-9]{4}\n");
  return std::regex_replace(std::regex_replace(text, time, " TIME OF DAY   : hh:mm\n"), date,
                            " MONTH/DAY/YEAR: mm/dd/yyyy\n");
}

// The output from the first pedigree heading to the end: the person listing, the totals, the
// tallies and the statistics.
std::string from_first_pedigree(const std::string& output) { return from_marker(output, " PEDIGREE NUMBER 1 "); }

struct PedigreeRun : ScratchFolderTest {
  void SetUp() override {
    copy_files(fixtures, dir, {"standard.ctl", "standard_again.ctl", "standard.def", "standard.ped"});
    fs::create_directories(dir / "completion");
    copy_files(fixtures + "completion", dir / "completion",
               {"cycle.ctl", "cycle.ped", "duplicates.ctl", "duplicates.ped"});
  }
  // Runs parlix on the control file in the given folder of the scratch copy.
  BinaryOutcome parlix(const std::string& control, const std::string& folder = ".") {
    return run_parlix(dir / folder, control);
  }
};

}  // namespace

TEST_F(PedigreeRun, StandardStudyListingAndRoundTrip) {
  const BinaryOutcome first = parlix("standard.ctl");
  EXPECT_EQ(first.status, 0) << first.terminal;
  const std::string output = slurp(dir / "run.out");
  expect_golden(mask_time_and_date(output), fixtures + "standard.out");

  // The new pedigree file reads back into the same persons, tallies and statistics.
  ASSERT_TRUE(fs::exists(dir / "standard_new.ped"));
  const BinaryOutcome again = parlix("standard_again.ctl");
  EXPECT_EQ(again.status, 0) << again.terminal;
  const std::string listing = from_first_pedigree(output);
  ASSERT_NE(listing, "");
  EXPECT_EQ(from_first_pedigree(slurp(dir / "again.out")), listing);
  EXPECT_EQ(slurp(dir / "again_new.ped"), slurp(dir / "standard_new.ped"));

  // The new definition file declares what the new pedigree file holds: the two read back together
  // into the same pedigrees and persons, and write the same two files again. (The listing may show
  // an unordered genotype of a locus whose alleles came from the data, such as 14/12, in the
  // canonical order of the declared alleles, 12/14.)
  const std::string definitions = slurp(dir / "standard_new.def");
  ASSERT_NE(definitions, "");
  const BinaryOutcome both =
      run_control(dir, "both.ctl",
                  "OPTION = 16\nECHO = 2\nVERBOSE = NO\nLOCUS_FILE = standard_new.def\n"
                  "PEDIGREE_FILE = standard_new.ped\nREAD_PEDIGREE_COPIES = YES\nOUTPUT_FILE = both.out\n"
                  "NEW_PED_FILE = both_new.ped\nNEW_DEF_FILE = both_new.def\n");
  EXPECT_EQ(both.status, 0) << both.terminal;
  const auto totals = [](const std::string& out) { return from_marker(out, " TOTALS:").substr(0, 160); };
  EXPECT_EQ(totals(slurp(dir / "both.out")), totals(output));
  EXPECT_EQ(slurp(dir / "both_new.ped"), slurp(dir / "standard_new.ped"));
  EXPECT_EQ(slurp(dir / "both_new.def"), definitions);
}

TEST_F(PedigreeRun, ACycleOfDescentIsReportedAndLaterPedigreesStillChecked) {
  const BinaryOutcome r = parlix("cycle.ctl", "completion");
  EXPECT_EQ(r.status, 1);
  const std::string messages =
      "\n *** ERROR *** SOMEONE NEAR INDIVIDUAL NAMED B\n IN PEDIGREE NAMED LOOP\n IS HIS/HER OWN ANCESTOR.\n \n"
      "\n *** ERROR *** INDIVIDUAL NAMED Q\n IN PEDIGREE NAMED LAST\n IN LINE 9 OF THE PEDIGREE FILE cycle.ped\n HAS ILLEGAL SEX CODE: U\n \n"
      "\n PARLIX TERMINATED!\n";
  EXPECT_EQ(after_date(slurp(dir / "completion" / "cycle.out")), messages);
  // With VERBOSE the data errors reach the terminal too.
  EXPECT_TRUE(r.terminal.ends_with(messages)) << r.terminal;
}

TEST_F(PedigreeRun, DuplicateNamesEndTheReadingBeforeTheFamilies) {
  const BinaryOutcome r = parlix("duplicates.ctl", "completion");
  EXPECT_EQ(r.status, 1);
  const std::string name_errors =
      "\n *** ERROR *** TWO PEDIGREES IN THE PEDIGREE FILE SHARE THE NAME SAME.\n"
      "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED TRIO\n SHARE THE NAME X.\n"
      "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED TRIO\n SHARE THE NAME X.\n";
  // With VERBOSE every error also reaches the terminal.
  EXPECT_NE(r.terminal.find(name_errors + "\n PARLIX TERMINATED!\n"), std::string::npos) << r.terminal;
  EXPECT_NE(r.terminal.find("ILLEGAL SEX CODE"), std::string::npos);
  const std::string output = slurp(dir / "completion" / "duplicates.out");
  // The error of the checks comes first, the name errors end the reading.
  const std::size_t checks_error = output.find(" HAS ILLEGAL SEX CODE: U\n");
  ASSERT_NE(checks_error, std::string::npos) << output;
  EXPECT_TRUE(output.ends_with(name_errors + "\n PARLIX TERMINATED!\n")) << output;
  EXPECT_LT(checks_error, output.find(name_errors));
  // No totals: the reading returned before families were built.
  EXPECT_EQ(output.find(" TOTALS:"), std::string::npos);
}
