// After gene counting (here before the QTL scan, which peels the loci) a run lists, for every ambiguous phenotype of an estimated locus, its most
// probable genotype per population. The ABO-like locus of tests/data/gene_counting (two
// populations, tests/peers/resolve_phenotypes_reference.py) against frequencies maximised
// directly by scipy and the Hardy-Weinberg probabilities of the genotypes given the phenotype; the
// codominant marker D1, estimated in the same run, has no such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

TEST(ResolvedPhenotypes, MostProbableGenotypesAfterGeneCounting) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/gene_counting";
  const fs::path dir = scratch_folder(data_dir, {"abo.def", "abo.ped"});
  std::ofstream(dir / "abo.ctl") << "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = abo.def\n"
                                    "PEDIGREE_FILE = abo.ped\nPOPULATION_FACTOR = POP\nMODEL_LOCI = ABO, D1\n"
                                    "TRAIT = Y\n"
                                    "OUTPUT_FILE = abo.out\nSUMMARY_FILE = abo.sum\n";
  const auto run = run_parlix(dir, "abo.ctl");
  const std::string output = slurp(dir / "abo.out");
  ASSERT_EQ(run.status, 0) << output;

  // (population, phenotype) -> (genotype, probability), from the reference and from the output.
  using Resolutions = std::map<std::pair<std::string, std::string>, std::pair<std::string, double>>;
  Resolutions expected, got;
  std::map<std::string, std::vector<double>> frequencies;
  std::ifstream reference(data_dir + "/abo_resolution.txt");
  for (std::string line; std::getline(reference, line);) {
    std::istringstream w(line);
    std::string key, population;
    w >> key >> population;
    if (key == "frequency") {
      for (double f; w >> f;) frequencies[population].push_back(f);
    } else if (key == "resolve") {
      std::string phenotype, genotype;
      double probability = 0.0;
      w >> phenotype >> genotype >> probability;
      expected[{population, phenotype}] = {genotype, probability};
    }
  }
  ASSERT_EQ(expected.size(), 4u);

  const std::regex resolution(R"(^ (\S+) +(\S+) +(\S+) +(\d\.\d{5}) +(P\d) *$)");
  const std::regex allele(R"(^ ABO +(\d) +\S+ +(\d\.\d{4}) +(\d\.\d{4})$)");
  std::vector<std::string> order;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, resolution)) {
      EXPECT_EQ(m[1].str(), "ABO") << line;
      got[{m[5].str(), m[2].str()}] = {m[3].str(), std::stod(m[4].str())};
      order.push_back(m[2].str() + " " + m[5].str());
      EXPECT_EQ(line.size(), 70u) << line;
    } else if (std::regex_match(line, m, allele)) {
      const auto a = static_cast<std::size_t>(std::stoi(m[1].str()) - 1);
      EXPECT_NEAR(std::stod(m[2].str()), frequencies["P1"][a], 1e-4) << line;
      EXPECT_NEAR(std::stod(m[3].str()), frequencies["P2"][a], 1e-4) << line;
    }
  }
  ASSERT_EQ(got.size(), expected.size()) << output;
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key.first + " " + key.second);
    EXPECT_EQ(got[key].first, value.first);
    // The printed 5 decimals, and gene counting stopping at a summed change below 1e-5.
    EXPECT_NEAR(got[key].second, value.second, 3e-5);
  }
  // Phenotype by phenotype, population by population, in the columns of
  // "(1X,A8,1X,A10,6X,A17,F9.5,10X,A8)", right after the frequencies of ABO.
  EXPECT_EQ(order, (std::vector<std::string>{"A P1", "A P2", "B P1", "B P2"}));
  EXPECT_NE(output.find(" ABO                   3              O            "), std::string::npos);
  const std::string after_frequencies = output.substr(output.find(" ABO                   3              O "));
  EXPECT_EQ(after_frequencies.find("\n ABO      A               "), after_frequencies.find('\n')) << output;
  fs::remove_all(dir);
}

}  // namespace
