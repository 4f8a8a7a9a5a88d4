// The transmission/disequilibrium test: the rows each kind of family gives in each round, the
// statistics on hand tables, the draws the option takes from the stream, the report of a locus
// without transmissions and the refusals. The p-values against an exact binomial test are checked
// end to end (tests/e2e/transmission_test_test.cpp).
#include "options/transmission_test/transmission_test_option.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "model/genotype_elimination.h"
#include "options/transmission_test/locus_genotypes.h"
#include "options/transmission_test/transmission_statistics.h"
#include "options/transmission_test/transmission_table.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::transmission_test_option;

namespace {

class TransmissionTestOption : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    run_ = std::make_unique<RunFiles>("transmission_test");
  }
  void TearDown() override {
    run_.reset();
    reset_constants();
    reset_shared_data();
  }

  // Marker M (alleles 1..4, codominant) and marker D (two alleles, declared phenotypes, so not
  // codominant), then the affection factor AFF (A affected); both markers model loci.
  void study(const std::vector<Person>& persons, const std::vector<Pedigree>& pedigrees = {}) {
    build_study({.loci = {{"M", "A", {"1", "2", "3", "4"}}, {"D", "A", {"1", "2"}}},
                 .factors = {{"AFF", "A", {"A", "U"}}},
                 .persons = persons,
                 .pedigrees = pedigrees,
                 .stage = Stage::Structured});
    sd.locus(1).codominant = 1;
    data_readers::set_genotype();
    set_model_loci({1, 2});
    cfg.affected_number = 3;
    cfg.affected_designator(1) = "A";
    cfg.affected_designator(2) = "A";
  }
  void eliminate() {
    int32_t error = -1;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0) << output();
  }
  // Each typed person's own genotype at marker M, for data that genotype elimination would reject.
  static FArray<int32_t, 2> alleles_from_genotypes() {
    FArray<int32_t, 2> typed(2, cfg.people);
    for (int32_t i = 1; i <= cfg.people; ++i) {
      if (sd.genotype(1, i, 1) < 1) continue;
      typed(1, i) = sd.genotype(1, i, 1);
      typed(2, i) = std::abs(sd.genotype(2, i, 1));
    }
    return typed;
  }
  static FArray<int32_t, 2> eliminated_alleles() {
    genotype_elimination::PedigreeLocusSets sets;
    LocusGenotypes found;
    find_locus_genotypes(1, sets, found);
    return found.typed_alleles;
  }
  // The rows of one round at marker M, as "transmitted>kept".
  std::vector<std::string> rows(Round round, std::vector<int32_t>* incompatible = nullptr) {
    return rows(round, eliminated_alleles(), incompatible);
  }
  std::vector<std::string> rows(Round round, const FArray<int32_t, 2>& typed,
                                std::vector<int32_t>* incompatible = nullptr) {
    std::vector<uint8_t> affected;
    for (int32_t p = 1; p <= cfg.people; ++p) affected.push_back(is_affected(p) ? 1 : 0);
    const RoundTransmissions found = collect_transmissions(typed, affected, round, stream_);
    if (incompatible != nullptr) *incompatible = found.incompatible_children;
    std::vector<std::string> out;
    for (std::size_t r = 0; r < found.table.transmitted.size(); ++r)
      out.push_back(std::to_string(found.table.transmitted[r]) + ">" + std::to_string(found.table.kept[r]));
    return out;
  }
  std::string output() const { return run_->output(); }
  // The stream the rows' origin draws come from.
  rng_draws::WichmannHill stream_{12345, 23456, 7890};
  std::string summary() const { return run_->summary(); }

 private:
  std::unique_ptr<RunFiles> run_;
};

std::vector<Person> trio(const std::string& father, const std::string& mother, const std::string& child,
                         const std::string& status = "A") {
  return {{"T", "DAD", "0", "0", "M", "", {father, "", ""}},
          {"T", "MOM", "0", "0", "F", "", {mother, "", ""}},
          {"T", "KID", "DAD", "MOM", "F", "", {child, "", status}}};
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Rows of one family in the maternal, the paternal and the single gender-neutral round.
TEST_F(TransmissionTestOption, RowsOfEachKindOfFamily) {
  struct Case {
    std::string what, father, mother, child, status;
    int32_t copies;
    std::vector<std::string> maternal, paternal, both;
  };
  const std::vector<Case> cases = {
      {"parents and child all 1/2", "1/2", "1/2", "1/2", "A", 1, {}, {}, {"1>2", "2>1"}},
      {"father only, one shared allele", "1/2", "", "1/3", "A", 1, {}, {"1>2"}, {"1>2"}},
      {"father only, homozygous child", "1/2", "", "1/1", "A", 1, {}, {}, {}},
      {"mother only, one shared allele", "", "3/4", "1/4", "A", 1, {"4>3"}, {}, {"4>3"}},
      {"three copies", "1/2", "3/4", "2/4", "A", 3, {"4>3", "4>3", "4>3"}, {"2>1", "2>1", "2>1"},
       {"2>1", "2>1", "2>1", "4>3", "4>3", "4>3"}},
      {"homozygous child of two 1/2", "1/2", "1/2", "1/1", "A", 1, {"1>2"}, {"1>2"}, {"1>2", "1>2"}},
      {"three distinct parental alleles", "1/2", "1/3", "1/2", "A", 1, {"1>3"}, {"2>1"}, {"1>3", "2>1"}},
      {"homozygous parent", "1/1", "2/3", "1/3", "A", 1, {"3>2"}, {}, {"3>2"}},
      {"unaffected child", "1/2", "3/4", "1/3", "U", 1, {}, {}, {}},
      {"untyped child", "1/2", "3/4", "", "A", 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    study(trio(c.father, c.mother, c.child, c.status), {{"T", c.copies}});
    eliminate();
    EXPECT_EQ(sorted(rows(Round::maternal)), sorted(c.maternal));
    EXPECT_EQ(sorted(rows(Round::paternal)), sorted(c.paternal));
    const std::vector<std::string> both = rows(Round::both);
    EXPECT_EQ(sorted(both), sorted(c.both));
    // The father's rows come before the mother's.
    if (c.what == "three copies") {
      EXPECT_EQ(both, c.both);
    }
  }
}

// A child whose genotype fits no genotypes of its typed parents (alleles that did not come through
// genotype elimination) is left out, listed, without a draw.
TEST_F(TransmissionTestOption, ChildrenThatFitNoParentalGenotypes) {
  struct Case {
    std::string father, mother, child;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"1/1", "2/2", "3/3", true},  // both parents typed
      {"3/3", "", "1/2", true},     // three distinct alleles with one typed parent
      {"1/2", "", "3/4", false},    // four distinct alleles: no row and nothing drawn anyway
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.father + " " + c.mother + " " + c.child);
    study(trio(c.father, c.mother, c.child));
    const std::array<int32_t, 3> seeds = stream_.seeds();
    std::vector<int32_t> incompatible;
    for (Round round : {Round::maternal, Round::paternal, Round::both})
      EXPECT_TRUE(rows(round, alleles_from_genotypes(), &incompatible).empty());
    EXPECT_EQ(stream_.seeds(), seeds);
    EXPECT_EQ(incompatible.size(), c.listed ? 1U : 0U);
  }
}

// A pedigree whose genotypes are inconsistent at a locus is left out there: its persons count as
// untyped, it draws nothing, the option warns once per pedigree and locus over both rounds, the
// summary file counts the pairs, and the other pedigrees and loci are analysed.
TEST_F(TransmissionTestOption, InconsistentPedigreeLeftOutAtTheLocus) {
  std::vector<Person> persons = trio("1/1", "2/2", "3/3");
  for (Person p : trio("1/2", "3/3", "1/3")) {
    p.pedigree = "G";
    persons.push_back(p);
  }
  study(persons);
  const FArray<int32_t, 2> typed = eliminated_alleles();
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(typed(1, i), 0) << i;
  // G's child 1/3 has its 3 from its 3/3 mother: the one ordered genotype left is (3, 1).
  EXPECT_EQ(typed(1, 6), 3);
  EXPECT_EQ(typed(2, 6), 1);
  EXPECT_EQ(rows(Round::both), (std::vector<std::string>{"1>2"}));

  for (const int32_t gender_neutral : {0, 1}) {
    SCOPED_TRACE(gender_neutral);
    study(persons);
    cfg.gender_neutral = gender_neutral;
    cfg.samples = 5;
    const std::size_t before = output().size();
    testing_support::run_entry(tdt);
    const std::string out = output().substr(before);
    const std::string warning =
        " *** WARNING *** THE GENOTYPES OF PEDIGREE T ARE INCONSISTENT AT LOCUS M. THE TDT LEAVES THE PEDIGREE OUT "
        "THERE.\n";
    ASSERT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" PASSED          1   0   0   0"), std::string::npos) << out;
    const std::string sum = summary();
    EXPECT_EQ(sum.substr(sum.rfind('\n', sum.size() - 2) + 1),
              " PEDIGREES LEFT OUT AT A LOCUS FOR INCONSISTENT GENOTYPES: 1\n");
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(sd.run_status.stop_program, 0);
  }
}

// Every both-typed trio draws its origin in every round, with or without a row; a locus that is not
// codominant draws nothing; each resample draws once per row.
TEST_F(TransmissionTestOption, DrawsTakenFromTheStream) {
  struct Case {
    std::string what;
    int32_t gender_neutral, copies;
    std::vector<Person> persons;
    int64_t draws;
  };
  const int32_t samples = 7;
  // All three homozygous 1/1: every origin draw succeeds at once (3 draws), no row.
  const std::vector<Case> cases = {
      {"homozygous trio, two rounds", 0, 1, trio("1/1", "1/1", "1/1"), 2 * 3},
      {"homozygous trio, one round", 1, 1, trio("1/1", "1/1", "1/1"), 3},
      // Father 1/1, mother untyped, child 1/2: two distinct alleles, so no row and no draw.
      {"one homozygous parent", 0, 1, trio("1/1", "", "1/2"), 0},
      // Father 1/2, mother 3/3, child 1/3 in 2 copies, one round: origin draws, then 2 rows x samples.
      {"rows in two copies", 1, 2, trio("1/2", "3/3", "1/3"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    study(c.persons, {{"T", c.copies}});
    eliminate();
    cfg.gender_neutral = c.gender_neutral;
    cfg.samples = samples;
    rng_draws::WichmannHill replay(cfg.seed1, cfg.seed2, cfg.seed3);
    const rng_draws::WichmannHill after = testing_support::run_entry(tdt);
    int64_t draws = c.draws;
    if (draws < 0) {
      // The origin, replayed on the copy of the stream: the child's allele a must be the father's
      // allele b (a, b drawn), then its other allele the mother's allele c (always: she is 3/3).
      const int32_t child[2] = {sd.genotype_set(3, 1).maternal_allele(1), sd.genotype_set(3, 1).paternal_allele(1)};
      const int32_t father[2] = {1, 2};
      for (;;) {
        const int32_t a = rng_draws::random_integer(replay, 2);
        const int32_t b = rng_draws::random_integer(replay, 2);
        if (child[a - 1] != father[b - 1]) continue;
        rng_draws::random_integer(replay, 2);
        break;
      }
      draws = 2 * samples;
    }
    for (int64_t k = 0; k < draws; ++k) replay.uniform();
    EXPECT_EQ(after.seeds(), replay.seeds());
    EXPECT_EQ(sd.run_status.finished_program, 1);
  }
}

// T1 = 4 (b - c)^2 / (b + c) and T2 = |b - c| / sqrt(b + c) for two alleles; the extreme alleles
// on ties; independent flips of repeated rows.
TEST_F(TransmissionTestOption, StatisticsOfHandTables) {
  TransmissionTable table;
  for (int k = 0; k < 7; ++k) {
    table.transmitted.push_back(1);
    table.kept.push_back(2);
  }
  for (int k = 0; k < 2; ++k) {
    table.transmitted.push_back(2);
    table.kept.push_back(1);
  }
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  TransmissionTest t = test_transmissions(table, 2, 1, stream);
  EXPECT_DOUBLE_EQ(t.chi_square, 4.0 * 25.0 / 9.0);
  EXPECT_DOUBLE_EQ(t.largest_residual, 5.0 / 3.0);
  EXPECT_EQ(t.passed, (std::vector<int64_t>{7, 2}));
  EXPECT_EQ(t.mean, (std::vector<double>{4.5, 4.5}));

  struct Ties {
    std::string what;
    std::vector<int32_t> transmitted, kept;
    int32_t alleles, over, under, extreme;
  };
  const std::vector<Ties> ties = {
      // z = (1, 1, -sqrt 2): alleles 1 and 2 tie for the largest z.
      {"largest z tied", {1, 2}, {3, 3}, 3, 1, 3, 3},
      // z = (1, -1): |z| tied, the lower number is the more extreme.
      {"largest |z| tied", {1}, {2}, 2, 1, 2, 1},
      // z = (-1, 0, 1, 0): alleles 2 and 4 balanced.
      {"balanced alleles", {2, 3, 4}, {1, 2, 4}, 4, 3, 1, 1},
      {"no rows", {}, {}, 3, 0, 0, 0},
  };
  for (const Ties& c : ties) {
    SCOPED_TRACE(c.what);
    t = test_transmissions({c.transmitted, c.kept}, c.alleles, 1, stream);
    EXPECT_EQ(t.over, c.over);
    EXPECT_EQ(t.under, c.under);
    EXPECT_EQ(t.extreme, c.extreme);
  }

  // Three copies of one row (1 handed on, 2 kept): a resample reaches T2 = sqrt 3 only when all
  // three flips agree, chance 1/4; rows flipped together would give p = 1.
  const int32_t samples = 20000;
  t = test_transmissions({{1, 1, 1}, {2, 2, 2}}, 2, samples, stream);
  EXPECT_NEAR(t.p_largest_residual, 0.25, 4.0 * std::sqrt(0.25 * 0.75 / samples) + 1.0 / samples);
  EXPECT_DOUBLE_EQ(t.p_chi_square, t.p_largest_residual);
}

// A locus without transmissions: zeros, no p-value and no extreme-allele lines but the words that
// the locus is not tested, NA for both p-values in the summary, and after the round the count of
// such loci (the terminal gets it too); the omission of the marker that is not codominant.
TEST_F(TransmissionTestOption, LocusWithoutTransmissions) {
  study(trio("1/1", "3/3", "1/3"));  // no parent is heterozygous
  eliminate();
  cfg.gender_neutral = 1;
  cfg.samples = 10;
  testing_support::run_entry(tdt);
  EXPECT_EQ(output(),
            "\n               RESULTS FOR LOCUS M:\n"
            "\n ALLELE NUMBER   1   2   3   4\n"
            "\n PASSED          0   0   0   0\n"
            " NOT PASSED      0   0   0   0\n"
            "\n NO PARENT TRANSMITTED AN ALLELE HERE: THE LOCUS IS NOT TESTED.\n"
            "\n MARKER D OMITTED FROM TDT ANALYSIS BECAUSE IT IS NOT CODOMINANT.\n"
            "\n NOTE: NO PARENT TRANSMITTED AN ALLELE AT 1 LOCUS:\n"
            " NOTHING COULD BE TESTED THERE (NA IN THE SUMMARY FILE).\n");
  EXPECT_EQ(summary(),
            "\n MARKER       TDT 1      TDT 2       EXTREME ALLELE\n"
            " NAME        P-VALUE    P-VALUE     NAME      NUMBER\n"
            " \n"
            " M                NA         NA\n");
}

// A count of more than four digits (a trio in 12000 copies: 12000 transmissions of allele 1 by
// the heterozygous father) is written with a blank and all its digits, never asterisks.
TEST_F(TransmissionTestOption, CountsTooWideForTheirFields) {
  study(trio("1/2", "1/1", "1/1"), {{"T", 12000}});
  eliminate();
  cfg.gender_neutral = 1;
  cfg.samples = 10;
  testing_support::run_entry(tdt);
  EXPECT_NE(output().find("\n ALLELE NUMBER   1   2   3   4\n"
                          "\n PASSED        12000   0   0   0\n"
                          " NOT PASSED      0 12000   0   0\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(output().find("****"), std::string::npos) << output();
}

// Refusals: no affection status, a designator that matches nobody, and fewer than one sample; none
// writes a table or finishes.
TEST_F(TransmissionTestOption, Refusals) {
  struct Case {
    int32_t affected_number, all_affected, samples;
    std::string message;
    std::string status = "A";
  };
  const std::vector<Case> cases = {
      {0, 0, 100, " *** ERROR *** FOR TDT, AFFECTION STATUS MUST BE DEFINED.\n PARLIX TERMINATED!\n"},
      {3, 0, 100,
       " *** ERROR *** NO PERSON IS AFFECTED: THE AFFECTED DESIGNATOR A MATCHES NOBODY\n"
       " AT THE AFFECTED LOCUS OR FACTOR AFF.\n PARLIX TERMINATED!\n",
       "U"},
      {3, 0, 0, " *** ERROR *** FOR TDT, SAMPLES MUST BE AT LEAST 1.\n PARLIX TERMINATED!\n"},
  };
  for (const Case& c : cases) {
    study(trio("1/2", "3/4", "1/3", c.status));
    eliminate();
    cfg.affected_number = c.affected_number;
    cfg.all_affected = c.all_affected;
    cfg.samples = c.samples;
    const std::size_t before = output().size();
    testing_support::run_entry(tdt);
    EXPECT_EQ(output().substr(before), "\n" + c.message);
    EXPECT_EQ(summary(), "");
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(sd.run_status.stop_program, 0);
  }
  // Everyone affected needs no affection column.
  cfg.affected_number = 0;
  cfg.all_affected = 1;
  cfg.samples = 10;
  testing_support::run_entry(tdt);
  EXPECT_EQ(sd.run_status.finished_program, 1);
}

}  // namespace
