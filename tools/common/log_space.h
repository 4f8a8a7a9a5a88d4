// The log-scale constants of the genotype tools, all in single precision.
#pragma once

#include <cmath>

namespace parlix::tool_common {

// The natural logarithm of x, taken in double precision and rounded to single precision.
inline float natural_log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

// The floor of every log-scale value: the natural logarithm of 0.001 (single precision).
inline const float log_epsilon = natural_log(0.001f);

}  // namespace parlix::tool_common
