#include "host/input_data/name_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/snp_definition.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::data_path;

namespace {

// The study definition (loci D1S2, ABO, HEMO, DERIVED; factors SMOKER, STUDY; variables AGE,
// BMI, LDL) and, on request, a SNP definition with two named groups.
class NameResolution : public testing_support::DefinitionTest {
 protected:
  void read_study(bool with_snps = false) {
    cfg.locus_file = data_path("definition/study.def");
    int32_t error = -1;
    input_data::read_locus_definition_file(error);
    ASSERT_EQ(error, 0) << output();
    if (!with_snps) return;
    cfg.snp_def_file = write_file("s.snpdef",
                                  "2.4\n4\nrs1 1 10 A G GROUP=G1\nrs2 1 20 A G\n"
                                  "rs3 1 30 A G GROUP=G2\nrs4 2 40 A G GROUP=G1\n");
    input_data::read_snp_definition_file(error);
    ASSERT_EQ(error, 0) << output();
  }
  int32_t resolve() {
    int32_t error = -1;
    input_data::resolve_definition_names(error);
    return error;
  }
  int32_t resolve_variables() {
    int32_t error = -1;
    input_data::resolve_variable_names(error);
    return error;
  }
  std::vector<int> model_loci() const {
    std::vector<int> out;
    for (int32_t k = 1; k <= cfg.model_loci; ++k) out.push_back(cfg.model_locus(k));
    return out;
  }
};

TEST_F(NameResolution, FactorsAffectionAndDefaultModelLoci) {
  read_study();
  cfg.affected_locus_or_factor = "HEMO";
  cfg.group_factor = "SMOKER";
  cfg.population_factor = "STUDY";
  cfg.proband_factor_number = 5;
  ASSERT_EQ(resolve(), 0) << output();
  EXPECT_EQ(cfg.affected_number, 3);
  EXPECT_EQ(cfg.group_factor_number, 5);
  EXPECT_EQ(cfg.population_factor_number, 6);
  EXPECT_EQ(cfg.proband_factor_number, 5);
  EXPECT_EQ(model_loci(), (std::vector<int>{1, 2, 4}));  // every locus but the affection locus

  reset_constants();
  cfg.output_file_open = 1;
  cfg.verbose = 0;
  cfg.loci = 4;
  cfg.phenotypes = 6;
  cfg.affected_number = 5;  // given as a column: the name follows
  cfg.model_loci_names = {"HEMO", "D1S2"};
  ASSERT_EQ(resolve(), 0);
  EXPECT_TRUE(cfg.affected_locus_or_factor == "SMOKER");
  EXPECT_EQ(model_loci(), (std::vector<int>{3, 1}));
  cfg.model_loci_names.clear();
  cfg.model_loci_all = 1;
  ASSERT_EQ(resolve(), 0);
  EXPECT_EQ(model_loci(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(NameResolution, UnknownNamesAreAllReportedBeforeTheRunStops) {
  read_study();
  cfg.affected_locus_or_factor = "NOSUCH";
  cfg.group_factor = "ABO";  // a locus, not a factor
  cfg.model_loci_names = {"ABO", "MISSING", "ABO"};
  cfg.snps_typed_number = 2;  // a locus column
  cfg.zoom_snp_name = "rs9";
  EXPECT_EQ(resolve(), 1);
  const std::string out = output();
  for (const std::string& message :
       {std::string(" *** ERROR *** THE LOCUS OR FACTOR NAMED NOSUCH\n IS NOT DEFINED IN THE DEFINITION FILE."),
        std::string(" *** ERROR *** THE FACTOR NAMED ABO\n IS NOT DEFINED IN THE DEFINITION FILE."),
        std::string(" *** ERROR *** THE LOCUS NAMED MISSING\n IS NOT DEFINED IN THE DEFINITION FILE."),
        std::string(" THE NAME ABO IS GIVEN TWICE IN MODEL_LOCI."),
        std::string(" THE VALUE 2 OF THE KEYWORD SNPS_TYPED_NUMBER NAMES NO FACTOR:\n THE FACTORS ARE NUMBERED 5 TO 6."),
        std::string(" *** ERROR *** THE SNP NAMED rs9\n IS NOT DEFINED IN THE SNP DEFINITION FILE.")})
    EXPECT_NE(out.find(message), std::string::npos) << message << "\n" << out;
  EXPECT_EQ(out.find(" PARLIX TERMINATED!"), out.rfind(" PARLIX TERMINATED!"));  // once, at the end
  EXPECT_GT(out.find(" PARLIX TERMINATED!"), out.find("rs9"));
  EXPECT_EQ(sd.run_status.stop_program, 1);
}

TEST_F(NameResolution, SnpNamesAndRetainedPredictors) {
  read_study(true);
  cfg.zoom_snp_name = "rs3";
  cfg.major_locus_name = "rs2";
  cfg.retained_predictor_names = {"rs4", "G2", "AGE", "rs4", "SEX"};
  ASSERT_EQ(resolve(), 0) << output();
  EXPECT_EQ(cfg.zoom_snp, 3);
  EXPECT_EQ(cfg.major_snp, 2);
  EXPECT_EQ(cfg.major_locus, 0);
  EXPECT_EQ(cfg.retained_snp_predictors, 1);
  EXPECT_EQ(cfg.retained_snp_predictor(1), 4);
  EXPECT_EQ(sd.snp_locus(4).retained, 1);
  EXPECT_EQ(sd.snp_locus(1).retained, 0);
  const int32_t g2 = sd.snp_locus(3).group;
  EXPECT_TRUE(sd.snp_group(g2).name == "G2");
  EXPECT_EQ(sd.snp_group(g2).retained, 1);
  ASSERT_EQ(cfg.retained_predictor_values, 2);
  EXPECT_TRUE(sd.retained_predictor_value(1).name == "AGE");
  EXPECT_TRUE(sd.retained_predictor_value(2).name == "SEX");
  EXPECT_EQ(sd.retained_predictor_value(2).first_member, 0);

  cfg.major_locus_name = "ABO";
  ASSERT_EQ(resolve(), 0);
  EXPECT_EQ(cfg.major_locus, 2);
  EXPECT_EQ(cfg.major_snp, 0);
}

TEST_F(NameResolution, TraitTransformAndDevianceVariables) {
  read_study();
  cfg.quantitative_traits = 2;
  cfg.trait_requests = {{"LDL", {"GRAND"}}, {"BMI", {"GRAND"}}};
  cfg.variable_transforms = 4;
  cfg.transform_requests = {
      {"LOG", "LDL", 0.0}, {"STANDARDIZE", "LDL", 0.0}, {"RANK", "BMI", 0.0}, {"UNKNOWN", "AGE", 0.0}};
  cfg.deviance_variable = "AGE";
  ASSERT_EQ(resolve_variables(), 0) << output();
  EXPECT_EQ(sd.quantitative_trait(1).variable, 3);
  EXPECT_EQ(sd.quantitative_trait(2).variable, 2);
  EXPECT_EQ(sd.variable_transform(2).variable, 3);
  EXPECT_TRUE(sd.variable_transform(2).keyword == "STANDARDIZE");
  EXPECT_TRUE(sd.variable(3).transform == "SEVERAL");
  EXPECT_TRUE(sd.variable(2).transform == "RANK");
  EXPECT_TRUE(sd.variable(1).transform == "NONE");  // an unknown keyword does nothing
  EXPECT_EQ(cfg.deviance_number, 1);

  // A number beyond the variables names none.
  cfg.deviance_variable.blank();
  cfg.deviance_number = 99;
  EXPECT_EQ(resolve_variables(), 1);
  EXPECT_NE(output().find(" THE VALUE 99 OF THE KEYWORD DEVIANCE_NUMBER NAMES NO VARIABLE:\n"
                          " THE VARIABLES ARE NUMBERED 1 TO 3.\n"),
            std::string::npos)
      << output();

  sd.run_status.stop_program = 0;
  cfg.deviance_number = 0;
  cfg.variable_file = "vars.txt";
  cfg.trait_requests[1].variable = "WEIGHT";
  EXPECT_EQ(resolve_variables(), 1);
  EXPECT_NE(output().find(" *** ERROR *** THE VARIABLE NAMED WEIGHT\n IS NOT DEFINED IN THE VARIABLE FILE.\n\n"
                          " PARLIX TERMINATED!"),
            std::string::npos)
      << output();
}

// A variable that has the name of a locus or of a factor is refused, naming both: a name in the
// control file could mean either. Every such name is reported before the run stops.
TEST_F(NameResolution, AVariableNamedLikeALocusOrFactorIsRefused) {
  read_study();
  sd.variable(1).name = "ABO";
  sd.variable(3).name = "SMOKER";
  EXPECT_EQ(resolve_variables(), 1);
  EXPECT_NE(output().find("\n *** ERROR *** THE LOCUS ABO AND THE VARIABLE ABO HAVE ONE NAME;\n"
                          " A NAME MAY BELONG TO ONE LOCUS, FACTOR OR VARIABLE ONLY.\n"
                          "\n *** ERROR *** THE FACTOR SMOKER AND THE VARIABLE SMOKER HAVE ONE NAME;\n"
                          " A NAME MAY BELONG TO ONE LOCUS, FACTOR OR VARIABLE ONLY.\n"
                          "\n PARLIX TERMINATED!"),
            std::string::npos)
      << output();
  EXPECT_EQ(sd.run_status.stop_program, 1);
}

}  // namespace
