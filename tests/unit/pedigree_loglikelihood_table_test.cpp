// The table of pedigree log-likelihoods: a skipped pedigree reads SKIPPED, and a log-likelihood that
// rounds to 0 at the table's ten decimals (an untyped pedigree's -0.0, or a rounding error just
// below 0) is written as 0, without a minus sign.
#include "support/pedigree_loglikelihood_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

TEST(PedigreeLoglikelihoodTable, ZeroHasNoSignAndSkippedPedigreesAreNamed) {
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  auto files = std::make_unique<testing_support::RunFiles>("pedigree_loglikelihood_table");
  const char* names[] = {"TYPED", "UNTYPED", "ROUNDED", "SKIPPED1"};
  cfg.pedigrees = 4;
  sd.pedigree_summary.allocate(4);
  for (int32_t p = 1; p <= 4; ++p) {
    sd.pedigree_summary(p).name = names[p - 1];
    sd.pedigree_summary(p).status = p == 4 ? "SKIPPED" : "PEELING_ENGINE";
  }
  analysis_support::write_pedigree_loglikelihoods(" HEADING", {-4.71053070164, -0.0, -3e-14, 0.0}, -0.0);
  EXPECT_EQ(files->summary(),
            "\n HEADING\n\n PEDIGREE            LOG-LIKELIHOOD\n"
            " TYPED                -4.7105307016\n"
            " UNTYPED               0.0000000000\n"
            " ROUNDED               0.0000000000\n"
            " SKIPPED1                   SKIPPED\n"
            "\n TOTAL                 0.0000000000\n");
  files.reset();
  reset_constants();
  reset_shared_data();
}
