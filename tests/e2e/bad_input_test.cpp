// Runs of the parlix binary on bad input, one row per kind of fault: the run stops with a message
// on the terminal and in the output file (or, where it can go on, says there what it could not
// do), every input file is byte-identical afterwards, and a failed run leaves no new data file.
// The small study of each row is written by the test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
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

// The SNP study with one of its files replaced.
std::map<std::string, std::string> snps_with(const std::string& run_extra, const std::string& name,
                                             const std::string& text) {
  std::map<std::string, std::string> files = snps(run_extra);
  files[name] = text;
  return files;
}

// The SNP study with the factor TYPED, NO for everybody, under another option.
std::map<std::string, std::string> untyped_snps(const std::string& option) {
  std::string ped;
  for (int i = 0; i < 8; ++i) ped += "p" + std::to_string(i) + " p" + std::to_string(i) + " . . F . NO 2" + std::to_string(i) + "\n";
  return {{"study.def", "[FACTORS]\nTYPED 2\nYES\nNO\n" + snp_def},
          {"study.ped", ped},
          {"study.snp", snpdef},
          {"study.bed", snp_bed},
          {"run.ctl", option +
                          "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nSNP_DEF_FILE = study.snp\n"
                          "SNP_DATA_FILE = study.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"
                          "OUTPUT_FILE = run.out\n"}};
}

// Option 29 on the SNP study whose persons p1, p3, p5 and p7 are marked as not typed at the SNPs,
// with the .bed of all eight.
std::map<std::string, std::string> half_typed_study() {
  const char* values[] = {"20.1", "25.3", "22.8", "30.2", "21.5", "27.9", "24.4", "29.0"};
  std::string ped;
  for (int i = 0; i < 8; ++i)
    ped += "p" + std::to_string(i) + " p" + std::to_string(i) + " . . F . " + (i % 2 == 0 ? "YES " : "NO ") + values[i] +
           "\n";
  return {{"study.def", "[FACTORS]\nTYPED 2\nYES\nNO\n" + snp_def},
          {"study.ped", ped},
          {"study.snp", snpdef},
          {"study.bed", snp_bed},
          {"run.ctl", "OPTION = 29\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                      "SNP_DEF_FILE = study.snp\nSNP_DATA_FILE = study.bed\nSNPS_TYPED_FACTOR = TYPED\n"
                      "SNPS_TYPED_DESIGNATOR = YES\nTRAIT = BMI, GRAND\nOUTPUT_FILE = run.out\nPLOT_FILE = run.csv\n"}};
}

// The totals of a .bed that does not fit the SNP study of eight persons, and the persons it must hold.
std::string bed_totals(int snps, int bytes) {
  return " TOTAL SNPS:          " + std::to_string(snps) + "\n TOTAL INDIVIDUALS:     8\n THUS, TOTAL BYTES:           " +
         std::to_string(bytes) + "\n THE FILE HOLDS EVERY PERSON OF THE PEDIGREE FILE, IN ITS ORDER.\n";
}
const std::string too_little = " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:\n";
const std::string too_much = " SEEMS TO CONTAIN TOO MUCH DATA. IT SHOULD CONTAIN:\n";
const std::string nobody_typed =
    " *** ERROR *** NO PERSON IS TYPED AT THE SNPS OF THE SNP DATA FILE study.bed\n"
    " THE FILE HOLDS THE PERSONS WHOSE FACTOR TYPED IS YES\n"
    " (SNPS_TYPED_FACTOR AND SNPS_TYPED_DESIGNATOR), IN PEDIGREE-FILE ORDER.\n THE PEDIGREE FILE HAS NO SUCH PERSON.\n";

// Two mapped loci of one chromosome, so that every interval gets POINTS_PER_INTERVAL points.
std::map<std::string, std::string> mapped_family(const std::string& run_extra) {
  return {{"study.def", "D1  1  0  0\nD2  1  0  0\n"},
          {"study.ped", "F1 A . . M . 1/2 1/1\nF1 B . . F . 1/1 1/2\nF1 C A B M . 1/2 1/2\n"},
          {"study.map", "D1 1 10.0\nD2 1 20.0\n"},
          {"run.ctl", family_run + "MAP_FILE = study.map\n" + run_extra}};
}

// Option 23 (genotype mode) on the SNP study, whose snp3 lacks half its genotypes.
std::map<std::string, std::string> imputation(const std::string& run_extra) {
  std::map<std::string, std::string> files = snps("");
  files["run.ctl"] =
      "OPTION = 23\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nSNP_DEF_FILE = study.snp\n"
      "SNP_DATA_FILE = study.bed\nOUTPUT_FILE = run.out\nNEW_SNP_DEF_FILE = new.snp\nNEW_SNP_DATA_FILE = new.bed\n"
      "NEW_SNP_PHASE_FILE = new.phase\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n" + run_extra;
  return files;
}

const std::vector<std::string> family_outputs = {"run.out", "run.sum", "new.def", "new.ped"};
const std::vector<std::string> new_family_files = {"new.def", "new.ped"};

// The family study with one more file, or one file replaced.
std::map<std::string, std::string> with_file(std::map<std::string, std::string> files, const std::string& name,
                                             const std::string& text) {
  files[name] = text;
  return files;
}

// A trio with an affection factor, for the analyses of affected persons (option 8 or 11).
std::map<std::string, std::string> affection(int option, const std::string& designator) {
  return {{"study.def", "D1  1  0  0\n[FACTORS]\nSTATUS 0\n"},
          {"study.ped", "F1 A . . M . 1/2 1\nF1 B . . F . 1/1 1\nF1 C A B M . 1/2 2\n"},
          {"run.ctl", "OPTION = " + std::to_string(option) +
                          "\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"
                          "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = " + designator + "\n"}};
}

// Unrelated cases and controls typed at G1 only, for option 7 on the windows of MODEL_LOCI.
std::map<std::string, std::string> cases_and_controls(const std::string& model_loci) {
  return {{"study.def", "G1 1 2 0\n1\n2\nG2 1 2 0\n1\n2\n[FACTORS]\nAFF 2\nCONTROL\nCASE\n"},
          {"study.ped", "U1 A . . M . 1/2 . CASE\nU2 B . . F . 1/1 . CASE\nU3 C . . M . 2/2 . CONTROL\n"
                        "U4 D . . F . 1/2 . CONTROL\n"},
          {"run.ctl", "OPTION = 7\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                      "AFFECTED_LOCUS_OR_FACTOR = AFF\nSAMPLES = 100\nOUTPUT_FILE = run.out\nMODEL_LOCI = " +
                          model_loci + "\n"}};
}

// A trio whose father alone is heterozygous, at D1; at D2 both parents are homozygous, so no parent
// transmits an allele there.
std::map<std::string, std::string> trio_without_transmissions_at_d2(const std::string& run_extra) {
  return {{"study.def", "D1  1  0  0\nD2  1  0  0\n[FACTORS]\nSTATUS 0\n"},
          {"study.ped", "F1 A . . M . 1/2 1/1 1\nF1 B . . F . 1/1 2/2 1\nF1 C A B M . 1/2 1/2 2\n"},
          {"run.ctl", "OPTION = 11\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                      "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = 2\nSAMPLES = 200\nOUTPUT_FILE = run.out\n" +
                          run_extra}};
}

// The number of times `text` occurs in the file.
int occurrences(const fs::path& file, const std::string& text) {
  const std::string content = slurp(file.string());
  int n = 0;
  for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++n;
  return n;
}

// The family study under the option's lines, with one trait and a class of two factors.
std::map<std::string, std::string> two_factor_class(const std::string& option) {
  return {{"study.def", family_def},
          {"study.ped", family_ped},
          {"run.ctl", option + "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"
                               "TRAIT = BMI\nCOVARIANCE_CLASS = ADDITIVE, 2\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"}};
}

// One error and one termination line in the output file.
void said_once(const fs::path& d) {
  EXPECT_EQ(occurrences(d / "run.out", " *** ERROR *** "), 1) << slurp((d / "run.out").string());
  EXPECT_EQ(occurrences(d / "run.out", " PARLIX TERMINATED!"), 1);
}

// One error in the output file: the QTL scan stops after a message of its allele-count reader
// without a termination line.
void one_error(const fs::path& d) {
  EXPECT_EQ(occurrences(d / "run.out", " *** ERROR *** "), 1) << slurp((d / "run.out").string());
}

// Option 31 on the family study with a QTL class, whose coefficients at the one map point (D1) the
// kinship-coefficient file gives; it names the map-position file study.pos.
std::map<std::string, std::string> qtl_class(const std::string& coefficients, const std::string& positions) {
  return {{"study.def", family_def},
          {"study.ped", family_ped},
          {"study.ikef", coefficients},
          {"study.pos", positions},
          {"run.ctl", "OPTION = 31\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"
                      "TRAIT = BMI\nCOVARIANCE_CLASS = QTL\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"
                      "COEFFICIENT_FILE = study.ikef\nMODEL_LOCI = D1\n"}};
}
const std::string coefficients =
    "IKEFversion1.1.1\nstudy.pos\nF1 A A 1 1 1 0 1 0.5\nF1 B A 2 1 1 0 1 0\nF1 B B 2 2 1 0 1 0.5\n"
    "F1 C A 3 1 1 0 1 0.25\nF1 C B 3 2 1 0 1 0.25\nF1 C C 3 3 1 0 1 0.5\n";
const std::string positions = "1 CHR1 D1 0.0 0.0 0.0\n";

// Option 20 on the family study with the allele counts of D1 from an allele-count file, whose
// allele-key file is study.key.
std::map<std::string, std::string> allele_counts(const std::string& counts, const std::string& key) {
  return {{"study.def", family_def},
          {"study.ped", family_ped},
          {"study.aef", counts},
          {"study.key", key},
          {"run.ctl", "OPTION = 20\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                      "OUTPUT_FILE = run.out\nTRAIT = BMI, GRAND\nALLELE_COUNT_FILE = study.aef\n"}};
}
// Option 28 on the nuclear families of the simulation tests, with the simulation input file
// nuclear.par given.
std::map<std::string, std::string> simulation_input(const std::string& parameters) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/trait_simulation/";
  return {{"nuclear.def", slurp(data + "nuclear.def")},
          {"nuclear.ped", slurp(data + "nuclear.ped")},
          {"nuclear.par", parameters},
          {"run.ctl", "OPTION = 28\nMODEL = 2\nLOCUS_FILE = nuclear.def\nPEDIGREE_FILE = nuclear.ped\n"
                      "OUTPUT_FILE = run.out\nNEW_PED_FILE = sim.ped\nSIMULATION_FILE = nuclear.par\n"
                      "MAJOR_LOCUS_NAME = MAJ\nTRAIT = Y, GRAND, X\nCOVARIANCE_CLASS = ADDITIVE\n"
                      "COVARIANCE_CLASS = ENVIRONMENTAL\n"}};
}

const std::string counts = "AEFversion1.2.1\nstudy.key\nF1 A D1 1 1\nF1 B D1 2 0\nF1 C D1 1 1\n";
const std::string allele_key = "D1 0.0 2 1 2\n";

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
      // The size of the .bed is checked whatever range of SNPs is read, and a size that does not
      // fit names the persons the file must hold against those its size holds.
      {"a .bed one byte short, with LAST_INCLUDED_SNP",
       snps_with("LAST_INCLUDED_SNP = 2\n", "study.bed", snp_bed.substr(0, snp_bed.size() - 1)), 1,
       too_little + bed_totals(4, 11) +
           " ITS 10 BYTES ARE NOT 3 HEADER BYTES AND 4 SNPS OF EQUAL SIZE; 8 PERSONS ARE TYPED AT THE SNPS.\n",
       " ITS 10 BYTES ARE NOT 3 HEADER BYTES AND 4 SNPS OF EQUAL SIZE;", {"run.csv"}},
      {"a .bed seven bytes too long, with FIRST_INCLUDED_SNP",
       snps_with("FIRST_INCLUDED_SNP = 2\nLAST_INCLUDED_SNP = 3\n", "study.bed", snp_bed + std::string(7, '\0')), 1,
       too_much + bed_totals(4, 11) +
           " ITS 18 BYTES ARE NOT 3 HEADER BYTES AND 4 SNPS OF EQUAL SIZE; 8 PERSONS ARE TYPED AT THE SNPS.\n",
       too_much, {"run.csv"}},
      {"a SNP definition file with one SNP more than the .bed",
       snps_with("LAST_INCLUDED_SNP = 4\n", "study.snp",
                 "    2.40  = FILE FORMAT VERSION NUMBER.\n       5  = NUMBER OF SNPS LISTED HERE.\n"
                 "snp1 1 100 A G\nsnp2 1 200 C T\nsnp3 1 300 A C\nsnp4 1 400 G T\nsnp5 1 500 A G\n"),
       1,
       too_little + bed_totals(5, 13) +
           " ITS 11 BYTES ARE NOT 3 HEADER BYTES AND 5 SNPS OF EQUAL SIZE; 8 PERSONS ARE TYPED AT THE SNPS.\n",
       too_little, {"run.csv"}},
      {"a .bed made for four persons",
       snps_with("", "study.bed", bed({{0, 1, 1, 2}, {1, 0, 0, 2}, {0, -1, 1, -1}, {2, 2, 1, 0}})), 1,
       too_little + bed_totals(4, 11) + " ITS 7 BYTES HOLD 4 SNPS OF 1 TO 4 PERSONS; 8 PERSONS ARE TYPED AT THE SNPS.\n",
       " ITS 7 BYTES HOLD 4 SNPS OF 1 TO 4 PERSONS; 8 PERSONS ARE TYPED AT THE SNPS.\n", {"run.csv"}},
      // A .bed written for every person of the pedigree file, though half of them are marked as
      // not typed at the SNPs (as a converted PLINK study whose untyped persons were marked so).
      {"option 29 on a .bed that also holds the persons not typed at the SNPs", half_typed_study(), 1,
       too_much +
           " TOTAL SNPS:          4\n TOTAL INDIVIDUALS:     4\n THUS, TOTAL BYTES:            7\n"
           " THE FILE HOLDS THE PERSONS WHOSE FACTOR TYPED IS YES\n"
           " (SNPS_TYPED_FACTOR AND SNPS_TYPED_DESIGNATOR), IN PEDIGREE-FILE ORDER.\n"
           " ITS 11 BYTES HOLD 4 SNPS OF 5 TO 8 PERSONS; 4 PERSONS ARE TYPED AT THE SNPS.\n"
           " IT SEEMS TO HOLD ALL 8 PERSONS OF THE PEDIGREE FILE; IT MUST HOLD ONLY THE 4 TYPED AT THE SNPS.\n",
       " IT SEEMS TO HOLD ALL 8 PERSONS OF THE PEDIGREE FILE; IT MUST HOLD ONLY THE 4 TYPED AT THE SNPS.\n",
       {"run.csv"}},
      {"a retained SNP outside the SNPs read", snps("RETAINED_PREDICTOR = snp4\nLAST_INCLUDED_SNP = 3\n"), 1,
       " THE SNP snp4 OF THE KEYWORD RETAINED_PREDICTOR IS OUTSIDE THE SNPS READ,\n"
       " FIRST_INCLUDED_SNP = 1 TO LAST_INCLUDED_SNP = 3.\n",
       " IS OUTSIDE THE SNPS READ,\n", {"run.csv"}},
      // Messages that name the cause.
      {"nobody typed at the SNPs, option 10", untyped_snps("OPTION = 10\nMODEL = 1\n"), 1, nobody_typed, nobody_typed, {}},
      {"nobody typed at the SNPs, option 23",
       untyped_snps("OPTION = 23\nMODEL = 2\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n"
                    "NEW_SNP_DEF_FILE = new.snpdef\nNEW_SNP_DATA_FILE = new.bed\n"),
       1, nobody_typed, nobody_typed, {"new.def", "new.ped", "new.snpdef", "new.bed"}},
      // Option 24 reads the child of a person it drops as a founder, but not a child naming nobody.
      {"option 24: a parent neither in the file nor dropped",
       {{"study.def", "[FACTORS]\nTYPED 2\nYES\nNO\n" + snp_def},
        {"study.ped", "F D . . M . NO .\nF M . . F . YES 20.1\nF K D M F . YES 25.3\nF K2 Z M M . YES 22.8\n"
                      "p3 p3 . . F . YES 30.2\np4 p4 . . F . YES 21.5\np5 p5 . . F . YES 27.9\n"
                      "p6 p6 . . F . YES 24.4\np7 p7 . . F . YES 29.0\n"},
        {"study.snp", snpdef}, {"study.bed", snp_bed},
        {"run.ctl", snp_run + "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"}},
       1, " *** ERROR *** PARENT NUMBER 1 OF INDIVIDUAL NAMED K2\n",
       " *** ERROR *** PARENT NUMBER 1 OF INDIVIDUAL NAMED K2\n", {"run.csv"}},
      {"option 29 with every trait value missing",
       {{"study.def", snp_def}, {"study.ped", snp_ped(false)}, {"study.snp", snpdef}, {"study.bed", snp_bed},
        {"run.ctl", "OPTION = 29\nMODEL = 1\n" + snp_run.substr(snp_run.find("LOCUS_FILE"))}},
       1,
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n OF THE 8 PERSONS TYPED AT THE SNPS,\n"
       " 0 WERE DROPPED FOR LOW GENOTYPING SUCCESS RATES AND\n 8 FOR MISSING VALUES AT ALL QUANTITATIVE TRAITS.\n",
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n", {"run.csv"}},
      {"no person left", snps("", false), 1,
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n OF THE 8 PERSONS TYPED AT THE SNPS,\n"
       " 0 WERE DROPPED FOR LOW GENOTYPING SUCCESS RATES AND\n 8 FOR MISSING VALUES AT ALL QUANTITATIVE TRAITS.\n",
       " *** ERROR *** NO PERSON IS LEFT TO ANALYZE.\n", {"run.csv"}},
      {"a pedigree line longer than MAX_LINE_LEN_PED",
       family("MAX_LINE_LEN_PED = 256\n", family_ped + "F1 D A B M . 1/1 19.0" + std::string(250, ' ') + "T2\n"), 1,
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n IS LONGER THAN 256 CHARACTERS.\n",
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n IS LONGER THAN 256 CHARACTERS.\n", new_family_files, nullptr,
       "run.ctl", said_once},
      {"a NUL byte in the pedigree file", family("", family_ped + std::string("F1 D A B M . 1/1 1\0", 20) + "9.0\n"), 1,
       " *** ERROR *** LINE 4 OF THE FILE study.ped\n HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n",
       " HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n", new_family_files, nullptr, "run.ctl", said_once},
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
      {"a SNP phase file that is named but missing, for unphased data", snps("SNP_PHASE_FILE = absent.phase\n"), 1,
       " *** ERROR *** THE SNP PHASE FILE absent.phase\n DOES NOT EXIST OR IS EMPTY.\n",
       " *** ERROR *** THE SNP PHASE FILE absent.phase\n DOES NOT EXIST OR IS EMPTY.\n", {"run.csv"}},
      {"a map-file line longer than 256 characters",
       with_file(family("MAP_FILE = study.map\n"), "study.map", "D1 1 10.5 ! " + std::string(290, 'x') + "\n"), 1,
       " *** ERROR *** IN THE MAP FILE study.map\n ON LINE 1: THE LINE IS LONGER THAN 256 CHARACTERS.\n",
       " ON LINE 1: THE LINE IS LONGER THAN 256 CHARACTERS.\n", new_family_files},
      {"an affection designator that matches nobody, NPL", affection(8, "9"), 1,
       " *** ERROR *** NO PERSON IS AFFECTED: THE AFFECTED DESIGNATOR 9 MATCHES NOBODY\n"
       " AT THE AFFECTED LOCUS OR FACTOR STATUS.\n",
       " *** ERROR *** NO PERSON IS AFFECTED: THE AFFECTED DESIGNATOR 9 MATCHES NOBODY\n", {}},
      {"an affection designator that matches nobody, TDT", affection(11, "9"), 1,
       " *** ERROR *** NO PERSON IS AFFECTED: THE AFFECTED DESIGNATOR 9 MATCHES NOBODY\n"
       " AT THE AFFECTED LOCUS OR FACTOR STATUS.\n",
       " *** ERROR *** NO PERSON IS AFFECTED: THE AFFECTED DESIGNATOR 9 MATCHES NOBODY\n", {}},
      // Two person lines with values past the last variable: one warning that counts them.
      {"pedigree lines with more values than the variables take",
       family("", family_ped + "F1 D A B M . 1/1 19.0 77 88\nF1 E A B F . 1/1 19.5 5\n"), 0,
       " *** WARNING *** 2 LINES OF THE PEDIGREE FILE study.ped\n",
       " *** WARNING *** 2 LINES OF THE PEDIGREE FILE study.ped\n"
       " HOLD MORE VALUES THAN THE DEFINED LOCI, FACTORS AND VARIABLES TAKE; THE FIRST IS LINE 4,\n"
       " WITH 10 VALUES WHERE 8 ARE READ. THE OTHERS ARE IGNORED.\n",
       {}, nullptr, "run.ctl",
       [](const fs::path& d) { EXPECT_EQ(occurrences(d / "run.out", "HOLD MORE VALUES"), 1); }},
      {"a POPULATION_FACTOR that names no factor",
       family("POPULATION_FACTOR = ETHNIC\n", family_ped,
              "D1 1 2 0\n1 0.5 0.4 0.3\n2 0.5 0.6 0.7\n[VARIABLES]\nBMI\n"),
       1,
       " *** ERROR *** IN THE DEFINITION FILE study.def\n THE POPULATION_FACTOR ETHNIC NAMES NO FACTOR OF THE FILE.\n",
       "", new_family_files, nullptr, "run.ctl",
       [](const fs::path& d) { EXPECT_EQ(occurrences(d / "run.out", "FREQUENCIES;"), 0); }},
      {"a SNP definition file of 0 SNPs",
       with_file(snps(""), "study.snp", "    2.40  = FILE FORMAT VERSION NUMBER.\n       0  = NUMBER OF SNPS.\n"), 1,
       " *** ERROR *** IN THE SNP DEFINITION FILE study.snp\n"
       " ON LINE 2: THE NUMBER OF SNPS IS 0; THE FILE MUST LIST AT LEAST ONE SNP.\n",
       "", {"run.csv"}},
      {"admixture by EM with unknown allele frequencies",
       {{"study.def", "M1 1 2 0\n1 . .\n2 . .\nM2 1 2 0\n1 0.9 0.1\n2 0.1 0.9\n[FACTORS]\nPOP 2\nEU\nAF\n"},
        {"study.ped", "F1 A . . M . 1/2 1/1 EU\nF2 B . . F . 1/1 2/2 .\nF3 C . . F . 2/2 1/2 AF\n"},
        {"run.ctl", "OPTION = 15\nMODEL = 2\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"
                    "POPULATION_FACTOR = POP\n"}},
       0, " *** WARNING *** THE ALLELE FREQUENCIES OF 1 MARKERS ARE UNKNOWN IN SOME POPULATION:\n M1\n",
       " *** WARNING *** THE ALLELE FREQUENCIES OF 1 MARKERS ARE UNKNOWN IN SOME POPULATION:\n M1\n"
       " THIS MODEL DOES NOT ESTIMATE THEM: THERE EVERY ALLELE COUNTS AS EQUALLY FREQUENT.\n",
       {}},
      {"a keyword that sizes arrays beyond its range", mapped_family("POINTS_PER_INTERVAL = 2000000000\n"), 1,
       " ON LINE 8 THE VALUE 2000000000 OF THE KEYWORD POINTS_PER_INTERVAL\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1000.\n",
       "", family_outputs},
      {"a flank beyond its range", imputation("FLANKING_SNPS = 2000000000\n"), 1,
       " ON LINE 13 THE VALUE 2000000000 OF THE KEYWORD FLANKING_SNPS\n IS OUTSIDE THE ALLOWED RANGE: 0 TO 1000000000.\n",
       "", {"run.out", "new.snp", "new.bed", "new.phase"}},
      // A flank wider than the SNPs read is cut to them: the run imputes as with the widest window
      // that holds every SNP (three SNPs on each side of four).
      {"a flank of a billion SNPs", imputation("FLANKING_SNPS = 1000000000\n"), 0, "", "", {}, nullptr, "run.ctl",
       [](const fs::path& d) {
         const std::string imputed = slurp((d / "new.bed").string());
         std::ofstream(d / "run.ctl") << imputation("FLANKING_SNPS = 3\n").at("run.ctl");
         const BinaryOutcome widest = run_parlix(d, "run.ctl");
         ASSERT_EQ(widest.status, 0) << widest.terminal;
         EXPECT_EQ(imputed, slurp((d / "new.bed").string()));
         EXPECT_NE(imputed, snp_bed);
       }},
      // Runs that can test nothing, or not everything, say so on the terminal even without VERBOSE.
      {"option 31 without a trait",
       {{"study.def", family_def},
        {"study.ped", family_ped},
        {"run.ctl", "OPTION = 31\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nOUTPUT_FILE = run.out\n"}},
       1, " *** ERROR *** NO TRAIT WAS NAMED: THE USER MODEL FIT NEEDS AT LEAST ONE TRAIT LINE.\n PARLIX TERMINATED!\n",
       " *** ERROR *** NO TRAIT WAS NAMED: THE USER MODEL FIT NEEDS AT LEAST ONE TRAIT LINE.\n", {}},
      // A model that cannot be set up says why once, and the run ends once.
      {"option 31 with a class of two factors on one trait", two_factor_class("OPTION = 31\n"), 1,
       " *** ERROR *** THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:\n",
       " *** ERROR *** THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:\n"
       " THE COVARIANCE CLASS ADDITIVE HAS 2 FACTORS, WHICH DOES NOT FIT 1 TRAITS.\n PARLIX TERMINATED!\n",
       {}, nullptr, "run.ctl", said_once},
      {"option 20 with a class of two factors on one trait", two_factor_class("OPTION = 20\nMODEL = 1\n"), 1,
       " *** ERROR *** THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:\n",
       " *** ERROR *** THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:\n", {}, nullptr, "run.ctl", said_once},
      {"option 7 where nobody is typed at the window", cases_and_controls("G2"), 1,
       " *** ERROR *** NO WINDOW COULD BE TESTED: IN EVERY WINDOW NOBODY OF ONE\n LABEL OR OF BOTH IS TYPED AT EVERY LOCUS.\n\n"
       " PARLIX TERMINATED! THE MESSAGES ARE IN THE OUTPUT FILE run.out\n",
       " NO COMPLETE HAPLOTYPE OR PHENOTYPE FOR WINDOW NUMBER    1.\n\n"
       " *** ERROR *** NO WINDOW COULD BE TESTED: IN EVERY WINDOW NOBODY OF ONE\n LABEL OR OF BOTH IS TYPED AT EVERY LOCUS.\n"
       " PARLIX TERMINATED!\n",
       {}},
      {"option 7 where nobody is typed at one of two windows", cases_and_controls("G1, G2"), 0,
       " NOTE: 1 OF 2 WINDOWS COULD NOT BE TESTED: NOBODY OF ONE LABEL OR OF\n"
       " BOTH IS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM.\n",
       " NO COMPLETE HAPLOTYPE OR PHENOTYPE FOR WINDOW NUMBER    2.\n", {}, nullptr, "run.ctl",
       [](const fs::path& d) { EXPECT_EQ(occurrences(d / "run.sum", "LOCUS NAME"), 1); }},
      // Without a transmission a locus has no p-value: NA in the summary, no resamples in the output.
      {"option 11 at a locus without transmissions", trio_without_transmissions_at_d2("GENDER_NEUTRAL = YES\n"), 0,
       " NOTE: NO PARENT TRANSMITTED AN ALLELE AT 1 LOCUS:\n NOTHING COULD BE TESTED THERE (NA IN THE SUMMARY FILE).\n",
       " RESULTS FOR LOCUS D2:\n\n ALLELE NUMBER   1   2\n\n PASSED          0   0\n NOT PASSED      0   0\n\n"
       " NO PARENT TRANSMITTED AN ALLELE HERE: THE LOCUS IS NOT TESTED.\n",
       {}, nullptr, "run.ctl",
       [](const fs::path& d) {
         EXPECT_EQ(occurrences(d / "run.sum", "\n D2               NA         NA\n"), 1);
         EXPECT_EQ(occurrences(d / "run.out", " RESAMPLES."), 2);  // D1's two p-values
       }},
      {"option 11 in two rounds", trio_without_transmissions_at_d2(""), 0,
       " NOTE: NO PARENT TRANSMITTED AN ALLELE AT 2 LOCI IN THE MATERNAL ROUND:\n"
       " NOTHING COULD BE TESTED THERE (NA IN THE SUMMARY FILE).\n\n"
       " NOTE: NO PARENT TRANSMITTED AN ALLELE AT 1 LOCUS IN THE PATERNAL ROUND:\n",
       "", {}, nullptr, "run.ctl",
       [](const fs::path& d) { EXPECT_EQ(occurrences(d / "run.sum", "               NA         NA\n"), 3); }},
      // A byte-order mark past the start of a file, as two marked files joined with cat leave one,
      // would be part of a name (a family split in two, a locus no line names): each reader
      // refuses the line, naming it, and says nothing of the lines the mark hid (the end of the run
      // follows at once).
      {"a byte-order mark inside the pedigree file",
       family("", bom + "F1 A . . M . 1/2 20.5\n" + bom + "F1 B . . F . 1/1 22.0\nF1 C A B M . 1/2 21.0\n"), 1,
       " *** ERROR *** LINE 2 OF THE FILE study.ped\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n",
       " HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n", new_family_files, nullptr, "run.ctl",
       said_once},
      {"a byte-order mark inside the definition file", family("", family_ped, bom + "D1  1  0  0\n" + bom + "[VARIABLES]\nBMI\n"),
       1, "study.def\n ON LINE 2: THE LINE HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD.\n", "",
       new_family_files},
      {"a byte-order mark inside a locus's allele lines",
       family("", family_ped, bom + "D1  1  2  0\n1 0.5\n" + bom + "2 0.5\n[VARIABLES]\nBMI\n"), 1,
       "study.def\n ON LINE 3: THE LINE HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD.\n\n"
       " PARLIX TERMINATED!\n",
       "", new_family_files},
      {"a byte-order mark inside the SNP definition file",
       snps_with("", "study.snp", bom + snpdef.substr(0, snpdef.find("snp3")) + bom + snpdef.substr(snpdef.find("snp3"))),
       1, "study.snp\n ON LINE 5: THE LINE HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD.\n\n"
       " PARLIX TERMINATED!\n", "", {"run.csv"}},
      {"a byte-order mark inside the map file",
       with_file(mapped_family(""), "study.map", bom + "D1 1 10.0\n" + bom + "D2 1 20.0\n"), 1,
       "study.map\n ON LINE 2: THE LINE HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD.\n\n"
       " PARLIX TERMINATED!\n", "", new_family_files},
      {"a byte-order mark inside the variable file",
       with_file(family("VARIABLE_FILE = study.var\n", family_ped, "D1  1  0  0\n"), "study.var",
                 bom + "BMI\n" + bom + "AGE\n"),
       1,
       " *** ERROR *** LINE 2 OF THE FILE study.var\n"
       " HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
       " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n\n PARLIX TERMINATED!\n",
       "", new_family_files},
      // The readers of the auxiliary files stop at such a line too: its message is the only one,
      // with no "system error" of a read and no count or name that cannot be read after it.
      {"a byte-order mark inside the penetrance file",
       with_file(family("PENETRANCE_FILE = study.pen\n"), "study.pen", "F1 A D1 1/2 0.5\n" + bom + "F1 B D1 1/1 0.5\n"),
       1,
       " *** ERROR *** LINE 2 OF THE FILE study.pen\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
       " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n\n PARLIX TERMINATED!\n",
       "", new_family_files, nullptr, "run.ctl", said_once},
      {"a line too long in the kinship-coefficient file",
       qtl_class(coefficients.substr(0, coefficients.find("F1 B B")) + "F1 B B 2 2 1 0 1 0.5 ! " + std::string(300, '-') +
                     "\n" + coefficients.substr(coefficients.find("F1 C A")),
                 positions),
       1, " *** ERROR *** LINE 5 OF THE FILE study.ikef\n IS LONGER THAN 256 CHARACTERS.\n PARLIX TERMINATED!\n", "", {},
       nullptr, "run.ctl", said_once},
      {"a byte-order mark inside the map-position file",
       qtl_class(coefficients, positions + bom + "2 CHR1 D2 0.0 0.0 0.0\n"), 1,
       " *** ERROR *** LINE 2 OF THE FILE study.pos\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
       " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n PARLIX TERMINATED!\n",
       "", {}, nullptr, "run.ctl", said_once},
      {"a NUL byte in the allele-count file",
       allele_counts("AEFversion1.2.1\nstudy.key\nF1 A D1 1 1\nF1 B D1 2" + std::string(1, '\0') + "0\nF1 C D1 1 1\n",
                     allele_key),
       1, " *** ERROR *** LINE 4 OF THE FILE study.aef\n HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE.\n", "", {}, nullptr,
       "run.ctl", one_error},
      {"a byte-order mark inside the allele-key file", allele_counts(counts, allele_key + bom + "D2 0.0 2 1 2\n"), 1,
       " *** ERROR *** LINE 2 OF THE FILE study.key\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n",
       "", {}, nullptr, "run.ctl", one_error},
      {"a byte-order mark inside the simulation input file",
       simulation_input("2\n" + bom + "Y GRAND 10.0\nY X 0.5\n0\n2\nADDITIVE Y Y 2.0\nENVIRONMENTAL Y Y 1.0\n"), 1,
       " PARLIX TERMINATED!",
       " *** ERROR *** LINE 2 OF THE FILE nuclear.par\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n"
       " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE).\n\n PARLIX TERMINATED!\n",
       {"sim.ped"}, nullptr, "run.ctl", said_once},
      {"a byte-order mark inside the control file", family(bom + "VERBOSE = 1\n"), 1,
       " *** ERROR *** LINE 7 OF THE FILE run.ctl\n HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD\n",
       "", {"run.out", "new.def", "new.ped"}},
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

// Every option that reads binary SNPs, run with FIRST_INCLUDED_SNP and LAST_INCLUDED_SNP leaving
// SNPs out at both ends: the run ends normally, no SNP outside the range appears in any file it
// writes, and the files compared are byte-identical to those of a run on the same study cut to
// the range (its .bed blocks and SNP definition lines). The pedigree GWAS study has 1,200 SNPs
// (101 to 1000 kept, its SNP sets G1 and G3 reaching outside); the strain panel 40 (11 to 30).
namespace {

struct RangeStudy {
  std::string folder;  // under tests/data
  std::string stem;    // stem.def, stem.ped, stem.snpdef, stem.bed
  int snps, first, last;
  std::string files;  // the control-file lines naming the study
};

const RangeStudy gwas_study{"ped_gwas_range", "ped", 1200, 101, 1000,
                            "LOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\n"
                            "SNP_DATA_FILE = ped.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"};
const RangeStudy strain_study{"strain_scan", "strains", 40, 11, 30,
                              "LOCUS_FILE = strains.def\nPEDIGREE_FILE = strains.ped\n"
                              "SNP_DEF_FILE = strains.snpdef\nSNP_DATA_FILE = strains.bed\n"};

// The study of `s` cut to its range, written into `dir` under the study's names.
void write_cut_study(const RangeStudy& s, const fs::path& dir) {
  const std::string from = std::string(PARLIX_TEST_DATA) + "/" + s.folder + "/" + s.stem;
  const std::string bed = slurp(from + ".bed");
  const std::size_t block = (bed.size() - 3) / s.snps;
  ASSERT_EQ(bed.size(), 3 + block * s.snps);
  std::ofstream(dir / (s.stem + ".bed"), std::ios::binary)
      << bed.substr(0, 3) + bed.substr(3 + (s.first - 1) * block, (s.last - s.first + 1) * block);
  std::istringstream in(slurp(from + ".snpdef"));
  std::string line;
  std::getline(in, line);
  std::string cut = line + "\n" + std::to_string(s.last - s.first + 1) + "  = NUMBER OF SNPS LISTED HERE.\n";
  std::getline(in, line);
  for (int k = 1; std::getline(in, line); ++k)
    if (k >= s.first && k <= s.last) cut += line + "\n";
  std::ofstream(dir / (s.stem + ".snpdef")) << cut;
}

// The SNP names of the study, in order.
std::vector<std::string> snp_names(const RangeStudy& s) {
  std::istringstream in(slurp(std::string(PARLIX_TEST_DATA) + "/" + s.folder + "/" + s.stem + ".snpdef"));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<std::string> names;
  while (std::getline(in, line)) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// True when `text` holds `name` as a whole word.
bool names(const std::string& text, const std::string& name) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
    if ((at == 0 || !word(text[at - 1])) && (at + name.size() == text.size() || !word(text[at + name.size()])))
      return true;
  return false;
}

// The text without the SNP numbers that begin its table rows (an integer in columns 1 to 8): the
// cut study numbers its SNPs from 1.
std::string without_snp_numbers(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const std::size_t digits = line.size() >= 8 ? line.find_first_not_of(' ') : std::string::npos;
    const bool numbered = digits < 8 && line.substr(digits, 8 - digits).find_first_not_of("0123456789") == std::string::npos;
    out += (numbered ? line.substr(8) : line) + "\n";
  }
  return out;
}

struct RangeRow {
  const char* what;
  const RangeStudy& study;
  std::string control;                // the option's lines (the output files are run.out and run.sum)
  std::vector<std::string> compared;  // files equal to those of the cut study
  bool numbered = false;              // compared without the SNP numbers of their rows
};

}  // namespace

TEST_F(BadInputTest, EveryBinarySnpOptionKeepsToTheSnpRange) {
  const std::string outputs = "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nVERBOSE = 0\n";
  const std::string new_files =
      "NEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\nNEW_SNP_DEF_FILE = new.snpdef\nNEW_SNP_DATA_FILE = new.bed\n";
  const std::vector<RangeRow> rows = {
      {"option 29, per-SNP score test", gwas_study, "OPTION = 29\nMODEL = 1\nTRAIT = TRAIT, GRAND, SEX\nPLOT_FILE = run.csv\n",
       {"run.sum", "run.csv"}},
      {"option 29, SNP-set kernel test", gwas_study,
       "OPTION = 29\nMODEL = 2\nTRAIT = TRAIT, GRAND, SEX\nIBS_KERNEL = 1\nPLOT_FILE = run.csv\n", {"run.sum", "run.csv"}},
      {"option 24", strain_study, "OPTION = 24\nMODEL = 1\nTRAIT = Y, GRAND\nPLOT_FILE = run.csv\n",
       {"run.sum", "run.csv"}},
      {"option 24 with the lasso", strain_study,
       "OPTION = 24\nMODEL = 1\nTRAIT = Y, GRAND\nPLOT_FILE = run.csv\nDO_LASSO_ANALYSIS = TRUE\n"
       "DESIRED_PREDICTORS(2) = 3\n",
       {"run.sum", "run.csv"}},
      {"option 10, global SNP kinships", gwas_study, "OPTION = 10\nMODEL = 1\n", {"run.sum"}},
      {"option 10, local SNP kinships", gwas_study, "OPTION = 10\nMODEL = 2\nFLANKING_SNPS = 20\nSNP_SAMPLING_INCREMENT = 50\n",
       {"run.sum"}, true},
      {"option 23", gwas_study, "OPTION = 23\nMODEL = 2\n" + new_files, {"new.snpdef", "new.bed"}},
      {"option 21", gwas_study, "OPTION = 21\nMODEL = 4\n" + new_files, {"new.ped", "new.snpdef", "new.bed"}},
      {"option 20, inbred strains", strain_study,
       "OPTION = 20\nMODEL = 1\nINBRED_STRAIN_ASSOCIATION = YES\nPOPULATION_FACTOR = STRAIN\n"
       "COVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND\nFLANKING_SNPS = 2\nSNP_SAMPLING_INCREMENT = 3\n",
       {"run.sum"}},
      {"option 15, information gain", strain_study, "OPTION = 15\nMODEL = 3\nPOPULATION_FACTOR = STRAIN\n", {"run.sum"}},
      {"option 15, principal components", strain_study,
       "OPTION = 15\nMODEL = 4\nPOPULATION_FACTOR = STRAIN\nPRINCIPAL_COMPONENTS = 2\n" + new_files,
       {"new.ped", "new.snpdef", "new.bed"}},
  };
  for (const RangeRow& row : rows) {
    SCOPED_TRACE(row.what);
    const RangeStudy& s = row.study;
    const fs::path whole = dir / "whole";
    const fs::path cut = dir / "cut";
    for (const fs::path& d : {whole, cut}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    const std::string from = std::string(PARLIX_TEST_DATA) + "/" + s.folder;
    copy_files(from, whole, {s.stem + ".def", s.stem + ".ped", s.stem + ".snpdef", s.stem + ".bed"});
    copy_files(from, cut, {s.stem + ".def", s.stem + ".ped"});
    write_cut_study(s, cut);
    const std::vector<std::string> all = snp_names(s);
    // The first SNP by number, the last by name.
    const std::string range = "FIRST_INCLUDED_SNP = " + std::to_string(s.first) +
                              "\nLAST_INCLUDED_SNP = " + all[static_cast<std::size_t>(s.last - 1)] + "\n";

    const BinaryOutcome ranged = run_control(whole, "run.ctl", row.control + s.files + outputs + range);
    ASSERT_EQ(ranged.status, 0) << ranged.terminal << slurp((whole / "run.out").string());
    const BinaryOutcome reference = run_control(cut, "run.ctl", row.control + s.files + outputs);
    ASSERT_EQ(reference.status, 0) << reference.terminal << slurp((cut / "run.out").string());
    for (const std::string& file : row.compared) {
      const std::string ours = slurp((whole / file).string());
      const std::string theirs = slurp((cut / file).string());
      EXPECT_FALSE(theirs.empty()) << file;
      EXPECT_EQ(row.numbered ? without_snp_numbers(ours) : ours, row.numbered ? without_snp_numbers(theirs) : theirs) << file;
    }
    for (const auto& entry : fs::directory_iterator(whole)) {
      const std::string name = entry.path().filename().string();
      if (name == s.stem + ".snpdef" || name == s.stem + ".bed" || name == "run.ctl" || name.ends_with(".bed")) continue;
      const std::string text = slurp(entry.path().string());
      for (int k = 1; k <= s.snps; ++k) {
        const std::string& snp = all[static_cast<std::size_t>(k - 1)];
        if (k < s.first || k > s.last) {
          EXPECT_FALSE(names(text, snp)) << name << " names " << snp;
        }
      }
    }
  }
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
      {30, family_study("OPTION = 30\n" + family_files,
                        "F1 A . . M . 1/2 20.5\nF1 B . . F . 1/1 22.0\nF1 C A B M . 2/2 21.0\n"),
       " *** ERROR *** THE GENOTYPES OF PEDIGREE F1 ARE INCONSISTENT AT LOCUS D1.\n"},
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
