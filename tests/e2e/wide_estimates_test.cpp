// Option 20 on tests/data/polygenic with the trait Y1 measured in units 1e5 times smaller (every
// value times 1e5): the estimates pass the ten characters of "(F10.4)" and take the exponent form
// of ten characters, never asterisks (the run's files are scanned for them, as for numbers that are
// not finite), and they are R's maximum-likelihood fit of the unscaled trait
// (polygenic_fit_reference.txt, tests/peers/polygenic_fit.R) times 1e5, variances times 1e10, to
// the four digits they show.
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

TEST(WideEstimates, ExponentFormOfEstimatesInLargeUnits) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/polygenic";
  const fs::path dir = scratch_folder(data_dir, {"polygenic.def"});
  constexpr double scale = 1e5;
  {
    std::istringstream lines(slurp(data_dir + "/polygenic.ped"));
    std::ofstream out(dir / "scaled.ped");
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '!') continue;
      std::vector<std::string> f = fields_of(line);
      if (f.at(7) != ".") f[7] = std::to_string(std::stod(f[7]) * scale);  // Y1, the eighth field
      for (const std::string& field : f) out << field << ' ';
      out << '\n';
    }
  }
  const BinaryOutcome run =
      run_control(dir, "scaled.ctl",
                  "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = scaled.ped\n"
                  "OUTPUT_FILE = scaled.out\nTRAIT = Y1, GRAND, SEX\n");
  const std::string output = slurp((dir / "scaled.out").string());
  ASSERT_EQ(run.status, 0) << run.terminal << output;

  std::map<std::string, std::vector<double>> reference;
  for_each_keyed_line(data_dir + "/polygenic_fit_reference.txt",
                      [&reference](const std::string& key, std::istream& in) {
                        std::string what;
                        in >> what;
                        if (key != "one_trait") return;
                        for (double x; in >> x;) reference[what].push_back(x);
                      });
  const std::vector<double>& b = reference.at("estimates");  // b0, b_sex, Va, Ve
  const std::vector<double>& se = reference.at("se");
  struct Row {
    std::string label;  // the row's words before its numbers
    double estimate;
    double error;  // 0: the row shows no error
    std::string text;  // the estimate as the row shows it
  };
  const double s2 = scale * scale;
  const Row rows[] = {{" Y1                    1        GRAND MEAN       ", b[0] * scale, se[0] * scale, " .1004E+07"},
                      {" Y1                    4        ADDITIVE         ", b[2] * s2, se[2] * s2, " .3091E+11"},
                      {" Y1                    5        ENVIRONMENTAL    ", b[3] * s2, se[3] * s2, " .4657E+11"},
                      {" Y1                ", (b[2] + b[3]) * s2, 0.0, " .7748E+11"}};
  // The null fit's summary comes first.
  const std::string summary = output.substr(output.find("SUMMARY FOR MEAN PARAMETERS"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const std::size_t at = summary.find("\n" + r.label + r.text);
    ASSERT_NE(at, std::string::npos) << summary.substr(0, 2000);
    const std::size_t start = at + 1 + r.label.size();
    const std::vector<std::string> numbers = fields_of(summary.substr(start, summary.find('\n', start) - start));
    ASSERT_EQ(numbers.size(), r.error > 0.0 ? 2u : 1u);
    EXPECT_NEAR(std::stod(numbers[0]) / r.estimate, 1.0, 5e-4);
    if (r.error > 0.0) {
      EXPECT_NEAR(std::stod(numbers[1]) / r.error, 1.0, 5e-4);
    }
  }
}

}  // namespace
