// The lasso interaction analysis with a candidate design too large for memory: this program
// refuses any single allocation above 1 GiB, so the design of 2^31 - 1 candidate columns (more
// than 2^31 elements) fails as it would on a real machine, without touching the memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../support/allocation_control.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "lasso_interaction_fixture.h"
#include "options/marker_scan/marker_scan_stages.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;

TEST(LassoInteractionMemory, OversizedCandidateDesignIsReported) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  // 31 working predictors with products of up to 30 of them: 2^31 - 1 candidates, the most the
  // count allows, over three persons: 3 (2^31 - 1) design elements.
  testing_support::largest_allocation = std::size_t{1} << 30;
  auto files = std::make_unique<testing_support::RunFiles>("lasso_interaction_memory");
  std::vector<std::vector<double>> values(3, std::vector<double>(31));
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t v = 0; v < 31; ++v) values[static_cast<std::size_t>(i)][static_cast<std::size_t>(v)] = (i + v) % 3 - 1.0;
  std::vector<int32_t> order;
  for (int32_t v = 1; v <= 31; ++v) order.push_back(v);
  MarkerScanRun run;
  lasso_interaction_fixture::set_up(run, values, {1.0, 2.0, 4.0}, order, 1);
  cfg.interaction_levels = 30;
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_EQ(cfg.parameters, 2147483647);
  EXPECT_EQ(files->output(),
            "\n *** ERROR *** OUT OF MEMORY DURING LASSO INTERACTION ARRAY ALLOCATION.\n PARLIX TERMINATED!\n");
  EXPECT_EQ(files->summary(), "");
  files.reset();
  testing_support::largest_allocation = SIZE_MAX;
  reset_constants();
  reset_shared_data();
}
