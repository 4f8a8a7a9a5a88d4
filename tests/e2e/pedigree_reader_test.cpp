// Runs the parlix binary on the pedigree fixtures of tests/data/pedigree: the whole reader with
// its listing on the standard study (option 16), the new pedigree file it writes read back, and
// the errors of the completion stage.
//
// standard.out is the output file of `parlix standard.ctl` run in a copy of standard.ctl,
// standard.def and standard.ped, with its time and date lines replaced by
// " TIME OF DAY   : hh:mm" and " MONTH/DAY/YEAR: mm/dd/yyyy". After a deliberate change of the
// listing, regenerate it with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/e2e_pedigree_reader_test
// and review the difference before checking it in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/pedigree/";
const std::string binary = std::string(PARLIX_BIN_DIR) + "/parlix";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string mask_time_and_date(const std::string& text) {
  const std::regex time(" TIME OF DAY   : [0-2][0-9]:[0-5][0-9]\n");
  const std::regex date(" MONTH/DAY/YEAR: [01][0-9]/[0-3][0-9]/[0-9]{4}\n");
  return std::regex_replace(std::regex_replace(text, time, " TIME OF DAY   : hh:mm\n"), date,
                            " MONTH/DAY/YEAR: mm/dd/yyyy\n");
}

// The output from the first pedigree heading to the end: the person listing, the totals, the
// tallies and the statistics.
std::string from_first_pedigree(const std::string& output) {
  const std::size_t at = output.find(" PEDIGREE NUMBER 1 ");
  return at == std::string::npos ? "" : output.substr(at);
}

// What the run wrote after its time and date lines.
std::string after_date(const std::string& output) {
  const std::size_t at = output.find(" MONTH/DAY/YEAR: ");
  return at == std::string::npos ? "" : output.substr(output.find('\n', at) + 1);
}

struct Outcome {
  int status;
  std::string terminal;
};

struct PedigreeRun : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) /
                 (std::string("pedigree_run_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "completion");
    for (const char* f : {"standard.ctl", "standard_again.ctl", "standard.def", "standard.ped"})
      fs::copy_file(fixtures + f, dir / f);
    for (const char* f : {"cycle.ctl", "cycle.ped", "duplicates.ctl", "duplicates.ped"})
      fs::copy_file(fixtures + "completion/" + f, dir / "completion" / f);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs parlix on the control file in the given folder of the scratch copy.
  Outcome parlix(const std::string& control, const std::string& folder = ".") {
    const fs::path where = dir / folder;
    const std::string command =
        "cd '" + where.string() + "' && '" + binary + "' " + control + " >terminal.txt 2>&1";
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(where / "terminal.txt")};
    fs::remove(where / "terminal.txt");
    return r;
  }
};

}  // namespace

TEST_F(PedigreeRun, StandardStudyListingAndRoundTrip) {
  const Outcome first = parlix("standard.ctl");
  EXPECT_EQ(first.status, 0) << first.terminal;
  const std::string output = slurp(dir / "run.out");
  parlix::testing_support::expect_golden(mask_time_and_date(output), fixtures + "standard.out");

  // The new pedigree file reads back into the same persons, tallies and statistics.
  ASSERT_TRUE(fs::exists(dir / "standard_new.ped"));
  const Outcome again = parlix("standard_again.ctl");
  EXPECT_EQ(again.status, 0) << again.terminal;
  const std::string listing = from_first_pedigree(output);
  ASSERT_NE(listing, "");
  EXPECT_EQ(from_first_pedigree(slurp(dir / "again.out")), listing);
  EXPECT_EQ(slurp(dir / "again_new.ped"), slurp(dir / "standard_new.ped"));
}

TEST_F(PedigreeRun, ACycleOfDescentIsReportedAndLaterPedigreesStillChecked) {
  const Outcome r = parlix("cycle.ctl", "completion");
  EXPECT_EQ(r.status, 1);
  // The data errors go to the output file only.
  EXPECT_EQ(r.terminal.find("ANCESTOR"), std::string::npos) << r.terminal;
  EXPECT_EQ(after_date(slurp(dir / "completion" / "cycle.out")),
            "\n *** ERROR *** SOMEONE NEAR INDIVIDUAL NAMED B\n IN PEDIGREE NAMED LOOP\n IS HIS/HER OWN ANCESTOR.\n \n"
            "\n *** ERROR *** INDIVIDUAL NAMED Q\n IN PEDIGREE NAMED LAST\n HAS ILLEGAL SEX CODE: U\n \n"
            "\n PARLIX TERMINATED!\n");
}

TEST_F(PedigreeRun, DuplicateNamesEndTheReadingBeforeTheFamilies) {
  const Outcome r = parlix("duplicates.ctl", "completion");
  EXPECT_EQ(r.status, 1);
  const std::string name_errors =
      "\n *** ERROR *** TWO PEDIGREES IN THE PEDIGREE FILE SHARE THE NAME SAME.\n"
      "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED TRIO\n SHARE THE NAME X.\n"
      "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED TRIO\n SHARE THE NAME X.\n";
  // With VERBOSE the name errors also reach the terminal; the error of the checks does not.
  EXPECT_NE(r.terminal.find(name_errors + "\n PARLIX TERMINATED!\n"), std::string::npos) << r.terminal;
  EXPECT_EQ(r.terminal.find("ILLEGAL SEX CODE"), std::string::npos);
  const std::string output = slurp(dir / "completion" / "duplicates.out");
  // The error of the checks comes first, the name errors end the reading.
  const std::size_t checks_error = output.find(" HAS ILLEGAL SEX CODE: U\n");
  ASSERT_NE(checks_error, std::string::npos) << output;
  EXPECT_TRUE(output.ends_with(name_errors + "\n PARLIX TERMINATED!\n")) << output;
  EXPECT_LT(checks_error, output.find(name_errors));
  // No totals: the reading returned before families were built.
  EXPECT_EQ(output.find(" TOTALS:"), std::string::npos);
}
