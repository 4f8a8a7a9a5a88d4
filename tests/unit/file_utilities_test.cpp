#include "host/core/file_utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/units.h"

using namespace parlix;
using namespace parlix::file_utilities;

namespace {

constexpr int unit = 13;

class FileUtilities : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("parlix_file_utilities_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    io::close(unit);
    std::filesystem::remove_all(dir_);
  }
  std::string write_file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::vector<std::string> records() {
    std::vector<std::string> out;
    std::string line;
    while (io::read_record(unit, line) == 0) out.push_back(line);
    return out;
  }
  std::filesystem::path dir_;
};

TEST_F(FileUtilities, ScratchCopyCleansLineEndsAndTabs) {
  const std::string file = write_file("ped.txt", "\xEF\xBB\xBF" "A\tB\r\nCD\t\tE\rF\n\nlast");
  int32_t status = -1;
  open_scratch_copy(unit, file, status, 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"A B", "CD  E", "F", "", "last"}));
  // Rewindable, and the original stays.
  ASSERT_EQ(io::rewind(unit), 0);
  EXPECT_EQ(records().size(), 5u);
  EXPECT_TRUE(std::filesystem::exists(file));

  // A column-formatted file keeps the columns an editor shows: tabs go to the next tab stop.
  open_scratch_copy(unit, FixedText<1024>(file), status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"A       B", "CD              E", "F", "", "last"}));
}

TEST_F(FileUtilities, ScratchCopyOfACrLfSplitAcrossReads) {
  // A CR at the end of one 64 KiB read and its LF at the start of the next make one line end.
  std::string bytes(65535, 'x');
  bytes += "\r\nnext\r\n";
  const std::string file = write_file("long.txt", bytes);
  int32_t status = -1;
  open_scratch_copy(unit, file, status);
  ASSERT_EQ(status, 0);
  const auto lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 65535u);
  EXPECT_EQ(lines[1], "next");
}

TEST_F(FileUtilities, ScratchCopyFailuresAndDelete) {
  int32_t status = 0;
  open_scratch_copy(unit, (dir_ / "missing.txt").string(), status);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(io::is_open(unit));

  const std::string empty = write_file("empty.txt", "");
  status = 0;
  open_scratch_copy(unit, empty, status, 1, 1);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(io::is_open(unit));
  EXPECT_TRUE(std::filesystem::exists(empty));  // a failed copy deletes nothing

  status = 0;
  open_scratch_copy(unit, dir_.string(), status);  // a directory cannot be read
  EXPECT_NE(status, 0);

  const std::string file = write_file("gone.txt", "1 2\n");
  open_scratch_copy(unit, file, status, 1, 1);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(records(), (std::vector<std::string>{"1 2"}));
}

TEST_F(FileUtilities, SkipLinesReturnsTheLastRecordAndEndOfFile) {
  const std::string long_line(300, 'z');
  const std::string file = write_file("a.txt", "one\ntwo\nthree\n" + long_line + "\n");
  ASSERT_EQ(io::open(unit, file, io::Status::Old, io::Access::Sequential, io::Form::Formatted, io::Position::Rewind,
                     io::Action::Read),
            0);
  FixedText<256> line = "unchanged";
  int32_t status = -1;
  skip_lines(file, unit, 0, line, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(line, "unchanged");
  skip_lines(file, unit, 2, line, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(line, "two");
  skip_lines(FixedText<1024>(file), unit, 2, line, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(line.view(), long_line.substr(0, 256));  // cut to 256 characters
  skip_lines(file, unit, 1, line, status);
  EXPECT_LT(status, 0);
  io::close(unit);
  skip_lines(file, unit, 1, line, status);  // unit not connected: a read error
  EXPECT_GT(status, 0);
}

}  // namespace
