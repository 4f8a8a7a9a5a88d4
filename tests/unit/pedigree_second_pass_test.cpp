// The second pass: pedigree records read again and checked, person records in every layout, their
// clean-up, the records handed to the person checks, and the option-16 lines of the new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_lines.h"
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

void linkage_shape() {
  cfg.pedigree_linkage_format = 1;
  cfg.loci = 2;
  cfg.affected_number = 2;
  cfg.phenotypes = 3;
  cfg.variables = 1;
}

std::string join(const std::vector<std::string>& parts, char sep) {
  std::string s;
  for (std::size_t k = 0; k < parts.size(); ++k) s += (k ? std::string(1, sep) : "") + parts[k];
  return s;
}

// The fields of a person line: pedigree|person|parent 1|parent 2|sex|twin|phenotypes|variables.
std::string fields_text(const PersonLine& line) {
  std::vector<std::string> phenotypes, variables;
  for (const auto& t : line.phenotype) phenotypes.push_back(t.str());
  for (const auto& t : line.variable_text) variables.push_back(t.str());
  return join({line.pedigree_name.str(), line.person.str(), line.parent_1.str(), line.parent_2.str(), line.sex.str(),
               line.twin_designator.str(), join(phenotypes, ','), join(variables, ',')},
              '|');
}

// A cleaned record as the person checks receive it: its fields and its pedigree's copies.
std::string record_text(const PersonLine& line) {
  return fields_text(line) + "|" + std::to_string(sd.pedigree_copies(cfg.pedigree));
}

class PedigreeSecondPass : public pedigree_test::PedigreeTest {
 protected:
  // Reads the pedigree file through both passes; returns the records handed to the person checks.
  // With option 16 the step does what the checks do before they ask for the new person line.
  std::vector<std::string> read_records(const std::string& file, int32_t& error) {
    cfg.pedigree_file = file;
    PedigreeReading reading;
    error = 0;
    read_pedigree_front(reading, error);
    std::vector<std::string> records;
    if (error != 0) return records;
    int32_t pedigree = 0;
    int32_t expected_k = 0;
    read_second_pass(reading, cfg.pedigree, error, [&](int32_t k) {
      if (cfg.pedigree != pedigree) {
        pedigree = cfg.pedigree;
        expected_k = 0;
      }
      EXPECT_EQ(k, ++expected_k);
      records.push_back(record_text(reading.line));
      if (cfg.option == 16) {
        for (int32_t j = 1; j <= cfg.phenotypes; ++j)
          reading.line.option16_phenotype_copy(j) = reading.line.phenotype(j);
        write_new_person_line(reading);
      }
    });
    return records;
  }
};

struct Layout {
  const char* name;
  const char* file;
  SetupFn setup;
  std::vector<std::string> records;
};

TEST_F(PedigreeSecondPass, EveryLayoutHandsOverCleanedRecords) {
  const std::vector<Layout> layouts = {
      {"column, records", "column_records.ped", [] {},
       {"FAM1|P1|||M||1/2,A|12.5|1", "FAM1|P2|||F||2/2,U|13.0|1", "FAM1|P3|P1|P2|F|T1|1/2,A|14.1|1",
        "FAM1|P4|P1|P2|F|T1|1/2,A|14.2|1", "FAM2|Q1|||M||1/1,U|9|1", "FAM2|Q2||Q1|F||,||1"}},
      // A line with only a pedigree name is a person; lines of missing texts are not.
      {"column, no records", "column_plain.ped", [] {},
       {"A|1|||M||1/2,A|1.5|1", "A|2|||F||2/2,U|2.5|1", "B|1|||F||1/1,A||1", "A|3|||M||,||1", "C||||||,||1"}},
      {"list, records, copies", "list_records_copies.ped", [] { cfg.read_pedigree_copies = 1; },
       {"FAM1|P1|||M||1/2,A|12.5|2", "FAM1|P2|||F||2/2,U|13.0|2", "FAM1|P3|P1|P2|F||1/2,A|14.1|2",
        "FAM2|Q1|||M|TW|1/2,U||1", "FAM2|Q2|||F|TW|2/2,A|1|1", "FAM3|R1|||M||,||0"}},
      {"list, no records", "list_plain.ped", [] {},
       {"F1|1|||M||1/2,A|12.5|1", "F1|2|||F||2/2,U|13.0|1", "F1|3|1|2|M|MZ|1/2,A||1", "F1|4|1|2|M|MZ|1/2,A||1",
        "F2|1|||F||1/1,U|10|1"}},
      // Missing value 0: parents and alleles 0 are blank; the affection token stands at locus 2.
      {"LINKAGE style", "linkage.ped",
       [] {
         linkage_shape();
         cfg.missing_value = "0";
       },
       {"F1|1|||M||1/2,2,X|1.5|1", "F1|2|||F||1/1,1,Y|2.0|1", "F1|3|1|2|M||,2,X|3|1"}},
      // Dropped persons are read again (the checks drop them): B has two lines, no members.
      {"option 24", "snp_typed.ped",
       [] {
         cfg.option = 24;
         cfg.all_typed_at_snps = 0;
         cfg.snps_typed_number = 2;
         cfg.snps_typed_designator = "YES";
       },
       {"A|1|||M||1/2,YES|1|1", "A|2|||F||1/2,NO|1|1", "A|3|||F||1/2,YES|1|1", "B|1|||M||1/2,|1|1",
        "B|2|||F||1/2,NO|1|1", "C|1|||M|MZ|1/2,YES|1|1", "C|2|||M|MZ|1/2,YES|1|1"}},
  };
  for (const Layout& c : layouts) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    int32_t error = 0;
    EXPECT_EQ(read_records(fixture(c.file), error), c.records);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(output(), "");
  }
}

// The new pedigree file of option 16, written with the default output formats, reads back to the
// same records: through the input formats after a column-formatted file, list-directed otherwise.
TEST_F(PedigreeSecondPass, NewPedigreeFileReadsBack) {
  struct Case {
    const char* file;
    SetupFn setup;
  };
  const auto copies = [] { cfg.read_pedigree_copies = 1; };
  for (const Case& c : std::vector<Case>{{"column_records.ped", [] {}},
                                         {"column_plain.ped", [] {}},
                                         {"list_records_copies.ped", copies},
                                         {"list_plain.ped", [] {}}}) {
    SCOPED_TRACE(c.file);
    reset();
    c.setup();
    cfg.option = 16;
    const std::string new_file = (dir_ / "new.ped").string();
    ASSERT_EQ(io::open(new_ped_unit, new_file, io::Status::Replace), 0);
    int32_t error = 0;
    const std::vector<std::string> original = read_records(fixture(c.file), error);
    ASSERT_EQ(error, 0) << output();
    io::close(new_ped_unit);
    const int32_t records = cfg.read_pedigree_records;

    reset();
    c.setup();
    cfg.changed_pedigree_records = 1;
    cfg.read_pedigree_records = records;
    EXPECT_EQ(read_records(new_file, error), original) << pedigree_test::slurp(new_file);
    EXPECT_EQ(error, 0) << output();
  }
}

// The pedigree record of the second pass: checked again, copies into `pedigree_copies`, and the
// number of person records taken from the first pass, not from the count.
TEST_F(PedigreeSecondPass, PedigreeRecords) {
  struct Case {
    const char* name;
    const char* text;
    int32_t copies_flag;
    int32_t copies;     // pedigree_copies after success
    const char* lines;  // the message after a failure
  };
  const std::string head = "\n *** ERROR *** IN THE PEDIGREE FILE {file}\n AT PEDIGREE NUMBER     7\n";
  const std::vector<Case> cases = {
      {"no copies field", "2 FAM1\n", 0, 1, ""},
      {"copies left out", "2 FAM1\n", 1, 1, ""},
      {"copies 0", "2 FAM1 0\n", 1, 0, ""},
      {"missing copies", "2 FAM1 .\n", 1, 1, ""},
      {"comment line first", "  ! a comment\n\n. . .\n2 FAM1 3\n", 1, 3, ""},
      {"copies -1", "2 FAM1 -1\n", 1, 0,
       " WHICH IS NAMED FAM1\n THE COPY NUMBER IS    -1.\n THIS MUST BE A NON_NEGATIVE INTEGER.\n"},
      {"copies not a number", "2 FAM1 y\n", 1, 0, " WHICH IS NAMED FAM1\n THE COPY NUMBER COULD NOT BE READ.\n"},
      {"copies up to the limit", "2 FAM1 33333333\n", 1, 33333333, ""},
      // Nine digits were once cut to their first eight; three members times the copies overflowed
      // the 32-bit phenotype tallies.
      {"copies past the limit", "2 FAM1 123456789\n", 1, 0,
       " WHICH IS NAMED FAM1\n THE COPY NUMBER IS 123456789.\n"
       " THE MEMBERS OF THE PEDIGREES, COUNTED ONCE PER COPY, WOULD EXCEED 100000000.\n"},
      {"copies past 32 bits", "2 FAM1 2147483648\n", 1, 0, " WHICH IS NAMED FAM1\n THE COPY NUMBER COULD NOT BE READ.\n"},
      {"blank count", ", FAM1\n", 0, 0,
       " WHICH IS NAMED FAM1\n THE LISTED NUMBER OF INDIVIDUALS IS     0.\n THIS MUST BE A POSITIVE INTEGER.\n"},
      {"count not a number", "x FAM1\n", 0, 0, " WHICH IS NAMED FAM1\n THE NUMBER OF INDIVIDUALS COULD NOT BE READ.\n"},
      {"end of the file", ". . .\n", 0, 0, " THE PEDIGREE DATA RECORD COULD NOT BE READ.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    cfg.read_pedigree_records = 1;
    cfg.read_pedigree_copies = c.copies_flag;
    cfg.pedigree_file = write_file("record.ped", c.text);
    ASSERT_EQ(io::open(pedigree_unit, cfg.pedigree_file.str(), io::Status::Old), 0);
    cfg.pedigrees = 7;
    cfg.people = 9;
    PedigreeReading reading;
    int32_t error = 0;
    allocate_pedigree_arrays(reading, error);
    cfg.females = 2;  // the run totals of the pedigrees before
    cfg.males = 3;
    prepare_person_line(reading.line, false, false);
    cfg.pedigree = 7;
    sd.pedigree_start(7) = 4;
    sd.pedigree_finish(7) = 6;
    reading.pedigree_individuals_skipped(7) = 2;
    const bool read = start_pedigree(reading, error);
    EXPECT_EQ(read, c.lines[0] == '\0');
    if (read) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(sd.pedigree_copies(7), c.copies);
      EXPECT_EQ(reading.line.pedigree_name.str(), "FAM1");
      EXPECT_EQ(reading.count, 3);  // the members counted by the first pass, not the record's 2
      EXPECT_EQ(reading.member_count_text.str(), "3");
      EXPECT_EQ(reading.person_records, 5);
      EXPECT_EQ(sd.pedigree_summary(7).females, -2);
      EXPECT_EQ(sd.pedigree_summary(7).males, -3);
      EXPECT_EQ(output(), "");
    } else {
      EXPECT_EQ(error, 1);
      EXPECT_EQ(output(), with_file(head + c.lines, cfg.pedigree_file.str()));
    }
  }
}

// Failures while reading a person record, called directly where the first pass would stop first.
TEST_F(PedigreeSecondPass, PersonRecordFailures) {
  struct Case {
    const char* name;
    SetupFn setup;
    std::string text;
    int32_t k;
    const char* lines;
  };
  const auto records = [] { cfg.read_pedigree_records = 1; };
  const auto column = [] {
    cfg.list_directed_read(3) = 0;
    cfg.ped_format_2_user = "(A6,A6,A6,A6,A2,A3,A6,A4,A8)";
  };
  std::string sixty_five;
  for (int n = 0; n < 64; ++n) sixty_five += "x &\n";
  sixty_five += "x\n";
  const std::string eof = "\n *** ERROR *** ERROR OR END OF FILE ENCOUNTERED\n";
  const std::vector<Case> cases = {
      {"P1, list-directed", records, "", 2, " WHILE READING PERSON NUMBER    2\n OF PEDIGREE NAMED FAM9\n"
                                            " THIS IS PEDIGREE NUMBER    3\n"},
      {"P1, short form", [] {}, "F1 1 . . M &\n", 1, " WHILE READING PERSON NUMBER    1\n OF PEDIGREE NUMBER    3\n"},
      {"P1, column layout", column, "", 2, " WHILE READING PERSON NUMBER    2\n OF PEDIGREE NAMED FAM9\n"
                                           " THIS IS PEDIGREE NUMBER    3\n\n"},
      {"P1, column layout, short form", column, "", 1,
       " WHILE READING PERSON NUMBER    1\n OF PEDIGREE NUMBER    3\n\n"},
      {"P3", records, sixty_five, 4,
       " *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED\n WHILE READING PERSON NUMBER    4\n"
       " OF PEDIGREE NAMED FAM9\n THIS IS PEDIGREE NUMBER    3\n MAXIMUM CONTINUATION LINES IS SET AT   64\n"},
      {"P3, short form", [] {}, sixty_five, 1,
       " *** ERROR *** TOO MANY CONTINUATION LINES ENCOUNTERED\n WHILE READING PERSON NUMBER    1\n"
       " OF PEDIGREE NUMBER    3\n MAXIMUM CONTINUATION LINES IS SET AT   64\n"},
      {"P4", records, "P1 . . &\n M\n", 1,
       " *** ERROR *** ERROR READING FROM SCRATCH FILE\n CREATED FOR THE CONTINUATION LINES,\n"
       " WHILE READING PERSON NUMBER    1\n OF PEDIGREE NAMED FAM9\n THIS IS PEDIGREE NUMBER    3\n"},
      {"P4 without records", [] {}, "F1 2 . . M &\n . 1/2\n", 2,
       " *** ERROR *** ERROR READING FROM SCRATCH FILE\n CREATED FOR THE CONTINUATION LINES,\n"
       " WHILE READING PERSON NUMBER    2\n OF PEDIGREE NUMBER    3\n"},
      {"P6 naming person and pedigree", linkage_shape, "F1 7 5\n", 2,
       " *** ERROR *** TOO FEW DATA VALUES\n WHILE READING PERSON NAMED 7\n WHICH IS PERSON NUMBER    2\n"
       " OF PEDIGREE NAMED F1\n THIS IS PEDIGREE NUMBER    3\n"},
      {"P6 naming the pedigree", linkage_shape, "F1\n", 2,
       " *** ERROR *** TOO FEW DATA VALUES\n WHILE READING PERSON NUMBER    2\n OF PEDIGREE NAMED F1\n"
       " THIS IS PEDIGREE NUMBER    3\n"},
      {"P6 naming neither", linkage_shape, ",,\n", 1,
       " *** ERROR *** TOO FEW DATA VALUES\n WHILE READING PERSON NUMBER    1\n OF PEDIGREE NUMBER    3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    cfg.pedigree_file = write_file("persons.ped", c.text);
    ASSERT_EQ(io::open(pedigree_unit, cfg.pedigree_file.str(), io::Status::Old), 0);
    ASSERT_EQ(io::open(continuation_scratch_unit, "", io::Status::Scratch), 0);
    PedigreeReading reading;
    prepare_person_line(reading.line, cfg.read_pedigree_records == 0, linkage_layout());
    reading.line.pedigree_name = "FAM9";
    cfg.pedigree = 3;
    int32_t error = 0;
    EXPECT_FALSE(read_person_record(reading, c.k, error));
    EXPECT_EQ(error, 1);
    const std::string lines = c.lines;
    const std::string expected = lines.rfind(" WHILE", 0) == 0 ? eof + lines : "\n" + lines;
    EXPECT_EQ(output(), expected);
  }
}

// A record that stops early on its one line is accepted with blank fields; the same values over
// two lines are not (above), and in LINKAGE style unread fields are an error (above).
TEST_F(PedigreeSecondPass, ShortOneLineRecordLeavesFieldsBlank) {
  cfg.read_pedigree_records = 1;
  ASSERT_EQ(io::open(pedigree_unit, write_file("short.ped", "P1 F M\n"), io::Status::Old), 0);
  ASSERT_EQ(io::open(continuation_scratch_unit, "", io::Status::Scratch), 0);
  PedigreeReading reading;
  prepare_person_line(reading.line, false, false);
  reading.line.phenotype(1) = "old";
  int32_t error = 0;
  ASSERT_TRUE(read_person_record(reading, 1, error));
  EXPECT_EQ(fields_text(reading.line), "|P1|F|M|||,|");
}

struct CleanCase {
  const char* name;
  SetupFn setup;
  std::vector<const char*> fields;  // as read: the fields of the layout in order
  const char* cleaned;
};

// The clean-up of every layout: blanks, sex codes, missing values, LINKAGE allele pairs.
TEST_F(PedigreeSecondPass, CleanUp) {
  const auto changed_codes = [] {
    cfg.male = "MALE";
    cfg.changed_male_name = 1;
    cfg.female = "FEMALE";
    cfg.changed_female_name = 1;
  };
  const auto zero_missing = [] { cfg.missing_value = "0"; };
  const auto linkage_zero = [] {
    linkage_shape();
    cfg.missing_value = "0";
  };
  const std::vector<CleanCase> cases = {
      {"sex codes m, 1", [] {}, {"F", "a", ".", ".", "m", ".", ".", ".", "."}, "F|a|||M||,|"},
      {"sex code 1", [] {}, {"F", "a", ".", ".", "1", ".", ".", ".", "."}, "F|a|||M||,|"},
      {"sex code f", [] {}, {"F", "a", ".", ".", "f", ".", ".", ".", "."}, "F|a|||F||,|"},
      {"sex code 2", [] {}, {"F", "a", ".", ".", "2", ".", ".", ".", "."}, "F|a|||F||,|"},
      {"other sex upper-cased", [] {}, {"F", "a", ".", ".", "x", ".", ".", ".", "."}, "F|a|||X||,|"},
      {"a missing sex is kept", [] {}, {"F", "a", "b", "c", ".", "T", "1/2", "A", "2.5"}, "F|a|b|c|.|T|1/2,A|2.5"},
      {"changed codes are not mapped", changed_codes, {"F", "a", ".", ".", "1", ".", ".", ".", "."}, "F|a|||1||,|"},
      {"changed codes, f", changed_codes, {"F", "a", ".", ".", "f", ".", ".", ".", "."}, "F|a|||F||,|"},
      {"missing value 0", zero_missing, {"F", "a", "0", "0", "0", "0", "0", ".", "0"}, "F|a|||0||,.|0"},
      {"blank missing value", [] { cfg.missing_value = ""; }, {"F", "a", ".", "", "M", "", ".", "", "."},
       "F|a|.||M||.,|"},
      {"blanks removed", [] {}, {" F 1", "a b", "", "", " m", "t 1", "1 / 2", " A", " 1 . 5"},
       "F1|ab|||M|t1|1/2,A|1.5"},
      // LINKAGE style: pedigree, person, parents, sex, allele pair of locus 1, affection at locus 2,
      // factor, variable.
      {"LINKAGE pair and affection", linkage_zero, {"F", "3", "1", "2", "1", "1", "2", "2", "X", "1.5"},
       "F|3|1|2|M||1/2,2,X|1.5"},
      {"LINKAGE missing pair and affection", linkage_zero, {"F", "3", "0", "0", "2", "0", "0", "0", "0", "."},
       "F|3|||F||,,|"},
      {"LINKAGE one allele missing", linkage_zero, {"F", "3", "0", "0", "2", "0", "3", "1", "X", "1"},
       "F|3|||F||/3,1,X|1"},
      {"LINKAGE without an affection locus",
       [] {
         linkage_shape();
         cfg.affected_number = 0;
       },
       {"F", "3", ".", ".", "M", "1", "1", "A", "B", "Y", "2"}, "F|3|||M||1/1,A/B,Y|2"},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    PersonLine line;
    prepare_person_line(line, true, cfg.pedigree_linkage_format == 1);
    ASSERT_EQ(line.fields.size(), c.fields.size());
    for (std::size_t k = 0; k < c.fields.size(); ++k) {
      char* p = static_cast<char*>(line.fields[k].p);
      const std::string text = std::string(c.fields[k]).substr(0, line.fields[k].len);
      std::fill(p, p + line.fields[k].len, ' ');
      std::copy(text.begin(), text.end(), p);
    }
    clean_person_line(line, cfg.pedigree_linkage_format == 1);
    EXPECT_EQ(fields_text(line), c.cleaned);
  }
}

// LINKAGE style needs a list-directed file without pedigree records, detected or set.
TEST_F(PedigreeSecondPass, LinkageStyleRefusesRecordsAndColumns) {
  struct Case {
    const char* file;
    SetupFn setup;
  };
  for (const Case& c : std::vector<Case>{{"column_plain.ped", [] {}},
                                         {"list_records_copies.ped", [] { cfg.read_pedigree_copies = 1; }},
                                         {"linkage.ped",
                                          [] {
                                            cfg.changed_pedigree_records = 1;
                                            cfg.read_pedigree_records = 1;
                                          }}}) {
    SCOPED_TRACE(c.file);
    reset();
    linkage_shape();
    c.setup();
    cfg.pedigree_file = fixture(c.file);
    int32_t error = 0;
    read_pedigree_data(0, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(output(), with_file("\n *** ERROR *** IN PEDIGREE FILE {file}\n"
                                  " PEDIGREE_LINKAGE_FORMAT REQUIRES A LIST-DIRECTED FILE\n"
                                  " WITHOUT PEDIGREE RECORDS.\n",
                                  cfg.pedigree_file.str()));
  }
}

}  // namespace
