/*
 * Runs the control-file reader on short texts and checks what it returns, prints and stores. Most
 * tests call read() on the fixture, which writes the text to disk, resets the global configuration
 * record and runs the reader with standard output captured. The test then compares the returned
 * status and terminal text, and looks at cfg for the stored values. Because cfg is global and is
 * reset by each read(), assertions on it must come before the next read(). The final test works on
 * the keyword table itself and needs no control file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/input_data/control_file.h"
#include "host/input_data/keywords.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::input_data::ControlFileReport;

namespace {

// Only the keywords every control file needs.
const std::string required = "OPTION = 16\nPEDIGREE_FILE = p.ped\n";

// What one run of the reader leaves behind apart from cfg. It stays valid after a later read(),
// while cfg then shows the newer file.
struct Reading {
  // 0 when the file is accepted, with or without warnings; 1 when a fault was found.
  int status;
  // All that the reader wrote to standard output, including the blank lines around messages, since
  // many tests compare it exactly.
  std::string terminal;
  ControlFileReport report;
};

// Gives each test its own control file and a freshly reset record. The path is built while the
// fixture is constructed, when GoogleTest has already set the current test, so name() can be used
// in a member initializer.
struct ControlFileTest : ::testing::Test {
  // One file per test: the tests of this file may run in parallel processes.
  std::string path = ::testing::TempDir() + "control_file_test_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ctl";
  void SetUp() override { reset_constants(); }
  // Also runs after a failed ASSERT, so neither the file nor changed settings reach the next test
  // in the same process.
  void TearDown() override {
    std::remove(path.c_str());
    reset_constants();
  }
  // Writes the text, reads it back through the reader and returns the outcome; the stored values
  // are left in cfg for the caller.
  Reading read(const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the file. Binary mode keeps "\r\n", NUL bytes and the byte-order mark
    // exactly as the test wrote them.
    std::ofstream(path, std::ios::binary) << text;
    // The reset comes before the path is set, so it cannot undo the path, and it removes the
    // values of an earlier read() in the same test.
    reset_constants();
    cfg.control_file = path;
    Reading r;
    ::testing::internal::CaptureStdout();
    r.status = input_data::read_control_file(r.report);
    r.terminal = ::testing::internal::GetCapturedStdout();
    return r;
  }
  // The opening of a fault message about a keyword or a line's form. It begins with a line break,
  // so consecutive faults are separated by a blank line. Faults of the file itself, such as a NUL
  // byte, and an unavailable option have other openings.
  std::string head() const { return "\n *** ERROR *** IN THE CONTROL FILE " + path + "\n"; }
};

struct Case {
  std::string text;
  // Takes no arguments because it reads the global cfg. A failed ASSERT inside returns from this
  // function only, so the remaining cases still run.
  std::function<void()> check;
};

}  // namespace

TEST_F(ControlFileTest, SyntaxOfLinesAndValues) {
  // Every text here must be accepted with status 0; faulty input belongs to the tests further
  // down.
  const std::vector<Case> cases = {
      // Continuation: the pieces are joined with nothing between them.
      {"RETAINED_PREDICTOR = rs123, rs456, &\n                     SEX\n",
       [] {
         // Stops this case before element 2 is read from a list that may be too short.
         ASSERT_EQ(cfg.retained_predictor_names.size(), 3u);
         EXPECT_TRUE(cfg.retained_predictor_names[2] == "SEX");
       }},
      {"DESIRED_PREDICTORS = 3 &\n4\n", [] { EXPECT_EQ(cfg.desired_predictors(1), 34); }},
      {"DESIRED_PREDICTORS = 3 &\n 4\n",
       [] {
         // The blank that starts the second line survives the join and separates two values: "3"
         // and " 4". In the case above the second line starts with the digit, and the blank before
         // the ampersand does not count, so the result is 34.
         EXPECT_EQ(cfg.desired_predictors(1), 3);
         EXPECT_EQ(cfg.desired_predictors(2), 4);
       }},
      // A blank line after a continued line ends it.
      {"MODEL = 2 &\n\nECHO = 3\n",
       [] {
         // The blank line takes the place of the continuation, so ECHO starts a new setting and is
         // not joined to the 2.
         EXPECT_EQ(cfg.model, 2);
         EXPECT_EQ(cfg.echo, 3);
       }},
      // Comments: "!" outside quotes; "#" is ordinary text.
      {"! a comment line\nMODEL = 3 ! the model\n   ! indented comment\n", [] { EXPECT_EQ(cfg.model, 3); }},
      {"MAP_FILE = 'maps/a!b.map' ! comment\nLOCUS_FILE = PED#0001.def\n",
       [] {
         EXPECT_EQ(cfg.map_file.trim(), "maps/a!b.map");
         EXPECT_EQ(cfg.locus_file.trim(), "PED#0001.def");
       }},
      // File names: quotes keep blanks, case is kept.
      {"MAP_FILE = 'data/my peds.map'\nLOCUS_FILE = \"Defs/Study One.def\"\nPLOT_FILE = out/Assoc.csv\n",
       [] {
         EXPECT_EQ(cfg.map_file.trim(), "data/my peds.map");
         EXPECT_EQ(cfg.locus_file.trim(), "Defs/Study One.def");
         EXPECT_EQ(cfg.plot_file.trim(), "out/Assoc.csv");
       }},
      // Elements, lists, null values and repeat counts.
      {"DESIRED_PREDICTORS(2) = 20\n",
       [] {
         // 10 is the value the reset leaves in the elements; an index changes its own element
         // only.
         EXPECT_EQ(cfg.desired_predictors(1), 10);
         EXPECT_EQ(cfg.desired_predictors(2), 20);
       }},
      {"DESIRED_PREDICTORS = 1,,3\n",
       [] {
         // Nothing between two commas is a null value: the second element keeps its 10, but its
         // place is counted, so 3 goes to the third.
         EXPECT_EQ(cfg.desired_predictors(1), 1);
         EXPECT_EQ(cfg.desired_predictors(2), 10);
         EXPECT_EQ(cfg.desired_predictors(3), 3);
       }},
      {"MFG_PAR = 7*0.5\n", [] { EXPECT_EQ(cfg.mfg_par(7), 0.5); }},
      // Keywords in any case; values keep theirs, words are upper-cased.
      {"model = 4\nMale = m1\nmap_distance_units = kosambi-morgans\n",
       [] {
         EXPECT_EQ(cfg.model, 4);
         // A name keeps its lower case, while a word chosen from a set, such as the map units
         // below, is stored in upper case.
         EXPECT_TRUE(cfg.male == "m1");
         EXPECT_TRUE(cfg.map_distance_units == "KOSAMBI-MORGANS");
       }},
      // Fortran reals.
      {"DEFAULT_PENETRANCE = 1D-3\nPERSON_CUT_POINT = .5\nMB_PER_CM = 5.\nINDICATOR_THRESHOLD = -2.5E1\n",
       [] {
         // Exact comparison is intended: the Fortran exponent letter D must give the same double
         // as the C++ literal with e.
         EXPECT_EQ(cfg.default_penetrance, 1.0e-3);
         EXPECT_EQ(cfg.person_cut_point, 0.5);
         EXPECT_EQ(cfg.mb_per_cm, 5.0);
         EXPECT_EQ(cfg.indicator_threshold, -25.0);
       }},
      // Flag words.
      {"ALL_AFFECTED = .true.\nALL_PROBANDS = yes\nDEVIANCES = On\nDEBUG_MODE = 1\nFILL_IN_MISSING_SNPS = Y\n"
       "VERBOSE = F\nMULTIVARIATE_NORMAL = .FALSE.\nDO_MARGINAL_ANALYSIS = no\nRETAIN_FIRST_LIKELIHOODS = OFF\n",
       [] {
         // Flags are stored as integers, 1 or 0, whichever spelling is used: letters, words,
         // Fortran's dotted form or a digit.
         EXPECT_EQ(cfg.all_affected, 1);
         EXPECT_EQ(cfg.all_probands, 1);
         EXPECT_EQ(cfg.deviances, 1);
         EXPECT_EQ(cfg.debug_mode, 1);
         EXPECT_EQ(cfg.fill_missing, 1);
         EXPECT_EQ(cfg.verbose, 0);
         EXPECT_EQ(cfg.multivariate_normal, 0);
         EXPECT_EQ(cfg.do_marginal_analysis, 0);
         EXPECT_EQ(cfg.retain_first_likelihoods, 0);
       }},
      // Formats and titles are the raw text.
      {"PEN_FORMAT_INPUT = (A8,1X,A8,2X,A16)\nPROBLEM_TITLE = 'First run, all traits'\n",
       [] {
         // The commas inside the format do not split it into values, and the quotes around the
         // title are not stored.
         EXPECT_EQ(cfg.pen_format_input.trim(), "(A8,1X,A8,2X,A16)");
         EXPECT_EQ(cfg.problem_title.trim(), "First run, all traits");
       }},
      // Separators, a lone "/" included.
      {"ALLELE_SEPARATOR = /\nORDERED_ALLELE_SEPARATOR = ':'\n",
       [] {
         // In Fortran list-directed input a slash ends the list; here it must be taken as a value.
         // With one separator given, both elements hold it.
         EXPECT_TRUE(cfg.allele_separator(1) == "/");
         EXPECT_TRUE(cfg.allele_separator(2) == "/");
         EXPECT_TRUE(cfg.ordered_allele_separator == ":");
       }},
      {"ALLELE_SEPARATOR = / -\n",
       [] {
         // A blank is enough to separate the two values.
         EXPECT_TRUE(cfg.allele_separator(1) == "/");
         EXPECT_TRUE(cfg.allele_separator(2) == "-");
       }},
      {"ALLELE_SEPARATOR = ',', ';'\n",
       [] {
         // Quotes let the comma itself be a value; the unquoted comma between them still
         // separates.
         EXPECT_TRUE(cfg.allele_separator(1) == ",");
         EXPECT_TRUE(cfg.allele_separator(2) == ";");
       }},
  };
  for (const Case& c : cases) {
    Reading r = read(required + c.text);
    // Does not stop the loop, so the stored values are checked too, and the streamed text shows
    // which case failed.
    EXPECT_EQ(r.status, 0) << c.text << r.terminal;
    c.check();
  }
}

// A value shortened to its field keeps whole letters, as every file keeps a name: Å would take
// bytes 8 and 9 of an 8-character field.
TEST_F(ControlFileTest, AShortenedValueKeepsWholeLetters) {
  Reading r = read(required + "MALE = MALE_xy\u00c5\n");
  // Shortening is a warning and not a fault, so the file is still accepted.
  EXPECT_EQ(r.status, 0);
  // Seven bytes remain although the field has room for eight, because the last letter needs two
  // bytes in UTF-8 and is dropped as a whole.
  EXPECT_EQ(cfg.male.str(), "MALE_xy");
}

TEST_F(ControlFileTest, RepeatedScalarWarnsAndTheLastValueWins) {
  Reading r = read(required + "MODEL = 2\nMODEL = 5\nMALE = MALE_PERSON\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(cfg.model, 5);
  // MALE_PERSON has 11 characters; the first 8 are kept.
  EXPECT_TRUE(cfg.male == "MALE_PER");
  // Exact text: warnings appear in the order of their lines, and no termination message follows
  // them.
  EXPECT_EQ(r.terminal,
            "\n *** WARNING *** THE KEYWORD MODEL IS GIVEN MORE THAN ONCE;\n ITS LAST VALUE IS USED.\n"
            "\n *** WARNING *** THE VALUE OF THE KEYWORD MALE WAS SHORTENED TO 8 CHARACTERS.\n");
  // The driver repeats them in the output file.
  ASSERT_EQ(r.report.warnings.size(), 2u);
  // Each warning is a list of lines: two for the repeated keyword, one for the shortened value.
  EXPECT_EQ(r.report.warnings[0].size(), 2u);
  EXPECT_EQ(r.report.warnings[1].size(), 1u);
}

// Covers keywords whose value is stored in a field of a different name, is split over two fields,
// or shares a field with another keyword.
TEST_F(ControlFileTest, KeywordsThatSetVariablesOfAnotherName) {
  Reading r = read(required +
                   "ESTIMATION_THRESHOLD = 1D-4\nNUMBER_OF_MARKERS_INCLUDED = 3\nBASE_SET = 10, lasso\n"
                   "PAIRWISE_ANALYSIS = base-all\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(cfg.score_to_lrt_threshold, 1.0e-4);
  EXPECT_EQ(cfg.markers_included, 3);
  // BASE_SET takes a number and a word in either order: the number becomes the size and the word,
  // in upper case, the type. With "10, lasso" the size is 10 and the type LASSO.
  EXPECT_TRUE(cfg.base_set_type == "LASSO");
  EXPECT_EQ(cfg.base_set_size, 10);
  EXPECT_TRUE(cfg.interaction_analysis == "BASE-ALL");

  r = read(required + "BASE_SET = MARGINAL, 4\n");
  EXPECT_TRUE(cfg.base_set_type == "MARGINAL");
  EXPECT_EQ(cfg.base_set_size, 4);
  r = read(required + "BASE_SET = 7\n");
  // A number alone goes with the type MARGINAL. The reset in read() rules out that the word is
  // left over from the read before.
  EXPECT_TRUE(cfg.base_set_type == "MARGINAL");
  EXPECT_EQ(cfg.base_set_size, 7);

  // True and false words become LASSO and NONE. Any other word listed here is stored in upper case
  // and cut to 8 characters, without a fault: "sometimes" has 9 and becomes SOMETIME.
  const std::vector<std::pair<std::string, std::string>> lasso = {
      {"TRUE", "LASSO"}, {"no", "NONE"}, {"basebase", "BASEBASE"}, {"sometimes", "SOMETIME"}};
  for (const auto& [value, stored] : lasso) {
    r = read(required + "LASSO_INTERACTION = " + value + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(cfg.interaction_analysis == stored) << value;
  }
  // Both interaction keywords: the later line wins, with a warning naming it.
  r = read(required + "PAIRWISE_ANALYSIS = BASEBASE\nLASSO_INTERACTION = T\n");
  // Both keywords write interaction_analysis, so they count as one setting given twice, and T on
  // the later line replaces BASEBASE.
  EXPECT_TRUE(cfg.interaction_analysis == "LASSO");
  EXPECT_NE(r.terminal.find("THE KEYWORD LASSO_INTERACTION IS GIVEN MORE THAN ONCE;"), std::string::npos);
  // The variables' own names are not keywords.
  r = read(required + "SCORE_TO_LRT_THRESHOLD = 0.1\nMARKERS_INCLUDED = 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.terminal.find("THE KEYWORD SCORE_TO_LRT_THRESHOLD ON LINE 3 IS NOT RECOGNIZED."), std::string::npos);
  EXPECT_NE(r.terminal.find("THE KEYWORD MARKERS_INCLUDED ON LINE 4 IS NOT RECOGNIZED."), std::string::npos);
}

// The changed and set fields record that a keyword was given, which the value alone cannot show
// when it equals the default.
TEST_F(ControlFileTest, ChangedCompanionsFollowTheKeywordsGiven) {
  read(required);
  // With only the required keywords no companion may be set; one sum checks six of them.
  EXPECT_EQ(cfg.changed_male_name + cfg.changed_female_name + cfg.changed_pedigree_records +
                cfg.changed_pedigree_cut_point + cfg.changed_default_list_read + cfg.included_snps_defined,
            0);
  Reading r = read(required +
                   "MALE = 1\nFEMALE = 2\nREAD_PEDIGREE_RECORDS = F\nPEDIGREE_CUT_POINT = 0.05\n"
                   "LIST_DIRECTED_READ(3) = F\nTUNING_CONSTANT(1) = 0.2\nFIRST_INCLUDED_SNP = rs7\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(cfg.changed_male_name, 1);
  EXPECT_EQ(cfg.changed_female_name, 1);
  EXPECT_EQ(cfg.changed_pedigree_records, 1);
  // The companion is 1 although the value itself is 0: it reports that the keyword was given, not
  // what it says.
  EXPECT_EQ(cfg.read_pedigree_records, 0);
  EXPECT_EQ(cfg.changed_pedigree_cut_point, 1);
  EXPECT_EQ(cfg.list_directed_read(3), 0);
  EXPECT_EQ(cfg.list_directed_read(2), 1);
  EXPECT_EQ(cfg.changed_list_read(3), 1);
  EXPECT_EQ(cfg.changed_list_read(1), 0);
  // An indexed LIST_DIRECTED_READ marks its own element only; this field is kept for the form
  // without an index, checked below.
  EXPECT_EQ(cfg.changed_default_list_read, 0);
  EXPECT_EQ(cfg.tuning_constant(1), 0.2);
  EXPECT_EQ(cfg.tuning_constant_set(1), 1);
  EXPECT_EQ(cfg.tuning_constant_set(2), 0);
  EXPECT_EQ(cfg.included_snps_defined, 1);
  // The SNP limits accept a name or a number: rs7 is stored as a name here, while 900 below goes
  // to the numeric field. Either form sets included_snps_defined.
  EXPECT_TRUE(cfg.first_included_snp_name == "rs7");

  // Without an index: LIST_DIRECTED_READ sets all five, TUNING_CONSTANT element 2.
  r = read(required + "LIST_DIRECTED_READ = F\nTUNING_CONSTANT = 0.7\nLAST_INCLUDED_SNP = 900\n");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(cfg.list_directed_read(i), 0);
  EXPECT_EQ(cfg.changed_default_list_read, 1);
  // The form without an index changes all five values but marks changed_default_list_read, not the
  // single elements.
  EXPECT_EQ(cfg.changed_list_read(3), 0);
  EXPECT_EQ(cfg.tuning_constant(2), 0.7);
  EXPECT_EQ(cfg.tuning_constant_set(2), 1);
  EXPECT_EQ(cfg.tuning_constant_set(1), 0);
  EXPECT_EQ(cfg.last_included_snp, 900);
  EXPECT_EQ(cfg.included_snps_defined, 1);
}

// Checks settings worked out from other keywords once the file has been read, and that a value the
// user gives explicitly takes precedence over the derived one.
TEST_F(ControlFileTest, SettingsDerivedAfterTheFileIsRead) {
  read(required);
  EXPECT_EQ(cfg.default_penetrance_is_zero, 1);
  EXPECT_EQ(cfg.snp_binary_files, 0);
  EXPECT_EQ(cfg.all_typed_at_snps, 1);
  EXPECT_EQ(cfg.summary_file.trim(), "parlix.sum");

  read(required + "DEFAULT_PENETRANCE = 0.1\nAFFECTED_DESIGNATOR = AFF\nSNP_DEF_FILE = a.snpdef\n"
                  "SNP_DATA_FILE = a.bin\nSNPS_TYPED_DESIGNATOR = YES\n");
  EXPECT_EQ(cfg.default_penetrance_is_zero, 0);
  EXPECT_TRUE(cfg.affected_designator(1) == "AFF");
  // One designator fills both elements; with "AFF, 2" in the next read the second value is kept.
  EXPECT_TRUE(cfg.affected_designator(2) == "AFF");
  // Naming both the SNP definition and data files turns this on; an explicit SNP_BINARY_FILES = F
  // in the next read keeps it off.
  EXPECT_EQ(cfg.snp_binary_files, 1);
  // Giving a typed designator or a typed factor turns this off, unless ALL_TYPED_AT_SNPS is given
  // as well, as in the fourth read.
  EXPECT_EQ(cfg.all_typed_at_snps, 0);

  read(required + "AFFECTED_DESIGNATOR = AFF, 2\nSNP_DEF_FILE = a.snpdef\nSNP_DATA_FILE = a.bin\n"
                  "SNP_BINARY_FILES = F\nSNPS_TYPED_FACTOR = TYPED\n");
  EXPECT_TRUE(cfg.affected_designator(2) == "2");
  EXPECT_EQ(cfg.snp_binary_files, 0);
  EXPECT_EQ(cfg.all_typed_at_snps, 0);

  read(required + "SNPS_TYPED_FACTOR = TYPED\nALL_TYPED_AT_SNPS = T\n");
  EXPECT_EQ(cfg.all_typed_at_snps, 1);

  // The summary name is the output name with its extension replaced by .sum, or with .sum added
  // when there is none. An output already ending in .sum gets a second one, since otherwise both
  // names would be the same file. A dot in a folder name is not an extension, so dir.v2/out
  // becomes dir.v2/out.sum.
  const std::vector<std::pair<std::string, std::string>> summaries = {{"out/run.txt", "out/run.sum"},
                                                                      {"results", "results.sum"},
                                                                      {"a.sum", "a.sum.sum"},
                                                                      {"dir.v2/out", "dir.v2/out.sum"}};
  for (const auto& [output, summary] : summaries) {
    read(required + "OUTPUT_FILE = " + output + "\n");
    EXPECT_EQ(cfg.summary_file.trim(), summary) << output;
  }
  read(required + "OUTPUT_FILE = x.out\nSUMMARY_FILE = tables.txt\n");
  EXPECT_EQ(cfg.summary_file.trim(), "tables.txt");
}

// Covers keywords that may be repeated and whose lines add up, unlike a scalar, where the last
// line wins. Each line is kept as a request or appended to a list.
TEST_F(ControlFileTest, StructuredKeywords) {
  Reading r = read(required +
                   "QUANTITATIVE_TRAIT = CASE, GRAND, SEX, AGE\nTRAIT = BMI\n"
                   "TRANSFORM = standardize, AGE\nTRANSFORM = POWER, BMI, 0.5\nTRANSFORM = CUBE, BMI\n"
                   "MODEL_LOCI = D1, D2\nMODEL_LOCI = D3\nBASE_PREDICTOR = rs1, sex\nBASE_PREDICTORS = Age\n"
                   "SUPERLOCUS = HAP1 : D1, D2\nSIMPLE_PENETRANCE = 0.1, 0.5, 0.9\n"
                   "COVARIANCE_CLASS = environmental\nCOVARIANCE_CLASS = HOUSEHOLD, 1\n"
                   "COVARIANCE_CLASS = dominance\nCOVARIANCE_CLASS = ADDITIVE\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  ASSERT_EQ(cfg.quantitative_traits, 2);
  EXPECT_TRUE(cfg.trait_requests[0].variable == "CASE");
  EXPECT_EQ(cfg.trait_requests[0].predictors.size(), 3u);
  // A trait given without predictors gets GRAND as its only one.
  ASSERT_EQ(cfg.trait_requests[1].predictors.size(), 1u);
  EXPECT_TRUE(cfg.trait_requests[1].predictors[0] == "GRAND");
  // The unknown CUBE brings a warning but still counts as the third request, so code using this
  // list must expect such an entry.
  ASSERT_EQ(cfg.variable_transforms, 3);
  EXPECT_TRUE(cfg.transform_requests[0].keyword == "STANDARDIZE");
  EXPECT_EQ(cfg.transform_requests[1].parameter, 0.5);
  EXPECT_TRUE(cfg.transform_requests[2].keyword == "CUBE");
  EXPECT_NE(r.terminal.find("\n *** WARNING *** THE TRANSFORMATION CUBE IS UNKNOWN AND WILL BE IGNORED.\n"),
            std::string::npos);
  ASSERT_EQ(cfg.model_loci_names.size(), 3u);
  EXPECT_TRUE(cfg.model_loci_names[2] == "D3");
  // BASE_PREDICTOR and BASE_PREDICTORS append to the same list: two names from the first line and
  // one from the second.
  ASSERT_EQ(cfg.base_predictors, 3);
  EXPECT_TRUE(cfg.base_predictor(2) == "SEX");
  EXPECT_TRUE(cfg.base_predictor(3) == "AGE");
  ASSERT_EQ(cfg.superloci, 1);
  EXPECT_TRUE(cfg.superlocus_requests[0].name == "HAP1");
  EXPECT_EQ(cfg.superlocus_requests[0].loci.size(), 2u);
  EXPECT_EQ(cfg.simple_penetrance_values, (std::vector<double>{0.1, 0.5, 0.9}));
  // Coefficient-based kinds first in the user's order, then HOUSEHOLD, then ENVIRONMENTAL.
  ASSERT_EQ(cfg.covariance_classes, 4);
  EXPECT_TRUE(cfg.covariance_component(1) == "DOMINANCE");
  EXPECT_TRUE(cfg.covariance_component(2) == "ADDITIVE");
  EXPECT_TRUE(cfg.covariance_component(3) == "HOUSEHOLD");
  EXPECT_TRUE(cfg.covariance_component(4) == "ENVIRONMENTAL");
  // These fields hold the 1-based place of each kind in the sorted list, so they must be set after
  // the sorting. ENVIRONMENTAL was given first but ends at place 4.
  EXPECT_EQ(cfg.dominance_component, 1);
  EXPECT_EQ(cfg.additive_component, 2);
  EXPECT_EQ(cfg.group_component, 3);
  EXPECT_EQ(cfg.environmental_component, 4);
  EXPECT_EQ(cfg.covariance_factors(1), 2);  // the number of traits
  // The number written after HOUSEHOLD replaces the default, which would be 2 for the two traits.
  EXPECT_EQ(cfg.covariance_factors(3), 1);

  // The model-fitting options default to ADDITIVE and ENVIRONMENTAL; MODEL_LOCI = ALL.
  r = read("OPTION = 29\nPEDIGREE_FILE = p.ped\nTRAIT = BMI\nMODEL_LOCI = all\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  ASSERT_EQ(cfg.covariance_classes, 2);
  EXPECT_EQ(cfg.additive_component, 1);
  EXPECT_EQ(cfg.environmental_component, 2);
  EXPECT_EQ(cfg.covariance_factors(2), 1);
  EXPECT_EQ(cfg.model_loci_all, 1);
  read(required);
  // Option 16 gets no default classes, in contrast to option 29 above.
  EXPECT_EQ(cfg.covariance_classes, 0);
}

TEST_F(ControlFileTest, EveryFaultIsListedThenTheRunStops) {
  // The text leaves out required, so line numbers start at 1 and the two missing keywords are
  // reported as well. The huge repeat count must be refused and not expanded, and the second
  // COVARIANCE_CLASS is a duplicate although its case differs.
  Reading r = read(
      "MODEL = 2\n"
      "this line has no equals sign\n"
      "COLOUR = blue\n"
      "DESIRED_PREDICTORS(7) = 3\n"
      "SAMPLES = many\n"
      "MODEL(1) = 1\n"
      "SEED1 = 30269\n"
      "TRANSFORM = POWER, BMI\n"
      "COVARIANCE_CLASS = ADDITIVE\n"
      "COVARIANCE_CLASS = additive\n"
      "RETAINED_PREDICTOR = rs1, 999999999*rs2\n"
      "MAP_DISTANCE_UNITS = furlongs\n"
      "MFG_PAR = 1, 2, 3, 4, 5, 6, 7, 8\n"
      "MFG_PAR(2) = 5, 6\n");
  EXPECT_EQ(r.status, 1);
  const std::string h = head();
  EXPECT_EQ(r.terminal, h + " LINE 2 IS NOT OF THE FORM KEYWORD = VALUE.\n" +
                            h + " THE KEYWORD COLOUR ON LINE 3 IS NOT RECOGNIZED.\n" +
                            h + " THE KEYWORD DESIRED_PREDICTORS(7) ON LINE 4 IS NOT RECOGNIZED.\n" +
                            h + " THE VALUE many OF THE KEYWORD SAMPLES CANNOT BE INTERPRETED.\n" +
                            h + " THE KEYWORD MODEL(1) ON LINE 6 IS NOT RECOGNIZED.\n" +
                            h + " ON LINE 7 THE VALUE 30269 OF THE KEYWORD SEED1\n"
                                " IS OUTSIDE THE ALLOWED RANGE: 1 TO 30268.\n" +
                            h + " THE VALUE POWER, BMI OF THE KEYWORD TRANSFORM CANNOT BE INTERPRETED.\n" +
                            h + " THE VALUE additive OF THE KEYWORD COVARIANCE_CLASS CANNOT BE INTERPRETED.\n" +
                            h + " THE VALUE rs1, 999999999*rs2 OF THE KEYWORD RETAINED_PREDICTOR CANNOT BE INTERPRETED.\n" +
                            h + " ON LINE 13 THE KEYWORD MFG_PAR HOLDS 7 VALUES; 8 ARE GIVEN.\n" +
                            h + " ON LINE 14 THE KEYWORD MFG_PAR(2) HOLDS ONE VALUE; 2 ARE GIVEN.\n" +
                            h + " THE KEYWORD OPTION MUST BE SPECIFIED FOR THIS ANALYSIS OPTION.\n" +
                            h + " THE KEYWORD PEDIGREE_FILE MUST BE SPECIFIED FOR THIS ANALYSIS OPTION.\n" +
                            h + " THE VALUE FURLONGS OF THE KEYWORD MAP_DISTANCE_UNITS CANNOT BE INTERPRETED.\n" +
                            "\n PARLIX TERMINATED!\n");
  // A value that cannot be read leaves its variable as it was.
  EXPECT_EQ(cfg.samples, 1000);
  EXPECT_EQ(cfg.seed1, 12345);
}

TEST_F(ControlFileTest, FaultsOfTheWholeRunRequest) {
  Reading r = read("OPTION = 5\nPEDIGREE_FILE = p.ped\n");
  EXPECT_EQ(r.status, 1);
  // An unavailable option is the only fault printed, and it does not use the keyword opening of
  // head().
  EXPECT_EQ(r.terminal, "\n *** ERROR *** ANALYSIS OPTION 5 IS NOT AVAILABLE.\n\n PARLIX TERMINATED!\n");

  r = read("OPTION = 24\nPEDIGREE_FILE = p.ped\n");
  // Looks for the one message of interest, so other faults in the same output do not matter.
  EXPECT_NE(r.terminal.find(" THE KEYWORD SNP_DEF_FILE MUST BE SPECIFIED"), std::string::npos);
  r = read("OPTION = 24\nPEDIGREE_FILE = p.ped\nSNP_DEF_FILE = s.def\n");
  EXPECT_NE(r.terminal.find(" THE KEYWORD SNP_DATA_FILE MUST BE SPECIFIED"), std::string::npos);
  // A permutation test needs a permuted replicate: SAMPLES of at least 1 with option 20 model 2.
  const std::string samples_fault = head() + " THE KEYWORD SAMPLES MUST BE AT LEAST 1 FOR THIS ANALYSIS OPTION.\n";
  r = read("OPTION = 20\nMODEL = 2\nSAMPLES = 0\nPEDIGREE_FILE = p.ped\n");
  EXPECT_NE(r.terminal.find(samples_fault), std::string::npos) << r.terminal;
  r = read("OPTION = 20\nMODEL = 1\nSAMPLES = 0\nPEDIGREE_FILE = p.ped\n");
  // The same SAMPLES = 0 is accepted with model 1, so the minimum depends on the model as well as
  // the option.
  EXPECT_EQ(r.terminal.find(samples_fault), std::string::npos) << r.terminal;

  // A missing or empty control file.
  reset_constants();
  cfg.control_file = path;
  // Opening and closing the stream leaves a file of zero bytes.
  std::ofstream(path, std::ios::binary).close();
  ControlFileReport report;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(input_data::read_control_file(report), 1);
  // There is no blank line before the termination message here, while the keyword faults have one.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n *** ERROR *** THE CONTROL FILE " + path + "\n DOES NOT EXIST OR IS EMPTY.\n PARLIX TERMINATED!\n");
}

// Every numeric keyword has its range; the message names the keyword, the line and the range.
TEST_F(ControlFileTest, NumbersOutsideTheirRangesAreRefused) {
  // Each line is paired with the end of its message, from the keyword name on. The range is worded
  // in three ways: "A TO B", "AT LEAST A", and "ONLY A" when just one value is allowed. "-0"
  // counts as 0 and so falls below the minimum of 1. In a list, one bad element is enough: 1.5 in
  // SIMPLE_PENETRANCE.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"MIN_SUCCESS_RATE_PER_SNP = 7", "MIN_SUCCESS_RATE_PER_SNP\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1."},
      {"MIN_SUCCESS_RATE_PER_PERSON = -0.1", "MIN_SUCCESS_RATE_PER_PERSON\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1."},
      {"DESIRED_PREDICTORS = 3, -5", "DESIRED_PREDICTORS\n IS OUTSIDE THE ALLOWED RANGE: AT LEAST 0."},
      {"SEED1 = -0", "SEED1\n IS OUTSIDE THE ALLOWED RANGE: 1 TO 30268."},
      {"MAX_LINE_LEN_PED = 3", "MAX_LINE_LEN_PED\n IS OUTSIDE THE ALLOWED RANGE: AT LEAST 256."},
      {"SNP_DOMINANCE_MODEL = 4", "SNP_DOMINANCE_MODEL\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 3."},
      {"PROBAND_PEDIGREES = 2", "PROBAND_PEDIGREES\n IS OUTSIDE THE ALLOWED RANGE: ONLY 0."},
      {"TUNING_CONSTANT = 0.1, -2", "TUNING_CONSTANT\n IS OUTSIDE THE ALLOWED RANGE: AT LEAST 0."},
      {"SIMPLE_PENETRANCE = 0.1, 1.5, 1", "SIMPLE_PENETRANCE\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1."},
      {"BASE_SET = LASSO, -2", "BASE_SET\n IS OUTSIDE THE ALLOWED RANGE: AT LEAST 0."},
      {"FIRST_INCLUDED_SNP = 0", "FIRST_INCLUDED_SNP\n IS OUTSIDE THE ALLOWED RANGE: AT LEAST 1."},
  };
  for (const auto& [line, fault] : refused) {
    const Reading r = read(required + line + "\n");
    EXPECT_EQ(r.status, 1) << line;
    // Checked in two parts, because the refused value stands between them and is not compared.
    EXPECT_NE(r.terminal.find(head() + " ON LINE 3 THE VALUE "), std::string::npos) << r.terminal;
    EXPECT_NE(r.terminal.find(" OF THE KEYWORD " + fault + "\n"), std::string::npos) << r.terminal;
  }
  // The ends of a range are inside it.
  const Reading r = read(required + "MIN_SUCCESS_RATE_PER_SNP = 1\nMIN_SUCCESS_RATE_PER_PERSON = 0\nSEED3 = 30322\n"
                                    "MAX_LINE_LEN_PED = 256\nPROBAND_PEDIGREES = 0\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(cfg.min_success_rate_per_snp, 1.0);
  EXPECT_EQ(cfg.seed3, 30322);
}

// The list keywords read by their own rules say how many values they hold when given more, as the
// others do; the variable keeps its value.
TEST_F(ControlFileTest, TooManyValuesOfTheKeywordsWithTheirOwnRules) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"AFFECTED_DESIGNATOR = A, B, C", "AFFECTED_DESIGNATOR HOLDS 2 VALUES; 3 ARE GIVEN."},
      {"AFFECTED_DESIGNATOR(2) = A, B", "AFFECTED_DESIGNATOR(2) HOLDS ONE VALUE; 2 ARE GIVEN."},
      {"TUNING_CONSTANT = 0.1, 0.2, 0.3", "TUNING_CONSTANT HOLDS 2 VALUES; 3 ARE GIVEN."},
      {"TUNING_CONSTANT(1) = 0.1, 0.2", "TUNING_CONSTANT(1) HOLDS ONE VALUE; 2 ARE GIVEN."},
      {"LIST_DIRECTED_READ = T, T, F, T, F, T", "LIST_DIRECTED_READ HOLDS 5 VALUES; 6 ARE GIVEN."},
      {"LIST_DIRECTED_READ(4) = T, F", "LIST_DIRECTED_READ(4) HOLDS ONE VALUE; 2 ARE GIVEN."},
  };
  for (const auto& [line, fault] : refused) {
    const Reading r = read(required + line + "\n");
    EXPECT_EQ(r.status, 1) << line;
    // Exact text, so this must be the only fault: the count is checked without further complaints
    // about single values.
    EXPECT_EQ(r.terminal, head() + " ON LINE 3 THE KEYWORD " + fault + "\n\n PARLIX TERMINATED!\n") << line;
    // A refused list stores nothing, not even the values that would fit: "0.1, 0.2, 0.3" must
    // leave both elements unmarked.
    EXPECT_EQ(cfg.tuning_constant_set(1), 0);
    EXPECT_EQ(cfg.tuning_constant_set(2), 0);
    EXPECT_EQ(cfg.changed_default_list_read, 0);
  }
}

// The control file is read as text: a byte-order mark is skipped, a NUL byte and a line beyond
// the limit stop the reading with the line named, and a folder is named as one.
TEST_F(ControlFileTest, ByteOrderMarkNulAndLongLines) {
  // If the mark stayed, the first line would no longer start with "!" and would not be a comment.
  // The text also mixes "\r\n" and "\n" line ends, and both must work.
  Reading r = read("\xEF\xBB\xBF! a comment after the mark\r\n" + required + "MODEL = 2\r\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(cfg.model, 2);
  // Here the mark touches the keyword, so leaving it in would make OPTION unrecognized. In such
  // literals the character after \xBF must not be a hexadecimal digit, or it would become part of
  // the escape.
  r = read("\xEF\xBB\xBFOPTION = 16\r\nPEDIGREE_FILE = p.ped\r\n");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(cfg.option, 16);

  // The NUL is added as a character because a string literal converted to std::string would end at
  // it.
  r = read(required + std::string("MODEL = 2") + '\0' + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal, "\n *** ERROR *** LINE 3 OF THE FILE " + path +
                            "\n HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n\n PARLIX TERMINATED!\n");
  // The line is over the limit of 16384, and the reading stops there, so this is the only message.
  r = read(required + "TITLE = '" + std::string(20000, 'x') + "'\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.terminal, "\n *** ERROR *** LINE 3 OF THE FILE " + path +
                            "\n IS LONGER THAN 16384 CHARACTERS.\n\n PARLIX TERMINATED!\n");

  reset_constants();
  // read() cannot be used here because it writes a file at the path first; the reset and the
  // capture are therefore done by hand.
  cfg.control_file = ::testing::TempDir();
  ControlFileReport report;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(input_data::read_control_file(report), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n *** ERROR *** THE CONTROL FILE " + ::testing::TempDir() + "\n IS A DIRECTORY.\n PARLIX TERMINATED!\n");
}

TEST_F(ControlFileTest, SettingsListedForTheOutputFile) {
  Reading r = read(required + "MODEL = 2\nTRAIT = BMI, SEX\nTRAIT = AGE\nDESIRED_PREDICTORS(3) = 4\nMODEL = 3\n");
  // A scalar keeps the place of its first line but shows its last value, so MODEL = 3 stands
  // before the traits. Repeated TRAIT lines are listed one by one, file names are quoted, and
  // setting one element lists the whole array with its other values.
  EXPECT_EQ(r.report.settings,
            (std::vector<std::string>{"OPTION = 16", "PEDIGREE_FILE = \"p.ped\"", "MODEL = 3", "TRAIT = BMI, SEX",
                                      "TRAIT = AGE", "DESIRED_PREDICTORS = (10, 10, 4, 10, 10)"}));
}

TEST(KeywordTable, EveryEntryCanBeReadAndEveryKeywordQuotedByMessagesIsAccepted) {
  using parlix::input_data::ValueKind;
  // insert() reports false for a keyword already present, which is how a duplicate in the table is
  // found.
  std::set<std::string_view> seen;
  for (const auto& e : parlix::input_data::keyword_table()) {
    EXPECT_TRUE(seen.insert(e.keyword).second) << e.keyword;
    // Each kind needs the slot it stores into: Integer and Flag share the integer slot, and
    // Special needs both a handler to read and a renderer to list the value. Any other kind falls
    // through to the text slot, so a new kind with different storage needs its own branch here.
    const bool readable = e.kind == ValueKind::Special      ? e.handler && e.renderer
                          : e.kind == ValueKind::Integer || e.kind == ValueKind::Flag ? e.int_slot != nullptr
                          : e.kind == ValueKind::Real       ? e.real_slot != nullptr
                                                            : e.text_slot != nullptr;
    EXPECT_TRUE(readable) << e.keyword;
  }
  // This list is kept by hand; a keyword newly quoted in a message is checked only once it is
  // added here.
  for (const char* k : {"READ_PEDIGREE_RECORDS", "READ_PEDIGREE_COPIES", "COMMON_LOCUS_ORDER", "SNP_PHASE_FILE",
                        "NUMBER_OF_MARKERS_INCLUDED", "PRINCIPAL_COMPONENTS", "MAXIMUM_ADJUSTED_MEIOSES",
                        "COMPLEXITY_THRESHOLD", "ESTIMATION_THRESHOLD", "BASE_SET", "PAIRWISE_ANALYSIS",
                        "LASSO_INTERACTION"})
    EXPECT_NE(parlix::input_data::find_keyword(k), nullptr) << k;
}
