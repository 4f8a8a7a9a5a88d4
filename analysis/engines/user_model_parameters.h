// The parameters of a user's model. The hooks (user_hooks.h) take no parameter argument, so while
// a user-model analysis evaluates or fits its model it lends its parameter vector here: the hooks
// read the current values through user_parameters(), and user_initial writes its starting values
// there. This file is the package's; a user replaces user_hooks.cpp only.
#pragma once

#include "host/core/farray.h"

namespace parlix::user_hooks {

// The lent vector par(1..n); an empty vector when no analysis lends one.
FArray<double, 1>& user_parameters();

// Lends `par` to the hooks for the guard's lifetime.
class LentParameters {
 public:
  explicit LentParameters(FArray<double, 1>& par);
  ~LentParameters();
  LentParameters(const LentParameters&) = delete;
  LentParameters& operator=(const LentParameters&) = delete;

 private:
  FArray<double, 1>* previous_;
};

}  // namespace parlix::user_hooks
