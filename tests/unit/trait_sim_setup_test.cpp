// The trait-simulation parameter file reader on small files written by the tests: every error
// message line for line, what a failing file leaves stored, and the values a good file stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/units.h"
#include "options/trait_simulation/trait_sim_setup_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// The simulation's parameter values and class covariances, as the option holds them.
cov_build_option::SimulationCovariance simulation;

// No value that a test expects to be stored equals 99, so an entry still holding it was not
// written by the reader.
constexpr double untouched = 99.0;  // what every target holds before a read
// Passed to the reader as the upper limit for allele numbers: 2 is accepted, while 3 and 7 are
// refused in the error cases.
constexpr int32_t alleles = 2;

// Traits HEIGHT and WEIGHT; population factor STRAINS with strains B6, DBA and AKR.
// Trait 1: GRAND (par 1), FEMALE (2), the variable AGE (3), STRAIN x 3 (4, 5, 6).
// Trait 2: GRAND (7), AGE (8), STRAIN x 2 (9, 10): one "STRAIN" predictor fewer than strains.
// Classes: ADDITIVE (2 x 2), INBRED-STRAIN (6 x 6), ENVIRONMENTAL (2 x 2).
struct TraitSimSetupTest : ::testing::Test {
  // All tests write to this one path; each read() replaces the content and TearDown() deletes the
  // file.
  std::string file = ::testing::TempDir() + "trait_sim_setup.txt";
  // Indexed by trait, first allele and second allele, so it holds 2 x 2 x 2 = 8 effects.
  FArray<double, 3> genotype_effect;

  // Builds the complete starting state and not just what is missing, because the table-driven
  // tests call it again for each case. Anything a case changes in the configuration or the targets
  // has to be put back here, or it would leak into the next case.
  void SetUp() override {
    fresh_configuration();
    // The object lives at file scope and outlasts the fixture, so the values of the previous test
    // are dropped before the arrays are allocated again.
    simulation = {};
    // A trait starts with the number of its variable, so 1 is HEIGHT and 2 is WEIGHT. A predictor
    // with an empty name and a 3 stands for variable 3, AGE, and a file refers to it by that
    // variable's name.
    build_study({.factors = {{"STRAINS", "A", {"B6", "DBA", "AKR"}}},
                 .variables = {{"HEIGHT"}, {"WEIGHT"}, {"AGE"}},
                 .persons = {{"F1", "P1"}},
                 .traits = {{1, {{"GRAND"}, {"FEMALE"}, {"", 3}, {"STRAIN"}, {"STRAIN"}, {"STRAIN"}}},
                            {2, {{"GRAND"}, {"", 3}, {"STRAIN"}, {"STRAIN"}}}}});
    cfg.population_factor_number = 1;
    cfg.populations = 3;
    // Model 2 lets the reader go on to the covariance section; with model 1 it stops after the
    // genotype effects, as a later test shows.
    cfg.model = 2;
    cfg.major_locus = 1;
    cfg.major_locus_name = "ABO";
    cfg.simulation_file = file;
    cfg.covariance_classes = 3;
    // The position of a name is the class number used for the matrices below and in changed(), so
    // the names and the matrix sizes must stay in the same order.
    cfg.covariance_component.allocate(3);
    cfg.covariance_component(1) = "ADDITIVE";
    cfg.covariance_component(2) = "INBRED-STRAIN";
    cfg.covariance_component(3) = "ENVIRONMENTAL";
    // Six parameters for trait 1 and four for trait 2. The expected numbers in the tests, such as
    // 7 for the mean of WEIGHT, depend on this layout.
    simulation.par.allocate(10);
    simulation.par.fill(untouched);
    genotype_effect.allocate(2, alleles, alleles);
    genotype_effect.fill(untouched);
    simulation.simulation_covariance.allocate(3);
    simulation.simulation_covariance(1).matrix.allocate(2, 2);
    // One row for each pair of trait and strain, with the strains of a trait together: row =
    // (trait - 1) * 3 + strain. Trait 2 with strain B6 is row 3 + 1 = 4.
    simulation.simulation_covariance(2).matrix.allocate(6, 6);
    simulation.simulation_covariance(3).matrix.allocate(2, 2);
    for (int32_t j = 1; j <= 3; ++j) simulation.simulation_covariance(j).matrix.fill(untouched);
  }
  void TearDown() override {
    // The reader leaves its unit open after a read, so the units are closed before the file is
    // deleted. The result of the removal is ignored, since there may be no file left when the
    // framework calls this after a loop that has already cleaned up.
    io::close_all();
    std::remove(file.c_str());
  }

  int32_t read(const std::string& text) {
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the reader opens it. Opening it this way also discards the text of an earlier
    // read.
    std::ofstream(file) << text;
    return trait_sim_setup_option::read_simulation_parameters(cfg, alleles, genotype_effect, simulation.par,
                                                              simulation.simulation_covariance);
  }
  double& covariance(int32_t j, int32_t r, int32_t s) { return simulation.simulation_covariance(j).matrix(r, s); }
  // Entries of a class matrix that differ from `untouched`, as "(r,s)=v" texts.
  std::vector<std::string> changed(int32_t j) {
    // Goes row by row, so the texts come out in a fixed order that can be compared as a list.
    // std::to_string writes six decimals, which is why 0.75 is expected as 0.750000. A symmetric
    // pair shows up as two entries.
    std::vector<std::string> out;
    const FArray<double, 2>& m = simulation.simulation_covariance(j).matrix;
    for (int32_t r = 1; r <= m.size(1); ++r)
      for (int32_t s = 1; s <= m.size(2); ++s)
        if (m(r, s) != untouched)
          out.push_back("(" + std::to_string(r) + "," + std::to_string(s) + ")=" + std::to_string(m(r, s)));
    return out;
  }
};

// The message as the output file holds it: a blank line, then the lines.
std::string message(const std::vector<std::string>& lines) {
  std::string out = "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

const std::string mean1 = "1\nheight grand 1.5\n";  // a good mean section
const std::string mean1_none = mean1 + "0\n";       // ... and no genotype effects
// With 300 characters it is over the limit of 256 that the message names.
const std::string long_line = std::string(300, 'x') + "\n";

// One faulty file and its message. The setting runs after SetUp() and before the read, so it can
// alter the standard configuration for its own case; by default it does nothing.
struct ErrorCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;  // '@' stands for the file name
  std::function<void()> setting = [] {};
};

TEST_F(TraitSimSetupTest, EveryFaultWritesItsMessageAndReturnsError) {
  // The cases follow the order of the file: mean effects, genotype effects, covariances. Sections
  // before the faulty one are valid, so the reader gets as far as the fault. Names are echoed as
  // the file spells them, in lower case for example, though matching ignores case. A blank allele
  // field between two commas leaves nothing before the full stop of its message. "inbred_strain"
  // with an underscore still finds the class INBRED-STRAIN, so that case fails on the strain name
  // and not on the component.
  const std::vector<ErrorCase> cases = {
      {"EmptyFile", "", {" *** ERROR *** THE SIMULATION INPUT FILE @", " DOES NOT EXIST OR IS EMPTY."}},
      {"CommentOnlyFirstLine",
       "   ! the mean effects follow\n1\n",
       {" *** ERROR *** IN THE SIMULATION INPUT FILE @",
        " THE FIRST LINE, LISTING THE OVERALL MEAN EFFECTS, IS EMPTY."}},
      {"MissingValueFirstLine",
       ".\n",
       {" *** ERROR *** IN THE SIMULATION INPUT FILE @",
        " THE FIRST LINE, LISTING THE OVERALL MEAN EFFECTS, IS EMPTY."}},
      {"FirstLineTooLong",
       long_line,
       {" *** ERROR *** LINE 1 OF THE FILE @", " IS LONGER THAN 256 CHARACTERS."}},
      {"QuotedMissingValueCount",
       "' . '\n",
       {" *** ERROR *** THE FILE @", " DOES NOT LIST THE NUMBER OF MEAN EFFECTS, WHICH IS REQUIRED."}},
      {"MeanCountNotInteger",
       "x1\n",
       {" *** ERROR *** THE FILE @", " LISTS THE NUMBER OF MEAN EFFECTS AS: x1.",
        " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER."}},
      {"MeanCountZero",
       "0\n",
       {" *** ERROR *** THE FILE @", " LISTS THE NUMBER OF MEAN EFFECTS AS: 0.",
        " THERE MUST BE A POSITIVE NUMBER OF MEAN EFFECTS."}},
      {"MeanLinesShort",
       "2\nheight grand 1\n",
       {" *** ERROR *** IN THE SIMULATION INPUT FILE @",
        " ONE OF THE LINES LISTING THE OVERALL MEAN EFFECTS COULD NOT BE READ."}},
      {"MeanTraitUnknown",
       "1\nstature grand 1\n",
       {" *** ERROR *** THE FILE @", " LISTS A MEAN EFFECT AT A TRAIT NAMED: stature",
        " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."}},
      {"MeanValueNotReal",
       "1\nheight grand 1.5x\n",
       {" *** ERROR *** THE FILE @", " FOR THE MEAN EFFECT AT THE TRAIT NAMED: height",
        " AND THE PREDICTOR NAMED: grand", " THE EFFECT VALUE IS LISTED AS: 1.5x",
        " THIS COULD NOT BE CONVERTED TO A REAL NUMBER."}},
      {"MeanPredictorUnknown",
       "1\nheight male 1\n",
       {" *** ERROR *** THE FILE @", " FOR THE MEAN EFFECT AT THE TRAIT NAMED: height",
        " LISTS A PREDICTOR NAMED: male", " NO MATCH CAN BE FOUND TO THIS PREDICTOR NAME."}},
      // Trait 2 has "STRAIN" predictors for two strains only: the third strain is no predictor of it.
      {"StrainBeyondTheTraitsStrainPredictors",
       "1\nweight akr 1\n",
       {" *** ERROR *** THE FILE @", " FOR THE MEAN EFFECT AT THE TRAIT NAMED: weight", " LISTS A PREDICTOR NAMED: akr",
        " NO MATCH CAN BE FOUND TO THIS PREDICTOR NAME."}},
      {"GenotypeCountTooLong",
       mean1 + long_line,
       {" *** ERROR *** LINE 3 OF THE FILE @", " IS LONGER THAN 256 CHARACTERS."}},
      {"GenotypeCountNotInteger",
       mean1 + "1.5\n",
       {" *** ERROR *** THE FILE @", " LISTS THE NUMBER OF GENOTYPE EFFECTS AS: 1.5.",
        " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER."}},
      {"GenotypeEffectsWithoutMajorLocus",
       mean1 + "2\n",
       {" *** ERROR *** THE FILE @", " LISTS THE NUMBER OF GENOTYPE EFFECTS AS: 2.",
        " HOWEVER, NO MAJOR LOCUS WAS FOUND IN THE DATA FILES.",
        " WITHOUT A MAJOR LOCUS THERE CAN BE NO GENOTYPE EFFECTS."},
       [] { cfg.major_locus = 0; }},
      {"GenotypeLinesShort",
       mean1 + "1\n",
       {" *** ERROR *** IN THE SIMULATION INPUT FILE @",
        " ONE OF THE LINES LISTING THE GENOTYPE EFFECTS COULD NOT BE READ."}},
      {"GenotypeTraitUnknown",
       mean1 + "1\nstature 1 2 0.5\n",
       {" *** ERROR *** THE FILE @", " LISTS A GENOTYPE EFFECT AT A TRAIT NAMED: stature",
        " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."}},
      {"FirstAlleleNotInteger",
       mean1 + "1\nheight A 2 0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: A.",
        " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER."}},
      {"SecondAlleleNotInteger",
       mean1 + "1\nheight 1 B 0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: B.",
        " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER."}},
      {"FirstAlleleBlank",
       mean1 + "1\nheight,,2,0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: .",
        " ALLELE NUMBERS MUST BE POSITIVE INTEGERS."}},
      {"FirstAlleleAboveCount",
       mean1 + "1\nheight 3 2 0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: 3.",
        " HOWEVER, AT THE MAJOR LOCUS: ABO", " THE TOTAL NUMBER OF ALLELES IS ONLY   2"}},
      {"SecondAlleleZero",
       mean1 + "1\nheight 1 0 0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: 0.",
        " ALLELE NUMBERS MUST BE POSITIVE INTEGERS."}},
      {"SecondAlleleAboveCount",
       mean1 + "1\nheight 1 7 0.5\n",
       {" *** ERROR *** THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height", " LISTS AN ALLELE NUMBER: 7.",
        " HOWEVER, AT THE MAJOR LOCUS: ABO", " THE TOTAL NUMBER OF ALLELES IS ONLY   2"}},
      {"GenotypeValueNotReal",
       mean1 + "1\nheight 1 2 half\n",
       {" *** ERROR *** IN THE FILE @", " FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: height",
        " THE EFFECT VALUE IS LISTED AS: half", " THIS COULD NOT BE CONVERTED TO A REAL NUMBER."}},
      {"CovarianceCountTooLong",
       mean1_none + long_line,
       {" *** ERROR *** LINE 4 OF THE FILE @", " IS LONGER THAN 256 CHARACTERS."}},
      {"CovarianceCountNotInteger",
       mean1_none + "two\n",
       {" *** ERROR *** THE FILE @", " LISTS THE NUMBER OF COVARIANCE EFFECTS AS: two.",
        " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER."}},
      {"CovarianceLinesShort",
       mean1_none + "1\n",
       {" *** ERROR *** IN THE SIMULATION INPUT FILE @",
        " ONE OF THE LINES LISTING THE COVARIANCE EFFECTS COULD NOT BE READ."}},
      {"CovarianceFirstTraitUnknown",
       mean1_none + "1\nadditive stature weight 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT WITH THE VARIANCE COMPONENT NAMED: additive",
        " INCLUDES THE TRAIT NAMED: stature", " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."}},
      {"CovarianceSecondTraitUnknown",
       mean1_none + "1\nadditive weight stature 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT WITH THE VARIANCE COMPONENT NAMED: additive",
        " INCLUDES THE TRAIT NAMED: stature", " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."}},
      {"ComponentUnknown",
       mean1_none + "1\ndominance height weight 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT INCLUDES THE COMPONENT NAMED: dominance",
        " NO MATCH COULD BE FOUND FOR THIS COMPONENT NAME."}},
      {"FirstStrainUnknown",
       mean1_none + "1\ninbred_strain height c3h weight b6 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT AT AN INBRED-STRAIN COMPONENT",
        " INCLUDES THE STRAIN NAMED: c3h", " NO MATCH COULD BE FOUND FOR THIS STRAIN NAME."}},
      {"StrainWithoutPopulationFactor",
       mean1_none + "1\ninbred-strain height b6 weight dba 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT AT AN INBRED-STRAIN COMPONENT",
        " INCLUDES THE STRAIN NAMED: b6", " NO MATCH COULD BE FOUND FOR THIS STRAIN NAME."},
       [] { cfg.population_factor_number = 0; }},
      {"SecondStrainUnknown",
       mean1_none + "1\nINBRED-STRAIN height b6 weight c3h 1\n",
       {" *** ERROR *** IN THE FILE @", " A COVARIANCE EFFECT AT AN INBRED-STRAIN COMPONENT",
        " INCLUDES THE STRAIN NAMED: c3h", " NO MATCH COULD BE FOUND FOR THIS STRAIN NAME."}},
      {"CovarianceValueNotReal",
       mean1_none + "1\nenvironmental height weight 1..5\n",
       {" *** ERROR *** IN THE FILE @", " FOR A COVARIANCE EFFECT WITH THE VARIANCE COMPONENT NAMED: environmental",
        " THE EFFECT VALUE IS LISTED AS: 1..5", " THIS COULD NOT BE CONVERTED TO A REAL NUMBER."}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp() once for the whole test; this call gives each case its
    // own fresh state, and the TearDown() at the end of the loop body closes the unit again.
    SetUp();
    c.setting();
    RunFiles run("trait_sim_setup");
    EXPECT_EQ(read(c.text), 1);
    // Works on a copy because the table is const. The path is put in at run time, as the temporary
    // directory is not known when the table is written; one '@' at most is replaced in a line.
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines)
      if (const std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, file);
    EXPECT_EQ(run.output(), message(lines));
    // The array was filled with 99, so zeros prove that the reader clears it even when it fails at
    // once, as with the empty file. No case gets as far as storing a genotype effect. data()
    // counts from 0, unlike the indexed access.
    for (int32_t k = 0; k < genotype_effect.size(); ++k) EXPECT_EQ(genotype_effect.data()[k], 0.0);
    EXPECT_EQ(io::is_open(simulation_unit), c.name != "EmptyFile") << "the reader leaves unit 16 open";
    TearDown();
  }
}

TEST_F(TraitSimSetupTest, MissingFileIsReported) {
  RunFiles run("trait_sim_setup");
  // The fixture never creates this name. The reader is called directly because read() would write
  // its text to the usual path. The message is the same as for an empty file.
  cfg.simulation_file = file + ".absent";
  EXPECT_EQ(trait_sim_setup_option::read_simulation_parameters(cfg, alleles, genotype_effect, simulation.par,
                                                               simulation.simulation_covariance),
            1);
  EXPECT_EQ(run.output(),
            message({" *** ERROR *** THE SIMULATION INPUT FILE " + file + ".absent", " DOES NOT EXIST OR IS EMPTY."}));
}

TEST_F(TraitSimSetupTest, GoodFileStoresEveryNamedTargetAndNothingElse) {
  RunFiles run("trait_sim_setup");
  const std::string text =
      "6            ! mean effects\n"
      "Height, Grand, 10.5\n"
      "height female -0.25\n"
      "'height' 'age' 0.125\n"
      "HEIGHT dba 2.5E-1\n"  // the second of trait 1's "STRAIN" predictors
      "weight b6 3\n"
      "weight grand 1 / 99\n"  // a lone '/' ends the line's values
      "2\n"
      "weight 1 2 0.5\n"
      "height,2,2,-1.5\n"
      "4\n"
      "additive height weight 0.75\n"
      "environmental 2*weight 1.25\n"  // r*value: trait 1 and trait 2 both WEIGHT
      "INBRED-STRAIN, weight, b6, height, akr, 0.25\n"
      "inbred_strain height dba height dba 0.5\n"
      "not read: nothing after the last expected line is read\n";
  ASSERT_EQ(read(text), 0) << run.output();
  EXPECT_EQ(run.output(), "");
  // The strains of trait 1 start at parameter 4, so dba, the second strain, is 5. Those of trait 2
  // start at 9, which b6 takes. The mean of WEIGHT is 7 and gets 1, not the 99 after the slash.
  // Parameters 4, 6, 8 and 10 are not named in the file and keep their old value.
  const std::vector<double> par = {10.5, -0.25, 0.125, untouched, 0.25, untouched, 1.0, untouched, 3.0, untouched};
  for (int32_t k = 1; k <= 10; ++k) EXPECT_EQ(simulation.par(k), par[k - 1]) << "par " << k;
  for (int32_t t = 1; t <= 2; ++t)
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) {
        // Genotype effects are stored for the allele order given and not mirrored: "weight 1 2
        // 0.5" sets (2,1,2) and leaves (2,2,1) at 0. Entries the file does not name are 0 and not
        // 99, unlike the parameters, because the reader clears this array.
        const double want = t == 2 && a == 1 && b == 2 ? 0.5 : t == 1 && a == 2 && b == 2 ? -1.5 : 0.0;
        EXPECT_EQ(genotype_effect(t, a, b), want) << t << " " << a << " " << b;
      }
  // A covariance between two different traits is stored on both sides of the diagonal, so one line
  // of the file changes two entries.
  EXPECT_EQ(changed(1), (std::vector<std::string>{"(1,2)=0.750000", "(2,1)=0.750000"}));
  // The repeat count in "2*weight" fills both trait fields, which gives a diagonal entry that is
  // written once.
  EXPECT_EQ(changed(3), (std::vector<std::string>{"(2,2)=1.250000"}));
  // Trait 2 with strain 1 is row 4, trait 1 with strain 3 column 3; trait 1 with strain 2 is 2.
  EXPECT_EQ(changed(2), (std::vector<std::string>{"(2,2)=0.500000", "(3,4)=0.250000", "(4,3)=0.250000"}));
  // Three count lines and 6 + 2 + 4 effect lines make 15; the sixteenth line, which is no valid
  // entry, must stay unread.
  EXPECT_EQ(io::records_read(simulation_unit), 15) << "positioned after the last expected line";
}

TEST_F(TraitSimSetupTest, SectionsMayEndEarlyOrStandEmpty) {
  // The number of lines read shows where the reader stopped, which the stored values alone would
  // not tell.
  struct Case {
    std::string name, text;
    int32_t model;
    std::vector<std::string> environmental;  // entries of class 3 set
    int64_t lines_read;
  };
  // Valid covariance lines follow where the reader should have stopped, so reading too far would
  // set an entry of class 3. For model 1 the two mean lines and the genotype count make 3 lines;
  // with a covariance count of zero or a missing value one more is read, making 4. A file that
  // ends right after the mean section is accepted.
  const std::vector<Case> cases = {
      {"OnlyMeanSection", mean1, 2, {}, 2},
      // A blank genotype count means none: the next line is the covariance count.
      {"BlankGenotypeCount", mean1 + "\n1\nenvironmental height height 2\n", 2, {"(1,1)=2.000000"}, 5},
      {"NegativeGenotypeCountNeedsNoMajorLocus",
       mean1 + "-3\n1\nenvironmental height height 2\n",
       2,
       {"(1,1)=2.000000"},
       5},
      {"ModelOneStopsAfterGenotypeEffects", mean1 + "0\n1\nenvironmental height height 2\n", 1, {}, 3},
      {"CovarianceCountZero", mean1 + "0\n0\nenvironmental height height 2\n", 2, {}, 4},
      {"MissingValueCovarianceCount", mean1 + "0\n.\nenvironmental height height 2\n", 2, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    cfg.model = c.model;
    // Without a major locus a positive genotype count is an error, so these cases also show that a
    // blank, zero or negative count passes before that check matters.
    cfg.major_locus = 0;
    RunFiles run("trait_sim_setup");
    EXPECT_EQ(read(c.text), 0);
    EXPECT_EQ(run.output(), "");
    EXPECT_EQ(simulation.par(1), 1.5);
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) EXPECT_EQ(genotype_effect(1, a, b), 0.0);
    EXPECT_TRUE(changed(1).empty());
    EXPECT_TRUE(changed(2).empty());
    EXPECT_EQ(changed(3), c.environmental);
    EXPECT_EQ(io::records_read(simulation_unit), c.lines_read);
    TearDown();
  }
}

TEST_F(TraitSimSetupTest, ValuesAndCountsAsTheFieldsHoldThem) {
  RunFiles run("trait_sim_setup");
  // The count "00023" is cut to its first four characters, 0002; a missing value and the
  // missing-value text both store 0.
  ASSERT_EQ(read("00023 extra items are ignored\nheight grand\nheight female .\n"), 0) << run.output();
  // The targets held 99 before, so a 0 here was stored by the reader and is not a leftover.
  EXPECT_EQ(simulation.par(1), 0.0);
  EXPECT_EQ(simulation.par(2), 0.0);
  // The count was taken as 2: AGE is not touched, and a count of 23 would have failed for lack of
  // lines.
  EXPECT_EQ(simulation.par(3), untouched);
}

TEST_F(TraitSimSetupTest, TwoTraitsOfOneNameTakeTheFirstForMeansAndTheLastForCovariances) {
  // Both traits are now called HEIGHT, so each section of the file has to choose between them.
  sd.variable(2).name = "HEIGHT";
  RunFiles run("trait_sim_setup");
  ASSERT_EQ(read("1\nheight grand 4\n1\nheight 1 1 6\n1\nadditive height height 8\n"), 0) << run.output();
  // Means and genotype effects go to trait 1, that is parameter 1 and not 7, and (1,1,1) and not
  // (2,1,1). The covariance goes to trait 2 and changes (2,2) alone.
  EXPECT_EQ(simulation.par(1), 4.0);
  EXPECT_EQ(simulation.par(7), untouched);
  EXPECT_EQ(genotype_effect(1, 1, 1), 6.0);
  EXPECT_EQ(genotype_effect(2, 1, 1), 0.0);
  EXPECT_EQ(changed(1), (std::vector<std::string>{"(2,2)=8.000000"}));
}

TEST_F(TraitSimSetupTest, FailingLineKeepsWhatWasStoredBefore) {
  RunFiles run("trait_sim_setup");
  // Lines are stored as they are read and not undone on failure: the first two effects stay when
  // the third names an unknown predictor. The count line and three effect lines make the 4 records
  // read.
  EXPECT_EQ(read("3\nheight grand 1\nweight grand 2\nheight nosuch 3\n"), 1);
  EXPECT_EQ(simulation.par(1), 1.0);
  EXPECT_EQ(simulation.par(7), 2.0);
  EXPECT_EQ(io::records_read(simulation_unit), 4) << "positioned after the failing line";

  // Fills the targets with 99 again, so that the second half does not see values kept from the
  // first.
  SetUp();
  // The fault is now in the last covariance line. The mean, the genotype effect and the first
  // covariance, with its mirrored entry, all stay stored; the second covariance names the same
  // pair, so 0.3 also shows that a bad value does not overwrite an earlier one.
  EXPECT_EQ(read(mean1 + "1\nheight 1 2 0.5\n2\nadditive height weight 0.3\nadditive height weight x\n"), 1);
  EXPECT_EQ(simulation.par(1), 1.5);
  EXPECT_EQ(genotype_effect(1, 1, 2), 0.5);
  EXPECT_EQ(changed(1), (std::vector<std::string>{"(1,2)=0.300000", "(2,1)=0.300000"}));
}

}  // namespace
