// Test helper: an option run in-process on 1, 2 and 7 threads from the same seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "probability/rng_draws.h"
#include "run_files.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

// Runs prepare() and then option() on 1, 2 and 7 threads, each time with the seeds 1234, 5678 and
// 9012 and fresh output and summary files. Every run must finish, leave the seeds that `draws`
// uniform draws leave, and write the summary of the one-thread run, which is returned.
inline std::string summary_on_every_thread_count(const std::function<void()>& prepare,
                                                 const std::function<void()>& option, int64_t draws) {
  std::string one_thread;
  for (const int32_t count : {1, 2, 7}) {
    threads::set_thread_count(count);
    RunFiles files("thread_counts");
    prepare();
    cfg.seed1 = 1234;
    cfg.seed2 = 5678;
    cfg.seed3 = 9012;
    option();
    EXPECT_EQ(sd.run_status.finished_program, 1) << files.output();
    int32_t t[3] = {1234, 5678, 9012};
    rng_draws::WichmannHill direct(t[0], t[1], t[2]);
    for (int64_t k = 0; k < draws; ++k) direct.uniform();
    EXPECT_EQ(std::vector<int32_t>({cfg.seed1, cfg.seed2, cfg.seed3}), std::vector<int32_t>(t, t + 3))
        << count << " threads";
    if (count == 1)
      one_thread = files.summary();
    else
      EXPECT_EQ(files.summary(), one_thread) << count << " threads";
  }
  threads::set_thread_count(0);
  return one_thread;
}

}  // namespace parlix::testing_support
