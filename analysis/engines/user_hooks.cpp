/*
 * Provides do-nothing definitions for the calls the engines make into user code. Since `done`
 * keeps the value the caller gave it, a caller that passes 0 carries on with its built-in model.
 */
#include "engines/user_hooks.h"

// Every hook is supplied empty: it returns at once and leaves its arguments as they came.
namespace parlix::user_hooks {

void user_mean(double&, FArray<double, 1>&, int32_t, int32_t, bool&, int32_t&) {}

void user_covariance(double&, FArray<double, 1>&, const std::array<int32_t, 2>&, int64_t, const std::array<int32_t, 2>&,
                     bool, int32_t&) {}

void user_penetrance(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}

void user_prior(double&, std::span<const int32_t>, int32_t, int32_t, int32_t, int32_t&) {}

void user_transmission(double&, std::span<const int32_t>, std::span<const int32_t>, int32_t, int32_t, int32_t,
                       int32_t, int32_t&) {}

// The log-likelihood and score arrive by reference, so a body placed here changes the caller's own
// values directly.
void user_new_loglikelihood(double&, FArray<double, 1>&, int32_t&) {}

void user_output(int32_t, double, const FArray<double, 1>&, int32_t, int32_t&) {}

void user_initial(int32_t&) {}

void user_set_dimensions(int32_t&) {}

void user_match_parameters() {}

}  // namespace parlix::user_hooks
