// The covariance model: the covariance of two trait values of two persons of one pedigree (or of
// two traits of one person) as a sum over the covariance classes of κ × V, κ the coefficient of the
// two persons in the class and V the class's covariance of the two traits (L L′ of its loadings).
#pragma once

#include <array>
#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::scoring_engine {

// cov and its derivatives dcov(j) = dcov/dpar(j) at the values `par` for trait traits[0] of persons[0]
// and trait traits[1] of persons[1], both persons of `pedigree`; `pair` is the pair's position in
// the pedigree's packed coefficient vectors (locate_vector_index(persons[0], persons[1],
// first_person − 1)); `twin` is passed to the user hook only.
//
// κ by kind: "ENVIRONMENTAL" 1 for the same person; "HOUSEHOLD" 1 for the same person or two
// persons with the same non-blank text in the group factor's column; "X-ADDITIVE" and "X-QTL" the
// coefficient c0 of the pair, and on the diagonal c0 + (1 − c0)·par(dosage parameter);
// "INBRED-STRAIN" the strain sharing of every pair of strain levels times strain_square (both from
// the model's strain records); any other
// kind the class's coefficient vector of the pedigree.
//
// dcov: under the built-in model every position that a class owns (and each dosage position) is
// written at every call and every other element is left as it came, so a caller zeroes dcov once
// before its first call and reuses it. Under the user model (options 30, 31) the whole of dcov is
// zeroed and the hook user_covariance comes first; when it sets its done flag its cov and dcov are
// returned, otherwise the built-in classes add to its cov and set their own positions of dcov.
// Allocates nothing.
//
// A person outside the pedigree's persons cannot be looked up in its coefficient vectors: the
// internal error is written with the termination line, stop_program is set and false returned.
[[nodiscard]] bool covariance_routine(const ScoringModel& model, const PedigreeView& pedigree,
                                      const FArray<double, 1>& par, double& cov, FArray<double, 1>& dcov,
                                      const std::array<int32_t, 2>& persons, int64_t pair,
                                      const std::array<int32_t, 2>& traits, bool twin);

// The `twin` of covariance_routine: persons a and b have the same non-blank MZ twin designator (a
// person with himself included). Only the user's covariance hook is told: false under the
// built-in model.
bool twin_pair(const ScoringModel& model, int32_t a, int32_t b);

}  // namespace parlix::scoring_engine
