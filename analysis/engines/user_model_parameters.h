// The parameters of a user's model. The hooks (user_hooks.h) take no parameter argument, so while
// a user-model analysis evaluates or fits its model it lends its parameter vector here: the hooks
// read the current values through user_parameters(), and user_initial writes its starting values
// there. The user's own parameters follow the first user_parameter_offset() entries: option 30
// lends the user's parameters alone (offset 0), option 31 the whole parameter vector of its fit
// (the offset is the number of built-in mean, covariance and dosage parameters). This file is the
// package's; a user replaces user_hooks.cpp only.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::user_hooks {

// The lent vector par(1..n); an empty vector when no analysis lends one.
FArray<double, 1>& user_parameters();

// The number of entries of the lent vector before the user's first parameter: the user's
// parameter k is user_parameters()(user_parameter_offset() + k).
int32_t user_parameter_offset();

// Lends `par`, whose user's parameters follow its first `offset` entries, to the hooks for the
// guard's lifetime.
class LentParameters {
 public:
  explicit LentParameters(FArray<double, 1>& par, int32_t offset = 0);
  ~LentParameters();
  LentParameters(const LentParameters&) = delete;
  LentParameters& operator=(const LentParameters&) = delete;

 private:
  FArray<double, 1>* previous_;
  int32_t previous_offset_;
};

}  // namespace parlix::user_hooks
