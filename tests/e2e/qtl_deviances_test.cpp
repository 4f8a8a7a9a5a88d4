// The deviance report after each locus of option 20 (DEVIANCES), run through the binary on the
// families of tests/data/qtl_scan (70 pedigrees, 32 loci): one report per locus, whose per-pedigree
// deviances add up to the locus's likelihood-ratio statistic (the reference of the report is the
// null model the statistic is measured against), and whose shuffles give a p-value (1 at L05, where
// every shuffle reaches the largest sum); and the report of the scan's best fit by AIC.
#include <gtest/gtest.h>

#include <cmath>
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
using parlix::testing_support::from_marker;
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
  // rounding (70 rows of "(F9.4)") and that of "(E11.4)". The report of the best fit closes the
  // output.
  const std::regex statistic(R"( THE LIKELIHOOD RATIO TEST STATISTIC IS\s*(\S+) AT LOCUS)");
  const std::regex row(R"(^\s+\d+\s+F\d+\s+(-?\d+\.\d{4})$)");
  std::vector<double> statistics, sums;
  std::istringstream in(output);
  int32_t results = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.find(" DEVIANCE REPORT OF THE BEST FIT") == 0) {
      sums.push_back(0.0);
    } else if (std::regex_search(line, m, statistic)) {
      statistics.push_back(std::stod(m[1].str()));
      sums.push_back(0.0);
    } else if (std::regex_match(line, m, row) && !sums.empty()) {
      sums.back() += std::stod(m[1].str());
    } else if (line.find(" THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE") == 0) {
      ++results;
    }
  }
  ASSERT_EQ(statistics.size(), 32u);
  ASSERT_EQ(sums.size(), 33u);
  EXPECT_EQ(results, 33);
  for (std::size_t k = 0; k < statistics.size(); ++k)
    EXPECT_NEAR(sums[k], statistics[k], 70 * 0.5e-4 + 0.5e-4 * std::fabs(statistics[k]) + 1e-3) << "locus " << k + 1;
  // The best fit is that of L05, the fifth locus.
  EXPECT_NE(output.find(" DEVIANCE REPORT OF THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS L05.\n"),
            std::string::npos);
  // At L05 every deviance is positive, so the largest sum takes all 70 and every shuffle reaches it
  // (summed in another order it may round below): p is 1 in both of its reports.
  for (const std::string report : {" DEVIANCE REPORT OF THE FIT AT LOCUS L05.", " DEVIANCE REPORT OF THE BEST FIT"}) {
    const std::string from = from_marker(output, report);
    const std::string result = from.substr(from.find(" THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE"));
    EXPECT_EQ(result.substr(0, result.find(" TERMS.")),
              " THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE 1.000000\n PLUS OR MINUS 0.000000 BASED "
              "ON      50 RESAMPLES. THE MAXIMUM SUM HAS \n  70")
        << report;
  }
  EXPECT_NEAR(sums.back(), statistics[4], 70 * 0.5e-4 + 0.5e-4 * statistics[4] + 1e-3);
}

// The scan's best fit by AIC. L05 is copied into a new locus L05B (its own column of the same
// genotypes), so the two fit alike: the earlier of the tie stays the best, in either order. The deviance report of
// each locus names its fit, and the closing one, of the best fit, holds exactly the rows of that
// locus's report, not those of the last fit (L04).
TEST(QtlDeviances, BestFitByAicKeepsTheEarliestOfATie) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/qtl_scan";
  const fs::path dir = scratch_folder(data_dir, {"qtl.def", "qtl.ped"});
  std::string def = slurp(dir / "qtl.def");
  def.insert(def.find("[FACTORS]"), "L05B 1 2 0\n1 0.711111\n2 0.288889\n");
  std::ofstream(dir / "qtl.def") << def;
  // Person lines: 6 fields, loci L01..L32 (L05 the 5th), then the factor and the variables.
  std::istringstream ped(slurp(dir / "qtl.ped"));
  std::ofstream copied(dir / "qtl.ped");
  for (std::string line; std::getline(ped, line);) {
    std::istringstream w(line);
    std::vector<std::string> fields;
    for (std::string f; w >> f;) fields.push_back(f);
    if (line[0] != '!' && fields.size() > 6 + 32) fields.insert(fields.begin() + 6 + 32, fields[6 + 4]);
    for (const std::string& f : fields) copied << f << ' ';
    copied << '\n';
  }
  copied.close();
  for (const auto& [first, second] : {std::pair<std::string, std::string>{"L05", "L05B"}, {"L05B", "L05"}}) {
    SCOPED_TRACE(first + " first");
    std::ofstream(dir / "best.ctl") << "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = qtl.def\n"
                                      "PEDIGREE_FILE = qtl.ped\nOUTPUT_FILE = best.out\nSUMMARY_FILE = best.sum\n"
                                      "TRAIT = Y1, GRAND, SEX\nDEVIANCES = YES\nSAMPLES = 20\nMODEL_LOCI = "
                                   << first << ", " << second << ", L04\n";
    const auto run = run_parlix(dir, "best.ctl");
    const std::string output = slurp(dir / "best.out");
    ASSERT_EQ(run.status, 0) << output;

    // The rows of each deviance report, by the fit its heading names.
    std::map<std::string, std::vector<std::string>> reports;
    std::vector<std::string> order;
    const std::regex heading(R"(^ DEVIANCE REPORT OF THE (.*)\.$)");
    const std::regex row(R"(^\s+\d+\s+F\d+\s+-?\d+\.\d{4}$)");
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, heading)) order.push_back(m[1].str());
      else if (std::regex_match(line, row) && !order.empty()) reports[order.back()].push_back(line);
    }
    const std::string best = "BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS " + first;
    ASSERT_EQ(order,
              (std::vector<std::string>{"FIT AT LOCUS " + first, "FIT AT LOCUS " + second, "FIT AT LOCUS L04", best}));
    EXPECT_EQ(reports["FIT AT LOCUS L05"].size(), 70u);
    EXPECT_EQ(reports["FIT AT LOCUS L05B"], reports["FIT AT LOCUS L05"]);
    EXPECT_EQ(reports[best], reports["FIT AT LOCUS L05"]);
    EXPECT_NE(reports[best], reports["FIT AT LOCUS L04"]);

    // The summary ends with the best fit: aic = 2 (parameters - constraints) - 2 ln L, with the
    // parameters GRAND, SEX, two allele effects and two variance components, one constraint.
    const std::string summary = slurp(dir / "best.sum");
    std::smatch m;
    const std::regex closing(" THE " + best + R"(:\n AIC = (\S+), LOG-LIKELIHOOD = (\S+)\n$)");
    ASSERT_TRUE(std::regex_search(summary, m, closing)) << summary;
    EXPECT_NEAR(std::stod(m[1].str()) + 2.0 * std::stod(m[2].str()), 2.0 * 5, 2e-4);
  }
  fs::remove_all(dir);
}

}  // namespace
