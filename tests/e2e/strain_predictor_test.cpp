// Option 20 (model 1) run whole through the binary on the strain studies of
// tests/data/strain_score, whose trait names the STRAIN predictor without
// INBRED_STRAIN_ASSOCIATION. With one-person pedigrees the null model (GRAND and the strain
// effects summing to 0, ENVIRONMENTAL) is the linear model y ~ strain: its grand mean is the
// average of the strain means and its variance the sum of squares about them over n, RSS1 / n of
// R's lm (tests/data/strain_score/reference.txt). Every fit of the run (the two null fits and the
// fit at M1) shows them, since M1 is untyped: its expected allele counts are the same for
// everybody and add nothing, so its likelihood-ratio statistic is 0. The families under ADDITIVE
// and ENVIRONMENTAL give the same statistic at M1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/strain_score";

struct LinearModel {
  double grand = 0.0;     // the average of the strain means
  double variance = 0.0;  // the sum of squares about the strain means, over n
  int n = 0;
};

// The linear model y ~ strain of a pedigree file whose last two columns are the strain and y.
LinearModel linear_model(const std::string& ped) {
  std::map<std::string, std::vector<double>> by_strain;
  std::istringstream in(slurp(data + "/" + ped));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> cells = fields_of(line);
    if (cells.empty() || cells[0].starts_with("!")) continue;
    by_strain[cells[cells.size() - 2]].push_back(std::stod(cells.back()));
  }
  LinearModel m;
  for (const auto& [strain, ys] : by_strain) {
    double mean = 0.0;
    for (const double y : ys) mean += y / static_cast<double>(ys.size());
    for (const double y : ys) m.variance += (y - mean) * (y - mean);
    m.grand += mean / static_cast<double>(by_strain.size());
    m.n += static_cast<int>(ys.size());
  }
  m.variance /= m.n;
  return m;
}

// The estimates of every summary row "Y  k  <name>  estimate ..." of the text, in order.
std::vector<double> estimates(const std::string& text, const std::string& name) {
  const std::vector<std::string> words = fields_of(name);
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> cells = fields_of(line);
    if (cells.size() < words.size() + 3 || cells[0] != "Y") continue;
    if (std::equal(words.begin(), words.end(), cells.begin() + 2)) out.push_back(std::stod(cells[words.size() + 2]));
  }
  return out;
}

// The statistic and the degrees of freedom of the likelihood-ratio message at M1.
std::vector<double> test_at_m1(const std::string& output) {
  const std::regex message(R"( THE LIKELIHOOD RATIO TEST STATISTIC IS\s+(\S+) AT LOCUS M1\.\s+)"
                           R"( THIS CHI-SQUARE STATISTIC HAS\s+(\d+) DEGREES OF FREEDOM\.)");
  std::smatch m;
  if (!std::regex_search(output, m, message)) return {};
  return {std::stod(m[1].str()), std::stod(m[2].str())};
}

struct StudyRun {
  std::string text;  // the output and the summary file
  std::vector<double> test;
};

StudyRun run_study(const std::string& control, const std::vector<std::string>& files) {
  const fs::path dir = test_folder();
  for (const std::string& f : files) fs::copy_file(fs::path(data) / f, dir / f);
  const BinaryOutcome outcome = run_parlix(dir, control + ".ctl");
  const std::string output = slurp((dir / (control + ".out")).string());
  EXPECT_EQ(outcome.status, 0) << outcome.terminal << output;
  const std::string summary = fs::exists(dir / (control + ".sum")) ? slurp((dir / (control + ".sum")).string()) : "";
  fs::remove_all(dir);
  return {output + summary, test_at_m1(output)};
}

TEST(StrainPredictor, OnePersonPedigreesFitTheLinearModel) {
  std::map<std::string, double> reference;
  for_each_keyed_line(data + "/reference.txt", [&](const std::string& key, std::istream& in) { in >> reference[key]; });
  struct Case {
    const char* control;
    const char* ped;
  };
  for (const Case& c : {Case{"one_person", "strains.ped"}, Case{"tripled", "tripled.ped"}}) {
    SCOPED_TRACE(c.control);
    const StudyRun run = run_study(c.control, {std::string(c.control) + ".ctl", "strains.def", c.ped});
    const LinearModel m = linear_model(c.ped);
    if (std::string(c.control) == "one_person") {
      ASSERT_EQ(m.n, static_cast<int>(reference.at("n")));
      ASSERT_NEAR(m.variance, reference.at("rss1") / reference.at("n"), 1e-12);
    }
    const std::vector<double> grand = estimates(run.text, "GRAND MEAN");
    const std::vector<double> variance = estimates(run.text, "ENVIRONMENTAL");
    ASSERT_EQ(grand.size(), 3u) << run.text;
    ASSERT_EQ(variance.size(), 3u) << run.text;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(grand[k], m.grand, 1.5e-4) << "fit " << k + 1;
      EXPECT_NEAR(variance[k], m.variance, 1.5e-4) << "fit " << k + 1;
    }
    ASSERT_EQ(run.test.size(), 2u) << run.text;
    EXPECT_NEAR(run.test[0], 0.0, 1e-3);
    EXPECT_EQ(run.test[1], 1.0);
  }
}

TEST(StrainPredictor, FamiliesUnderAdditiveAndEnvironmental) {
  const StudyRun run = run_study("families", {"families.ctl", "families.def", "families.ped"});
  EXPECT_EQ(estimates(run.text, "ADDITIVE").size(), 3u) << run.text;
  ASSERT_EQ(run.test.size(), 2u) << run.text;
  EXPECT_NEAR(run.test[0], 0.0, 1e-3);
  EXPECT_EQ(run.test[1], 1.0);
}

}  // namespace
