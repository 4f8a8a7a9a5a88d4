// The run's one pool of worker threads. Work is handed out as numbered tasks; the caller decides
// what a task is (a block of windows, of SNPs, of pedigrees) and gives each worker its own
// workspace, indexed by the worker number the body receives. Tasks start in their numbered order,
// but finish in any order: a caller whose results must not depend on the thread count writes each
// task's result to a slot of its own and combines the slots in task order afterwards.
//
// The number of threads is the machine's cores, or PARLIX_THREADS when that names a smaller
// positive number (a larger one is honoured too, up to max_threads). A value that is no positive
// whole number is reported once on standard error and the default is used.
#pragma once

#include <cstdint>
#include <functional>

namespace parlix::threads {

inline constexpr int32_t max_threads = 256;

// The threads a run may use (at least 1).
int32_t thread_count();

// The workers parallel_for would use for `tasks` tasks: min(thread_count(), tasks), at least 1.
int32_t workers_for(int64_t tasks);

// Runs body(task, worker) for task = 0 .. tasks − 1 and returns when all have finished. The
// calling thread is worker 0; worker < workers_for(tasks). A call made from inside a body runs its
// tasks on the calling worker alone, in order. When a body throws, the tasks not yet started are
// skipped and the first exception is rethrown to the caller.
void parallel_for(int64_t tasks, const std::function<void(int64_t task, int32_t worker)>& body);

// Sets the thread count for the rest of the process, as PARLIX_THREADS would (tests use it to run
// one study on several counts in one process). n < 1 returns to the default.
void set_thread_count(int32_t n);

}  // namespace parlix::threads
