// The ancestry option: the frame's checks in their order, the admixture EM of one person (given
// population, X-linked males, priors, genotype forms, the step that would leave the simplex), the
// copies to MZ co-twins, and the pass's report and new files on a small study.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/ancestry/admixture_em.h"
#include "options/ancestry/admixture_pass.h"
#include "options/ancestry/ancestry_components.h"
#include "options/ancestry/ancestry_option.h"
#include "options/ancestry/information_gain.h"
#include "options/ancestry/snp_components.h"
#include <Eigen/SVD>

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using parlix::ancestry_option::AdmixtureEm;
using parlix::ancestry_option::estimate_ethnic_admixture;
using parlix::ancestry_option::information_gain;
using parlix::ancestry_option::rank_markers;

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
    sd.run_status.finished_program = 7;
    testing_support::run_entry(estimate_ethnic_admixture);
    EXPECT_NE(run.output().find(c.error + "\n"), std::string::npos) << c.what << ":\n" << run.output();
    EXPECT_NE(run.output().find(" PARLIX TERMINATED!"), std::string::npos) << c.what;
    EXPECT_EQ(sd.run_status.finished_program, 7) << c.what;
    EXPECT_EQ(sd.run_status.stop_program, 0) << c.what;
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
  testing_support::run_entry(estimate_ethnic_admixture);
  EXPECT_EQ(sd.run_status.finished_program, 1);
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

// A standard error too wide for the ten characters of "(F10.4)" (a coefficient that the markers
// barely inform) takes the exponent form of ten characters; the coefficient beside it keeps its
// fixed form.
TEST_F(Ancestry, StandardErrorTooWideForItsField) {
  study(unrelated("F"), {{0.2, 0.8}});
  cfg.model = 1;
  int32_t assigned = 0;
  const bool done = ancestry_option::admixture_pass(
      [](const PedigreeView& view, FArray<double, 2>& coefficient, FArray<double, 2>& std_error) {
        coefficient(view.first_person, 1) = 0.25;
        coefficient(view.first_person, 2) = 0.75;
        std_error(view.first_person, 1) = 123456.0;
        std_error(view.first_person, 2) = 0.125;
        return ancestry_option::PedigreeOutcome::Reported;
      },
      assigned);
  ASSERT_TRUE(done);
  const std::string summary = files.summary();
  EXPECT_NE(summary.find("\n PED1        ID1         EUR           0.2500    .1235E+06\n"
                         " PED1        ID1         AFR           0.7500       0.1250\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.find('*'), std::string::npos) << summary;
}

// Model 1 stops at once when the peeling instructions cannot be built (here: no genotype sets),
// leaving finished_program and the pedigree statuses alone.
TEST_F(Ancestry, LikelihoodModelStopsWhenThePreparationFails) {
  study(unrelated("M"), {{0.5, 0.5}});
  cfg.option = 15;
  cfg.model = 1;
  sd.run_status.finished_program = 7;
  testing_support::run_entry(estimate_ethnic_admixture);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 7);
  EXPECT_NE(files.output().find("THE PEELING INSTRUCTIONS NEED THE GENOTYPE SETS"), std::string::npos);
  EXPECT_FALSE(sd.pedigree_summary(1).status == "SKIPPED");
  EXPECT_EQ(files.summary(), "");
}

// ---- Information gain ----

// Two-allele frequency columns, one per population (allele 1 first).
FArray<double, 2> two_allele(const std::vector<double>& allele_2) {
  FArray<double, 2> f(2, static_cast<int64_t>(allele_2.size()));
  for (std::size_t e = 0; e < allele_2.size(); ++e) {
    f(2, static_cast<int64_t>(e + 1)) = allele_2[e];
    f(1, static_cast<int64_t>(e + 1)) = 1.0 - allele_2[e];
  }
  return f;
}

TEST_F(Ancestry, InformationGainOfFrequencyColumns) {
  // Entropy of the mean minus the mean entropy, by hand: H(m) = -sum m ln m.
  auto h = [](double p) { return p <= 0.0 || p >= 1.0 ? 0.0 : -(p * std::log(p) + (1 - p) * std::log(1 - p)); };
  EXPECT_NEAR(information_gain(two_allele({0.3, 0.3, 0.3}), 2, 3), 0.0, 1e-15);
  EXPECT_NEAR(information_gain(two_allele({0.0, 1.0}), 2, 2), std::log(2.0), 1e-15);
  EXPECT_NEAR(information_gain(two_allele({0.2, 0.7}), 2, 2), h(0.45) - (h(0.2) + h(0.7)) / 2, 1e-15);
  EXPECT_EQ(information_gain(two_allele({0.2, 0.7}), 2, 0), 0.0);
  // A zero column not counted in `used` drops out.
  FArray<double, 2> f = two_allele({0.2, 0.7, 0.0});
  f(1, 3) = 0.0;
  EXPECT_NEAR(information_gain(f, 2, 2), h(0.45) - (h(0.2) + h(0.7)) / 2, 1e-15);
}

// SNP gains from the packed codes: populations EUR (persons 1-3) and AFR (persons 4-6), person 7
// of no population.
TEST_F(Ancestry, SnpGainsCountTheTypedCopiesOfEachPopulation) {
  auto h = [](double p) { return p <= 0.0 || p >= 1.0 ? 0.0 : -(p * std::log(p) + (1 - p) * std::log(1 - p)); };
  auto gain2 = [&](double a, double b) { return h((a + b) / 2) - (h(a) + h(b)) / 2; };
  std::vector<Person> persons;
  const std::vector<std::string> pops = {"EUR", "EUR", "EUR", "AFR", "AFR", "AFR", ""};
  const std::vector<std::string> sexes = {"M", "F", "F", "M", "F", "F", "M"};
  for (std::size_t i = 0; i < pops.size(); ++i)
    persons.push_back({"U" + std::to_string(i + 1), "A", "0", "0", sexes[i], "", {pops[i]}});
  build_study({.factors = {{"POP", "A", {"EUR", "AFR"}}},
               .persons = persons,
               .snp_types = "AAAAX",
               // codes per person: equal frequencies; fixed opposite; AFR untyped; person 7's code
               // ignored; X-linked (males one copy)
               .snps = {"1111110", "0002222", "0123333", "0002220", "2000220"}});
  cfg.populations = 2;
  cfg.population_factor_number = 1;
  cfg.snp_binary_files = 1;
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).population = i <= 3 ? 1 : i <= 6 ? 2 : 0;
  const auto ranking = rank_markers();
  ASSERT_EQ(ranking.gain.size(), 5u);
  EXPECT_NEAR(ranking.gain[0], 0.0, 1e-15);
  EXPECT_NEAR(ranking.gain[1], std::log(2.0), 1e-15);
  EXPECT_NEAR(ranking.gain[2], 0.0, 1e-15) << "one population typed";
  EXPECT_NEAR(ranking.gain[3], std::log(2.0), 1e-15) << "the person of no population is not counted";
  // X-linked: EUR male 2 (one copy of allele 2) and two females 0 → 1/5; AFR male 0, females 2 → 4/5.
  EXPECT_NEAR(ranking.gain[4], gain2(0.2, 0.8), 1e-15);
  EXPECT_EQ(ranking.permutation[0], 2);
  EXPECT_EQ(ranking.permutation[1], 4);
  EXPECT_EQ(ranking.permutation[2], 5);
  // Three members each: the warning lists both populations.
  EXPECT_NE(files.output().find(" *** WARNING *** FOR THE FOLLOWING POPULATIONS\n"), std::string::npos);
  // The name of eight characters stands right-aligned in its ten-character field.
  const std::string eur = std::string(8, ' ') + "EUR" + std::string(28, ' ') + "3\n";
  const std::string afr = std::string(8, ' ') + "AFR" + std::string(28, ' ') + "3\n";
  EXPECT_NE(files.output().find(eur + afr), std::string::npos)
      << files.output();
}

TEST_F(Ancestry, SmallPopulationWarningAtNineMembersNotAtTen) {
  std::vector<Person> persons;
  for (int i = 0; i < 19; ++i)
    persons.push_back({"U" + std::to_string(i + 1), "A", "0", "0", "F", "", {i < 10 ? "EUR" : "AFR"}});
  build_study({.factors = {{"POP", "A", {"EUR", "AFR"}}}, .persons = persons, .snps = {std::string(19, '1')}});
  cfg.populations = 2;
  cfg.population_factor_number = 1;
  cfg.snp_binary_files = 1;
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).population = i <= 10 ? 1 : 2;
  static_cast<void>(rank_markers());
  EXPECT_EQ(files.output().find("EUR"), std::string::npos) << files.output();
  EXPECT_NE(files.output().find(std::string(8, ' ') + "AFR" + std::string(28, ' ') + "9\n"), std::string::npos)
      << files.output();
}

// Model 3 on pedigree-file data: known frequencies, the population without a typed member left
// out, the table of the most informative loci.
TEST_F(Ancestry, ModelThreeTableOfTheModelLoci) {
  study({{"P", "A", "0", "0", "F", "", {"1/1", "", "", "EUR"}}, {"Q", "B", "0", "0", "F", "", {"1/2", "", "", "AFR"}},
         {"R", "C", "0", "0", "F", "", {"", "", "", "ASN"}}},
        {{0.5, 0.5, 0.5}, {0.1, 0.9, 0.5}, {0.5, 0.9, 0.02}}, "A", {"EUR", "AFR", "ASN"});
  for (int32_t i = 1; i <= 3; ++i) sd.person(i).population = i;
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t l = 1; l <= 3; ++l) genotype(i, l, 1, 1);
  sd.locus(2).name = "A_LONGER_NAME_16";
  cfg.model = 3;
  cfg.desired_predictors(5) = 2;
  testing_support::run_entry(estimate_ethnic_admixture);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  auto h = [](double p) { return -(p * std::log(p) + (1 - p) * std::log(1 - p)); };
  // ASN has no typed member: its column (0.02 at locus 3) is left out.
  const double g2 = h(0.5) - (h(0.1) + h(0.9)) / 2;
  const double g3 = h(0.7) - (h(0.5) + h(0.9)) / 2;
  ASSERT_GT(g2, g3);
  const std::string want = "\n MARKER        INFORMATION GAIN\n\n" + fmt::format("(1X,A,T15,F12.5)", {"A_LONGER_NAME_16", g2}) +
                           "\n" + fmt::format("(1X,A,T15,F12.5)", {"M3", g3}) + "\n";
  EXPECT_NE(files.summary().find(want), std::string::npos) << files.summary() << "want\n" << want;
  EXPECT_EQ(files.summary().find("M1"), std::string::npos);
}

// Model 4's refusals, on the summary and output files: a model locus that is not a SNP, and a
// component count that is not positive or exceeds the markers used.
TEST_F(Ancestry, PrincipalComponentChecks) {
  struct Case {
    const char* what;
    int32_t snp_flag;
    int32_t components;
    int32_t predictors;
    const char* line;
  };
  const Case cases[] = {
      {"a model locus not a SNP", 0, 2, 10, " *** ERROR *** THE MARKER NAMED M1 IS NOT A SNP.\n"},
      {"no components", 1, 0, 10, " MUST BE SET TO A POSITIVE VALUE.\n"},
      {"more components than markers", 1, 3, 10, " MUST NOT EXCEED THE 2 MARKERS AND PERSONS USED.\n"},
      {"no markers used", 1, 1, 0, " MUST NOT EXCEED THE 0 MARKERS AND PERSONS USED.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    study({{"P", "A", "0", "0", "F", "", {"1/1", "1/2", "EUR"}}, {"Q", "B", "0", "0", "F", "", {"1/2", "2/2", "AFR"}},
           {"R", "C", "0", "0", "F", "", {"2/2", "1/1", "AFR"}}},
          {{0.5, 0.5}, {0.1, 0.9}});
    for (int32_t l = 1; l <= 2; ++l) sd.locus(l).snp = c.snp_flag;
    cfg.model = 4;
    cfg.principal_components = c.components;
    cfg.desired_predictors(5) = c.predictors;
    testing_support::run_entry(estimate_ethnic_admixture);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_NE(files.summary().find(c.line), std::string::npos) << files.summary();
    EXPECT_NE(files.output().find(c.line), std::string::npos) << files.output();
    reset_shared_data();
    fresh_configuration();
  }
}

// The scores from the smaller Gram matrix, both ways round (more persons than markers, and
// fewer), equal x v_q with v from the host's singular value decomposition and its sign rule.
TEST_F(Ancestry, ComponentScoresEqualTheSingularVectorRoute) {
  for (const auto& [rows, cols] : {std::pair{7, 4}, std::pair{4, 7}}) {
    Eigen::MatrixXd x(rows, cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) x(i, j) = std::sin(1.0 + 3.1 * i + 1.7 * j * j) - 0.2 * j;
    const int k = 3;
    const Eigen::MatrixXd ours = parlix::ancestry_option::component_scores(x, k);
    FArray<double, 2> a(rows, cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) a(i + 1, j + 1) = x(i, j);
    FArray<double, 1> w(cols);
    FArray<double, 2> v(cols, cols);
    linear_algebra::svdcmp(a, w, v, rows, cols);
    for (int q = 1; q <= k; ++q)
      for (int i = 0; i < rows; ++i) {
        double want = 0.0;
        for (int j = 1; j <= cols; ++j) want += x(i, j - 1) * v(j, q);
        EXPECT_NEAR(ours(i, q - 1), want, 1e-10) << rows << "x" << cols << " component " << q << " row " << i;
      }
  }
}

// The scores straight from the packed columns (blocked Gram matrix xx' when the SNPs are at least
// as many as the persons, crossing a block boundary; the dense x otherwise) equal x v_q of a
// singular value decomposition of x built here from the code texts, with v_q signed so that its
// first entry of largest magnitude is positive. Mixed phases: a phased heterozygote of either
// order is one copy, phased code 3 is two copies, an unphased 3 and the untyped person 2(1 - p);
// a monomorphic SNP adds nothing.
TEST_F(Ancestry, SnpScoresFromPackedColumnsEqualTheDecompositionOfX) {
  const int people = 7;
  const std::string typed = "1110111";
  for (const int n : {300, 600, 5}) {
    std::vector<Person> persons;
    for (int i = 0; i < people; ++i) persons.push_back({"U" + std::to_string(i + 1), "A", "0", "0", "F", "", {"EUR"}});
    std::vector<std::string> texts;
    std::vector<std::string> phase_bits;
    for (int s = 0; s < n; ++s) {
      std::string codes;
      std::string bits;
      for (int slot = 0; slot < 6; ++slot) {
        codes += s == 1 ? '0' : static_cast<char>('0' + (slot * 7 + s * s * 3 + s / 5 + slot * s) % 4);
        bits += (slot + s) % 3 == 0 ? '1' : '0';
      }
      texts.push_back(codes);
      phase_bits.push_back(bits);
    }
    build_study({.factors = {{"POP", "A", {"EUR"}}}, .persons = persons, .snps = texts, .typed = typed});
    std::vector<Bytes> columns;
    std::vector<Bytes> phases;
    for (int s = 0; s < n; ++s) {
      columns.push_back(pack_codes(texts[static_cast<std::size_t>(s)]));
      phases.push_back(pack_phases(phase_bits[static_cast<std::size_t>(s)]));
    }
    set_snp_columns(columns, phases);
    cfg.snp_binary_files = 1;
    cfg.all_unphased = 0;
    cfg.all_phased = 0;
    parlix::ancestry_option::MarkerRanking ranking;
    Eigen::MatrixXd x = Eigen::MatrixXd::Zero(people, n);
    for (int e = 0; e < n; ++e) {
      const int s = (e * 37) % n;  // the ranking's order, not the file's
      ranking.permutation.push_back(s + 1);
      const double p = s == 1 ? 1.0 : 0.2 + 0.6 * ((s * 13) % 10) / 10.0;
      sd.snp_locus(s + 1).allele1_frequency = p;
      if (s == 1) continue;
      for (int i = 0, slot = 0; i < people; ++i) {
        double copies = 2.0 * (1.0 - p);
        if (typed[static_cast<std::size_t>(i)] == '1') {
          const int code = texts[static_cast<std::size_t>(s)][static_cast<std::size_t>(slot)] - '0';
          const bool phased = phase_bits[static_cast<std::size_t>(s)][static_cast<std::size_t>(slot)] == '1';
          ++slot;
          if (phased)
            copies = code == 3 ? 2.0 : code == 0 ? 0.0 : 1.0;
          else if (code != 3)
            copies = code;
        }
        x(i, e) = copies;
      }
      x.col(e).array() -= x.col(e).mean();
      x.col(e) /= std::sqrt(2.0 * people * p * (1.0 - p));
    }
    const int k = 3;
    const Eigen::MatrixXd ours = parlix::ancestry_option::snp_component_scores(ranking, n, k);
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(x, Eigen::ComputeFullV);
    for (int q = 0; q < k; ++q) {
      Eigen::VectorXd v = svd.matrixV().col(q);
      Eigen::Index largest = 0;
      for (Eigen::Index j = 1; j < v.size(); ++j)
        if (std::abs(v(j)) > std::abs(v(largest))) largest = j;
      if (v(largest) < 0.0) v = -v;
      const Eigen::VectorXd want = x * v;
      for (int i = 0; i < people; ++i) EXPECT_NEAR(ours(i, q), want(i), 1e-10) << n << " SNPs, component " << q + 1 << " row " << i;
    }
  }
}

// The standardised matrix on binary SNP data: a monomorphic SNP is a zero column, an untyped
// person sits at 2(1 - p) with p the SNP's allele-1 frequency; columns in the ranking's order.
TEST_F(Ancestry, StandardisedSnpColumns) {
  std::vector<Person> persons;
  for (int i = 0; i < 4; ++i) persons.push_back({"U" + std::to_string(i + 1), "A", "0", "0", "F", "", {"EUR"}});
  build_study({.factors = {{"POP", "A", {"EUR", "AFR"}}}, .persons = persons, .snps = {"0000", "0123"}});
  cfg.snp_binary_files = 1;
  const double p = 0.55;
  sd.snp_locus(2).allele1_frequency = p;
  parlix::ancestry_option::MarkerRanking ranking;
  ranking.permutation = {2, 1};
  const Eigen::MatrixXd x = parlix::ancestry_option::standardised_markers(ranking, 2);
  const std::vector<double> raw = {0.0, 1.0, 2.0, 2.0 * (1.0 - p)};
  const double mean = (raw[0] + raw[1] + raw[2] + raw[3]) / 4.0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(x(i, 0), (raw[static_cast<std::size_t>(i)] - mean) / std::sqrt(8.0 * p * (1.0 - p)), 1e-15) << i;
    EXPECT_EQ(x(i, 1), 0.0) << i;
  }
}

// The standardised matrix on pedigree-file data at an X-linked model locus: the male adds one
// allele to the frequency but enters with his count of allele 2, an ordered heterozygote counts
// one copy, and a person without a genotype enters as 2p.
TEST_F(Ancestry, StandardisedLocusColumnOfPedigreeData) {
  study({{"P", "A", "0", "0", "M", "", {"", "EUR"}}, {"Q", "B", "0", "0", "F", "", {"", "AFR"}},
         {"R", "C", "0", "0", "F", "", {"", "AFR"}}, {"S", "D", "0", "0", "F", "", {"", "EUR"}}},
        {{0.5, 0.5}});
  sd.locus(1).chromosome_type = "X";
  genotype(1, 1, 2, 2);
  genotype(2, 1, 1, -2);
  genotype(3, 1, 0, 0);
  genotype(4, 1, 1, 1);
  parlix::ancestry_option::MarkerRanking ranking;
  ranking.permutation = {1};
  const Eigen::MatrixXd x = parlix::ancestry_option::standardised_markers(ranking, 1);
  const double p = (1.0 + 1.0 + 0.0) / (1.0 + 2.0 + 2.0);  // allele-2 copies over alleles
  const std::vector<double> raw = {2.0, 1.0, 2.0 * p, 0.0};
  const double mean = (raw[0] + raw[1] + raw[2] + raw[3]) / 4.0;
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(x(i, 0), (raw[static_cast<std::size_t>(i)] - mean) / std::sqrt(8.0 * p * (1.0 - p)), 1e-15) << i;
}

}  // namespace
