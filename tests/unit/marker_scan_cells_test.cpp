// Number cells of the SNP association tables: the value and -log10 forms and the two fixed
// -log10 texts at the ends of the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_cells.h"

using namespace parlix::marker_scan_option;

TEST(MarkerScanCells, ValueAndLogForms) {
  struct Case {
    double value;
    bool log;
    const char* text;
  };
  const Case cases[] = {
      {0.05, false, "    0.05000"},
      {0.05 / 1000, false, "0.50000E-04"},  // Bonferroni threshold of 1000 tests
      {-0.25, false, "   -0.25000"},
      {0.0, false, "0.00000E+00"},
      {std::log10(20.0 * 1000), true, "    4.30103"},
      {12345.0, true, "0.12345E+05"},
  };
  for (const Case& c : cases) {
    const NumberCell cell = c.log ? log_cell(c.value) : value_cell(c.value);
    EXPECT_EQ(std::string(cell.view()), c.text) << c.value;
  }
}

TEST(MarkerScanCells, ObservedLogEnds) {
  EXPECT_EQ(std::string(observed_log_cell(0.0).view()), std::string(capped_log_text));
  EXPECT_EQ(std::string(observed_log_cell(1e-310).view()), std::string(capped_log_text));
  EXPECT_EQ(std::string(observed_log_cell(2.2250738585072014e-307).view()), "  306.65266");
  EXPECT_EQ(std::string(observed_log_cell(0.99999).view()), std::string(zero_log_text));
  EXPECT_EQ(std::string(observed_log_cell(1e-3).view()), "    3.00000");
}

TEST(MarkerScanCells, FixedTextWidths) {
  EXPECT_EQ(blank_cell.size(), 11u);
  EXPECT_EQ(capped_log_text.size(), 11u);
  EXPECT_EQ(zero_log_text.size(), 11u);
  EXPECT_EQ(blank_allele.size(), 4u);
  EXPECT_EQ(blank_chromosome.size(), 8u);
  EXPECT_EQ(blank_model.size(), 5u);
  EXPECT_EQ(blank_group.size(), 16u);
}

// Lasso weight renewal from the minor-allele frequency.
TEST(MarkerScanCells, SnpWeightRenewal) {
  struct Case {
    double maf;
    int32_t retained, weight_fixed, uniform;
    double weight;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0, 1.0},                      // monomorphic
      {0.5, 0, 0, 0, 1.0},
      {0.1, 0, 0, 0, 1.0 / std::sqrt(0.36)},
      {0.1, 1, 0, 0, 3.0},                      // retained: keeps its weight
      {0.1, 0, 1, 0, 3.0},                      // weight fixed by the user
      {0.1, 0, 0, 1, 1.0},                      // UNIFORM_WEIGHT
  };
  for (const Case& c : cases) {
    parlix::reset_constants();
    parlix::reset_shared_data();
    parlix::sd.snp_locus.allocate(1);
    parlix::sd.snp_locus(1).weight = 3.0;
    parlix::sd.snp_locus(1).retained = c.retained;
    parlix::sd.snp_locus(1).weight_fixed = c.weight_fixed;
    parlix::cfg.uniform_weight = c.uniform;
    renew_snp_weight(1, c.maf);
    EXPECT_DOUBLE_EQ(parlix::sd.snp_locus(1).weight, c.weight) << c.maf << " " << c.retained;
  }
}
