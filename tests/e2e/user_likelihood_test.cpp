// Option 30 run whole through the binary with the supplied (empty) user hooks: the pedigree
// log-likelihoods of the summary file equal the brute-force enumeration over all ordered genotypes
// of tests/peers/peeling_brute_force.py (tests/data/peeling/reference.txt) on every peeling fixture
// (marriage loop, X-linked locus, MZ twins, linked loci with a map, a penetrance file), and the
// total is their sum. A run without model loci is refused.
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

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/peeling";

// "fixture pedigree" -> the brute-force log-likelihood.
std::map<std::string, double> reference() {
  std::map<std::string, double> out;
  for_each_keyed_line(data_dir + "/reference.txt", [&out](const std::string& key, std::istream& fields) {
    if (key != "loglik") return;
    std::string fixture, pedigree;
    fields >> fixture >> pedigree;
    fields >> out[fixture + " " + pedigree];
  });
  return out;
}

// The rows of the pedigree table of a summary file: pedigree name (or TOTAL) -> log-likelihood.
std::map<std::string, double> summary_table(const std::string& summary) {
  std::map<std::string, double> out;
  std::istringstream in(from_marker(summary, " PEDIGREE            LOG-LIKELIHOOD"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 2 && w[1] != "SKIPPED") out[w[0]] = std::stod(w[1]);
  }
  return out;
}

struct Fixture {
  std::string name;
  std::vector<std::string> files;
  std::string keywords;
};

}  // namespace

TEST(UserLikelihood, SuppliedHooksGiveTheBuiltInPeelingLikelihood) {
  const std::vector<Fixture> fixtures = {
      {"nuclear", {"marker3.def", "nuclear.ped"}, "LOCUS_FILE = marker3.def\nPEDIGREE_FILE = nuclear.ped\n"},
      {"three_generation",
       {"marker3.def", "three_generation.ped"},
       "LOCUS_FILE = marker3.def\nPEDIGREE_FILE = three_generation.ped\n"},
      {"cousin_loop", {"marker3.def", "cousin_loop.ped"}, "LOCUS_FILE = marker3.def\nPEDIGREE_FILE = cousin_loop.ped\n"},
      {"xlinked", {"xlinked.def", "xlinked.ped"}, "LOCUS_FILE = xlinked.def\nPEDIGREE_FILE = xlinked.ped\n"},
      {"mz_twins", {"marker3.def", "mz_twins.ped"}, "LOCUS_FILE = marker3.def\nPEDIGREE_FILE = mz_twins.ped\n"},
      {"linked",
       {"linked.def", "linked.map", "linked.ped"},
       "LOCUS_FILE = linked.def\nMAP_FILE = linked.map\nPEDIGREE_FILE = linked.ped\n"},
      {"affection",
       {"affection.def", "affection.ped", "affection.pen"},
       "LOCUS_FILE = affection.def\nPEDIGREE_FILE = affection.ped\nPENETRANCE_FILE = affection.pen\n"},
  };
  const std::map<std::string, double> expected = reference();
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const fs::path dir = test_folder();
    for (const std::string& file : f.files) fs::copy_file(data_dir + "/" + file, dir / file);
    const BinaryOutcome run = run_control(dir, "run.ctl",
                                          "OPTION = 30\nVERBOSE = NO\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n" +
                                              f.keywords);
    ASSERT_EQ(run.status, 0) << run.terminal << slurp(dir / "run.out");
    const std::map<std::string, double> table = summary_table(slurp(dir / "run.sum"));
    double sum = 0.0;
    std::size_t pedigrees = 0;
    for (const auto& [key, loglikelihood] : expected) {
      if (key.rfind(f.name + " ", 0) != 0) continue;
      const std::string pedigree = key.substr(f.name.size() + 1);
      ASSERT_TRUE(table.count(pedigree)) << pedigree << "\n" << slurp(dir / "run.sum");
      EXPECT_NEAR(table.at(pedigree), loglikelihood, 1e-9) << pedigree;
      sum += loglikelihood;
      ++pedigrees;
    }
    EXPECT_EQ(table.size(), pedigrees + 1) << slurp(dir / "run.sum");
    EXPECT_NEAR(table.at("TOTAL"), sum, 1e-9);
    fs::remove_all(dir);
  }
}

// The one locus of the study carries affection status, so no locus is left as a model locus.
TEST(UserLikelihood, RunWithoutModelLociIsRefused) {
  const fs::path dir = test_folder();
  std::ofstream(dir / "one.def") << "DISEASE  1  2  2\nN  0.9\nD  0.1\n1  3\nN/N\nN/D\nD/D\n2  3\nN/N\nN/D\nD/D\n";
  std::ofstream(dir / "one.ped") << "A1  dad  .    .    M  .  1\nA1  mom  .    .    F  .  2\nA1  kid  dad  mom  F  .  2\n";
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "OPTION = 30\nVERBOSE = NO\nOUTPUT_FILE = run.out\nLOCUS_FILE = one.def\n"
                                        "PEDIGREE_FILE = one.ped\nAFFECTED_LOCUS_OR_FACTOR = DISEASE\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(slurp(dir / "run.out").find("THE USER MODEL NEEDS AT LEAST ONE MODEL LOCUS"), std::string::npos)
      << slurp(dir / "run.out");
  fs::remove_all(dir);
}
