// The deviance report after each locus of option 20 (DEVIANCES), run through the binary on the
// families of tests/data/qtl_scan (70 pedigrees, 32 loci): one report per locus, whose per-pedigree
// deviances add up to the locus's likelihood-ratio statistic (both fits of a locus start from the
// same null model, kept from the first null fit), and whose shuffles give a p-value.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

TEST(QtlDeviances, OneReportPerLocusSummingToTheStatistic) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/qtl_scan";
  const fs::path dir = scratch_folder(data_dir, {"qtl.def", "qtl.ped", "qtl.key", "qtl.aef"});
  std::ofstream(dir / "deviances.ctl") << "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = qtl.def\n"
                                          "PEDIGREE_FILE = qtl.ped\nALLELE_COUNT_FILE = qtl.aef\n"
                                          "OUTPUT_FILE = deviances.out\nTRAIT = Y1, GRAND, SEX\n"
                                          "DEVIANCES = YES\nSAMPLES = 50\n";
  const auto run = run_parlix(dir, "deviances.ctl");
  const std::string output = slurp(dir / "deviances.out");
  ASSERT_EQ(run.status, 0) << output;

  // Each locus: its statistic, then its report; the rows sum to the statistic within their
  // rounding (70 rows of "(F9.4)") and that of "(E11.4)".
  const std::regex statistic(R"( THE LIKELIHOOD RATIO TEST STATISTIC IS\s*(\S+) AT LOCUS)");
  const std::regex row(R"(^\s+\d+\s+F\d+\s+(-?\d+\.\d{4})$)");
  std::vector<double> statistics, sums;
  std::istringstream in(output);
  int32_t results = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, statistic)) {
      statistics.push_back(std::stod(m[1].str()));
      sums.push_back(0.0);
    } else if (std::regex_match(line, m, row) && !sums.empty()) {
      sums.back() += std::stod(m[1].str());
    } else if (line.find(" THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE") == 0) {
      ++results;
    }
  }
  ASSERT_EQ(statistics.size(), 32u);
  EXPECT_EQ(results, 32);
  for (std::size_t k = 0; k < statistics.size(); ++k)
    EXPECT_NEAR(sums[k], statistics[k], 70 * 0.5e-4 + 0.5e-4 * std::fabs(statistics[k]) + 1e-3) << "locus " << k + 1;
}

}  // namespace
