#include "alloc.h"

#include <sys/mman.h>

#include <cstdint>

namespace parlix {

void report_out_of_memory(std::string_view array_words, bool terminate) {
  const std::string line = msg::cat(msg::error_head, "OUT OF MEMORY DURING ", array_words, " ARRAY ALLOCATION.");
  if (terminate) msg::write(msg::Route::Standard, {line, msg::terminated});
  else msg::write(msg::Route::Standard, {line});
}

void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto start = (reinterpret_cast<std::uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge_page - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

}  // namespace parlix
