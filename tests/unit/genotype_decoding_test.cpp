#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"

using namespace parlix;
using namespace parlix::data_readers;

namespace {

// One locus with the alleles A, B and the 8-character ABCDEFGH (numbers 1, 2, 3).
struct DecodingTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.loci = 1;
    cfg.phenotypes = 1;
    sd.locus.allocate(1);
    locus_type& locus = sd.locus(1);
    locus.alleles = 3;
    locus.allele_name.allocate(3);
    locus.allele_name(1) = "A";
    locus.allele_name(2) = "B";
    locus.allele_name(3) = "ABCDEFGH";
  }
  void TearDown() override {
    reset_shared_data();
    reset_constants();
  }
};

struct ConvertCase {
  std::string text;
  int32_t a1, a2;
  std::string separator;
  int32_t unknown, separator_error;
  std::string rewritten;
};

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
  EXPECT_EQ(text.view(), FixedText<17>(c.rewritten).view()) << where;
}

}  // namespace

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
  EXPECT_EQ(text.view(), "A/B       ");
}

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
