/*
 * Checks the start banner and the reopening of the six new files for appending. The fixture starts
 * each test from reset constants and its own run files, and afterwards disconnects the units and
 * deletes what the test created. The tests let new_files() set the file names in the configuration
 * and decide which files exist, then call the reader and look at three places: the terminal text,
 * the run's output file, and which units are connected. File contents are read back only once the
 * units are closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/banner.h"
#include "input/new_files.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::RunFiles;
using parlix::testing_support::slurp;

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the code
// under test opens the file. Binary mode keeps line ends as written.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string banner = "\n                       WELCOME TO PARLIX, VERSION 12.8\n \n \n";

struct BannerTest : ::testing::Test {
  // A path prefix rather than a directory: the test's name is part of it, so two tests of this
  // fixture do not share files.
  std::string dir = ::testing::TempDir() + "banner_test_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  // Held by pointer so that it can be created after the constants are reset and released before
  // the remaining units are closed.
  std::unique_ptr<RunFiles> run;
  std::vector<std::string> files;
  void SetUp() override {
    reset_constants();
    run = std::make_unique<RunFiles>("banner_test");
  }
  void TearDown() override {
    run.reset();
    io::close_all();
    // A path appears once per new_files() call, so later removals of the same path fail and are
    // ignored.
    for (const std::string& f : files) std::remove(f.c_str());
    reset_constants();
  }
  std::string output() { return run->output(); }
  // Names the six new files and creates those whose flag is set in `existing`.
  void new_files(const std::vector<int>& existing) {
    FileName* names[] = {&cfg.new_def_file,      &cfg.new_ped_file,       &cfg.new_pen_file,
                         &cfg.new_snp_def_file,  &cfg.new_snp_data_file,  &cfg.new_snp_phase_file};
    // Same order as the names above and as the six flags of reconnect_new_files(), so one index
    // means the same file in all three.
    const char* suffix[] = {"new.def", "new.ped", "new.pen", "new.snpdef", "new.bin", "new.phase"};
    for (int k = 0; k < 6; ++k) {
      const std::string path = dir + suffix[k];
      *names[k] = path;
      files.push_back(path);
      // Clears what an earlier call left, so a file whose flag is 0 is really absent.
      std::remove(path.c_str());
      // The first four are text files and get a whole record; the last two are byte files and get
      // two bytes without a line end.
      if (existing[k] != 0) put(path, k < 4 ? "old line\n" : "AB");
    }
  }
};

}  // namespace

TEST_F(BannerTest, LogoOnTheTerminalAndInTheOutputFile) {
  ::testing::internal::CaptureStdout();
  data_readers::logo(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), banner);
  EXPECT_EQ(output(), "");

  ::testing::internal::CaptureStdout();
  data_readers::logo(0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string text = output();
  ASSERT_EQ(text.substr(0, banner.size()), banner);
  // The whole remainder must match, so nothing may follow the date line.
  EXPECT_TRUE(std::regex_match(text.substr(banner.size()),
                               std::regex("\n\n TIME OF DAY   : [0-2][0-9]:[0-5][0-9]\n"
                                          " MONTH/DAY/YEAR: [01][0-9]/[0-3][0-9]/[0-9]{4}\n")))
      << text;
}

TEST_F(BannerTest, ReconnectionReopensOnlyTheFlaggedFilesForAppending) {
  struct Row {
    std::vector<int> flags;
    std::vector<int> units;  // units connected afterwards
  };
  const std::vector<Row> rows = {
      {{0, 0, 0, 0, 0, 0}, {}},
      {{1, 0, 0, 0, 0, 0}, {new_def_unit}},
      {{0, 1, 1, 0, 0, 0}, {new_ped_unit, new_pen_unit}},
      {{0, 0, 0, 1, 1, 1}, {new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit}},
      {{1, 1, 1, 1, 1, 1},
       {new_def_unit, new_ped_unit, new_pen_unit, new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit}},
  };
  const int all_units[] = {new_def_unit,     new_ped_unit,      new_pen_unit,
                           new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit};
  for (const Row& row : rows) {
    // Rewrites the starting contents for each row, since the previous row may have appended to
    // them.
    new_files({1, 1, 1, 1, 1, 1});
    const auto& f = row.flags;
    data_readers::reconnect_new_files(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_EQ(sd.run_status.stop_program, 0);
    for (int unit : all_units) {
      const bool expected = std::find(row.units.begin(), row.units.end(), unit) != row.units.end();
      EXPECT_EQ(io::is_open(unit), expected) << unit;
    }
    // A reopened file receives its next records or bytes after its existing content.
    for (int unit : row.units) {
      if (unit == new_snp_data_unit || unit == new_snp_phase_unit)
        EXPECT_EQ(io::write_bytes(unit, "CD", 2), 0);
      else
        EXPECT_EQ(io::write_record(unit, "new line"), 0);
    }
    // Closing comes before reading back, so the appended data has reached the files, and it leaves
    // no unit connected for the next row.
    for (int unit : all_units) io::close(unit);
    EXPECT_EQ(slurp(cfg.new_ped_file.str()), f[1] ? "old line\nnew line\n" : "old line\n");
    // Bytes are added without a record end: "AB" then "CD" gives "ABCD" when the flag is set.
    EXPECT_EQ(slurp(cfg.new_snp_data_file.str()), f[4] ? "ABCD" : "AB");
  }
  EXPECT_EQ(output(), "");
}

TEST_F(BannerTest, AMissingFileStopsTheReconnectionAtOnce) {
  // The definition file is missing: only its error is written and the pedigree file is left alone.
  new_files({0, 1, 1, 1, 1, 1});
  ::testing::internal::CaptureStdout();
  data_readers::reconnect_new_files(1, 1, 0, 0, 0, 0);
  const std::string message =
      "\n *** ERROR *** THE OPEN COMMAND FAILED FOR FILE " + cfg.new_def_file.str() + "\n PARLIX TERMINATED!\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), message);
  EXPECT_EQ(output(), message);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_FALSE(io::is_open(new_ped_unit));
  EXPECT_FALSE(io::is_open(new_def_unit));
  // Never a new empty file in place of the missing one.
  EXPECT_FALSE(std::ifstream(cfg.new_def_file.str()).good());

  // The binary files fail with the reopen wording; verbose off keeps the terminal quiet.
  reset_constants();
  cfg.output_file_open = 1;
  cfg.verbose = 0;
  new_files({1, 1, 1, 1, 0, 1});
  ::testing::internal::CaptureStdout();
  data_readers::reconnect_new_files(0, 0, 0, 1, 1, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(output().find("\n *** ERROR *** THE REOPEN COMMAND FAILED FOR FILE " + cfg.new_snp_data_file.str() +
                          "\n PARLIX TERMINATED!\n"),
            std::string::npos);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  // The files are taken in flag order: the fourth was opened before the missing fifth stopped the
  // run and stays connected, while the sixth, though present, is not reached.
  EXPECT_TRUE(io::is_open(new_snp_def_unit));
  EXPECT_FALSE(io::is_open(new_snp_phase_unit));
}
