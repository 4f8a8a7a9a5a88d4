// Option 9 run whole through the binary.
// - Hardy-Weinberg peers: the PLINK fixture of tests/data/equilibrium (1,000 unrelated persons,
//   24 SNPs, five with an excess of homozygotes, made by tests/peers/equilibrium_fixture.py), read
//   in LINKAGE style through tests/tools/plink_ped_to_linkage.py: with 100,000 samples every p-value
//   agrees with PLINK's exact test (--hardy) within 4 sqrt(P (1 - P) / samples) + 1 / samples, and
//   the expected homozygotes are N (f1^2 + f2^2) of PLINK's genotype counts. The fixture holds SNPs
//   where ordering the tables by a chi-square statistic falls outside that bound. Multi-allelic
//   loci of 20 persons agree in the same way with full enumeration
//   (tests/peers/hwe_exact_reference.py).
// - Haplotype tests on phase-known data (tests/peers/equilibrium_haplotypes_reference.py): the
//   adjusted chi-square and D' of pairs against the haplotype counts, the W_1 p-values of windows of
//   two and three loci against the balls-in-boxes distribution evaluated directly, and of five loci
//   (32,768 possible haplotypes) against scipy's Poisson distribution function.
// - Goldens: the summary files of single loci, a window of three loci in genotype mode, pairs and
//   haplotype windows with their edge rows (fixed seeds); regenerate with
//   PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source equilibrium_test and review the difference.
// - Errors: a run stopped by a check exits with status 1, its message in the output file and no
//   table in the summary file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/equilibrium";
const std::string converter = std::string(PARLIX_TEST_DATA) + "/../tools/plink_ped_to_linkage.py";
constexpr int32_t peer_samples = 100000;

double tolerance(double p, int32_t samples) { return 4.0 * std::sqrt(p * (1.0 - p) / samples) + 1.0 / samples; }

// The words of every table row of a summary file after the locus names, keyed by the first name (and
// the second, for rows naming two loci).
std::map<std::string, std::vector<std::string>> rows_of(const std::string& summary, bool two_names) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    const std::size_t names = two_names ? 2 : 1;
    if (w.size() < names + 2 || !std::isdigit(static_cast<unsigned char>(w[names][0]))) continue;  // not a row
    const std::string key = two_names ? w[0] + "/" + w[1] : w[0];
    w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(names));
    out[key] = w;
  }
  return out;
}

std::string equilibrium_control(const std::string& stem, const std::string& extra) {
  return "OPTION = 9\nLOCUS_FILE = " + stem + ".def\nPEDIGREE_FILE = " + stem +
         ".ped\nSEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\nPSEUDO_ALLELES = 0\nVERBOSE = NO\nOUTPUT_FILE = run.out\n" +
         extra;
}

// Runs option 9 on the fixture `stem` of tests/data/equilibrium and returns the summary file.
std::string run_fixture(const std::string& stem, const std::string& extra) {
  const fs::path dir = scratch_folder(data_dir, {stem + ".def", stem + ".ped"});
  const BinaryOutcome run = run_control(dir, "run.ctl", equilibrium_control(stem, extra));
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  const std::string summary = slurp(dir / "run.sum");
  fs::remove_all(dir);
  return summary;
}

// A scratch folder with the PLINK fixture converted to LINKAGE style (hw.def, hw.ctl).
fs::path converted_plink_fixture() {
  const fs::path dir = scratch_folder(data_dir, {"hw.ped", "hw.map"});
  EXPECT_EQ(std::system(("cd '" + dir.string() + "' && /usr/bin/python3 '" + converter +
                         "' hw.ped hw.map hw >/dev/null 2>&1")
                            .c_str()),
            0);
  return dir;
}

class HardyWeinbergPeer : public ::testing::TestWithParam<int> {};

// SNPs 8 * block + 1 .. 8 * block + 8 of the .map.
TEST_P(HardyWeinbergPeer, AgreesWithPlinkExactTest) {
  const int block = GetParam();
  struct Reference {
    std::string snp;
    int32_t counts[3];
    double p;
  };
  std::vector<Reference> reference;
  for_each_keyed_line(data_dir + "/hw_hardy.ref", [&](const std::string& snp, std::istringstream& fields) {
    Reference r{snp, {}, 0.0};
    std::string geno;
    fields >> geno >> r.p;
    char slash = 0;
    std::istringstream(geno) >> r.counts[0] >> slash >> r.counts[1] >> slash >> r.counts[2];
    reference.push_back(r);
  });
  ASSERT_EQ(reference.size(), 24u);
  const fs::path dir = converted_plink_fixture();
  std::string loci = "MODEL_LOCI = ";
  for (int k = 8 * block; k < 8 * block + 8; ++k) loci += (k > 8 * block ? ", " : "") + reference[k].snp;
  std::ofstream(dir / "run.ctl") << slurp(dir / "hw.ctl") << "OPTION = 9\nMODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\n"
                                 << "SAMPLES = " << peer_samples << "\nPSEUDO_ALLELES = 0\n"
                                 << "SEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\nVERBOSE = NO\nOUTPUT_FILE = run.out\n"
                                 << loci << "\n";
  const BinaryOutcome run = run_parlix(dir, "run.ctl");
  ASSERT_EQ(run.status, 0) << slurp(dir / "run.out");
  const auto rows = rows_of(slurp(dir / "run.sum"), false);
  for (int k = 8 * block; k < 8 * block + 8; ++k) {
    const Reference& r = reference[static_cast<std::size_t>(k)];
    SCOPED_TRACE(r.snp);
    ASSERT_TRUE(rows.count(r.snp));
    const std::vector<std::string>& w = rows.at(r.snp);
    const int32_t n = r.counts[0] + r.counts[1] + r.counts[2];
    EXPECT_NEAR(std::stod(w[0]), r.p, tolerance(r.p, peer_samples));
    if (w[1] != "+/-") continue;  // p of 0 or 1: no homozygote columns
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(std::stoi(w[3]), n);
    const double f = (2.0 * r.counts[0] + r.counts[1]) / (2.0 * n);
    EXPECT_NEAR(std::stod(w[5]), n * (f * f + (1.0 - f) * (1.0 - f)), 0.005 + 1e-9);
    EXPECT_EQ(std::stoi(w[6]), r.counts[0] + r.counts[2]);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Blocks, HardyWeinbergPeer, ::testing::Values(0, 1, 2));

// Loci of 2 to 4 alleles among 20 persons against full enumeration of the genotype tables.
TEST(EquilibriumPeers, MultiAllelicLociAgreeWithEnumeration) {
  const std::string summary = run_fixture(
      "multi", "MODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\nMODEL_LOCI = A3, B3, C4, D4, HET\nSAMPLES = 100000\n");
  const auto rows = rows_of(summary, false);
  int checked = 0;
  for_each_keyed_line(data_dir + "/multi.ref", [&](const std::string& locus, std::istringstream& fields) {
    SCOPED_TRACE(locus);
    int32_t typed = 0, homozygotes = 0;
    double p = 0.0, expected = 0.0;
    fields >> typed >> p >> expected >> homozygotes;
    ASSERT_TRUE(rows.count(locus)) << summary;
    const std::vector<std::string>& w = rows.at(locus);
    EXPECT_NEAR(std::stod(w[0]), p, tolerance(p, peer_samples));
    if (w[1] == "+/-") {
      EXPECT_EQ(std::stoi(w[3]), typed);
      EXPECT_NEAR(std::stod(w[5]), expected, 0.005 + 1e-9);
      EXPECT_EQ(std::stoi(w[6]), homozygotes);
    } else {
      EXPECT_EQ(std::stoi(w[1]), typed);
    }
    ++checked;
  });
  EXPECT_EQ(checked, 5);
}

// Haplotype pairs: adjusted chi-square and D' (two SNPs only); a pair with a locus nobody is typed
// at has no measures.
TEST(EquilibriumPeers, PairMeasuresAgreeWithHaplotypeCounts) {
  const std::string summary = run_fixture("phased", "MODEL = 2\nMODEL_LOCI = S1, S2, S3, T3, E\nSAMPLES = 1000\n");
  EXPECT_NE(summary.find("PAIRWISE TESTS AND STATISTICS FOR LINKAGE EQUILIBRIUM"), std::string::npos);
  EXPECT_NE(summary.find(" ALL P-VALUES GENERATED WITH     1000 RANDOM SAMPLES."), std::string::npos);
  const auto rows = rows_of(summary, true);
  EXPECT_EQ(rows.size(), 10u) << summary;
  int checked = 0;
  for_each_keyed_line(data_dir + "/phased.ref", [&](const std::string& kind, std::istringstream& fields) {
    if (kind != "pair") return;
    std::string a, b, dprime;
    double chi2 = 0.0;
    fields >> a >> b >> chi2 >> dprime;
    SCOPED_TRACE(a + "/" + b);
    ASSERT_TRUE(rows.count(a + "/" + b));
    const std::vector<std::string>& w = rows.at(a + "/" + b);
    const std::size_t at = w[1] == "+/-" ? 4 : 2;  // past p, the range and the population size
    ASSERT_EQ(w.size(), at + (dprime == "-" ? 1 : 2));
    EXPECT_NEAR(std::stod(w[at]), chi2, 5e-6 + 1e-9);
    if (dprime != "-") {
      EXPECT_NEAR(std::stod(w[at + 1]), std::stod(dprime), 5e-6 + 1e-9);
    }
    ++checked;
  });
  EXPECT_EQ(checked, 6);
  for (const char* other : {"S1", "S2", "S3", "T3"}) {
    const std::vector<std::string>& w = rows.at(std::string(other) + "/E");
    EXPECT_EQ(w, (std::vector<std::string>{"1.0000000", "0"})) << other;
  }
}

// W_1 on windows of 2, 3 and 5 loci of eight alleles; beyond ten million possible haplotypes the
// test is not computed.
TEST(EquilibriumPeers, W1AgreesWithBallsInBoxesAndPoisson) {
  std::map<std::string, double> reference;
  for_each_keyed_line(data_dir + "/phased.ref", [&](const std::string& kind, std::istringstream& fields) {
    if (kind != "w1") return;
    std::string first, last;
    double p = 0.0;
    fields >> first >> last >> p;
    reference[first + "/" + last] = p;
  });
  ASSERT_EQ(reference.size(), 3u);
  for (const auto& [window, width] : std::vector<std::pair<std::string, int>>{{"Q1/Q2", 2}, {"Q1/Q3", 3}, {"Q1/Q5", 5}}) {
    SCOPED_TRACE(window);
    std::string loci = "MODEL_LOCI = Q1";
    for (int k = 2; k <= width; ++k) loci += ", Q" + std::to_string(k);
    const std::string summary = run_fixture("phased", "MODEL = 1\nSAMPLES = 100\nNUMBER_OF_MARKERS_INCLUDED = " +
                                                          std::to_string(width) + "\n" + loci + "\n");
    EXPECT_NE(summary.find("FISHER'S EXACT TEST AND W_1 TEST FOR LINKAGE EQUILIBRIUM"), std::string::npos);
    const auto rows = rows_of(summary, true);
    ASSERT_EQ(rows.size(), 1u) << summary;
    ASSERT_TRUE(rows.count(window)) << summary;
    EXPECT_NEAR(std::stod(rows.at(window).back()), reference.at(window), 5e-8 + 1e-12);
  }
  const std::string summary = run_fixture(
      "phased", "MODEL = 1\nSAMPLES = 10\nNUMBER_OF_MARKERS_INCLUDED = 9\nMODEL_LOCI = Q1, Q2, Q3, Q4, Q5, Q6, Q7, Q8\n");
  EXPECT_EQ(rows_of(summary, true).size(), 1u) << summary;
  EXPECT_NE(summary.find(" W_1 P-VALUE NOT COMPUTED: MORE THAN 10000000 POSSIBLE HAPLOTYPES."), std::string::npos)
      << summary;
}

// Fixed seeds, 1000 samples: single loci (a p of 0 without the homozygote columns), a window of
// three SNPs in genotype mode sliding over four of the PLINK fixture (each shuffle starts from the
// strings the previous sample left sorted), pairs with a locus nobody is typed at, and haplotype windows
// with a pair of one-allele loci (W_1 p-value 1).
TEST(EquilibriumRun, GoldenSummaries) {
  struct Case {
    std::string golden;
    std::string stem;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"single_loci", "multi", "MODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\nMODEL_LOCI = A3, B3, C4, D4, HET\n"},
      {"pairs", "phased", "MODEL = 2\nNUMBER_OF_MARKERS_INCLUDED = 4\nMODEL_LOCI = S1, T3, E\n"},
      {"haplotype_windows", "phased", "MODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 2\nMODEL_LOCI = U1, U2, S1, S2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    expect_golden(run_fixture(c.stem, c.extra + "SAMPLES = 1000\n"), data_dir + "/" + c.golden + ".sum");
  }
  const fs::path dir = converted_plink_fixture();
  std::ofstream(dir / "run.ctl") << slurp(dir / "hw.ctl") << "OPTION = 9\nMODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 3\n"
                                 << "MODEL_LOCI = com_0, com_1, com_2, com_3\nSAMPLES = 1000\nPSEUDO_ALLELES = 0\n"
                                 << "SEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\nVERBOSE = NO\nOUTPUT_FILE = run.out\n";
  const BinaryOutcome run = run_parlix(dir, "run.ctl");
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  expect_golden(slurp(dir / "run.sum"), data_dir + "/genotype_windows.sum");
  fs::remove_all(dir);
}

// Under VERBOSE each window's p-value goes to the terminal with the seven decimals of its table
// row (0.8210000, not 0.82099999999999995).
TEST(EquilibriumRun, TerminalLinesShowThePValuesOfTheTable) {
  const fs::path dir = scratch_folder(data_dir, {"multi.def", "multi.ped"});
  std::string control = equilibrium_control("multi", "MODEL = 1\nMODEL_LOCI = A3, B3, C4, D4, HET\nSAMPLES = 1000\n");
  control.replace(control.find("VERBOSE = NO"), 12, "VERBOSE = YES");
  const BinaryOutcome run = run_control(dir, "run.ctl", control);
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  for (const std::string line : {" WINDOW = 1   P-VALUES = 0.0020000\n", " WINDOW = 2   P-VALUES = 0.8210000\n",
                                 " WINDOW = 5   P-VALUES = 0.0000000\n"})
    EXPECT_NE(run.terminal.find(line), std::string::npos) << run.terminal;
  fs::remove_all(dir);
}

// A check that fails stops the run with status 1: its message in the output file, no table in the
// summary file.
TEST(EquilibriumRun, ChecksStopTheRun) {
  struct Case {
    std::string stem;
    std::string extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"multi", "MODEL = 3\nMODEL_LOCI = A3\n",
       " *** ERROR *** IMPROPER MODEL NUMBER FOR GENETIC EQUILIBRIUM OPTION.\n PARLIX TERMINATED!\n"},
      {"multi", "MODEL = 2\nMODEL_LOCI = A3\n",
       " *** ERROR *** THERE MUST BE AT LEAST 2 MODEL LOCI FOR MODEL 2 \n"
       " IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!\n"},
      {"families", "MODEL = 1\nMODEL_LOCI = A3\n",
       " *** ERROR *** THERE MUST BE ONLY ONE PERSON PER PEDIGREE\n"
       " IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!\n"},
      {"phased", "MODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\nMODEL_LOCI = S1\n",
       " *** ERROR *** ORDERED GENOTYPES OR PHENOTYPES WITH AMBIGUOUS GENOTYPES\n"
       " ENCOUNTERED IN THE PEDIGREE FILE.  HARDY-WEINBERG TESTING IS IMPOSSIBLE.\n PARLIX TERMINATED!\n"},
      {"multi", "MODEL = 1\nMODEL_LOCI = A3\nSAMPLES = 0\n",
       " *** ERROR *** THERE MUST BE AT LEAST 1 RANDOM SAMPLE\n IN THE GENETIC EQUILIBRIUM OPTION.  PARLIX TERMINATED!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string definition = c.stem == "families" ? "multi" : c.stem;
    const fs::path dir = scratch_folder(data_dir, {definition + ".def", c.stem + ".ped"});
    if (c.stem == "families") fs::rename(dir / "multi.def", dir / "families.def");
    const BinaryOutcome run = run_control(dir, "run.ctl", equilibrium_control(c.stem, c.extra));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(slurp(dir / "run.out").find(c.message), std::string::npos) << slurp(dir / "run.out");
    EXPECT_EQ(slurp(dir / "run.sum").find("P-VALUE"), std::string::npos);
    fs::remove_all(dir);
  }
}

}  // namespace
