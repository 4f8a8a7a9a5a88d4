#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/units.h"

using namespace parlix;

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct MessagesTest : ::testing::Test {
  std::string out_path = ::testing::TempDir() + "messages_test.out";
  std::string sum_path = ::testing::TempDir() + "messages_test.sum";
  void SetUp() override { reset_constants(); }
  void TearDown() override {
    io::close(output_unit);
    io::close(summary_unit);
    std::remove(out_path.c_str());
    std::remove(sum_path.c_str());
    reset_constants();
  }
  void open_files() {
    ASSERT_EQ(io::open(output_unit, out_path, io::Status::Replace), 0);
    ASSERT_EQ(io::open(summary_unit, sum_path, io::Status::Replace), 0);
    cfg.output_file_open = 1;
  }
};
}  // namespace

TEST_F(MessagesTest, BeforeTheOutputFileIsOpenEverythingReachesTheTerminal) {
  cfg.verbose = 0;
  ::testing::internal::CaptureStdout();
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
  io::flush(output_unit);
  io::flush(summary_unit);
  EXPECT_EQ(slurp(out_path), "\n W\n Y\n\n W\n Y\n");
  EXPECT_EQ(slurp(sum_path), " Y\n Y\n");
}

TEST_F(MessagesTest, LayoutsWithNumbersAndIntegerTexts) {
  open_files();
  cfg.verbose = 0;
  msg::write(msg::Route::OutputOnly, {" HEAD", " COUNT", int64_t{42}, " END"}, "(/,A,/,A,I5,/,A)");
  io::flush(output_unit);
  EXPECT_EQ(slurp(out_path), "\n HEAD\n COUNT   42\n END\n");
  EXPECT_EQ(msg::int_text(-17), "-17");
  EXPECT_EQ(msg::int_text(7, "(I4.4)"), "0007");
}

TEST_F(MessagesTest, OutOfMemoryReport) {
  open_files();
  cfg.verbose = 0;
  report_out_of_memory("SNP", true);
  io::flush(output_unit);
  EXPECT_EQ(slurp(out_path), "\n *** ERROR *** OUT OF MEMORY DURING SNP ARRAY ALLOCATION.\n PARLIX TERMINATED!\n");
  FArray<double, 2> a;
  EXPECT_TRUE(allocate_or_report(a, "MATRIX", false, 2, 3));
  EXPECT_EQ(a.size(), 6);
}
