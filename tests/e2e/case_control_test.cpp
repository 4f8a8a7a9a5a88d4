// Option 7 run whole through the binary.
// - Peers: the PLINK fixture of tests/data/case_control (500 cases, 500 controls, 50 SNPs made by
//   tests/peers/case_control_fixture.py), read in LINKAGE style through
//   tests/tools/plink_ped_to_linkage.py: with windows of one SNP and 20,000 samples the Fisher
//   p-value of genotype mode agrees with PLINK's exact 2 x 3 test (--model fisher --cell 0, GENO)
//   and that of haplotype mode (ordered genotypes from the same data) with PLINK's exact allelic
//   test (--assoc fisher), each within 4 sqrt(P (1 - P) / samples) + 1 / samples. The fixture holds
//   SNPs with small cells, where a chi-square statistic orders the tables differently and falls
//   outside that bound. Windows of two and three multi-allelic loci agree in the same way with R's
//   fisher.test (tests/peers/case_control_windows.R).
// - Goldens: the summary files of one window per data mode, a group factor and a window of three
//   loci on the small study of tests/peers/case_control_small_fixture.py (fixed seeds); regenerate
//   with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source case_control_test and review the difference.
// - Errors: a run stopped by a check exits with status 1 and writes no window to the summary file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/case_control";
const std::string converter = std::string(PARLIX_TEST_DATA) + "/../tools/plink_ped_to_linkage.py";
constexpr int32_t peer_samples = 20000;

struct Window {
  std::string first;  // the (first) locus name
  double fisher = -1.0;
  double zmax = -1.0;
};

// The windows of a summary file in order.
std::vector<Window> windows_of(const std::string& summary) {
  std::vector<Window> out;
  std::istringstream in(summary);
  std::string line;
  auto value = [](const std::string& l) { return std::stod(l.substr(l.find(':') + 1)); };
  while (std::getline(in, line)) {
    if (line.rfind(" LOCUS NAME", 0) == 0 || line.rfind(" FIRST LOCUS NAME", 0) == 0) {
      std::istringstream name(line.substr(line.find(':') + 1));
      out.push_back({});
      name >> out.back().first;
    }
    if (line.rfind(" FISHER P-VALUE", 0) == 0) out.back().fisher = value(line);
    if (line.rfind(" ZMAX   P-VALUE", 0) == 0) out.back().zmax = value(line);
  }
  return out;
}

double tolerance(double p, int32_t samples) { return 4.0 * std::sqrt(p * (1.0 - p) / samples) + 1.0 / samples; }

int shell(const fs::path& dir, const std::string& command) {
  return std::system(("cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

// Runs option 7 on the control stub `stem`.ctl written by the converter, with the extra lines.
std::string run_option7(const fs::path& dir, const std::string& stem, const std::string& extra) {
  std::ofstream(dir / "run.ctl") << slurp(dir / (stem + ".ctl")) << "OPTION = 7\nVERBOSE = NO\nOUTPUT_FILE = run.out\n"
                                 << "SEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\n" << extra;
  const BinaryOutcome run = run_parlix(dir, "run.ctl");
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  return slurp(dir / "run.sum");
}

// The PLINK p-values of the fixture's SNPs, in .map order.
std::vector<std::pair<std::string, double>> plink_p_values(const std::string& file) {
  std::vector<std::pair<std::string, double>> out;
  for_each_keyed_line(data_dir + "/" + file, [&](const std::string& snp, std::istringstream& fields) {
    double p = 0.0;
    fields >> p;
    out.emplace_back(snp, p);
  });
  return out;
}

struct PeerBlock {
  bool haplotypes;  // ordered genotypes against the allelic test, else genotypes against GENO
  int block;        // SNPs 10 * block + 1 .. 10 * block + 10 of the .map
};

class CaseControlPeer : public ::testing::TestWithParam<PeerBlock> {};

TEST_P(CaseControlPeer, FisherPValuesAgreeWithPlinkExactTests) {
  const PeerBlock b = GetParam();
  const fs::path dir = scratch_folder(data_dir, {"cc.ped", "cc.map"});
  ASSERT_EQ(shell(dir, "/usr/bin/python3 '" + converter + "' cc.ped cc.map " +
                           (b.haplotypes ? "phased --phased 99" : "linkage")),
            0);
  const auto reference = plink_p_values(b.haplotypes ? "cc_allelic.ref" : "cc_geno.ref");
  ASSERT_EQ(reference.size(), 50u);
  std::string loci = "MODEL_LOCI = ";
  for (int k = 10 * b.block; k < 10 * b.block + 10; ++k) loci += (k > 10 * b.block ? ", " : "") + reference[k].first;
  const std::string summary =
      run_option7(dir, b.haplotypes ? "phased" : "linkage", loci + "\nSAMPLES = " + std::to_string(peer_samples) + "\n");
  EXPECT_NE(summary.find(b.haplotypes ? "DATA TREATED AS HAPLOTYPES" : "DATA TREATED AS GENOTYPES"), std::string::npos);
  const std::vector<Window> windows = windows_of(summary);
  ASSERT_EQ(windows.size(), 10u) << summary;
  for (int k = 0; k < 10; ++k) {
    const auto& [snp, p] = reference[static_cast<std::size_t>(10 * b.block + k)];
    EXPECT_EQ(windows[k].first, snp);
    EXPECT_NEAR(windows[k].fisher, p, tolerance(p, peer_samples)) << snp;
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Blocks, CaseControlPeer,
                         ::testing::Values(PeerBlock{false, 0}, PeerBlock{false, 1}, PeerBlock{false, 2},
                                           PeerBlock{false, 3}, PeerBlock{false, 4}, PeerBlock{true, 0},
                                           PeerBlock{true, 1}, PeerBlock{true, 2}, PeerBlock{true, 3},
                                           PeerBlock{true, 4}),
                         [](const auto& info) {
                           return std::string(info.param.haplotypes ? "Haplotypes" : "Genotypes") +
                                  std::to_string(info.param.block);
                         });

// Windows of two and three loci of 3, 4 and 3 alleles (multi-locus genotypes as categories).
TEST(CaseControlPeers, MultiAllelicWindowsAgreeWithR) {
  const fs::path dir = scratch_folder(data_dir, {"windows.def", "windows.ped"});
  std::ofstream(dir / "windows.ctl") << "LOCUS_FILE = windows.def\nPEDIGREE_FILE = windows.ped\n"
                                     << "PEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\n"
                                     << "AFFECTED_LOCUS_OR_FACTOR = AFF\n";
  std::map<std::string, double> reference;
  for_each_keyed_line(data_dir + "/windows.ref", [&](const std::string& first, std::istringstream& fields) {
    int width = 0;
    double p = 0.0;
    fields >> width >> p;
    reference[first + "/" + std::to_string(width)] = p;
  });
  ASSERT_EQ(reference.size(), 3u);
  for (int width : {2, 3}) {
    const std::string summary = run_option7(dir, "windows",
                                            "SAMPLES = " + std::to_string(peer_samples) +
                                                "\nNUMBER_OF_MARKERS_INCLUDED = " + std::to_string(width) + "\n");
    EXPECT_NE(summary.find("DATA TREATED AS MULTILOCUS GENOTYPES"), std::string::npos);
    const std::vector<Window> windows = windows_of(summary);
    ASSERT_EQ(windows.size(), static_cast<std::size_t>(4 - width));
    for (const Window& w : windows) {
      const double p = reference.at(w.first + "/" + std::to_string(width));
      EXPECT_NEAR(w.fisher, p, tolerance(p, peer_samples)) << w.first << " width " << width;
    }
  }
  fs::remove_all(dir);
}

std::string small_control(const std::string& pedigree, const std::string& extra) {
  return "OPTION = 7\nLOCUS_FILE = small.def\nPEDIGREE_FILE = " + pedigree +
         "\nAFFECTED_LOCUS_OR_FACTOR = AFF\nSAMPLES = 1000\nSEED1 = 101\nSEED2 = 202\nSEED3 = 303\n"
         "VERBOSE = NO\nOUTPUT_FILE = run.out\n" +
         extra;
}

// One window per data mode, permutation groups in pedigrees of five, and a window of three loci
// with an X-linked one.
TEST(CaseControlRun, GoldenSummaries) {
  struct Case {
    std::string golden;
    std::string pedigree;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"haplotypes", "small.ped", "MODEL_LOCI = H1, H2\nNUMBER_OF_MARKERS_INCLUDED = 2\n"},
      {"genotypes", "small.ped", "MODEL_LOCI = G1\n"},
      {"phenotypes", "small.ped", "MODEL_LOCI = P1\n"},
      {"groups", "families.ped", "MODEL_LOCI = G1, G2\nGROUP_FACTOR = GRP\n"},
      {"width3", "small.ped", "MODEL_LOCI = G1, G2, G3\nNUMBER_OF_MARKERS_INCLUDED = 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const fs::path dir = scratch_folder(data_dir, {"small.def", c.pedigree});
    const BinaryOutcome run = run_control(dir, "run.ctl", small_control(c.pedigree, c.extra));
    EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
    expect_golden(slurp(dir / "run.sum"), data_dir + "/" + c.golden + ".sum");
    fs::remove_all(dir);
  }
}

// Under VERBOSE each window's two p-values go to the terminal with the seven decimals of the summary.
TEST(CaseControlRun, TerminalLinesShowThePValuesOfTheSummary) {
  const fs::path dir = scratch_folder(data_dir, {"small.def", "small.ped"});
  std::string control = small_control("small.ped", "MODEL_LOCI = G1\n");
  control.replace(control.find("VERBOSE = NO"), 12, "VERBOSE = YES");
  const BinaryOutcome run = run_control(dir, "run.ctl", control);
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  EXPECT_NE(run.terminal.find(" WINDOW = 1   P-VALUES = 0.0680000 0.1310000\n"), std::string::npos) << run.terminal;
  fs::remove_all(dir);
}

// A check that fails stops the run with status 1: its message in the output file, no window in the
// summary file.
TEST(CaseControlRun, ChecksStopTheRun) {
  struct Case {
    std::string pedigree;
    std::string extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"small.ped", "MODEL_LOCI = G1\nALL_AFFECTED = YES\n",
       " *** ERROR *** FOR CASES AND CONTROLS, EVERYONE MAY NOT BE DECLARED TO BE A CASE.\n PARLIX TERMINATED!\n"},
      {"families.ped", "MODEL_LOCI = G1\n",
       " *** ERROR *** UNLESS YOU DEFINE PERMUTATION GROUPS,\n THERE CAN BE ONLY ONE PERSON PER PEDIGREE.\n"},
      {"small.ped", "MODEL_LOCI = G1\nSAMPLES = 0\n",
       " *** ERROR *** FOR CASES AND CONTROLS, SAMPLES MUST BE AT LEAST 1.\n PARLIX TERMINATED!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const fs::path dir = scratch_folder(data_dir, {"small.def", c.pedigree});
    const BinaryOutcome run = run_control(dir, "run.ctl", small_control(c.pedigree, c.extra));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(slurp(dir / "run.out").find(c.message), std::string::npos) << slurp(dir / "run.out");
    EXPECT_EQ(slurp(dir / "run.sum").find("LOCUS NAME"), std::string::npos);
    fs::remove_all(dir);
  }
}

}  // namespace
