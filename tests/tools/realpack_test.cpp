// realpack: reading and regrouping as units; the binary on small inputs (group order, empty
// outputs, faulty counts and lines); its output against numpy's regrouping of a reference table.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../support/tool_run.h"
#include "pack.h"

namespace parlix::realpack {
namespace {

using namespace testing_support;

// The little-endian bytes of the values.
std::string packed(const std::vector<float>& values) {
  std::string bytes;
  for (float v : values) {
    unsigned char b[4];
    // The copy takes the float's bit pattern unchanged, where a cast to an integer would round the
    // value. It relies on a float of 4 bytes.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    // Shifting the integer puts the lowest byte first whatever the byte order of the host: 1.0f
    // has the bits 0x3f800000 and gives 00 00 80 3f.
    for (int j = 0; j < 4; ++j) b[j] = static_cast<unsigned char>(bits >> (8 * j));
    // The explicit length keeps zero bytes; without it the append would stop at the first one,
    // which for 1.0f is the very first byte.
    bytes.append(reinterpret_cast<const char*>(b), 4);
  }
  return bytes;
}

TEST(RealpackUnits, RegroupsByGroup) {
  // The last record has five values where 2 groups of 2 need 4. The surplus 13 is accepted and
  // must not show up in the matrix.
  std::istringstream in("2 3\n1 2 3 4\n5 6 7 8\n9 10 11 12 13\n");
  Records r;
  // An empty result means success. The assertion ends the test on a failure, as the checks below
  // need a filled r.
  ASSERT_EQ(read_records(in, 2, 1 << 20, r), std::nullopt);
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(r.m, 3);
  // Value j of group g in record s is expected at index (g * m + s) * 2 + j. The 7 is value 0 of
  // group 1 in record 1, so it sits at (1 * 3 + 1) * 2 + 0 = 8.
  EXPECT_EQ(r.inputmatrix, (std::vector<float>{1, 2, 5, 6, 9, 10, 3, 4, 7, 8, 11, 12}));
  std::ostringstream out;
  // The size is a count of floats, not bytes: 12 values here, 48 bytes in the output.
  stream_out(r.inputmatrix.data(), r.inputmatrix.size(), out);
  EXPECT_EQ(out.str(), packed(r.inputmatrix));
}

// The matrix must fit the memory given: 2 x 3 x 2 values are 48 bytes.
TEST(RealpackUnits, MemoryLimit) {
  // The limit is in bytes and inclusive: a matrix of exactly the memory given still fits.
  for (const auto& [memory, fits] : std::vector<std::pair<unsigned long long, bool>>{{48, true}, {47, false}}) {
    std::istringstream in("2 3\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    Records r;
    EXPECT_EQ(read_records(in, 2, memory, r).has_value(), !fits) << memory;
  }
}

const std::string notice2 = "NOTICE: geno dimension is 2\n";
// With a dimension of 2 each record line holds 2 groups of 2 values, so group 0 owns the first two
// columns and group 1 the last two.
const std::string two_by_three = "2 3\n1 2 3 4\n5 6 7 8\n9 10 11 12\n";

TEST(RealpackRun, Cases) {
  // A faulty record line leaves the output empty even after good lines, because the first group is
  // complete only once the last record is read. The notice precedes errors in the input, but a
  // refused argument comes without it.
  const std::vector<FilterCase> cases = {
      {"no argument", {}, two_by_three, 1, "", "Usage: <record element len> \n"},
      {"dim 2, two groups, three records", {"2"}, two_by_three, 0, packed({1, 2, 5, 6, 9, 10, 3, 4, 7, 8, 11, 12}),
       notice2},
      {"values of many forms", {"1"}, "1 3\n-0.5\n1e-3\n+2.5e10\n", 0, packed({-0.5f, 0.001f, 2.5e10f}),
       "NOTICE: geno dimension is 1\n"},
      {"no groups", {"2"}, "0 3\n\n\n\n", 0, "", notice2},
      {"no records", {"2"}, "2 0\n", 0, "", notice2},
      {"dim 0 reads the records and writes nothing", {"0"}, two_by_three, 0, "", "NOTICE: geno dimension is 0\n"},
      {"dim 0 with a huge number of groups", {"0"}, "4000000000000000000 1\n1 2\n", 0, "",
       "NOTICE: geno dimension is 0\n"},
      // The argument is read whole and from 0, or refused before any input.
      {"dim that is not a number", {"abc"}, two_by_three, 1, "",
       "The record element length \"abc\" is not a whole number from 0 to 2147483647\n"},
      {"dim with a letter", {"3x"}, two_by_three, 1, "",
       "The record element length \"3x\" is not a whole number from 0 to 2147483647\n"},
      {"negative dim", {"-2"}, two_by_three, 1, "",
       "The record element length \"-2\" is not a whole number from 0 to 2147483647\n"},
      {"negative count", {"2"}, "-2 3\n", 1, "", notice2 + "input, line 1: a negative number of groups or records\n"},
      {"counts beyond the memory", {"2"}, "4000000000 4000000000\n", 1, "",
       notice2 + "input: 4000000000 groups, 4000000000 records and 2 values each need more memory than the "
                 "machine has\n"},
      {"first line without two counts", {"2"}, "2\n1 2 3 4\n", 1, "",
       notice2 + "input, line 1: the line does not start with the numbers of groups and records\n"},
      {"first line count not an integer", {"2"}, "2 x\n", 1, "",
       notice2 + "input, line 1: the line does not start with the numbers of groups and records\n"},
      {"empty input", {"2"}, "", 1, "", notice2 + "input: no first line with the numbers of groups and records\n"},
      {"short record line", {"2"}, "2 3\n1 2 3 4\n5 6 7\n9 10 11 12\n", 1, "",
       notice2 + "input, line 3: 3 values where 2 groups of 2 need 4\n"},
      {"missing record line", {"2"}, "2 3\n1 2 3 4\n5 6 7 8\n", 1, "",
       notice2 + "input: ends after 2 of 3 record lines\n"},
      {"value that is not a number", {"2"}, "2 1\n1 2 x 4\n", 1, "",
       notice2 + "input, line 2: \"x\" is not a number\n"},
  };
  for (const FilterCase& c : cases) check_filter_run("realpack", c);
}

// The reference table regrouped by numpy (tests/peers/realpack_reference.py).
TEST(RealpackRun, MatchesNumpyRegrouping) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/tools/realpack/";
  const auto run =
      run_program(run_folder("reference"), tool_binary("realpack"), {"3"}, file_text(data + "records.txt"));
  EXPECT_EQ(run.status, 0);
  // Comparing inside EXPECT_TRUE keeps the raw binary of both strings out of the failure message.
  EXPECT_TRUE(run.out == file_text(data + "expected.f4"));
}

}  // namespace
}  // namespace parlix::realpack
