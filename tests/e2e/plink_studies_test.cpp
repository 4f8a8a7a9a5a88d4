// PLINK studies through tools/plink_to_parlix.py: a simulated study converts only once a sex is
// given and then runs option 24 exactly as the checked-in conversion of the same study does; a
// family study keeps its parents, adding the untyped ones; a study the converter cannot convert is
// refused with a message that says why.
//
// The live peer is plink1.9 (scripts/install_deps.sh installs it): --simulate with the seed of
// tests/peers/option24_plink.sh gives the .bed of tests/data/option24_peer/cc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/tool_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::file_text;
using parlix::testing_support::run_folder;
using parlix::testing_support::run_parlix;
using parlix::testing_support::run_program;
using parlix::testing_support::ToolRun;
using parlix::testing_support::write_text;

namespace {

const std::string peer_dir = std::string(PARLIX_TEST_DATA) + "/option24_peer";
const std::string converter = std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py";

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

TEST(PlinkStudies, StudiesThatCannotBeConvertedAreRefused) {
  struct Case {
    const char* what;
    std::string fam;
    std::string bim;
    std::string bed;
    const char* message;
  };
  const std::string bim = "1 rs1 0 100 A G\n";
  const std::string bed = bed_of({"012"});
  const Case cases[] = {
      {"short .bed", "A a 0 0 1 1\nB b 0 0 2 2\nC c 0 0 1 2\n", bim, bed.substr(0, 3),
       "holds 3 bytes; 1 SNPs of the .bim and 3 persons of the .fam need 4"},
      {"individual-major .bed", "A a 0 0 1 1\nB b 0 0 2 2\nC c 0 0 1 2\n", bim, "\x6c\x1b" + std::string(2, '\0'),
       "is not a SNP-major PLINK .bed file"},
      {"split family", "A a 0 0 1 1\nB b 0 0 2 2\nA c 0 0 1 2\n", bim, bed, "the lines of family A are not together"},
      {"one parent", "A a 0 0 1 1\nA b a 0 2 2\nB c 0 0 1 2\n", bim, bed, "person b of family A has one parent only"},
      {"long name", "A a 0 0 1 1\nB b 0 0 2 2\nC person_c9 0 0 1 2\n", bim, bed, "person 'person_c9' cannot be a name"},
      {"long allele", "A a 0 0 1 1\nB b 0 0 2 2\nC c 0 0 1 2\n", "1 rs1 0 100 ACGTA G\n", bed,
       "allele of SNP rs1 'ACGTA' cannot be a name"},
      {"phenotype not a number", "A a 0 0 1 1.5\nB b 0 0 2 x\nC c 0 0 1 2\n", bim, bed,
       "the phenotype 'x' of the .fam is not a number"},
  };
  for (const Case& c : cases) {
    const fs::path dir = run_folder("refused");
    write_text(dir / "s.fam", c.fam);
    write_text(dir / "s.bim", c.bim);
    write_text(dir / "s.bed", c.bed);
    const ToolRun run = convert(dir, {"s", "s"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "s.ped")) << c.what;
  }
}
