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
  std::vector<std::string> texts(static_cast<std::size_t>(round));
  for (int64_t start = 0; start < rows; start += per_task * round) {
    const int64_t tasks = std::min(round, (rows - start + per_task - 1) / per_task);
    threads::parallel_for(tasks, [&](int64_t t, int32_t) {
      std::string& text = texts[static_cast<std::size_t>(t)];
      text.clear();
      const int64_t first = start + t * per_task;
      format(first, std::min(first + per_task, rows) - 1, text);
    });
    for (int64_t t = 0; t < tasks; ++t) {
      const std::string& text = texts[static_cast<std::size_t>(t)];
      // write_record ends the last line of a text.
      if (!text.empty()) (void)io::write_record(unit, std::string_view(text).substr(0, text.size() - 1));
    }
  }
}

}  // namespace parlix::analysis_support
