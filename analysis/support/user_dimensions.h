// The number of parameters a user's model declares (the hook user_set_dimensions), shared by the
// user-model options 30 and 31.
#pragma once

#include <cstdint>

namespace parlix::analysis_support {

// The most parameters a user's model may declare. The fits hold matrices of the parameters squared
// (the information, its inverse, a copy per thread under option 31), and option 30 evaluates the
// likelihood about n²/2 times a step; a count far beyond this one would exhaust the memory.
inline constexpr int32_t most_user_parameters = 1000;

// Calls user_set_dimensions once with 0 and returns the count it leaves. A count below 0 or above
// most_user_parameters is refused with an error naming it and the bounds (stop_program set);
// -1 then.
[[nodiscard]] int32_t declared_user_parameters();

}  // namespace parlix::analysis_support
