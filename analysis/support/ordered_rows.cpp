#include "support/ordered_rows.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/core/thread_pool.h"
#include "host/core/units.h"

namespace parlix::analysis_support {
namespace {

// Tasks a round: enough for every thread to take several, few enough to bound the texts held.
constexpr int64_t kTasksPerRound = 16;

}  // namespace

void write_rows_in_order(int unit, int64_t rows, int64_t rows_per_task,
                         const std::function<void(int64_t first, int64_t last, std::string& text)>& format) {
  const int64_t per_task = std::max<int64_t>(1, rows_per_task);
  const int64_t round = std::max<int64_t>(kTasksPerRound, 2 * threads::thread_count());
  // Two sets of texts: while one round is formatted into one set, one more task writes the round
  // before from the other, so that the writing overlaps the formatting and two rounds are held.
  std::vector<std::string> texts[2];
  for (std::vector<std::string>& set : texts) set.resize(static_cast<std::size_t>(round));
  int64_t waiting = 0;  // texts of the round before, held in the other set
  const auto write_texts = [&](const std::vector<std::string>& set) {
    for (int64_t t = 0; t < waiting; ++t) {
      const std::string& text = set[static_cast<std::size_t>(t)];
      // write_record ends the last line of a text.
      if (!text.empty()) (void)io::write_record(unit, std::string_view(text).substr(0, text.size() - 1));
    }
  };
  int current = 0;
  for (int64_t start = 0; start < rows; start += per_task * round, current ^= 1) {
    const int64_t tasks = std::min(round, (rows - start + per_task - 1) / per_task);
    std::vector<std::string>& formatted = texts[current];
    // Task 0 writes the round before; tasks 1 .. tasks format this one. A report of one task's
    // rows is formatted on the calling thread: handing it to another would cost more.
    const auto run_task = [&](int64_t task, int32_t) {
      if (task == 0) {
        write_texts(texts[current ^ 1]);
        return;
      }
      std::string& text = formatted[static_cast<std::size_t>(task - 1)];
      text.clear();
      const int64_t first = start + (task - 1) * per_task;
      format(first, std::min(first + per_task, rows) - 1, text);
    };
    if (rows <= per_task)
      run_task(1, 0);
    else
      threads::parallel_for(tasks + 1, run_task);
    waiting = tasks;
  }
  write_texts(texts[current ^ 1]);
}

}  // namespace parlix::analysis_support
