// PLINK studies through tools/plink_to_parlix.py: a simulated study converts only once a sex is
// given and then runs option 24 exactly as the checked-in conversion of the same study does; a
// family study keeps its parents, adding the untyped ones; a family study with phenotype,
// covariate and twins files and persons without calls (tests/tools/plink_family_study.py) runs
// options 24, 29 and 10 as converted, its untyped parents keeping their children; the model-loci
// mode writes genotypes, the affection factor, unique names and inheritance errors (option 11 leaving
// the family out at that locus); a twins header line, covariates missing as nan and '.', a .bim
// without allele names and --overwrite are taken; a .fam header line and a SNP id on two .bim lines
// are read as plink1.9 and plink2 read them; a study the converter cannot convert, or an output
// file that exists, is refused with a message that says why and the folder is left as it was.
//
// The live peers are plink1.9 and plink2 (scripts/install_deps.sh installs them): --simulate with the
// seed of tests/peers/option24_plink.sh gives the .bed of tests/data/option24_peer/cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/tool_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::file_names;
using parlix::testing_support::file_text;
using parlix::testing_support::run_folder;
using parlix::testing_support::run_parlix;
using parlix::testing_support::run_program;
using parlix::testing_support::slurp;
using parlix::testing_support::ToolRun;
using parlix::testing_support::write_text;

namespace {

const std::string peer_dir = std::string(PARLIX_TEST_DATA) + "/option24_peer";
const std::string converter = std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py";
const std::string family_study = std::string(PARLIX_TEST_DATA) + "/../tools/plink_family_study.py";

ToolRun convert(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{converter};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(dir, "/usr/bin/python3", all);
}

// The .fam with column 5 (sex) replaced by `sex` on every line.
void set_every_sex(const fs::path& fam, const std::string& sex) {
  std::istringstream in(file_text(fam));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    f[4] = sex;
    for (std::size_t k = 0; k < f.size(); ++k) out += (k ? " " : "") + f[k];
    out += "\n";
  }
  write_text(fam, out);
}

const char* logistic_control =
    "OPTION = 24\nMODEL = 2\nSNP_DOMINANCE_MODEL = 3\nLOCUS_FILE = cc.def\nPEDIGREE_FILE = cc.ped\n"
    "SNP_DEF_FILE = cc.snpdef\nSNP_DATA_FILE = cc.bed\nTRAIT = CASE, GRAND\nOUTPUT_FILE = run.out\n"
    "PLOT_FILE = run.csv\nVERBOSE = 0\n";

// A .bed of SNP-major blocks from per-SNP code texts ('0' allele-1 homozygote, '1' heterozygote,
// '2' allele-2 homozygote, '3' missing).
std::string bed_of(const std::vector<std::string>& snps) {
  std::string bytes = "\x6c\x1b\x01";
  for (const std::string& codes : snps) {
    std::string block((codes.size() + 3) / 4, '\0');
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const int field[] = {0, 2, 3, 1};
      block[i / 4] = static_cast<char>(block[i / 4] | field[codes[i] - '0'] << (2 * (i % 4)));
    }
    bytes += block;
  }
  return bytes;
}

}  // namespace

TEST(PlinkStudies, SimulatedStudyConvertsOnceASexIsGivenAndRunsAsTheCheckedInConversion) {
  const fs::path dir = run_folder("simulated");
  write_text(dir / "cc.sim", "990 null 0.05 0.95 1 1\n10 causal 0.05 0.95 1.4 mult\n");
  const ToolRun sim = run_program(dir, "plink1.9",
                                  {"--simulate", "cc.sim", "--simulate-ncases", "1000", "--simulate-ncontrols", "1000",
                                   "--simulate-missing", "0.02", "--seed", "2402", "--make-bed", "--out", "cc"});
  ASSERT_EQ(sim.status, 0) << sim.out << sim.err;
  ASSERT_EQ(file_text(dir / "cc.bed"), file_text(fs::path(peer_dir) / "cc.bed"));
  set_every_sex(dir / "cc.fam", "0");

  const ToolRun refused = convert(dir, {"cc", "cc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("2000 of 2000 persons have no sex"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--unknown-sex-as female or --unknown-sex-as male"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "cc.ped"));

  const ToolRun converted = convert(dir, {"cc", "cc", "--unknown-sex-as", "female"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_NE(converted.out.find("2000 persons without a sex given sex female"), std::string::npos) << converted.out;
  EXPECT_NE(converted.out.find("case-control trait CASE: 1000 cases, 1000 controls, 0 missing"), std::string::npos);
  EXPECT_EQ(file_text(dir / "cc.ped"), file_text(fs::path(peer_dir) / "cc.ped"));
  EXPECT_EQ(file_text(dir / "cc.snpdef"), file_text(fs::path(peer_dir) / "cc.snpdef"));

  const fs::path checked_in = run_folder("checked_in");
  for (const char* f : {"cc.bed", "cc.def", "cc.ped", "cc.snpdef"}) fs::copy_file(fs::path(peer_dir) / f, checked_in / f);
  for (const fs::path& d : {dir, checked_in}) {
    write_text(d / "run.ctl", logistic_control);
    const auto outcome = run_parlix(d, "run.ctl");
    ASSERT_EQ(outcome.status, 0) << d << outcome.terminal << file_text(d / "run.out");
  }
  EXPECT_EQ(file_text(dir / "run.sum"), file_text(checked_in / "run.sum"));
  EXPECT_EQ(file_text(dir / "run.csv"), file_text(checked_in / "run.csv"));
}

// Family F1: a child of P1 and of D1, who has no line of its own and joins the family as an
// untyped founder; family F2 two unrelated persons. The traits are quantitative.
TEST(PlinkStudies, FamilyStudyKeepsItsParents) {
  const fs::path dir = run_folder("family");
  write_text(dir / "f.fam",
             "F1 P1 0 0 2 1.5\nF1 K1 D1 P1 1 2.25\nF1 K2 D1 P1 2 -9\nF2 Q1 0 0 1 0.5\nF2 Q2 0 0 2 3\n");
  write_text(dir / "f.bim", "1 rs1 0 100 A G\n1 rs2 0 200 C T\n");
  write_text(dir / "f.bed", bed_of({"01210", "12023"}));
  const ToolRun converted = convert(dir, {"f", "f"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_NE(converted.out.find("1 parents added as untyped founders"), std::string::npos) << converted.out;
  EXPECT_NE(converted.out.find("SNPS_TYPED_FACTOR     = TYPED"), std::string::npos);
  EXPECT_EQ(file_text(dir / "f.ped"),
            "F1       D1       . . M . NO .\n"
            "F1       P1       . . F . YES 1.5\n"
            "F1       K1       D1 P1 M . YES 2.25\n"
            "F1       K2       D1 P1 F . YES .\n"
            "F2       Q1       . . M . YES 0.5\n"
            "F2       Q2       . . F . YES 3\n");
  EXPECT_EQ(file_text(dir / "f.def"),
            "! The locus definition file of the PLINK study f, made by tools/plink_to_parlix.py.\n"
            "[FACTORS]\nTYPED 2\nYES\nNO\n[VARIABLES]\nTRAIT\n");
  // The family study reads with its SNP data: the listing shows the added father untyped.
  write_text(dir / "run.ctl",
             "OPTION = 16\nECHO = 2\nLOCUS_FILE = f.def\nPEDIGREE_FILE = f.ped\nSNP_DEF_FILE = f.snpdef\n"
             "SNP_DATA_FILE = f.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\nOUTPUT_FILE = run.out\n"
             "NEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\nVERBOSE = 0\n");
  const auto outcome = run_parlix(dir, "run.ctl");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << file_text(dir / "run.out");
  const std::string listing = file_text(dir / "run.out");
  EXPECT_NE(listing.find(" PEDIGREE NUMBER 1 HAS 4 MEMBERS AND NAME F1."), std::string::npos) << listing;
  EXPECT_NE(listing.find("   3  K1       D1       P1       M             YES        2.2500000"), std::string::npos);
  EXPECT_NE(listing.find("                  2        1        6        3        3        0        4"),
            std::string::npos);
}

// The made-up family study: 24 families (8 with a father without calls, 6 with MZ twins) and 152
// unrelated persons (one without calls), a phenotype, a covariate and a twins file.
TEST(PlinkStudies, FamilyStudyWithValuesTwinsAndUntypedPersonsRunsOptions24_29And10) {
  const fs::path dir = run_folder("family_values");
  const ToolRun made = run_program(dir, "/usr/bin/python3", {family_study, "s"});
  ASSERT_EQ(made.status, 0) << made.err;
  const ToolRun converted =
      convert(dir, {"s", "study", "--pheno", "s.pheno", "--covar", "s.covar", "--covar-name", "PC1", "--twins", "s.twins"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  for (const char* line :
       {"300 SNPs, 245 persons typed at them in 176 families", "6 MZ twin sets of 12 persons",
        "phenotype file s.pheno: 254 of 254 persons matched, 2 lines for persons not in the .fam ignored",
        "quantitative variable Q: 229 values, 25 missing", "quantitative variable PC1: 218 values, 36 missing",
        "9 persons without a call at any SNP kept untyped; study.bed holds the 245 typed persons"})
    EXPECT_NE(converted.out.find(line), std::string::npos) << line << "\n" << converted.out;
  EXPECT_EQ(converted.out.find("PC2"), std::string::npos) << "--covar-name chose PC1 only";
  // The .bed written holds the typed persons' columns only: the size of 245 persons at 300 SNPs.
  EXPECT_EQ(fs::file_size(dir / "study.bed"), 3u + 300u * 62u);
  const std::string ped = file_text(dir / "study.ped");
  EXPECT_NE(ped.find("FAM01    D        . . M . NO "), std::string::npos) << ped.substr(0, 400);
  EXPECT_NE(ped.find("FAM01    C2       D M F MZ1 YES "), std::string::npos);
  EXPECT_NE(ped.find("FAM01    C3       D M F MZ1 YES "), std::string::npos);
  EXPECT_EQ(file_text(dir / "study.def"),
            "! The locus definition file of the PLINK study s, made by tools/plink_to_parlix.py.\n"
            "[FACTORS]\nTYPED 2\nYES\nNO\n[VARIABLES]\nCASE, 0, 1\nQ\nAGE\nPC1\n");

  const std::string files =
      "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nSNP_DEF_FILE = study.snpdef\nSNP_DATA_FILE = study.bed\n"
      "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\nVERBOSE = 0\n";
  const auto run = [&](const std::string& name, const std::string& keywords) {
    write_text(dir / (name + ".ctl"), keywords + files + "OUTPUT_FILE = " + name + ".out\n");
    const auto outcome = run_parlix(dir, name + ".ctl");
    EXPECT_EQ(outcome.status, 0) << name << outcome.terminal << file_text(dir / (name + ".out"));
    return file_text(dir / (name + ".sum"));
  };
  // Option 24 drops the untyped persons; their children are read as founders.
  const std::string marginal = run("run24", "OPTION = 24\nMODEL = 2\nTRAIT = CASE, GRAND, PC1\nPLOT_FILE = run24.csv\n");
  EXPECT_NE(marginal.find("P-VALUES HAVE BEEN CALCULATED FOR 301 MARGINAL PREDICTORS."), std::string::npos) << marginal;
  const std::string gwas = run("run29", "OPTION = 29\nMODEL = 1\nTRAIT = Q, GRAND, SEX, AGE\nPLOT_FILE = run29.csv\n");
  // Q carries 1.5 per copy of allele 2 at assoc_0: the best SNP.
  ASSERT_NE(gwas.find(" assoc_0 "), std::string::npos) << gwas;
  EXPECT_LT(gwas.find(" assoc_0 "), gwas.find(" null_"));
  // Option 10 keeps the untyped fathers as parents (pedigree kinship 0.25, no SNP kinship) and the
  // MZ twins as one genome (pedigree kinship 0.5).
  const std::string kinship = run("run10", "OPTION = 10\nMODEL = 1\n");
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(kinship);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> w;
    for (std::string f; fields >> f;) w.push_back(f);
    if (w.size() == 6 && w[1] == "FAM01") rows.push_back(w);
  }
  const auto row = [&](const std::string& first, const std::string& second) {
    for (const auto& w : rows)
      if (w[2] == first && w[3] == second) return w;
    return std::vector<std::string>{};
  };
  EXPECT_EQ(row("C1", "D"), (std::vector<std::string>{"1", "FAM01", "C1", "D", "0.25000", "--"})) << kinship;
  EXPECT_EQ(row("C3", "C2").at(4), "0.50000") << kinship;
  EXPECT_EQ(row("C3", "C2").at(5), row("C2", "C2").at(5));
}

// The model loci of the small family study: genotype texts, the affection factor, a name too long
// for a locus, the key and map files, and the child whose mother cannot have given its genotype.
TEST(PlinkStudies, ModelLociCarryGenotypesStatusNamesAndInheritanceErrors) {
  const fs::path dir = run_folder("loci");
  write_text(dir / "f.fam", "F1 P1 0 0 2 1\nF1 K1 D1 P1 1 2\nF1 K2 D1 P1 2 2\nF2 Q1 0 0 1 -9\n");
  write_text(dir / "f.bim", "1 rs1 0 100 A G\n1 rs_twelve_ch 0 200 C T\n2 S0000001 0 300 A C\n");
  write_text(dir / "f.bed", bed_of({"0123", "1120", "0000"}));
  const ToolRun converted = convert(dir, {"f", "f", "--loci", "--snps", "rs1-S0000001", "--map", "--check-inheritance"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_NE(converted.out.find("3 SNPs written as model loci, 2 of them under a name of the key file f.key"),
            std::string::npos) << converted.out;
  EXPECT_NE(converted.out.find("inheritance errors: 1 children in 1 families at 1 loci (listed in f.inherit)"),
            std::string::npos);
  EXPECT_NE(converted.out.find("AFFECTED_LOCUS_OR_FACTOR = STATUS"), std::string::npos);
  EXPECT_EQ(file_text(dir / "f.def"),
            "! The locus definition file of the PLINK study f, made by tools/plink_to_parlix.py.\n"
            "rs1      1        2 0 POS=100\nA\nG\nS0000002 1        2 0 POS=200\nC\nT\n"
            "S0000003 2        2 0 POS=300\nA\nC\n[FACTORS]\nSTATUS 2\nCONTROL\nCASE\n[VARIABLES]\n");
  EXPECT_EQ(file_text(dir / "f.ped"),
            "F1       D1       . . M . . . . .\n"
            "F1       P1       . . F . A/A C/T A/A CONTROL\n"
            "F1       K1       D1 P1 M . A/G C/T A/A CASE\n"
            "F1       K2       D1 P1 F . G/G T/T A/A CASE\n"
            "F2       Q1       . . M . . C/C A/A .\n");
  EXPECT_EQ(file_text(dir / "f.key"),
            "! locus    SNP              chromosome  base-pair position\n"
            "rs1      rs1              1        100\nS0000002 rs_twelve_ch     1        200\n"
            "S0000003 S0000001         2        300\n");
  EXPECT_EQ(file_text(dir / "f.map"),
            "! locus    chromosome   base-pair position (MAP_DISTANCE_UNITS = BASES)\n"
            "rs1      1        100\nS0000002 1        200\nS0000003 2        300\n");
  EXPECT_EQ(file_text(dir / "f.inherit"), "! locus    SNP              family   child\nrs1      rs1              F1       K2\n");
  // The files read back, with the map.
  write_text(dir / "run.ctl",
             "OPTION = 16\nLOCUS_FILE = f.def\nPEDIGREE_FILE = f.ped\nMAP_FILE = f.map\nMAP_DISTANCE_UNITS = BASES\n"
             "OUTPUT_FILE = run.out\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\nVERBOSE = 0\n");
  const auto outcome = run_parlix(dir, "run.ctl");
  EXPECT_EQ(outcome.status, 0) << outcome.terminal << file_text(dir / "run.out");
  // Option 11 leaves family F1 out at rs1, where K2 is in error, and goes on with every locus.
  write_text(dir / "run11.ctl",
             "OPTION = 11\nLOCUS_FILE = f.def\nPEDIGREE_FILE = f.ped\nAFFECTED_LOCUS_OR_FACTOR = STATUS\n"
             "AFFECTED_DESIGNATOR = CASE\nGENDER_NEUTRAL = YES\nSAMPLES = 10\nOUTPUT_FILE = run11.out\nVERBOSE = 0\n");
  const auto tdt = run_parlix(dir, "run11.ctl");
  const std::string listing = file_text(dir / "run11.out");
  EXPECT_EQ(tdt.status, 0) << tdt.terminal << listing;
  EXPECT_NE(listing.find(" *** WARNING *** THE GENOTYPES OF PEDIGREE F1 ARE INCONSISTENT AT LOCUS rs1. THE TDT LEAVES "
                         "THE PEDIGREE OUT THERE."),
            std::string::npos) << listing;
  for (const char* locus : {"rs1:", "S0000002:", "S0000003:"})
    EXPECT_NE(listing.find(std::string("RESULTS FOR LOCUS ") + locus), std::string::npos) << locus;
  EXPECT_NE(file_text(dir / "run11.sum").find(" PEDIGREES LEFT OUT AT A LOCUS FOR INCONSISTENT GENOTYPES: 1"),
            std::string::npos);
}

namespace {

// Every file of a folder with its text.
std::vector<std::pair<std::string, std::string>> folder_files(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : file_names(dir)) files.emplace_back(name, file_text(dir / name));
  return files;
}

}  // namespace

// Every text file read starts with a UTF-8 byte-order mark, as some editors save them; a twins file
// with a header line and a type column, covariates missing as nan and '.', a .bim without allele
// names, a second conversion into the same files refused and then allowed by --overwrite, and the
// report counting the SNPs written.
TEST(PlinkStudies, ByteOrderMarksTwinTypesMissingValuesUnnamedAllelesAndOverwrite) {
  const fs::path dir = run_folder("accepted");
  const std::string mark = "\xEF\xBB\xBF";
  write_text(dir / "s.fam", mark + "F1 P1 0 0 2 1\nF1 P2 0 0 1 2\nF1 K1 P2 P1 1 2\nF1 K2 P2 P1 1 1\n");
  write_text(dir / "s.bim", mark + "1 rs1 0 100 0 0\n1 rs2 0 200 C T\n");
  write_text(dir / "s.bed", bed_of({"0121", "0000"}));
  write_text(dir / "s.twins", mark + "FID IID1 IID2 TYPE\nF1 K1 K2 MZ\n");
  write_text(dir / "s.covar", mark + "FID IID AGE\nF1 P1 nan\nF1 P2 .\nF1 K1 1e1\nF1 K2 -3.5\n");
  write_text(dir / "s.snps", mark + "rs1\n");
  const std::vector<std::string> args{"s", "s", "--twins", "s.twins", "--covar", "s.covar"};
  const ToolRun converted = convert(dir, args);
  ASSERT_EQ(converted.status, 0) << converted.err;
  for (const char* line : {"2 SNPs, 4 persons typed at them in 1 families", "0 parents added as untyped founders",
                           "1 MZ twin sets of 2 persons",
                           "1 SNPs without allele names in the .bim (0 0) take the alleles 1 (homozygote .bed code "
                           "00) and 2 (code 11)",
                           "quantitative variable AGE: 2 values, 2 missing"})
    EXPECT_NE(converted.out.find(line), std::string::npos) << line << "\n" << converted.out;
  EXPECT_NE(file_text(dir / "s.snpdef").find("\nrs1              1               100 1    2   \n"), std::string::npos)
      << file_text(dir / "s.snpdef");
  const std::string first = file_text(dir / "s.ped");
  EXPECT_EQ(first,
            "F1       P1       . . F . 0 .\nF1       P2       . . M . 1 .\nF1       K1       P2 P1 M MZ1 1 1e1\n"
            "F1       K2       P2 P1 M MZ1 0 -3.5\n");
  const ToolRun again = convert(dir, args);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("s.snpdef, s.ped, s.def already exist"), std::string::npos) << again.err;
  std::vector<std::string> loci = args;
  for (const char* a : {"--loci", "--extract", "s.snps", "--overwrite"}) loci.push_back(a);
  const ToolRun overwritten = convert(dir, loci);
  ASSERT_EQ(overwritten.status, 0) << overwritten.err;
  EXPECT_NE(overwritten.out.find("  1 SNPs, 4 persons in 1 families"), std::string::npos) << overwritten.out;
  EXPECT_NE(file_text(dir / "s.ped"), first);
  EXPECT_NE(file_text(dir / "s.ped").find("F1       K2       P2 P1 M MZ1 1/2 CONTROL -3.5"), std::string::npos)
      << file_text(dir / "s.ped");
  EXPECT_EQ(file_text(dir / "s.key"),
            "! locus    SNP              chromosome  base-pair position\n"
            "rs1      rs1              1        100   "
            "! alleles 1 and 2 named by the .bed codes 00 and 11 (.bim: 0 0)\n");
}

// At an X-linked SNP (chromosome 23) a son has his mother's allele alone: the B/B son of an A/A
// father and a B/B mother is no inheritance error there, while at an autosomal SNP he is, and the
// B/B daughter is at both; plink1.9 --mendel, the peer, lists the same children. The X-linked SNP's
// name of 9 bytes in 5 characters is too long for a locus, which takes the name S0000001.
TEST(PlinkStudies, InheritanceAtAnXLinkedSnpFollowsTheMother) {
  const fs::path dir = run_folder("x_linked");
  write_text(dir / "x.fam", "F1 DAD 0 0 1 1\nF1 MOM 0 0 2 1\nF1 SON DAD MOM 1 2\nF1 DAU DAD MOM 2 2\n");
  write_text(dir / "x.bim", "23 x\u00c5\u00c5\u00c5\u00c5 0 100 A B\n1 a1 0 200 A B\n");
  write_text(dir / "x.bed", bed_of({"0222", "0222"}));
  const ToolRun converted = convert(dir, {"x", "x", "--loci", "--check-inheritance"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(file_text(dir / "x.inherit"),
            "! locus    SNP              family   child\n"
            "S0000001 x\u00c5\u00c5\u00c5\u00c5            F1       DAU\n"
            "a1       a1               F1       SON\na1       a1               F1       DAU\n");
  const ToolRun peer = run_program(dir, "plink1.9", {"--bfile", "x", "--mendel", "--out", "peer"});
  ASSERT_EQ(peer.status, 0) << peer.out << peer.err;
  std::vector<std::string> listed;
  std::istringstream in(file_text(dir / "peer.mendel"));
  std::string line;
  std::getline(in, line);  // the header
  for (std::vector<std::string> w; std::getline(in, line); w.clear()) {
    std::istringstream fields(line);
    for (std::string f; fields >> f;) w.push_back(f);
    listed.push_back(w.at(3) + " " + w.at(1));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a1 DAU", "a1 SON", "x\u00c5\u00c5\u00c5\u00c5 DAU"}));
}

namespace {

// The fields of each line of a file whose first field does not start with `skip`.
std::vector<std::vector<std::string>> rows_of(const fs::path& file, char skip = '\0') {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(file_text(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> w;
    for (std::string f; fields >> f;) w.push_back(f);
    if (!w.empty() && w[0][0] != skip) rows.push_back(w);
  }
  return rows;
}

// The SNPs of a key file, or of a .bim, as "name chromosome position".
std::vector<std::string> snps_of(const fs::path& file, bool key) {
  std::vector<std::string> snps;
  for (const auto& w : rows_of(file, '!'))
    snps.push_back(key ? w.at(1) + " " + w.at(2) + " " + w.at(3) : w.at(1) + " " + w.at(0) + " " + w.at(3));
  return snps;
}

}  // namespace

// A .fam that starts with plink2's header line converts as plink1.9's and plink2's rewrites of the
// study (which drop the header) do: the same three persons, not a fourth named #FID. A SNP id on two
// .bim lines (rs1 on chromosomes 1 and 2): --extract keeps both lines as plink1.9 --extract does,
// --snps rs1 both as plink2 --snps does, and a --snps range that starts at rs1 is refused, as plink2
// refuses it.
TEST(PlinkStudies, HeaderLinesAndRepeatedSnpIdsAsThePeersReadThem) {
  const fs::path dir = run_folder("peers");
  write_text(dir / "s.fam", "#FID IID PAT MAT SEX PHENOTYPE\nF1 P1 0 0 2 1\nF1 P2 0 0 1 2\nF2 Q1 0 0 1 1\n");
  write_text(dir / "s.bim", "1 rs1 0 100 A G\n2 rs1 0 200 A G\n2 rs2 0 300 C T\n2 rs3 0 400 A C\n");
  write_text(dir / "s.bed", bed_of({"012", "120", "201", "000"}));
  for (const char* peer : {"plink1.9", "plink2"}) {
    const std::string out = std::string(peer) == "plink2" ? "p2" : "p1";
    std::vector<std::string> args{"--bfile", "s", "--make-bed", "--out", out};
    if (out == "p1") args.push_back("--keep-allele-order");  // plink2 always keeps it
    const ToolRun rewritten = run_program(dir, peer, args);
    ASSERT_EQ(rewritten.status, 0) << peer << rewritten.out << rewritten.err;
    EXPECT_EQ(rows_of(dir / (out + ".fam")).size(), 3u) << peer;
    ASSERT_EQ(convert(dir, {out, out}).status, 0) << peer;
  }
  const ToolRun converted = convert(dir, {"s", "s"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_NE(converted.out.find("4 SNPs, 3 persons typed at them in 2 families"), std::string::npos) << converted.out;
  for (const char* out : {"p1", "p2"}) {
    EXPECT_EQ(file_text(dir / "s.ped"), file_text(dir / (std::string(out) + ".ped"))) << out;
    EXPECT_EQ(file_text(dir / "s.snpdef"), file_text(dir / (std::string(out) + ".snpdef"))) << out;
  }

  write_text(dir / "ex.txt", "rs1\n");
  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "s", "--extract", "ex.txt", "--make-bed", "--out", "x1"}).status,
            0);
  ASSERT_EQ(convert(dir, {"s", "x1_loci", "--loci", "--extract", "ex.txt"}).status, 0);
  EXPECT_EQ(snps_of(dir / "x1_loci.key", true), snps_of(dir / "x1.bim", false));
  EXPECT_EQ(snps_of(dir / "x1_loci.key", true), (std::vector<std::string>{"rs1 1 100", "rs1 2 200"}));
  ASSERT_EQ(run_program(dir, "plink2", {"--bfile", "s", "--snps", "rs1", "--make-bed", "--out", "x2"}).status, 0);
  ASSERT_EQ(convert(dir, {"s", "x2_loci", "--loci", "--snps", "rs1"}).status, 0);
  EXPECT_EQ(snps_of(dir / "x2_loci.key", true), snps_of(dir / "x2.bim", false));
  // The second rs1 takes its line's name; both loci read back.
  EXPECT_EQ(file_text(dir / "x2_loci.def"),
            "! The locus definition file of the PLINK study s, made by tools/plink_to_parlix.py.\n"
            "rs1      1        2 0 POS=100\nA\nG\nS0000002 2        2 0 POS=200\nA\nG\n"
            "[FACTORS]\nSTATUS 2\nCONTROL\nCASE\n[VARIABLES]\n");
  EXPECT_NE(run_program(dir, "plink2", {"--bfile", "s", "--snps", "rs1-rs2", "--make-bed", "--out", "x3"}).status, 0);
  const ToolRun range = convert(dir, {"s", "x3_loci", "--loci", "--snps", "rs1-rs2"});
  EXPECT_EQ(range.status, 1);
  EXPECT_NE(range.err.find("--snps range rs1-rs2 starts at SNP rs1, which is on .bim lines 1 and 2"),
            std::string::npos) << range.err;
  EXPECT_FALSE(fs::exists(dir / "x3_loci.def"));
}

namespace {

// The last `n` fields of every row.
std::vector<std::vector<std::string>> last_columns(const std::vector<std::vector<std::string>>& rows, std::size_t n) {
  std::vector<std::vector<std::string>> values;
  for (const auto& row : rows) values.emplace_back(row.end() - static_cast<std::ptrdiff_t>(n), row.end());
  return values;
}

// Writes the study `name` (.bim, .fam and .bed) into `dir`.
void variant(const fs::path& dir, const std::string& name, const std::string& bim, const std::string& fam,
             const std::string& bed) {
  write_text(dir / (name + ".bim"), bim);
  write_text(dir / (name + ".fam"), fam);
  write_text(dir / (name + ".bed"), bed);
}

}  // namespace

// Files that plink1.9 and plink2 write or read, converted as the peers read them. plink2 --pca
// writes its .eigenvec under the header #FID IID PC1 ...: plink1.9 --covar reads it, and the
// converter takes the same values. plink2 writes #IID atop a file without an FID column, whose
// persons are of family 0: plink2 --covar reads it so, and so does the converter. A .bim that
// starts with a #CHROM header line, one of 5 columns (no cM) or 7, and a .fam of 7 columns are
// read by both peers, whose rewrites drop what they do not read: each converts as the plain study
// does. The absent allele of a SNP, written 0 by plink1.9 and '.' by plink2, converts alike.
TEST(PlinkStudies, FilesThePeersWriteAndRead) {
  const fs::path dir = run_folder("peer_files");
  write_text(dir / "s.sim", "40 null 0.1 0.5 1 1\n");
  ASSERT_EQ(run_program(dir, "plink1.9", {"--simulate", "s.sim", "--simulate-ncases", "30", "--simulate-ncontrols",
                                          "30", "--seed", "11", "--make-bed", "--out", "s"}).status, 0);
  ASSERT_EQ(run_program(dir, "plink2", {"--bfile", "s", "--freq", "--out", "s"}).status, 0);
  const ToolRun pca = run_program(dir, "plink2", {"--bfile", "s", "--read-freq", "s.afreq", "--pca", "2", "--out", "pc"});
  ASSERT_EQ(pca.status, 0) << pca.out << pca.err;
  ASSERT_EQ(rows_of(dir / "pc.eigenvec").at(0), (std::vector<std::string>{"#FID", "IID", "PC1", "PC2"}));
  const ToolRun peer = run_program(dir, "plink1.9", {"--bfile", "s", "--covar", "pc.eigenvec", "--write-covar",
                                                     "--out", "p1"});
  ASSERT_EQ(peer.status, 0) << peer.out << peer.err;
  const ToolRun converted = convert(dir, {"s", "s", "--unknown-sex-as", "female", "--covar", "pc.eigenvec"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  auto covariates = rows_of(dir / "p1.cov");
  covariates.erase(covariates.begin());
  EXPECT_EQ(last_columns(rows_of(dir / "s.ped"), 2), last_columns(covariates, 2));

  // A #IID file: plink2 matches its persons to those of family 0.
  std::string fam0;
  std::string iid = "#IID\tAGE\n";
  int age = 30;
  for (const auto& row : rows_of(dir / "s.fam")) {
    fam0 += "0 " + row[1] + " 0 0 2 " + row[5] + "\n";
    iid += row[1] + "\t" + std::to_string(age++) + "\n";
  }
  variant(dir, "u", file_text(dir / "s.bim"), fam0, file_text(dir / "s.bed"));
  write_text(dir / "iid.txt", iid);
  const ToolRun peer2 = run_program(dir, "plink2", {"--bfile", "u", "--covar", "iid.txt", "--write-covar", "--out", "p2"});
  ASSERT_EQ(peer2.status, 0) << peer2.out << peer2.err;
  ASSERT_EQ(convert(dir, {"u", "u", "--covar", "iid.txt"}).status, 0);
  covariates = rows_of(dir / "p2.cov");
  covariates.erase(covariates.begin());
  EXPECT_EQ(last_columns(rows_of(dir / "u.ped"), 1), last_columns(covariates, 1));
  const ToolRun unmatched = convert(dir, {"s", "s2", "--unknown-sex-as", "female", "--covar", "iid.txt"});
  EXPECT_EQ(unmatched.status, 1);
  EXPECT_NE(unmatched.err.find("iid.txt has no FID column (its header starts with #IID), so its persons are of "
                               "family 0, as plink2 reads them, and none of them is in the .fam"),
            std::string::npos) << unmatched.err;

  // .bim and .fam layouts: each study is read by both peers and converts as the plain one.
  const std::string fam = "F1 P1 0 0 1 1\nF1 P2 0 0 2 2\nF2 Q1 0 0 1 1\n";
  const std::string bim = "1 rs1 0 100 A G\n1 rs2 0 200 C T\n";
  const std::string bed = bed_of({"012", "120"});
  variant(dir, "plain", bim, fam, bed);
  ASSERT_EQ(convert(dir, {"plain", "plain"}).status, 0);
  const std::vector<std::pair<std::string, std::string>> layouts = {
      {"header", "#CHROM ID CM POS ALT REF\n" + bim}, {"five", "1 rs1 100 A G\n1 rs2 200 C T\n"},
      {"seven", "1 rs1 0 100 A G x\n1 rs2 0 200 C T y\n"}};
  for (const auto& [name, text] : layouts) variant(dir, name, text, fam, bed);
  variant(dir, "famseven", bim, "F1 P1 0 0 1 1 5\nF1 P2 0 0 2 2 6\nF2 Q1 0 0 1 1 7\n", bed);
  for (const char* name : {"header", "five", "seven", "famseven"}) {
    for (const char* peer_program : {"plink1.9", "plink2"}) {
      std::vector<std::string> args{"--bfile", name, "--make-bed", "--out", "peer"};
      if (std::string(peer_program) == "plink1.9") args.push_back("--keep-allele-order");  // plink2 always keeps it
      const ToolRun rewritten = run_program(dir, peer_program, args);
      ASSERT_EQ(rewritten.status, 0) << name << " " << peer_program << rewritten.out << rewritten.err;
      EXPECT_EQ(rows_of(dir / "peer.bim"), rows_of(dir / "plain.bim")) << name << " " << peer_program;
      EXPECT_EQ(rows_of(dir / "peer.fam"), rows_of(dir / "plain.fam")) << name << " " << peer_program;
    }
    const ToolRun run = convert(dir, {name, name});
    ASSERT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(file_text(dir / (std::string(name) + ".snpdef")), file_text(dir / "plain.snpdef")) << name;
    EXPECT_EQ(file_text(dir / (std::string(name) + ".ped")), file_text(dir / "plain.ped")) << name;
  }

  // A SNP with one allele named: plink1.9 keeps its 0, plink2 writes '.'.
  variant(dir, "mono", "1 rs1 0 100 0 A\n1 rs2 0 200 C T\n", fam, bed_of({"222", "120"}));
  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "mono", "--keep-allele-order", "--make-bed", "--out", "m1"})
                .status, 0);
  ASSERT_EQ(run_program(dir, "plink2", {"--bfile", "mono", "--make-bed", "--out", "m2"}).status, 0);
  ASSERT_EQ(rows_of(dir / "m2.bim").at(0), (std::vector<std::string>{"1", "rs1", "0", "100", ".", "A"}));
  for (const char* out : {"m1", "m2"}) {
    ASSERT_EQ(convert(dir, {out, out}).status, 0) << out;
    ASSERT_EQ(convert(dir, {out, std::string(out) + "_loci", "--loci"}).status, 0) << out;
  }
  EXPECT_EQ(file_text(dir / "m2.snpdef"), file_text(dir / "m1.snpdef"));
  EXPECT_NE(file_text(dir / "m2.snpdef").find("\nrs1              1               100 0    A   \n"), std::string::npos)
      << file_text(dir / "m2.snpdef");
  EXPECT_EQ(file_text(dir / "m2_loci.ped"), file_text(dir / "m1_loci.ped"));
  EXPECT_NE(file_text(dir / "m2_loci.def").find("rs1      1        1 0 POS=100\nA\n"), std::string::npos);
}

// plink1.9 --pca writes its .eigenvec without a header line, and classic phenotype files have none:
// both peers read such a file as FID, IID and values, which plink1.9 names COV1, COV2, ... as
// covariates and plink2 PHENO1, ... as phenotypes (of a .fam without phenotypes). The converter
// takes those names and the values the peers take.
TEST(PlinkStudies, FilesWithoutAHeaderLineReadAsThePeersReadThem) {
  const fs::path dir = run_folder("headerless");
  write_text(dir / "s.sim", "40 null 0.1 0.5 1 1\n");
  ASSERT_EQ(run_program(dir, "plink1.9", {"--simulate", "s.sim", "--simulate-ncases", "30", "--simulate-ncontrols",
                                          "30", "--seed", "11", "--make-bed", "--out", "s"}).status, 0);
  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "s", "--pca", "2", "--out", "pc"}).status, 0);
  ASSERT_EQ(rows_of(dir / "pc.eigenvec").at(0).size(), 4u);
  ASSERT_NE(rows_of(dir / "pc.eigenvec").at(0).at(0), "FID") << "plink1.9 --pca writes no header line";
  // The study without phenotypes, and a phenotype file of two columns.
  std::string fam, pheno;
  int k = 0;
  for (auto row : rows_of(dir / "s.fam")) {
    row[5] = "-9";
    for (const std::string& f : row) fam += f + " ";
    fam += "\n";
    pheno += row[0] + " " + row[1] + " " + std::to_string(k % 5) + ".5 " + std::to_string(k - 30) + "\n";
    ++k;
  }
  variant(dir, "u", file_text(dir / "s.bim"), fam, file_text(dir / "s.bed"));
  write_text(dir / "ph.txt", pheno);
  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "u", "--covar", "pc.eigenvec", "--write-covar", "--out", "p1"})
                .status, 0);
  ASSERT_EQ(run_program(dir, "plink2", {"--bfile", "u", "--pheno", "ph.txt", "--covar", "pc.eigenvec", "--write-covar",
                                        "cols=+phenos", "--out", "p2"}).status, 0);
  const ToolRun converted =
      convert(dir, {"u", "u", "--unknown-sex-as", "female", "--pheno", "ph.txt", "--covar", "pc.eigenvec"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  auto covariates = rows_of(dir / "p1.cov");
  auto phenotypes = rows_of(dir / "p2.cov");
  EXPECT_EQ(last_columns({covariates.at(0)}, 2).at(0), (std::vector<std::string>{"COV1", "COV2"}));
  EXPECT_EQ(std::vector<std::string>(phenotypes.at(0).begin() + 2, phenotypes.at(0).begin() + 4),
            (std::vector<std::string>{"PHENO1", "PHENO2"}));
  EXPECT_EQ(file_text(dir / "u.def"),
            "! The locus definition file of the PLINK study u, made by tools/plink_to_parlix.py.\n"
            "[VARIABLES]\nPHENO1\nPHENO2\nCOV1\nCOV2\n");
  covariates.erase(covariates.begin());
  phenotypes.erase(phenotypes.begin());
  // Missing as both peers read it: plink2 writes NA, the pedigree file the missing value '.'.
  std::vector<std::vector<std::string>> peers;
  for (std::size_t r = 0; r < covariates.size(); ++r) {
    std::vector<std::string> values(phenotypes.at(r).begin() + 2, phenotypes.at(r).begin() + 4);
    for (std::string& v : values)
      if (v == "NA") v = ".";
    values.insert(values.end(), covariates[r].end() - 2, covariates[r].end());
    peers.push_back(values);
  }
  EXPECT_EQ(last_columns(rows_of(dir / "u.ped"), 4), peers);
  // Without a header line, the columns have no names to choose: both peers refuse --covar-name.
  EXPECT_NE(run_program(dir, "plink1.9", {"--bfile", "u", "--covar", "pc.eigenvec", "--covar-name", "COV1",
                                          "--write-covar", "--out", "p3"}).status, 0);
  const ToolRun named = convert(dir, {"u", "u3", "--unknown-sex-as", "female", "--covar", "pc.eigenvec", "--covar-name",
                                      "COV1"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("pc.eigenvec has no header line (FID IID NAME ..., #FID IID ... or #IID ...), so its "
                           "columns have no names for --covar-name to choose"),
            std::string::npos) << named.err;
}

// SNPs without an id, as a VCF import by plink1.9 or plink2 leaves them ('.'), take the name S and
// their number in the .bim in both modes, and the report says so; plink2 --set-missing-var-ids
// names them, and the converter keeps those names.
TEST(PlinkStudies, SnpsWithoutAnIdTakeOneNameInBothModes) {
  const fs::path dir = run_folder("no_ids");
  write_text(dir / "t.vcf",
             "##fileformat=VCFv4.2\n##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\n"
             "1\t100\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n1\t200\trs2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n"
             "1\t300\t.\tG\tA\t.\t.\t.\tGT\t1/1\t0/1\t0/1\n");
  for (const char* peer : {"plink1.9", "plink2"}) {
    const std::string out = std::string(peer) == "plink2" ? "v2" : "v1";
    ASSERT_EQ(run_program(dir, peer, {"--vcf", "t.vcf", "--make-bed", "--out", out}).status, 0) << peer;
    ASSERT_EQ(rows_of(dir / (out + ".bim")).at(0).at(1), ".") << peer;
    const std::string said =
        "  2 SNPs with the id '.' (none) are named S and their number in the .bim (S0000001, S0000003); plink2 "
        "--set-missing-var-ids gives them names of their own first\n";
    const ToolRun snps = convert(dir, {out, out, "--unknown-sex-as", "female"});
    ASSERT_EQ(snps.status, 0) << peer << snps.err;
    EXPECT_NE(snps.out.find(said), std::string::npos) << peer << snps.out;
    std::vector<std::string> names;
    for (const auto& row : rows_of(dir / (out + ".snpdef"))) names.push_back(row[0]);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"S0000001", "rs2", "S0000003"})) << peer;
    const ToolRun loci = convert(dir, {out, out + "_loci", "--unknown-sex-as", "female", "--loci"});
    ASSERT_EQ(loci.status, 0) << peer << loci.err;
    EXPECT_NE(loci.out.find(said), std::string::npos) << peer << loci.out;
    std::vector<std::string> key;
    for (const auto& row : rows_of(dir / (out + "_loci.key"), '!')) key.push_back(row[0] + " " + row[1]);
    EXPECT_EQ(key, (std::vector<std::string>{"S0000001 .", "rs2 rs2", "S0000003 ."})) << peer;
  }
  ASSERT_EQ(run_program(dir, "plink2", {"--bfile", "v2", "--set-missing-var-ids", "@:#", "--make-bed", "--out", "n"})
                .status, 0);
  const ToolRun named = convert(dir, {"n", "n", "--unknown-sex-as", "female"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out.find("the id '.'"), std::string::npos) << named.out;
  EXPECT_NE(file_text(dir / "n.snpdef").find("\n1:100 "), std::string::npos) << file_text(dir / "n.snpdef");
}

// Every spelling of the chromosomes that plink1.9 --output-chr writes (26, M, MT, 0M with its 01,
// 0X, 0Y and 0M, and the chr-prefixed ones) converts to a study that option 24 reads as the peers
// read it: X SNPs X-linked, their minor-allele frequencies among the controls those of plink1.9
// --freq (males counting one allele), and every row of the report but the chromosome's name that of
// the study written with numbers. With --loci, a heterozygous male at an X SNP is refused in every
// spelling, and the study with such calls set missing writes the loci of the study written with
// X.
TEST(PlinkStudies, ChromosomeSpellingsOfThePeersReadAsThePeersReadThem) {
  const fs::path dir = run_folder("chromosomes");
  ASSERT_EQ(run_program(dir, "plink1.9", {"--dummy", "120", "20", "0.05", "acgt", "--seed", "5", "--make-bed", "--out",
                                          "d"}).status, 0);
  // Chromosomes 1 (6 SNPs), 23 (X, 8), 24 (Y, 2), 25 (XY, 2) and 26 (MT, 2); every other person male.
  std::string bim, fam;
  int line = 0;
  for (auto row : rows_of(dir / "d.bim")) {
    ++line;
    row[0] = line <= 6 ? "1" : line <= 14 ? "23" : line <= 16 ? "24" : line <= 18 ? "25" : "26";
    for (const std::string& f : row) bim += f + " ";
    bim += "\n";
  }
  line = 0;
  for (auto row : rows_of(dir / "d.fam")) {
    row[4] = ++line % 2 ? "1" : "2";
    for (const std::string& f : row) fam += f + " ";
    fam += "\n";
  }
  variant(dir, "d", bim, fam, file_text(dir / "d.bed"));
  // The allele counts among the controls, a male's call counting one allele at X.
  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "d", "--freq", "counts", "--filter-controls", "--out", "controls"})
                .status, 0);
  std::map<std::string, double> plink_maf;
  for (const auto& row : rows_of(dir / "controls.frq.counts"))
    if (row[0] == "23") plink_maf[row[1]] = std::stod(row[4]) / (std::stod(row[4]) + std::stod(row[5]));
  ASSERT_EQ(plink_maf.size(), 8u);
  // The rows of option 24's plot file by SNP, without the chromosome's name: p-value, minor allele,
  // its frequency and the Hardy-Weinberg p-value among the controls, ...
  const auto plot_rows = [&](const std::string& study) {
    write_text(dir / (study + ".ctl"), "OPTION = 24\nMODEL = 2\nLOCUS_FILE = " + study + ".def\nPEDIGREE_FILE = " +
                                           study + ".ped\nSNP_DEF_FILE = " + study + ".snpdef\nSNP_DATA_FILE = " +
                                           study + ".bed\nTRAIT = CASE, GRAND\nOUTPUT_FILE = " + study +
                                           ".out\nPLOT_FILE = " + study + ".csv\nVERBOSE = 0\n");
    const auto outcome = run_parlix(dir, study + ".ctl");
    EXPECT_EQ(outcome.status, 0) << study << outcome.terminal;
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream in(file_text(dir / (study + ".csv")));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cells;
      std::istringstream fields(line);
      for (std::string cell; std::getline(fields, cell, ',');) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
      }
      if (cells.size() < 9 || cells[0].rfind("snp", 0) != 0) continue;
      cells.erase(cells.begin() + 1);
      rows[cells[0]] = cells;
    }
    return rows;
  };
  std::map<std::string, std::vector<std::string>> numbered;
  for (const char* spelling : {"26", "M", "MT", "0M", "chr26", "chrM", "chrMT"}) {
    SCOPED_TRACE(spelling);
    const std::string study = std::string("s_") + spelling;
    ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "d", "--output-chr", spelling, "--make-bed", "--out", study})
                  .status, 0);
    const ToolRun converted = convert(dir, {study, study});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto rows = plot_rows(study);
    ASSERT_EQ(rows.size(), 20u);
    if (numbered.empty()) numbered = rows;
    EXPECT_EQ(rows, numbered);
    for (const auto& [snp, maf] : plink_maf)
      EXPECT_NEAR(std::stod(rows.at(snp).at(6)), std::min(maf, 1.0 - maf), 5.1e-6) << snp;
    const ToolRun loci = convert(dir, {study, study + "_loci", "--loci"});
    EXPECT_EQ(loci.status, 1);
    EXPECT_NE(loci.err.find("which the program reads as X-linked, and"), std::string::npos) << loci.err;
  }
  for (const char* spelling : {"M", "0M"}) {
    const std::string study = std::string("h_") + spelling;
    ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "d", "--set-hh-missing", "--output-chr", spelling, "--make-bed",
                                            "--out", study}).status, 0);
    ASSERT_EQ(convert(dir, {study, study, "--loci"}).status, 0) << spelling;
  }
  const auto without_first_line = [](const std::string& text) { return text.substr(text.find('\n')); };
  EXPECT_EQ(without_first_line(file_text(dir / "h_0M.def")), without_first_line(file_text(dir / "h_M.def")));
  EXPECT_NE(file_text(dir / "h_0M.def").find("\nsnp7     X        2 0 POS=7\n"), std::string::npos);
  for (const char* suffix : {".ped", ".key"})
    EXPECT_EQ(file_text(dir / ("h_0M" + std::string(suffix))), file_text(dir / ("h_M" + std::string(suffix))));
}

// A disk that fills during the writing (here: a file larger than the process may write, ulimit -f)
// stops the conversion naming the file, and the folder is left as it was: the files written
// before are removed, and the files --overwrite would replace keep their text.
TEST(PlinkStudies, AWriteThatFailsLeavesTheFolderAsItWas) {
  const fs::path dir = run_folder("full");
  // 300 persons and one SNP: the pedigree file, written second, is the one that fails.
  std::string fam, codes;
  for (int k = 0; k < 300; ++k) {
    fam += "F" + std::to_string(k) + " P" + std::to_string(k) + " 0 0 " + std::to_string(1 + k % 2) + " 1\n";
    codes += std::to_string(k % 3);
  }
  variant(dir, "s", "1 rs1 0 100 A G\n", fam, bed_of({codes}));
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "over files present" : "new files");
    if (present)
      for (const char* f : {"o.snpdef", "o.ped", "o.def"}) write_text(dir / f, "the user's text\n");
    const auto before = folder_files(dir);
    const std::string command = "ulimit -f 4; exec /usr/bin/python3 '" + converter + "' s o --overwrite";
    const ToolRun run = run_program(dir, "/bin/sh", {"-c", command});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("plink_to_parlix: o.ped could not be written (File too large): no file was written or "
                           "changed"),
              std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
    EXPECT_EQ(folder_files(dir), before);
  }
}

// Each study is refused with exit status 1 and a message that names what is wrong, and the folder
// is left exactly as it was: no file written, none changed.
TEST(PlinkStudies, StudiesThatCannotBeConvertedAreRefused) {
  struct Case {
    const char* what;
    std::string fam;
    std::string bim;
    std::string bed;
    std::string message;
    std::string extra = "";  // the text of s.txt, given to the options `args`
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> present = {};  // files the folder holds already
    std::string out = "s";
    std::vector<std::pair<std::string, std::string>> links = {};  // links the folder holds: name, target
  };
  const std::string bim = "1 rs1 0 100 A G\n";
  const std::string bed = bed_of({"012"});
  const std::string fam = "A a 0 0 1 1\nB b 0 0 2 2\nC c 0 0 1 2\n";
  const std::vector<std::string> covar{"--covar", "s.txt"};
  const std::vector<std::string> twins{"--twins", "s.txt"};
  const std::vector<std::string> loci{"--loci"};
  const std::string a_ring = "\u00c5";  // two bytes in UTF-8
  const std::string gwas = std::string(PARLIX_TEST_DATA) + "/ped_gwas/";
  const auto without_line = [](const std::string& text, int line) {
    std::istringstream in(text);
    std::string kept;
    int n = 0;
    for (std::string l; std::getline(in, l);)
      if (++n != line) kept += l + "\n";
    return kept;
  };
  const Case cases[] = {
      {"short .bed", fam, bim, bed.substr(0, 3), "holds 3 bytes; 1 SNPs of the .bim and 3 persons of the .fam need 4"},
      {"individual-major .bed", fam, bim, "\x6c\x1b" + std::string(2, '\0'), "is not a SNP-major PLINK .bed file"},
      // A .fam line deleted after the .bed was written: the blocks are as long, but hold a person
      // past the last of the .fam.
      {"a .fam line deleted", "A a 0 0 1 1\nB b 0 0 2 2\n", bim, bed,
       "s.bed holds at least 3 persons where the .fam lists 2: the bits past the last of them differ from the writer's fill in 1 of its 1 "
       "SNP blocks"},
      {"line 5 of the pedigree GWAS study's .fam deleted", without_line(slurp(gwas + "ped.fam"), 5),
       slurp(gwas + "ped.bim"), slurp(gwas + "ped.bed"),
       "s.bed holds at least 592 persons where the .fam lists 591: the bits past the last of them differ from the writer's fill in 241 of "
       "its 500 SNP blocks"},
      {"split family", "A a 0 0 1 1\nB b 0 0 2 2\nA c 0 0 1 2\n", bim, bed, "the lines of family A are not together"},
      {"one parent", "A a 0 0 1 1\nA b a 0 2 2\nB c 0 0 1 2\n", bim, bed, "person b of family A has one parent only"},
      {"a person twice", "A a 0 0 1 1\n\nB b 0 0 2 2\nA a 0 0 1 2\n", bim, bed,
       "s.fam lines 1 and 4 both hold person a of family A"},
      {"his own father", "A a 0 0 1 1\nA b b a 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2: person b of family A is named as his own father"},
      {"one person as both parents", "A a 0 0 1 1\nA b a a 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2: person b of family A has a as both father and mother"},
      {".fam not UTF-8", "A a 0 0 1 1\nB b\xe9 0 0 2 2\nC c 0 0 1 2\n", bim, bed, "s.fam line 2 is not UTF-8 text"},
      // plink2 refuses a # line after a person's (plink1.9 skips it: a person commented out whose
      // genotypes the .bed still holds).
      {"a .fam # line after a person's", "A a 0 0 1 1\n#B b 0 0 2 2\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2 starts with #, after the first person's line: header lines (#FID IID ...) come before the "
       "persons"},
      // plink2 refuses both (plink1.9 skips the # line, and reads the 6 fields of line 2 by the layout
      // of line 1, which has no cM).
      {"a .bim # line after a SNP's", fam, "1 rs0 0 50 A G\n#1 rs1 0 100 A G\n", bed_of({"012", "012"}),
       "s.bim line 2 starts with #, after the first SNP's line: header lines (#CHROM ID CM POS ...) come before the "
       "SNPs"},
      {"a .bim of 5 columns and then 6", fam, "1 rs0 50 A G\n1 rs1 0 100 A G\n", bed_of({"012", "012"}),
       "s.bim line 2 has 6 columns where its first SNP's line has 5"},
      {"a .fam line of 5 columns", "A a 0 0 1 1\nB b 0 0 2\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2 has 5 columns, not 6 or more"},
      {"two marked .fam files joined", "\xEF\xBB\xBF" "A a 0 0 1 1\nA b 0 0 2 2\n\xEF\xBB\xBF" "A c a b 1 2\n", bim, bed,
       "s.fam line 3 holds a byte-order mark, which only the start of a file may hold"},
      {"a byte-order mark inside a covariate file", fam, bim, bed,
       "s.txt line 2 holds a byte-order mark, which only the start of a file may hold", "FID IID AGE\nA a\xEF\xBB\xBF 40\n",
       covar},
      {"long name", "A a 0 0 1 1\nB b 0 0 2 2\nC person_c9 0 0 1 2\n", bim, bed, "person 'person_c9' cannot be a name"},
      {"names of 8 characters in 15 bytes, one name when cut to 8",
       "A a 0 0 1 1\nB " + a_ring + a_ring + a_ring + a_ring + a_ring + a_ring + a_ring + "1 0 0 2 2\nB " + a_ring +
           a_ring + a_ring + a_ring + a_ring + a_ring + a_ring + "2 0 0 1 2\n",
       bim, bed, "cannot be a name of the program: at most 8 bytes"},
      {"long allele", fam, "1 rs1 0 100 ACGTA G\n", bed, "allele of SNP rs1 'ACGTA' cannot be a name"},
      {"a chromosome name cut to 8 bytes", fam, "chr12_KI270 rs1 0 100 A G\n", bed,
       "chromosome of SNP rs1 'chr12_KI270' cannot be a name of the program: at most 8 bytes"},
      {"a negative position", fam, "1 rs0 0 50 A G\n1 rs1 0 -100 A G\n", bed_of({"012", "012"}),
       "s.bim line 2: the position -100 of SNP rs1 is not a whole number from 0 to 2147483647"},
      {"phenotype not a number", "A a 0 0 1 1.5\nB b 0 0 2 x\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2, column 6 (the phenotype): the value 'x' is not a number"},
      {"phenotype infinite", "A a 0 0 1 1.5\nB b 0 0 2 inf\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2, column 6 (the phenotype): the value 'inf' is not a number"},
      {"phenotype at the absent mark", "A a 0 0 1 1.5\nB b 0 0 2 1e20\nC c 0 0 1 2\n", bim, bed,
       "s.fam line 2, column 6 (the phenotype): the value 1e20 is at or above 1E+20, the program's mark of an absent "
       "value"},
      {"twins of two families", "A a 0 0 1 1\nA b 0 0 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.txt line 1: the twins a c are not of one family (c is in family C, not A)", "A a c\n", {"--twins", "s.txt"}},
      {"twins of two sexes", "A a 0 0 1 1\nA b 0 0 2 2\nC c 0 0 1 2\n", bim, bed,
       "the twins a and b of family A are of different sexes", "A a b\n", twins},
      {"a twin named twice", "A a 0 0 1 1\nA b 0 0 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.txt line 2 names person a twice; a twin set needs two or more different persons", "FID IID1 IID2\nA a a\n",
       twins},
      {"twins of type DZ", "A a 0 0 1 1\nA b 0 0 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.txt line 3 names twins of type DZ; the pedigree file marks MZ twins only",
       "FID IID1 IID2 TYPE\nA a b MZ\nA a b DZ\n", twins},
      {"a type column without its header", "A a 0 0 1 1\nA b 0 0 1 2\nC c 0 0 1 2\n", bim, bed,
       "s.txt line 1: family A has no person MZ in the .fam; a line of a twins file is FID IID1 IID2 ... (a family and "
       "two or more of its persons), after an optional header line FID IID1 IID2 ..., which ends in TYPE when a column "
       "of twin types follows",
       "A a b MZ\n", twins},
      {"a phenotype file without a header line, and a column chosen by name", fam, bim, bed,
       "s.txt has no header line (FID IID NAME ..., #FID IID ... or #IID ...), so its columns have no names for "
       "--pheno-name to choose",
       "A a 3.5\n", {"--pheno", "s.txt", "--pheno-name", "Q"}},
      {"a covariate file of persons without values", fam, bim, bed,
       "s.txt line 1 has 2 columns: a covariate file holds FID, IID and one or more values on each line", "A a\nB b\n",
       covar},
      {"an empty phenotype file", fam, bim, bed, "s.txt (the phenotype file) holds no line", "\n",
       {"--pheno", "s.txt"}},
      {"a SNP without an id that would take another SNP's id", fam, "1 . 0 100 A G\n1 S0000001 0 200 A G\n",
       bed_of({"012", "012"}),
       "SNP 1 of the .bim has the id '.' (none) and would be named S0000001, the id of another SNP: give the SNPs ids "
       "of their own first (plink2 --set-missing-var-ids @:#)"},
      {"covariate not a number", fam, bim, bed, "s.txt line 2, column 3 (AGE): the value 'old' is not a number",
       "FID IID AGE\nA a old\n", covar},
      {"covariate inf", fam, bim, bed, "s.txt line 3, column 3 (AGE): the value 'inf' is not a number",
       "FID IID AGE\nA a 40\nB b inf\n", covar},
      {"covariate Infinity", fam, bim, bed, "the value '-Infinity' is not a number", "FID IID AGE\nA a -Infinity\n",
       covar},
      {"covariate with a digit separator", fam, bim, bed, "the value '1_000' is not a number",
       "FID IID AGE\nA a 1_000\n", covar},
      {"covariate in digits of another script", fam, bim, bed, "the value '\u0663' is not a number",
       "FID IID AGE\nA a \u0663\n", covar},
      {"covariate overflowing", fam, bim, bed,
       "s.txt line 3, column 4 (BMI): the value 1e400 is at or above 1E+20", "FID IID AGE BMI\nA a 40 22\nB b 50 1e400\n",
       covar},
      {"covariate overflowing below", fam, bim, bed,
       "s.txt line 2, column 3 (AGE): the value -1e400 is beyond the range of the program's numbers",
       "FID IID AGE\nA a -1e400\n", covar},
      {"covariate longer than the pedigree file reads", fam, bim, bed,
       "s.txt line 2, column 3 (AGE): the value 1.5" + std::string(60, '0') +
           "e-5 has 66 characters; the pedigree file reads 64 of a value",
       "FID IID AGE\nA a 1.5" + std::string(60, '0') + "e-5\n", covar},
      {"covariate SEX", fam, bim, bed,
       "column 4 of s.txt is named SEX, which on a TRAIT line names the sex of the pedigree file (.fam column 5), so "
       "the variable could not be a predictor: choose the other columns with --covar-name, or rename it in the file",
       "FID IID AGE SEX\nA a 40 1\n", covar},
      {"phenotype sex", fam, bim, bed, "column 3 of s.txt is named sex", "FID IID sex\nA a 2\n", {"--pheno", "s.txt"}},
      {"covariate Grand", fam, bim, bed, "column 3 of s.txt is named Grand, which on a TRAIT line names the grand mean",
       "FID IID Grand\nA a 2\n", covar},
      {"a person without calls, written over the input .bed", fam, bim, bed_of({"013"}),
       "s.bed would be written over the input file s.bed"},
      {"an extracted SNP not in the .bim", fam, bim, bed, "s.txt names the SNP rs9, which is not in the .bim", "rs9\n",
       {"--loci", "--extract", "s.txt"}},
      {"an empty --extract file", fam, bim, bed, "s.txt names no SNP", "\n", {"--loci", "--extract", "s.txt"}},
      {"an empty --extract", fam, bim, bed, "--extract '' names nothing", "", {"--loci", "--extract", ""}},
      {"an empty --snps", fam, bim, bed, "--snps '' names nothing", "", {"--loci", "--snps", ""}},
      {"an empty name in --snps", fam, bim, bed, "--snps rs1, holds an empty name", "", {"--loci", "--snps", "rs1,"}},
      {"an empty --pheno", fam, bim, bed, "--pheno '' names nothing", "", {"--pheno", ""}},
      {"an empty name in --pheno-name", fam, bim, bed, "--pheno-name Q, holds an empty name", "FID IID Q AGE\nA a 1 40\n",
       {"--pheno", "s.txt", "--pheno-name", "Q,"}},
      {"an empty OUT_PREFIX", fam, bim, bed, "OUT_PREFIX '' names no file", "", {}, {}, ""},
      {"an OUT_PREFIX of a folder alone", fam, bim, bed, "OUT_PREFIX './' names no file", "", {}, {}, "./"},
      // A last part . or .. names a folder, and would write ..ped or ...ped there.
      {"an OUT_PREFIX of .", fam, bim, bed, "OUT_PREFIX '.' names no file", "", {}, {}, "."},
      {"an OUT_PREFIX of ..", fam, bim, bed, "OUT_PREFIX '..' names no file", "", {}, {}, ".."},
      {"an OUT_PREFIX ending in /..", fam, bim, bed, "OUT_PREFIX './..' names no file", "", {}, {}, "./.."},
      // Three dots or more are a name, but one that writes hidden files (....ped).
      {"an OUT_PREFIX of dots alone", fam, bim, bed, "OUT_PREFIX '...' names no file", "", {}, {}, "..."},
      // A prefix of blanks, or one whose file name starts or ends with a blank: ' o' would write ' o.def'
      // and print LOCUS_FILE =  o.def, which the control file reads as o.def.
      {"an OUT_PREFIX of blanks", fam, bim, bed, "OUT_PREFIX '   ' names no file", "", {}, {}, "   "},
      {"an OUT_PREFIX starting with a blank", fam, bim, bed, "OUT_PREFIX ' o' starts with a blank", "", {}, {}, " o"},
      {"an OUT_PREFIX ending with a blank", fam, bim, bed,
       "OUT_PREFIX 'o ' would write files whose names hold a blank before the suffix ('o .ped', ...)", "", {}, {},
       "o "},
      {"a file name of an OUT_PREFIX starting with a blank", fam, bim, bed,
       "OUT_PREFIX './ o' would write files whose names start with a blank (' o.ped', ...)", "", {}, {}, "./ o"},
      {"a heterozygous male at an X-linked SNP", fam, "23 rs1 0 100 A G\n", bed_of({"111"}),
       "SNP rs1 lies on chromosome 23, which the program reads as X-linked, and 2 males are heterozygous there (the "
       "first is a of family A)",
       "", loci},
      {"a genotype longer than the pedigree file keeps", fam, "1 rs1 0 100 ACGTA G\n", bed,
       "SNP rs1 has the genotype ACGTA/ACGTA of 11 bytes; the pedigree file keeps 10", "", loci},
      {"the user's text .ped and .map", fam, bim, bed,
       "s.ped, s.map already exist: the converter writes over no file unless --overwrite is given", "",
       {"--loci", "--map"}, {{"s.ped", "A a 0 0 1 1 A G\n"}, {"s.map", "1 rs1 0 100\n"}}},
      {"one file of several present", fam, bim, bed, "s.key already exists", "", {"--loci"}, {{"s.key", "mine\n"}}},
      {"a missing output folder", fam, bim, bed, "the folder out of out/s.snpdef does not exist", "", {}, {}, "out/s"},
      {"an output that is a link to a missing folder", fam, bim, bed,
       "s.ped (a link to gone/s.ped) already exists: the converter writes over no file unless --overwrite is given",
       "", {}, {}, "s", {{"s.ped", "gone/s.ped"}}},
      {"an output that is a link to a missing folder, with --overwrite", fam, bim, bed,
       "s.ped (a link to gone/s.ped) cannot be written: the folder ", "", {"--overwrite"}, {}, "s",
       {{"s.ped", "gone/s.ped"}}},
  };
  for (const Case& c : cases) {
    const fs::path dir = run_folder("refused");
    write_text(dir / "s.fam", c.fam);
    write_text(dir / "s.bim", c.bim);
    write_text(dir / "s.bed", c.bed);
    if (!c.extra.empty()) write_text(dir / "s.txt", c.extra);
    for (const auto& [name, text] : c.present) write_text(dir / name, text);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
    std::vector<std::string> args{"s", c.out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto before = folder_files(dir);
    const ToolRun run = convert(dir, args);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find("plink_to_parlix: "), std::string::npos) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(folder_files(dir), before) << c.what;
  }
}
