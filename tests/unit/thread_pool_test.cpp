/*
 * Checks that parallel_for runs each task of a batch exactly once, on the worker numbers
 * workers_for announces, and checks how the thread count is chosen. The batch tests fix a count,
 * let tasks record into atomics and compare the totals after the call has returned. The last two
 * tests read thread_count back under a changed environment variable or CPU affinity. The count
 * outlives a test, so the fixture resets it.
 */
#include "host/core/thread_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace parlix::threads {
namespace {

class ThreadPoolTest : public ::testing::Test {
 protected:
  // The variable goes first, because set_thread_count(0) reads it again to work out the default.
  void TearDown() override {
    unsetenv("PARLIX_THREADS");
    set_thread_count(0);
  }
};

TEST_F(ThreadPoolTest, RunsEveryTaskOnceOnItsWorkers) {
  for (const int32_t n : {1, 2, 7}) {
    set_thread_count(n);
    for (const int64_t tasks : {0, 1, 5, 1000}) {
      // One counter per task shows a skipped task and a repeated one even when the two would
      // cancel in a total.
      std::vector<std::atomic<int32_t>> runs(static_cast<std::size_t>(tasks));
      std::atomic<int32_t> bad_worker{0};
      const int32_t workers = workers_for(tasks);
      parallel_for(tasks, [&](int64_t t, int32_t w) {
        runs[static_cast<std::size_t>(t)].fetch_add(1);
        if (w < 0 || w >= workers) bad_worker.fetch_add(1);
      });
      for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
      EXPECT_EQ(bad_worker.load(), 0);
      // With 7 threads, 5 tasks use 5 workers and 1000 use 7; an empty batch still reports 1.
      EXPECT_EQ(workers, tasks == 0 ? 1 : std::min<int64_t>(n, tasks));
    }
  }
}

// Many short batches in a row: workers woken for one batch often arrive after it has closed, and
// must then join the next one, never run a task twice or a task of a closed batch (each batch's
// counts are freed after it, so such a task would touch freed memory).
TEST_F(ThreadPoolTest, ShortBatchesInARowRunEachTaskOnce) {
  set_thread_count(8);
  int32_t wrong = 0;
  for (int32_t batch = 0; batch < 3000; ++batch) {
    // Batches of 1 to 4 tasks are smaller than the 8 threads, so some workers find nothing to do.
    std::vector<std::atomic<int32_t>> runs(static_cast<std::size_t>(1 + batch % 4));
    parallel_for(static_cast<int64_t>(runs.size()),
                 [&](int64_t t, int32_t) { runs[static_cast<std::size_t>(t)].fetch_add(1); });
    for (const auto& r : runs) wrong += r.load() == 1 ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ThreadPoolTest, NestedCallsRunOnTheirWorker) {
  set_thread_count(4);
  std::atomic<int32_t> inner{0};
  std::atomic<int32_t> moved{0};
  parallel_for(8, [&](int64_t, int32_t) {
    const std::thread::id here = std::this_thread::get_id();
    parallel_for(3, [&](int64_t, int32_t w) {
      inner.fetch_add(1);
      if (w != 0 || std::this_thread::get_id() != here) moved.fetch_add(1);
    });
  });
  // 8 outer tasks times 3 inner ones; each inner call sees worker 0, whatever worker runs the
  // outer task.
  EXPECT_EQ(inner.load(), 24);
  EXPECT_EQ(moved.load(), 0);
}

TEST_F(ThreadPoolTest, FirstFailureReachesTheCallerAndThePoolGoesOn) {
  set_thread_count(3);
  EXPECT_THROW(parallel_for(100,
                            [](int64_t t, int32_t) {
                              if (t == 17) throw std::runtime_error("task 17");
                            }),
               std::runtime_error);
  std::atomic<int32_t> runs{0};
  parallel_for(10, [&](int64_t, int32_t) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 10);
}

// The cores the calling thread may run on.
int32_t allowed_cores() {
  cpu_set_t allowed;
  EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  return CPU_COUNT(&allowed);
}

TEST_F(ThreadPoolTest, EnvironmentLimitsTheCount) {
  const int32_t cores = allowed_cores();
  const struct {
    const char* value;
    int32_t count;
  } cases[] = {{"3", 3}, {"1", 1}, {"0", cores}, {"-2", cores}, {"two", cores}, {"4x", cores}, {"100000", max_threads}};
  // Zero, negative numbers and texts that are not whole numbers fall back to the core count, while
  // 100000 is cut to max_threads.
  for (const auto& c : cases) {
    setenv("PARLIX_THREADS", c.value, 1);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), std::min(c.count, max_threads)) << c.value;
  }
}

TEST_F(ThreadPoolTest, DefaultCountIsTheCoresTheRunMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Core 0 may be outside the allowed set, so the first permitted core is used.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  unsetenv("PARLIX_THREADS");
  set_thread_count(0);
  const int32_t narrowed = thread_count();
  // The full mask is restored before the comparisons, so later tests get their cores back.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  set_thread_count(0);
  EXPECT_EQ(narrowed, 1);
  EXPECT_EQ(thread_count(), std::min(allowed_cores(), max_threads));
}

}  // namespace
}  // namespace parlix::threads
