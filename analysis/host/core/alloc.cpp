/*
 * Composes the report of a failed array allocation and writes it.
 */
#include "alloc.h"

namespace parlix {

void report_out_of_memory(std::string_view array_words, bool terminate) {
  const std::string line = msg::cat(msg::error_head, "OUT OF MEMORY DURING ", array_words, " ARRAY ALLOCATION.");
  // The flag only adds a closing line; control still returns here.
  if (terminate) msg::write(msg::Route::Standard, {line, msg::terminated});
  else msg::write(msg::Route::Standard, {line});
}

}  // namespace parlix
