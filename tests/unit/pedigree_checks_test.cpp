// The person and pedigree checks of the second pass: their messages, the listing, the stored
// records, parent links, twin chains and counts, and the texts of quantitative values in the
// person records and in new pedigree files.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/locus_definition.h"
#include "input/pedigree/pedigree_checks.h"
#include "input/pedigree/pedigree_reader.h"
#include "input/pedigree/person_checks.h"
#include "input/variable_texts.h"
#include "pedigree_support.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;
using pedigree_test::fixture;
using pedigree_test::with_file;

namespace {

// Person lines of checks/study.def: pedigree, person, parents, sex, twin designator, then MARK
// (alleles 1 and 2), BLOOD (alleles A, B, O and the phenotype NOT_B), DATA (alleles from the
// data), GROUP (categories A and B), SNPS (categories from the data), AGE (0 to 120) and LEVEL
// (no bounds).
constexpr int32_t mark = 1;
constexpr int32_t blood = 2;
constexpr int32_t data_locus = 3;
constexpr int32_t snps_factor = 5;
constexpr int32_t age = 1;
constexpr int32_t level = 2;

class PedigreeChecks : public pedigree_test::PedigreeTest {
 protected:
  void SetUp() override {
    PedigreeTest::SetUp();
    load_definitions();
  }
  // The loci, factors and variables of checks/study.def, read without a listing.
  void load_definitions() {
    cfg.locus_file = fixture("checks/study.def");
    int32_t error = 0;
    input_data::read_locus_definition_file(error);
    ASSERT_EQ(error, 0) << output();
    ASSERT_EQ(output(), "");
  }
  // A fresh run on the same definitions.
  void restart() {
    reset();
    load_definitions();
  }
  // Reads the pedigree file up to the end of the checks of its last pedigree (the completion of
  // the data set, which reorders persons and rewrites texts, is left out).
  int32_t read(const std::string& pedigree_file, int32_t echo = 1) {
    cfg.echo = echo;
    cfg.pedigree_file = pedigree_file;
    int32_t error = 0;
    PedigreeReading reading;
    read_pedigree_front(reading, error);
    if (error != 0) return error;
    read_second_pass(reading, cfg.pedigree, error, [&](int32_t k) {
      check_person_line(reading, k, error);
      if (k == reading.person_records) check_pedigree(reading, error);
    });
    return error;
  }
  int32_t read_text(const std::string& text, int32_t echo = 1) { return read(write_file("test.ped", text), echo); }
  static void set_model_loci(std::vector<int32_t> loci) {
    cfg.model_loci = static_cast<int32_t>(loci.size());
    cfg.model_locus.allocate(cfg.model_loci);
    for (int32_t j = 1; j <= cfg.model_loci; ++j) cfg.model_locus(j) = loci[static_cast<std::size_t>(j - 1)];
  }
  static int32_t index_of(const std::string& pedigree, const std::string& name) {
    for (int32_t i = 1; i <= cfg.people; ++i)
      if (sd.person(i).pedigree_name == pedigree && sd.person(i).name == name) return i;
    ADD_FAILURE() << pedigree << " " << name << " not stored";
    return 0;
  }
};

// The error messages of the person and pedigree checks without the person listing.
std::string error(const std::vector<std::string>& lines) {
  std::string s = "\n";
  for (const std::string& l : lines) s += l + "\n";
  return s + " \n";
}

TEST_F(PedigreeChecks, FaultsFixtureReportsEveryFaultInFileOrder) {
  cfg.option = 24;
  cfg.all_typed_at_snps = 0;
  cfg.snps_typed_number = snps_factor;
  cfg.snps_typed_designator = "YES";
  cfg.verbose = 1;
  set_model_loci({mark});
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(fixture("checks/faults.ped"), 2), 1);
  // With VERBOSE every error and warning reaches the terminal too; the listing does not.
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(screen.starts_with("\n *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED FAULTS\n HAS A BLANK NAME.\n"))
      << screen;
  EXPECT_TRUE(screen.ends_with(" IS AN MZ TWIN WITH MORE THAN ONE IDENTICAL SIBLING.\n")) << screen;
  EXPECT_EQ(screen.find("PEDIGREE NUMBER"), std::string::npos) << screen;
  EXPECT_EQ(output(), with_file(pedigree_test::slurp(fixture("checks/faults.out")), cfg.pedigree_file.str()));

  // The person without SNP genotypes takes no index; its line still counts.
  EXPECT_EQ(cfg.people, 25);
  EXPECT_EQ(sd.pedigree_finish(1), 25);
  EXPECT_TRUE(sd.person(12).name == "HIGH");
  EXPECT_TRUE(sd.person(13).name == "ORPHAN");
  // What the faults leave: texts that failed stay, values outside their bounds are rewritten,
  // unresolved parents stay 0, and the parents are not moved to primaries after an error.
  EXPECT_TRUE(sd.person(7).phenotype(mark) == "1/2/1");
  EXPECT_TRUE(sd.person(8).phenotype(mark) == "1/3");
  EXPECT_TRUE(sd.person(10).variable_text(age) == "4O");
  EXPECT_TRUE(sd.person(11).variable_text(age) == "-5");
  EXPECT_EQ(sd.person(12).variable_value(age), 150.0);
  EXPECT_EQ(sd.father(13), 0);
  EXPECT_EQ(sd.mother(13), 2);
}

TEST_F(PedigreeChecks, CleanFixtureListing) {
  cfg.read_pedigree_copies = 1;
  ASSERT_EQ(read(fixture("checks/clean.ped"), 2), 0) << output();
  EXPECT_EQ(output(), with_file(pedigree_test::slurp(fixture("checks/clean.out")), cfg.pedigree_file.str()));

  EXPECT_TRUE(sd.pedigree_summary(2).name == "PED#0002");
  EXPECT_TRUE(sd.person(4).pedigree_name == "PED#0002");
  // Genotypes in their canonical text, a declared phenotype unchanged, alleles from the data as
  // written.
  EXPECT_TRUE(sd.person(1).phenotype(mark) == "1/2");
  EXPECT_TRUE(sd.person(2).phenotype(mark) == "1/2");
  EXPECT_TRUE(sd.person(1).phenotype(blood) == "A/B");
  EXPECT_TRUE(sd.person(2).phenotype(blood) == "NOT_B");
  EXPECT_TRUE(sd.person(3).phenotype(data_locus) == "Y/X");
  // Stored texts of the values, and missing values.
  const std::vector<std::pair<int32_t, const char*>> texts = {{1, "12345.6"}, {2, "2.5"}, {3, "2E-06"},
                                                              {4, "1E-15"},   {5, "-3"},  {6, ""}};
  for (const auto& [i, text] : texts) EXPECT_TRUE(sd.person(i).variable_text(level) == text) << i;
  EXPECT_EQ(sd.person(1).variable_value(level), 12345.6);
  EXPECT_EQ(sd.person(6).variable_value(level), cfg.absent);
  EXPECT_EQ(sd.person(4).variable_value(age), cfg.absent);
  EXPECT_TRUE(sd.person(4).variable_text(age).is_blank());
}

// Stored persons, parent links with the exchange of parents, twin chains and the counts, with the
// number of secondary co-twins that the pedigree stage hands on.
TEST_F(PedigreeChecks, StoresPersonsParentsTwinsAndCounts) {
  cfg.pedigree_file = write_file("family.ped",
                                 "A F1 .  .  M .  1/2\n"
                                 "A M1 .  .  F .  1/1\n"
                                 "A C1 M1 F1 M T1 1/1\n"  // mother first: exchanged
                                 "A C2 F1 M1 M T1 .\n"    // the co-twin names them the other way round
                                 "A C3 F1 M1 M T1\n"      // triplets: a warning only
                                 "A W1 .  .  F .\n"
                                 "A K1 C2 W1 F .\n"  // child of a secondary co-twin
                                 "B X1 .  .  M T1\n"  // the same designator in another pedigree
                                 "B X2 .  .  M T1\n");
  set_model_loci({mark});
  PedigreeReading reading;
  int32_t error = 0;
  read_pedigree_front(reading, error);
  ASSERT_EQ(error, 0) << output();
  std::vector<int32_t> secondary;
  read_second_pass(reading, cfg.pedigree, error, [&](int32_t k) {
    check_person_line(reading, k, error);
    if (k == reading.person_records) secondary.push_back(check_pedigree(reading, error));
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(output(), "\n *** WARNING *** INDIVIDUAL NAMED C1\n IN PEDIGREE NAMED A\n"
                      " IS AN MZ TWIN WITH MORE THAN ONE IDENTICAL SIBLING.\n");
  EXPECT_EQ(secondary, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(reading.person_index, 9);

  const person_type& c1 = sd.person(3);
  EXPECT_TRUE(c1.pedigree_name == "A" && c1.name == "C1" && c1.sex == "M" && c1.twin_designator == "T1");
  EXPECT_TRUE(c1.father_name == "F1" && c1.mother_name == "M1");
  EXPECT_EQ(c1.pedigree, 1);
  EXPECT_EQ(sd.person(8).pedigree, 2);
  EXPECT_EQ(c1.phenotype_code.size(), cfg.phenotypes);
  EXPECT_EQ(c1.variable_value.size(), cfg.variables);
  // The co-twin's blank phenotype at the model locus takes the primary's.
  EXPECT_TRUE(sd.person(4).phenotype(mark) == "1/1");
  EXPECT_TRUE(sd.person(5).phenotype(mark) == "1/1");

  const std::vector<int32_t> father = {0, 0, 1, 1, 1, 0, 3, 0, 0};
  const std::vector<int32_t> mother = {0, 0, 2, 2, 2, 0, 6, 0, 0};
  const std::vector<int32_t> next_twin = {0, 0, 4, 5, -3, 0, 0, 9, -8};
  for (int32_t i = 1; i <= 9; ++i) {
    EXPECT_EQ(sd.father(i), father[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(sd.mother(i), mother[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(sd.next_twin(i), next_twin[static_cast<std::size_t>(i - 1)]) << i;
  }
  // K1 hangs under the primary C1 while its parent's name stays C2.
  EXPECT_TRUE(sd.person(7).father_name == "C2");

  EXPECT_EQ(sd.pedigree_twin_finish(1), 7);
  EXPECT_EQ(sd.pedigree_twin_finish(2), 9);
  EXPECT_TRUE(sd.pedigree_summary(1).name == "A" && sd.pedigree_summary(2).name == "B");
  EXPECT_EQ(sd.pedigree_summary(1).males, 4);
  EXPECT_EQ(sd.pedigree_summary(1).females, 3);
  EXPECT_EQ(sd.pedigree_summary(2).males, 2);
  EXPECT_EQ(sd.pedigree_summary(2).females, 0);
  EXPECT_EQ(sd.pedigree_summary(1).twins, 3);
  EXPECT_EQ(sd.pedigree_summary(2).twins, 2);
  EXPECT_EQ(cfg.males, 6);
  EXPECT_EQ(cfg.females, 3);
  EXPECT_EQ(sd.male_founders(1), 1);
  EXPECT_EQ(sd.female_founders(1), 2);
  EXPECT_EQ(sd.male_founders(2), 2);
  EXPECT_EQ(sd.female_founders(2), 0);
}

// After an error anywhere before, a child of a secondary co-twin keeps its parent's own index.
TEST_F(PedigreeChecks, NoRepointingAfterAnEarlierError) {
  const std::string family = "A F1 . . M .\nA M1 . . F .\nA C1 F1 M1 M T1\nA C2 F1 M1 M T1\nA W1 . . F .\n"
                             "A K1 C2 W1 F .\n";
  ASSERT_EQ(read_text(family), 0) << output();
  EXPECT_EQ(sd.father(6), 3);
  restart();
  EXPECT_EQ(read_text("Z Z1 . . Q .\n" + family), 1);
  EXPECT_EQ(sd.father(7), 5);
  EXPECT_TRUE(sd.person(7).father_name == "C2");
}

// The identity and parent checks, one small file each: the messages, then the parent slots of the
// last person.
TEST_F(PedigreeChecks, IdentityAndParentCases) {
  struct Case {
    const char* name;
    const char* text;
    std::string messages;
    int32_t father;
    int32_t mother;
    const char* father_name;
  };
  const std::vector<Case> cases = {
      // A line without a person name is one error, naming the line and what it lacks: no message
      // of an own parent or a sex follows.
      {"blank-name founder", "A . . . M .\n",
       error({" *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED A", " HAS A BLANK NAME.",
              " IN LINE 1 OF THE PEDIGREE FILE {file}, WHICH GIVES NO PERSON NAME."}),
       0, 0, ""},
      {"a line of a pedigree name only", "A F1 . . M .\nA\n",
       error({" *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED A", " HAS A BLANK NAME.",
              " IN LINE 2 OF THE PEDIGREE FILE {file}, WHICH GIVES NO PERSON NAME AND NO SEX."}),
       0, 0, ""},
      {"one parent twice", "A F1 . . M .\nA C1 F1 F1 M .\n",
       error({" *** ERROR *** INDIVIDUAL NAMED C1", " IN PEDIGREE NAMED A", " IN LINE 2 OF THE PEDIGREE FILE {file}",
              " HAS ONLY ONE PARENT SPECIFIED."}),
       0, 0, "F1"},
      {"blank sex", "A F1 . .\n",
       error({" *** ERROR *** INDIVIDUAL NAMED F1", " IN PEDIGREE NAMED A", " IN LINE 1 OF THE PEDIGREE FILE {file}",
              " HAS ILLEGAL SEX CODE: "}),
       0, 0, ""},
      {"mother first", "A F1 . . M .\nA M1 . . F .\nA C1 M1 F1 F .\n", "", 1, 2, "F1"},
      {"two mothers", "A M1 . . F .\nA M2 . . F .\nA C1 M1 M2 F .\n",
       error({" *** ERROR *** INDIVIDUAL NAMED C1", " IN PEDIGREE NAMED A", " HAS PARENTS OF THE SAME SEX."}), 2, 1,
       "M2"},
      {"parent in another pedigree", "A F1 . . M .\nB M1 . . F .\nB C1 F1 M1 F .\n",
       error({" *** ERROR *** PARENT NUMBER 1 OF INDIVIDUAL NAMED C1", " IN PEDIGREE NAMED B",
              " IS NOT IN THE PEDIGREE."}),
       0, 2, "F1"},
      {"second parent elsewhere", "A M1 . . F .\nB F1 . . M .\nB C1 F1 M1 F .\n",
       error({" *** ERROR *** PARENT NUMBER 2 OF INDIVIDUAL NAMED C1", " IN PEDIGREE NAMED B",
              " IS NOT IN THE PEDIGREE."}),
       2, 0, "F1"},
      // A blank parent name never finds the person with a blank name.
      {"blank names are not parents", "A F1 . . M .\nA . . . M .\nA C1 F1 . M .\n",
       error({" *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED A", " HAS A BLANK NAME.",
              " IN LINE 2 OF THE PEDIGREE FILE {file}, WHICH GIVES NO PERSON NAME."}) +
           error({" *** ERROR *** INDIVIDUAL NAMED C1", " IN PEDIGREE NAMED A", " IN LINE 3 OF THE PEDIGREE FILE {file}",
                  " HAS ONLY ONE PARENT SPECIFIED."}),
       1, 0, "F1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    EXPECT_EQ(read_text(c.text), c.messages.empty() ? 0 : 1);
    EXPECT_EQ(output(), with_file(c.messages, cfg.pedigree_file.str()));
    EXPECT_EQ(sd.father(cfg.people), c.father);
    EXPECT_EQ(sd.mother(cfg.people), c.mother);
    EXPECT_TRUE(sd.person(cfg.people).father_name == c.father_name);
  }
}

// With pedigree records a list-directed line of missing codes is a person line, which the checks
// reject; without records the first pass refuses it (its pedigree is unknown).
TEST_F(PedigreeChecks, LineOfMissingCodes) {
  cfg.read_pedigree_records = 1;
  cfg.changed_pedigree_records = 1;
  EXPECT_EQ(read_text("2 A\nF1 . . M .\n. . . . .\n"), 1);
  EXPECT_EQ(output(), error({" *** ERROR *** AN INDIVIDUAL IN PEDIGREE NAMED A", " HAS A BLANK NAME.",
                             " IN LINE 3 OF THE PEDIGREE FILE " + cfg.pedigree_file.str() +
                                 ", WHICH GIVES NO PERSON NAME."}));
  EXPECT_EQ(cfg.people, 2);

  restart();
  EXPECT_EQ(read_text("A F1 . . M .\n. . . . . .\nA M1 . . F .\n"), 1);
  EXPECT_EQ(output(), "\n *** ERROR *** PEDIGREE NAME IS BLANK ON A NON-BLANK LINE\n WHILE READING PERSON NUMBER    2\n"
                      " OF PEDIGREE NAMED A\n WHICH IS PEDIGREE NUMBER    1\n");
}

// Co-twins' phenotypes at the model loci: a blank one takes the other's, two different ones are
// an error, except where they are not compared.
TEST_F(PedigreeChecks, TwinPhenotypes) {
  const std::string twins_differ =
      error({" *** ERROR *** MZ TWINS NAMED T1 AND T2", " IN PEDIGREE NAMED A",
             " HAVE DIFFERENT PHENOTYPES AT THE LOCUS NAMED MARK"});
  struct Case {
    const char* name;
    void (*setup)();
    const char* first;
    const char* second;
    std::string messages;
    const char* first_after;
    const char* second_after;
  };
  const std::vector<Case> cases = {
      {"member blank", [] {}, "1/2", ".", "", "1/2", "1/2"},
      {"primary blank", [] {}, ".", "2/2", "", "2/2", "2/2"},
      {"different", [] {}, "1/1", "1/2", twins_differ, "1/1", "1/2"},
      {"genotyping errors possible", [] { cfg.genotyping_errors_possible = 1; }, "1/1", ".", "", "1/1", ""},
      {"affection locus", [] { cfg.affected_number = mark; }, "1/1", "1/2", "", "1/1", "1/2"},
      {"option 5, model 2",
       [] {
         cfg.option = 5;
         cfg.model = 2;
       },
       "1/1", ".", "", "1/1", ""},
      {"not a model locus", [] { set_model_loci({blood}); }, "1/1", "1/2", "", "1/1", "1/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    set_model_loci({mark});
    c.setup();
    const std::string text =
        std::string("A T1 . . M TW ") + c.first + "\nA T2 . . M TW " + c.second + "\n";
    EXPECT_EQ(read_text(text), c.messages.empty() ? 0 : 1);
    EXPECT_EQ(output(), c.messages);
    EXPECT_TRUE(sd.person(1).phenotype(mark) == c.first_after);
    EXPECT_TRUE(sd.person(2).phenotype(mark) == c.second_after);
  }
}

// Allele names longer than 8 characters where the alleles come from the data, category names
// longer than 8 characters where the categories come from the data, and values that would read
// as missing.
TEST_F(PedigreeChecks, TextsThatCouldNotBeKept) {
  const std::string line = " IN LINE 1 OF THE PEDIGREE FILE {file}";
  const auto long_allele = [&](const char* genotype) {
    return error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line, " AT LOCUS NAMED DATA",
                  std::string(" HAS GENOTYPE ") + genotype, " WHICH HAS AN ALLELE NAME LONGER THAN 8 CHARACTERS."});
  };
  const auto upper = [&](const char* variable, const char* value, const char* bound) {
    return error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
                  std::string(" AT QUANTITATIVE VARIABLE NAMED ") + variable, std::string(" HAS VALUE: ") + value,
                  std::string(" BUT THE UPPER BOUND WAS SET TO: ") + bound});
  };
  // A value that would read as missing, under no bound or one beyond it: no bound is named.
  const auto missing_mark = [&](const char* variable, const char* value) {
    return error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
                  std::string(" AT QUANTITATIVE VARIABLE NAMED ") + variable, std::string(" HAS VALUE: ") + value,
                  " BUT A VALUE OF 1E+20 OR MORE MARKS A MISSING VALUE AND IS REFUSED,",
                  " WHATEVER THE VARIABLE'S UPPER BOUND: GIVE THE VARIABLE IN OTHER UNITS."});
  };
  struct Case {
    const char* columns;  // DATA GROUP SNPS AGE LEVEL
    std::string messages;
  };
  const std::vector<Case> cases = {
      {"ABCDEFGH/A . . . .", ""},
      {"ABCDEFGHI/ . . . .", long_allele("ABCDEFGHI/")},
      // Longer than the phenotype's field: refused as written, never cut.
      {"|ABCDEFGHIJ . . . .",
       "\n *** ERROR *** IN LINE 1 OF THE PEDIGREE FILE {file}\n THE PHENOTYPE AT LOCUS DATA READS \"|ABCDEFGHIJ\",\n"
       " LONGER THAN THE 10 CHARACTERS ITS FIELD HOLDS.\n"},
      {". . ABCDEFGH . .", ""},
      {". . ABCDEFGHI . .",
       error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
              " HAS AN ILLEGAL CATEGORY FOR FACTOR NAMED SNPS", " CATEGORY NAMES MAY HAVE AT MOST 8 CHARACTERS."})},
      {". ABCDEFGHI . . .",
       error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
              " HAS AN ILLEGAL CATEGORY FOR FACTOR NAMED GROUP"})},
      {". . . . 9.9E19", ""},
      {". . . . 1E20", missing_mark("LEVEL", "1E20")},
      {". . . 1E25 .", upper("AGE", "1E25", " 120.000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    restart();
    EXPECT_EQ(read_text(std::string("A P1 . . M . . . ") + c.columns + "\n"), c.messages.empty() ? 0 : 1);
    EXPECT_EQ(output(), with_file(c.messages, cfg.pedigree_file.str()));
  }
  // A user's upper bound above `absent` does not admit values that would read as missing.
  restart();
  sd.variable(level).upper_bound = 1.0e30;
  sd.variable(level).upper_bound_text = "1E30";
  EXPECT_EQ(read_text("A P1 . . M . . . . . . . 1E25\n"), 1);
  EXPECT_EQ(output(), with_file(missing_mark("LEVEL", "1E25"), cfg.pedigree_file.str()));
}

// The bound tests are both made; the rewritten text is stored even when the value is refused.
TEST_F(PedigreeChecks, BothBoundsRefuseAValue) {
  sd.variable(age).lower_bound = 200.0;
  sd.variable(age).lower_bound_text = " 200.000";
  EXPECT_EQ(read_text("A P1 . . M . . . . . . 150.0\n"), 1);
  const std::string line = " IN LINE 1 OF THE PEDIGREE FILE " + cfg.pedigree_file.str();
  EXPECT_EQ(output(), error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
                             " AT QUANTITATIVE VARIABLE NAMED AGE", " HAS VALUE: 150.0",
                             " BUT THE LOWER BOUND WAS SET TO:  200.000"}) +
                          error({" *** ERROR *** INDIVIDUAL NAMED P1", " IN PEDIGREE NAMED A", line,
                                 " AT QUANTITATIVE VARIABLE NAMED AGE", " HAS VALUE: 150.0",
                                 " BUT THE UPPER BOUND WAS SET TO:  120.000"}));
  EXPECT_TRUE(sd.person(1).variable_text(age) == "150");
}

TEST(PedigreeNames, GeneratedNames) {
  const std::vector<std::pair<int32_t, const char*>> names = {
      {7, "PED#0007"}, {9999, "PED#9999"}, {10000, "PD#10000"}, {12345, "PD#12345"}, {123456, "P#123456"},
      {999999, "P#999999"}, {1000000, "."}};
  for (const auto& [pedigree, name] : names) {
    PedigreeName text(".");
    generate_pedigree_name(pedigree, text);
    EXPECT_TRUE(text == name) << pedigree << " " << text.str();
  }
}

TEST(VariableTexts, StoredAndListedTexts) {
  struct Case {
    double value;
    const char* stored;
    const char* listed;
  };
  const std::vector<Case> cases = {
      {12345.6, "12345.6", "0.123E+05"},     {2.5, "2.5", "2.5000000"},
      {0.000002, "2E-06", "0.200E-05"},      {1e-15, "1E-15", "0.0000000"},
      {-3.0, "-3", "-3.0000000"},            {-9.99999999, "-9.99999999", "**********"},
      {1e100, "1E+100", "0.100+101"},        {1e20, "1E+20", "0.100E+21"},
      {9999.5, "9999.5", "9999.5000"},       {0.1, "0.1", "0.1000000"},
      {123456789012345.0, "123456789012345", "0.123E+15"},
      {0.30000000000000004, "0.3", "0.3000000"},  // 17 digits do not fit: the 15 that do
      {-1.2345678901234567e-300, "-1.23456789E-300", "0.0000000"},  // no negative zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored_value_text(c.value), c.stored) << c.value;
    EXPECT_EQ(listing_value_text(c.value), c.listed) << c.value;
  }
}

// The stored text of a value and the double it reads back as.
double read_back(const std::string& text) {
  double back = 0.0;
  int32_t status = 0;
  tools::convert_string_to_real(status, "", text, back);
  EXPECT_EQ(status, 0) << text;
  return back;
}

// Values of up to 9 significant digits, of any magnitude and sign, read back from their stored
// texts as the same doubles; so does any double whose shortest text fits the 16 characters, and
// any other keeps at least 9 significant digits.
TEST(VariableTexts, StoredTextsReadBack) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> exponent(-332, 299);
  std::uniform_int_distribution<int64_t> mantissa(0, 999999999);
  std::vector<double> values = {0.0, -0.0, 5e-324, -1e-5, 1e-14, 1e20, 1.7976931e308};
  for (int n = 0; n < 20000; ++n) {
    const int64_t m = mantissa(random) / static_cast<int64_t>(std::pow(10.0, n % 9));
    const std::string text = (n % 2 ? "-" : "") + std::to_string(m) + "E" + std::to_string(exponent(random));
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  for (const double value : values) {
    const std::string text = stored_value_text(value);
    ASSERT_LE(text.size(), stored_value_width) << text;
    const double back = read_back(text);
    ASSERT_EQ(back, value) << text;
    ASSERT_EQ(std::signbit(back), std::signbit(value)) << text;
  }
  for (int n = 0; n < 20000; ++n) {
    const uint64_t bits = random();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value) || std::fabs(value) < std::numeric_limits<double>::min()) continue;
    const std::string text = stored_value_text(value);
    ASSERT_LE(text.size(), stored_value_width) << text;
    char shortest[64];
    const bool fits = std::to_chars(shortest, shortest + sizeof shortest, value).ptr - shortest <= 16;
    const double back = read_back(text);
    if (fits)
      ASSERT_EQ(back, value) << text;
    else
      ASSERT_LE(std::fabs(back - value), 5e-9 * std::fabs(value)) << text;
  }
}

// The comma-separated fields of each line of a new pedigree file, blanks removed.
std::vector<std::vector<std::string>> new_file_fields(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::string field;
  std::vector<std::string> fields;
  for (const char c : pedigree_test::slurp(path)) {
    if (c == ',' || c == '\n') {
      fields.push_back(field);
      field.clear();
      if (c == '\n') lines.push_back(std::move(fields)), fields.clear();
    } else if (c != ' ') {
      field += c;
    }
  }
  return lines;
}

// Option 16: the new pedigree file carries the stored texts of the values, which read back as the
// same doubles, and the phenotypes as read (lumped alleles recoded).
TEST_F(PedigreeChecks, NewPedigreeFileReadsBack) {
  const std::vector<const char*> values = {"12345.6", "0.1",         "-9.99999999",           "2E-6",
                                           "1e-15",   "4.9E-324",    "123456789012345",        "-0.000123456789",
                                           "1.5D-300", "6.02214076D19", "0.33333333333333",     "."};
  std::string text;
  for (std::size_t k = 0; k < values.size(); ++k)
    text += "A P" + std::to_string(k + 1) + " . . M . 2-1 . . . . . " + values[k] + "\n";
  const std::string new_file = (dir_ / "new.ped").string();
  ASSERT_EQ(io::open(new_ped_unit, new_file, io::Status::Replace), 0);
  cfg.option = 16;
  ASSERT_EQ(read_text(text), 0) << output();
  io::close(new_ped_unit);
  std::vector<double> first;
  for (int32_t i = 1; i <= cfg.people; ++i) first.push_back(sd.person(i).variable_value(level));
  // The phenotypes as read; the variables in their stored texts.
  const auto written = new_file_fields(new_file);
  ASSERT_EQ(written.size(), values.size());
  EXPECT_EQ(written[0], (std::vector<std::string>{"A", "P1", "", "", "M", "", "2-1", "", "", "", "", "", "12345.6"}));
  EXPECT_EQ(written[5][12], "5E-324");

  restart();
  ASSERT_EQ(read(new_file), 0) << output();
  ASSERT_EQ(cfg.people, static_cast<int32_t>(values.size()));
  for (int32_t i = 1; i <= cfg.people; ++i) {
    EXPECT_EQ(sd.person(i).variable_value(level), first[static_cast<std::size_t>(i - 1)]) << values[i - 1];
    EXPECT_TRUE(sd.person(i).phenotype(mark) == "1/2");
  }
}

TEST_F(PedigreeChecks, LumpedAllelesInTheNewPedigreeFile) {
  locus_type& locus = sd.locus(mark);
  locus.lumped_alleles = 1;
  locus.lumped_allele(1) = 1;
  locus.lumped_allele(2) = 1;
  const std::string new_file = (dir_ / "new.ped").string();
  ASSERT_EQ(io::open(new_ped_unit, new_file, io::Status::Replace), 0);
  cfg.option = 16;
  ASSERT_EQ(read_text("A P1 . . M . 2/1\nA P2 . . M . 2-2\nA P3 . . M . /2\nA P4 . . M . 2|1\nA P5 . . M . .\n"), 0)
      << output();
  io::close(new_ped_unit);
  std::vector<std::string> marks;
  for (const auto& fields : new_file_fields(new_file)) marks.push_back(fields.at(6));
  EXPECT_EQ(marks, (std::vector<std::string>{"1/1", "1-1", "0/1", "1|1", ""}));
  EXPECT_TRUE(sd.person(1).phenotype(mark) == "1/2");
  EXPECT_TRUE(sd.person(2).phenotype(mark) == "2/2");
}

}  // namespace
