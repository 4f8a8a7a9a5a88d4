/*
 * Checks the reader of expected allele counts against the stored files good.aef and good.key and
 * against edited copies of them. The fixture fills the shared study data and configuration, and
 * its run function calls the reader once for each tested locus and keeps a copy of what each call
 * left behind. Good input is compared with counts computed from a formula, broken input with the
 * exact text of the message. The study data, the configuration and the file units are shared by
 * all the cases, so a test that needs a second fresh run calls finish and then start. Edited files
 * are named after start, which sets the name back to good.aef.
 */
#include "input/allele_count_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/configuration_record.h"
#include "input/allele_count_messages.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::AlleleCountDetails;
using data_readers::AlleleCountMessage;
using data_readers::read_allele_count_data;

namespace {

// A temporary file of this test process (the cases of this program run in parallel processes).
std::string temp_path(const std::string& name) {
  // The same name gives the same path again within one process: a later case overwrites the files
  // of the case before, and the expected messages can rebuild the key file's path.
  return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

// FAM1 (listed in reverse order in good.aef, after TWINS); TWINS with the MZ pair T1, T2 (T2 the
// secondary co-twin, never listed); LEFT, which the file leaves out.
const std::vector<Person> study = {
    {"FAM1", "F", "0", "0", "M", "-"},   {"FAM1", "M", "0", "0", "F", "-"},   {"FAM1", "A", "F", "M", "M", "-"},
    {"FAM1", "B", "F", "M", "F", "-"},   {"TWINS", "P", "0", "0", "M", "-"},  {"TWINS", "Q", "0", "0", "F", "-"},
    {"TWINS", "T1", "P", "Q", "M", "X"}, {"TWINS", "S", "P", "Q", "F", "-"},  {"TWINS", "T2", "P", "Q", "M", "X"},
    {"LEFT", "L1", "0", "0", "M", "-"},  {"LEFT", "L2", "0", "0", "F", "-"},
};

// The path has to hold from any working directory, because SetUp moves into this folder and
// slurp_data still opens files through the same path afterwards.
const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/allele_count/";

// The counts of good.aef: person base / 10 + locus / 100 + allele / 1000 (expected counts lie in
// 0 to 2), with S's blank and missing counts, its 0.137, and B's last count at the third locus
// left out.
double file_count(std::string person, int k, int a) {
  // The locus k counts the tested loci, so k = 2 is locus 3 of the study. For P at k = 1, allele
  // 3, the count is 0.5 + 0.01 + 0.003 = 0.513; for T1 at k = 3, allele 8, it is 0.7 + 0.03 +
  // 0.008 = 0.738. The edits below search for these digits.
  static const std::map<std::string, int> base = {{"F", 1}, {"M", 2}, {"A", 3}, {"B", 4},
                                                  {"P", 5}, {"Q", 6}, {"T1", 7}, {"S", 8}};
  // The file lists one twin of the pair, and the other is expected to end up with the same counts.
  if (person == "T2") person = "T1";
  // S at the first tested locus has 0.811 for allele 1, nothing for alleles 2 and 3, and 0.137 for
  // allele 4.
  if (person == "S" && k == 1 && a > 1) return a == 4 ? 0.137 : 0.0;
  if (person == "B" && k == 3 && a == 10) return 0.0;
  const auto it = base.find(person);
  // The persons of LEFT have no base number and are expected to keep a count of 0.
  return it == base.end() ? 0.0 : it->second / 10.0 + k / 100.0 + a / 1000.0;
}

// Gives the stored file as text, so that a test edits its own copy and the file on disk stays as
// it is.
std::string slurp_data(const std::string& file) { return testing_support::slurp(data_dir + file); }

// Changes the first occurrence only. A text that is not found fails the test, so an edit that no
// longer fits the data file cannot pass as a tested case; the assertion leaves just this function,
// and the caller goes on with the text unedited. ASSERT_NE also requires the function to return
// void.
void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The lines [first, last) of a text, 0-based.
std::string lines(const std::string& text, std::size_t first, std::size_t last) {
  std::string out;
  std::size_t line = 0, pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    // Each piece keeps its newline, so pieces can be joined again without repair. A last line
    // without a newline runs to the end of the text, and a range reaching past the end simply
    // stops there.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (line >= first && line < last) out += text.substr(pos, next - pos);
    ++line;
    pos = next;
  }
  return out;
}

// GoogleTest makes a new fixture object for each test, but sd, cfg and the file units outlive it,
// which is why finish has to reset them.
struct AlleleCountTest : ::testing::Test {
  std::filesystem::path old_directory;
  std::unique_ptr<testing_support::RunFiles> out;
  // Study locus numbers of the tested loci, indexed from 1: {1, 3, 4} after start.
  FArray<int32_t, 1> loci;
  // Filled by the reader: element 0 is the number of lines in one person's record, element k the
  // number of lines in the record before tested locus k.
  FArray<int32_t, 1> offset;
  std::vector<std::vector<double>> counts;  // expected_alleles after each locus, allele-major

  void SetUp() override {
    old_directory = std::filesystem::current_path();
    std::filesystem::current_path(data_dir);  // good.aef names its key file relative to it
    start();
  }
  void TearDown() override {
    finish();
    std::filesystem::current_path(old_directory);
  }

  // Brings the shared data to the state of a good run. Settings a test wants to differ have to be
  // made after this call, since it resets the constants and names good.aef again.
  void start() {
    reset_constants();
    cfg.verbose = 0;
    out = std::make_unique<testing_support::RunFiles>("allele_count_test");
    build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
    // Locus 2 is not tested: the tested loci are 1, 3 and 4, with 4, 5 and 10 alleles.
    sd.locus.allocate(4);
    set_locus(1, "D1S100", {"101", "103", "105", "107"});
    set_locus(2, "UNUSED", {"X", "Y", "Z"});
    set_locus(3, "D2S200", {"A", "B", "C", "D", "E"});
    set_locus(4, "D3S300", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    set_tested({1, 3, 4});
    // Sex-averaged positions 11, 23 and 30 cM at map points 1, 3 and 4 (a point inside the first
    // interval, at 17 cM, stands between); row 3 deliberately differs from the mean.
    const double male[] = {0.10, 0.16, 0.20, 0.30}, female[] = {0.12, 0.18, 0.26, 0.30},
                 averaged[] = {0.111, 0.171, 0.231, 0.301};
    // Rows 1 and 2 hold the male and female positions in Morgans, row 3 the stored average. At map
    // point 3 the mean is (0.20 + 0.26) / 2 = 0.23, the 23.0 cM of the key file, while row 3 says
    // 0.231; a comparison with row 3 would therefore refuse the good key file.
    sd.map_distance.allocate(3, 4);
    for (int32_t x = 1; x <= 4; ++x) {
      sd.map_distance(1, x) = male[x - 1];
      sd.map_distance(2, x) = female[x - 1];
      sd.map_distance(3, x) = averaged[x - 1];
    }
    sd.model_locus_point.allocate(3);
    // Tested loci 1, 2 and 3 lie at map points 1, 3 and 4. Taking k itself as the map point would
    // compare the second locus with 0.17 instead of 0.23.
    for (int32_t k = 1; k <= 3; ++k) sd.model_locus_point(k) = k == 1 ? 1 : k + 1;
    cfg.allele_count_file = "good.aef";
    // A test may start more than once, and the number of entries has to tell how many loci the
    // latest run has read.
    counts.clear();
  }
  // Also runs after a complete reading, when the reader has closed both units already, so closing
  // a closed unit has to be harmless here. The old output files go before start makes new ones.
  void finish() {
    io::close(allele_count_unit);
    io::close(allele_key_unit);
    out.reset();
    reset_shared_data();
    reset_constants();
  }

  static void set_locus(int32_t l, const std::string& name, const std::vector<std::string>& alleles) {
    locus_type& locus = sd.locus(l);
    locus.name = name;
    locus.alleles = static_cast<int32_t>(alleles.size());
    locus.allele_name.allocate(locus.alleles);
    // The study arrays count from 1 and the vector from 0, hence the shift by one.
    for (int32_t a = 1; a <= locus.alleles; ++a) locus.allele_name(a) = alleles[static_cast<std::size_t>(a - 1)];
  }
  // Replaces the whole selection, so a test can narrow it after start. The offsets start at index
  // 0 because that element holds the record length.
  void set_tested(const std::vector<int32_t>& tested) {
    const int32_t n = static_cast<int32_t>(tested.size());
    loci.allocate(n);
    for (int32_t k = 1; k <= n; ++k) loci(k) = tested[static_cast<std::size_t>(k - 1)];
    offset.allocate(Bounds(0, n));
  }

  // Calls the reader for m = 1..n as the QTL option does, with expected_alleles allocated and
  // zeroed for each locus; stops at the first error and returns it.
  int32_t run() {
    const int32_t n = loci.size();
    for (int32_t m = 1; m <= n; ++m) {
      const int32_t alleles = sd.locus(loci(m)).alleles;
      // The first dimension is the allele count of the current locus, here 4, 5 or 10, so the
      // array is made anew for each call.
      sd.expected_alleles.allocate(alleles, cfg.people);
      for (int32_t i = 1; i <= cfg.people; ++i)
        for (int32_t a = 1; a <= alleles; ++a) sd.expected_alleles(a, i) = 0.0;
      int32_t error = 0;
      read_allele_count_data(m, n, loci, offset, error);
      // Returns before the copy is stored, so after a failure counts holds one entry for each
      // locus read before it, and the failing call is the one numbered counts.size() + 1.
      if (error != 0) return error;
      // The next round reallocates the array, so the values are copied now, person after person
      // with the alleles running fastest.
      std::vector<double> kept;
      for (int32_t i = 1; i <= cfg.people; ++i)
        for (int32_t a = 1; a <= alleles; ++a) kept.push_back(sd.expected_alleles(a, i));
      counts.push_back(kept);
    }
    return 0;
  }

  // Looks a person up by name alone, which works because no name occurs in two pedigrees of the
  // study. With 4 alleles, allele 2 of the third person is at index (3 - 1) * 4 + 2 - 1 = 9.
  double count(int k, int a, const std::string& person) const {
    const int32_t alleles = sd.locus(loci(k)).alleles;
    for (int32_t i = 1; i <= cfg.people; ++i)
      if (sd.person(i).name == person)
        return counts[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>((i - 1) * alleles + a - 1)];
    ADD_FAILURE() << person;
    // No count is negative, so the comparison in the caller fails as well.
    return -1.0;
  }

  // Writes an allele-count file and its key file into the temporary folder and names them.
  void use_files(std::string aef, const std::string& key) {
    // The count file names its key file, so the name inside it must be changed to the temporary
    // path. The text passed in therefore still has to contain good.key.
    const std::string key_path = temp_path("variant.key");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // reader opens it.
    std::ofstream(key_path) << key;
    replace(aef, "good.key", key_path);
    const std::string aef_path = temp_path("variant.aef");
    std::ofstream(aef_path) << aef;
    cfg.allele_count_file = aef_path;
  }
};

TEST_F(AlleleCountTest, ReadsTheCountsOfEveryTestedLocus) {
  // Sets a known value, so that the check after the run can show that the reader did not move it.
  cfg.pedigree = 0;
  ASSERT_EQ(run(), 0) << out->output();
  EXPECT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(out->output(), "");
  EXPECT_EQ(offset(0), 6);  // 1 + 2 + 3 lines a record
  // The three loci take 1, 2 and 3 lines of a record, so they begin after 0, 1 and 1 + 2 = 3
  // lines.
  EXPECT_EQ(offset(1), 0);
  EXPECT_EQ(offset(2), 1);
  EXPECT_EQ(offset(3), 3);
  EXPECT_FALSE(io::is_open(allele_count_unit));
  EXPECT_FALSE(io::is_open(allele_key_unit));
  EXPECT_EQ(cfg.pedigree, 0) << "the reading leaves the pedigree cursor alone";
  // Goes through the whole study and not just the listed persons, so the unlisted twin T2 and the
  // pedigree LEFT are checked too.
  for (int k = 1; k <= 3; ++k)
    for (const Person& r : study)
      for (int a = 1; a <= sd.locus(loci(k)).alleles; ++a)
        EXPECT_NEAR(count(k, a, r.person), file_count(r.person, k, a), 1e-12)
            << r.person << " locus " << k << " allele " << a;
}

TEST_F(AlleleCountTest, OneTestedLocusOpensChecksReadsAndClosesInOneCall) {
  const std::string aef = slurp_data("good.aef");
  std::string one = lines(aef, 0, 2);
  for (std::size_t line = 2; line < 50; line += 6) one += lines(aef, line, line + 1);
  use_files(one, lines(slurp_data("good.key"), 0, 1));
  set_tested({1});
  ASSERT_EQ(run(), 0) << out->output();
  EXPECT_EQ(offset(0), 1);
  EXPECT_FALSE(io::is_open(allele_count_unit));
  for (const Person& r : study)
    for (int a = 1; a <= 4; ++a) EXPECT_NEAR(count(1, a, r.person), file_count(r.person, 1, a), 1e-12) << r.person;
}

TEST_F(AlleleCountTest, KeyPositionsWithinTheToleranceOfTheMeanPass) {
  std::string key = slurp_data("good.key");
  // 30.0009 cM is 0.300009 Morgans against a mean of 0.3. The error case with 29.9989 cM is 1.1e-5
  // off and is refused, so the two tests enclose the tolerance from both sides.
  replace(key, "30.0 10", "30.0009 10");  // 0.9e-5 Morgans off
  use_files(slurp_data("good.aef"), key);
  EXPECT_EQ(run(), 0) << out->output();
}

// The allele-key file named on line 2 with the tabs a spreadsheet's save leaves after it, with or
// without a cleaned copy: the name is read without them.
TEST_F(AlleleCountTest, TabsAroundTheKeyFileNameAreNoPartOfIt) {
  for (const int32_t checking : {0, 1}) {
    std::string aef = slurp_data("good.aef");
    replace(aef, "good.key", "\tgood.key\t\t");
    use_files(aef, slurp_data("good.key"));
    cfg.standard_data_checking = checking;
    // Both rounds share one start, so the copies of the first round are dropped by hand.
    counts.clear();
    EXPECT_EQ(run(), 0) << out->output();
  }
}

TEST_F(AlleleCountTest, ALoneSlashEndsTheCountsOfALine) {
  std::string aef = slurp_data("good.aef");
  // P's line holds 0.511 to 0.514. The third count comes before the slash and is read; the fourth
  // stands after it and stays 0.
  replace(aef, "0.513  0.514", "0.513 / 0.514");
  use_files(aef, slurp_data("good.key"));
  ASSERT_EQ(run(), 0) << out->output();
  EXPECT_NEAR(count(1, 3, "P"), 0.513, 1e-12);
  EXPECT_EQ(count(1, 4, "P"), 0.0);
}

// An error case: edits of good.aef and good.key, the locus whose call fails, the message.
struct ErrorCase {
  // Shown when a case fails; an id beginning with "key file" also turns on the check that no
  // counts were read.
  const char* id;
  std::function<void(std::string& aef, std::string& key)> edit;
  // The call for m, counted from 1. The key-file cases all have 1, even where the third locus is
  // wrong, because the key file is checked before the counts of the first locus are read.
  int failing_call;
  std::string message;  // with "<aef>" and "<key>" for the file names
};

// Changes every occurrence, and finding none is no failure. The search goes on behind the inserted
// text, so a replacement that contains the searched text cannot loop for ever.
std::string substitute(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(AlleleCountTest, BrokenFilesGiveTheirMessages) {
  const std::string head = "\n *** ERROR *** IN THE ALLELE_COUNT FILE: <aef>\n";
  const std::string key_head = "\n *** ERROR *** IN THE ALLELE_KEY FILE: <key>\n";
  const std::vector<ErrorCase> cases = {
      {"wrong version", [](std::string& a, std::string&) { replace(a, "1.2.1", "1.2.2"); }, 1,
       "\n *** ERROR *** THE ALLELE_COUNT INPUT FILE IS NOT IN AEF 1.2.1 FORMAT.\n THE FILE IS <aef>\n"
       " PLEASE CHECK YOU ARE USING THE LATEST VERSION OF THE GENERATING APPLICATION,\n"},
      {"empty file", [](std::string& a, std::string&) { a = lines(a, 0, 2); }, 1,
       "\n *** ERROR *** THE ALLELE_COUNT FILE <aef> IS EMPTY, OR CLOSE TO IT.\n"},
      {"first names unreadable", [](std::string& a, std::string&) { replace(a, "TWINS  P   D1S100", "TWINS ! "); }, 1,
       head + " WITHIN PEDIGREE NUMBER:      1\n AT MODEL LOCUS NUMBER:      1\n AT INDIVIDUAL NUMBER:      1\n"
              " THERE WAS A PROBLEM READING THE FIRST DATA.\n"},
      {"unknown pedigree", [](std::string& a, std::string&) { replace(a, "TWINS  P   D1S100", "TWINZ  P   D1S100"); }, 1,
       "\n *** ERROR *** THE ALLELE_COUNT FILE CONTAINS THE UNKNOWN PEDIGREE:\nTWINZ   \n"},
      // The message names the pedigree that is short, not the next one the line read names.
      {"too few records", [](std::string& a, std::string&) { a = lines(a, 0, 20) + lines(a, 26, 50); }, 1,
       head + " WITHIN PEDIGREE NAMED: TWINS\n THE NUMBER OF INDIVIDUALS IS:    3\n"
              " INSTEAD OF THE EXPECTED NUMBER:    4\n"},
      {"other marker", [](std::string& a, std::string&) { replace(a, "TWINS  T1  D2S200", "TWINS  T1  D2S201"); }, 2,
       head + " WITHIN PEDIGREE NAMED: TWINS\n FOR INDIVIDUAL NAMED: T1\n FOUND THE MARKER NAME: D2S201          \n"
              " INSTEAD OF THE EXPECTED NAME: D2S200          \n"},
      {"secondary co-twin listed", [](std::string& a, std::string&) { a = substitute(a, "TWINS  T1", "TWINS  T2"); }, 1,
       "\n *** ERROR *** THE ALLELE_COUNT FILE CONTAINS THE UNKNOWN INDIVIDUAL:\nT2      \n"},
      {"unknown person", [](std::string& a, std::string&) { replace(a, "FAM1   A ", "FAM1   Z "); }, 1,
       "\n *** ERROR *** THE ALLELE_COUNT FILE CONTAINS THE UNKNOWN INDIVIDUAL:\nZ       \n"},
      {"counts unreadable", [](std::string& a, std::string&) { a = lines(a, 0, 46); }, 2,
       head + " WITHIN PEDIGREE NAMED: FAM1\n FOR INDIVIDUAL NAMED: F\n AT MARKER NAMED: D2S200\n"
              " THERE WAS A PROBLEM READING THE ALLELE COUNTS.\n"},
      {"count not a number", [](std::string& a, std::string&) { replace(a, "0.738", "0.73x"); }, 3,
       head + " WITHIN PEDIGREE NAMED: TWINS\n FOR INDIVIDUAL NAMED: T1\n AT MARKER NAMED: D3S300\n"
              " THERE WAS A PROBLEM READING ALLELE COUNT NUMBER:    8\n ON LINE 13 THE COUNT IS: 0.73x\n"},
      // Counts that parse but are no expected number of copies, and one line that claims more.
      {"negative count", [](std::string& a, std::string&) { replace(a, "0.738", "-7"); }, 3,
       head + " WITHIN PEDIGREE NAMED: TWINS\n FOR INDIVIDUAL NAMED: T1\n AT MARKER NAMED: D3S300\n"
              " ALLELE COUNT NUMBER:    8\n ON LINE 13 IS -7, OUTSIDE THE RANGE 0 TO 2.\n"},
      {"infinite count", [](std::string& a, std::string&) { replace(a, "0.512", "1e400"); }, 1,
       head + " WITHIN PEDIGREE NAMED: TWINS\n FOR INDIVIDUAL NAMED: P\n AT MARKER NAMED: D1S100\n"
              " THERE WAS A PROBLEM READING ALLELE COUNT NUMBER:    2\n ON LINE 3 THE COUNT IS: 1e400\n"},
      {"repeat count", [](std::string& a, std::string&) { replace(a, "0.711  0.712  0.713  0.714", "1000000000*0.5"); },
       1,
       head + " WITHIN PEDIGREE NAMED: TWINS\n FOR INDIVIDUAL NAMED: T1\n AT MARKER NAMED: D1S100\n"
              " LINE 9 HOLDS MORE THAN THE 7 VALUES EXPECTED.\n"},
      // A line too long is its only message: no system error of the read follows.
      {"line too long", [](std::string& a, std::string&) { replace(a, "! counts of T1", std::string(300, '!')); }, 1,
       "\n *** ERROR *** LINE 9 OF THE FILE <aef>\n IS LONGER THAN 256 CHARACTERS.\n"},
      {"end inside a pedigree", [](std::string& a, std::string&) { a = lines(a, 0, 44); }, 1,
       head + " WITHIN PEDIGREE NAMED: FAM1\n THE END OF THE FILE WAS REACHED AFTER INDIVIDUAL NAMED: M\n"
              " WHO IS INDIVIDUAL NUMBER:      3\n WHEN THE EXPECTED NUMBER OF INDIVIDUALS IS:      4\n"},
      {"later names unreadable", [](std::string& a, std::string&) { replace(a, "TWINS  Q   D2S200", "  ! names lost"); }, 2,
       head + " WITHIN PEDIGREE NUMBER:      1\n AT MODEL LOCUS NUMBER:      2\n AT INDIVIDUAL NUMBER:      3\n"
              " THERE WAS A PROBLEM READING THE DATA.\n"},
      {"too many records", [](std::string& a, std::string&) { a = substitute(a, "FAM1   B", "TWINS  B"); }, 1,
       head + " THE PEDIGREE NAMED: TWINS\n CONTAINS MORE INDIVIDUALS THAN EXPECTED.\n"
              " THE EXPECTED NUMBER OF INDIVIDUALS IS:      4\n"},
      {"twins without counts", [](std::string& a, std::string&) { replace(a, "0.711  0.712  0.713  0.714", ". , , 0"); }, 1,
       "\n *** ERROR *** MISSING ALL ALLELE COUNTS IN TWIN-SET IN PEDIGREE NAMED: \nTWINS   \n"},
      {"key file: ends early", [](std::string&, std::string& k) { k = lines(k, 0, 1); }, 1,
       "\n *** ERROR *** THE ALLELE_KEY FILE: <key>\n HAS REACHED THE END OF THE FILE BEFORE MODEL LOCUS NUMBER:    2\n"
       " INSTEAD OF AFTER THE EXPECTED NUMBER OF LOCI:    3\n"},
      {"key file: other marker", [](std::string&, std::string& k) { replace(k, "D2S200", "D2S2OO"); }, 1,
       key_head + " AT MODEL LOCUS NUMBER:    2\n THE MARKER NAME IS: D2S2OO          \n"
                  " INSTEAD OF THE EXPECTED NAME: D2S200          \n"},
      {"key file: position not a number", [](std::string&, std::string& k) { replace(k, "23.0", "2x.0"); }, 1,
       "\n *** ERROR *** IN THE FILE <key>\n THE TEXT 2x.0 IS NOT A VALID NUMBER.\n"},
      // The expected distance shown is the mean compared (0.23), not row 3 (0.231).
      {"key file: position off", [](std::string&, std::string& k) { replace(k, "23.0", "23.1"); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D2S200\n THE SEX_AVERAGE DISTANCE IS:   0.231000\n"
                  " INSTEAD OF THE EXPECTED DISTANCE:   0.230000\n"},
      {"key file: position off at the tolerance", [](std::string&, std::string& k) { replace(k, "30.0 10", "29.9989 10"); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D3S300\n THE SEX_AVERAGE DISTANCE IS:   0.299989\n"
                  " INSTEAD OF THE EXPECTED DISTANCE:   0.300000\n"},
      {"key file: alleles not an integer", [](std::string&, std::string& k) { replace(k, "23.0 5", "23.0 five"); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D2S200\n THERE WAS A PROBLEM WITH THE NUMBER OF ALLELES.\n"},
      {"key file: other allele count", [](std::string&, std::string& k) { replace(k, "23.0 5", "23.0 6"); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D2S200\n THE NUMBER OF ALLELES IS:    6\n"
                  " INSTEAD OF THE EXPECTED NUMBER OF ALLELES:    5\n"},
      {"key file: allele names unreadable", [](std::string&, std::string& k) { k = lines(k, 0, 4); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D3S300\n THERE IS A PROBLEM READING THE ALLELE NAMES.\n"},
      {"key file: other allele name", [](std::string&, std::string& k) { replace(k, "9,10", "9,11"); }, 1,
       key_head + " AT THE MODEL LOCUS NAMED: D3S300\n AT ALLELE NUMBER:   10\n THE NAME OF THE ALLELE IS: 11      \n"
                  " INSTEAD OF THE EXPECTED ALLELE NAME: 10      \n"},
      {"key file: extra line", [](std::string&, std::string& k) { k += "EXTRA 1.0 1 X\n"; }, 1,
       "\n *** ERROR *** THE ALLELE_KEY FILE: <key>\n DOES NOT END IMMEDIATELY AFTER LOCUS NUMBER:    3\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.id);
    // SetUp has started a run already, and each case before this one ended in an error, so every
    // case begins from reset data.
    finish();
    start();
    std::string aef = slurp_data("good.aef"), key = slurp_data("good.key");
    c.edit(aef, key);
    // Comes after the edit, so the edits work on the stored text with good.key still in it.
    use_files(aef, key);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(static_cast<int>(counts.size()), c.failing_call - 1);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    std::string message = substitute(c.message, "<aef>", std::string(cfg.allele_count_file.trim()));
    // Rebuilds the path that use_files wrote the key file to.
    message = substitute(message, "<key>", temp_path("variant.key"));
    EXPECT_EQ(out->output(), message);
    if (std::string_view(c.id).starts_with("key file")) {  // a failed key-file check reads no counts
      // The array still belongs to the first tested locus, and the zeros that run put there must
      // be untouched.
      for (int32_t i = 1; i <= cfg.people; ++i) EXPECT_EQ(sd.expected_alleles(1, i), 0.0);
    }
  }
}

TEST_F(AlleleCountTest, UnreadableFilesAndForeignPersons) {
  cfg.allele_count_file = "missing.aef";
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out->output(), "\n *** ERROR *** THE ALLELE_COUNT FILE missing.aef\n DOES NOT EXIST OR IS EMPTY.\n");

  finish();
  start();
  std::string aef = slurp_data("good.aef");
  replace(aef, "good.key", "missing.key");
  // Written without use_files, which would look for good.key in the text and fail the test, as
  // that name has just been replaced.
  const std::string path = temp_path("missing_key.aef");
  std::ofstream(path) << aef;
  cfg.allele_count_file = path;
  cfg.standard_data_checking = 1;  // opened through a scratch copy
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out->output(), "\n *** ERROR *** THE ALLELE_KEY FILE missing.key\n DOES NOT EXIST OR IS EMPTY.\n");

  // A person recorded under another pedigree than the block it is found in.
  finish();
  start();
  // The file stays correct; the study data are changed instead, so Q is found among the persons of
  // TWINS while her record names FAM1.
  sd.person(person_index(pedigree_index("TWINS"), "Q")).pedigree = pedigree_index("FAM1");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out->output(), "\n *** ERROR *** IN THE ALLELE_COUNT FILE: good.aef\n WITHIN PEDIGREE NAMED: TWINS\n"
                           " INDIVIDUAL NAMED: Q\n MAY BE ASSIGNED TO THE WRONG PEDIGREE!?!\n");
  EXPECT_EQ(sd.run_status.stop_program, 1);
}

// The messages that no small file triggers: read failures and the block limit.
TEST_F(AlleleCountTest, MessagesOfReadFailuresAndTheBlockLimit) {
  // One set of details serves all four messages, and each prints only the parts it needs. The
  // names carry trailing blanks that the expected texts do not have, so the trimming is tested as
  // well.
  AlleleCountDetails d;
  d.file = "counts.aef   ";
  d.pedigree = "FAM1    ";
  d.person = "B       ";
  d.number = 3;
  const std::vector<std::pair<AlleleCountMessage, std::string>> cases = {
      {AlleleCountMessage::ReadFailure,
       "\n *** ERROR *** THERE WAS A SYSTEM ERROR WHILE READING THE FILE counts.aef\n"},
      {AlleleCountMessage::ReadFailureAfterRecord,
       "\n *** ERROR *** IN THE ALLELE_COUNT FILE: counts.aef\n WITHIN PEDIGREE NAMED: FAM1\n"
       " AFTER INDIVIDUAL NAMED: B\n WHO IS INDIVIDUAL NUMBER:      3\n"
       " THERE WAS A SYSTEM ERROR WHILE READING FROM THE FILE.\n"},
      {AlleleCountMessage::TooManyPedigrees,
       "\n *** ERROR *** IN THE ALLELE_COUNT FILE: counts.aef\n THERE ARE TOO MANY PEDIGREES.\n"},
      {AlleleCountMessage::KeyReadFailure,
       "\n *** ERROR *** THERE WAS A SYSTEM ERROR WHILE READING THE FILE counts.aef\n"},
  };
  for (const auto& [id, text] : cases) {
    out.reset();  // the old files close before the new ones open
    out = std::make_unique<testing_support::RunFiles>("allele_count_message");
    data_readers::write_allele_count_message(id, d);
    EXPECT_EQ(out->output(), text);
  }
}

}  // namespace
