// Runs the parlix binary with a penetrance file (tests/data/penetrance): option 16 on the
// pedigrees of family.ped with the free-format main.pen and the column-formatted main.col, ECHO = 2.
// The listing of the penetrance file, from its heading to the end of the output file, equals the
// golden files main_free.echo and main_col.echo, which write the file name as {FILE} (the harness
// test of the reader compares its echo with the same files). Regenerate them with
// PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source penetrance_file_test and review the difference.
#include <gtest/gtest.h>

#include <string>

#include "../support/binary_run.h"

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/penetrance";

TEST(PenetranceFileRun, TheFileIsListedEntryByEntry) {
  struct Case {
    const char* control;
    const char* file;
    const char* output;
    const char* golden;
  };
  const Case cases[] = {
      {"free.ctl", "main.pen", "free.out", "main_free.echo"},
      {"column.ctl", "main.col", "column.out", "main_col.echo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const auto dir = scratch_folder(fixtures, {c.control, c.file, "family.def", "family.ped"});
    const BinaryOutcome run = run_parlix(dir, c.control);
    EXPECT_EQ(run.status, 0) << run.terminal;
    const std::string heading = " CONTENT OF PENETRANCE FILE ";
    std::string listing = from_marker(slurp((dir / c.output).string()), "\n" + heading);
    ASSERT_NE(listing, "");
    listing.replace(1 + heading.size(), std::string(c.file).size(), "{FILE}");
    expect_golden(listing, fixtures + "/" + c.golden);
  }
}

}  // namespace
