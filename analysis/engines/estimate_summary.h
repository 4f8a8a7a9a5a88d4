// The estimate summary of a fitted variance-component model: the mean parameters with their
// predictor labels, the variance components of one trait or the covariances that the factor
// loadings of several traits imply (with first- and second-order standard errors), the total
// variance or covariance of each trait pair, the heritability of a single trait and the t
// parameter, from the estimates `par` and their asymptotic covariance `asy_cov` over `scale`
// (standard errors on the diagonal, covariances off it, of the estimates each divided by its power
// of two in `scale`: the summary forms every printed number from those, so that none overflows or
// underflows in units of the data far from 1).
#pragma once

#include <optional>

#include "engines/estimability.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"

namespace parlix::scoring_engine {

// Writes the summary of `model`'s fit to `unit` (the output or the summary file) and returns the
// heritability it wrote (none when it wrote none). Standard errors are printed when
// standard_error_option >= 1 (the heritability's always). `asy_cov` is read as the covariance of
// every parameter, those that are not estimable included (optimize::asymptotic_covariance), over
// `scale` (optimize::FitResult::covariance_scale: the same power of two for every loading of a
// trait), in whose coordinates `estimability` takes its gradients.
// - Mean parameters: per trait and predictor its parameter, label (a variable's name, a STRAIN
//   level as the population factor's name combined with the level's name and the genome level
//   "GLOBAL", otherwise the predictor's label) and estimate; then the expected-allele effects of
//   the mean model, labelled by the alleles of `tested_locus` (its name when the option's rules say
//   so, OptionRules::allele_effects_named_by_snp; no label when it is 0; inbred strains: the
//   population factor's levels, genome level "LOCAL").
// - Several traits: per class and trait pair (r1, r2) the covariance c = Σ λ(r1, l)λ(r2, l), its
//   delta-method error SE₁ = √(g′Vg) and SE₂ = √(SE₁² + Σ_{l,i} [V(k+i, k+l)V(j+i, j+l) +
//   V(j+i, k+l)V(k+i, j+l)]), k and j the positions before the loadings of r1 and r2, V the
//   covariance of the estimates, the second term taken in the factorisation of the class's
//   covariance matrix that puts the row's traits first (Summary::second_order), so that it does not
//   depend on the order of the traits.
// - Heritability (one trait, every class with parameters ADDITIVE, DOMINANCE, ENVIRONMENTAL or
//   HOUSEHOLD): A/(A + E) with its delta-method error; each class advances the walk by its own
//   parameter count, and A + E = 0 gives no row and no heritability.
// - A row whose quantity the data do not determine (`estimability`: a parameter, or a covariance,
//   total or heritability whose gradient is not estimable) shows "NOT ESTIMABLE" in place of its
//   estimate and errors; a heritability that is not estimable is not returned. A covariance row of
//   several traits is estimable by its own gradient, whatever its loadings; where neither of its
//   traits has a positive variance in the class that the data determine, the row leaves out SE₂.
// - A row at its bound (Estimability::at_bound: a parameter held at a bound, or a covariance or
//   heritability that only moving held parameters of its own would move) shows its estimate and
//   "AT BOUND" in place of its errors, whether errors are shown or not. The totals, which show no
//   error, show no mark either.
// - With `covariance` built_in_classes (a user's hooks may add covariance of their own, which the
//   report cannot see), the headings of the total variance and of the heritability say that they
//   are those of the built-in classes alone.
enum class CovarianceScope { whole_model, built_in_classes };
std::optional<double> redo_estimates(const ScoringModel& model, const FArray<double, 1>& par,
                                     const FArray<double, 2>& asy_cov, const FArray<double, 1>& scale,
                                     const Estimability& estimability, int unit,
                                     int32_t tested_locus, CovarianceScope covariance = CovarianceScope::whole_model);

}  // namespace parlix::scoring_engine
