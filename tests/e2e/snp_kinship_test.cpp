// Option 10 model 1 with binary SNP data, run whole on a gene-dropped study (tests/tools/gene_drop.py:
// 200 three-generation pedigrees of eleven members, 50,000 unlinked SNPs, 1% missing), made afresh in
// the test's folder. Checked against
// - the estimator computed from its definition by tests/peers/snp_kinship_reference.py (numpy):
//   every estimate to 1e-10 (the table left in memory under FISHER_OPTION) and the summary file
//   character for character;
// - the kinship theory of each relationship class and two independent estimators on the same
//   files, plink2 --make-king and plink1.9 --make-rel (the relationship matrix halved).
// The peers (python3-numpy, plink1.9, plink2) come from scripts/install_deps.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "driver/run.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace fs = std::filesystem;
using namespace parlix;
using parlix::testing_support::words;
using parlix::testing_support::run_parlix;
using parlix::testing_support::slurp;
using parlix::testing_support::run_in_folder;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";

// The study, our run of it, the reference and the peers' runs, each made once per test process
// (CTest runs every test in a process of its own) and only for the tests that need it.
class SnpKinshipStudy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(::testing::TempDir()) / ("snp_kinship_study_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    study_ = run_in_folder(dir_, "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' s") == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { ASSERT_TRUE(study_) << "gene_drop.py failed: " << slurp(dir_ / "peers.log"); }

  // The reference files, written once for the tests that read them (the summary last).
  static bool reference() {
    return fs::exists(dir_ / "reference.sum") ||
           run_in_folder(dir_, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                   "/snp_kinship_reference.py' s reference.est reference.sum") == 0;
  }
  static bool peers() {
    return run_in_folder(dir_, "plink2 --bfile s --make-king square --threads 1 --out king") == 0 &&
           run_in_folder(dir_, "plink1.9 --bfile s --make-rel square --threads 1 --out grm") == 0;
  }
  static std::string control(const std::string& stem, bool fisher) {
    return "OPTION = 10\nMODEL = 1\nPEDIGREE_FILE = s.ped\nSNP_DEF_FILE = s.snpdef\nSNP_DATA_FILE = s.bed\n"
           "OUTPUT_FILE = " + stem + ".out\nSUMMARY_FILE = " + stem + ".sum\nVERBOSE = 0\n" +
           (fisher ? "FISHER_OPTION = YES\n" : "");
  }
  // Our plain run of model 1: its exit status.
  static int plain_run() {
    std::ofstream(dir_ / "plain.ctl") << control("plain", false);
    return run_parlix(dir_, "plain.ctl").status;
  }

  static inline fs::path dir_;
  static inline bool study_ = false;
};

// A square matrix of the peers, with its ids ("FID IID" per line, a "#" header skipped).
struct PeerMatrix {
  std::map<std::string, std::size_t> index;
  std::vector<std::vector<double>> values;
  PeerMatrix(const fs::path& matrix, const fs::path& ids) {
    std::ifstream id_file(ids);
    for (std::string line; std::getline(id_file, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> w = words(line);
      index[w[0] + " " + w[1]] = index.size();
    }
    std::ifstream in(matrix);
    for (std::string line; std::getline(in, line);) {
      std::vector<double> row;
      for (char *at = line.data(), *end = nullptr;; at = end) {
        const double v = std::strtod(at, &end);
        if (end == at) break;
        row.push_back(v);
      }
      values.push_back(row);
    }
  }
  double at(const std::string& fid, const std::string& a, const std::string& b) const {
    return values.at(index.at(fid + " " + a)).at(index.at(fid + " " + b));
  }
};

}  // namespace

// Every estimate left in the table under FISHER_OPTION equals the reference to 1e-10.
TEST_F(SnpKinshipStudy, EveryEstimateEqualsTheReference) {
  ASSERT_TRUE(reference()) << slurp(dir_ / "peers.log");
  std::ofstream(dir_ / "fisher.ctl") << control("fisher", true);
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  driver::run("fisher.ctl");
  fs::current_path(here);
  ASSERT_EQ(sd.run_status.stop_program, 0) << slurp(dir_ / "fisher.out");
  EXPECT_EQ(slurp(dir_ / "fisher.sum"), "") << "nothing written under FISHER_OPTION";
  ASSERT_TRUE(sd.kinship_coefficient.allocated());

  std::ifstream in(dir_ / "reference.est");
  int32_t p = 0;
  int64_t q = 0;
  std::size_t checked = 0;
  std::string pedigree;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w[0] != pedigree) pedigree = w[0], ++p, q = 0;
    ASSERT_EQ(sd.pedigree_summary(p).name.str(), pedigree);
    const double estimate = sd.kinship_coefficient(p, 1).values(++q);
    EXPECT_NEAR(estimate, std::stod(w[5]), 1e-10) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 200u * 66u);
}

// The summary file of a plain run is the reference's, character for character.
TEST_F(SnpKinshipStudy, SummaryFileEqualsTheReference) {
  ASSERT_TRUE(reference()) << slurp(dir_ / "peers.log");
  ASSERT_EQ(plain_run(), 0) << slurp(dir_ / "plain.out");
  EXPECT_EQ(slurp(dir_ / "plain.sum"), slurp(dir_ / "reference.sum"));
  EXPECT_NE(slurp(dir_ / "plain.out").find(" THE SUMMARY FILE CONTAINS THE PEDIGREE-BASED AND SNP-BASED\n"),
            std::string::npos);
}

// Per relationship class the mean printed estimate lies within 0.01 of theory and of the class
// means of KING and of half the relationship matrix; per pair the estimates follow KING.
TEST_F(SnpKinshipStudy, ClassMeansAgreeWithTheoryAndPeers) {
  ASSERT_TRUE(peers()) << "plink1.9 and plink2 come from scripts/install_deps.sh: " << slurp(dir_ / "peers.log");
  ASSERT_EQ(plain_run(), 0) << slurp(dir_ / "plain.out");
  std::map<std::string, double> printed;  // "FID A B" -> SNP-based column
  std::istringstream table(slurp(dir_ / "plain.sum"));
  for (std::string line; std::getline(table, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 6 && w[0] != "NUMBER") printed[w[1] + " " + w[2] + " " + w[3]] = std::stod(w[5]);
  }
  const PeerMatrix king(dir_ / "king.king", dir_ / "king.king.id");
  const PeerMatrix grm(dir_ / "grm.rel", dir_ / "grm.rel.id");

  const std::map<std::string, double> theory = {{"PO", 0.25}, {"FS", 0.25},   {"HS", 0.125},
                                                {"AV", 0.125}, {"GP", 0.125}, {"FC", 0.0625}, {"UN", 0.0}};
  struct Means {
    double ours = 0, king = 0, grm = 0;
    int n = 0;
  };
  std::map<std::string, Means> means;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int n = 0;
  std::ifstream pairs(dir_ / "s.pairs");
  for (std::string line; std::getline(pairs, line);) {
    const std::vector<std::string> w = words(line);
    const double x = printed.at(w[0] + " " + w[1] + " " + w[2]);
    const double y = king.at(w[0], w[1], w[2]);
    Means& m = means[w[3]];
    m.ours += x, m.king += y, m.grm += grm.at(w[0], w[1], w[2]) / 2, ++m.n;
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, ++n;
  }
  for (const auto& [name, expected] : theory) {
    SCOPED_TRACE(name);
    const Means& m = means.at(name);
    ASSERT_GT(m.n, 100);
    EXPECT_NEAR(m.ours / m.n, expected, 0.01);
    EXPECT_NEAR(m.ours / m.n, m.king / m.n, 0.01);
    EXPECT_NEAR(m.ours / m.n, m.grm / m.n, 0.01);
  }
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  EXPECT_GT(r, 0.95);
}
