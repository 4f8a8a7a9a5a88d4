#include "host/core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace parlix::threads {
namespace {

// The cores this process may run on: its affinity mask where the system keeps one (a batch
// scheduler or taskset narrows it), else every core of the machine.
unsigned available_cores() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::thread::hardware_concurrency();
}

int32_t default_count() {
  const unsigned cores = available_cores();
  int32_t n = cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, max_threads));
  const char* text = std::getenv("PARLIX_THREADS");
  if (text == nullptr || *text == '\0') return n;
  int32_t asked = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, asked);
  if (error != std::errc() || last != end || asked < 1) {
    std::fprintf(stderr, "PARLIX_THREADS=%s IS NO POSITIVE WHOLE NUMBER; PARLIX USES %d THREADS.\n", text, n);
    return n;
  }
  return std::min(asked, max_threads);
}

// The pool: workers 1 .. n − 1 wait for a batch; the caller of parallel_for is worker 0.
class Pool {
 public:
  ~Pool() { stop(); }

  int32_t count() {
    std::lock_guard lock(setting_);
    if (count_ == 0) count_ = default_count();
    return count_;
  }

  void set_count(int32_t n) {
    std::lock_guard lock(setting_);
    stop();
    count_ = n < 1 ? 0 : std::min(n, max_threads);
  }

  void run(int64_t tasks, const std::function<void(int64_t, int32_t)>& body) {
    const int32_t workers = static_cast<int32_t>(std::min<int64_t>(count(), std::max<int64_t>(tasks, 1)));
    if (workers <= 1 || inside_) {
      for (int64_t t = 0; t < tasks; ++t) body(t, 0);
      return;
    }
    std::lock_guard one_batch(batch_);  // batches from different callers run one after another
    start(workers - 1);
    {
      std::lock_guard lock(mutex_);
      body_ = &body;
      tasks_ = tasks;
      next_.store(0);
      failed_ = nullptr;
      open_ = true;
      wanted_ = workers - 1;
      ++generation_;
    }
    wake_.notify_all();
    work(0);
    // Every task is taken: the caller waits only for the workers still running one. A worker
    // that wakes after the batch is closed goes back to waiting, so a thread the system is slow
    // to schedule never holds up the caller.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return joined_ == 0; });
    open_ = false;
    body_ = nullptr;
    if (failed_) std::rethrow_exception(failed_);
  }

 private:
  // Takes tasks in order until none is left or a body failed.
  void work(int32_t worker) {
    inside_ = true;
    for (;;) {
      const int64_t t = next_.fetch_add(1);
      if (t >= tasks_) break;
      try {
        (*body_)(t, worker);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failed_) failed_ = std::current_exception();
        next_.store(tasks_);
      }
    }
    inside_ = false;
  }

  void start(int32_t helpers) {
    while (static_cast<int32_t>(threads_.size()) < helpers) {
      const int32_t worker = static_cast<int32_t>(threads_.size()) + 1;
      threads_.emplace_back([this, worker] { wait_for_work(worker); });
    }
  }

  // A worker joins a batch that is still open (under the lock, so that the caller, which closes
  // it under the same lock, counts it) and leaves it when no task is left.
  void wait_for_work(int32_t worker) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || (open_ && generation_ != seen && worker <= wanted_); });
        if (quit_) return;
        seen = generation_;
        ++joined_;
      }
      work(worker);
      std::lock_guard lock(mutex_);
      if (--joined_ == 0) done_.notify_all();
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    quit_ = false;
  }

  std::mutex setting_;
  std::mutex batch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int64_t, int32_t)>* body_ = nullptr;
  std::atomic<int64_t> next_{0};
  int64_t tasks_ = 0;
  int32_t joined_ = 0;  // workers in the open batch
  int32_t wanted_ = 0;
  int32_t count_ = 0;
  uint64_t generation_ = 0;
  bool open_ = false;  // a batch is running and workers may join it
  bool quit_ = false;
  std::exception_ptr failed_;
  static thread_local bool inside_;
};

thread_local bool Pool::inside_ = false;

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

int32_t thread_count() { return pool().count(); }

int32_t workers_for(int64_t tasks) {
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(thread_count(), tasks)));
}

void parallel_for(int64_t tasks, const std::function<void(int64_t task, int32_t worker)>& body) {
  pool().run(tasks, body);
}

void set_thread_count(int32_t n) { pool().set_count(n); }

}  // namespace parlix::threads
