// The ancestry option: the frame's checks in their order, the admixture EM of one person (given
// population, X-linked males, priors, genotype forms, the step that would leave the simplex), the
// copies to MZ co-twins, and the pass's report and new files on a small study.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/model/pedigree_view.h"
#include "options/ancestry/admixture_em.h"
#include "options/ancestry/ancestry_option.h"

using namespace parlix;
using namespace parlix::testing_support;
using parlix::ancestry_option::AdmixtureEm;
using parlix::ancestry_option::estimate_ethnic_admixture;

namespace {

// Allele frequencies of a two-allele locus: allele 1 in populations 1..P (allele 2 the rest).
using Locus = std::vector<double>;

struct Ancestry : ::testing::Test {
  RunFiles files{"ancestry_option"};
  void SetUp() override { fresh_configuration(); }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }

  // Persons (their last phenotype the population column) at loci of the given type; genotypes
  // (allele 1, allele 2) per person and locus are set afterwards with genotype().
  void study(const std::vector<Person>& persons, const std::vector<Locus>& loci, const std::string& type = "A",
             const std::vector<std::string>& populations = {"EUR", "AFR"}, Stage stage = Stage::Stored) {
    std::vector<Column> columns;
    for (std::size_t l = 0; l < loci.size(); ++l) columns.push_back({"M" + std::to_string(l + 1), type, {"1", "2"}});
    build_study({.loci = columns, .factors = {{"POP", "A", populations}}, .persons = persons, .stage = stage});
    const int32_t p = static_cast<int32_t>(populations.size());
    cfg.populations = p;
    cfg.population_factor_number = cfg.loci + 1;
    cfg.model_loci = cfg.loci;
    cfg.model_locus.allocate(cfg.loci);
    for (int32_t l = 1; l <= cfg.loci; ++l) {
      cfg.model_locus(l) = l;
      locus_type& locus = sd.locus(l);
      locus.codominant = 1;
      locus.frequency.allocate(2, p);
      locus.frequency_text.allocate(2, p);
      locus.frequency_unknown.allocate(p);
      for (int32_t e = 1; e <= p; ++e) {
        locus.frequency(1, e) = loci[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(e - 1)];
        locus.frequency(2, e) = 1.0 - locus.frequency(1, e);
      }
    }
    sd.population_prior_count.allocate(p);
    cfg.model = 2;
  }
  static void genotype(int32_t person, int32_t locus, int32_t a1, int32_t a2) {
    sd.genotype(1, person, locus) = a1;
    sd.genotype(2, person, locus) = a2;
  }
  static void priors(std::vector<double> alpha) {
    for (std::size_t e = 0; e < alpha.size(); ++e) sd.population_prior_count(static_cast<int64_t>(e + 1)) = alpha[e];
  }
  static std::vector<double> proportions(int32_t person) {
    std::vector<double> q(static_cast<std::size_t>(cfg.populations));
    AdmixtureEm().person_proportions(person, q);
    return q;
  }
};

TEST_F(Ancestry, FrameChecksInTheirOrder) {
  struct Case {
    std::string what;
    int32_t populations;
    int32_t model;
    int32_t binary;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one population", 1, 2, 1, " MORE THAN ONE POPULATION MUST BE DEFINED."},
      {"model 0 with binary data", 2, 0, 1, " ONLY TEXT-BASED DATA FILES CAN BE USED, NOT BINARY FILES."},
      {"model 2 with binary data", 2, 2, 1, " ONLY TEXT-BASED DATA FILES CAN BE USED, NOT BINARY FILES."},
      {"model 5 with binary data", 2, 5, 1, " *** ERROR *** VALUE FOR MODEL MUST BE 1, 2, 3, OR 4"},
      {"model 0 without binary data", 2, 0, 0, " *** ERROR *** VALUE FOR MODEL MUST BE 1, 2, 3, OR 4"},
  };
  for (const Case& c : cases) {
    RunFiles run("ancestry_checks");
    fresh_configuration();
    study(unrelated("M"), {{0.5, 0.5}});
    cfg.populations = c.populations;
    cfg.model = c.model;
    cfg.snp_binary_files = c.binary;
    cfg.finished_program = 7;
    estimate_ethnic_admixture();
    EXPECT_NE(run.output().find(c.error + "\n"), std::string::npos) << c.what << ":\n" << run.output();
    EXPECT_NE(run.output().find(" PARLIX TERMINATED!"), std::string::npos) << c.what;
    EXPECT_EQ(cfg.finished_program, 7) << c.what;
    EXPECT_EQ(cfg.stop_program, 0) << c.what;
    EXPECT_EQ(run.summary(), "") << c.what;
  }
}

// The proportion of population 1 (EUR) of person 1 under the EM; the expected values are the
// maximisers of sum log(q . f) + sum alpha log q (found by root finding on the derivative).
TEST_F(Ancestry, ProportionsOfOnePerson) {
  struct Case {
    std::string what;
    std::string sex;
    std::string type;
    std::string population;
    std::vector<std::pair<int, int>> genotypes;
    std::vector<double> alpha;
    double want;
  };
  const std::vector<Case> cases = {
      {"given population", "F", "A", "AFR", {{1, 1}, {1, 1}}, {0.5, 0.5}, 0.0},
      {"X-linked male: one copy per locus", "M", "X", "", {{1, 1}, {1, 1}}, {0.5, 0.5}, 0.216252},
      {"X-linked female: two copies", "F", "X", "", {{1, 1}, {1, 1}}, {0.5, 0.5}, 0.134722},
      {"autosomal male: two copies", "M", "A", "", {{1, 1}, {1, 1}}, {0.5, 0.5}, 0.134722},
      {"untyped: the prior proportions", "F", "A", "", {{0, 0}, {0, 0}}, {0.2, 0.6}, 0.25},
      {"untyped without priors: uniform", "F", "A", "", {{0, 0}, {0, 0}}, {0.0, 0.0}, 0.5},
      {"a range of candidate genotypes counts nothing", "F", "A", "", {{-1, -3}, {0, 0}}, {0.2, 0.6}, 0.25},
  };
  for (const Case& c : cases) {
    fresh_configuration();
    study({{"P", "A", "0", "0", c.sex, "", {"", "", c.population}}}, {{0.2, 0.8}, {0.3, 0.9}}, c.type);
    for (std::size_t l = 0; l < c.genotypes.size(); ++l)
      genotype(1, static_cast<int32_t>(l + 1), c.genotypes[l].first, c.genotypes[l].second);
    priors(c.alpha);
    const std::vector<double> q = proportions(1);
    EXPECT_NEAR(q[0], c.want, 1e-3) << c.what;
    EXPECT_NEAR(q[0] + q[1], 1.0, 1e-12) << c.what;
  }
}

TEST_F(Ancestry, OrderedHeterozygoteCountsItsSecondAllele) {
  study({{"P", "A", "0", "0", "F"}, {"Q", "B", "0", "0", "F"}}, {{0.2, 0.8}, {0.3, 0.9}});
  priors({0.5, 0.5});
  genotype(1, 1, 1, 2);
  genotype(1, 2, 1, 1);
  genotype(2, 1, 1, -2);  // the same genotype, ordered
  genotype(2, 2, 1, 1);
  EXPECT_EQ(proportions(1), proportions(2));
  EXPECT_NE(proportions(1)[0], 0.5);
}

TEST_F(Ancestry, AcceleratedStepStaysInTheSimplex) {
  // Two allele copies whose maximum lies at the corner (0, 1): the over-relaxed step overshoots
  // it, and the plain step is taken instead, so no proportion leaves 0..1.
  study({{"P", "A", "0", "0", "M"}}, {{0.06, 0.92}, {0.11, 0.62}}, "X");
  genotype(1, 1, 1, 1);
  genotype(1, 2, 1, 1);
  const std::vector<double> q = proportions(1);
  EXPECT_GE(q[0], 0.0);
  EXPECT_LE(q[1], 1.0);
  EXPECT_GT(q[1], 0.9999);
}

TEST_F(Ancestry, SecondaryCoTwinReceivesItsPrimarysRow) {
  study({{"P", "dad", "0", "0", "M"}, {"P", "mom", "0", "0", "F"}, {"P", "t1", "dad", "mom", "F", "MZ"},
         {"P", "t2", "dad", "mom", "F", "MZ"}},
        {{0.2, 0.8}, {0.3, 0.9}}, "A", {"EUR", "AFR"}, Stage::Ordered);
  priors({0.5, 0.5});
  const PedigreeView view = make_pedigree_view(1);
  ASSERT_TRUE(view.has_secondary_twins());
  const int32_t secondary = view.last_twin;
  const int32_t primary = -sd.next_twin(secondary);
  genotype(primary, 1, 1, 1);
  genotype(secondary, 1, 2, 2);  // its own genotypes are not used
  FArray<double, 2> coefficient(Bounds(view.first_person, view.last_twin), Bounds(1, 2));
  AdmixtureEm().estimate(view, coefficient);
  EXPECT_EQ(coefficient(secondary, 1), coefficient(primary, 1));
  EXPECT_EQ(coefficient(secondary, 2), coefficient(primary, 2));
  EXPECT_NE(coefficient(primary, 1), 0.5);
}

// Model 2 on two pedigrees (one person; two persons) with a column-formatted pedigree file and
// pedigree records: the format lines come first, the single person has no average lines, and the
// population names lose their blanks in the new variable names and the OVERALL labels.
TEST_F(Ancestry, PassReportAndNewFiles) {
  study({{"ONE", "A", "0", "0", "F", "", {"", "", "EU ROPE"}}, {"TWO", "B", "0", "0", "M", "", {"", "", ""}},
         {"TWO", "C", "0", "0", "F", "", {"", "", "AF RICA"}}},
        {{0.2, 0.8}, {0.3, 0.9}}, "A", {"EU ROPE", "AF RICA"});
  priors({0.5, 0.5});
  genotype(2, 1, 1, 1);
  genotype(2, 2, 1, 1);
  cfg.list_directed_read(3) = 0;
  cfg.read_pedigree_records = 1;
  cfg.ped_format_1_input = "(A8,1X,A10)";
  cfg.ped_format_2_input = "(A8,9999(1X,A10))";
  const std::string ped = ::testing::TempDir() + "ancestry_pass.ped";
  const std::string def = ::testing::TempDir() + "ancestry_pass.def";
  cfg.new_ped_file = ped;
  cfg.new_def_file = def;
  ASSERT_EQ(io::open(new_ped_unit, ped, io::Status::Replace), 0);
  ASSERT_EQ(io::open(new_def_unit, def, io::Status::Replace), 0);
  estimate_ethnic_admixture();
  EXPECT_EQ(cfg.finished_program, 1);
  EXPECT_FALSE(io::is_open(new_ped_unit));
  EXPECT_FALSE(io::is_open(new_def_unit));

  const std::string summary = files.summary();
  EXPECT_EQ(summary.find(" ONE         AVERAGE "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n ONE         A           EU ROPE       1.0000\n ONE         A           AF RICA       0.0000\n \n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(" TWO         AVERAGE     EU ROPE  "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n OVERALL     AVERAGE     EUROPE   "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n OVERALL     AVERAGE     AFRICA   "), std::string::npos) << summary;

  const std::string new_ped = slurp(ped);
  EXPECT_EQ(new_ped.substr(0, new_ped.find('\n', new_ped.find('\n') + 1) + 1), "(A8,1X,A10)\n(A8,9999(1X,A10))\n");
  // The coefficients "(F8.4)" in ten characters, after the phenotype texts.
  EXPECT_NE(new_ped.find(",      EU ROPE   ,        1.0000  ,        0.0000  \n"), std::string::npos) << new_ped;
  const std::string new_def = slurp(def);
  EXPECT_NE(new_def.find("[VARIABLES]\nEUROPE          \nAFRICA          \n"), std::string::npos) << new_def;
  std::remove(ped.c_str());
  std::remove(def.c_str());
}

}  // namespace
