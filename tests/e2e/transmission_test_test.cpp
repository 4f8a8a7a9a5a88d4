// Option 11 run whole through the binary.
// - Trios dropped by tests/tools/gene_drop.py --design trios (500 trios with both parents typed,
//   100 families with one parent untyped, 200 unlinked two-allele SNPs, 5 of them with transmission
//   distortion), made afresh in the test's folder, read in LINKAGE style through
//   tests/tools/plink_ped_to_linkage.py and checked against plink1.9 on the same data (.bed made by
//   plink1.9 --file ... --keep-allele-order --make-bed):
//   * one round (GENDER_NEUTRAL): PASSED and NOT PASSED of plink's A1 equal plink --tdt exact's T
//     and U at every SNP, and both p-values agree with plink's exact binomial P within
//     4 sqrt(P (1 - P) / samples) + 1 / samples at SAMPLES = 20000, on the distorted SNPs and the 20
//     with the fewest transmissions (the whole set takes minutes in a sanitizer build:
//     bench/tdt_vs_plink.sh runs it);
//   * two rounds, on the same trios with every heterozygous child of two heterozygous parents made
//     untyped (--mask-ambiguous): the maternal and paternal counts equal plink --tdt poo's.
// - Golden output and summary blocks of tests/data/tdt (a four-allele marker, a marker with declared
//   phenotypes, families with one and two typed parents, a pedigree in two copies) in both round
//   modes; regenerate with
//       PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source transmission_test_test
//   and review the difference.
// - A family inconsistent at one marker (tests/data/tdt/mend.ped): left out at that marker with one
//   warning line and counted in the summary file, analysed at the other; the run ends with status
//   0, and everything else equals the run on the same study with that family untyped at the marker.
// The peers (python3-numpy, plink1.9) come from scripts/install_deps.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::words;
using parlix::testing_support::after_date;
using parlix::testing_support::expect_golden;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;
using parlix::testing_support::run_in_folder;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/tdt";

// Transmitted and kept counts of one allele.
struct Counts {
  int64_t passed = -1;
  int64_t kept = -1;
  bool operator==(const Counts&) const = default;
};

// The counts of allele `allele` (of 2) per locus in one round's blocks of an output file.
std::map<std::string, Counts> our_counts(const std::string& blocks, const std::map<std::string, int>& allele) {
  std::map<std::string, Counts> out;
  std::istringstream in(blocks);
  std::string locus;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 4 && w[0] == "RESULTS") locus = w[3].substr(0, w[3].size() - 1);
    if (w.size() == 3 && w[0] == "PASSED") out[locus].passed = std::stoll(w[allele.at(locus)]);
    if (w.size() == 4 && w[0] == "NOT") out[locus].kept = std::stoll(w[1 + allele.at(locus)]);
  }
  return out;
}

// "T:U" as counts.
Counts ratio(const std::string& text) {
  const std::size_t colon = text.find(':');
  return {std::stoll(text.substr(0, colon)), std::stoll(text.substr(colon + 1))};
}

// The trios, their plink runs and the LINKAGE-style files, made once per test process.
class TransmissionStudy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(::testing::TempDir()) / ("tdt_study_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string drop = "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' ";
    const std::string linkage = "/usr/bin/python3 '" + tools_dir + "/plink_ped_to_linkage.py' ";
    ready_ = run_in_folder(dir_, drop + "trios --design trios") == 0 && run_in_folder(dir_, drop + "poo --design trios --mask-ambiguous") == 0 &&
             run_in_folder(dir_, linkage + "trios.ped trios.map trios") == 0 && run_in_folder(dir_, linkage + "poo.ped poo.map poo") == 0 &&
             run_in_folder(dir_, "plink1.9 --file trios --keep-allele-order --make-bed --out trios") == 0 &&
             run_in_folder(dir_, "plink1.9 --bfile trios --keep-allele-order --tdt exact --out trios") == 0 &&
             run_in_folder(dir_, "plink1.9 --file poo --keep-allele-order --make-bed --out poo") == 0 &&
             run_in_folder(dir_, "plink1.9 --bfile poo --keep-allele-order --tdt poo --out poo") == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "gene_drop.py, plink_ped_to_linkage.py or plink1.9 failed (scripts/install_deps.sh): "
                        << slurp(dir_ / "peers.log");
  }

  // Runs option 11 on the study `stem` (its control-file stub) with the extra keywords; the output file.
  static std::string run(const std::string& stem, const std::string& name, const std::string& keywords) {
    std::ofstream(dir_ / (name + ".ctl")) << slurp(dir_ / (stem + ".ctl")) << "OPTION = 11\nVERBOSE = NO\n"
                                          << "OUTPUT_FILE = " << name << ".out\nSUMMARY_FILE = " << name << ".sum\n"
                                          << keywords;
    const int status = run_parlix(dir_, name + ".ctl").status;
    EXPECT_EQ(status, 0) << slurp(dir_ / (name + ".out"));
    return slurp(dir_ / (name + ".out"));
  }

  // Plink's A1 of every SNP, as our allele number (the allele codes 1 and 2 name alleles 1 and 2).
  static std::map<std::string, int> first_alleles(const std::string& stem) {
    std::map<std::string, int> a1;
    std::ifstream bim(dir_ / (stem + ".bim"));
    for (std::string line; std::getline(bim, line);) {
      const std::vector<std::string> w = words(line);
      a1[w[1]] = std::stoi(w[4]);
    }
    return a1;
  }

  static inline fs::path dir_;
  static inline bool ready_ = false;
};

// One round: plink's T and U at every SNP; the exact p-values on the distorted SNPs and those with
// the fewest transmissions.
TEST_F(TransmissionStudy, OneRoundMatchesPlinkExactTest) {
  const std::map<std::string, int> a1 = first_alleles("trios");
  struct Plink {
    Counts counts;
    double p;
  };
  std::map<std::string, Plink> plink;
  std::ifstream tdt(dir_ / "trios.tdt");
  for (std::string line; std::getline(tdt, line);) {
    const std::vector<std::string> w = words(line);
    if (w[0] == "CHR") continue;
    plink[w[1]] = {{std::stoll(w[5]), std::stoll(w[6])}, std::stod(w[8])};
  }
  ASSERT_EQ(plink.size(), 200U);

  const std::map<std::string, Counts> ours = our_counts(run("trios", "counts", "GENDER_NEUTRAL = YES\nSAMPLES = 1\n"), a1);
  ASSERT_EQ(ours.size(), 200U);
  for (const auto& [snp, p] : plink) EXPECT_EQ(ours.at(snp), p.counts) << snp;

  // The distorted SNPs and the 20 others with the fewest transmissions.
  std::set<std::string> chosen;
  std::ifstream distorted(dir_ / "trios.distorted");
  for (std::string snp; distorted >> snp;) chosen.insert(snp);
  ASSERT_EQ(chosen.size(), 5U);
  std::multimap<int64_t, std::string> by_transmissions;
  for (const auto& [snp, p] : plink) by_transmissions.emplace(p.counts.passed + p.counts.kept, snp);
  for (auto it = by_transmissions.begin(); chosen.size() < 25; ++it) chosen.insert(it->second);
  std::string names;
  for (const std::string& snp : chosen) names += (names.empty() ? "" : ", ") + snp;

  const int samples = 20000;
  run("trios", "exact", "GENDER_NEUTRAL = YES\nSAMPLES = 20000\nMODEL_LOCI = " + names + "\n");
  std::ifstream summary(dir_ / "exact.sum");
  std::size_t checked = 0;
  bool normal_approximation_fails = false;
  for (std::string line; std::getline(summary, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() < 3 || !chosen.contains(w[0])) continue;
    const Plink& p = plink.at(w[0]);
    const double tolerance = 4.0 * std::sqrt(p.p * (1.0 - p.p) / samples) + 1.0 / samples;
    EXPECT_NEAR(std::stod(w[1]), p.p, tolerance) << line;
    EXPECT_NEAR(std::stod(w[2]), p.p, tolerance) << line;
    ++checked;
    // The p-value of the chi-square statistic of the one observed table misses the tolerance.
    const double n = static_cast<double>(p.counts.passed + p.counts.kept);
    const double d = static_cast<double>(p.counts.passed - p.counts.kept);
    normal_approximation_fails = normal_approximation_fails || std::fabs(std::erfc(std::fabs(d) / std::sqrt(2.0 * n)) - p.p) > tolerance;
  }
  EXPECT_EQ(checked, chosen.size());
  EXPECT_TRUE(normal_approximation_fails);
}

// Two rounds on trios without ambiguous children: plink's parent-of-origin counts.
TEST_F(TransmissionStudy, TwoRoundsMatchPlinkParentOfOrigin) {
  const std::map<std::string, int> a1 = first_alleles("poo");
  std::map<std::string, Counts> paternal;
  std::map<std::string, Counts> maternal;
  std::ifstream poo(dir_ / "poo.tdt.poo");
  for (std::string line; std::getline(poo, line);) {
    const std::vector<std::string> w = words(line);
    if (w[0] == "CHR") continue;
    ASSERT_EQ(std::stoi(w[2]), a1.at(w[1])) << line;
    paternal[w[1]] = ratio(w[3]);
    maternal[w[1]] = ratio(w[6]);
  }
  ASSERT_EQ(paternal.size(), 200U);
  const std::string out = run("poo", "rounds", "SAMPLES = 1\n");
  const std::string paternal_title = " TDT RESULTS FOR PATERNAL TRANSMISSION";
  const std::size_t split = out.find(paternal_title);
  ASSERT_NE(split, std::string::npos);
  EXPECT_EQ(our_counts(out.substr(0, split), a1), maternal);
  EXPECT_EQ(our_counts(out.substr(split), a1), paternal);
}

// The output blocks and the summary file of a small study, in two rounds and in one.
TEST(TransmissionGolden, FourAlleleMarker) {
  for (const std::string round : {"two", "one"}) {
    SCOPED_TRACE(round);
    const fs::path dir = scratch_folder(data_dir, {"study.def", "study.ped", round + ".ctl"});
    ASSERT_EQ(run_parlix(dir, round + ".ctl").status, 0) << slurp(dir / (round + ".out"));
    expect_golden(after_date(slurp(dir / (round + ".out"))), data_dir + "/" + round + ".out");
    expect_golden(slurp(dir / (round + ".sum")), data_dir + "/" + round + ".sum");
    fs::remove_all(dir);
  }
}

// FAM1's child is B/B at M1 with two A/A parents. FAM1 is left out at M1 alone: the run equals the
// run with FAM1 untyped at M1 (same draws, same blocks), apart from the warning and the count.
TEST(TransmissionGolden, InconsistentFamilyLeftOutAtItsMarker) {
  std::map<std::string, std::string> out;
  std::map<std::string, std::string> sum;
  for (const std::string ped : {"mend.ped", "mend_untyped.ped"}) {
    const fs::path dir = scratch_folder(data_dir, {"mend.def", ped, "mend.ctl"});
    if (ped != "mend.ped") fs::rename(dir / ped, dir / "mend.ped");
    const auto run = run_parlix(dir, "mend.ctl");
    EXPECT_EQ(run.status, 0) << ped << ":\n" << slurp(dir / "mend.out");
    out[ped] = after_date(slurp(dir / "mend.out"));
    sum[ped] = slurp(dir / "mend.sum");
    fs::remove_all(dir);
  }
  const std::string warning =
      "\n *** WARNING *** THE GENOTYPES OF PEDIGREE FAM1 ARE INCONSISTENT AT LOCUS M1. THE TDT LEAVES THE "
      "PEDIGREE OUT THERE.\n";
  const std::string count = "\n PEDIGREES LEFT OUT AT A LOCUS FOR INCONSISTENT GENOTYPES: 1\n";
  std::string mended = out["mend.ped"];
  const std::size_t at = mended.find(warning);
  ASSERT_NE(at, std::string::npos) << mended;
  EXPECT_EQ(mended.find(warning, at + 1), std::string::npos) << "one warning over both rounds";
  EXPECT_EQ(mended.find("INCONSISTENT AT LOCUS M2"), std::string::npos);
  EXPECT_LT(at, mended.find("RESULTS FOR LOCUS M1:"));
  mended.erase(at, warning.size());
  EXPECT_EQ(mended, out["mend_untyped.ped"]);
  ASSERT_GE(sum["mend.ped"].size(), count.size());
  EXPECT_EQ(sum["mend.ped"].substr(sum["mend.ped"].size() - count.size()), count);
  EXPECT_EQ(sum["mend.ped"].substr(0, sum["mend.ped"].size() - count.size()), sum["mend_untyped.ped"]);
  // FAM1 counts at M2: its father and mother are A/B there, so both rounds have rows.
  EXPECT_NE(sum["mend.ped"].find(" M2 "), std::string::npos);
}

}  // namespace
