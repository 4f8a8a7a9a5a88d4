// The user hooks: the place where a user of the package puts a model of their own for the user-model
// options 30 and 31 (a mean, a covariance, penetrances, priors, transmission probabilities,
// a change of the log-likelihood and output). The package supplies all ten with empty bodies: each
// returns at once and changes none of its arguments. docs/user-hooks.md describes the protocol.
//
// The scoring engine calls user_mean and user_covariance (options 30 and 31 only) with `done` = 0
// and its outputs cleared: a hook that supplies the result itself sets `done` to a non-zero
// value, and the engine returns the hook's values; with `done` left at 0 the built-in model goes on
// from what the hook left (the mean and derivatives it set are kept unless the built-in model sets
// them; the built-in covariance classes add to the hook's covariance), and hands each finished
// likelihood of those options to user_new_loglikelihood. Before option 31 fits a model whose hooks
// declare no parameters it calls both once for every person, trait and pair, in the same way: hooks
// that supply or change a result have the model fitted in the values as written
// (model/fit_units.h). The host's genetic model calls the others.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::user_hooks {

// The mean of `trait` for `person` with its derivative dmu(j) for every parameter j, and whether
// the person's value cannot be used.
void user_mean(double& mu, FArray<double, 1>& dmu, int32_t person, int32_t trait, bool& missing, int32_t& done);

// The covariance of trait traits[0] of persons[0] with trait traits[1] of persons[1], with its
// derivative dcov(j) for every parameter j. `pair` indexes the two persons in the pedigree's
// packed coefficient vectors; `twin` says that they share an MZ twin designator.
void user_covariance(double& cov, FArray<double, 1>& dcov, const std::array<int32_t, 2>& persons, int64_t pair,
                     const std::array<int32_t, 2>& traits, bool twin, int32_t& done);

// The penetrance and the prior of a person's multi-locus genotype over the model loci first..last.
void user_penetrance(double& value, std::span<const int32_t> genotype, int32_t last, int32_t person, int32_t first,
                     int32_t& done);
void user_prior(double& value, std::span<const int32_t> genotype, int32_t last, int32_t person, int32_t first,
                int32_t& done);

// The probability that `parent` with `parent_genotype` transmits `gamete` to `child`, over the
// model loci first..last.
void user_transmission(double& value, std::span<const int32_t> gamete, std::span<const int32_t> parent_genotype,
                       int32_t last, int32_t parent, int32_t child, int32_t first, int32_t& done);

// A change of a finished pedigree log-likelihood and of its score.
void user_new_loglikelihood(double& loglikelihood, FArray<double, 1>& score, int32_t& done);

// The user's own output of a fit: unit, log-likelihood, parameters, iteration.
void user_output(int32_t unit, double loglikelihood, const FArray<double, 1>& par, int32_t iteration,
                 int32_t& done);

// The user's starting values of a model.
void user_initial(int32_t& done);

// The number of parameters of the user's model.
void user_set_dimensions(int32_t& parameters);

// The user's matching of parameters between models.
void user_match_parameters();

}  // namespace parlix::user_hooks
