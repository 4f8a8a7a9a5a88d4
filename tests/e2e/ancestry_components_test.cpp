// Option 15 model 4 on binary SNP data, run whole through the binary: 3 populations of 60
// persons at 600 SNPs (tests/tools/admixture_sim.py --plink), every SNP used; the scores of the
// first four components in the new pedigree file against numpy's SVD of the same standardised
// matrix (tests/peers/ancestry_components_reference.py, run live), the new definition file's
// PC# variables, and the new pedigree, definition and SNP files read back by a second run of
// model 4, whose scores are those of the first. Independently of our standardisation in numpy,
// each score vector correlates with the eigenvector of plink2 --pca 4 and plink1.9 --pca 4 on the
// same .bed, up to sign, and with smartpca's (package eigensoft; it scales SNPs its own way) for
// the components whose eigenvalues stand apart (plink2, plink1.9 and eigensoft from
// scripts/install_deps.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_control;
using parlix::testing_support::slurp;

namespace {

constexpr int components = 4;

// "PED PERSON ..." lines (fields apart by blanks or commas) keyed by the first two fields, with
// their last `components` numbers.
std::map<std::string, std::vector<double>> last_columns(const std::string& text) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream f(line);
    std::vector<std::string> cells;
    for (std::string c; f >> c;) cells.push_back(c);
    if (cells.size() < 2 + components) continue;
    std::vector<double> scores;
    for (std::size_t c = cells.size() - components; c < cells.size(); ++c) scores.push_back(std::stod(cells[c]));
    out[cells[0] + " " + cells[1]] = scores;
  }
  return out;
}

// The correlation over persons of our component q and the peer's.
double correlation(const std::map<std::string, std::vector<double>>& ours,
                   const std::map<std::string, std::vector<double>>& peer, int q) {
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const auto& [who, theirs] : peer) {
    EXPECT_EQ(ours.count(who), 1u) << who;
    if (ours.count(who) != 1) return 0.0;
    const double x = ours.at(who)[static_cast<std::size_t>(q)];
    const double y = theirs[static_cast<std::size_t>(q)];
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double m = static_cast<double>(peer.size());
  return (sxy - sx * sy / m) / std::sqrt((sxx - sx * sx / m) * (syy - sy * sy / m));
}

std::string control(const std::string& in, const std::string& out) {
  return "OPTION = 15\nMODEL = 4\nLOCUS_FILE = " + in + ".def\nPEDIGREE_FILE = " + in + ".ped\nSNP_DEF_FILE = " + in +
         ".snpdef\nSNP_DATA_FILE = " + in + ".bed\nPOPULATION_FACTOR = POP\nPRINCIPAL_COMPONENTS = 4\n"
         "DESIRED_PREDICTORS = 10, 10, 10, 10, 600\nNEW_DEF_FILE = " + out + ".def\nNEW_PED_FILE = " + out +
         ".ped\nNEW_SNP_DEF_FILE = " + out + ".snpdef\nNEW_SNP_DATA_FILE = " + out + ".bed\nOUTPUT_FILE = " + out +
         ".out\nSUMMARY_FILE = " + out + ".sum\nVERBOSE = 0\n";
}

TEST(AncestryComponents, ScoresAgainstNumpyAndNewFilesReadBack) {
  const fs::path dir = parlix::testing_support::test_folder();
  const std::string sim = "cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) +
                          "/../tools/admixture_sim.py' snp --plink 600 --persons 60 >sim.txt 2>&1 && /usr/bin/python3 '" +
                          std::string(PARLIX_PEERS) + "/ancestry_components_reference.py' snp 4 >reference.txt 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << slurp((dir / "sim.txt").string()) << slurp((dir / "reference.txt").string());
  const auto run = run_control(dir, "pca.ctl", control("snp", "pca"));
  ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "pca.out").string());

  const auto ours = last_columns(slurp((dir / "pca.ped").string()));
  const auto reference = last_columns(slurp((dir / "reference.txt").string()));
  ASSERT_EQ(ours.size(), 180u);
  ASSERT_EQ(reference.size(), 180u);
  double largest = 0.0;
  for (const auto& [who, want] : reference) {
    ASSERT_EQ(ours.count(who), 1u) << who;
    for (int q = 0; q < components; ++q) {
      // Printed with four decimals.
      EXPECT_NEAR(ours.at(who)[q], want[q], 5.0e-5 + 1e-9) << who << " component " << q + 1;
      largest = std::max(largest, std::abs(want[q]));
    }
  }
  EXPECT_GT(largest, 0.05) << "scores large enough for the tolerance to tell formulas apart";

  // The summary table holds every person's scores as the new pedigree file does.
  const std::string summary = slurp((dir / "pca.sum").string());
  const std::string heading = "\n PRINCIPAL COMPONENT SCORES PERSON BY PERSON\n ON THE 600 MOST INFORMATIVE MARKERS\n \n"
                              " PEDIGREE    PERSON         PC#1      PC#2      PC#3      PC#4\n   NAME        NAME\n \n";
  const std::size_t table = summary.find(heading);
  ASSERT_NE(table, std::string::npos) << summary;
  EXPECT_EQ(last_columns(summary.substr(table + heading.size())), ours);

  const std::string def = slurp((dir / "pca.def").string());
  EXPECT_NE(def.find("[VARIABLES]\nPC#1            \nPC#2            \nPC#3            \nPC#4"), std::string::npos) << def;

  // plink2's and plink1.9's eigenvectors of the same genotypes: a wrong centring or allele breaks
  // |corr| > 0.99999.
  for (const std::string program : {"plink2", "plink1.9"}) {
    SCOPED_TRACE(program);
    const std::string plink = "cd '" + dir.string() + "' && " + program + " --bfile snp --pca 4 --threads 1 --out peer >peer.txt 2>&1";
    ASSERT_EQ(std::system(plink.c_str()), 0) << slurp((dir / "peer.txt").string());
    std::string eigenvec = slurp((dir / "peer.eigenvec").string());
    if (eigenvec.starts_with('#')) eigenvec.erase(0, eigenvec.find('\n') + 1);  // plink2's header line
    const auto peer = last_columns(eigenvec);
    ASSERT_EQ(peer.size(), 180u);
    for (int q = 0; q < components; ++q) EXPECT_GT(std::abs(correlation(ours, peer, q)), 0.99999) << "component " << q + 1;
  }

  // smartpca scales each SNP by its own smoothed frequency, so only components whose eigenvalue
  // lies at least 10% away from its neighbours' are compared, with |corr| > 0.999; the three
  // populations give two such components.
  std::ofstream(dir / "peer.par") << "genotypename: snp.bed\nsnpname: snp.bim\nindivname: snp.fam\n"
                                     "evecoutname: peer.evec\nevaloutname: peer.eval\nnumoutevec: 4\nnumoutlieriter: 0\n";
  const std::string smartpca = "cd '" + dir.string() + "' && /usr/lib/eigensoft/smartpca -p peer.par >smartpca.txt 2>&1";
  ASSERT_EQ(std::system(smartpca.c_str()), 0) << slurp((dir / "smartpca.txt").string());
  std::vector<double> eigenvalues;
  std::istringstream eval(slurp((dir / "peer.eval").string()));
  for (double e = 0.0; eval >> e;) eigenvalues.push_back(e);
  ASSERT_GT(eigenvalues.size(), static_cast<std::size_t>(components));
  std::map<std::string, std::vector<double>> smart;
  std::istringstream evec(slurp((dir / "peer.evec").string()));
  for (std::string line; std::getline(evec, line);) {
    std::istringstream f(line);
    std::string who;
    f >> who;
    if (who.starts_with('#') || who.find(':') == std::string::npos) continue;
    std::vector<double> scores(components);
    for (double& v : scores) f >> v;
    smart[who.replace(who.find(':'), 1, " ")] = scores;
  }
  ASSERT_EQ(smart.size(), 180u);
  int compared = 0;
  for (int q = 0; q < components; ++q) {
    const auto at = [&](int r) { return eigenvalues[static_cast<std::size_t>(r)]; };
    const bool apart = (q == 0 || at(q - 1) - at(q) > 0.1 * at(q)) && at(q) - at(q + 1) > 0.1 * at(q);
    if (!apart) continue;
    ++compared;
    EXPECT_GT(std::abs(correlation(ours, smart, q)), 0.999) << "component " << q + 1;
  }
  EXPECT_GE(compared, 2);

  // The new files read back: the same persons and genotypes give the same scores.
  const auto again = run_control(dir, "back.ctl", control("pca", "back"));
  ASSERT_EQ(again.status, 0) << again.terminal << slurp((dir / "back.out").string());
  const auto back = last_columns(slurp((dir / "back.ped").string()));
  ASSERT_EQ(back.size(), 180u);
  for (const auto& [who, want] : ours)
    for (int q = 0; q < components; ++q) EXPECT_NEAR(back.at(who)[q], want[q], 1.5e-4) << who;
  fs::remove_all(dir);
}

// 3 x 140 persons: beyond the order at which the leading eigenpairs come from the tridiagonal iteration,
// so the whole large-study route (packed tile kernel, tridiagonal iteration, second pass for the signs) meets
// plink2 --pca 4, components 3 and 4 from the bulk of close noise eigenvalues included.
TEST(AncestryComponents, LargeStudyRouteAgainstPlink2) {
  const fs::path dir = parlix::testing_support::test_folder();
  const std::string sim = "cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) +
                          "/../tools/admixture_sim.py' snp --plink 600 --persons 140 >sim.txt 2>&1 && "
                          "plink2 --bfile snp --pca 4 --threads 1 --out peer >peer.txt 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << slurp((dir / "sim.txt").string()) << slurp((dir / "peer.txt").string());
  const auto run = run_control(dir, "pca.ctl", control("snp", "pca"));
  ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "pca.out").string());
  const auto ours = last_columns(slurp((dir / "pca.ped").string()));
  std::string eigenvec = slurp((dir / "peer.eigenvec").string());
  if (eigenvec.starts_with('#')) eigenvec.erase(0, eigenvec.find('\n') + 1);
  const auto peer = last_columns(eigenvec);
  ASSERT_EQ(ours.size(), 420u);
  ASSERT_EQ(peer.size(), 420u);
  for (int q = 0; q < components; ++q) EXPECT_GT(std::abs(correlation(ours, peer, q)), 0.99999) << "component " << q + 1;
  fs::remove_all(dir);
}

}  // namespace
