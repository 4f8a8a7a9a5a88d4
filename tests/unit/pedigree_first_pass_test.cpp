// The front of the pedigree reader: opening, mode choice, format lines, echo heading, first pass,
// allocation and read-back, run on the fixtures of tests/data/pedigree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"
#include "pedigree_support.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;
using pedigree_test::fixture;
using pedigree_test::with_file;

namespace {

using SetupFn = std::function<void()>;

// Three phenotypes with two loci leave one factor, in phenotype column 3. The linkage_typed()
// cases below rely on that split: column 1 is a locus, column 3 the factor.
void linkage_shape() {
  cfg.pedigree_linkage_format = 1;
  cfg.loci = 2;
  cfg.affected_number = 2;
  cfg.phenotypes = 3;
  cfg.variables = 1;
}

// The user fixes the reading: with pedigree records, or column-formatted.
void fixed_records() {
  // The changed flag marks the value as the user's own. Without it the reader replaces
  // read_pedigree_records by what the first lines show, as the "person line" case of ModeChoice
  // checks.
  cfg.changed_pedigree_records = 1;
  cfg.read_pedigree_records = 1;
}

void fixed_column() {
  // Entry 3 of both arrays belongs to the pedigree file. With the changed flag set, the first
  // lines are not used to detect the layout, so the format lines are read as formats straight
  // away.
  cfg.changed_list_read(3) = 1;
  cfg.list_directed_read(3) = 0;
}

// Under option 24 only persons whose phenotype number snps_typed_number equals the designator are
// kept; the others are counted as dropped.
void snp_typed_setup() {
  cfg.option = 24;
  cfg.all_typed_at_snps = 0;
  cfg.snps_typed_number = 2;
  cfg.snps_typed_designator = "YES";
}

// LINKAGE style under option 24, the persons typed at the SNPs told by phenotype column `column`.
SetupFn linkage_typed(int32_t column, const char* designator) {
  // The overrides must follow snp_typed_setup(), which writes column 2 and "YES" itself. The
  // lambda keeps only the pointer to the designator, so callers must pass text that outlives it,
  // such as a string literal.
  return [column, designator] {
    linkage_shape();
    snp_typed_setup();
    cfg.snps_typed_number = column;
    cfg.snps_typed_designator = designator;
  };
}

// One input file with its setup and the state expected after the front stages. The three vectors
// hold one entry per pedigree: its first and last person index and the number of persons dropped
// from it. A pedigree left without persons has a finish one below its start.
struct Layout {
  const char* name;
  const char* file;
  SetupFn setup;
  int32_t list_directed;
  int32_t records;
  const char* format_1;
  const char* format_2;
  int32_t pedigrees;
  int32_t people;
  int32_t twins;
  std::vector<int32_t> start;
  std::vector<int32_t> finish;
  std::vector<int32_t> dropped;
};

class PedigreeFirstPass : public pedigree_test::PedigreeTest {
 protected:
  // The stages up to the read-back of the first pass (the person checks after them need the
  // locus and variable records).
  static void read_front(int32_t& error) {
    // Tests that need only the error, the output or the configuration go through here.
    // EveryLayoutIsCountedAndAllocated calls read_pedigree_front() itself because it also looks
    // into the PedigreeReading afterwards.
    PedigreeReading reading;
    read_pedigree_front(reading, error);
  }
};

TEST_F(PedigreeFirstPass, EveryLayoutIsCountedAndAllocated) {
  // In the option 24 row, pedigree A keeps persons 1 and 2, B keeps none and so gets start 3 and
  // finish 2, and the next pedigree also starts at 3 and ends at 4. The kept persons are 2 + 0 + 2
  // = 4, and the finish of the last pedigree equals the number of people in every row.
  const std::vector<Layout> layouts = {
      {"column, records", "column_records.ped", [] {}, 0, 1, "( A3, A8 )", "(A8,A8,A8,A2,A3,A6,A4,A8)", 2, 6, 2,
       {1, 5}, {4, 6}, {0, 0}},
      {"column, no records", "column_plain.ped", [] {}, 0, 0, "", "(A6,A6,A6,A6,A2,A3,A6,A4,A8)", 4, 5, 0,
       {1, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 0, 0}},
      {"list, records, copies", "list_records_copies.ped", [] { cfg.read_pedigree_copies = 1; }, 1, 1, "", "", 3,
       6, 2, {1, 4, 6}, {3, 5, 6}, {0, 0, 0}},
      {"list, no records", "list_plain.ped", [] {}, 1, 0, "", "", 2, 5, 2, {1, 5}, {4, 5}, {0, 0}},
      {"LINKAGE style", "linkage.ped", linkage_shape, 1, 0, "", "", 1, 3, 0, {1}, {3}, {0}},
      // Dropped persons take no index; pedigree B keeps none of its two lines.
      {"option 24", "snp_typed.ped", snp_typed_setup, 1, 0, "", "", 3, 4, 2, {1, 3, 3}, {2, 2, 4}, {1, 2, 0}},
      // LINKAGE style under option 24: the typed column found past the allele pairs (the factor),
      // or built from an allele pair (locus 1: only person 1 is 1/2).
      {"option 24, LINKAGE style, factor", "linkage.ped", linkage_typed(3, "X"), 1, 0, "", "", 1, 2, 0, {1}, {2}, {1}},
      {"option 24, LINKAGE style, allele pair", "linkage.ped", linkage_typed(1, "1/2"), 1, 0, "", "", 1, 1, 0, {1},
       {1}, {2}},
  };
  // Rows share the global configuration, so reset() has to come before the setup of a row, and the
  // setup before the reading.
  for (const Layout& c : layouts) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    cfg.pedigree_file = fixture(c.file);
    PedigreeReading reading;
    // Starting at -1 shows that the reader itself sets the error to 0 on success.
    int32_t error = -1;
    read_pedigree_front(reading, error);
    ASSERT_EQ(error, 0) << output();
    EXPECT_EQ(output(), "");
    // The layout is written back to the configuration, so these fields now hold what the reader
    // settled on and not only what the setup asked for.
    EXPECT_EQ(cfg.list_directed_read(3), c.list_directed);
    EXPECT_EQ(cfg.read_pedigree_records, c.records);
    EXPECT_EQ(cfg.ped_format_1_user.str(), c.format_1);
    EXPECT_EQ(cfg.ped_format_2_user.str(), c.format_2);
    EXPECT_EQ(cfg.pedigrees, c.pedigrees);
    EXPECT_EQ(cfg.people, c.people);
    EXPECT_EQ(cfg.twins, c.twins);
    std::vector<int32_t> start, finish, dropped;
    // Pedigrees are numbered from 1, in the shared data as well as in the dropped counts of the
    // reading.
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      start.push_back(sd.pedigree_start(p));
      finish.push_back(sd.pedigree_finish(p));
      dropped.push_back(reading.pedigree_individuals_skipped(p));
    }
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(finish, c.finish);
    EXPECT_EQ(dropped, c.dropped);

    // The values of a new allocation.
    EXPECT_FALSE(io::is_open(pedigree_scratch_unit));
    // The continuation scratch file is still open after a list-directed or LINKAGE style reading,
    // and is not open after a column-formatted one.
    EXPECT_EQ(io::is_open(continuation_scratch_unit), c.list_directed == 1);
    EXPECT_EQ(sd.pedigree_summary.size(), c.pedigrees);
    for (const pedigree_summary_type& s : sd.pedigree_summary) {
      // The comparison takes in the trailing blanks, so the status must be padded to its full
      // width.
      EXPECT_EQ(s.status.view(), "NONE            ");
      EXPECT_EQ(s.first_loglikelihood, 0.0);
      EXPECT_EQ(s.loglikelihood, 0.0);
      EXPECT_FALSE(s.swept_tableau.allocated());
    }
    EXPECT_EQ(sd.person.size(), c.people);
    for (const person_type& p : sd.person) {
      EXPECT_EQ(p.population + p.missing_snps + p.x_heterozygous_snps + p.typed_at_snps, 0);
      // The arrays inside each person are still unallocated at this stage; code placed between the
      // first pass and the later stages must not index them.
      EXPECT_FALSE(p.variable_text.allocated() || p.phenotype_code.allocated() ||
                   p.variable_value.allocated());
    }
    for (const int32_t t : sd.next_twin) EXPECT_EQ(t, 0);
    // The extents run 2, persons, loci. Persons dropped under option 24 have no column here, since
    // the second extent is the count of people kept.
    EXPECT_EQ(sd.genotype.size(1), 2);
    EXPECT_EQ(sd.genotype.size(2), c.people);
    EXPECT_EQ(sd.genotype.size(3), cfg.loci);
    EXPECT_EQ(sd.phenotype_summary.size(), cfg.phenotypes);
    EXPECT_EQ(sd.offspring.size(), c.people);
    // The twin work arrays are sized by the twins counted in the first pass and belong to the
    // reading, not to the shared data. For a file without twins their size is 0.
    EXPECT_EQ(reading.primary_twin.size(), c.twins);
    EXPECT_EQ(reading.twin_list.size(), c.twins);
    EXPECT_TRUE(sd.pedigree_copies.allocated() && sd.pedigree_twin_finish.allocated() &&
                sd.female_founders.allocated() && sd.male_meioses.allocated() &&
                sd.peeling_engine_count.allocated() && sd.graph_method_log_count.allocated());
  }
}

// One faulty input with its setup and the complete text expected in the output file.
struct Failure {
  const char* name;
  const char* file;
  SetupFn setup;
  const char* lines;  // "{file}" stands for the pedigree file's name
};

// Each failure writes exactly its message to the output file and stops the reader.
TEST_F(PedigreeFirstPass, EveryFailureWritesItsMessage) {
  // The same empty file fails at four different points, depending on the setup. With standard data
  // checking the scratch copy is found empty, with detection the first non-blank line is lacking,
  // with the list mode fixed there is no data to analyze, and with columns fixed the pedigree
  // format cannot be read. A change in the order of the stages would swap these messages.
  const std::vector<Failure> failures = {
      {"no file", "errors/no_such_file.ped", [] {},
       "\n *** ERROR *** THE PEDIGREE FILE {file}\n DOES NOT EXIST OR IS EMPTY.\n"},
      {"empty scratch copy", "errors/empty.ped", [] { cfg.standard_data_checking = 1; },
       "\n *** ERROR *** THE PEDIGREE FILE {file}\n DOES NOT EXIST OR IS EMPTY.\n"},
      {"empty, mode detected", "errors/empty.ped", [] {},
       "\n *** ERROR *** FAILURE TO READ THE FIRST NON-BLANK LINE OF THE PEDIGREE FILE\n{file}\n"},
      {"empty, mode fixed", "errors/empty.ped", [] { cfg.changed_list_read(3) = 1; },
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n THERE IS NO DATA TO ANALYZE.\n"},
      {"formats and comments only", "errors/formats_only.ped", [] {},
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n THERE IS NO DATA TO ANALYZE.\n"},
      {"one format line", "errors/one_format.ped", [] {},
       "\n *** ERROR *** FAILURE TO READ THE SECOND NON-BLANK LINE OF THE PEDIGREE FILE\n{file}\n"},
      {"record format against the user", "column_records.ped",
       [] {
         // The changed flag with a value of 0 says the user ruled pedigree records out, while the
         // file opens with a pedigree record format. The reader reports the conflict instead of
         // choosing a side.
         cfg.changed_pedigree_records = 1;
         cfg.read_pedigree_records = 0;
       },
       "\n *** ERROR *** IN PEDIGREE FILE {file}\n THERE APPEARS TO BE A PEDIGREE RECORD FORMAT STATEMENT\n"
       " EVENTHOUGH READ_PEDIGREE_RECORDS WAS SET TO FALSE.\n"},
      {"copies without a record format", "column_plain.ped", [] { cfg.read_pedigree_copies = 1; },
       "\n *** ERROR *** IN PEDIGREE FILE {file}\n THERE APPEARS TO NOT BE A PEDIGREE RECORD FORMAT STATEMENT\n"
       " EVEN THOUGH READ_PEDIGREE_COPIES WAS SET TO TRUE.\n"},
      {"no pedigree format", "errors/empty.ped", fixed_column,
       "\n *** ERROR *** FAILURE TO READ THE PEDIGREE FORMAT\n"
       " ON THE FIRST NON-BLANK LINE OF THE PEDIGREE FILE {file}\n"},
      {"no person format", "errors/one_format.ped", fixed_column,
       "\n *** ERROR *** FAILURE TO READ THE PERSON FORMAT\n IN THE PEDIGREE FILE {file}\n"},
      {"pedigree record unreadable", "errors/record_unreadable.ped", [] {},
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n FOR PEDIGREE NUMBER     1\n"
       " THE PEDIGREE DATA RECORD COULD NOT BE READ.\n"},
      {"person count unreadable", "errors/count_unreadable.ped", fixed_records,
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n IN PEDIGREE NUMBER     1\n WHICH IS NAMED FAM1\n"
       " THE NUMBER OF INDIVIDUALS COULD NOT BE READ.\n THE RECORD IS LINE 1 OF THE FILE.\n"},
      // A count below its person lines: the next line is taken for a record, and the message says
      // which count it may be.
      {"person count below its lines", "errors/count_below_lines.ped", fixed_records,
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n IN PEDIGREE NUMBER     2\n WHICH IS NAMED P1\n"
       " THE NUMBER OF INDIVIDUALS COULD NOT BE READ.\n THE RECORD IS LINE 4 OF THE FILE.\n"
       " IF IT IS A PERSON LINE, THE COUNT OF 2 PERSONS IN THE RECORD OF PEDIGREE FAM1 (LINE 1)\n"
       " DOES NOT MATCH THE PERSON LINES THAT FOLLOW IT.\n"},
      {"person count not positive", "errors/count_zero.ped", fixed_records,
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n AT PEDIGREE NUMBER     1\n WHICH IS NAMED FAM1\n"
       " THE LISTED NUMBER OF INDIVIDUALS IS     0.\n THIS MUST BE A POSITIVE INTEGER.\n"
       " THE RECORD IS LINE 2 OF THE FILE.\n"},
      {"copy number unreadable", "errors/copies_unreadable.ped", [] { cfg.read_pedigree_copies = 1; },
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n FOR PEDIGREE NUMBER     1\n WHICH IS NAMED FAM1\n"
       " THE COPY NUMBER COULD NOT BE READ.\n"},
      {"negative copy number after copies 0", "errors/copies_negative.ped", [] { cfg.read_pedigree_copies = 1; },
       "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n FOR PEDIGREE NUMBER     2\n WHICH IS NAMED FAM2\n"
       " THE COPY NUMBER IS    -1.\n THIS MUST BE A NON_NEGATIVE INTEGER.\n"},
      {"end of file inside a pedigree record", "errors/records_short.ped", fixed_records,
       "\n *** ERROR *** ERROR OR END OF FILE ENCOUNTERED\n WHILE READING PERSON NUMBER    3\n"
       " OF PEDIGREE NAMED FAM1\n THIS IS PEDIGREE NUMBER    1\n"
       " ITS PEDIGREE RECORD IN LINE 1 OF THE PEDIGREE FILE {file}\n COUNTS 3 PERSONS.\n"},
      {"continued line with pedigree records", "errors/records_joined.ped", fixed_records,
       "\n *** ERROR *** ERROR READING FROM SCRATCH FILE\n CREATED FOR THE CONTINUATION LINES,\n"
       " WHILE READING PERSON NUMBER    1\n OF PEDIGREE NAMED FAM1\n WHICH IS PEDIGREE NUMBER    1\n"},
      {"end of file inside a formatted pedigree", "errors/formatted_short.ped", [] {},
       "\n *** ERROR *** ERROR OR END OF FILE ENCOUNTERED\n WHILE READING PERSON NUMBER    2\n"
       " OF PEDIGREE NAMED FAM1\n WHICH IS PEDIGREE NUMBER    1\n"
       " ITS PEDIGREE RECORD IN LINE 3 OF THE PEDIGREE FILE {file}\n COUNTS 3 PERSONS.\n"},
      {"continued first line at the end, short form", "errors/continued_first_line.ped", [] {},
       "\n *** ERROR *** ERROR OR END OF FILE ENCOUNTERED\n WHILE READING PERSON NUMBER    1\n"
       " OF PEDIGREE NUMBER    0\n"},
      {"continued second line at the end", "errors/continued_second_line.ped", [] {},
       "\n *** ERROR *** ERROR OR END OF FILE ENCOUNTERED\n WHILE READING PERSON NUMBER    2\n"
       " OF PEDIGREE NAMED F1\n THIS IS PEDIGREE NUMBER    1\n"},
      {"joined line unreadable, short form", "errors/joined_unreadable.ped", [] {},
       "\n *** ERROR *** ERROR READING FROM SCRATCH FILE\n CREATED FOR THE CONTINUATION LINES,\n"
       " WHILE READING PERSON NUMBER    1\n OF PEDIGREE NUMBER    0\n"},
      {"joined line unreadable, LINKAGE style", "errors/joined_unreadable_linkage.ped", linkage_shape,
       "\n *** ERROR *** ERROR READING FROM SCRATCH FILE\n CREATED FOR THE CONTINUATION LINES,\n"
       " WHILE READING PERSON NUMBER    2\n OF PEDIGREE NAMED F1\n WHICH IS PEDIGREE NUMBER    1\n"},
      {"person line unreadable through the format", "errors/format_read_error.ped", [] {},
       "\n *** ERROR *** FILE READING ERROR ENCOUNTERED\n WHILE READING PERSON NUMBER    1\n"
       " OF PEDIGREE NAMED \n WHICH IS PEDIGREE NUMBER    0\n"},
      {"blank pedigree name", "errors/blank_pedigree_name.ped", [] {},
       "\n *** ERROR *** PEDIGREE NAME IS BLANK ON A NON-BLANK LINE\n WHILE READING PERSON NUMBER    2\n"
       " OF PEDIGREE NAMED F1\n WHICH IS PEDIGREE NUMBER    1\n"},
  };
  // Every case starts from a fresh reset(), which also empties the output. Without it the exact
  // comparison below would see the messages of earlier cases.
  for (const Failure& c : failures) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    cfg.pedigree_file = fixture(c.file);
    int32_t error = 0;
    testing::internal::CaptureStdout();
    // This is the whole reader and not just its front, since some of these failures may only be
    // met once the persons are read.
    read_pedigree_data(0, error);
    const std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, 1);
    // The expected text holds a placeholder because the path of a fixture depends on where the
    // tests run; with_file() puts the configured name in its place.
    EXPECT_EQ(output(), with_file(c.lines, cfg.pedigree_file.str()));
    EXPECT_EQ(screen, "");  // verbose is off
  }
}

// With VERBOSE every failure reaches the terminal too, the data errors included.
TEST_F(PedigreeFirstPass, EveryFailureReachesTheTerminalWhenVerbose) {
  int32_t error = 0;
  for (const char* file : {"errors/no_such_file.ped", "errors/blank_pedigree_name.ped"}) {
    // Set anew for each file, because the loop ends with reset(). That reset also clears the
    // output, so the screen text of the second file is compared with its own message alone.
    cfg.verbose = 1;
    cfg.pedigree_file = fixture(file);
    testing::internal::CaptureStdout();
    read_pedigree_data(0, error);
    const std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, 1);
    EXPECT_EQ(screen, output()) << file;
    // Two empty texts would be equal too, so a piece of the expected message is looked for as
    // well.
    EXPECT_NE(screen.find(std::string(file) == "errors/no_such_file.ped" ? " DOES NOT EXIST OR IS EMPTY."
                                                                          : "PEDIGREE NAME IS BLANK"),
              std::string::npos);
    reset();
  }
}

// Builds one person line spread over the given number of physical lines. For 3 lines the first is
// the person's data ending in &, the second a bare & and the third the closing value 7. The count
// must be at least 2, as the person's data is written only inside the loop.
std::string repeated_continuation(int lines) {
  std::string text;
  for (int k = 1; k < lines; ++k) text += (k == 1 ? "F1 1 . . M . 1/2 A" : "") + std::string(" &\n");
  return text + " 7\n";
}

// 64 physical lines make one person line; a 65th is refused, in both first-pass forms.
TEST_F(PedigreeFirstPass, ContinuationLimit) {
  // 64 lines means 63 that end in & and a last one without it, the largest number accepted. The
  // result must be one person, not 64.
  int32_t error = 0;
  cfg.pedigree_file = write_file("64.ped", repeated_continuation(64));
  read_front(error);
  EXPECT_EQ(error, 0) << output();
  EXPECT_EQ(cfg.people, 1);

  // Without pedigree records the limit is hit before a first pedigree has been taken up, so the
  // message gives pedigree number 0 and no name.
  reset();
  cfg.pedigree_file = write_file("65.ped", repeated_continuation(65));
  read_front(error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), "\n *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED\n WHILE READING PERSON NUMBER    1\n"
                      " OF PEDIGREE NUMBER    0\n MAXIMUM CONTINUATION LINES IS SET AT   64\n");

  reset();
  cfg.changed_pedigree_records = 1;
  cfg.read_pedigree_records = 1;
  // With pedigree records the person lines do not carry the pedigree name, so substr(3) cuts the
  // leading "F1 ". The record "1 FAM1" announces one person and supplies the name and number that
  // this form of the message shows.
  cfg.pedigree_file = write_file("65r.ped", "1 FAM1\n" + repeated_continuation(65).substr(3));
  read_front(error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), "\n *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED\n WHILE READING PERSON NUMBER    1\n"
                      " OF PEDIGREE NAMED FAM1\n WHICH IS PEDIGREE NUMBER    1\n"
                      " MAXIMUM CONTINUATION LINES IS SET AT   64\n");
}

// A fault of a line itself (longer than MAX_LINE_LEN_PED, a NUL byte, a byte-order mark past the
// file's start) is an error naming the line, in every layout and at every stage that reads lines,
// and through a scratch copy too (never a cut that loses the values past it). Its message is the
// reader's last: no message of a failed read, or of a person or format the line hid, follows.
TEST_F(PedigreeFirstPass, AFaultyLineEndsTheReadingAtItsOwnMessage) {
  // The mark is kept as a string of its own and joined at run time. Written directly before text
  // such as "1 F2", the last hex escape would take in the digit that follows it.
  const std::string mark = "\xEF\xBB\xBF";
  // The number in this message is the max_line_len_ped set in the loop below; the two must be
  // changed together.
  const std::string too_long = "IS LONGER THAN 15 CHARACTERS.\n";
  const std::string nul = "HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n";
  const std::string marked =
      "HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
      " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n";
  struct Case {
    const char* name;
    std::string text;
    SetupFn setup;
    int line;
    std::string message;  // after " *** ERROR *** LINE n OF THE FILE name\n "
  };
  // "F1 P2 . . M T123" has 16 characters, one above the limit of 15. Lines with a mark stay within
  // it even with the three bytes of the mark added, for example 3 + 11 = 14 for "(A2,A3,7A2)", so
  // the length message cannot come first. The text with the NUL byte is built with an explicit
  // length, because the string constructor would otherwise stop at that byte.
  const std::vector<Case> cases = {
      {"a person line too long", "F1 P1 . . M T1\nF1 P2 . . M T123\n", [] {}, 2, too_long},
      {"a format line too long", "(A2,1X,A2,4(1X,A2))\nF1 P1 .  .  M  T1\n", [] {}, 1, too_long},
      {"a NUL byte in a person line", "F1 P1 . . M T1\n" + std::string("F1 P2 .\0 . M\n", 14), [] {}, 2, nul},
      {"a mark on a comment line before the first person", "! persons\n" + mark + "! more\nF1 P1 . . M T1\n", [] {},
       2, marked},
      {"a mark on a pedigree record", "1 F1\nP1 . . M T1\n" + mark + "1 F2\nP2 . . M T2\n", fixed_records, 3, marked},
      {"a mark on a column-formatted person line", "(A2,A3,7A2)\nF1 P1 . . M T1\n" + mark + "F1 P2 . . M\n",
       [] {}, 3, marked},
      {"a mark on a column-formatted pedigree record", "(A1,A2)\n(A2,A3,6A2)\n1F1\nF1 P1 . . M T1\n" + mark + "1F2\n",
       [] {}, 5, marked},
      {"a mark on a format line the user's layout reads", "! formats\n" + mark + "(A2,A3,7A2)\nF1 P1 . . M T1\n",
       fixed_column, 2, marked},
  };
  // The value 1 sends the lines through the scratch copy. The message must be the same both ways,
  // naming the user's file and its line number and not those of the copy.
  for (const int32_t checking : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      reset();
      c.setup();
      cfg.standard_data_checking = checking;
      cfg.max_line_len_ped = 15;
      cfg.pedigree_file = write_file("faulty.ped", c.text);
      int32_t error = 0;
      read_front(error);
      EXPECT_EQ(error, 1);
      EXPECT_EQ(output(), "\n *** ERROR *** LINE " + std::to_string(c.line) + " OF THE FILE " +
                              cfg.pedigree_file.str() + "\n " + c.message)
          << checking;
    }
  }
  // A line of exactly the length passes.
  reset();
  // The second line has 14 characters and a trailing blank, so exactly 15, and blanks count
  // towards the length. Both persons carry the mark T1, which gives the 2 twins.
  cfg.max_line_len_ped = 15;
  cfg.pedigree_file = write_file("long.ped", "F1 P1 . . M T1\nF1 P2 . . M T1 \n");
  int32_t error = 0;
  read_front(error);
  EXPECT_EQ(error, 0) << output();
  EXPECT_EQ(cfg.twins, 2);
}

TEST_F(PedigreeFirstPass, EchoHeading) {
  struct Heading {
    const char* file;
    SetupFn setup;
    const char* text;
  };
  // The line with the pedigree format appears only for a file that has pedigree records.
  // List-directed and LINKAGE style files have no formats to show, so their headings end after the
  // layout.
  const std::vector<Heading> headings = {
      {"column_records.ped", [] {},
       "\n CONTENT OF PEDIGREE FILE {file}\n READ AS COLUMN FORMATTED FILE:\n \n PEDIGREE FORMAT = ( A3, A8 )\n"
       " PERSON FORMAT = (A8,A8,A8,A2,A3,A6,A4,A8)\n"},
      {"column_plain.ped", [] {},
       "\n CONTENT OF PEDIGREE FILE {file}\n READ AS COLUMN FORMATTED FILE:\n \n"
       " PERSON FORMAT = (A6,A6,A6,A6,A2,A3,A6,A4,A8)\n"},
      {"list_plain.ped", [] {}, "\n CONTENT OF PEDIGREE FILE {file}\n READ AS LIST-DIRECTED FILE:\n"},
      {"linkage.ped", linkage_shape, "\n CONTENT OF PEDIGREE FILE {file}\n READ AS LINKAGE FORMAT FILE:\n"},
  };
  for (const Heading& h : headings) {
    SCOPED_TRACE(h.file);
    reset();
    h.setup();
    // With echo left as reset() gives it the same reading writes nothing, as
    // EveryLayoutIsCountedAndAllocated checks.
    cfg.echo = 2;
    cfg.pedigree_file = fixture(h.file);
    int32_t error = 0;
    read_front(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(output(), with_file(h.text, cfg.pedigree_file.str()));
  }
}

// Options 16 and 17 begin the new pedigree file of a column-formatted file with its format lines.
TEST_F(PedigreeFirstPass, NewFileFormatLines) {
  struct Case {
    const char* file;
    int32_t option;
    const char* text;
  };
  // A file with pedigree records gets two format lines, one for the record and one for the
  // persons, and a file without them only the second. A list-directed file, or an option such as
  // 1, leaves the new file empty.
  for (const Case& c : std::vector<Case>{{"column_records.ped", 17, "(A8,1X,A11,1X,A8)\n(A11,9999(1X,A16))\n"},
                                         {"column_plain.ped", 16, "(A11,9999(1X,A16))\n"},
                                         {"list_plain.ped", 16, ""},
                                         {"column_records.ped", 1, ""}}) {
    reset();
    const std::string path = (dir_ / "new.ped").string();
    // The unit must be open before the reading, because the format lines are written to it during
    // the front stages.
    ASSERT_EQ(io::open(new_ped_unit, path, io::Status::Replace), 0);
    cfg.option = c.option;
    cfg.pedigree_file = fixture(c.file);
    int32_t error = 0;
    read_front(error);
    EXPECT_EQ(error, 0);
    // Closed before the file is read back, so that its text is complete.
    io::close(new_ped_unit);
    EXPECT_EQ(pedigree_test::slurp(path), c.text) << c.file << " " << c.option;
  }
}

// The read mode as the user fixed it, or as the first significant lines show it; the file is
// then back at its start.
TEST_F(PedigreeFirstPass, ModeChoice) {
  // A short text with its setup, and the two settings that choose_reading_mode() must arrive at.
  struct Case {
    const char* name;
    const char* text;
    SetupFn setup;
    int32_t list_directed;
    int32_t records;
  };
  // Detection skips blank and comment lines and looks at the first two significant lines. Two
  // formats mean columns with records, one format means columns without them, and a person line
  // means a list-directed file.
  const std::vector<Case> cases = {
      {"formats after blanks and comments", "\n  ! a comment\n\n( A8 , A8 )\n(A8)\n", [] {}, 0, 1},
      {"format then person line", "(A8)\nP1 . . M\n",
       [] {
         // What the file shows wins here: records were asked for, but the second significant line
         // is no format, so the setting falls to 0.
         cfg.changed_pedigree_records = 1;
         cfg.read_pedigree_records = 1;
       },
       0, 0},
      {"person line, records set", "P1 . . M\n",
       [] {
         // In a list-directed file no format line can tell whether records are present, so the
         // user's setting stands. The next case has the same value without the changed flag and
         // ends at 0.
         cfg.changed_pedigree_records = 1;
         cfg.read_pedigree_records = 1;
       },
       1, 1},
      {"person line", "P1 . . M\n", [] { cfg.read_pedigree_records = 1; }, 1, 0},
      {"list-directed fixed: no line examined", "(A8)\n(A8)\n", [] { cfg.changed_list_read(3) = 1; }, 1, 0},
      {"column fixed", "P1 . . M\n",
       [] {
         // The changed default fixes the mode just as the file's own flag does, so the person line
         // at the start does not turn the reading into a list-directed one.
         cfg.changed_default_list_read = 1;
         cfg.list_directed_read(3) = 0;
       },
       0, 1},
      {"column fixed, no records set", "P1 . . M\n",
       [] {
         // Unlike the case above, the user has ruled records out, and that 0 must survive the
         // fixed mode.
         cfg.changed_list_read(3) = 1;
         cfg.list_directed_read(3) = 0;
         cfg.changed_pedigree_records = 1;
         cfg.read_pedigree_records = 0;
       },
       0, 0},
      {"copies force records", "(A8)\n(A8)\n",
       [] {
         // A copy number is part of the pedigree record, so asking for copies implies records even
         // when no line is examined.
         cfg.changed_list_read(3) = 1;
         cfg.read_pedigree_copies = 1;
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    cfg.pedigree_file = write_file("mode.ped", c.text);
    int32_t error = 0;
    open_pedigree_file(error);
    choose_reading_mode(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cfg.list_directed_read(3), c.list_directed);
    EXPECT_EQ(cfg.read_pedigree_records, c.records);
    // Reading one record shows that the file was put back to its start. The length compared
    // follows from the record: for "(A8)" it is the first 5 characters of the text, line end
    // included, and for a blank first line just the line end.
    std::string first;
    ASSERT_EQ(io::read_record(pedigree_unit, first), 0);
    EXPECT_EQ(first + "\n", std::string(c.text).substr(0, first.size() + 1));
  }
}

// A format line is stored left-adjusted with its inner blanks, without its comment, in upper
// case, cut to 128 characters; the record format has its first two I turned into A.
TEST_F(PedigreeFirstPass, FormatLinesAreStoredAsWritten) {
  struct Case {
    std::string text;
    const char* format_1;
    std::string format_2;
  };
  // This makes 132 characters. The stored 128 are the opening parenthesis and 127 letters, so the
  // closing parenthesis is lost in the cut.
  const std::string long_format = "(" + std::string(130, 'a') + ")";
  const std::vector<Case> cases = {
      {"   ( i3, a8 , i2 )  ! count, name, copies\n  (a8, 2x, a8)\n", "( A3, A8 , A2 )", "(A8, 2X, A8)"},
      {"(i3,a8,i2,i4)\n\n! the person format\n(a8,t20,a1)\n", "(A3,A8,A2,I4)", "(A8,T20,A1)"},
      {"(I3,A8)\n" + long_format + "\n", "(A3,A8)", "(" + std::string(127, 'A')},
  };
  for (const Case& c : cases) {
    reset();
    // The mode choice is not run here, so this setting alone makes the reader take the first
    // format as that of the pedigree record and the second as that of the persons.
    cfg.read_pedigree_records = 1;
    cfg.pedigree_file = write_file("formats.ped", c.text);
    int32_t error = 0;
    open_pedigree_file(error);
    read_format_lines(false, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cfg.ped_format_1_user.str(), c.format_1);
    EXPECT_EQ(cfg.ped_format_2_user.str(), c.format_2);
  }
  // The second reading, after the first pass, names the first line of the file.
  reset();
  cfg.read_pedigree_records = 1;
  cfg.pedigree_file = fixture("errors/empty.ped");
  int32_t error = 0;
  open_pedigree_file(error);
  // The flag is true for the second reading and changes the wording: the first reading of the same
  // empty file, in EveryFailureWritesItsMessage, speaks of the first non-blank line.
  read_format_lines(true, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), with_file("\n *** ERROR *** FAILURE TO READ THE PEDIGREE FORMAT\n"
                                " ON THE FIRST LINE OF THE PEDIGREE FILE {file}\n",
                                cfg.pedigree_file.str()));
}

}  // namespace
