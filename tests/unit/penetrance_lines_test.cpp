// Lines of the new penetrance file: the six items through the default `pen_format_output`, the
// value text by magnitude, the genotype joined by the separator, a blank phenotype.
#include "support/penetrance_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/study_test.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// Fixture with one locus of three alleles and two persons: KID, person 1, has the phenotype A/B,
// and NOBODY, person 2, has none, which gives the blank last field. The unit is opened in SetUp,
// before a test prints to it.
struct PenetranceLines : StudyTest {
  PenetranceLines() : StudyTest("penetrance_lines") {}
  void SetUp() override {
    StudyTest::SetUp();
    open_unit(new_pen_unit);
    build_study({.loci = {{"ABO_LOCUS", "A", {"A", "B", "OO"}}},
                 .persons = {{"FAMILY", "KID", "0", "0", "F", "", {"A/B"}}, {"FAMILY", "NOBODY", "0", "0", "M"}}});
  }
  std::string written() { return StudyTest::written(new_pen_unit); }
};

}  // namespace

TEST_F(PenetranceLines, ValuesGenotypesAndPhenotypes) {
  // Alleles are numbers from 1 into A, B, OO, so 2, 1 prints as B|A: the order given is kept. The
  // values straddle the changes of number form: 1e-4 still has seven decimals, 9.99e-5 has twelve,
  // and 1e-12 takes an exponent.
  struct Row {
    double value;
    int32_t allele1, allele2, person;
    const char* line;
  };
  // "(A11,',',A8,',',A16,',',A17,',',A16,:,',',A10)": texts right-justified in their fields, the
  // value text whole (16 characters, left-aligned in itself).
  const Row rows[] = {
      {0.0, 1, 2, 1, "       PART,     KID,       ABO_LOCUS,              A|B,  0.0000000     ,       A/B"},
      {0.25, 1, 2, 1, "       PART,     KID,       ABO_LOCUS,              A|B,  0.2500000     ,       A/B"},
      {5e-6, 2, 1, 1, "       PART,     KID,       ABO_LOCUS,              B|A,  0.000005000000,       A/B"},
      {1e-12, 3, 3, 1, "       PART,     KID,       ABO_LOCUS,            OO|OO,  0.1000000E-11 ,       A/B"},
      {1e-4, 1, 3, 1, "       PART,     KID,       ABO_LOCUS,             A|OO,  0.0001000     ,       A/B"},
      {9.99e-5, 1, 3, 1, "       PART,     KID,       ABO_LOCUS,             A|OO,  0.000099900000,       A/B"},
      {-0.5, 1, 1, 1, "       PART,     KID,       ABO_LOCUS,              A|A, -0.5000000     ,       A/B"},
      {1.0, 1, 1, 2, "       PART,  NOBODY,       ABO_LOCUS,              A|A,  1.0000000     ,          "},
  };
  // The unit collects the lines of all rows, so the expected text grows along with them and is
  // compared once after the loop.
  std::string expected;
  for (const Row& r : rows) {
    EXPECT_EQ(analysis_support::print_penetrance(r.value, "|", r.allele1, r.allele2, r.person, "PART", 1), 0);
    expected += std::string(r.line) + "\n";
  }
  EXPECT_EQ(written(), expected);
  // Printing the lines must leave the ordinary output file empty, so no message was written there.
  EXPECT_EQ(run->output(), "");
}
