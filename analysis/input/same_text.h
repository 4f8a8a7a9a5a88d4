// Byte-for-byte equality of two texts of one length: for blank-padded texts the same answer as
// their comparison, without trimming either (the hot loops of the pedigree reader use it).
#pragma once

#include <cstddef>
#include <cstring>

#include "host/core/fixed_text.h"

namespace parlix::data_readers {

template <std::size_t N>
bool same_text(const FixedText<N>& a, const FixedText<N>& b) {
  return std::memcmp(a.data(), b.data(), N) == 0;
}

}  // namespace parlix::data_readers
