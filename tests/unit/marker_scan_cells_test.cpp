// The lasso weight rule of the SNP association option: the weight renewed from a SNP's
// minor-allele frequency.
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_cells.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix::marker_scan_option;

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
