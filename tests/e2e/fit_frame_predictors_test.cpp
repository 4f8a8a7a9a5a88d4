// Near copies through a predictor: a trait that copies others only once a covariate X of its model
// is taken out (tests/data/near_copies_predictors, README.md there), against the independent maxima
// of tests/peers/frame_maximum.py, which moves the values into a frame where the copy is what it adds
// beyond X in exact rational arithmetic (reference.txt, scores.txt). The fit reads the copy in the
// traits' residuals beyond their predictors: every study reaches its maximum in either order of the
// TRAIT lines, where it used to end up to 530 short of it, or 1.8E-3 above it, with an answer
// that changed with the order; a copy closer than the precision of the arithmetic is refused by name
// in either order, and an exact one as a copy; option 29 makes the same null fit and the same score
// tests in either order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/fit_frame_study.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/near_copies_predictors";
const std::string families_classes = "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n";
const std::string unrelated_classes = "COVARIANCE_CLASS = ENVIRONMENTAL\n";

// The TRAIT lines of the traits named by `order` ("21": Y2, then Y1), X in the model of trait `x_on`.
std::string trait_lines(const std::string& order, char x_on) {
  std::string lines;
  for (const char t : order) lines += std::string("TRAIT = Y") + t + ", GRAND" + (t == x_on ? ", X" : "") + "\n";
  return lines;
}

struct Study {
  const char* key;
  const char* locus_file;
  int traits;
  bool families;
  const char* orders[2];
};

void PrintTo(const Study& s, std::ostream* out) { *out << s.key; }

class NearCopiesThroughAPredictor : public ::testing::TestWithParam<Study> {};

// The log-likelihood within 1e-5 of the maximum, no warning, and every covariance of the traits in
// its class to its printed digits and a small share of its standard error.
TEST_P(NearCopiesThroughAPredictor, ReachTheirMaximumInEitherOrder) {
  const Study& s = GetParam();
  const std::map<std::string, std::vector<double>> reference = reference_rows(data + "/reference.txt", 2);
  const std::string pedigree = std::string(s.key) + ".ped";
  const char x_on = static_cast<char>('0' + s.traits);
  for (const char* order : s.orders) {
    SCOPED_TRACE(std::string("TRAIT lines in the order ") + order);
    const fs::path dir = scratch_folder(data, {pedigree, s.locus_file});
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 31\nLOCUS_FILE = " + std::string(s.locus_file) + "\nPEDIGREE_FILE = " + pedigree + "\n" +
                        (s.families ? families_classes : unrelated_classes) + trait_lines(order, x_on) + run_files);
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_NEAR(number_after(output, "LOG-LIKELIHOOD OF THE USER MODEL:"),
                reference.at(std::string(s.key) + " loglik")[0], 1e-5);
    for (const auto& [kind, name] : std::map<std::string, std::string>{{"G", "ADDITIVE"}, {"E", "ENVIRONMENTAL"}}) {
      const auto row = reference.find(std::string(s.key) + " " + kind);
      if (row == reference.end()) continue;
      std::size_t k = 0;
      for (int t = 1; t <= s.traits; ++t)
        for (int u = 1; u <= t; ++u, ++k) {
          const std::string a = "Y" + std::to_string(t);
          const std::string b = "Y" + std::to_string(u);
          std::vector<std::string> estimate = summary_texts(output, {a, b, name});
          if (estimate.empty()) estimate = summary_texts(output, {b, a, name});
          ASSERT_GE(estimate.size(), 2u) << name << " " << a << " " << b << "\n" << output;
          EXPECT_NEAR(std::stod(estimate[0]), row->second[k],
                      printed_half_step(estimate[0]) + 1e-3 * std::stod(estimate[1]))
              << name << " " << a << " " << b;
        }
    }
    fs::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Studies, NearCopiesThroughAPredictor,
    ::testing::Values(
        // Y2 = 0.8 Y1 - 0.5 + 0.6 X + noise of 9.3E-7, Y2 missing in 62 of 200 persons in families:
        // 1684.36460426 with Y1's ADDITIVE row at its bound, or 1.8E-3 above the maximum.
        Study{"covariate_in_relation_families", "x_y1_y2.def", 2, true, {"12", "21"}},
        // 1,000 unrelated persons, noise of 1E-7: 96.8 short in both orders.
        Study{"covariate_in_relation_unrelated", "x_y1_y2.def", 2, false, {"12", "21"}},
        // Y2 = -0.25 Y1 + 11 + 0.6 X to 6 decimals, Y2 missing in 60 %: 255 short in order 21.
        Study{"covariate_exact_to_digits", "x_y1_y2.def", 2, false, {"12", "21"}},
        // Y3 = 0.37 Y1 - 1.3 Y2 + 4 + 0.6 X to 6 decimals, persons missing different traits:
        // 500 to 530 short.
        Study{"three_traits_covariate", "three_traits.def", 3, true, {"123", "321"}}),
    [](const ::testing::TestParamInfo<Study>& info) { return std::string(info.param.key); });

// Noise of 4.8E-10 of the spread that X leaves: past the precision line, measured beyond the
// predictors as the frame reads the copy, and refused by name in either order, where it used to be
// fitted 3,520 short of the maximum with exit 0.
TEST(NearCopiesThroughAPredictor, PastThePrecisionIsRefusedByName) {
  for (const char* order : {"12", "21"}) {
    SCOPED_TRACE(std::string("TRAIT lines in the order ") + order);
    const fs::path dir = scratch_folder(data, {"covariate_precision_line.ped", "x_y1_y2.def"});
    const BinaryOutcome run = run_control(dir, "run.ctl",
                                          "OPTION = 31\nLOCUS_FILE = x_y1_y2.def\nPEDIGREE_FILE = "
                                          "covariate_precision_line.ped\n" +
                                              unrelated_classes + trait_lines(order, '2') + run_files);
    EXPECT_EQ(run.status, 1);
    const std::string output = slurp(dir / "run.out");
    const std::string later = order[0] == '1' ? "Y2" : "Y1";
    const std::string earlier = order[0] == '1' ? "Y1" : "Y2";
    EXPECT_NE(output.find(" *** ERROR *** THE TRAIT " + later + " DIFFERS FROM A LINEAR FUNCTION OF " + earlier +
                          " AND OF THEIR PREDICTORS BY 4.8E-10 OF ITS SPREAD,\n"
                          " LESS THAN 1E-9: PAST THE PRECISION OF DOUBLE ARITHMETIC, WHICH CANNOT FIT WHAT IT ADDS.\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("HAS NO MAXIMUM"), std::string::npos) << output;
    fs::remove_all(dir);
  }
}

// Y2 = 3 Y1 + 0.6 X written exactly (7 decimals of Y1 and X of 6), X in Y2's model or in Y1's:
// an exact copy through the covariate, refused as a copy in either order.
TEST(NearCopiesThroughAPredictor, AnExactCopyIsRefusedAsACopy) {
  for (const char x_on : {'1', '2'})
    for (const char* order : {"12", "21"}) {
      SCOPED_TRACE(std::string("X on Y") + x_on + ", TRAIT lines in the order " + order);
      const fs::path dir = scratch_folder(data, {"covariate_in_relation_unrelated.ped", "x_y1_y2.def"});
      rewrite_column(dir / "covariate_in_relation_unrelated.ped", dir / "exact.ped", 10,
                     [](const std::vector<std::string>& w) {
                       char text[40];
                       std::snprintf(text, sizeof text, "%.7f", 3.0 * std::stod(w[8]) + 0.6 * std::stod(w[7]));
                       return std::string(text);
                     });
      const BinaryOutcome run = run_control(
          dir, "run.ctl",
          "OPTION = 31\nLOCUS_FILE = x_y1_y2.def\nPEDIGREE_FILE = exact.ped\n" + unrelated_classes +
              trait_lines(order, x_on) + run_files);
      EXPECT_EQ(run.status, 1);
      const std::string output = slurp(dir / "run.out");
      const std::string later = order[0] == '1' ? "Y2" : "Y1";
      const std::string earlier = order[0] == '1' ? "Y1" : "Y2";
      EXPECT_NE(output.find(" THE TRAIT " + later + " COPIES THE TRAIT " + earlier + ": IN EVERY PERSON MEASURED FOR BOTH"),
                std::string::npos)
          << output;
      EXPECT_EQ(output.find("PAST THE PRECISION"), std::string::npos) << output;
      fs::remove_all(dir);
    }
}

// Option 29 on covariate_in_relation_families with 30 SNPs and a minor-allele count of 80: the
// null fit is option 31's, at its maximum in either order, and every SNP's score test is the
// independent one (scores.txt): on both traits where each has 80 minor alleles, on Y1 alone where Y2
// has fewer (7 SNPs), the same in either order; the p-values used to depend on the order (0.59414
// or 0.98073 for SNP1, whose joint test is 0.25606).
TEST(NearCopiesThroughAPredictor, ScoreTestsAreTheSameInEitherOrder) {
  const std::map<std::string, std::vector<double>> reference = reference_rows(data + "/reference.txt", 2);
  const std::map<std::string, std::vector<double>> scores = reference_rows(data + "/scores.txt", 1);
  constexpr int least = 80;
  std::vector<std::string> plots;
  for (const std::string order : {"12", "21"}) {
    SCOPED_TRACE("TRAIT lines in the order " + order);
    const fs::path dir =
        scratch_folder(data, {"covariate_in_relation_families.ped", "covariate_in_relation_families.snpdef",
                              "covariate_in_relation_families.bed", "x_y1_y2.def"});
    const BinaryOutcome run = run_control(
        dir, "run.ctl",
        "OPTION = 29\nMODEL = 1\nLOCUS_FILE = x_y1_y2.def\nPEDIGREE_FILE = covariate_in_relation_families.ped\n"
        "SNP_DEF_FILE = covariate_in_relation_families.snpdef\nSNP_DATA_FILE = covariate_in_relation_families.bed\n"
        "DESIRED_PREDICTORS = 0, 10, 10, 12\nDEBUG_MODE = 1\nMIN_MINOR_ALLELE_COUNT = " +
            std::to_string(least) + "\n" + families_classes + trait_lines(order, '2') + run_files);
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::string output = slurp(dir / "run.out");
    EXPECT_NEAR(number_after(output, "LOG-LIKELIHOOD OF THE NULL MODEL WITH NO SNPS INCLUDED:"),
                reference.at("covariate_in_relation_families loglik")[0], 1e-5);
    // The minor-allele counts of Y1 and Y2 at each SNP, from the summary file's rows (in the order
    // of the TRAIT lines).
    std::map<std::string, std::pair<int, int>> counts;
    std::istringstream summary(from_marker(slurp(dir / "run.sum"), "MINOR ALLELE COUNTS FOR EACH TRAIT"));
    for (std::string line; std::getline(summary, line);) {
      const std::vector<std::string> w = words(line);
      if (w.size() != 3 || w[0].rfind("SNP", 0) != 0) continue;
      const int first = std::stoi(w[1]);
      const int second = std::stoi(w[2]);
      counts[w[0].substr(3)] = order == "12" ? std::pair{first, second} : std::pair{second, first};
    }
    // Each row of the plot file: the SNP's name, chromosome, position, then its p-value.
    const std::string plot = slurp(dir / "run.csv");
    std::istringstream lines(plot);
    std::string line;
    std::getline(lines, line);
    int joint = 0;
    int alone = 0;
    while (std::getline(lines, line)) {
      std::istringstream cells(line);
      std::vector<std::string> cell;
      for (std::string c; std::getline(cells, c, ',');) cell.push_back(words(c).empty() ? "" : words(c)[0]);
      ASSERT_GE(cell.size(), 4u) << line;
      const std::string snp = cell[0].substr(3);
      const auto [y1, y2] = counts.at(snp);
      ASSERT_GE(y1, least) << cell[0];
      const bool both = y2 >= least;
      (both ? joint : alone) += 1;
      EXPECT_NEAR(std::stod(cell[3]), scores.at(snp)[both ? 1 : 3], 1e-4) << cell[0];
    }
    EXPECT_EQ(joint, 19);
    EXPECT_EQ(alone, 7);
    plots.push_back(plot);
    fs::remove_all(dir);
  }
  EXPECT_EQ(plots[0], plots[1]);
}

}  // namespace
