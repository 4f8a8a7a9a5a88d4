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
  double unit[5] = {};   // the unit of the last digit each cell prints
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
      // "(F11.5)" or "(E11.5)": five decimals, or five digits of a mantissa below 1.
      const std::size_t e = cell.find('E');
      if (numbers) r.unit[k] = e == std::string::npos ? 1e-5 : std::pow(10.0, std::atoi(cell.c_str() + e + 1) - 5);
    }
    if (numbers) rows.push_back(r);
  }
  return rows;
}

// Cell k of the row holds the value to half a unit of its last digit, give or take `slack`.
inline void expect_printed(const PairwiseRow& r, int k, double value, double slack = 0.0) {
  EXPECT_NEAR(r.value[k], value, 0.51 * r.unit[k] + slack) << r.line;
}

// The row shows the p-value `p` and the reference's estimates. `slack` (by cell) allows for what a
// fit that meets its stopping rule short of the reference's precision leaves in a number that is
// a large multiple of another estimate.
inline void expect_row_matches(const PairwiseRow& r, const PairReference& ref, double p,
                               const double (&slack)[5] = {}) {
  expect_printed(r, 0, p, slack[0]);
  expect_printed(r, 1, ref.coef[3], slack[1]);
  expect_printed(r, 2, ref.coef[0], slack[2]);
  expect_printed(r, 3, ref.coef[1], slack[3]);
  expect_printed(r, 4, ref.coef[2], slack[4]);
}

}  // namespace parlix::testing_support
