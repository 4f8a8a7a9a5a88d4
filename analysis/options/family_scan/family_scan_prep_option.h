// The per-pedigree set-up of the pedigree GWAS score tests: the null model evaluated once for
// every pedigree, so that no SNP causes a refit.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/farray.h"

namespace parlix::family_scan_prep_option {

// The frame's value of each observation of a pedigree, in observation order: null where it is y′
// of its trait (scoring_engine::FrameValue), else the combination of the frame's traits it reads.
using ObservationValues = std::vector<const scoring_engine::FrameValue*>;

// The values of every pedigree's observations (at pedigree − 1), and the patterns the frame holds
// none of that they point into.
struct FrameObservations {
  std::vector<ObservationValues> values;
  std::deque<scoring_engine::FramePattern> scratch;
};

// At the null estimates `null_par` of the null model `model`, stores in
// every pedigree's summary record:
// - trait_missing (trait, position): a value at or above absent, a mean that cannot be formed,
//   or a person not typed at the SNPs; observations = the number of the others, which are the
//   observations in position-major, trait-minor order;
// - mean_derivative (p x n): the mean derivatives along the free mean parameters (the rows of
//   constraint_null_matrix times the derivatives over the mean parameters; the derivatives
//   themselves without constraints, when constraint_null_matrix is unallocated);
// - observations.values: the frame's value of each observation, where the model reads its values
//   in a frame whose patterns are not all plain (a person lacking a trait that another of theirs
//   leans on, or a trait whose predictors differ from those of one it leans on): the observation
//   is then that combination of the frame's traits, with its mean and covariances;
// - swept_tableau ((n+1) x (n+1), both triangles): the covariance matrix V of the observations
//   bordered by their residuals r, swept on pivots 1..n (each pivot floored at 1e-8, NaN too):
//   -V^-1, the border V^-1 r, the corner -r'V^-1 r.
// All of it is in the traits' scales: every trait's values are measured in units of trait_scale
// (per trait, the square root of the mean variance of its values under the null model; 1 without
// one), and every mean parameter of a trait in the same units (its derivatives, which do not
// depend on the trait's units, stay as they are: every constraint row concerns the parameters of
// one trait, so the free directions are the same in either). The score statistics built on these
// terms are those of the traits' own units, and the floors and the test of the inversion below
// compare numbers of one size whatever those units. In a frame that decorrelates the traits every
// scale is 1: its values are of size about 1, and there a constraint row may hold the parameters
// of several traits.
// null_mean_fisher_inverse (p x p, p its row count) becomes the inverse of the summed D V^-1 D'
// (under the t model each pedigree's term times (n + nu)/(n + nu + 2)). Every pedigree counts
// once. error = 1, with the message written, when that inversion fails.
void snp_ped_gwas_setup(const FArray<double, 1>& null_par, const scoring_engine::ScoringModel& model,
                        const FArray<double, 2>& constraint_null_matrix, FArray<double, 2>& null_mean_fisher_inverse,
                        std::vector<double>& trait_scale, FrameObservations& observations, int32_t& error);

// Inverts a null information matrix in place; on failure error = 1, with the message written.
void invert_null_information(FArray<double, 2>& information, int32_t& error);

}  // namespace parlix::family_scan_prep_option
