/*
 * Keeps one current loan, a vector pointer and its offset, which each guard replaces and later
 * restores, so nested loans must end in reverse order.
 */
#include "engines/user_model_parameters.h"

namespace parlix::user_hooks {
namespace {

// Lent by default, so `lent` is never null.
FArray<double, 1> none;
FArray<double, 1>* lent = &none;
int32_t lent_offset = 0;

}  // namespace

FArray<double, 1>& user_parameters() { return *lent; }

int32_t user_parameter_offset() { return lent_offset; }

LentParameters::LentParameters(FArray<double, 1>& par, int32_t offset) : previous_(lent), previous_offset_(lent_offset) {
  lent = &par;
  lent_offset = offset;
}

LentParameters::~LentParameters() {
  lent = previous_;
  lent_offset = previous_offset_;
}

}  // namespace parlix::user_hooks
