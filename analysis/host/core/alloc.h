// Allocation with the program's out-of-memory report: on failure the message
// " *** ERROR *** OUT OF MEMORY DURING <WORDS> ARRAY ALLOCATION." is written (followed by the
// termination line when asked) and false is returned; the caller then stops as its option says.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "farray.h"
#include "messages.h"

namespace parlix {

void report_out_of_memory(std::string_view array_words, bool terminate);

// Allocation without the report, for callers that write their own message: false (and the
// array unallocated) when the memory is not there.
namespace detail {
// Runs allocate(); false (and the array unallocated) when it found no memory.
template <typename T, int R, typename Allocate>
bool allocation_succeeds(FArray<T, R>& array, Allocate allocate) {
  try {
    allocate();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  array.deallocate();
  return false;
}
}  // namespace detail

template <typename T, int R, typename... B>
bool try_allocate(FArray<T, R>& array, B... bounds) {
  return detail::allocation_succeeds(array, [&] { array.allocate(bounds...); });
}

template <typename T, int R, typename... B>
bool allocate_or_report(FArray<T, R>& array, std::string_view array_words, bool terminate, B... bounds) {
  if (try_allocate(array, bounds...)) return true;
  report_out_of_memory(array_words, terminate);
  return false;
}

// The same for an array that the caller overwrites whole: its elements are not set first.
template <typename T, int R, typename... B>
bool allocate_for_overwrite_or_report(FArray<T, R>& array, std::string_view array_words, bool terminate,
                                      B... bounds) {
  if (detail::allocation_succeeds(array, [&] { array.allocate_for_overwrite(bounds...); })) return true;
  report_out_of_memory(array_words, terminate);
  return false;
}

}  // namespace parlix
