// Option 10 models 3 and 4 with binary SNP data on a small gene-dropped study
// (tests/tools/gene_drop.py: 3 pedigrees of eleven members, 20,000 unlinked SNPs), made afresh in
// the test's folder:
// - model 4 on the study with pedigree F002 written into F001 (its persons renamed with an "x"),
//   so that F001 holds two unrelated families: the new pedigree file has them as the clusters
//   A:F001 and B:F001 and F003 whole; model 1 run on the new pedigree and SNP files gives every
//   pair of a cluster the estimate of the original run; and the new .bed equals, byte for byte,
//   plink1.9's --indiv-sort (alleles kept in their order) of the original .bed in the written
//   person order;
// - model 3 on the study with the half sib H1 of F001 given as a full sib of C1 and C2 (mother SA
//   instead of SA2): H1 heads every ranking (with its declared mother SA; under b - a its true
//   mother SA2, now unrelated by the pedigree, ties), and the ranking block equals its golden file.
// The peers (python3-numpy, plink1.9) come from scripts/install_deps.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
const std::string goldens = std::string(PARLIX_TEST_DATA) + "/kinship/";


// The pedigree file of the study with each line passed through `edit` (fields: pedigree, person,
// father, mother, sex, twin).
void rewrite_pedigree(const fs::path& from, const fs::path& to,
                      const std::function<void(std::vector<std::string>&)>& edit) {
  std::ifstream in(from);
  std::ofstream out(to);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields_of(line);
    if (f.size() < 6) continue;
    edit(f);
    for (const std::string& t : f) out << t << ' ';
    out << '\n';
  }
}

// The rows of a model-1 summary file: (pedigree name, first, second) -> SNP-based estimate text.
std::map<std::tuple<std::string, std::string, std::string>, std::string> estimates(const std::string& summary) {
  std::map<std::tuple<std::string, std::string, std::string>, std::string> rows;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() != 6 || f[0].find_first_not_of("0123456789") != std::string::npos) continue;
    rows[{f[1], f[2], f[3]}] = f[5];
  }
  return rows;
}

class SnpKinshipModels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(::testing::TempDir()) / ("snp_kinship_models_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    study_ = run_in_folder(dir_, "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' s --pedigrees 3 --snps 20000") == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { ASSERT_TRUE(study_) << "gene_drop.py failed: " << slurp(dir_ / "peers.log"); }

  static BinaryOutcome run(const std::string& stem, const std::string& settings) {
    std::ofstream(dir_ / (stem + ".ctl")) << "OPTION = 10\nVERBOSE = 0\nOUTPUT_FILE = " << stem
                                          << ".out\nSUMMARY_FILE = " << stem << ".sum\n"
                                          << settings;
    return run_parlix(dir_, stem + ".ctl");
  }

  static inline fs::path dir_;
  static inline bool study_ = false;
};

}  // namespace

TEST_F(SnpKinshipModels, ClustersReadBackWithTheirEstimatesAndGenotypes) {
  // F002 joins F001 under names of its own.
  rewrite_pedigree(dir_ / "s.ped", dir_ / "merged.ped", [](std::vector<std::string>& f) {
    if (f[0] != "F002") return;
    f[0] = "F001";
    for (int k = 1; k <= 3; ++k)
      if (f[static_cast<std::size_t>(k)] != ".") f[static_cast<std::size_t>(k)] += "x";
  });
  const std::string data = "SNP_DEF_FILE = s.snpdef\nSNP_DATA_FILE = s.bed\n";
  BinaryOutcome r = run("clusters", "MODEL = 4\nPEDIGREE_FILE = merged.ped\n" + data +
                                        "NEW_DEF_FILE = n.def\nNEW_PED_FILE = n.ped\n"
                                        "NEW_SNP_DEF_FILE = n.snpdef\nNEW_SNP_DATA_FILE = n.bed\n");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir_ / "clusters.out");

  // The written persons in order, with the pedigree each was written under.
  std::vector<std::pair<std::string, std::string>> written;
  {
    std::ifstream in(dir_ / "n.ped");
    for (std::string line; std::getline(in, line);) {
      std::replace(line.begin(), line.end(), ',', ' ');  // list-directed fields
      const std::vector<std::string> f = fields_of(line);
      if (f.size() >= 2) written.emplace_back(f[0], f[1]);
    }
  }
  ASSERT_EQ(written.size(), 33u);
  std::map<std::string, std::set<std::string>> clusters;
  for (const auto& [pedigree, person] : written) clusters[pedigree].insert(person);
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters["A:F001"].size(), 11u);
  EXPECT_EQ(clusters["B:F001"].size(), 11u);
  EXPECT_TRUE(clusters["B:F001"].contains("GFx"));
  EXPECT_EQ(clusters["F003"].size(), 11u);

  // Model 1 on the original and on the new files: the same estimate for every pair of a cluster.
  r = run("before", "MODEL = 1\nPEDIGREE_FILE = merged.ped\n" + data);
  ASSERT_EQ(r.status, 0) << r.terminal;
  r = run("after", "MODEL = 1\nPEDIGREE_FILE = n.ped\nSNP_DEF_FILE = n.snpdef\nSNP_DATA_FILE = n.bed\n");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir_ / "after.out");
  const auto before = estimates(slurp(dir_ / "before.sum"));
  const auto after = estimates(slurp(dir_ / "after.sum"));
  EXPECT_EQ(after.size(), 3u * 66u);
  for (const auto& [key, value] : after) {
    const auto& [pedigree, first, second] = key;
    const std::string source = pedigree.find(':') == std::string::npos ? pedigree : pedigree.substr(2);
    const auto at = before.find({source, first, second});
    ASSERT_NE(at, before.end()) << pedigree << " " << first << " " << second;
    EXPECT_EQ(value, at->second) << pedigree << " " << first << " " << second;
  }

  // plink1.9 puts the persons of the original .bed in the written order.
  {
    std::ofstream order(dir_ / "order.txt");
    for (const auto& [pedigree, person] : written) {
      const bool moved = person.back() == 'x';
      const std::string fid = moved ? "F002" : pedigree.substr(pedigree.find(':') == std::string::npos ? 0 : 2);
      order << fid << ' ' << (moved ? person.substr(0, person.size() - 1) : person) << '\n';
    }
  }
  ASSERT_EQ(run_in_folder(dir_, "plink1.9 --bfile s --indiv-sort f order.txt --make-bed --keep-allele-order "
                                "--threads 1 --out sorted"),
            0)
      << slurp(dir_ / "peers.log");
  EXPECT_TRUE(slurp(dir_ / "sorted.bed") == slurp(dir_ / "n.bed")) << "new .bed differs from plink1.9's";
}

TEST_F(SnpKinshipModels, AHalfSibGivenAsFullSibHeadsEveryRanking) {
  rewrite_pedigree(dir_ / "s.ped", dir_ / "swapped.ped", [](std::vector<std::string>& f) {
    if (f[0] == "F001" && f[1] == "H1") f[3] = "SA";
  });
  const BinaryOutcome r = run("deviant", "MODEL = 3\nMAXIMUM_KINSHIP_PAIRS = 4\nPEDIGREE_FILE = swapped.ped\n"
                                         "SNP_DEF_FILE = s.snpdef\nSNP_DATA_FILE = s.bed\n");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir_ / "deviant.out");
  const std::string block = from_marker(slurp(dir_ / "deviant.sum"), "MOST DEVIANT RELATIVE PAIRS:");
  expect_golden(block, goldens + "deviant_pairs.sum");
  std::istringstream in(block);
  int headed = 0;
  bool next_is_first = false;
  int blank_after_header = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("  NUMBER   NAME") == 0) {
      next_is_first = true;
      blank_after_header = 0;
      continue;
    }
    if (!next_is_first) continue;
    if (fields_of(line).empty() && blank_after_header++ == 0) continue;
    const std::vector<std::string> f = fields_of(line);
    ASSERT_EQ(f.size(), 7u) << line;
    EXPECT_EQ(f[1], "F001");
    ++headed;
    const std::set<std::string> pair{f[2], f[3]};
    // Under b - a the pair H1, SA2 (pedigree kinship 0, SNP kinship 1/4) ties with it.
    if (headed == 1)
      EXPECT_TRUE(pair == (std::set<std::string>{"H1", "SA"}) || pair == (std::set<std::string>{"H1", "SA2"})) << line;
    else
      EXPECT_EQ(pair, (std::set<std::string>{"H1", "SA"})) << line;
    next_is_first = false;
  }
  EXPECT_EQ(headed, 3);
}
