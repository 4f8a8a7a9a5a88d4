/*
 * Builds one small study of three pedigrees with 1, 3 and 0 copies and checks what print_totals()
 * and summarise_phenotypes() make of it. The configuration record and the shared data are global:
 * three_pedigrees() fills the study, the test then sets echo and the affected and proband fields,
 * and only after that calls the two functions. With echo at 2 the printed text is compared whole.
 * With echo at 0 or 1 the output must stay empty while the modal values, tallies and phenotype
 * codes are still worked out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "input/pedigree/pedigree_echo.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;

namespace {

// The configuration and the study outlive a test body, so TearDown puts both back and no test
// starts from the values of the one before.
struct EchoTest : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override { run = std::make_unique<testing_support::RunFiles>("pedigree_echo"); }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
};

// P1 (1 copy): 1 family, founders 1 F + 1 M. P2 (3 copies): 2 families, the MZ twins 21 and 23,
// founders 1 F + 2 M. P3 (0 copies). One locus and two factors: FACTOR1 blank for everybody,
// FACTOR2 a tie of B and A.
void three_pedigrees() {
  // The two parent columns hold the father first: 13 has father 12 and mother 11. The values that
  // follow are LOCUS1, FACTOR1 and FACTOR2, and a person listed with one value has both factors
  // missing, which is why P2 adds only to the MISSING counts of the factors.
  testing_support::build_study({.loci = testing_support::columns(1),
                                .factors = testing_support::columns(2),
                                .persons = {{"P1", "11", "0", "0", "F", "", {"1/2", "", "B"}},
                                            {"P1", "12", "0", "0", "M", "", {"1/1", "", "A"}},
                                            {"P1", "13", "12", "11", "F", "", {"", "", ""}},
                                            {"P2", "21", "0", "0", "M", "A", {"1/2"}},
                                            {"P2", "22", "0", "0", "F", "", {"2/2"}},
                                            {"P2", "23", "0", "0", "M", "A", {""}},
                                            {"P2", "24", "21", "22", "F", "", {"1/2"}},
                                            {"P2", "25", "23", "24", "M", "", {"2/2"}},
                                            {"P3", "31", "0", "0", "F", "", {"3/3"}},
                                            {"P3", "32", "0", "0", "M", "", {"1/1"}}},
                                .pedigrees = {{"P1"}, {"P2", 3}, {"P3", 0}},
                                .stage = testing_support::Stage::Structured});
}

}  // namespace

// Each figure is a sum over pedigrees times copies. PEOPLE is 3 + 3*5 + 0*2 = 18, FAMILIES 1 + 3*2
// = 7, FEMALES 2 + 3*2 = 8, MALES 1 + 3*3 = 10, MZTWINS 3*2 = 6 and FOUNDERS 2 + 3*3 = 11.
// PEDIGREES counts copies too: 1 + 3 + 0 = 4.
const std::string totals_line =
    "\n\n TOTALS:    PEDIGREES  FAMILIES  PEOPLE  FEMALES   MALES   MZTWINS  FOUNDERS\n"
    "                  4        7       18        8       10        6       11\n";

TEST_F(EchoTest, TotalsAndTallies) {
  three_pedigrees();
  cfg.echo = 2;
  cfg.affected_number = 1;
  cfg.total_affecteds = 5;
  cfg.all_probands = 1;
  cfg.probands = 18;
  print_totals();
  summarise_phenotypes();
  // Tallies are weighted by copies as well. For 1/2, person 11 gives 1 and persons 21 and 24 give
  // 3 each, so 7; the five rows of LOCUS1 add up to the 18 people. The value 3/3 occurs only in
  // P3, so it keeps its row with a count of 0.
  EXPECT_EQ(run->output(), totals_line +
                               "            AFFECTEDS  PROBANDS\n"
                               "                  5       18\n"
                               "\n"
                               " \n"
                               " TALLIES FOR THE PHENOTYPES:\n"
                               "\n"
                               " LOCUS               PHENOTYPE      COUNT\n"
                               "\n"
                               "  LOCUS1              MISSING          4\n"
                               "  LOCUS1              1/1              1\n"
                               "  LOCUS1              1/2              7\n"
                               "  LOCUS1              2/2              6\n"
                               "  LOCUS1              3/3              0\n"
                               "\n"
                               " FACTOR               CATEGORY      COUNT\n"
                               "\n"
                               "  FACTOR1             MISSING         18\n"
                               "\n"
                               " FACTOR               CATEGORY      COUNT\n"
                               "\n"
                               "  FACTOR2             MISSING         16\n"
                               "  FACTOR2             A                1\n"
                               "  FACTOR2             B                1\n");
}

TEST_F(EchoTest, AffectedsAndProbandsAsDefined) {
  // The two columns are independent: affecteds appear through all_affected, probands through a
  // proband factor. Both counts are set in each case, so a missing column shows that the
  // definition decides and not the count.
  struct Case {
    int32_t affected_number, all_affected, proband_factor_number, all_probands;
    std::string tail;
  } cases[] = {
      {0, 1, 0, 0, "            AFFECTEDS\n                  5\n"},
      {0, 0, 2, 0, "            PROBANDS\n                  3\n"},
      {0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    three_pedigrees();
    cfg.echo = 2;
    cfg.affected_number = c.affected_number;
    cfg.all_affected = c.all_affected;
    cfg.proband_factor_number = c.proband_factor_number;
    cfg.all_probands = c.all_probands;
    cfg.total_affecteds = 5;
    cfg.probands = 3;
    // Output builds up over the three cases, so only the text written after this point is
    // compared.
    const std::size_t before = run->output().size();
    print_totals();
    EXPECT_EQ(run->output().substr(before), totals_line + c.tail);
  }
}

TEST_F(EchoTest, SummariesWithoutEcho) {
  for (int32_t echo : {0, 1}) {
    SCOPED_TRACE(echo);
    three_pedigrees();
    cfg.echo = echo;
    cfg.all_affected = 1;
    print_totals();
    summarise_phenotypes();
    EXPECT_EQ(run->output(), "");
    // 1/2 leads LOCUS1 with 7. FACTOR1 has no value at all, so its modal value is blank, and
    // FACTOR2 gives A although 16 of 18 are missing: missing values do not compete.
    EXPECT_EQ(sd.phenotype_summary(1).modal_value, "1/2");
    EXPECT_TRUE(sd.phenotype_summary(2).modal_value.is_blank());
    EXPECT_EQ(sd.phenotype_summary(3).modal_value, "A");  // the tie goes to the first in order
    // The persons of the 0-copy pedigree are coded although they count for nothing.
    EXPECT_EQ(sd.person(9).phenotype_code(1), 5);
    // Code 1 is left to missing values, so the four genotypes in order take 2 to 5: 3/3 is code 5
    // and 1/1 is code 2.
    EXPECT_EQ(sd.phenotype_summary(1).tally(5), 0);
    EXPECT_EQ(sd.person(10).phenotype_code(1), 2);
  }
}
