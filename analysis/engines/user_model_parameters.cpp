#include "engines/user_model_parameters.h"

namespace parlix::user_hooks {
namespace {

FArray<double, 1> none;
FArray<double, 1>* lent = &none;

}  // namespace

FArray<double, 1>& user_parameters() { return *lent; }

LentParameters::LentParameters(FArray<double, 1>& par) : previous_(lent) { lent = &par; }

LentParameters::~LentParameters() { lent = previous_; }

}  // namespace parlix::user_hooks
