// The lasso out of memory. This program replaces the global operator new with one that can be
// told to fail the n-th allocation from now; each test walks n = 1, 2, ... through every
// allocation a call makes until the call runs without reaching the failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "../support/allocation_control.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "lasso_fixture.h"
#include "support/lasso_descent.h"
#include "support/tuning_constant.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using lasso_fixture::filled;
using testing_support::allocations_until_failure;

namespace {

// Calls `call` with the n-th allocation failing for n = 1, 2, ... and checks every failure with
// `check`; returns the number of allocation points found.
template <typename Setup, typename Call, typename Check>
int walk_allocations(const char* words, Setup setup, Call call, Check check) {
  for (int n = 1;; ++n) {
    auto files = std::make_unique<testing_support::RunFiles>("lasso_memory");
    setup();
    allocations_until_failure = n;
    call();
    const bool reached = allocations_until_failure == 0;
    allocations_until_failure = 0;
    if (!reached) {
      EXPECT_EQ(sd.run_status.stop_program, 0);
      return n - 1;
    }
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(files->output(),
              std::string("\n *** ERROR *** OUT OF MEMORY DURING ") + words + " ARRAY ALLOCATION.\n PARLIX TERMINATED!\n");
    check();
  }
}

struct Study {
  FArray<double, 2> x;
  FArray<double, 1> y;
};

// Eight persons, the grand mean and two SNPs.
Study small(bool linear) {
  lasso_fixture::set_up(8, 1, 2, linear ? 1 : 2);
  Study s{FArray<double, 2>(8, 3), FArray<double, 1>(8)};
  for (int i = 1; i <= 8; ++i) {
    s.x(i, 1) = 1.0;
    s.x(i, 2) = i % 2 == 1 ? 1.0 : -1.0;
    s.x(i, 3) = (i - 1) % 4 < 2 ? 1.0 : 0.0;
    s.y(i) = linear ? 1.0 + 0.5 * s.x(i, 2) + 0.1 * i : (i % 3 == 0 ? 1.0 : 0.0);
  }
  return s;
}

struct LassoMemory : ::testing::Test {
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

}  // namespace

TEST_F(LassoMemory, FitLeavesItsOutputsAsTheyWere) {
  for (const bool linear : {true, false}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    for (const bool interaction : {false, true}) {
      SCOPED_TRACE(std::string(linear ? "linear" : "logistic") + (interaction ? " interaction" : ""));
      Study s;
      FArray<bool, 1> response_filter;
      FArray<int32_t, 1> zeros;
      FArray<double, 1> estimate;
      int32_t selected = 0, largest_group = 0;
      const int points = walk_allocations(
          interaction ? "LASSO INTERACTION" : "LASSO",
          [&] {
            s = small(linear);
            response_filter = filled(8, false);
            response_filter(8) = true;
            zeros = filled<int32_t>(3, 0);
            estimate = filled(3, 0.25);
            selected = largest_group = -7;
          },
          [&] {
            if (interaction)
              lasso_penalized_regression_nw(100, 1, 0.5, 1e-8, {}, response_filter, s.x, s.y, selected, estimate);
            else
              lasso_penalized_regression(stream, 100, 1, 1, 0.0, 0.5, 1e-8, zeros, zeros, {},
                                         response_filter, s.x, s.y, selected, largest_group, estimate);
          },
          [&] {
            EXPECT_EQ(selected, -7);
            EXPECT_EQ(largest_group, -7);
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(estimate(j), 0.25);
          });
      EXPECT_GE(points, 4);
    }
  }
}

TEST_F(LassoMemory, SearchStopsWithError) {
  // Every allocation of the search and of its fits; the start fit's regression is not reached
  // (one retained predictor).
  for (const bool interaction : {false, true}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SCOPED_TRACE(interaction ? "interaction" : "trait");
    Study s;
    FArray<int32_t, 1> snp_model;
    FArray<double, 1> estimate;
    int32_t selected = 0, best = 0, error = 0;
    double lambda_group = 0.0, lambda_l1 = 0.0;
    const int points = walk_allocations(
        interaction ? "LASSO INTERACTION" : "LASSO",
        [&] {
          s = small(true);
          snp_model = filled<int32_t>(3, 0);
          estimate = filled(3, 0.0);
          error = -7;
        },
        [&] {
          if (interaction)
            find_tuning_constant_nw(1, 1e-8, {}, {}, s.x, s.y, selected, best, error, estimate);
          else
            find_tuning_constant(stream, 1, 1, 1e-8, snp_model, {}, {}, s.x, s.y, selected, best,
                                 error, lambda_group, lambda_l1, estimate);
        },
        [&] { EXPECT_EQ(error, 1); });
    EXPECT_GE(points, 6);
  }
}
