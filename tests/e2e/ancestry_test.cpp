// Option 15 model 2 run whole through the binary on the study of tests/tools/admixture_sim.py (3
// populations, 1,000 loci, 150 admixed persons, 15 of given population, 5 trios): the estimates
// against the maximiser of the same objective found by scipy (tests/data/ancestry/em_reference.txt,
// made by tests/peers/admixture_em_reference.py) and against the simulated proportions; the
// pedigree averages and the OVERALL lines; and the new pedigree and definition files read back by
// a second run, whose variable statistics show the coefficients.
#include <gtest/gtest.h>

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

using Proportions = std::map<std::string, std::vector<double>>;  // "PED PERSON" -> q per population

// "PED PERSON q1 q2 q3 ..." lines (the reference and the truth files).
Proportions read_table(const std::string& path) {
  Proportions out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string ped, person;
    f >> ped >> person;
    std::vector<double> q(3);
    for (double& x : q) f >> x;
    out[ped + " " + person] = q;
  }
  return out;
}

// The summary's rows "PED PERSON POPULATION VALUE", grouped by the first two fields.
Proportions summary_rows(const std::string& summary, const std::string& second = "") {
  Proportions out;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::vector<std::string> cells;
    for (std::string c; f >> c;) cells.push_back(c);
    if (cells.size() != 4 || (cells[2] != "EUR" && cells[2] != "AFR" && cells[2] != "ASN")) continue;
    if (!second.empty() && cells[1] != second) continue;
    if (second.empty() && cells[1] == "AVERAGE") continue;
    out[cells[0] + " " + cells[1]].push_back(std::stod(cells[3]));
  }
  return out;
}

class Ancestry : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) +
                                "/../tools/admixture_sim.py' adm >sim.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp((dir / "sim.txt").string());
    const auto run = run_control(dir, "adm.ctl",
                                 "OPTION = 15\nMODEL = 2\nLOCUS_FILE = adm.def\nPEDIGREE_FILE = adm.ped\n"
                                 "POPULATION_FACTOR = POP\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n"
                                 "OUTPUT_FILE = adm.out\nSUMMARY_FILE = adm.sum\nVERBOSE = 0\n");
    ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "adm.out").string());
    summary = slurp((dir / "adm.sum").string());
  }
  void TearDown() override { fs::remove_all(dir); }

  const fs::path dir = parlix::testing_support::test_folder();
  std::string summary;
};

TEST_F(Ancestry, EstimatesMatchTheMaximiserAndRecoverTheSimulation) {
  const Proportions ours = summary_rows(summary);
  const Proportions reference = read_table(std::string(PARLIX_TEST_DATA) + "/ancestry/em_reference.txt");
  const Proportions truth = read_table((dir / "adm.truth").string());
  ASSERT_EQ(ours.size(), reference.size());
  double worst = 0.0, mean = 0.0, off_truth = 0.0;
  int count = 0;
  for (const auto& [who, q] : reference) {
    ASSERT_EQ(ours.count(who), 1u) << who;
    const std::vector<double>& mine = ours.at(who);
    for (std::size_t e = 0; e < 3; ++e) {
      worst = std::max(worst, std::abs(mine[e] - q[e]));
      mean += std::abs(mine[e] - q[e]);
      off_truth += std::abs(mine[e] - truth.at(who)[e]);
      ++count;
      EXPECT_GE(mine[e], 0.0) << who;
      EXPECT_LE(mine[e], 1.0) << who;
    }
  }
  std::cout << "largest difference from the maximiser " << worst << ", mean " << mean / count
            << "; mean difference from the simulated proportions " << off_truth / count << "\n";
  EXPECT_LT(worst, 1e-3);
  EXPECT_LT(off_truth / count, 0.05);
  // A person of given population has proportion 1 for it.
  EXPECT_EQ(ours.at("K002 P1"), (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST_F(Ancestry, AveragesAndOverallLines) {
  const Proportions ours = summary_rows(summary);
  const Proportions averages = summary_rows(summary, "AVERAGE");
  EXPECT_EQ(averages.count("U001 AVERAGE"), 0u) << "a pedigree of one person has no average lines";
  for (int t = 1; t <= 5; ++t) {
    const std::string ped = "T00" + std::to_string(t);
    for (std::size_t e = 0; e < 3; ++e) {
      const double mean = (ours.at(ped + " DAD")[e] + ours.at(ped + " MOM")[e] + ours.at(ped + " KID")[e]) / 3;
      EXPECT_NEAR(averages.at(ped + " AVERAGE")[e], mean, 2e-4) << ped;
    }
  }
  const std::vector<double> overall = averages.at("OVERALL AVERAGE");
  for (std::size_t e = 0; e < 3; ++e) {
    double sum = 0.0;
    for (const auto& [who, q] : ours) sum += q[e];
    EXPECT_NEAR(overall[e], sum / ours.size(), 1e-4);
  }
  EXPECT_NE(summary.find(" ADMIXTURE COEFFICIENTS PEDIGREE BY PEDIGREE\n \n PEDIGREE    PERSON     POPULATION    "
                         "ESTIMATED\n   NAME       NAME         NAME       PROPORTION\n \n"),
            std::string::npos);
}

TEST_F(Ancestry, NewFilesReadBack) {
  EXPECT_NE(slurp((dir / "new.def").string()).find("[VARIABLES]\nEUR             \nAFR             \nASN"),
            std::string::npos);
  // The lines of 1,000 loci are longer than the default line limit of the pedigree reader.
  const auto run = run_control(dir, "back.ctl",
                               "OPTION = 16\nLOCUS_FILE = new.def\nPEDIGREE_FILE = new.ped\nPOPULATION_FACTOR = POP\n"
                               "NEW_DEF_FILE = back.def\nNEW_PED_FILE = back.ped\nOUTPUT_FILE = back.out\nECHO = 2\n"
                               "MAX_LINE_LEN_PED = 40000\nVERBOSE = 0\n");
  ASSERT_EQ(run.status, 0) << run.terminal;
  const std::string out = slurp((dir / "back.out").string());
  const std::size_t table = out.find(" DESCRIPTIVE STATISTICS FOR THE QUANTITATIVE VARIABLES:");
  ASSERT_NE(table, std::string::npos);
  const std::string stats = out.substr(table, 1200);
  EXPECT_NE(stats.find(" VARIABLE           EUR          AFR          ASN"), std::string::npos) << stats;
  EXPECT_NE(stats.find(" VALUES PRESENT          180          180          180"), std::string::npos) << stats;
  // The means of the variables are the OVERALL averages.
  const std::size_t overall = summary.find(" OVERALL     AVERAGE     EUR");
  ASSERT_NE(overall, std::string::npos);
  const double eur = std::stod(summary.substr(overall + 36, 10));
  const std::size_t mean_line = stats.find(" MEAN ");
  ASSERT_NE(mean_line, std::string::npos);
  std::istringstream means(stats.substr(mean_line + 6));
  double mean_eur = 0.0;
  means >> mean_eur;
  EXPECT_NEAR(mean_eur, eur, 1e-4);
}

}  // namespace
