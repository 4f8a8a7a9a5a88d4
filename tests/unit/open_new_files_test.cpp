/*
 * Checks open_new_files, which turns the option, model, flags and file names in the global
 * configuration record into output files, by comparing the names left in the record, the files on
 * disk, the error code and the printed text. A test fills the record through inputs() and given(),
 * calls run(), and reads the results back through output_names() and output(). The eight outputs
 * share one order throughout: output_names(), given_letters, given_names and the expect column of
 * the rule table are all indexed by the same k. The record, the working directory and the open
 * units are state of the whole process, so each run has to lie between a SetUp() and a TearDown().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/units.h"
#include "input/open_new_files.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::RunFiles;
using parlix::testing_support::slurp;
namespace fs = std::filesystem;

namespace {

// The eight output names in the order the files are handled.
std::array<FileName*, 8> output_names() {
  // These are pointers into the record, so given() can write through them before the run and the
  // table test can read the results through them afterwards. A change of order here must be made
  // in given_letters, given_names and every expect row as well.
  return {&cfg.plot_file,    &cfg.new_def_file,     &cfg.new_map_file,      &cfg.new_ped_file,
          &cfg.new_pen_file, &cfg.new_snp_def_file, &cfg.new_snp_data_file, &cfg.new_snp_phase_file};
}
// Names given in the control file, by the letters p d m e n s a h.
const std::string given_letters = "pdmensah";
// Entry k belongs to letter k of given_letters, for example 'e' at index 3 is new.ped. None of
// these names equals one of the study.* inputs, so a created output cannot be mistaken for an
// input.
const std::array<std::string, 8> given_names = {"new_plot.csv", "new.def",     "new.map",     "new.ped",
                                                "new.pen",      "new_snp.def", "new_snp.bin", "new_snp.phase"};

// Every run works in its own directory, which holds the input files of the study.
struct OpenNewFilesTest : ::testing::Test {
  // Taken when the fixture is constructed, before SetUp() changes the working directory, so
  // TearDown() has a place to go back to.
  fs::path home = fs::current_path();
  // The process number and the test name keep tests apart when several processes run at once. The
  // runs inside one test share this path, which is why it is emptied between them.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("open_new_files_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // The order matters: the directory is cleared and made first, then entered, because the study
  // files below are written under relative names. The record is reset before a test puts its
  // settings in, so a test must set its options after this call, not before.
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    reset_constants();
    open_output_file();
    cfg.verbose = 0;
    for (const char* f : {"study.def", "study.map", "study.ped", "study.pen", "study.snp", "study.bin", "study.phase"})
      std::ofstream(f) << "input data\n";
  }
  // The output object is released before the units are closed, and the working directory is left
  // before it is deleted, since some platforms refuse to remove a directory in use. It can be
  // called more than once: a null pointer is reset harmlessly and remove_all accepts a path that
  // is already gone.
  void TearDown() override {
    files.reset();
    io::close_all();
    reset_constants();
    fs::current_path(home);
    fs::remove_all(dir);
  }
  std::unique_ptr<RunFiles> files;
  void open_output_file() {
    // Destroys the old object before the new one is built. With the assignment alone, make_unique
    // would construct the second while the first was still alive.
    files.reset();
    files = std::make_unique<RunFiles>("open_new_files");
  }
  std::string output() { return files->output(); }
  // Inputs named in the control file, by the letters L M P N S D H.
  static void inputs(const std::string& letters) {
    // Runs parallel to the files array below: entry k of one belongs to entry k of the other, and
    // the loop count of 7 must follow if an input is added. A letter that is absent leaves its
    // name in the record untouched.
    const std::pair<char, FileName*> names[] = {
        {'L', &cfg.locus_file},    {'M', &cfg.map_file},      {'P', &cfg.pedigree_file},
        {'N', &cfg.penetrance_file}, {'S', &cfg.snp_def_file}, {'D', &cfg.snp_data_file},
        {'H', &cfg.snp_phase_file}};
    const std::pair<char, const char*> files[] = {{'L', "study.def"}, {'M', "study.map"}, {'P', "study.ped"},
                                                  {'N', "study.pen"}, {'S', "study.snp"}, {'D', "study.bin"},
                                                  {'H', "study.phase"}};
    for (int k = 0; k < 7; ++k)
      if (letters.find(names[k].first) != std::string::npos) *names[k].second = files[k].second;
  }
  // Letters may come in any order, since each is looked up by its position in given_letters. For
  // example "de" sets entry 1 to new.def and entry 3 to new.ped and leaves the other six as they
  // were.
  static void given(const std::string& letters) {
    for (std::size_t k = 0; k < 8; ++k)
      if (letters.find(given_letters[k]) != std::string::npos) *output_names()[k] = given_names[k];
  }
  int32_t run() {
    // Starts at a value that no test expects, so a call that returned without setting the error
    // would fail the comparison with 0 or 1.
    int32_t error = -1;
    data_readers::open_new_files(error);
    return error;
  }
};

// Builds the exact text expected for a message: one empty line, then each item with its own line
// end. The items "a" and "b" give "\na\nb\n".
std::string lines(const std::vector<std::string>& items) {
  std::string s = "\n";
  for (const std::string& i : items) s += i + "\n";
  return s;
}

const std::string terminated = " PARLIX TERMINATED!";
// A regular expression fragment, an underscore and exactly seven digits, which is joined into the
// patterns of the default names and also used alone to pick the stamp out of a name.
const std::string stamp = "_[0-9]{7}";

}  // namespace

// One row per situation: the control-file settings, then for each of the eight files (plot,
// definition, map, pedigree, penetrance, SNP definition, SNP data, SNP phase) what its name
// becomes: "" blank, "=" the name given, or the pattern of a default name; a trailing "?"
// says that the file is not created (the run failed before reaching it). Failing rows give
// the message lines.
TEST_F(OpenNewFilesTest, NamesFilesAndMessagesOverTheRuleTable) {
  // The inputs field takes the letters of inputs() and the given field those of given(). An empty
  // message marks a row that must succeed, so the expected error code and the expected output both
  // follow from that one field.
  struct Row {
    const char* label;
    int option, model, binary, bsd, csv, marginal;
    const char* inputs;
    const char* given;
    std::array<std::string, 8> expect;
    std::vector<std::string> message;
  };
  // The dots are escaped because these strings are used as regular expressions, where a bare dot
  // would match any character.
  const std::string ped_out = "study\\.ped" + stamp + "\\.out";
  const std::string def_out = "study\\.def" + stamp + "\\.out";
  // The failing rows also fix the order of work: names are settled for all files first, then the
  // files are opened one after another. In the row for option 25 with make_csv and binary files,
  // the definition file exists, the map file stops the run, and the pedigree file already has its
  // default name but was not created, hence its "?".
  const std::vector<Row> rows = {
      {"option 24 without the marginal analysis drops every name", 24, 1, 1, 0, 0, 0, "LPSD", "pn",
       {"", "", "", "", "", "", "", ""}, {}},
      {"option 24 with the marginal analysis keeps the plot file", 24, 1, 1, 0, 0, 1, "LPSD", "pdmensah",
       {"=", "", "", "", "", "", "", ""}, {}},
      {"option 24 needs a plot file name", 24, 2, 1, 0, 0, 1, "LPSD", "",
       {"", "", "", "", "", "", "", ""},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A PLOT FILE NAME", " TO BE SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {"option 29 keeps the plot file", 29, 1, 1, 0, 0, 0, "LPSD", "p", {"=", "", "", "", "", "", "", ""}, {}},
      {"option 25: definition and pedigree defaults, no map default", 25, 1, 0, 0, 0, 1, "LP", "",
       {"", def_out, "", ped_out, "", "", "", ""}, {}},
      {"option 25 with make_csv: the map file needs no name without binary files", 25, 1, 0, 0, 1, 1, "LP", "",
       {"", def_out, "", ped_out, "", "", "", ""}, {}},
      {"option 25 with make_csv and binary files needs a map file name", 25, 1, 1, 0, 1, 1, "LP", "",
       {"", def_out, "", ped_out + "?", "", "", "", ""},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW MAP FILE NAME", " TO BE SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {"option 25 with make_bsd and no inputs: plain default names", 25, 1, 1, 1, 0, 1, "", "",
       {"", "NEW_DEF" + stamp + "\\.out", "", "", "", "NEW_SNP_DEF" + stamp + "\\.out",
        "NEW_SNP_DATA" + stamp + "\\.bin", "NEW_SNP_PHASE" + stamp + "\\.bin"},
       {}},
      {"option 25 with make_bsd and make_csv: every default from the inputs", 25, 1, 0, 1, 1, 1, "LMP", "",
       {"", def_out, "study\\.map" + stamp + "\\.out", ped_out, "", "NEW_SNP_study\\.def" + stamp + "\\.out",
        "NEW_SNP_DATA_study\\.ped" + stamp + "\\.bin", "NEW_SNP_PHASE_study\\.ped" + stamp + "\\.bin"},
       {}},
      {"option 25 keeps names given in the control file", 25, 1, 0, 1, 1, 1, "LMP", "dmes",
       {"", "=", "=", "=", "", "=", "NEW_SNP_DATA_study\\.ped" + stamp + "\\.bin",
        "NEW_SNP_PHASE_study\\.ped" + stamp + "\\.bin"},
       {}},
      {"option 10 model 4: no definition default", 10, 4, 1, 0, 0, 1, "LPSDH", "",
       {"", "", "", "", "", "NEW_SNP_study\\.snp" + stamp + "\\.out?", "NEW_SNP_DATA_study\\.bin" + stamp + "\\.bin?",
        "NEW_SNP_PHASE_study\\.phase" + stamp + "\\.bin?"},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW DEFINITION FILE NAME",
        " TO BE SPECIFIED IN THE CONTROL FILE.", terminated}},
      {"option 10 model 4: SNP defaults from the SNP inputs", 10, 4, 1, 0, 0, 1, "LPSDH", "de",
       {"", "=", "", "=", "", "NEW_SNP_study\\.snp" + stamp + "\\.out", "NEW_SNP_DATA_study\\.bin" + stamp + "\\.bin",
        "NEW_SNP_PHASE_study\\.phase" + stamp + "\\.bin"},
       {}},
      {"option 10 model 4 without a phase input: no phase file", 10, 4, 1, 0, 0, 1, "LPSD", "de",
       {"", "=", "", "=", "", "NEW_SNP_study\\.snp" + stamp + "\\.out", "NEW_SNP_DATA_study\\.bin" + stamp + "\\.bin",
        ""},
       {}},
      {"option 28 with binary files", 28, 1, 1, 0, 0, 1, "LPSD", "de",
       {"", "=", "", "=", "", "NEW_SNP_study\\.snp" + stamp + "\\.out", "NEW_SNP_DATA_study\\.bin" + stamp + "\\.bin",
        ""},
       {}},
      {"option 15 model 4 without binary files: SNP names not required", 15, 4, 0, 0, 0, 1, "LP", "de",
       {"", "=", "", "=", "", "", "", ""}, {}},
      {"make_bsd for an option without SNP output: defaults built, then dropped", 3, 1, 1, 1, 0, 1, "LP", "e",
       {"", "", "", "=", "", "", "", ""}, {}},
      {"option 3 model 2 needs a pedigree file name", 3, 2, 0, 0, 0, 1, "LP", "",
       {"", "", "", "", "", "", "", ""},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW PEDIGREE FILE NAME", " TO BE SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {"option 23 model 1 keeps the SNP phase file", 23, 1, 1, 1, 0, 1, "LP", "de",
       {"", "=", "", "=", "", "NEW_SNP_study\\.def" + stamp + "\\.out", "NEW_SNP_DATA_study\\.ped" + stamp + "\\.bin",
        "NEW_SNP_PHASE_study\\.ped" + stamp + "\\.bin"},
       {}},
      {"option 23 model 2 drops the SNP phase file", 23, 2, 1, 1, 0, 1, "LP", "deh",
       {"", "=", "", "=", "", "NEW_SNP_study\\.def" + stamp + "\\.out", "NEW_SNP_DATA_study\\.ped" + stamp + "\\.bin",
        ""},
       {}},
      {"option 23 needs SNP names", 23, 1, 1, 0, 0, 1, "LP", "de",
       {"", "=", "", "=", "", "", "?", "?"},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW SNP DEFINITION FILE NAME",
        " TO BE SPECIFIED IN THE CONTROL FILE.", terminated}},
      {"option 15 model 1 with only a new pedigree file", 15, 1, 0, 0, 0, 1, "LP", "e",
       {"", "", "", "=", "", "", "", ""},
       {" *** ERROR *** FOR THIS ANALYSIS OPTION, ONE MUST REQUEST EITHER",
        " BOTH A NEW PEDIGREE AND A NEW DEFINITION FILE, OR NEITHER.", terminated}},
      {"option 15 model 1 with both", 15, 1, 0, 0, 0, 1, "LP", "de", {"", "=", "", "=", "", "", "", ""}, {}},
      {"option 15 model 3 drops both", 15, 3, 0, 0, 0, 1, "LP", "e", {"", "", "", "", "", "", "", ""}, {}},
      {"option 20 model 1 with only a new definition file", 20, 1, 0, 0, 0, 1, "LP", "d",
       {"", "=", "", "", "", "", "", ""},
       {" *** ERROR *** FOR THIS ANALYSIS OPTION, ONE MUST REQUEST EITHER",
        " BOTH A NEW PEDIGREE AND A NEW DEFINITION FILE, OR NEITHER.", terminated}},
      // The scan itself refuses new files under model 2, so the names stay for its message.
      {"option 20 model 2 keeps both", 20, 2, 0, 0, 0, 1, "LP", "de", {"", "=", "", "=", "", "", "", ""}, {}},
      {"option 6 keeps a definition file and drops a pedigree file", 6, 1, 0, 0, 0, 1, "LP", "de",
       {"", "=", "", "", "", "", "", ""}, {}},
      {"option 6 model 3 drops the definition file", 6, 3, 0, 0, 0, 1, "LP", "d", {"", "", "", "", "", "", "", ""}, {}},
      {"option 5 model 5 keeps a pedigree file", 5, 5, 0, 0, 0, 1, "LP", "e", {"", "", "", "=", "", "", "", ""}, {}},
      {"option 14 model 2 keeps the penetrance file", 14, 2, 0, 0, 0, 1, "LP", "n",
       {"", "", "", "", "=", "", "", ""}, {}},
      {"option 14 model 2 needs a penetrance file name", 14, 2, 0, 0, 0, 1, "LP", "",
       {"", "", "", "", "", "", "", ""},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW PENETRANCE FILE NAME",
        " TO BE SPECIFIED IN THE CONTROL FILE.", terminated}},
      {"option 21 with a penetrance input", 21, 1, 0, 0, 0, 1, "LPN", "en",
       {"", "", "", "=", "=", "", "", ""}, {}},
      {"option 27 model 4 needs a pedigree file name", 27, 4, 0, 0, 0, 1, "LP", "",
       {"", "", "", "", "", "", "", ""},
       {" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW PEDIGREE FILE NAME", " TO BE SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {"option 16 with both names", 16, 1, 0, 0, 0, 1, "LP", "dems", {"", "=", "", "=", "", "", "", ""}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The framework has already called SetUp() once, so each row first undoes the previous state
    // and then starts in a fresh directory with a reset record. The framework's own TearDown()
    // cleans up after the last row.
    TearDown();
    SetUp();
    cfg.option = row.option;
    cfg.model = row.model;
    cfg.snp_binary_files = row.binary;
    cfg.make_bsd = row.bsd;
    cfg.make_csv = row.csv;
    cfg.do_marginal_analysis = row.marginal;
    inputs(row.inputs);
    given(row.given);
    EXPECT_EQ(run(), row.message.empty() ? 0 : 1);
    // Collects the distinct stamps of all default names in this row. As a set, it stays at one
    // element when every name carries the same stamp.
    std::set<std::string> stamps;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::string name = output_names()[k]->str();
      std::string want = row.expect[k];
      // The test for empty comes first because back() must not be called on an empty string. An
      // entry of just "?" is reduced to "" by the pop below, so it then asks for a blank name.
      const bool created = want.empty() || want.back() != '?';
      if (!created) want.pop_back();
      if (want.empty()) {
        EXPECT_EQ(name, "") << k;
      } else if (want == "=") {
        EXPECT_EQ(name, given_names[k]) << k;
      } else {
        // regex_match must cover the whole name, so extra text before or after the pattern fails.
        // The search below only has to find the stamp somewhere inside.
        EXPECT_TRUE(std::regex_match(name, std::regex(want))) << k << ": " << name;
        std::smatch m;
        if (std::regex_search(name, m, std::regex(stamp))) stamps.insert(m.str());
      }
      if (!name.empty()) {
        // The name is relative and resolves in the directory of this run. For an entry with "?"
        // the same line demands that the file is absent.
        EXPECT_EQ(fs::exists(name), created) << name;
        if (created) {
          // Opening must leave a new file with no content, so nothing such as a heading may be
          // written at this point.
          EXPECT_EQ(fs::file_size(name), 0u) << name;
        }
      }
      // A name dropped by the rules is never created.
      if (name.empty()) {
        // Looks for the control-file name from the table, because the record itself is blank by
        // now and can no longer tell which file might have been made.
        EXPECT_FALSE(fs::exists(given_names[k])) << given_names[k];
      }
    }
    // The limit is one rather than exactly one, since rows with only given or blank names collect
    // no stamp at all.
    EXPECT_LE(stamps.size(), 1u) << "one stamp per call";
    // The whole output is compared, so a successful row must print nothing and a failing row
    // nothing beyond its message.
    EXPECT_EQ(output(), row.message.empty() ? "" : lines(row.message));
    // Guards against an output being opened over an input: all seven study files must still hold
    // the text written by SetUp().
    for (const char* f : {"study.def", "study.map", "study.ped", "study.pen", "study.snp", "study.bin", "study.phase"})
      EXPECT_EQ(slurp(f), "input data\n") << f;
  }
}

// Makes each of the eight files in turn impossible to open, by naming a path in a directory that
// does not exist. The settings and given names of a case must satisfy the rules for the files
// handled before it, or the run would stop early with another message. For the SNP phase file, for
// example, "desa" supplies everything else that option 23 needs.
TEST_F(OpenNewFilesTest, OpenFailures) {
  struct Case {
    int option, model;
    const char* inputs;
    const char* given;
    // The field of the record that the loop overwrites with the bad path. It replaces any name set
    // by given(), so that assignment has to come after the call to given().
    FileName* name;
    std::vector<std::string> message;
  };
  const std::vector<Case> cases = {
      {29, 1, "LP", "", &cfg.plot_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE PLOT FILE no_dir/x", terminated}},
      {16, 1, "LP", "e", &cfg.new_def_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW LOCUS FILE no_dir/x", " SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {25, 1, "LMP", "", &cfg.new_map_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW MAP FILE no_dir/x", " SPECIFIED IN THE CONTROL FILE.", terminated}},
      {16, 1, "LP", "d", &cfg.new_ped_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW PEDIGREE FILE no_dir/x", " SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {14, 2, "LP", "", &cfg.new_pen_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW PENETRANCE FILE no_dir/x", " SPECIFIED IN THE CONTROL FILE.",
        terminated}},
      {23, 1, "LP", "de", &cfg.new_snp_def_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW SNP DEFINITION FILE no_dir/x", terminated}},
      {23, 1, "LP", "des", &cfg.new_snp_data_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW SNP DATA FILE no_dir/x", terminated}},
      {23, 1, "LP", "desa", &cfg.new_snp_phase_file,
       {" *** ERROR *** PARLIX CANNOT OPEN THE NEW SNP PHASE FILE no_dir/x", terminated}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message[0]);
    TearDown();
    SetUp();
    cfg.option = c.option;
    cfg.model = c.model;
    cfg.make_csv = 1;
    cfg.dl = "LOCUS";
    inputs(c.inputs);
    given(c.given);
    *c.name = "no_dir/x";
    EXPECT_EQ(run(), 1);
    // An exact comparison, so a failure must report this one file and then stop, without messages
    // about later files.
    EXPECT_EQ(output(), lines(c.message));
  }
}

// Each file is left open at its start in the mode its writers use.
TEST_F(OpenNewFilesTest, UnitsAreOpenForTheirWriters) {
  cfg.option = 21;
  cfg.snp_binary_files = 1;
  inputs("LPNSDH");
  given("densah");
  // An assertion rather than an expectation, because the unit checks below mean nothing if the
  // files were not opened.
  ASSERT_EQ(run(), 0);
  for (int unit : {new_def_unit, new_ped_unit, new_pen_unit, new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit})
    EXPECT_TRUE(io::is_open(unit)) << unit;
  // "densah" names neither a plot nor a map file, so these two units must stay closed.
  EXPECT_FALSE(io::is_open(plot_unit));
  EXPECT_FALSE(io::is_open(new_map_unit));
  // The penetrance file is read back by its writers.
  ASSERT_EQ(io::write_record(new_pen_unit, "PED1,P1,ABO,A/B,0.5"), 0);
  // Goes back to the start so the record just written can be read through the same unit. This
  // passes only if the unit was opened for both writing and reading.
  ASSERT_EQ(io::rewind(new_pen_unit), 0);
  std::string line;
  ASSERT_EQ(io::read_record(new_pen_unit, line), 0);
  EXPECT_EQ(line, "PED1,P1,ABO,A/B,0.5");
  // The SNP data and phase files take raw bytes.
  const unsigned char bytes[] = {0x6c, 0x1b, 0x01};
  ASSERT_EQ(io::write_bytes(new_snp_data_unit, bytes, 3), 0);
  // The bytes must leave the buffer first, because slurp reads the file by name and not through
  // this unit.
  io::flush(new_snp_data_unit);
  // The file must hold exactly the three bytes, with no line end or record marker added by the
  // unit.
  EXPECT_EQ(slurp("new_snp.bin"), std::string("\x6c\x1b\x01", 3));
}

// SNP default names put their prefix in front of the file name, not in front of its directory.
TEST_F(OpenNewFilesTest, DefaultNamesStayInTheDirectoryOfTheirInput) {
  // The directory is made by hand, but data/x.def and data/x.ped are not. The run must still
  // succeed, so the input names serve here only as the material for the default names.
  fs::create_directory("data");
  cfg.option = 25;
  cfg.make_bsd = 1;
  cfg.locus_file = "data/x.def";
  cfg.pedigree_file = "data/x.ped";
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_match(cfg.new_def_file.str(), std::regex("data/x\\.def" + stamp + "\\.out")));
  EXPECT_TRUE(std::regex_match(cfg.new_ped_file.str(), std::regex("data/x\\.ped" + stamp + "\\.out")));
  // The prefix goes in after the last slash: data/x.def becomes data/NEW_SNP_x.def_1234567.out for
  // a stamp of _1234567. A prefix in front of the whole name would point into a directory that
  // does not exist.
  EXPECT_TRUE(std::regex_match(cfg.new_snp_def_file.str(), std::regex("data/NEW_SNP_x\\.def" + stamp + "\\.out")));
  EXPECT_TRUE(
      std::regex_match(cfg.new_snp_data_file.str(), std::regex("data/NEW_SNP_DATA_x\\.ped" + stamp + "\\.bin")));
  EXPECT_TRUE(
      std::regex_match(cfg.new_snp_phase_file.str(), std::regex("data/NEW_SNP_PHASE_x\\.ped" + stamp + "\\.bin")));
  for (const FileName* f : {&cfg.new_def_file, &cfg.new_ped_file, &cfg.new_snp_def_file, &cfg.new_snp_data_file,
                            &cfg.new_snp_phase_file})
    EXPECT_TRUE(fs::exists(f->str())) << f->str();
}

TEST_F(OpenNewFilesTest, ALongDefaultNameIsCutTo1024Characters) {
  // A 1020-character input name in nested directories (each part within the file-name limit).
  std::string input;
  while (input.size() < 1020 - 101) input += std::string(99, 'd') + "/";
  // The loop stops at ten parts of 100 characters, 1000 in all. Only these directories are
  // created; the line below adds a file name of 20 characters to reach 1020, and no file of that
  // name is written.
  fs::create_directories(input);
  input += std::string(1020 - input.size(), 'f');
  ASSERT_EQ(input.size(), 1020u);
  cfg.option = 25;
  cfg.locus_file = input;
  ASSERT_EQ(run(), 0);
  const std::string name = cfg.new_def_file.str();
  // The full default would be 1020 characters plus 12 for the stamp and ".out", 1032 in all. The
  // cut at 1024 leaves room for the underscore and three digits, so the extension is lost.
  ASSERT_EQ(name.size(), 1024u);
  EXPECT_EQ(name.substr(0, 1020), input);
  EXPECT_TRUE(std::regex_match(name.substr(1020), std::regex("_[0-9]{3}")));
  // The file must exist under the shortened name, so the name kept in the record and the one used
  // for opening are the same.
  EXPECT_TRUE(fs::exists(name));
}
