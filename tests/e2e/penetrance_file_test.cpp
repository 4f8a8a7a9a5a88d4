// Runs the parlix binary with a penetrance file (tests/data/penetrance): option 16 on the
// pedigrees of family.ped with the free-format main.pen and the column-formatted main.col, ECHO = 2.
// The listing of the penetrance file, from its heading to the end of the output file, equals the
// golden files main_free.echo and main_col.echo, which write the file name as {FILE} (the harness
// test of the reader compares its echo with the same files). Regenerate them with
// PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source penetrance_file_test and review the difference.
// Seeded studies of names beyond ASCII (tests/peers/companion_names.py, run live) are read with a
// penetrance file that names every person as the pedigree file writes him.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/companion_names.h"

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

// Random pedigree and person names of letters of 1 to 4 bytes, person names of up to 10 bytes: the
// penetrance file names each person as the pedigree file does, and its reader keeps the name as
// the pedigree reader keeps it, so every line lands on its person. The listing shows each
// entry's person under the name Python's UTF-8 decoder keeps of it in 8 bytes, with the line's
// penetrance. Three seeds of 12 pedigrees: 144 names.
TEST(PenetranceFileRun, NamesBeyondAsciiAreKeptAsThePedigreeFileKeepsThem) {
  for (const int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto dir = test_folder() / std::to_string(seed);
    const NamedStudy study = named_study(dir, seed, 12);
    ASSERT_TRUE(study.made);
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 16\nECHO = 2\nVERBOSE = 0\nLOCUS_FILE = s.def\nPEDIGREE_FILE = s.ped\n"
                    "PENETRANCE_FILE = s.pen\nOUTPUT_FILE = run.out\nNEW_PED_FILE = new.ped\nNEW_DEF_FILE = new.def\n");
    ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "run.out").string());
    std::vector<std::pair<std::string, double>> expected, listed;
    for (const NamedPerson& p : study.persons) expected.emplace_back(p.name, p.penetrance);
    std::istringstream listing(from_marker(slurp((dir / "run.out").string()), " CONTENT OF PENETRANCE FILE "));
    for (std::string line; std::getline(listing, line);) {
      const std::vector<std::string> f = fields_of(line);
      if (f.size() == 6 && f[2] == "D1") listed.emplace_back(f[1], std::stod(f[4]));
    }
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(listed, expected);
  }
}

}  // namespace
