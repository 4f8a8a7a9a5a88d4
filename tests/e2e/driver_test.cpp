// Runs the parlix binary on the control files of tests/data/driver, each in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/driver/";
const std::string banner = "\n                       WELCOME TO PARLIX, VERSION 12.8\n \n \n";
const std::string time_and_date =
    "\n\n TIME OF DAY   : [0-2][0-9]:[0-5][0-9]\n MONTH/DAY/YEAR: [01][0-9]/[0-3][0-9]/[0-9]{4}\n";

struct DriverTest : ScratchFolderTest {
  // Runs parlix with the arguments inside the scratch folder, after copying the fixtures named.
  BinaryOutcome parlix(const std::string& arguments, std::initializer_list<std::string> copied = {}) {
    copy_files(fixtures, dir, copied);
    return run_parlix(dir, arguments, ErrorStream::Apart);
  }
};

}  // namespace

TEST_F(DriverTest, CommandLine) {
  BinaryOutcome r = parlix("");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, " USAGE: parlix CONTROL_FILE\n");
  EXPECT_EQ(r.terminal, "");
  r = parlix("a.ctl b.ctl");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, " USAGE: parlix CONTROL_FILE\n");
  r = parlix("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.terminal, "parlix 12.8\n");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(DriverTest, ARunWritesBannerOutputAndSummaryFiles) {
  BinaryOutcome r = parlix("run.ctl", {"run.ctl"});
  // The run stops at its first error: the pedigree file does not exist.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal.substr(0, banner.size()), banner);
  EXPECT_NE(r.terminal.find(" *** ERROR *** THE PEDIGREE FILE family data.ped\n"), std::string::npos);
  EXPECT_TRUE(r.terminal.ends_with(" PARLIX TERMINATED!\n")) << r.terminal;
  // The output file: banner, time and date, the warnings of the control file, then the run's messages.
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(output.substr(0, banner.size()), banner);
  EXPECT_TRUE(std::regex_search(
      output, std::regex("^" + banner + time_and_date +
                         "\n \\*\\*\\* WARNING \\*\\*\\* THE KEYWORD MODEL IS GIVEN MORE THAN ONCE;\n"
                         " ITS LAST VALUE IS USED.\n\n \\*\\*\\* ERROR \\*\\*\\* THE PEDIGREE FILE family data.ped\n"
                         "[^]*\n PARLIX TERMINATED!\n$")))
      << output;
  // The summary file takes the output file's name with the extension ".sum".
  EXPECT_TRUE(fs::exists(dir / "run.sum"));
  // The new files of the option, created before the pedigree file is read, go with the failed run.
  EXPECT_FALSE(fs::exists(dir / "new.def"));
  EXPECT_FALSE(fs::exists(dir / "new.ped"));
}

TEST_F(DriverTest, AMissingNewFileNameStopsTheRunOnce) {
  BinaryOutcome r = parlix("no_new_files.ctl", {"no_new_files.ctl"});
  EXPECT_EQ(r.status, 1);
  // Without VERBOSE the terminal is told where the messages are.
  EXPECT_EQ(r.terminal, banner + "\n PARLIX TERMINATED! THE MESSAGES ARE IN THE OUTPUT FILE stopped.out\n");
  const std::string output = slurp(dir / "stopped.out");
  const std::string message =
      "\n *** ERROR *** THE CURRENT OPTION REQUIRES A NEW DEFINITION FILE NAME\n"
      " TO BE SPECIFIED IN THE CONTROL FILE.\n PARLIX TERMINATED!\n";
  EXPECT_TRUE(output.ends_with(message)) << output;
  EXPECT_EQ(output.find(" PARLIX TERMINATED!"), output.rfind(" PARLIX TERMINATED!")) << output;
}

TEST_F(DriverTest, AFaultyControlFileListsEveryFaultAndWritesNothing) {
  std::ofstream(dir / "keep.out") << "results of an earlier run\n";
  BinaryOutcome r = parlix("faulty.ctl", {"faulty.ctl"});
  EXPECT_EQ(r.status, 1);
  // Before the output file is open every message reaches the terminal, VERBOSE = F or not.
  EXPECT_EQ(r.terminal, slurp(fixtures + "faulty.expected"));
  EXPECT_EQ(slurp(dir / "keep.out"), "results of an earlier run\n");
  EXPECT_FALSE(fs::exists(dir / "keep.sum"));
  EXPECT_FALSE(fs::exists(dir / "parlix.out"));

  r = parlix("missing.ctl");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal, banner + "\n *** ERROR *** THE CONTROL FILE missing.ctl\n DOES NOT EXIST OR IS EMPTY.\n"
                            " PARLIX TERMINATED!\n");
}

TEST_F(DriverTest, AfterTheOutputFileIsOpenMessagesFollowVerbose) {
  BinaryOutcome r = parlix("quiet.ctl", {"quiet.ctl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal, banner + "\n PARLIX TERMINATED! THE MESSAGES ARE IN THE OUTPUT FILE quiet.out\n");
  const std::string output = slurp(dir / "quiet.out");
  EXPECT_NE(output.find(" *** ERROR *** THE PEDIGREE FILE family.ped\n"), std::string::npos) << output;
  EXPECT_TRUE(output.ends_with(" PARLIX TERMINATED!\n")) << output;
  EXPECT_TRUE(fs::exists(dir / "quiet.tables"));
}

TEST_F(DriverTest, AnOutputFileThatCannotBeOpened) {
  BinaryOutcome r = parlix("nowhere.ctl", {"nowhere.ctl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal, banner + "\n *** ERROR *** PARLIX CANNOT OPEN THE OUTPUT FILE no/such/folder/run.out\n"
                            " PARLIX TERMINATED!\n");
}
