/*
 * Decodes genotype texts into allele numbers at three levels: single texts through
 * convert_genotype and locate_separator, whole studies through set_genotype, and the X-linked male
 * check that runs on its results. The DecodingTest fixture keeps one locus ready for the single
 * texts, while the later tests build their study with start(). Configuration and study data are
 * global, so a study has to exist before decoding, and phenotype names have to be declared before
 * set_genotype runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/phenotype_summary.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;
using testing_support::Column;
using testing_support::declare_phenotype;
using testing_support::genotype_columns;
using testing_support::genotype_of;
using testing_support::Person;
using testing_support::RunFiles;

namespace {

// One locus with the alleles A, B and the 8-character ABCDEFGH (numbers 1, 2, 3).
struct DecodingTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    testing_support::build_study({.loci = {{"", "A", {"A", "B", "ABCDEFGH"}}}});
  }
  void TearDown() override {
    reset_shared_data();
    reset_constants();
  }
};

// An input text and what each output of convert_genotype must hold. The last field is the text
// after the call, equal to the input where nothing is rewritten; no case sets both flags.
struct ConvertCase {
  std::string text;
  int32_t a1, a2;
  std::string separator;
  int32_t unknown, separator_error;
  std::string rewritten;
};

// Each output starts at a value that no case expects, so one that convert_genotype leaves
// unwritten fails instead of passing by chance.
void check_convert(const ConvertCase& c) {
  FixedText<17> text = c.text;
  allele_pair alleles;
  alleles(1) = alleles(2) = -99;
  FixedText<1> separator = "?";
  int32_t unknown = -1, separator_error = -1;
  convert_genotype(alleles, text, separator, 1, unknown, separator_error);
  const std::string where = "text \"" + c.text + "\"";
  EXPECT_EQ(alleles(1), c.a1) << where;
  EXPECT_EQ(alleles(2), c.a2) << where;
  EXPECT_EQ(separator.view(), FixedText<1>(c.separator).view()) << where;
  EXPECT_EQ(unknown, c.unknown) << where;
  EXPECT_EQ(separator_error, c.separator_error) << where;
  // The text is both input and output. B-A is rewritten as A/B with a slash, while the separator
  // output still reports the hyphen.
  EXPECT_EQ(text.view(), FixedText<17>(c.rewritten).view()) << where;
}

}  // namespace

// A decoded unordered pair comes out with the smaller number first: ABCDEFGH/A reads as 3 and 1
// and becomes (1, 3). A missing allele is 0 and so sorts first, which turns B/ into (0, 2). An
// unknown side prevents the sorting: B/C stays (2, 0) with its text unchanged.
TEST_F(DecodingTest, ConvertGenotypeWithSlashHyphenAndBar) {
  const std::vector<ConvertCase> cases = {
      // text             a1  a2  sep  unk  err  rewritten
      {"A/B", 1, 2, "/", 0, 0, "A/B"},
      {"B/A", 1, 2, "/", 0, 0, "A/B"},
      {"B|A", 2, 1, "|", 0, 0, "B|A"},
      {"A|A", 1, 1, "|", 0, 0, "A|A"},
      {" B  /  A ", 1, 2, "/", 0, 0, "A/B"},
      {" B | A", 2, 1, "|", 0, 0, " B | A"},  // ordered: the text is never rewritten
      {"A-B", 1, 2, "-", 0, 0, "A/B"},
      {"B-A", 1, 2, "-", 0, 0, "A/B"},
      {"B/B", 2, 2, "/", 0, 0, "B/B"},
      // Separator errors: alleles (0, 0), the separator found, the text unchanged.
      {"A/B/A", 0, 0, "/", 0, 1, "A/B/A"},
      {"A|B|A", 0, 0, "|", 0, 1, "A|B|A"},
      {"A/B|A", 0, 0, "/", 0, 1, "A/B|A"},
      {"A/B-A", 0, 0, "/", 0, 1, "A/B-A"},
      {"A-B-A", 0, 0, "-", 0, 1, "A-B-A"},
      {"A-B|A", 0, 0, "-", 0, 1, "A-B|A"},
      {"AB", 0, 0, " ", 0, 1, "AB"},
      {"", 0, 0, " ", 0, 1, ""},
      // Unknown alleles: decoding stops at the first unknown side.
      {"A/C", 1, 0, "/", 1, 0, "A/C"},
      {"C/A", 0, 0, "/", 1, 0, "C/A"},
      {"B/C", 2, 0, "/", 1, 0, "B/C"},
      {"a/B", 0, 0, "/", 1, 0, "a/B"},  // case counts
      {"A/ABCDEFGHI", 1, 0, "/", 1, 0, "A/ABCDEFGHI"},  // a 9-character side never matches
      {"ABCDEFGH/A", 1, 3, "/", 0, 0, "A/ABCDEFGH"},
      // One missing allele: an unordered pair is rewritten with the missing allele first.
      {"/B", 0, 2, "/", 0, 0, "/B"},
      {"B/", 0, 2, "/", 0, 0, "/B"},
      {"B-", 0, 2, "-", 0, 0, "/B"},
      {"B|", 2, 0, "|", 0, 0, "B|"},
      {"|B", 0, 2, "|", 0, 0, "|B"},
      // A separator alone: both alleles missing, no error.
      {"/", 0, 0, "/", 0, 0, "/"},
      {" - ", 0, 0, "-", 0, 0, "/"},
      {"|", 0, 0, "|", 0, 0, "|"},
  };
  for (const ConvertCase& c : cases) check_convert(c);
}

TEST_F(DecodingTest, ConvertGenotypeWithOneUnorderedSeparator) {
  // Both unordered separators are now the slash. The one slash in B/A matches both entries and
  // must still count once, not as a separator error.
  cfg.allele_separator(2) = "/";
  const std::vector<ConvertCase> cases = {
      {"B/A", 1, 2, "/", 0, 0, "A/B"},
      {"A/B/A", 0, 0, "/", 0, 1, "A/B/A"},
      {"A-B", 0, 0, " ", 0, 1, "A-B"},  // the hyphen is no separator now
      {"B|A", 2, 1, "|", 0, 0, "B|A"},
  };
  for (const ConvertCase& c : cases) check_convert(c);
}

TEST_F(DecodingTest, ConvertGenotypeKeepsTheTextLength) {
  // A 10-character text rewritten in place stays 10 characters, blank-padded.
  FixedText<10> text = "  B / A   ";
  allele_pair alleles;
  FixedText<1> separator;
  int32_t unknown = 0, separator_error = 0;
  convert_genotype(alleles, text, separator, 1, unknown, separator_error);
  // The view covers the full width, so a character left over from the old text would show among
  // the seven blanks.
  EXPECT_EQ(text.view(), "A/B       ");
}

// Positions count from 1 and include leading blanks, which puts the bar of the second case at 4.
// On an error the position is 0, and the separator tells the cause: blank if there was none,
// otherwise the leftmost of several.
TEST_F(DecodingTest, LocateSeparatorPositions) {
  struct Case {
    std::string text;
    std::string separator;
    int32_t position, error;
  };
  const std::vector<Case> cases = {
      {"A/B", "/", 2, 0},         {"  A|B", "|", 4, 0},  {"AB-C", "-", 3, 0},
      {"A/B/A", "/", 0, 1},       {"A/B-A", "/", 0, 1},  {"A-B|A", "-", 0, 1},
      {"A|B|A", "|", 0, 1},       {"AB", " ", 0, 1},     {"          ", " ", 0, 1},
  };
  for (const Case& c : cases) {
    FixedText<1> separator = "?";
    int32_t position = -1, error = -1;
    locate_separator(FixedText<10>(c.text).view(), separator, position, error);
    EXPECT_EQ(separator.view(), FixedText<1>(c.separator).view()) << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

namespace {

// Males 11, 12, ... of pedigree P1 with one text each at the single locus.
std::vector<Person> one_locus_people(const std::vector<std::string>& texts) {
  std::vector<Person> people;
  // Person number j + 1 is named 11 + j, so messages that print names cannot be mistaken for ones
  // that print numbers.
  for (std::size_t j = 0; j < texts.size(); ++j)
    people.push_back({"P1", std::to_string(11 + j), "0", "0", "M", "", {texts[j]}});
  return people;
}

// Locus k named LOCUSk, short name Lk.
Column locus(int k, const std::vector<std::string>& alleles = {}, const std::string& type = "A") {
  return {"LOCUS" + std::to_string(k), type, alleles, "L" + std::to_string(k)};
}

// A fresh configuration and the persons with the loci, every column summarised.
void start(const std::vector<Column>& loci, const std::vector<Person>& persons) {
  testing_support::fresh_configuration();
  testing_support::build_study({.loci = loci, .persons = persons});
  for (int32_t i = 1; i <= cfg.loci; ++i) summarise_phenotype_column(i);
}

}  // namespace

// A negative second code marks an ordered pair: B|A gives (2, -1), but A|A stays (1, 1) because
// order means nothing for equal alleles, and B| stays (2, 0) because 0 has no sign. A phenotype
// with one column takes that genotype as ordered, so HET gives (1, -2). With several columns both
// codes are negative and name the first and last column, so ANY gives (-3, -5).
TEST(SetGenotype, PhenotypeNamesFirstThenTheGenotypeGrammar) {
  struct Case {
    std::string text;
    std::pair<int, int> codes;
  };
  const std::vector<Case> cases = {
      {"", {0, 0}},         {"A/B", {1, 2}},      {"B/A", {1, 2}},     {"B|A", {2, -1}},
      {"A|A", {1, 1}},      {"|B", {0, -2}},      {"B|", {2, 0}},      {"/B", {0, 2}},
      {"/", {0, 0}},        {"|", {0, 0}},        {"HET", {1, -2}},    {"HOM", {2, 2}},
      {"ANY", {-3, -5}},    {"A/A", {2, 2}},  // a phenotype name wins over the grammar
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  start({locus(1, {"A", "B"})}, one_locus_people(texts));
  // Columns are numbered on through the declarations, so reordering these lines would shift the
  // codes expected for ANY.
  declare_phenotype(1, "HET", {{1, 2}});                  // column 1
  declare_phenotype(1, "HOM", {{2, 2}});                  // column 2
  declare_phenotype(1, "ANY", {{1, 1}, {1, 2}, {2, 1}});  // columns 3 to 5
  declare_phenotype(1, "A/A", {{2, 2}});                  // column 6
  RunFiles out("set_genotype_names");
  set_genotype();
  for (std::size_t j = 0; j < cases.size(); ++j)
    EXPECT_EQ(genotype_of(static_cast<int32_t>(j + 1), 1), cases[j].codes) << cases[j].text;
  // The persons' texts are decoded from copies.
  EXPECT_TRUE(sd.person(3).phenotype(1) == "B/A");
  EXPECT_EQ(out.output(), "");
}

// A text that fails does not end the run: the third person is still decoded. A/C keeps allele 1
// from its known side, while A/B/A fails at the separators and leaves (0, 0).
TEST(SetGenotype, UndecodableTextIsReportedAndKeepsWhatWasDecoded) {
  start({locus(1, {"A", "B"})}, one_locus_people({"A/C", "A/B/A", "B/A"}));
  RunFiles out("set_genotype_undecodable");
  set_genotype();
  EXPECT_EQ(genotype_of(1, 1), std::make_pair(1, 0));
  EXPECT_EQ(genotype_of(2, 1), std::make_pair(0, 0));
  EXPECT_EQ(genotype_of(3, 1), std::make_pair(1, 2));
  EXPECT_EQ(out.output(),
            "\n *** ERROR *** IN PEDIGREE NAMED P1\n FOR PERSON NAMED 11\n AT LOCUS NAMED LOCUS1\n"
            " THE PHENOTYPE A/C CANNOT BE DECODED IN SET_GENOTYPE.\n THIS SHOULD NOT HAPPEN!?!\n \n"
            "\n *** ERROR *** IN PEDIGREE NAMED P1\n FOR PERSON NAMED 12\n AT LOCUS NAMED LOCUS1\n"
            " THE PHENOTYPE A/B/A CANNOT BE DECODED IN SET_GENOTYPE.\n THIS SHOULD NOT HAPPEN!?!\n \n");
}

TEST(XLinkedMales, HeterozygotesAreReportedAndRangesCutToLeadingHomozygotes) {
  // Locus 1 is X-linked, locus 2 autosomal with the same texts. Columns: 1..3 filler, 4..7 the
  // range R47 (homozygous in 4 and 5), 8..9 the range R89 starting heterozygous, 10..11 HOMS.
  const std::vector<std::pair<std::string, std::string>> sex_and_text = {
      {"M", "A/A"}, {"M", "A/B"}, {"M", "A|B"}, {"M", "R47"}, {"M", "R89"},
      {"M", "HOMS"}, {"F", "A/B"}, {"F", "R47"}, {"M", ""}, {"M", "|B"},
  };
  std::vector<Person> people;
  for (std::size_t j = 0; j < sex_and_text.size(); ++j) {
    const auto& [sex, text] = sex_and_text[j];
    people.push_back({"P1", std::to_string(11 + j), "0", "0", sex, "", {text, text}});
  }
  start({locus(1, {"A", "B"}, "X"), locus(2, {"A", "B"})}, people);
  for (int32_t i = 1; i <= 2; ++i) {
    declare_phenotype(i, "FILL", {{1, 1}, {1, 2}, {2, 1}});
    declare_phenotype(i, "R47", {{1, 1}, {2, 2}, {1, 2}, {1, 1}});
    declare_phenotype(i, "R89", {{2, 1}, {2, 2}});
    declare_phenotype(i, "HOMS", {{1, 1}, {2, 2}});
  }
  RunFiles out("x_linked");
  set_genotype();
  int32_t error = -1;
  check_x_linked_male_genotypes(error);
  // The result is a flag and not a count: three males are reported and it is 1.
  EXPECT_EQ(error, 1);
  // A male's range ends before its first heterozygote. R47 has (1,2) in column 6, so (-4, -7)
  // becomes (-4, -5), and the homozygote in column 7 is dropped too. R89 starts with (2,1), so
  // nothing can be kept: it is reported and its codes stay. The female with R47 keeps the full
  // range, and males with a missing allele are not reported.
  const std::vector<std::pair<int, int>> x_codes = {{1, 1},  {1, 2},   {1, -2}, {-4, -5}, {-8, -9},
                                                    {-10, -11}, {1, 2}, {-4, -7}, {0, 0},   {0, -2}};
  for (int32_t j = 1; j <= 10; ++j) {
    EXPECT_EQ(genotype_of(j, 1), x_codes[static_cast<std::size_t>(j - 1)]) << j;
    // The autosomal locus is never examined.
    EXPECT_EQ(genotype_of(j, 2).first, x_codes[static_cast<std::size_t>(j - 1)].first) << j;
  }
  // The loop compares only first codes at locus 2 because this person's second code differs
  // between the loci: -5 after the cut, -7 here.
  EXPECT_EQ(genotype_of(4, 2), std::make_pair(-4, -7));
  EXPECT_EQ(out.output(),
            "\n *** ERROR *** MALE 12 IN PEDIGREE P1 HAS A HETEROZYGOUS GENOTYPE\n AT THE X-LINKED LOCUS L1.\n"
            "\n *** ERROR *** MALE 13 IN PEDIGREE P1 HAS A HETEROZYGOUS GENOTYPE\n AT THE X-LINKED LOCUS L1.\n"
            "\n *** ERROR *** MALE 15 IN PEDIGREE P1 HAS A HETEROZYGOUS GENOTYPE\n AT THE X-LINKED LOCUS L1.\n");
}

// Homozygotes and a missing genotype pass with either separator. Starting from -1 shows that the
// check itself clears the flag.
TEST(XLinkedMales, NoOffenderLeavesTheFlagClear) {
  start({locus(1, {"A", "B"}, "X")}, one_locus_people({"A/A", "B|B", ""}));
  RunFiles out("x_linked_clear");
  set_genotype();
  int32_t error = -1;
  check_x_linked_male_genotypes(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(out.output(), "");
}

// R fills columns 2 to 6, and both its homozygotes and its heterozygotes keep their order among
// themselves. With homozygotes in front, cutting a male's range at the first heterozygote loses
// none of them. Columns 1 and 7 are homozygotes of other phenotypes and must not move, since codes
// refer to columns by number.
TEST(LeadWithHomozygotes, HomozygotesMoveToTheFrontOfTheRangeOnly) {
  start({locus(1, {"A", "B", "C"})}, {});
  declare_phenotype(1, "BEFORE", {{3, 3}});
  declare_phenotype(1, "R", {{1, 2}, {2, 2}, {2, 3}, {3, 3}, {1, 1}});
  declare_phenotype(1, "AFTER", {{1, 1}});
  lead_with_homozygotes(2, 1);
  const std::vector<std::pair<int, int>> expected = {{3, 3}, {2, 2}, {3, 3}, {1, 1}, {1, 2}, {2, 3}, {1, 1}};
  EXPECT_EQ(genotype_columns(1, 1, 7), expected);
}
