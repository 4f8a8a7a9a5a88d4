/*
 * Rounds an address range inward to 2 MiB boundaries and passes what remains to madvise.
 */
#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace parlix {

void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  // A range from 3 to 9 MiB becomes 4 to 8 MiB.
  const auto start = (reinterpret_cast<std::uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge_page - 1);
  // Short ranges can put end below start, where the unsigned length would wrap.
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

}  // namespace parlix
