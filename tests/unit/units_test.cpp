/*
 * Exercises the numbered file units of io on real files in the test's temporary folder: formatted
 * records, appending, byte reads at large positions and scratch units. Each test opens a unit,
 * moves through it by writes, reads and rewinds, and closes it, with the returned status telling
 * success (0) from failure or end of file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/core/units.h"

using namespace parlix;

namespace {
std::string temp(const char* name) { return ::testing::TempDir() + name; }
}  // namespace

TEST(Units, RecordsRewindAndEndfileTruncates) {
  const std::string path = temp("units_a.txt");
  ASSERT_EQ(io::open(91, path, io::Status::Replace), 0);
  for (const char* r : {"one", "two", "three"}) ASSERT_EQ(io::write_record(91, r), 0);
  ASSERT_EQ(io::rewind(91), 0);
  std::string line;
  ASSERT_EQ(io::read_record(91, line), 0);
  EXPECT_EQ(line, "one");
  // The file is cut at the current position, just after "one", so "two" and "three" are gone and
  // the second read below returns -1.
  ASSERT_EQ(io::endfile(91), 0);  // keeps only the record read
  ASSERT_EQ(io::rewind(91), 0);
  EXPECT_EQ(io::read_record(91, line), 0);
  EXPECT_EQ(io::read_record(91, line), -1);
  // The second argument asks for the file to be deleted, which the access check confirms.
  io::close(91, true);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(Units, AppendReopenAndCarriageReturns) {
  const std::string path = temp("units_b.txt");
  ASSERT_EQ(io::open(63, path, io::Status::Replace), 0);
  // The trailing carriage return must not reach the reader: the record comes back as "first".
  io::write_record(63, "first\r");
  io::close(63);
  ASSERT_EQ(io::open(63, path, io::Status::Old, io::Access::Sequential, io::Form::Formatted, io::Position::Append),
            0);
  io::write_record(63, "second");
  io::close(63);
  ASSERT_EQ(io::open(63, path, io::Status::Old, io::Access::Sequential, io::Form::Formatted, io::Position::Rewind,
                     io::Action::Read),
            0);
  std::string line;
  io::read_record(63, line);
  EXPECT_EQ(line, "first");
  io::read_record(63, line);
  EXPECT_EQ(line, "second");
  EXPECT_NE(io::write_record(63, "x"), 0);  // opened for reading only
  io::close(63, true);
  // Status Old needs an existing file; the failed open must leave the unit unconnected.
  EXPECT_NE(io::open(13, temp("units_missing.txt"), io::Status::Old), 0);
  EXPECT_FALSE(io::is_open(13));
}

TEST(Units, StreamReadsUseSixtyFourBitPositions) {
  const std::string path = temp("units_big.bin");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The shift is done in off_t because 1 << 31 does not fit a 32-bit int.
  const off_t far = (off_t{1} << 31) + 5;  // past 2 GiB, a sparse file
  ASSERT_EQ(fseeko(f, far, SEEK_SET), 0);
  std::fputc(0x6c, f);
  std::fclose(f);
  ASSERT_EQ(io::open(23, path, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Position::Rewind,
                     io::Action::Read),
            0);
  unsigned char b = 0;
  // Positions count from 1 while fseeko counts from 0, so the byte at offset 2147483653 is read at
  // position 2147483654.
  EXPECT_EQ(io::read_bytes(23, &b, 1, static_cast<int64_t>(far) + 1), 0);
  EXPECT_EQ(b, 0x6c);
  // Without a position the read continues after the previous byte.
  EXPECT_EQ(io::read_bytes(23, &b, 1), -1);  // the file ends there
  io::close(23, true);
}

TEST(Units, ScratchUnitsAreAnonymous) {
  ASSERT_EQ(io::open(90, "", io::Status::Scratch), 0);
  io::write_record(90, "x");
  io::rewind(90);
  std::string line;
  EXPECT_EQ(io::read_record(90, line), 0);
  EXPECT_EQ(line, "x");
  io::close(90);
}
