// Penetrance matrices: simple penetrances of the affection locus and the penetrance-file reader,
// on the pedigrees of tests/data/penetrance/family.txt with an autosomal locus AUTO (alleles
// A1..A3), an X-linked locus XLINK (X1, X2), a locus YLOC of chromosome type "Y" and a factor FACT.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/penetrance.h"
#include "input/penetrance_file.h"
#include "input/penetrance_messages.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using namespace parlix::data_readers;
using parlix::testing_support::RunFiles;
using parlix::testing_support::slurp;

// Numbers count from 1 in the order SetUp hands the loci to build_study, with the factor after the
// three loci. Changing that order means changing these too.
constexpr int AUTO = 1, XLINK = 2, YLOC = 3, FACT = 4;

std::string data(const std::string& file) { return std::string(PARLIX_TEST_DATA) + "/penetrance/" + file; }

// Phenotype texts at AUTO and XLINK per person, in the order of family.txt.
const std::vector<std::pair<std::string, std::string>> texts = {
    {"2", "2"}, {"1", "1"}, {"2", ""}, {"", "1"}, {"1", "1"}, {"2", "2"}, {"1", "1"}, {"1", ""}};

int32_t who(const std::string& pedigree, const std::string& name) {
  return testing_support::person_index(pedigree, name);
}

// Fixture holding a fresh family study for each test. Tests that loop over cases call SetUp again
// for each one, because matrices left by an earlier read make the next read fail and settings
// changed by one case would reach the next.
class PenetranceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    std::vector<testing_support::Person> persons = testing_support::read_person_lines(data("family.txt"));
    // Pairs persons with texts by position alone, so family.txt may not hold more persons than
    // texts has entries, and reordering either one shifts the phenotypes.
    for (std::size_t i = 0; i < persons.size(); ++i) persons[i].phenotypes = {texts[i].first, texts[i].second};
    testing_support::build_study({.loci = {{"AUTO", "A", {"A1", "A2", "A3"}}, {"XLINK", "X", {"X1", "X2"}},
                                           {"YLOC", "Y", {"Y1", "Y2"}}},
                                  .factors = {{"FACT", "A", {"a", "b"}}},
                                  .persons = persons,
                                  .name_keys = true});
    // Both values are planted to be seen again: after a read, expect_main_matrices wants 0 for
    // YLOC, which gets no matrix, and still 2 for FACT.
    sd.locus(YLOC).penetrance_source = 1;  // cleared by the reader
    sd.locus(FACT).penetrance_source = 2;  // kept
  }

  // Writes the penetrance file and points the configuration at it. The process number in the name
  // keeps test processes running side by side apart, and a second call in the same process
  // overwrites the file. The unnamed stream closes at the end of its statement, so the content is
  // on disk before the reader opens it.
  void use_file(const std::string& content) {
    path_ = ::testing::TempDir() + "pen_" + std::to_string(::getpid()) + ".pen";
    std::ofstream(path_) << content;
    cfg.penetrance_file = path_;
  }

  int32_t read(int32_t delete_flag = 0) {
    // Starts at a value no test expects, so a reader that forgot to set the error would match
    // neither 0 nor 1.
    int32_t error = -1;
    read_penetrance_data(delete_flag, error);
    return error;
  }

  std::string path_;
};

// One expected matrix entry, with a and b as allele numbers from 1. An unordered genotype such as
// A1/A2 needs two of these, (1,2) and (2,1).
struct Cell {
  std::string pedigree, person;
  int a, b;
  double value;
};

// Every cell of the matrix of `locus`: `start` (1 for a blank phenotype text, else the default)
// with the listed cells set.
void expect_matrix(int locus, const std::vector<Cell>& cells) {
  // The locus must have a matrix, since an index of 0 means it has none. The bounds are asserted
  // before the loops so that no cell outside the matrix is read; a failed assertion leaves only
  // this helper and the calling test goes on.
  const pen_matrix_type& m = sd.pen_matrix(sd.locus(locus).pen_matrix_index);
  ASSERT_EQ(m.locus, locus);
  const int n = sd.locus(locus).alleles;
  ASSERT_EQ(m.penetrance.ubound(1), n);
  ASSERT_EQ(m.penetrance.ubound(3), cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i)
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b) {
        // Listed cells override the start value, also for a blank phenotype. At XLINK kid1 has no
        // text, so his cells start at 1.0, and the two heterozygous ones are then listed as 0.0.
        // If a cell were listed twice, the last entry would count.
        double want = sd.person(i).phenotype(locus).is_blank() ? 1.0 : cfg.default_penetrance;
        for (const Cell& c : cells)
          if (who(c.pedigree, c.person) == i && c.a == a && c.b == b) want = c.value;
        EXPECT_EQ(m.penetrance(a, b, i), want) << "locus " << locus << " person " << i << " (" << a << "," << b << ")";
      }
}

// zero_default and informative of every person, in the order of family.txt.
void expect_flags(int locus, const std::string& zero_default, const std::string& informative) {
  // Puts the flags into one string so that a mismatch shows the whole family at once. At AUTO the
  // zero_default string FFTFFFTT marks kid1, bob and verylong, who have a phenotype but no
  // penetrance line that is read, so all their cells stay at the default 0.
  const pen_matrix_type& m = sd.pen_matrix(sd.locus(locus).pen_matrix_index);
  std::string z, f;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    z += m.zero_default(i) ? 'T' : 'F';
    f += m.informative(i) ? 'T' : 'F';
  }
  EXPECT_EQ(z, zero_default) << "locus " << locus;
  EXPECT_EQ(f, informative) << "locus " << locus;
}

// The echo in the output file, against a golden file that writes the penetrance file name as {FILE}.
void expect_echo(const std::string& output, const std::string& golden) {
  std::string want = slurp(data(golden));
  const auto at = want.find("{FILE}");
  // Without the placeholder the replace below would get npos as its position and throw. Only the
  // first {FILE} is replaced, so a golden file may name the penetrance file once.
  ASSERT_NE(at, std::string::npos);
  want.replace(at, 6, cfg.penetrance_file.str());
  EXPECT_EQ(output, want);
}

// The matrices of main.pen (free format) and main.col (column format).
void expect_main_matrices() {
  EXPECT_EQ(sd.pen_matrix.size(), 2);
  // Matrices are numbered from 1 in the order of their loci, and 0 stands for a locus without one,
  // here YLOC and the factor.
  const int32_t index[] = {sd.locus(1).pen_matrix_index, sd.locus(2).pen_matrix_index, sd.locus(3).pen_matrix_index,
                           sd.locus(4).pen_matrix_index};
  EXPECT_EQ(std::vector<int32_t>(index, index + 4), (std::vector<int32_t>{1, 2, 0, 0}));
  const int32_t source[] = {sd.locus(1).penetrance_source, sd.locus(2).penetrance_source,
                            sd.locus(3).penetrance_source, sd.locus(4).penetrance_source};
  EXPECT_EQ(std::vector<int32_t>(source, source + 4), (std::vector<int32_t>{1, 1, 0, 2}));
  // A later line for the same cell wins; an ordered genotype sets one cell; four values and "."
  // give the default (0); the line after the blank line (kid2) is never read.
  expect_matrix(AUTO, {{"P1", "dad", 1, 2, 0.4},
                       {"P1", "dad", 2, 1, 0.4},
                       {"P1", "dad", 2, 3, 0.25},
                       {"P1", "mom", 1, 1, 0.9},
                       {"P2", "zed", 1, 2, 1.0},
                       {"P2", "zed", 2, 1, 1.0},
                       {"P2", "amy", 2, 2, 1e-5},
                       {"P2", "amy", 1, 2, 1e-12}});
  // bob (sex "?") loses his heterozygous entry; mom keeps hers; kid1 (male, blank text) keeps 1
  // only at the homozygous cells.
  expect_matrix(XLINK, {{"P1", "dad", 1, 1, 0.3},
                        {"P1", "mom", 1, 2, 0.6},
                        {"P1", "mom", 2, 1, 0.6},
                        {"P1", "kid1", 1, 2, 0.0},
                        {"P1", "kid1", 2, 1, 0.0}});
  //                   dad mom kid1 kid2 zed amy bob verylong
  expect_flags(AUTO, "FFTFFFTT", "TFFFFTFF");
  // bob counts as all zero because his only entry was heterozygous and dropped, while verylong has
  // a blank text and therefore ones. Nobody is informative: each person's positive cells hold a
  // single value, such as mom's 0.6 twice or kid1's ones at the homozygous cells.
  expect_flags(XLINK, "FFFTTTTF", "FFFFFFFF");
}

TEST_F(PenetranceTest, FreeFormatFileFillsEveryCellAndFlag) {
  RunFiles files("pen_free");
  cfg.penetrance_file = data("main.pen");
  cfg.echo = 2;
  ASSERT_EQ(read(), 0);
  expect_main_matrices();
  expect_echo(files.output(), "main_free.echo");
}

TEST_F(PenetranceTest, ColumnFormatFileGivesTheSameMatrices) {
  RunFiles files("pen_col");
  cfg.penetrance_file = data("main.col");
  // A 0 in this element makes the reader take the line by fixed columns instead of as separated
  // values; the matrices must come out the same as in the test above.
  cfg.list_directed_read(4) = 0;
  cfg.echo = 2;
  ASSERT_EQ(read(), 0);
  expect_main_matrices();
  expect_echo(files.output(), "main_col.echo");
}

// Text in the column PEN_FORMAT_INPUT skips before the penetrance that runs into it: 0.25 whose 0
// stands there reads as .25, and 10 whose 1 does as 0. One warning names the first line, on the
// terminal too though VERBOSE is off.
TEST_F(PenetranceTest, TextInSkippedColumnsThatRunsIntoThePenetranceIsWarnedOf) {
  RunFiles files("pen_skip");
  use_file("P1       dad      AUTO             A1/A2             0.5\n"
           "P1       dad      AUTO             A2|A3            0.25\n"
           "P1       mom      AUTO             A1/A1            10\n");
  cfg.list_directed_read(4) = 0;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(read(), 0);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  // Cutting the leading 0 off 0.25 does no harm to the value, but 10 loses its 1 and mom ends up
  // with 0. The ordered genotype A2|A3 is looked up at (2,3).
  EXPECT_EQ(sd.pen_matrix(1).penetrance(2, 3, who("P1", "dad")), 0.25);
  EXPECT_EQ(sd.pen_matrix(1).penetrance(1, 1, who("P1", "mom")), 0.0);
  EXPECT_EQ(files.output(),
            "\n *** WARNING *** 2 LINES OF THE PENETRANCE FILE " + path_ +
                "\n HOLD TEXT IN COLUMNS THE PENETRANCE FORMAT SKIPS THAT RUNS INTO A NUMBER; THE FIRST IS LINE 2,"
                "\n WHERE COLUMNS 53 TO 56 HOLD 0.25 BUT THE PENETRANCE IS READ FROM COLUMNS 54 TO 69 ONLY.\n");
  EXPECT_EQ(screen, files.output());
}

TEST_F(PenetranceTest, EmptyFilesGiveTheWarningAndNoMatrix) {
  // Three ways to hold no data: a blank first line, a first line with only a comment, and no bytes
  // at all. In the first two a valid line follows, and the expected missing matrix shows that it
  // is not read.
  for (const std::string content : {"\nP1 dad AUTO A1/A1 1\n", "   ! only a comment\nP1 dad AUTO A1/A1 1\n", ""}) {
    SetUp();
    RunFiles files("pen_empty");
    use_file(content);
    // An empty file is a warning and not an error, so the read still returns 0.
    EXPECT_EQ(read(), 0) << content;
    EXPECT_FALSE(sd.pen_matrix.allocated());
    EXPECT_EQ(sd.locus(AUTO).pen_matrix_index, 0);
    EXPECT_EQ(files.output(), "\n *** WARNING *** THE PENETRANCE FILE " + path_ + "\n APPEARS TO BE EMPTY.\n");
  }
}

// One faulty file and the text it must bring about. The setup function changes the configuration
// just before the read, and the second message may be left out of the list because it has a
// default.
struct ErrorCase {
  std::string name;
  std::string content;
  std::function<void()> setup;
  std::vector<std::string> lines;  // after the file name where {F} stands
  std::string second = {};         // a second message
};

// Builds a message as the program writes it: an empty line first, then each line with its line
// end. Lines " A {F}" and " B" with the file x give "\n A x\n B\n". Only the first {F} of a line
// is replaced.
std::string message(const std::vector<std::string>& lines, const std::string& file) {
  std::string text = "\n";
  for (std::string line : lines) {
    const auto at = line.find("{F}");
    if (at != std::string::npos) line.replace(at, 3, file);
    text += line + "\n";
  }
  return text;
}

TEST_F(PenetranceTest, ErrorsGiveTheirMessagesOnTheTerminalAndInTheOutputFile) {
  const auto common = [] { cfg.common_locus_order = 1; };
  const auto none = [] {};
  const std::string head = " *** ERROR *** THE PENETRANCE FILE {F}";
  const std::vector<std::string> order = {" *** ERROR *** THE LOCI IN THE PENETRANCE FILE {F}",
                                          " WERE INDICATED TO BE IN THE SAME ORDER AS, AND A SUBSET OF,",
                                          " THE LOCI IN THE DEFINITION FILE (SEE KEYWORD COMMON_LOCUS_ORDER).",
                                          " HOWEVER, THE PENETRANCE FILE LOCUS NAMED AUTO",
                                          " IS EITHER NOT IN THE SAME ORDER, OR DOES NOT APPEAR, IN THE DEFINITION FILE."};
  // Replaces the fourth line of the common-order message, the one that names the locus, so index 3
  // has to follow if lines are added to order.
  auto renamed = [&](const std::string& name) {
    std::vector<std::string> lines = order;
    lines[3] = " HOWEVER, THE PENETRANCE FILE LOCUS NAMED " + name;
    return lines;
  };
  // The case named "value" writes A2/A1 but is reported under this heading as A1/A2, so the
  // message does not repeat the genotype as it stands in the file.
  const std::vector<std::string> value_head = {" *** ERROR *** IN THE PENETRANCE FILE {F}", " UNDER PEDIGREE NAMED P1",
                                               " INDIVIDUAL NAMED dad", " LOCUS NAMED AUTO", " AND GENOTYPE A1/A2"};
  auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  // Ends at the locus, unlike value_head, because the cases using it add a line of their own that
  // quotes the faulty genotype.
  const std::vector<std::string> genotype_head = {" *** ERROR *** IN THE PENETRANCE FILE {F}", " UNDER PEDIGREE NAMED P1",
                                                  " INDIVIDUAL NAMED dad", " AND LOCUS NAMED AUTO"};
  const std::vector<ErrorCase> cases = {
      {"missing genotype", "P1 dad AUTO\n", none,
       {head, " CONTAINS A DATA LINE IN WHICH", " THE PEDIGREE IS LISTED AS: P1", " THE PERSON IS LISTED AS: dad",
        " THE LOCUS IS LISTED AS: AUTO", " THE GENOTYPE IS LISTED AS: ", " NONE OF THESE VALUES SHOULD BE MISSING."}},
      {"only a person", ",dad\n", none,
       {head, " CONTAINS A DATA LINE IN WHICH", " THE PEDIGREE IS LISTED AS: ", " THE PERSON IS LISTED AS: dad",
        " THE LOCUS IS LISTED AS: ", " THE GENOTYPE IS LISTED AS: ", " NONE OF THESE VALUES SHOULD BE MISSING."}},
      {"locus coming back", "P1 dad AUTO A1/A1 1\nP1 dad XLINK X1/X1 1\nP1 dad AUTO A1/A1 1\n", common, order},
      {"factor, common order", "P1 dad FACT a/a 1\n", common, renamed("FACT")},
      {"unknown, common order", "P1 dad NOSUCH a/a 1\n", common, renamed("NOSUCH")},
      {"factor", "P1 dad FACT a/a 1\n", none,
       {head, " CONTAINS THE FACTOR NAMED FACT.", " ONLY GENETIC LOCI ARE PERMITED IN PENETRANCE FILES."}},
      {"unknown locus", "P1 dad NOSUCH a/a 1\n", none,
       {head, " CONTAINS THE UNKNOWN LOCUS NAMED NOSUCH.", " ON LINE 1 OF THE FILE."}},
      {"chromosome type", "P1 dad YLOC Y1/Y1 1\n", none,
       {head, " CONTAINS THE LOCUS NAMED YLOC.", " THIS LOCUS IS NEITHER AUTOSOMAL NOR X-LINKED.",
        " AT THIS TIME ONLY AUTOSOMAL AND X-LINKED LOCI ARE ALLOWED."}},
      {"unknown pedigree", "P1 dad AUTO A1/A1 1\nP9 dad AUTO A1/A1 1\n", none,
       {head, " CONTAINS THE UNKNOWN PEDIGREE: P9.", " ON LINE 2 OF THE FILE."}},
      {"unknown person", "P2 zed AUTO A1/A1 1\nP1 nobody AUTO A1/A1 1\n", none,
       {head, " WITHIN PEDIGREE P1", " CONTAINS THE UNKNOWN PERSON: nobody.", " ON LINE 2 OF THE FILE."}},
      {"separator", "P1 dad AUTO A1/A2-A3 1\n", none,
       with(genotype_head, {" THE GENOTYPE A1/A2-A3", " HAS AN ILLEGAL ALLELE SEPARATOR."}),
       "\n THE CURRENT ALLELE SEPARATORS ARE / AND -\n THE ORDERED ALLELE SEPARATOR IS |\n"},
      {"unrecognized allele", "P1 dad AUTO A1/A9 1\n", none,
       with(genotype_head, {" THE GENOTYPE A1/A9", " HAS AN UNRECOGNIZED ALLELE."})},
      {"empty side", "P1 dad AUTO A1/ 1\n", none,
       with(genotype_head, {" THE GENOTYPE /A1", " HAS AN UNRECOGNIZED ALLELE."})},
      {"value", "P1 dad AUTO A2/A1 abc\n", none,
       with(value_head, {" IS THE PENETRANCE VALUE: abc", " WHICH COULD NOT BE CONVERTED INTO A REAL NUMBER."})},
      {"negative value", "P1 dad AUTO A1/A2 -0.5\n", none,
       with(value_head, {" IS THE PENETRANCE VALUE: -0.5", " ALL PENETRANCE VALUES SHOULD BE NON-NEGATIVE REAL NUMBERS."})},
      // A decimal comma would read 0,5 as the penetrance 0 (and 5 as the phenotype).
      {"decimal comma", "P1 dad AUTO A1/A1 1\nP1 dad AUTO A1/A2 0,5\n", none,
       {" *** ERROR *** IN LINE 2 OF THE PENETRANCE FILE {F}",
        " THE NUMBER 0,5 IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE 0.5."}},
      // Saved with commas between the values, 0,5 is two values: one more than a line takes.
      {"decimal comma between commas", "P1,dad,AUTO,A1/A1,1\nP1,dad,AUTO,A1/A2,0,5\n", none,
       {" *** ERROR *** IN LINE 2 OF THE PENETRANCE FILE {F}",
        " THE LINE HOLDS 6 VALUES SEPARATED BY COMMAS, 1 MORE THAN THE 5 IT TAKES: A DECIMAL COMMA (0,5 FOR 0.5) "
        "MAY BE THE CAUSE."}},
      // Saved with semicolons between the values, the line is one value.
      {"semicolons", "P1;dad;AUTO;A1/A2;0,5\n", none,
       {" *** ERROR *** IN LINE 1 OF THE PENETRANCE FILE {F}",
        " THE VALUE P1;dad;AUTO;A1/A2;0 HOLDS A SEMICOLON, WHICH SEPARATES NO VALUES: SEPARATE VALUES BY BLANKS OR "
        "COMMAS, WITH DECIMAL POINTS."}},
      {"negative default", "P1 dad AUTO A1/A2 .\n", [] { cfg.default_penetrance = -1.0; },
       with(value_head, {" IS THE PENETRANCE VALUE: ", " ALL PENETRANCE VALUES SHOULD BE NON-NEGATIVE REAL NUMBERS."})},
  };
  for (const ErrorCase& c : cases) {
    // Each case starts from a new study; otherwise the common locus order switched on by one case
    // would change the message of the next, as the two "factor" cases show with the same file
    // content.
    SetUp();
    RunFiles files("pen_error");
    cfg.verbose = 1;
    use_file(c.content);
    // Has to run after SetUp, which would undo the change, and before the read, which depends on
    // it.
    c.setup();
    ::testing::internal::CaptureStdout();
    const int32_t error = read();
    // The capture ends before the results are checked, so the text of a failed check goes to the
    // real terminal and not into the captured one.
    const std::string screen = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, 1) << c.name;
    const std::string text = message(c.lines, path_);
    EXPECT_EQ(files.output(), text + c.second) << c.name;
    EXPECT_EQ(screen, text + c.second) << c.name;  // every message also on the terminal
  }
}

TEST_F(PenetranceTest, OpenErrorNamesTheFile) {
  RunFiles files("pen_open");
  // Only the name is set and no file is written, so opening it fails. The error is 1 here, whereas
  // a file that exists but has no data gives 0 and a warning.
  cfg.penetrance_file = ::testing::TempDir() + "no_such_file.pen";
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(files.output(), "\n *** ERROR *** THE PENETRANCE FILE " + cfg.penetrance_file.str() +
                                "\n DOES NOT EXIST OR IS EMPTY.\n");
}

// Messages that no small file brings about, by wording; each also on the terminal.
TEST_F(PenetranceTest, MessagesWithoutAFileThatCausesThem) {
  // The file need not exist, because the messages are written directly and use the name only as
  // text.
  cfg.penetrance_file = "x.pen";
  struct Row {
    PenetranceMessage id;
    std::string text;
  };
  const std::vector<Row> rows = {
      {PenetranceMessage::Read,
       "\n *** ERROR *** OPERATING SYSTEM ERROR WHEN READING\n FROM THE PENETRANCE FILE x.pen.\n"},
      {PenetranceMessage::MatrixComponent,
       "\n *** ERROR *** OUT OF MEMORY DURING PENETRANCE MATRIX COMPONENT ALLOCATION.\n"},
      {PenetranceMessage::SecondPass,
       "\n *** ERROR *** THE LOCUS AUTO\n WAS READ ON THE SECOND PASS THROUGH THE PENETRANCE FILE,\n"
       " BUT NOT THE FIRST PASS!?!\n"},
      {PenetranceMessage::ValueText,
       "\n *** ERROR *** PROBLEM CONVERTING QUANTITATIVE VALUE FOR PENETRANCE CONTENT LIST.\n PARLIX TERMINATED!\n"},
      {PenetranceMessage::SimpleMatrixComponent,
       "\n *** ERROR *** OUT OF MEMORY DURING SIMPLE PENETRANCE MATRIX\n COMPONENT ALLOCATION.\n PARLIX TERMINATED!\n \n"},
  };
  for (const Row& r : rows) {
    RunFiles files("pen_words");
    cfg.verbose = 1;
    ::testing::internal::CaptureStdout();
    // The locus is passed for every message, but only the text for SecondPass contains it.
    write_penetrance_message(r.id, {.locus = "AUTO"});
    const std::string screen = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(files.output(), r.text);
    EXPECT_EQ(screen, r.text);
  }
}

TEST_F(PenetranceTest, SecondCallFailsWithTheMatrixSetError) {
  RunFiles files("pen_twice");
  use_file("P1 dad AUTO A1/A1 1\n");
  ASSERT_EQ(read(), 0);
  // SetUp is deliberately not called in between: the matrices of the first read are still
  // allocated, and that is what the second read reports. The first read itself writes nothing to
  // the output.
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(files.output(), "\n *** ERROR *** OUT OF MEMORY DURING PENETRANCE MATRIX ALLOCATION.\n");
}

TEST_F(PenetranceTest, DeleteFlagDeletesOnlyAfterSuccess) {
  RunFiles files("pen_delete");
  // The kept field says whether the file must still exist after the read. The row with only a line
  // end is kept although such a read returns 0, so a file that gave no data is not deleted.
  struct Row {
    std::string content;
    int32_t checking;
    bool kept;
  };
  // Through a scratch copy too, the input goes only after a successful read.
  for (const Row& r : {Row{"P1 dad AUTO A1/A1 1\n", 0, false}, Row{"P1 dad AUTO A1/A9 1\n", 0, true},
                       Row{"\n", 0, true}, Row{"P1 dad AUTO A1/A1 1\n", 2, false},
                       Row{"P1 dad AUTO A1/A9 1\n", 1, true}}) {
    SetUp();
    use_file(r.content);
    cfg.standard_data_checking = r.checking;
    // The result is ignored because some rows fail on purpose; the test is about the file alone.
    read(1);
    EXPECT_EQ(std::filesystem::exists(path_), r.kept) << r.content << r.checking;
  }
}

TEST_F(PenetranceTest, ValueTextFormsAroundTheirThresholds) {
  // The values come in pairs on either side of a change of form. From 1e-4 up there are seven
  // decimals, below that twelve, and between 1.5e-9 and 9.99e-10 the text goes over to an
  // exponent. Between 1.1e-14 and 9e-15 it becomes a plain zero. Each text fills all 16
  // characters, trailing blanks included.
  const std::vector<std::pair<double, std::string>> rows = {
      {0.25, "  0.2500000     "},          {1e-4, "  0.0001000     "},
      {9.99e-05, "  0.000099900000"},       {1.5e-9, "  0.000000001500"},
      {9.99e-10, "  0.9990000E-09 "},       {1.1e-14, "  0.1100000E-13 "},
      {9e-15, "  0.0000000     "},          {0.0, "  0.0000000     "},
  };
  for (const auto& [v, text] : rows) {
    FixedText<16> out;
    EXPECT_EQ(penetrance_value_text(v, out), 0);
    EXPECT_EQ(std::string(out.view()), text) << v;
  }
}

// ---- Simple penetrances ----

class SimplePenetranceTest : public PenetranceTest {
 protected:
  // Takes the values row by row, one for each ordered pair of alleles, so it needs n * n of them.
  // With three alleles the cell (2,3) gets values[5]. The number of alleles comes from the study,
  // so SetUp must have run before.
  void use_simple(int locus, const std::vector<double>& values) {
    const int n = sd.locus(locus).alleles;
    cfg.affected_number = locus;
    cfg.simple_penetrance.allocate(n, n);
    int k = 0;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b) cfg.simple_penetrance(a, b) = values[static_cast<std::size_t>(k++)];
  }
  int32_t build() {
    int32_t error = -1;
    set_simple_penetrances(error);
    return error;
  }
};

TEST_F(SimplePenetranceTest, AffectedUnaffectedAndBlankPersonsAtAnAutosomalLocus) {
  use_simple(AUTO, {0.9, 0.5, 1.2, 0.5, 0.1, 0.3, 1.2, 0.3, 0.0});
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(sd.locus(AUTO).pen_matrix_index, 1);
  EXPECT_EQ(sd.locus(AUTO).penetrance_source, 1);
  EXPECT_EQ(sd.locus(XLINK).pen_matrix_index, 0);
  const pen_matrix_type& m = sd.pen_matrix(1);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    // An affected person, text 2, takes p itself, an unaffected one 1 - p, and a blank text gives
    // 1.0 everywhere. At the cell (1,3) with p = 1.2 an unaffected person thus gets -0.2. Only
    // kid2 is blank at AUTO, and with nine equal cells kid2 is the one person who is not
    // informative.
    const std::string text = sd.person(i).phenotype(AUTO).str();
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        const double p = cfg.simple_penetrance(a, b);
        const double want = text == "2" ? p : text.empty() ? 1.0 : 1.0 - p;  // 1 - 1.2 stays negative
        EXPECT_DOUBLE_EQ(m.penetrance(a, b, i), want) << i;
      }
  }
  //                   dad mom kid1 kid2 zed amy bob verylong
  expect_flags(AUTO, "FFFFFFFF", "TTTFTTTT");
}

TEST_F(SimplePenetranceTest, HemizygousMalesAtAnXLinkedLocus) {
  for (const char* type : {"X", "Z"}) {
    SetUp();
    // Set after SetUp, which builds the locus as type X again on each pass. Type Z serves as the
    // contrast: there the males keep their heterozygous cells.
    sd.locus(XLINK).chromosome_type = type;
    use_simple(XLINK, {0.8, 0.6, 0.6, 0.2});
    ASSERT_EQ(build(), 0);
    const pen_matrix_type& m = sd.pen_matrix(1);
    const bool x = std::string(type) == "X";
    const int32_t dad = who("P1", "dad"), kid1 = who("P1", "kid1"), bob = who("P2", "bob"), mom = who("P1", "mom");
    // dad is affected, so his cells hold the given values, and at type X a male's heterozygous
    // cells become 0. bob and mom are unaffected, which turns 0.6 into 1 - 0.6 = 0.4.
    EXPECT_EQ(m.penetrance(1, 1, dad), 0.8);
    EXPECT_EQ(m.penetrance(1, 2, dad), x ? 0.0 : 0.6);
    EXPECT_EQ(m.penetrance(2, 1, dad), x ? 0.0 : 0.6);
    EXPECT_EQ(m.penetrance(2, 1, kid1), x ? 0.0 : 1.0);  // blank text, male
    EXPECT_DOUBLE_EQ(m.penetrance(1, 2, bob), 0.4);      // unknown sex keeps them
    EXPECT_DOUBLE_EQ(m.penetrance(2, 1, mom), 0.4);
  }
}

TEST_F(SimplePenetranceTest, AllAffectedGivesEveryoneTheSimpleValues) {
  use_simple(AUTO, {0.9, 0.5, 0.5, 0.5, 0.1, 0.3, 0.5, 0.3, 0.0});
  // With this switch the phenotype text no longer matters: the cell (3,2) is 0.3 for all, where an
  // unaffected person would otherwise have 0.7 and a blank one 1.0.
  cfg.all_affected = 1;
  ASSERT_EQ(build(), 0);
  for (int32_t i = 1; i <= cfg.people; ++i) EXPECT_EQ(sd.pen_matrix(1).penetrance(3, 2, i), 0.3) << i;
}

TEST_F(SimplePenetranceTest, FlagScanTakesTheFirstPositiveCellAsReference) {
  struct Row {
    std::vector<double> cells;  // (1,1), (1,2), (2,1), (2,2)
    bool zero_default, informative;
  };
  // The first positive cell is the reference and zeros are passed over, so 0.2 and 0.2 between
  // zeros are not informative while 0.2 and 0.4 are. Rows two and three bracket the tolerance: a
  // relative difference of 0.9e-6 still counts as equal, one of 1.1e-6 does not.
  const std::vector<Row> rows = {
      {{0, 0, 0, 0}, true, false},
      {{0, 0.5, 0.5 * (1 + 0.9e-6), 0.5}, false, false},
      {{0, 0.5, 0.5, 0.5 * (1 + 1.1e-6)}, false, true},
      {{0.0, 0.2, 0.0, 0.2}, false, false},
      {{0.0, 0.2, 0.0, 0.4}, false, true},
  };
  for (const Row& r : rows) {
    pen_matrix_type m;
    m.penetrance.allocate(2, 2, 1);
    m.zero_default.allocate(1);
    m.informative.allocate(1);
    // These are the values for a person with no positive cell, and the row of zeros expects them
    // unchanged. A positive cell clears the first flag, and a second, different positive value
    // sets the other.
    m.zero_default(1) = true;
    m.informative(1) = false;
    m.penetrance(1, 1, 1) = r.cells[0];
    m.penetrance(1, 2, 1) = r.cells[1];
    m.penetrance(2, 1, 1) = r.cells[2];
    m.penetrance(2, 2, 1) = r.cells[3];
    scan_penetrance_flags(m, 1);
    EXPECT_EQ(m.zero_default(1), r.zero_default) << r.cells[3];
    EXPECT_EQ(m.informative(1), r.informative) << r.cells[3];
  }
}

TEST_F(SimplePenetranceTest, SecondCallFailsWithTheFirstMessage) {
  RunFiles files("pen_simple_twice");
  use_simple(AUTO, {0.9, 0.5, 0.5, 0.5, 0.1, 0.3, 0.5, 0.3, 0.0});
  ASSERT_EQ(build(), 0);
  // The matrix from the first call is still there because SetUp has not run again, so the new
  // allocation is refused and reported.
  EXPECT_NE(build(), 0);
  EXPECT_EQ(files.output(),
            "\n *** ERROR *** OUT OF MEMORY DURING SIMPLE PENETRANCE MATRIX ALLOCATION.\n PARLIX TERMINATED!\n \n");
}

}  // namespace
