// The global operator new and delete of the allocation test program (allocation_control.cpp, linked
// only into that program) let its tests make allocations fail: the n-th allocation from now
// (allocations_until_failure = n; 0 never fails by count), or every single allocation above
// largest_allocation bytes, which lets a test ask for more memory than a machine has without
// touching it. A failed allocation throws std::bad_alloc (nullptr from the nothrow forms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace parlix::testing_support {

inline long allocations_until_failure = 0;
inline std::size_t largest_allocation = SIZE_MAX;

inline void* controlled_allocation(std::size_t size) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
  if (size > largest_allocation) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

inline void* controlled_allocation_or_throw(std::size_t size) {
  if (void* p = controlled_allocation(size)) return p;
  throw std::bad_alloc();
}

}  // namespace parlix::testing_support
