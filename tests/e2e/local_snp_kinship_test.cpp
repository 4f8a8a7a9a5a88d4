// Option 10 model 2 (local SNP kinships) on a gene-dropped study with linkage
// (tests/tools/gene_drop.py --chromosomes 3: 10 three-generation pedigrees, 3 chromosomes of 3,000
// SNPs over 100,000,000 base pairs (one Morgan) each, a Poisson number of crossovers per meiosis
// and chromosome, 1% missing), made afresh in the test's folder with the true number of alleles
// shared identical by descent of every full-sib and half-sib pair at every SNP. At the focal SNPs
// whose window (F SNPs each side) holds no true breakpoint, the called local kinship must equal the
// true one (0, 1/4, 1/2) at 95% of the positions, for the full sibs and for the half sibs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
constexpr int flanking = 50;
constexpr int increment = 100;
constexpr int snps = 9000;
constexpr int per_chromosome = 3000;


struct Truth {
  std::string relation;
  std::string shared;  // one digit per SNP
};

class LocalSnpKinship : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(::testing::TempDir()) / ("local_snp_kinship_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    study_ = run_in_folder(dir_, "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' s --pedigrees 10 --snps " +
                             std::to_string(snps) + " --chromosomes 3") == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { ASSERT_TRUE(study_) << "gene_drop.py failed: " << slurp(dir_ / "peers.log"); }

  static inline fs::path dir_;
  static inline bool study_ = false;
};

}  // namespace

TEST_F(LocalSnpKinship, CalledStatesMatchTheTrueSharingAwayFromBreakpoints) {
  std::ofstream(dir_ / "local.ctl") << "OPTION = 10\nMODEL = 2\nVERBOSE = 0\nPEDIGREE_FILE = s.ped\n"
                                       "SNP_DEF_FILE = s.snpdef\nSNP_DATA_FILE = s.bed\nFLANKING_SNPS = "
                                    << flanking << "\nSNP_SAMPLING_INCREMENT = " << increment
                                    << "\nTUNING_CONSTANT = 0, 20\nOUTPUT_FILE = local.out\nSUMMARY_FILE = local.sum\n";
  const BinaryOutcome r = run_parlix(dir_, "local.ctl");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir_ / "local.out");
  const std::string summary = slurp(dir_ / "local.sum");
  EXPECT_NE(summary.find("               AND AT 91 SNPS, EVENLY SPACED 100 SNPS APART."), std::string::npos);
  const std::string output = slurp(dir_ / "local.out");
  EXPECT_NE(output.find("\n      51      S000051          1              1699983\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\n    8951      S008951          3             98365683\n"), std::string::npos);
  EXPECT_EQ(output.find("\n    9051 "), std::string::npos) << "set 91 lies beyond the last SNP";

  // (pedigree, first, second, focal SNP) -> called kinship, either order of the two persons.
  std::map<std::tuple<std::string, std::string, std::string, int>, double> called;
  std::istringstream rows(summary);
  for (std::string line; std::getline(rows, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() != 6 || f[0].find_first_not_of("0123456789") != std::string::npos) continue;
    const int focal = std::stoi(f[0]);
    called[{f[2], f[3], f[4], focal}] = std::stod(f[5]);
    called[{f[2], f[4], f[3], focal}] = std::stod(f[5]);
  }
  ASSERT_FALSE(called.empty());

  std::map<std::string, std::pair<int, int>> agree;  // relation -> (agreeing, compared)
  std::ifstream in(dir_ / "s.ibd");
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    ASSERT_EQ(f.size(), 5u);
    const std::string& shared = f[4];
    ASSERT_EQ(shared.size(), static_cast<std::size_t>(snps));
    for (int focal = flanking + 1; focal <= snps; focal += increment) {
      const int c = (focal - 1) / per_chromosome;
      const int lo = std::max(c * per_chromosome + 1, focal - flanking);
      const int hi = std::min((c + 1) * per_chromosome, focal + flanking);
      if (shared.find_first_not_of(shared[static_cast<std::size_t>(focal - 1)], static_cast<std::size_t>(lo - 1)) <
          static_cast<std::size_t>(hi))
        continue;  // a breakpoint in the window
      const auto at = called.find({f[0], f[1], f[2], focal});
      ASSERT_NE(at, called.end()) << line.substr(0, 20) << " " << focal;
      const double truth = (shared[static_cast<std::size_t>(focal - 1)] - '0') / 4.0;
      auto& [good, all] = agree[f[3]];
      ++all;
      if (at->second == truth) ++good;
    }
  }
  ASSERT_GT(agree["FS"].second, 500);
  EXPECT_GE(agree["FS"].first, 0.95 * agree["FS"].second) << agree["FS"].first << " of " << agree["FS"].second;
  ASSERT_GT(agree["HS"].second, 500);
  EXPECT_GE(agree["HS"].first, 0.95 * agree["HS"].second) << agree["HS"].first << " of " << agree["HS"].second;
}
