/*
 * Checks where messages go and how they are laid out, by comparing the exact text on the terminal,
 * in the output file and in the summary file. A test that needs the two files opens them through
 * the fixture first; one that doesn't sees the fallback to the terminal. The configuration record
 * is shared state, so it is reset around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/units.h"
#include "../support/run_files.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {
struct MessagesTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> files;
  void SetUp() override { reset_constants(); }
  void TearDown() override {
    // Does nothing in a test that never opened the files, where the pointer is still null.
    files.reset();
    reset_constants();
  }
  void open_files() { files = std::make_unique<testing_support::RunFiles>("messages_test"); }
};
}  // namespace

TEST_F(MessagesTest, BeforeTheOutputFileIsOpenEverythingReachesTheTerminal) {
  cfg.verbose = 0;
  ::testing::internal::CaptureStdout();
  // Without a layout argument a blank line comes first, then one line per text.
  msg::write(msg::Route::OutputOnly, {" *** ERROR *** A", " B"});
  msg::write(msg::Route::SummaryOnly, {"S"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n *** ERROR *** A\n B\n\nS\n");
}

TEST_F(MessagesTest, RoutesFollowVerbose) {
  open_files();
  const std::vector<std::pair<int, std::string>> verbose_and_screen = {{1, "\n W\n\n X\n"}, {0, ""}};
  for (const auto& [verbose, screen] : verbose_and_screen) {
    cfg.verbose = verbose;
    ::testing::internal::CaptureStdout();
    msg::write(msg::Route::Standard, {" W"});
    msg::write(msg::Route::ScreenIfVerbose, {" X"});
    msg::write(msg::Route::StandardAndSummary, {" Y"}, "(A)");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), screen + (verbose ? " Y\n" : "")) << verbose;
  }
  // The files stay open over both passes, so each text appears twice; " X" is absent even from the
  // verbose pass.
  EXPECT_EQ(files->output(), "\n W\n Y\n\n W\n Y\n");
  EXPECT_EQ(files->summary(), " Y\n Y\n");
}

TEST_F(MessagesTest, LayoutsWithNumbersAndIntegerTexts) {
  open_files();
  cfg.verbose = 0;
  // I5 right-justifies 42 in five columns, giving three spaces before it.
  msg::write(msg::Route::OutputOnly, {" HEAD", " COUNT", int64_t{42}, " END"}, "(/,A,/,A,I5,/,A)");
  EXPECT_EQ(files->output(), "\n HEAD\n COUNT   42\n END\n");
  EXPECT_EQ(msg::int_text(-17), "-17");
  EXPECT_EQ(msg::int_text(7, "(I4.4)"), "0007");
}

TEST_F(MessagesTest, OutOfMemoryReport) {
  open_files();
  cfg.verbose = 0;
  report_out_of_memory("SNP", true);
  EXPECT_EQ(files->output(), "\n *** ERROR *** OUT OF MEMORY DURING SNP ARRAY ALLOCATION.\n PARLIX TERMINATED!\n");
  FArray<double, 2> a;
  EXPECT_TRUE(allocate_or_report(a, "MATRIX", false, 2, 3));
  EXPECT_EQ(a.size(), 6);
}
