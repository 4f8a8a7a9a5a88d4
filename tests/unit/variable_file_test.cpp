/*
 * Runs the reader of the variable file on small data files and compares the records, the error
 * code and the exact messages it leaves. A test sets switches in the configuration record, then
 * read() names the file there and calls the reader, which fills sd.variable and cfg.variables. The
 * fixture's run files collect what is written, and output() returns it. Because configuration,
 * shared data and open units are global, they are reset around each test, and switches must be set
 * after SetUp and before read().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/variable_file.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/variable/";
// Stands for an absent bound: a missing lower bound is stored as -largest and a missing upper
// bound as +largest.
constexpr double largest = std::numeric_limits<double>::max();

// Every read in these tests writes this text, failed reads included, so it is part of each full
// comparison of the output. It comes before the error messages but after the echo's heading.
const std::string warning =
    "\n *** WARNING *** USE OF VARIABLE FILE IS A DEPRECATED FEATURE.\n"
    " IN FUTURE, PLEASE PUT VARIABLE SPECIFICATIONS IN THE DEFINITION FILE.\n";

// One record as the reader should leave it. The bound texts are given without trailing blanks, an
// empty one meaning no bound, and bounds_given counts how many of the two bounds were read, from 0
// to 2.
struct Expected {
  std::string name, short_name, lower_text, upper_text;
  int32_t bounds_given;
  double lower, upper;
};

struct VariableFileTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    run = std::make_unique<testing_support::RunFiles>("variable_file");
    cfg.verbose = 0;
  }
  // The run files are released before the units are closed and the globals reset. FileErrors also
  // calls this by hand between its cases, always followed by SetUp, so the framework's own final
  // call still finds a complete fixture.
  void TearDown() override {
    run.reset();
    io::close_all();
    reset_shared_data();
    reset_constants();
  }
  std::string output() { return run->output(); }
  int32_t read(const std::string& file) {
    cfg.variable_file = data + file;
    // Starts at a value that no test expects, so a reader that never sets the error code cannot
    // pass for success (0) or failure (1).
    int32_t error = -1;
    data_readers::read_variable_data(error);
    return error;
  }
  void expect_records(const std::vector<Expected>& want) {
    // A wrong count ends this function at once, since the loop would otherwise index past the end
    // of the expected list.
    ASSERT_EQ(cfg.variables, static_cast<int32_t>(want.size()));
    for (int32_t i = 1; i <= cfg.variables; ++i) {
      const variable_type& v = sd.variable(i);
      const Expected& w = want[i - 1];
      EXPECT_EQ(v.name.str(), w.name) << i;
      EXPECT_EQ(v.short_name.str(), w.short_name) << i;
      // The whole 16-character field is compared, so leftovers behind the text would show. "
      // 10.000" is padded with eight blanks, and an absent bound must be all blank, not -INFINITY.
      EXPECT_EQ(std::string(v.lower_bound_text.view()), w.lower_text + std::string(16 - w.lower_text.size(), ' '))
          << w.name;
      EXPECT_EQ(std::string(v.upper_bound_text.view()), w.upper_text + std::string(16 - w.upper_text.size(), ' '))
          << w.name;
      EXPECT_EQ(v.bounds_given, w.bounds_given) << w.name;
      EXPECT_EQ(v.lower_bound, w.lower) << w.name;
      EXPECT_EQ(v.upper_bound, w.upper) << w.name;
      EXPECT_TRUE(v.transform == "NONE");
      EXPECT_EQ(v.host_real, 1.0);
    }
  }
};

// Names are cut to 16 characters and short names to 8, which gives records 3 and 9 the same short
// name, AGE_AT_O. The upper bound of DBP shows as asterisks because -9999.500 needs nine
// characters in a field of eight, yet its value is stored in full. LOG keeps 1.0e-15 as its value
// while its text reads zero, and its lower bound may exceed its upper one without an error.
const std::vector<Expected> list_records = {
    {"HEIGHT", "HEIGHT", "  10.000", "  50.000", 2, 10.0, 50.0},
    {"WEIGHT_AT_AGE_18", "WEIGHT_A", " 0.00000", "  20000.", 2, 0.0, 20000.0},
    {"AGE_AT_ONSET_1", "AGE_AT_O", " 0.1E-05", "9999.500", 2, 1.0e-6, 9999.5},
    {"BMI", "BMI", "", "", 0, -largest, largest},
    {"SBP", "SBP", "", " 0.50000", 1, -largest, 0.5},
    {"DBP", "DBP", "", "********", 1, -largest, -9999.5},
    {"BP/HR", "BP/HR", "   3.000", "", 1, 3.0, largest},
    {"LOG", "LOG", " 0.00010", " 0.00000", 2, 1.0e-4, 1.0e-15},
    {"AGE_AT_ONSET_2", "AGE_AT_O", "  18.000", "  65.000", 2, 18.0, 65.0},
    {"A_VERY_LONG_VARI", "A_VERY_L", "  -1.000", "   1.000", 2, -1.0, 1.0},
};

}  // namespace

TEST_F(VariableFileTest, ListDirectedRecordsAndEcho) {
  cfg.echo = 2;
  EXPECT_EQ(read("list.var"), 0);
  expect_records(list_records);
  EXPECT_FALSE(io::is_open(variable_unit));
  // With echo at 2 the heading is written before the deprecation warning, and the variables follow
  // it.
  std::string echo = "\n CONTENT OF VARIABLE FILE " + data + "list.var\n READ AS LIST-DIRECTED FILE:\n" + warning;
  // The echo prints infinities for absent bounds, whereas the stored records hold blanks there, so
  // these texts cannot be taken from list_records.
  const char* shown[][3] = {
      {"HEIGHT", "  10.000", "  50.000"},         {"WEIGHT_AT_AGE_18", " 0.00000", "  20000."},
      {"AGE_AT_ONSET_1", " 0.1E-05", "9999.500"}, {"BMI", " -INFINITY", " +INFINITY"},
      {"SBP", " -INFINITY", " 0.50000"},          {"DBP", " -INFINITY", "********"},
      {"BP/HR", "   3.000", " +INFINITY"},        {"LOG", " 0.00010", " 0.00000"},
      {"AGE_AT_ONSET_2", "  18.000", "  65.000"}, {"A_VERY_LONG_VARI", "  -1.000", "   1.000"},
  };
  for (const auto& s : shown)
    echo += std::string("\n VARIABLE = ") + s[0] + "\n    LOWER BOUND = " + s[1] + "\n    UPPER BOUND = " + s[2] + "\n";
  EXPECT_EQ(output(), echo);
}

TEST_F(VariableFileTest, WithoutEchoOnlyTheWarningIsWritten) {
  cfg.echo = 1;
  EXPECT_EQ(read("list.var"), 0);
  EXPECT_EQ(cfg.variables, 10);
  EXPECT_EQ(output(), warning);
}

TEST_F(VariableFileTest, StandardDataCheckingReadsACopyAndMakesShortNamesUnique) {
  cfg.standard_data_checking = 1;
  EXPECT_EQ(read("list.var"), 0);
  std::vector<Expected> want = list_records;
  // The new short name carries the record's position counted from 1, so index 2 becomes VAR#0003.
  // Both holders of a shared short name are renamed, not just the later one.
  want[2].short_name = "VAR#0003";
  want[8].short_name = "VAR#0009";
  expect_records(want);
  EXPECT_FALSE(io::is_open(variable_unit));
}

TEST_F(VariableFileTest, ColumnFormat) {
  cfg.echo = 2;
  // Zero in entry 5 makes the reader use the column format in place of list-directed reading.
  cfg.list_directed_read(5) = 0;
  EXPECT_EQ(read("columns.var"), 0);
  expect_records({
      {"HEIGHT", "HEIGHT", "  10.000", "  50.000", 2, 10.0, 50.0},
      {"AGEATONSET", "AGEATONS", "", "", 0, -largest, largest},
      {"WEIGHT", "WEIGHT", "", "  25000.", 1, -largest, 25000.0},
  });
  const std::string text = output();
  // Only the heading is compared. If the warning were missing, find would return npos, the whole
  // output would be taken and the comparison would fail.
  EXPECT_EQ(text.substr(0, text.find(warning)),
            "\n CONTENT OF VARIABLE FILE " + data + "columns.var\n READ AS COLUMN FORMATTED FILE:\n");
}

// Text in the column VAR_FORMAT skips that runs into a bound: 20 whose 2 stands in the skipped
// column reads as 0, and .5 whose point does as 5. One warning names the first line, on the
// terminal too though VERBOSE is off.
TEST_F(VariableFileTest, TextInSkippedColumnsThatRunsIntoABoundIsWarnedOf) {
  cfg.list_directed_read(5) = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read("columns_skip.var"), 0);
  // With VERBOSE off the deprecation warning goes to the output file alone, so it is put in front
  // of the terminal text before the two are compared.
  EXPECT_EQ(warning + ::testing::internal::GetCapturedStdout(), output());
  expect_records({
      {"HEIGHT", "HEIGHT", "  10.000", "  50.000", 2, 10.0, 50.0},
      {"BMI", "BMI", " 0.00000", "  30.000", 2, 0.0, 30.0},
      {"WEIGHT", "WEIGHT", "   5.000", "  25000.", 2, 5.0, 25000.0},
  });
  EXPECT_EQ(output(), warning + "\n *** WARNING *** 2 LINES OF THE VARIABLE FILE " + data + "columns_skip.var\n"
                                " HOLD TEXT IN COLUMNS THE VARIABLE FORMAT SKIPS THAT RUNS INTO A NUMBER; THE FIRST IS "
                                "LINE 2,\n WHERE COLUMNS 17 TO 18 HOLD 20 BUT THE LOWER BOUND OF VARIABLE BMI IS READ "
                                "FROM COLUMNS 18 TO 33 ONLY.\n");
}

// A bad bound counts as not given, but its record stays and the other bound is still read: BAD_LOW
// keeps its upper bound of 5 and a count of 1. BAD_BOTH gets one message for each bound and a
// count of 0.
TEST_F(VariableFileTest, BoundErrorsAreReportedAndTheReadingGoesOn) {
  EXPECT_EQ(read("bad_bounds.var"), 1);
  ASSERT_EQ(cfg.variables, 3);
  EXPECT_EQ(sd.variable(2).upper_bound, 5.0);
  EXPECT_EQ(sd.variable(2).bounds_given, 1);
  EXPECT_EQ(sd.variable(3).bounds_given, 0);
  EXPECT_EQ(output(), warning +
                          "\n *** ERROR *** ERROR IN LOWER BOUND FOR VARIABLEBAD_LOW\n IN THE VARIABLE FILE.\n"
                          "\n *** ERROR *** ERROR IN LOWER BOUND FOR VARIABLEBAD_BOTH\n IN THE VARIABLE FILE.\n"
                          "\n *** ERROR *** ERROR IN UPPER BOUND FOR VARIABLEBAD_BOTH\n IN THE VARIABLE FILE.\n");
}

TEST_F(VariableFileTest, FileErrors) {
  struct Case {
    std::string file;
    int32_t standard_data_checking;
    int32_t list_directed;
    std::string format;  // blank: the default column format
    std::string message;
  };
  // empty.var appears twice because the message depends on standard data checking: without it the
  // file is called empty, with it the text is the one also used for a file that does not exist.
  const std::vector<Case> cases = {
      {"blank_first_name.var", 0, 1, "",
       " *** ERROR *** THE VARIABLE FILE " + data + "blank_first_name.var IS EMPTY.\n"},
      {"empty.var", 0, 1, "", " *** ERROR *** THE VARIABLE FILE " + data + "empty.var IS EMPTY.\n"},
      {"empty.var", 1, 1, "",
       " *** ERROR *** THE VARIABLE FILE " + data + "empty.var\n DOES NOT EXIST OR IS EMPTY.\n"},
      {"no_such_file.var", 0, 1, "",
       " *** ERROR *** THE VARIABLE FILE " + data + "no_such_file.var\n DOES NOT EXIST OR IS EMPTY.\n"},
      // A bound written with a decimal comma would read as 12, or as 0 in the lower bound.
      {"decimal_comma.var", 0, 1, "",
       " *** ERROR *** IN LINE 2 OF THE VARIABLE FILE " + data + "decimal_comma.var\n"
       " THE NUMBER 12,5 IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE 12.5.\n"},
      {"decimal_comma_lower.var", 0, 1, "",
       " *** ERROR *** IN LINE 2 OF THE VARIABLE FILE " + data + "decimal_comma_lower.var\n"
       " THE NUMBER 0,5 IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE 0.5.\n"},
      // Saved with commas between the values, BMI,0,30,5 holds a value too many; saved with
      // semicolons, a line is one name.
      {"comma_separated.var", 0, 1, "",
       " *** ERROR *** IN LINE 2 OF THE VARIABLE FILE " + data + "comma_separated.var\n"
       " THE LINE HOLDS 4 VALUES SEPARATED BY COMMAS, 1 MORE THAN THE 3 IT TAKES: A DECIMAL COMMA (0,5 FOR 0.5) MAY "
       "BE THE CAUSE.\n"},
      {"semicolons.var", 0, 1, "",
       " *** ERROR *** IN LINE 1 OF THE VARIABLE FILE " + data + "semicolons.var\n"
       " THE VALUE HEIGHT;10;50 HOLDS A SEMICOLON, WHICH SEPARATES NO VALUES: SEPARATE VALUES BY BLANKS OR COMMAS, "
       "WITH DECIMAL POINTS.\n"},
      // The name is read, then a text cannot be read through an integer field.
      {"columns.var", 0, 0, "(A16,1X,A16,1X,I16)",
       " *** ERROR *** IN THE VARIABLE FILE " + data + "columns.var\n"
       " THE DATA LINE CANNOT BE READ FOR VARIABLE NUMBER    1.\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture, so neither its switches nor its output carry over to the
    // next one. The switches are therefore set after SetUp.
    TearDown();
    SetUp();
    cfg.standard_data_checking = c.standard_data_checking;
    cfg.list_directed_read(5) = c.list_directed;
    if (!c.format.empty()) cfg.var_format = c.format;
    EXPECT_EQ(read(c.file), 1) << c.file;
    // The whole output is compared, so a second message following the expected one would fail the
    // case.
    EXPECT_EQ(output(), warning + "\n" + c.message) << c.file;
  }
}

// With VERBOSE every message of the reader, the deprecation warning included, reaches the terminal.
TEST_F(VariableFileTest, EveryMessageReachesTheTerminalWhenVerbose) {
  cfg.verbose = 1;
  ::testing::internal::CaptureStdout();
  // Neither read is preceded by a reset, so output() gathers the messages of both, just as the
  // captured terminal text does.
  EXPECT_EQ(read("bad_bounds.var"), 1);
  EXPECT_EQ(read("blank_first_name.var"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), output());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read("no_such_file.var"), 1);
  EXPECT_TRUE(::testing::internal::GetCapturedStdout().ends_with(
      "\n *** ERROR *** THE VARIABLE FILE " + data + "no_such_file.var\n DOES NOT EXIST OR IS EMPTY.\n"));
}

// A line that cannot be read ends the count with an error instead of silently dropping the
// variables after it; a line beyond 256 characters is such a line, and its message is the only one
// (no second one saying that the line cannot be read).
TEST_F(VariableFileTest, ALineThatCannotBeReadIsAnError) {
  // The process number in the name keeps test programs running at the same time from writing the
  // same file.
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_long.var";
  // The second line is 300 blanks plus nine characters, 309 in all and so over the limit of 256.
  // HEIGHT after it is well formed and would be lost unnoticed if the reader merely stopped. The
  // temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(path) << "AGE 0 120\n" << std::string(300, ' ') << "BMI 10 60\nHEIGHT 1 3\n";
  // Set directly because read() would put the test data directory in front of the path.
  cfg.variable_file = path;
  int32_t error = 0;
  data_readers::read_variable_data(error);
  EXPECT_EQ(error, 1);
  EXPECT_TRUE(output().ends_with(warning + "\n *** ERROR *** LINE 2 OF THE FILE " + path +
                                 "\n IS LONGER THAN 256 CHARACTERS.\n"))
      << output();
}

TEST_F(VariableFileTest, DuplicateNamesFailOnlyUnderStandardDataChecking) {
  EXPECT_EQ(read("duplicate.var"), 0);
  EXPECT_EQ(cfg.variables, 3);
  // Clears the records of the first read but not its output, which is why the message is searched
  // for below instead of compared with the whole text.
  reset_shared_data();
  cfg.standard_data_checking = 1;
  EXPECT_EQ(read("duplicate.var"), 1);
  const std::string text = output();
  EXPECT_NE(text.find("\n *** ERROR *** A VARIABLE NAMED TRAIT\n IS PRESENT MORE THAN ONCE IN THE VARIABLE LIST.\n"),
            std::string::npos);
}
