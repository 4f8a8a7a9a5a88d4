// Option 15 model 3 on binary SNP data, run whole through the binary: 3 populations of 300
// persons at 5,000 SNPs (tests/tools/admixture_sim.py --plink, converted by
// tools/plink_to_parlix.py), every SNP listed; each gain and the ranking against numpy
// (tests/peers/information_gain_reference.py, run live).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_control;
using parlix::testing_support::slurp;

namespace {

// "name gain" lines in order (the table rows of the summary, or the reference's lines).
std::vector<std::pair<std::string, double>> gain_lines(const std::string& text) {
  std::vector<std::pair<std::string, double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string name, gain, extra;
    if (!(f >> name >> gain) || (f >> extra) || name[0] != 'S') continue;
    out.emplace_back(name, std::stod(gain));
  }
  return out;
}

TEST(InformationGain, EverySnpAgainstNumpy) {
  const fs::path dir = parlix::testing_support::test_folder();
  const std::string data = std::string(PARLIX_TEST_DATA);
  const std::string sim = "cd '" + dir.string() + "' && /usr/bin/python3 '" + data +
                          "/../tools/admixture_sim.py' snp --plink 5000 >sim.txt 2>&1 && /usr/bin/python3 '" +
                          std::string(PARLIX_PEERS) + "/information_gain_reference.py' snp >reference.txt 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << slurp((dir / "sim.txt").string()) << slurp((dir / "reference.txt").string());
  const auto run = run_control(dir, "snp.ctl",
                               "OPTION = 15\nMODEL = 3\nLOCUS_FILE = snp.def\nPEDIGREE_FILE = snp.ped\n"
                               "SNP_DEF_FILE = snp.snpdef\nSNP_DATA_FILE = snp.bed\nPOPULATION_FACTOR = POP\n"
                               "DESIRED_PREDICTORS = 10, 10, 10, 10, 5000\nOUTPUT_FILE = snp.out\n"
                               "SUMMARY_FILE = snp.sum\nVERBOSE = 0\n");
  ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "snp.out").string());
  const std::string summary = slurp((dir / "snp.sum").string());
  EXPECT_EQ(summary.rfind("\n MARKER        INFORMATION GAIN\n\n", 0), 0u) << summary.substr(0, 200);
  const auto ours = gain_lines(summary);
  const auto reference = gain_lines(slurp((dir / "reference.txt").string()));
  ASSERT_EQ(ours.size(), 5000u);
  ASSERT_EQ(reference.size(), 5000u);
  std::map<std::string, double> by_name(reference.begin(), reference.end());
  for (std::size_t r = 0; r < ours.size(); ++r) {
    // Printed with five decimals: the gain of the SNP named, and the gain at its rank.
    EXPECT_NEAR(ours[r].second, by_name.at(ours[r].first), 5.0e-6 + 1e-12) << ours[r].first;
    EXPECT_NEAR(ours[r].second, reference[r].second, 5.0e-6 + 1e-12) << "rank " << r + 1;
  }
  EXPECT_GT(ours.front().second, 0.1);
  // Every population has 300 members: no warning.
  EXPECT_EQ(slurp((dir / "snp.out").string()).find("FEWER THAN 10"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
