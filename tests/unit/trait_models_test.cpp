/*
 * Checks how requested traits and their predictors become numbered model entries, how allele
 * frequency tables follow the number of populations, and how text SNPs are put into groups. The
 * tests share the records cfg and sd: a definition file is read first, then names are resolved and
 * the trait models completed. Settings such as the trait requests go into cfg before that second
 * step, and error texts are looked up in the captured output.
 */
#include "host/input_data/trait_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/name_resolution.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::data_path;

namespace {

class TraitModels : public testing_support::DefinitionTest {
 protected:
  // The study definition, with the categories of the factor STUDY as the pedigree reader
  // would take them from the data.
  void read_study() {
    cfg.locus_file = data_path("definition/study.def");
    // Starting from -1 makes the check below fail if the reader never sets the flag. A failing
    // ASSERT leaves just this helper, not the calling test.
    int32_t error = -1;
    input_data::read_locus_definition_file(error);
    ASSERT_EQ(error, 0) << output();
    locus_type& study = sd.locus(6);
    study.alleles = 2;
    study.allele_name.allocate(2);
    study.allele_name(1) = "COHORT";
    study.allele_name(2) = "CASECTL";
  }
  // Resolves names first, then completes the models, and returns the flag of the second step. A
  // failed resolution is recorded with EXPECT because ASSERT cannot stand in a function that
  // returns a value.
  int32_t complete() {
    int32_t error = -1;
    input_data::resolve_variable_names(error);
    EXPECT_EQ(error, 0) << output();
    input_data::complete_trait_models(error);
    return error;
  }
};

TEST_F(TraitModels, PredictorListsOfTheTraits) {
  read_study();
  cfg.population_factor_number = 6;
  cfg.quantitative_traits = 2;
  cfg.trait_requests = {{"LDL", {"GRAND", "Sex", "AGE", "SMOKER"}}, {"BMI", {"grand_mean", "STRAIN"}}};
  ASSERT_EQ(complete(), 0) << output();
  struct Entry {
    std::string name, label;
    int source;
  };
  auto entries = [](const quantitative_trait_type& t) {
    std::vector<Entry> out;
    for (int32_t k = 1; k <= t.predictors; ++k)
      out.push_back({t.predictor_name(k).str(), t.predictor_label(k).str(), t.source(k)});
    return out;
  };
  const std::vector<Entry> ldl = entries(sd.quantitative_trait(1));
  // Four requested predictors give six entries, since Sex and SMOKER each expand into two. The
  // source is 0 for the mean and the sexes, variable 1 for AGE and factor 5 for SMOKER.
  const std::vector<Entry> expected_ldl = {{"GRAND", "GRAND MEAN", 0}, {"FEMALE", "FEMALE", 0},
                                           {"MALE", "MALE", 0},        {"", "AGE", 1},
                                           {"NO", "SMOKER_NO", 5},     {"YES", "SMOKER_YES", 5}};
  ASSERT_EQ(ldl.size(), expected_ldl.size());
  for (std::size_t k = 0; k < ldl.size(); ++k) {
    EXPECT_EQ(ldl[k].name, expected_ldl[k].name) << k;
    EXPECT_EQ(ldl[k].label, expected_ldl[k].label) << k;
    EXPECT_EQ(ldl[k].source, expected_ldl[k].source) << k;
  }
  const std::vector<Entry> bmi = entries(sd.quantitative_trait(2));
  ASSERT_EQ(bmi.size(), 3u);
  EXPECT_EQ(bmi[1].name, "STRAIN");
  EXPECT_EQ(bmi[1].label, "STUDY_COHORT");
  EXPECT_EQ(bmi[2].source, 2);
  EXPECT_EQ(sd.quantitative_trait(2).variable, 2);
  // Parameter numbers run on from trait to trait: the six LDL entries take 1 to 6 and the three
  // BMI entries 7 to 9.
  EXPECT_EQ(sd.quantitative_trait(1).parameter(6), 6);
  EXPECT_EQ(sd.quantitative_trait(2).parameter(1), 7);
  EXPECT_EQ(cfg.mean_parameters, 9);
}

TEST_F(TraitModels, PredictorsThatNameNothing) {
  read_study();
  cfg.quantitative_traits = 1;
  // No population factor number is set here, so STRAIN fails as well as HEIGHT. Both faults are
  // reported in one run, with the termination text after the second.
  cfg.trait_requests = {{"LDL", {"GRAND", "HEIGHT", "STRAIN"}}};
  EXPECT_EQ(complete(), 1);
  const std::string out = output();
  EXPECT_NE(out.find(" *** ERROR *** THE VARIABLE OR FACTOR NAMED HEIGHT\n IS NOT DEFINED IN THE DEFINITION FILE."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" *** ERROR *** THE PREDICTOR STRAIN OF THE TRAIT LDL\n"
                     " NEEDS A POPULATION FACTOR (KEYWORD POPULATION_FACTOR).\n\n PARLIX TERMINATED!"),
            std::string::npos)
      << out;
  EXPECT_EQ(sd.run_status.stop_program, 1);
}

TEST_F(TraitModels, FrequencyMatricesFollowThePopulations) {
  read_study();
  cfg.populations = 3;  // the pedigree reader found three populations
  ASSERT_EQ(complete(), 0);
  const locus_type& abo = sd.locus(2);
  ASSERT_EQ(abo.frequency.size(2), 3);
  EXPECT_DOUBLE_EQ(abo.frequency(3, 3), 0.6);
  EXPECT_TRUE(abo.frequency_text(1, 2) == "0.3");
  EXPECT_EQ(abo.common_allele(3), 3);
  EXPECT_TRUE(sd.locus(3).frequency_unknown(3));
  EXPECT_FALSE(sd.locus(4).frequency.allocated());  // alleles still to come from the data
  // A second completion with fewer populations must shrink the tables; abo is a reference, so it
  // shows the new sizes.
  cfg.populations = 1;
  ASSERT_EQ(complete(), 0);
  EXPECT_EQ(abo.frequency.size(2), 1);
  EXPECT_EQ(abo.frequency_unknown.size(), 1);
}

TEST_F(TraitModels, TextSnpLociForThePedigreeGwas) {
  cfg.locus_file = write_file("snps.def",
                              "S1 1 2 0 POS=100 GROUP=GENE1\nA\nG\nS2 1 2 0\nC\nT\n"
                              "S3 2 2 0 GROUP=GENE1\nA\nC\n");
  int32_t error = -1;
  input_data::read_locus_definition_file(error);
  ASSERT_EQ(error, 0);
  cfg.option = 29;
  ASSERT_EQ(complete(), 0);
  ASSERT_EQ(sd.snp_locus.size(), 3);
  EXPECT_TRUE(sd.snp_locus(1).name == "S1" && sd.snp_locus(1).allele2_name == "G");
  EXPECT_EQ(sd.snp_locus(1).position, 100);
  EXPECT_EQ(sd.snp_locus(3).chromosome_start, 1);
  EXPECT_EQ(sd.snp_locus(2).chromosome_start, 0);
  // S2 names no group and is the one unassigned SNP. GENE1 is group 2 and holds S1 and S3, so S1
  // links past S2 to 3.
  EXPECT_EQ(cfg.unassigned_snps, 1);
  EXPECT_EQ(cfg.snp_groups, 2);
  EXPECT_EQ(sd.snp_group(2).size, 2);
  EXPECT_EQ(sd.snp_locus(1).next_in_group, 3);
  EXPECT_EQ(sd.snp_locus(1).weight, 1.0);
}

}  // namespace
