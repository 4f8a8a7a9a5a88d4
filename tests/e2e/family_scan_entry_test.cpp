// The fatal messages of the pedigree GWAS entry, run through the parlix binary: each stops with
// exit status 1, its lines in the output file and nothing in the summary file. Then the skip list
// of the score tests when no SNP reaches the minor-allele count.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas";

const std::string binary_files =
    "LOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\nSNP_DATA_FILE = ped.bed\n"
    "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n";
const std::string text_files = "LOCUS_FILE = text.def\nPEDIGREE_FILE = text.ped\n";

std::string control(const std::string& files, const std::string& extra) {
  return "OPTION = 29\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\nVERBOSE = 0\n" + files +
         extra;
}

std::string lines(const std::vector<std::string>& items) {
  std::string s = "\n";
  for (const std::string& item : items) s += item + "\n";
  return s;
}

const std::string gwas_head = " *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS";
const std::string terminated = " PARLIX TERMINATED!";

struct Case {
  const char* what;
  std::string control;
  std::string message;
};

TEST(FamilyScanEntry, FatalMessagesLineForLine) {
  const std::vector<Case> cases = {
      {"model 0", control(binary_files, "MODEL = 0\nTRAIT = TRAIT, GRAND\n"),
       lines({gwas_head, " THE ONLY VALID MODEL DESIGNATIONS ARE 1 AND 2.", terminated})},
      {"model 3", control(binary_files, "MODEL = 3\nTRAIT = TRAIT, GRAND\n"),
       lines({gwas_head, " THE ONLY VALID MODEL DESIGNATIONS ARE 1 AND 2.", terminated})},
      // A SNP definition file of no SNP is refused by its reader, naming the file and the count.
      {"binary input without a SNP",
       control("LOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = none.snpdef\nSNP_DATA_FILE = none.bed\n"
               "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n",
               "MODEL = 1\nTRAIT = TRAIT, GRAND\n"),
       lines({" *** ERROR *** IN THE SNP DEFINITION FILE none.snpdef",
              " ON LINE 2: THE NUMBER OF SNPS IS 0; THE FILE MUST LIST AT LEAST ONE SNP."})},
      {"model 1 without a trait", control(binary_files, "MODEL = 1\n"),
       lines({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF INDIVIDUAL PREDICTORS",
              " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT NAMED.", terminated})},
      {"model 2 with two traits", control(binary_files, "MODEL = 2\nTRAIT = TRAIT, GRAND\nTRAIT = TRAIT, GRAND\n"),
       lines({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF GROUPS OF PREDICTORS",
              " THERE MUST BE EXACTLY ONE QUANTITATIVE TRAIT NAMED.", terminated})},
      {"model 2 without a group of four SNPs", control(binary_files, "MODEL = 2\nTRAIT = TRAIT, GRAND\n"),
       lines({" *** ERROR *** THE CURRENT ANALYSIS REQUIRES PREDICTOR GROUPS TO BE DEFINED.",
              " THERE ARE NO GROUPS OF SUFFICIENT SIZE, SO NO ANALYSIS IS PERFORMED.", terminated})},
      {"SNP-based kinships with a dominance class",
       control(binary_files,
               "MODEL = 1\nTRAIT = TRAIT, GRAND\nSNP_BASED_KINSHIPS = TRUE\nCOVARIANCE_CLASS = ADDITIVE\n"
               "COVARIANCE_CLASS = DOMINANCE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"),
       lines({" *** ERROR *** IN THE PED-GWAS OPTION, WHEN USING SNP-BASED KINSHIPS,",
              " THERE SHOULD BE NO DOMINANCE OR QTL COVARIANCE CLASSES.", terminated})},
      {"text input with a marker of three alleles",
       control("LOCUS_FILE = multi.def\nPEDIGREE_FILE = multi.ped\n", "MODEL = 1\nTRAIT = Y, GRAND\n"),
       lines({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS,", " WHEN USING STANDARD, TEXT-BASED INPUT DATA FILES,",
              " ALL LOCI IN THE DEFINITION FILE MUST BE SNPS.", " ", " THE FOLLOWING LOCI ARE NOT SNPS:",
              "  LOCUS NAME        NUMBER OF ALLELES"}) +
           " M3" + std::string(22, ' ') + "   3\n" + lines({terminated})},
      {"text input with nobody typed", control(text_files, "MODEL = 1\nTRAIT = Y, GRAND\nALL_TYPED_AT_SNPS = FALSE\n"),
       lines({gwas_head, " NO PERSON IS TYPED AT THE SNPS.", terminated})},
      {"pedigree copies",
       control("LOCUS_FILE = text.def\nPEDIGREE_FILE = copies.ped\nREAD_PEDIGREE_COPIES = TRUE\n",
               "MODEL = 1\nTRAIT = Y, GRAND\n"),
       lines({" *** ERROR *** THE PEDIGREE-BASED GWAS ANALYSIS DOES NOT ACCEPT PEDIGREE COPIES.", terminated})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path dir = scratch_folder(
        data, {"ped.def", "ped.ped", "ped.snpdef", "ped.bed", "text.def", "text.ped", "multi.def", "multi.ped",
               "copies.ped", "none.snpdef", "none.bed"});
    const BinaryOutcome r = run_control(dir, "run.ctl", c.control);
    EXPECT_EQ(r.status, 1) << r.terminal;
    const std::string output = slurp((dir / "run.out").string());
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(output.find("NOT AVAILABLE"), std::string::npos) << output;
    EXPECT_EQ(slurp((dir / "run.sum").string()).find("EFFECT ESTIMATES"), std::string::npos);
    std::filesystem::remove_all(dir);
  }
}

// The terminal copy of the non-SNP list names the output file instead of listing the loci.
TEST(FamilyScanEntry, TerminalCopyOfTheNonSnpListNamesTheOutputFile) {
  const std::filesystem::path dir = scratch_folder(data, {"multi.def", "multi.ped"});
  std::string text = control("LOCUS_FILE = multi.def\nPEDIGREE_FILE = multi.ped\n", "MODEL = 1\nTRAIT = Y, GRAND\n");
  text.replace(text.find("VERBOSE = 0"), 11, "VERBOSE = 1");
  const BinaryOutcome r = run_control(dir, "run.ctl", text);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.terminal.find(lines({" *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS,",
                                   " WHEN USING STANDARD, TEXT-BASED INPUT DATA FILES,",
                                   " ALL LOCI IN THE DEFINITION FILE MUST BE SNPS.", " PLEASE SEE THE FILE run.out",
                                   " FOR THE LIST OF LOCI THAT ARE NOT SNPS.", terminated})),
            std::string::npos)
      << r.terminal;
  EXPECT_EQ(r.terminal.find(" M3 "), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Dominance classes are refused with SNP-based kinships only on binary SNP data.
TEST(FamilyScanEntry, TextInputAcceptsDominanceWithSnpBasedKinships) {
  const std::filesystem::path dir = scratch_folder(data, {"text.def", "text.ped"});
  const BinaryOutcome r = run_control(
      dir, "run.ctl",
      control(text_files, "MODEL = 1\nTRAIT = Y, GRAND\nSNP_BASED_KINSHIPS = TRUE\nCOVARIANCE_CLASS = ADDITIVE\n"
                          "COVARIANCE_CLASS = DOMINANCE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"));
  EXPECT_EQ(slurp((dir / "run.out").string()).find("SNP-BASED KINSHIPS"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The reports of the score tests without refits: the best-SNP table, the false-discovery-rate
// table and the plot file; and after refits of the five best SNPs, the table of the refitted
// SNPs in order of their likelihood-ratio p-values with estimates and standard errors, whose plot
// rows carry the same estimates; with two traits (ped2.ped) the table's estimate cells blank, a
// line per trait after each refitted SNP and plot rows without estimates. Fixed by goldens
// (regenerate with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source family_scan_entry_test and review
// the difference). The fixture's blanked genotypes are filled in from the default seeds.
TEST(FamilyScanScoreTests, ReportsOfTheScoreTestsAndTheRefits) {
  struct Case {
    const char* desired_predictors;
    const char* golden;
    std::string files;
    const char* traits;
  };
  std::string two_traits = binary_files;
  two_traits.replace(two_traits.find("ped.def"), 7, "ped2.def");
  two_traits.replace(two_traits.find("ped.ped"), 7, "ped2.ped");
  const char* one = "TRAIT = TRAIT, GRAND, SEX\n";
  for (const Case& c : {Case{"0, 10, 10, 12", "score_report", binary_files, one},
                        Case{"5, 10, 10, 12", "lrt_report", binary_files, one},
                        Case{"3, 10, 10, 6", "lrt2_report", two_traits,
                             "TRAIT = TRAIT, GRAND, SEX\nTRAIT = TRAIT2, GRAND, SEX\n"}}) {
    SCOPED_TRACE(c.golden);
    const std::filesystem::path dir =
        scratch_folder(data, {"ped.def", "ped.ped", "ped2.def", "ped2.ped", "ped.snpdef", "ped.bed"});
    const BinaryOutcome r = run_control(
        dir, "run.ctl",
        control(c.files, std::string("MODEL = 1\n") + c.traits + "DESIRED_PREDICTORS = " + c.desired_predictors + "\n"));
    EXPECT_EQ(r.status, 0) << slurp((dir / "run.out").string());
    const std::string summary = slurp((dir / "run.sum").string());
    const std::string report = from_marker(summary, "        EFFECT ESTIMATES UNDER ALTERNATE MODEL FOR THE TOP SNPS");
    ASSERT_FALSE(report.empty()) << summary;
    expect_golden(report, data + "/" + c.golden + ".sum");
    expect_golden(slurp((dir / "run.csv").string()), data + "/" + c.golden + ".csv");
    std::filesystem::remove_all(dir);
  }
}

// With 2% of the genotypes missing, two runs with the same seeds write the same files byte for
// byte, refits and their log-likelihoods included; other seeds fill in other genotypes.
TEST(FamilyScanScoreTests, SameSeedsGiveTheSameFiles) {
  std::vector<std::string> runs;
  for (const char* seeds : {"SEED1 = 11\nSEED2 = 22\nSEED3 = 33\n", "SEED1 = 11\nSEED2 = 22\nSEED3 = 33\n",
                            "SEED1 = 12\nSEED2 = 22\nSEED3 = 33\n"}) {
    const std::filesystem::path dir = scratch_folder(data, {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"});
    const BinaryOutcome r = run_control(
        dir, "run.ctl",
        control(binary_files, std::string("MODEL = 1\nTRAIT = TRAIT, GRAND, SEX\nDESIRED_PREDICTORS = 5, 10, 10, 12\n") +
                                  seeds));
    EXPECT_EQ(r.status, 0);
    runs.push_back(without_clock(slurp((dir / "run.out").string())) + slurp((dir / "run.sum").string()) +
                   slurp((dir / "run.csv").string()));
    std::filesystem::remove_all(dir);
  }
  EXPECT_NE(runs[0].find(" LOG-LIKELIHOODS OF THE REFITS OF THE BEST SNPS"), std::string::npos) << runs[0];
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0], runs[2]);
}

// Every SNP below the minor-allele count: the list of skipped SNPs with their counts, the total,
// then the fatal error.
TEST(FamilyScanScoreTests, EverySnpSkippedListsThemAndStops) {
  const std::filesystem::path dir = scratch_folder(data, {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"});
  const BinaryOutcome r =
      run_control(dir, "run.ctl", control(binary_files, "MODEL = 1\nTRAIT = TRAIT, GRAND, SEX\nMIN_MINOR_ALLELE_COUNT = 5000\n"));
  EXPECT_EQ(r.status, 1);
  const std::string output = slurp((dir / "run.out").string());
  const std::string head = lines({" DURING ANALYSIS THE FOLLOWING SNPS HAVE BEEN SKIPPED",
                                  " DUE TO THEIR LOW MINOR ALLELE COUNTS.",
                                  "  SNP NAME          MINOR ALLELE COUNTS FOR EACH TRAIT"});
  const std::size_t at = output.find(head);
  ASSERT_NE(at, std::string::npos) << output;
  // One row per SNP: two blanks, the 16-character name and the count in seven columns (the
  // closing 1X writes nothing at the end of a record).
  std::istringstream rows(output.substr(at + head.size()));
  std::string row;
  for (int u = 1; u <= 500; ++u) {
    ASSERT_TRUE(std::getline(rows, row));
    const std::string name = "SNP" + std::to_string(u);
    ASSERT_EQ(row.size(), 25u) << row;
    EXPECT_EQ(row.substr(0, 18), "  " + name + std::string(16 - name.size(), ' '));
    const int count = std::stoi(row.substr(18, 7));
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 5000);
  }
  std::string rest((std::istreambuf_iterator<char>(rows)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, lines({" A TOTAL OF 500 SNPS HAVE BEEN SKIPPED", " DUE TO THEIR LOW MINOR ALLELE COUNTS."}) +
                      lines({" *** ERROR *** NO SNPS WERE ANALYZED BECAUSE THE MINOR ALLELE COUNT",
                             " AT EVERY SNP WAS TOO LOW.", terminated}));
  std::filesystem::remove_all(dir);
}

}  // namespace
