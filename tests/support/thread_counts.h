// Test helper: an option run in-process on 1, 2 and 7 threads from the same seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "entry_run.h"
#include "probability/rng_draws.h"
#include "run_files.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

// Runs prepare() and then the option's entry on 1, 2 and 7 threads, each time on a stream from the
// seeds 1234, 5678 and 9012 and with fresh output and summary files. Every run must finish, leave
// its stream where `draws` uniform draws leave it, and write the summary of the one-thread run, which is returned.
inline std::string summary_on_every_thread_count(const std::function<void()>& prepare,
                                                 OptionEntry option, int64_t draws) {
  std::string one_thread;
  for (const int32_t count : {1, 2, 7}) {
    threads::set_thread_count(count);
    RunFiles files("thread_counts");
    prepare();
    cfg.seed1 = 1234;
    cfg.seed2 = 5678;
    cfg.seed3 = 9012;
    const rng_draws::WichmannHill after = run_entry(option);
    EXPECT_EQ(sd.run_status.finished_program, 1) << files.output();
    rng_draws::WichmannHill direct(1234, 5678, 9012);
    for (int64_t k = 0; k < draws; ++k) direct.uniform();
    EXPECT_EQ(after.seeds(), direct.seeds()) << count << " threads";
    if (count == 1)
      one_thread = files.summary();
    else
      EXPECT_EQ(files.summary(), one_thread) << count << " threads";
  }
  threads::set_thread_count(0);
  return one_thread;
}

}  // namespace parlix::testing_support
