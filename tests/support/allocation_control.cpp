// The allocation test program's global operator new and delete, which fail as
// allocation_control.h's settings say.
#include "allocation_control.h"

// The array and nothrow forms share this countdown: with allocations_until_failure = 2, the first
// request succeeds, the second fails and leaves 0, so later ones no longer fail by count.
void* operator new(std::size_t size) { return parlix::testing_support::controlled_allocation_or_throw(size); }
void* operator new[](std::size_t size) { return parlix::testing_support::controlled_allocation_or_throw(size); }
// Calls the helper that returns nullptr, since an exception leaving a noexcept function would end
// the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return parlix::testing_support::controlled_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return parlix::testing_support::controlled_allocation(size);
}
// Must stay paired with the std::malloc in controlled_allocation; a null pointer is a no-op.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
