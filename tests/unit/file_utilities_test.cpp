#include "host/core/file_utilities.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/units.h"
#include "../support/run_files.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::file_utilities;

namespace {

constexpr int unit = 13;

class FileUtilities : public testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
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
  open_scratch_copy(unit, file, status, 1, 70000);
  ASSERT_EQ(status, 0);
  const auto lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 65535u);
  EXPECT_EQ(lines[1], "next");
}

TEST_F(FileUtilities, ScratchCopyFailuresLeaveTheInputAlone) {
  int32_t status = 0;
  open_scratch_copy(unit, (dir_ / "missing.txt").string(), status);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(io::is_open(unit));

  const std::string empty = write_file("empty.txt", "");
  status = 0;
  open_scratch_copy(unit, empty, status);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(io::is_open(unit));
  EXPECT_TRUE(std::filesystem::exists(empty));

  status = 0;
  open_scratch_copy(unit, dir_.string(), status);  // a directory cannot be read
  EXPECT_NE(status, 0);

  // The copy never deletes its input; close_input does, when the reader asks after a good read.
  const std::string file = write_file("gone.txt", "1 2\n");
  open_scratch_copy(unit, file, status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(records(), (std::vector<std::string>{"1 2"}));
  close_input(unit, file, 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  ASSERT_EQ(open_text_input(unit, file, 256), 0);
  close_input(unit, file, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(io::is_open(unit));
}

// Lines beyond the limit, NUL bytes and byte-order marks past the file's first three bytes come
// back as read faults, naming the line; the mark of the first three bytes goes; a line without end
// (/dev/zero) costs no more than the limit.
TEST_F(FileUtilities, RecordLimitsNulBytesAndByteOrderMarks) {
  const std::string file = write_file(
      "faults.txt", "\xEF\xBB\xBF" "ab\r\n" + std::string(8, 'x') + "\r\n" + std::string(9, 'y') + "\n" +
                        std::string("z\0z\n", 4) + "\xEF\xBB\xBFq\nr\xEF\xBB\xBFs\n\xEF\xBBt\xEF\n");
  for (const int32_t checking : {0, 1}) {
    SCOPED_TRACE(checking);
    cfg.standard_data_checking = checking;
    ASSERT_EQ(open_text_input(unit, file, 8), 0);
    std::string line;
    EXPECT_EQ(io::read_record(unit, line), 0);
    EXPECT_EQ(line, "ab");  // the mark and the CR go
    EXPECT_EQ(io::read_record(unit, line), 0);
    EXPECT_EQ(line, std::string(8, 'x'));  // exactly the limit, before its CR
    EXPECT_EQ(io::read_record(unit, line), io::record_too_long);
    EXPECT_EQ(line, std::string(9, 'y'));
    EXPECT_EQ(io::records_read(unit), 3);
    EXPECT_EQ(io::read_record(unit, line), io::record_holds_nul);
    EXPECT_EQ(line, std::string("z\0z", 3));
    EXPECT_EQ(io::read_record(unit, line), io::record_holds_byte_order_mark);  // two marked files joined
    EXPECT_EQ(line, "\xEF\xBB\xBFq");
    EXPECT_EQ(io::read_record(unit, line), io::record_holds_byte_order_mark);  // a mark inside a name
    EXPECT_EQ(line, "r\xEF\xBB\xBFs");
    EXPECT_EQ(io::read_record(unit, line), 0);
    EXPECT_EQ(line, "\xEF\xBBt\xEF");  // a mark's bytes apart are not a mark
    EXPECT_EQ(io::read_record(unit, line), -1);
    ASSERT_EQ(io::rewind(unit), 0);
    EXPECT_EQ(io::records_read(unit), 0);
    EXPECT_EQ(io::read_record(unit, line), 0);
    EXPECT_EQ(line, "ab");
    io::close(unit);
  }
  cfg.standard_data_checking = 0;

  // Of two marks at the start (a marked file joined to an empty marked one) the second is refused.
  const std::string twice = write_file("twice.txt", "\xEF\xBB\xBF\xEF\xBB\xBF" "ab\n");
  for (const int32_t checking : {0, 1}) {
    SCOPED_TRACE(checking);
    cfg.standard_data_checking = checking;
    ASSERT_EQ(open_text_input(unit, twice, 8), 0);
    std::string line;
    EXPECT_EQ(io::read_record(unit, line), io::record_holds_byte_order_mark);
    EXPECT_EQ(line, "\xEF\xBB\xBF" "ab");
    io::close(unit);
  }
  cfg.standard_data_checking = 0;

  for (const int32_t checking : {0, 1}) {
    cfg.standard_data_checking = checking;
    ASSERT_EQ(open_text_input(unit, "/dev/zero", 256), 0);
    std::string line;
    EXPECT_EQ(io::read_record(unit, line), io::record_too_long);
    EXPECT_EQ(line.size(), 257u);
    io::close(unit);
  }
  cfg.standard_data_checking = 0;

  // Lines around and well past the size of the reader's inner block come back whole.
  std::string long_lines;
  std::vector<std::string> expected;
  for (const std::size_t n : std::vector<std::size_t>{255, 256, 257, 700}) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text.push_back(static_cast<char>('a' + k % 26));
    expected.push_back(text);
    long_lines += text + "\n";
  }
  ASSERT_EQ(open_text_input(unit, write_file("long_lines.txt", "first\n" + long_lines), 1000), 0);
  std::string line;
  EXPECT_EQ(io::read_record(unit, line), 0);
  for (const std::string& text : expected) {
    EXPECT_EQ(io::read_record(unit, line), 0);
    EXPECT_EQ(line, text);
  }
  io::close(unit);

  parlix::testing_support::RunFiles files("file_utilities_faults");
  ASSERT_EQ(open_text_input(unit, file, 8), 0);
  FixedText<256> text;
  int32_t status = 0;
  skip_lines(file, unit, 3, text, status);
  EXPECT_EQ(status, io::record_too_long);
  skip_lines(file, unit, 1, text, status);
  EXPECT_EQ(status, io::record_holds_nul);
  skip_lines(file, unit, 1, text, status);
  EXPECT_EQ(status, io::record_holds_byte_order_mark);
  EXPECT_FALSE(report_line_fault(unit, file, 1));  // a plain read failure is the caller's to report
  EXPECT_EQ(files.output(), "\n *** ERROR *** LINE 3 OF THE FILE " + file + "\n IS LONGER THAN 8 CHARACTERS.\n" +
                                "\n *** ERROR *** LINE 4 OF THE FILE " + file +
                                "\n HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n" +
                                "\n *** ERROR *** LINE 5 OF THE FILE " + file +
                                "\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
                                " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n");
}

TEST_F(FileUtilities, WhyAFileCannotBeUsed) {
  EXPECT_EQ(unusable_reason((dir_ / "missing.txt").string()), " DOES NOT EXIST OR IS EMPTY.");
  EXPECT_EQ(unusable_reason(write_file("empty.txt", "")), " DOES NOT EXIST OR IS EMPTY.");
  EXPECT_EQ(unusable_reason(dir_.string()), " IS A DIRECTORY.");
  EXPECT_NE(open_text_input(unit, dir_.string(), 256), 0);
  // A socket exists and holds no readable text.
  const std::string socket_path = (dir_ / "s").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_NE(open_text_input(unit, socket_path, 256), 0);
  EXPECT_EQ(unusable_reason(socket_path), " CANNOT BE READ.");
  ::close(fd);
}

// Two names reach one file through links and other spellings of the path, whether the file
// exists yet or not; a device written twice loses nothing.
TEST_F(FileUtilities, SameFileByIdentity) {
  namespace fs = std::filesystem;
  const std::string x = write_file("x.txt", "data\n");
  fs::create_directory(dir_ / "d");
  fs::create_symlink(x, dir_ / "link.txt");
  fs::create_hard_link(x, dir_ / "hard.txt");
  fs::create_symlink(dir_ / "later.txt", dir_ / "dangling.txt");
  const std::string p = dir_.string() + "/";
  const std::vector<std::pair<std::string, std::string>> same = {
      {x, p + "link.txt"},      {x, p + "hard.txt"},           {x, p + "d/../x.txt"},
      {x, p + "./x.txt"},       {p + "new.txt", p + "d/../new.txt"}, {p + "dangling.txt", p + "later.txt"},
  };
  for (const auto& [a, b] : same) {
    EXPECT_TRUE(same_file(a, b)) << a << " " << b;
    EXPECT_TRUE(same_file(b, a)) << b << " " << a;
  }
  const std::vector<std::pair<std::string, std::string>> different = {
      {x, p + "d/x.txt"}, {p + "new.txt", p + "other.txt"}, {"/dev/null", "/dev/null"}, {x, ""}};
  for (const auto& [a, b] : different) EXPECT_FALSE(same_file(a, b)) << a << " " << b;
  // Relative names are taken from the working folder.
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  EXPECT_TRUE(same_file("x.txt", x));
  EXPECT_TRUE(same_file("d/../x.txt", "hard.txt"));
  fs::current_path(here);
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
