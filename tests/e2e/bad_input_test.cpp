// Runs of the parlix binary on bad input, one row per kind of fault: the run stops with a message
// on the terminal and in the output file, every input file is byte-identical afterwards, and a
// failed run leaves no new data file. The small study of each row is written by the test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

// A family study: one locus with alleles from the data, one variable.
const std::string family_def = "D1  1  0  0\n[VARIABLES]\nBMI\n";
const std::string family_ped = "F1 A . . M . 1/2 20.5\nF1 B . . F . 1/1 22.0\nF1 C A B M . 1/2 21.0\n";
const std::string family_run =
    "OPTION = 16\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"
    "NEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n";

// Eight unrelated persons with a trait, four SNPs (snp3 typed in half of them), the PLINK
// SNP-major layout: four persons to a byte from the lowest bits, 00 and 11 the homozygotes, 10
// the heterozygote, 01 missing.
std::string bed(const std::vector<std::vector<int>>& snps) {
  std::string bytes = {'\x6C', '\x1B', '\x01'};
  for (const std::vector<int>& genotypes : snps) {
    unsigned char byte = 0;
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
      const int code = genotypes[i] < 0 ? 1 : genotypes[i] == 0 ? 0 : genotypes[i] == 1 ? 2 : 3;
      byte |= static_cast<unsigned char>(code << (2 * (i % 4)));
      if (i % 4 == 3 || i + 1 == genotypes.size()) {
        bytes.push_back(static_cast<char>(byte));
        byte = 0;
      }
    }
  }
  return bytes;
}

const std::string snp_def = "[VARIABLES]\nBMI\n";
std::string snp_ped(bool traits) {
  const char* values[] = {"20.1", "25.3", "22.8", "30.2", "21.5", "27.9", "24.4", "29.0"};
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "p" + std::to_string(i) + " p" + std::to_string(i) + " . . F . " + (traits ? values[i] : ".") + "\n";
  return text;
}
const std::string snpdef =
    "    2.40  = FILE FORMAT VERSION NUMBER.\n       4  = NUMBER OF SNPS LISTED HERE.\n"
    "snp1 1 100 A G\nsnp2 1 200 C T\nsnp3 1 300 A C\nsnp4 1 400 G T\n";
const std::string snp_bed = bed({{0, 1, 1, 2, 0, 2, 1, 2},
                                 {1, 0, 0, 2, 1, 1, 0, 2},
                                 {0, -1, 1, -1, 2, -1, 1, -1},
                                 {2, 2, 1, 0, 2, 1, 1, 0}});
const std::string snp_run =
    "OPTION = 24\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nSNP_DEF_FILE = study.snp\n"
    "SNP_DATA_FILE = study.bed\nTRAIT = BMI, GRAND\nOUTPUT_FILE = run.out\nPLOT_FILE = run.csv\n";

// A Unix socket bound at `path`: a file that exists and holds nothing readable. The socket is
// bound by its name within its folder, since an address holds at most 107 characters and the
// scratch folders of a deep build tree can be longer.
int bind_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.filename().c_str());
  const fs::path old_directory = fs::current_path();
  fs::current_path(path.parent_path());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::current_path(old_directory);
  return fd;
}
int bound_socket = -1;

struct Row {
  std::string fault;
  std::map<std::string, std::string> files;  // the study, written into the folder (run.ctl included)
  int status;
  std::string terminal;                      // a text the terminal shows
  std::string output;                        // a text of the output file; "" when none is written
  std::vector<std::string> absent;           // files that the run leaves no trace of
  std::function<void(const fs::path&)> setup = nullptr;
  std::string control = "run.ctl";
  std::function<void(const fs::path&)> after = nullptr;  // further checks of the row
};

std::map<std::string, std::string> family(const std::string& run_extra, const std::string& ped = family_ped,
                                          const std::string& def = family_def) {
  return {{"study.def", def}, {"study.ped", ped}, {"run.ctl", family_run + run_extra}};
}

std::map<std::string, std::string> snps(const std::string& run_extra, bool traits = true) {
  return {{"study.def", snp_def},   {"study.ped", snp_ped(traits)}, {"study.snp", snpdef},
          {"study.bed", snp_bed},   {"run.ctl", snp_run + run_extra}};
}

const std::vector<std::string> family_outputs = {"run.out", "run.sum", "new.def", "new.ped"};
const std::vector<std::string> new_family_files = {"new.def", "new.ped"};

std::vector<Row> rows() {
  const std::string bom = "\xEF\xBB\xBF";
  return {
      {"output over input: the plot file is the pedigree file", snps("PLOT_FILE = study.ped\n"), 1,
       " THE FILE NAMED BY THE KEYWORD PLOT_FILE: study.ped\n"
       " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD PEDIGREE_FILE: study.ped\n PARLIX TERMINATED!\n",
       "", {"run.out", "run.sum", "run.csv"}},
      {"output over input: the output file is a hard link to the pedigree file", family("OUTPUT_FILE = hard.out\n"), 1,
       " THE FILE NAMED BY THE KEYWORD OUTPUT_FILE: hard.out\n"
       " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD PEDIGREE_FILE: study.ped\n",
       "", {"hard.sum", "new.def", "new.ped"}, [](const fs::path& d) { fs::create_hard_link(d / "study.ped", d / "hard.out"); }},
      {"two outputs named alike", family("NEW_PED_FILE = ./run.out\n"), 1,
       " THE FILE NAMED BY THE KEYWORD NEW_PED_FILE: ./run.out\n"
       " IS THE SAME FILE AS THE OUTPUT NAMED BY THE KEYWORD OUTPUT_FILE: run.out\n",
       "", family_outputs},
      {"a failed run leaves no new files", family("", family_ped + "F1 D A B Q . 1/1 19.0\n"), 1,
       " HAS ILLEGAL SEX CODE: Q\n", " HAS ILLEGAL SEX CODE: Q\n", new_family_files},
      {"without VERBOSE the terminal names the output file", family("VERBOSE = F\n", family_ped + "F1 D A B Q . 1/1 19.0\n"),
       1, "\n PARLIX TERMINATED! THE MESSAGES ARE IN THE OUTPUT FILE run.out\n", " HAS ILLEGAL SEX CODE: Q\n",
       new_family_files},
      {"a setting no run can honour", snps("MIN_SUCCESS_RATE_PER_SNP = 7\n"), 1,
       " ON LINE 10 THE VALUE 7 OF THE KEYWORD MIN_SUCCESS_RATE_PER_SNP\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1.\n", "",
       {"run.out", "run.csv"}},
      {"no person left", snps("", false), 1,
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n OF THE 8 PERSONS TYPED AT THE SNPS,\n"
       " 0 WERE DROPPED FOR LOW GENOTYPING SUCCESS RATES AND\n 8 FOR MISSING VALUES AT ALL QUANTITATIVE TRAITS.\n",
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n", {"run.csv"}},
      {"a pedigree line longer than MAX_LINE_LEN_PED",
       family("MAX_LINE_LEN_PED = 256\n", family_ped + "F1 D A B M . 1/1 19.0" + std::string(250, ' ') + "T2\n"), 1,
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n IS LONGER THAN 256 CHARACTERS.\n",
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n IS LONGER THAN 256 CHARACTERS.\n", new_family_files},
      {"a NUL byte in the pedigree file", family("", family_ped + std::string("F1 D A B M . 1/1 1\0", 20) + "9.0\n"), 1,
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n",
       " HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n", new_family_files},
      {"a directory given as the definition file", family("LOCUS_FILE = folder\n"), 1,
       " *** ERROR *** THE DEFINITION FILE folder\n IS A DIRECTORY.\n", " IS A DIRECTORY.\n", new_family_files,
       [](const fs::path& d) { fs::create_directory(d / "folder"); }},
      {"a pedigree file that exists but cannot be read", family("PEDIGREE_FILE = socket\n"), 1,
       " *** ERROR *** THE PEDIGREE FILE socket\n CANNOT BE READ.\n", " CANNOT BE READ.\n", new_family_files,
       [](const fs::path& d) { bound_socket = bind_socket(d / "socket"); }, "run.ctl",
       [](const fs::path&) { ::close(bound_socket); }},
      {"the pedigree file is /dev/zero", family("PEDIGREE_FILE = /dev/zero\n"), 1,
       " *** ERROR *** LINE 1 OF THE FILE /dev/zero\n IS LONGER THAN 16384 CHARACTERS.\n",
       " IS LONGER THAN 16384 CHARACTERS.\n", new_family_files},
      {"the definition file is /dev/zero, read through a scratch copy",
       family("LOCUS_FILE = /dev/zero\nSTANDARD_DATA_CHECKING = T\n"), 1,
       " *** ERROR *** IN THE DEFINITION FILE /dev/zero\n ON LINE 1: THE LINE IS LONGER THAN 16384 CHARACTERS.\n",
       " ON LINE 1: THE LINE IS LONGER THAN 16384 CHARACTERS.\n", new_family_files},
      {"the control file is /dev/zero", {}, 1,
       " *** ERROR *** LINE 1 OF THE FILE /dev/zero\n IS LONGER THAN 16384 CHARACTERS.\n\n PARLIX TERMINATED!\n", "", {},
       nullptr, "/dev/zero"},
      // Byte-order marks and CR-LF line ends in the control, definition and pedigree files change
      // nothing: the run succeeds.
      {"byte-order marks", {{"study.def", bom + family_def}, {"study.ped", bom + "! persons\r\n" + family_ped},
                            {"run.ctl", bom + "! the run\r\n" + family_run}},
       0, "", "", {}, nullptr, "run.ctl", [](const fs::path& d) {
         // One pedigree of three persons whose first name carries no mark.
         const std::string ped = slurp((d / "new.ped").string());
         EXPECT_TRUE(ped.starts_with("F1         ,      A ")) << ped;
         EXPECT_EQ(std::count(ped.begin(), ped.end(), '\n'), 3) << ped;
       }},
  };
}

struct BadInputTest : ScratchFolderTest {};

}  // namespace

TEST_F(BadInputTest, EveryFaultIsSeenAndNoInputChanges) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.fault);
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    for (const auto& [name, text] : row.files) std::ofstream(dir / name, std::ios::binary) << text;
    if (row.setup) row.setup(dir);
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) before[entry.path().filename().string()] = slurp(entry.path().string());

    const BinaryOutcome r = run_parlix(dir, row.control);
    EXPECT_EQ(r.status, row.status) << r.terminal;
    EXPECT_NE(r.terminal.find(row.terminal), std::string::npos) << r.terminal;
    if (!row.output.empty()) {
      EXPECT_NE(slurp((dir / "run.out").string()).find(row.output), std::string::npos);
    }
    for (const auto& [name, bytes] : before) EXPECT_EQ(slurp((dir / name).string()), bytes) << name << " changed";
    for (const std::string& name : row.absent) EXPECT_FALSE(fs::exists(dir / name)) << name << " is left";
    if (row.after) row.after(dir);
  }
}

// A run whose success-rate filter excludes a SNP: the SNP is no predictor, so neither the tables,
// their counts nor the plot file hold it.
TEST_F(BadInputTest, AnExcludedSnpIsNeitherTestedNorCounted) {
  for (const auto& [name, text] : snps("MIN_SUCCESS_RATE_PER_SNP = 0.9\n")) std::ofstream(dir / name, std::ios::binary) << text;
  const BinaryOutcome r = run_parlix(dir, "run.ctl");
  ASSERT_EQ(r.status, 0) << r.terminal;
  const std::string output = slurp((dir / "run.out").string());
  EXPECT_NE(output.find(" THE FOLLOWING SNPS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES."), std::string::npos);
  EXPECT_NE(output.find(" snp3    "), std::string::npos);
  const std::string summary = slurp((dir / "run.sum").string());
  EXPECT_NE(summary.find("   P-VALUES HAVE BEEN CALCULATED FOR 3 MARGINAL PREDICTORS."), std::string::npos) << summary;
  EXPECT_EQ(summary.find("snp3"), std::string::npos) << summary;
  const std::string plot = slurp((dir / "run.csv").string());
  EXPECT_NE(plot.find("snp1"), std::string::npos) << plot;
  EXPECT_EQ(plot.find("snp3"), std::string::npos) << plot;
}

// Every option that runs, each with a fault of its own: with VERBOSE on (the default) the error
// reaches the terminal as well as the output file, word for word.
TEST_F(BadInputTest, EveryOptionsErrorReachesTheTerminalAndTheOutputFile) {
  const std::string family_files = "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n";
  const std::string snp_files = family_files + "SNP_DEF_FILE = study.snp\nSNP_DATA_FILE = study.bed\n";
  const std::string new_files = "NEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n";
  const std::string new_snp_files = new_files + "NEW_SNP_DEF_FILE = new.snp\nNEW_SNP_DATA_FILE = new.bed\n";
  const auto family_study = [&](const std::string& control, const std::string& ped = family_ped) {
    return std::map<std::string, std::string>{{"study.def", family_def}, {"study.ped", ped}, {"run.ctl", control}};
  };
  const auto snp_study = [&](const std::string& control, const std::string& definitions = snpdef,
                             bool traits = true) {
    return std::map<std::string, std::string>{{"study.def", snp_def},
                                              {"study.ped", snp_ped(traits)},
                                              {"study.snp", definitions},
                                              {"study.bed", snp_bed},
                                              {"run.ctl", control}};
  };
  std::string x_linked = snpdef;
  x_linked.replace(x_linked.find("snp4 1"), 6, "snp4 X");
  const struct {
    int option;
    std::map<std::string, std::string> files;
    std::string error;  // lines of the error, from its head on
  } rows[] = {
      {7, family_study("OPTION = 7\n" + family_files),
       " *** ERROR *** FOR CASES AND CONTROLS, AFFECTION STATUS MUST BE DEFINED.\n"},
      {8, family_study("OPTION = 8\n" + family_files), " *** ERROR *** FOR NPL, AFFECTION STATUS MUST BE DEFINED.\n"},
      {9, family_study("OPTION = 9\nMODEL = 7\n" + family_files),
       " *** ERROR *** IMPROPER MODEL NUMBER FOR GENETIC EQUILIBRIUM OPTION.\n"},
      {10, family_study("OPTION = 10\nMODEL = 2\n" + family_files),
       " *** ERROR *** THERE MUST BE AT LEAST 2 MODEL LOCI FOR THIS ANALYSIS.\n"},
      {11, family_study("OPTION = 11\n" + family_files), " *** ERROR *** FOR TDT, AFFECTION STATUS MUST BE DEFINED.\n"},
      {15, family_study("OPTION = 15\nMODEL = 3\n" + family_files),
       " *** ERROR *** TO USE THE ETHNIC ADMIXTURE OPTION\n MORE THAN ONE POPULATION MUST BE DEFINED.\n"},
      {16, family_study("OPTION = 16\n" + family_files + new_files, family_ped + "F1 D A B Q . 1/1 19.0\n"),
       " HAS ILLEGAL SEX CODE: Q\n"},
      {18, family_study("OPTION = 18\nNUMBER_OF_MARKERS_INCLUDED = 1\n" + family_files + new_files),
       " *** ERROR *** FOR A SLIDING WINDOW OF SUPERLOCI,\n THE KEYWORD NUMBER_OF_MARKERS_INCLUDED MUST BE > 1.\n"},
      {20, family_study("OPTION = 20\n" + family_files),
       " *** ERROR *** NO PEDIGREE HAS A MEASURED TRAIT VALUE, SO THE MODEL CANNOT BE FITTED.\n"},
      {21, family_study("OPTION = 21\nMODEL = 1\n" + family_files + new_files),
       " *** ERROR *** FOR THIS MODEL OF PEDIGREE TRIMMING,\n AFFECTION STATUS MUST BE DEFINED.\n"},
      {23, snp_study("OPTION = 23\nMODEL = 2\n" + snp_files + new_snp_files, x_linked),
       " *** ERROR *** FOR THE GENOTYPE IMPUTATION ANALYSIS OPTION\n"
       " EITHER ALL SNPS MUST BE AUTOSOMAL OR ALL MUST BE X-LINKED.\n"},
      {24, snp_study("OPTION = 24\nMODEL = 1\nTRAIT = BMI, GRAND\nPLOT_FILE = run.csv\n" + snp_files, snpdef, false),
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n"},
      {25, family_study("OPTION = 25\n" + family_files + new_files, family_ped + "F1 D A B Q . 1/1 19.0\n"),
       " HAS ILLEGAL SEX CODE: Q\n"},
      {29, snp_study("OPTION = 29\nPLOT_FILE = run.csv\n" + snp_files),
       " *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF INDIVIDUAL PREDICTORS\n"
       " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT NAMED.\n"},
      {32, family_study("OPTION = 32\nMODEL = 1\n" + family_files + "NEW_PED_FILE = new.ped\n"),
       " *** ERROR *** FOR THIS MODEL OF PEDIGREE TRIMMING,\n AFFECTION STATUS MUST BE DEFINED.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("option " + std::to_string(row.option));
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    for (const auto& [name, text] : row.files) std::ofstream(dir / name, std::ios::binary) << text;
    const BinaryOutcome r = run_parlix(dir, "run.ctl", ErrorStream::Apart);
    const std::string output = slurp((dir / "run.out").string());
    EXPECT_EQ(r.status, 1) << r.terminal << r.errors;
    EXPECT_NE(output.find(row.error), std::string::npos) << output;
    EXPECT_NE((r.terminal + r.errors).find(row.error), std::string::npos) << r.terminal << r.errors;
  }
}
