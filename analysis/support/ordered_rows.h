// Rows of a report formatted on the run's threads and written in row order. A task formats a run
// of consecutive rows into a text of its own; the texts of a round of tasks are written in row
// order while the next round is formatted, so that two rounds' texts are held and the file is the
// same for every thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace parlix::analysis_support {

// Writes rows 0 .. rows − 1 to `unit`, rows_per_task rows a task: format(first, last, text)
// appends the records of rows first..last to text, each record followed by '\n', and writes
// nothing shared. A row may give no record, or several.
void write_rows_in_order(int unit, int64_t rows, int64_t rows_per_task,
                         const std::function<void(int64_t first, int64_t last, std::string& text)>& format);

}  // namespace parlix::analysis_support
