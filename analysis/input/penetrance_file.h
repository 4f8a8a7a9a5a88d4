// Pieces of the penetrance-file reader that stand on their own.
#pragma once

#include <cstdint>

#include "host/core/fixed_text.h"

namespace parlix::data_readers {

// The value text of an entry line: v in the leading characters of 16, written "(F11.7)" when
// |v| > 9.995e-05 (within rounding) or |v| < 1e-14, else "(F16.12)" when |v| > 9.995e-10, else
// "(E15.7)". Returns 0, or non-zero when the value cannot be written.
int32_t penetrance_value_text(double v, FixedText<16>& text);

}  // namespace parlix::data_readers
