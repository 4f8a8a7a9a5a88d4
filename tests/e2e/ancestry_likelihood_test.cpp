// Option 15 model 1 run whole through the binary on the nuclear-family study of
// tests/tools/admixture_sim.py (--families 6 --loci 200: fathers admixed, mothers admixed or of
// given population, two children each): the founders' estimates and standard errors against the
// brute-force pedigree likelihood maximised by scipy (tests/data/ancestry/ml_reference.txt, made by
// tests/peers/admixture_ml_reference.py), the children's rows from their parents', and the skip of
// every pedigree above the complexity threshold; on pedigrees made from the study's lines, founders
// all of given population (no parameters) and MZ co-twin founders, one of whom is the father of a
// child; and founders clearly of one population, whose estimates end at the bound.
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

struct Row {
  std::vector<double> q;
  std::vector<double> se;  // 0 where the summary prints no standard error
};
using Rows = std::map<std::string, Row>;  // "PED PERSON"

Rows read_reference() {
  Rows out;
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/ancestry/ml_reference.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string ped, person;
    f >> ped >> person;
    Row r{std::vector<double>(3), std::vector<double>(3)};
    for (double& x : r.q) f >> x;
    for (double& x : r.se) f >> x;
    out[ped + " " + person] = r;
  }
  return out;
}

// The summary's person rows "PED PERSON POPULATION ESTIMATE [STD ERROR]".
Rows summary_rows(const std::string& summary) {
  Rows out;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::vector<std::string> cells;
    for (std::string c; f >> c;) cells.push_back(c);
    if (cells.size() < 4 || cells.size() > 5 || cells[1] == "AVERAGE") continue;
    if (cells[2] != "EUR" && cells[2] != "AFR" && cells[2] != "ASN") continue;
    Row& r = out[cells[0] + " " + cells[1]];
    r.q.push_back(std::stod(cells[3]));
    r.se.push_back(cells.size() == 5 ? std::stod(cells[4]) : 0.0);
  }
  return out;
}

class AncestryLikelihood : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) +
                                "/../tools/admixture_sim.py' fam --families 6 --loci 200 >sim.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp((dir / "sim.txt").string());
  }
  void TearDown() override { fs::remove_all(dir); }

  parlix::testing_support::BinaryOutcome run(const std::string& extra) {
    return run_control(dir, "fam.ctl",
                       "OPTION = 15\nMODEL = 1\nLOCUS_FILE = fam.def\nPEDIGREE_FILE = fam.ped\n"
                       "POPULATION_FACTOR = POP\nOUTPUT_FILE = fam.out\nSUMMARY_FILE = fam.sum\nVERBOSE = 0\n" +
                           extra);
  }

  const fs::path dir = parlix::testing_support::test_folder();
};

TEST_F(AncestryLikelihood, FoundersMatchTheBruteForceMaximumAndChildrenAverageTheirParents) {
  const auto outcome = run("");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / "fam.out").string());
  const std::string summary = slurp((dir / "fam.sum").string());
  const Rows ours = summary_rows(summary);
  const Rows reference = read_reference();
  ASSERT_EQ(reference.size(), 9u);
  for (const auto& [who, r] : reference) {
    ASSERT_EQ(ours.count(who), 1u) << who;
    for (std::size_t e = 0; e < 3; ++e) {
      EXPECT_NEAR(ours.at(who).q[e], r.q[e], 1e-4) << who << " population " << e + 1;
      EXPECT_NEAR(ours.at(who).se[e], r.se[e], 0.02 * r.se[e]) << who << " population " << e + 1;
    }
  }
  for (int f = 1; f <= 6; ++f) {
    const std::string ped = "F00" + std::to_string(f);
    const Row& dad = ours.at(ped + " DAD");
    const Row& mom = ours.at(ped + " MOM");
    for (const std::string kid : {" KID1", " KID2"}) {
      const Row& child = ours.at(ped + kid);
      for (std::size_t e = 0; e < 3; ++e) {
        EXPECT_NEAR(child.q[e], 0.5 * (dad.q[e] + mom.q[e]), 1e-4) << ped << kid;
        if (f % 2 == 0) {
          // The mother's population is given: the child has 0.5 for it plus half the father's
          // estimate, with half his standard error; her own rows carry no standard error.
          EXPECT_EQ(mom.q[e], e == static_cast<std::size_t>(((f - 1) / 2) % 3) ? 1.0 : 0.0) << ped;
          EXPECT_EQ(mom.se[e], 0.0) << ped;
          EXPECT_NEAR(child.se[e], 0.5 * dad.se[e], 1e-4) << ped << kid;
        } else {
          // Both parents admixed: the child's variance is a quarter of the sum of theirs, their
          // estimates being nearly independent.
          EXPECT_GT(child.se[e], 0.0) << ped << kid;
          EXPECT_LT(child.se[e], std::max(dad.se[e], mom.se[e])) << ped << kid;
        }
      }
    }
  }
  EXPECT_NE(summary.find(" PEDIGREE    PERSON     POPULATION    ESTIMATED   STD ERROR OF\n"
                         "   NAME       NAME         NAME       PROPORTION    ESTIMATE\n"),
            std::string::npos);
  EXPECT_EQ(slurp((dir / "fam.out").string()).find("TOO COMPLEX"), std::string::npos);
}

// The study's line of a person with changed cells: person name, father, twin designator and
// population ("" keeps a cell).
std::string changed(const std::string& line, const std::string& ped, const std::string& person,
                    const std::string& father, const std::string& twin, const std::string& population) {
  std::istringstream f(line);
  std::vector<std::string> cells;
  for (std::string c; f >> c;) cells.push_back(c);
  cells[0] = ped;
  if (!person.empty()) cells[1] = person;
  if (!father.empty()) cells[2] = father;
  if (!twin.empty()) cells[5] = twin;
  if (!population.empty()) cells.back() = population;
  std::string out;
  for (const std::string& c : cells) out += c + " ";
  return out + "\n";
}

TEST_F(AncestryLikelihood, FoundersOfGivenPopulationAndMzCoTwinFounders) {
  std::map<std::string, std::string> lines;
  std::istringstream ped(slurp((dir / "fam.ped").string()));
  for (std::string line; std::getline(ped, line);) lines[line.substr(0, line.find(' ', 5))] = line;
  std::ofstream out(dir / "edge.ped");
  // G1: both founders of given population, so nothing is fitted.
  out << changed(lines.at("F001 DAD"), "G1", "", "", "", "AFR") << changed(lines.at("F001 MOM"), "G1", "", "", "", "EUR")
      << changed(lines.at("F001 KID1"), "G1", "", "", "", "") << changed(lines.at("F001 KID2"), "G1", "", "", "", "");
  // G2: the father and his MZ co-twin UNC are admixed founders; KID2 is UNC's child.
  out << changed(lines.at("F003 DAD"), "G2", "", "", "MZ", "") << changed(lines.at("F003 DAD"), "G2", "UNC", "", "MZ", "")
      << changed(lines.at("F003 MOM"), "G2", "", "", "", "") << changed(lines.at("F003 KID1"), "G2", "", "", "", "")
      << changed(lines.at("F003 KID2"), "G2", "", "UNC", "", "");
  out.close();
  const auto outcome = run_control(dir, "edge.ctl",
                                   "OPTION = 15\nMODEL = 1\nLOCUS_FILE = fam.def\nPEDIGREE_FILE = edge.ped\n"
                                   "POPULATION_FACTOR = POP\nOUTPUT_FILE = edge.out\nSUMMARY_FILE = edge.sum\nVERBOSE = 0\n");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / "edge.out").string());
  const Rows ours = summary_rows(slurp((dir / "edge.sum").string()));
  const std::vector<double> none(3, 0.0);
  EXPECT_EQ(ours.at("G1 DAD").q, (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_EQ(ours.at("G1 MOM").q, (std::vector<double>{1.0, 0.0, 0.0}));
  for (const std::string kid : {"G1 KID1", "G1 KID2"}) {
    EXPECT_EQ(ours.at(kid).q, (std::vector<double>{0.5, 0.5, 0.0})) << kid;
    EXPECT_EQ(ours.at(kid).se, none) << kid;
  }
  EXPECT_EQ(ours.at("G2 UNC").q, ours.at("G2 DAD").q);
  EXPECT_EQ(ours.at("G2 UNC").se, ours.at("G2 DAD").se);
  EXPECT_EQ(ours.at("G2 KID2").q, ours.at("G2 KID1").q);
  EXPECT_EQ(ours.at("G2 KID2").se, ours.at("G2 KID1").se);
  for (std::size_t e = 0; e < 3; ++e) {
    EXPECT_GT(ours.at("G2 DAD").se[e], 0.0);
    EXPECT_NEAR(ours.at("G2 KID1").q[e], 0.5 * (ours.at("G2 DAD").q[e] + ours.at("G2 MOM").q[e]), 1e-4);
  }
}

TEST_F(AncestryLikelihood, EveryPedigreeAboveTheThresholdIsSkipped) {
  const auto outcome = run("COMPLEXITY_THRESHOLD = 1\nLIKELIHOOD_ALGORITHM = 4\n");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / "fam.out").string());
  const std::string output = slurp((dir / "fam.out").string());
  EXPECT_NE(output.find(" *** WARNING *** THE FOLLOWING PEDIGREES WERE TOO COMPLEX FOR ANALYSIS:"), std::string::npos);
  for (int f = 1; f <= 6; ++f) EXPECT_NE(output.find("F00" + std::to_string(f)), std::string::npos) << output;
  EXPECT_NE(output.find(" *** WARNING *** ALL PEDIGREES WERE SKIPPED IN THIS ANALYSIS."), std::string::npos);
  EXPECT_TRUE(summary_rows(slurp((dir / "fam.sum").string())).empty());
}

// Founders whose genotypes point to one population only: a trio whose founders carry that
// population's alleles everywhere, and two unrelated persons of the other two
// (tests/data/ancestry/bound.*). Each founder's likelihood rises towards that population to the
// end, so every estimate ends at the bound, 1 for the population and 0 for the others, with no
// free direction left and so no standard error; the child follows its parents.
TEST(AncestryLikelihoodAtTheBound, FoundersOfOnePopulationEndAtTheBound) {
  const fs::path dir =
      parlix::testing_support::scratch_folder(std::string(PARLIX_TEST_DATA) + "/ancestry", {"bound.def", "bound.ped"});
  const auto outcome = run_control(dir, "bound.ctl",
                                   "OPTION = 15\nMODEL = 1\nLOCUS_FILE = bound.def\nPEDIGREE_FILE = bound.ped\n"
                                   "POPULATION_FACTOR = POP\nOUTPUT_FILE = bound.out\nSUMMARY_FILE = bound.sum\n"
                                   "VERBOSE = 0\n");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / "bound.out").string());
  const Rows ours = summary_rows(slurp((dir / "bound.sum").string()));
  const std::vector<double> eur = {1.0, 0.0, 0.0}, afr = {0.0, 1.0, 0.0}, asn = {0.0, 0.0, 1.0}, none(3, 0.0);
  const std::map<std::string, std::vector<double>> expected = {
      {"T1 DAD", eur}, {"T1 MOM", eur}, {"T1 KID", eur}, {"U1 ONE", afr}, {"U2 TWO", asn}};
  ASSERT_EQ(ours.size(), expected.size());
  for (const auto& [who, q] : expected) {
    ASSERT_EQ(ours.count(who), 1u) << who;
    EXPECT_EQ(ours.at(who).q, q) << who;
    EXPECT_EQ(ours.at(who).se, none) << who;
  }
  fs::remove_all(dir);
}

}  // namespace
