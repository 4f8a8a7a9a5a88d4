// Test helpers of the pairwise interaction table of option 24: its rows read back from the
// summary file and compared, to the printed precision, with a reference fit of the pair.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace parlix::testing_support {

// A reference fit of one pair (base, partner) with their product.
struct PairReference {
  double p_first = 0.0;  // F test (linear) or Rao score test (logistic)
  double p_lrt = 0.0;
  double coef[4] = {};  // intercept, base, partner, product
};

struct PairwiseRow {
  std::string base, partner;
  double value[5] = {};  // p-value, interaction, intercept, first slope, second slope
  std::string line;
};

inline std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  const auto b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The table rows: "(1X,A,2X,A,5(2X,A))" with two 16-character names and five number cells.
inline std::vector<PairwiseRow> pairwise_table_rows(const std::string& summary) {
  std::vector<PairwiseRow> rows;
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() != 100 || line[0] != ' ' || line.substr(17, 2) != "  ") continue;
    PairwiseRow r;
    r.line = line;
    r.base = trimmed(line.substr(1, 16));
    r.partner = trimmed(line.substr(19, 16));
    bool numbers = true;
    for (int k = 0; k < 5 && numbers; ++k) {
      const std::string cell = line.substr(37 + 13 * k, 11);
      char* end = nullptr;
      r.value[k] = std::strtod(cell.c_str(), &end);
      numbers = end != cell.c_str() && trimmed(std::string(end)).empty();
    }
    if (numbers) rows.push_back(r);
  }
  return rows;
}

// A printed cell ("(F11.5)" or "(E11.5)") holds the value to half a unit of its last digit.
inline void expect_printed(double printed, double value, const std::string& what) {
  const double unit = std::abs(value) >= 1e-4 ? 1e-5 : std::pow(10.0, std::floor(std::log10(std::abs(value))) - 4);
  EXPECT_NEAR(printed, value, 0.51 * unit) << what;
}

// The row shows the p-value `p` and the reference's estimates.
inline void expect_row_matches(const PairwiseRow& r, const PairReference& ref, double p) {
  expect_printed(r.value[0], p, r.line);
  expect_printed(r.value[1], ref.coef[3], r.line);
  expect_printed(r.value[2], ref.coef[0], r.line);
  expect_printed(r.value[3], ref.coef[1], r.line);
  expect_printed(r.value[4], ref.coef[2], r.line);
}

}  // namespace parlix::testing_support
