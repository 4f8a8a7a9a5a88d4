// Predictor columns of the lasso: from a design matrix, or fetched from the trait's named
// predictors and the packed SNP genotypes when the design has no columns (fetch mode).
//
// A fetched SNP column holds a value only for the persons with a SNP slot (typed at the SNPs).
// Each value is put back at its own person and a person without a slot gets 0.0; whenever SNP
// columns are fetched (fetch mode, or the retained SNPs of the start fit with a design matrix)
// such persons are left out of the fit exactly as persons excluded by the response filter are
// (response mean, largest tuning constant, start fit, coordinate updates), so that every column
// stays aligned with the response and the residuals. With every person typed nothing changes.
// Missing genotypes are drawn once, at the first fetch of their SNP, by the fetch itself, and
// keep their values at every later fetch, so that the descent minimises one criterion.
//
// Beside an intercept that is not penalised the trait's other named predictors are measured from
// their means (see prepare): the lasso's solution does not depend on a predictor's origin, since
// the intercept takes up any shift at no cost, and so that the descent does not either. AGE
// written + 1E+8 would otherwise leave the intercept's and AGE's coordinates nearly the same
// direction, which a coordinate descent follows only in steps of the size of their difference,
// and its sweeps would stop far from the minimum. The SNP scores (-1, 0, +1 under the dominance
// model) are the program's own coding, which no way of writing the data moves: they are used as
// they are, so that a sweep costs no more than a pass over each column.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/core/farray.h"
#include "host/core/structures.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// The records of predictor j when the trait has p0 named predictors: its L1 weight, its group
// record, its slot among the group sums (named groups first, then the SNP groups) and its
// retained flag.
double lasso_predictor_weight(int64_t j, int32_t p0);
const predictor_group_type& lasso_predictor_group(int64_t j, int32_t p0);
int64_t lasso_group_slot(int64_t j, int32_t p0);
int32_t lasso_predictor_retained(int64_t j, int32_t p0);

// Puts the first count values of column back at their persons, walking the persons backwards:
// a person whose typed_at_snps flag is 1 takes the next value from the end, every other person
// gets 0.0. The column holds one entry per person; count is the number of typed persons.
void place_at_typed_persons(int32_t count, std::span<double> column);

class LassoColumns {
 public:
  // Sets up the source: p = columns of x, or the trait's named predictors plus binary_snps when x
  // has no columns; fetches draw their fill-ins from `stream`. Allocates the work vectors (one
  // column, the fetch's response copies, the exclusion flags when some person lacks a SNP slot in
  // fetch mode); on failure the out-of-memory message naming `array_words` and the termination
  // line are written, stop_program is set and false is returned. When predictor 1 is an intercept
  // that is not penalised (eligible, its weight and its group's weight 0, and one value other
  // than 0 for every person fitted), every other eligible named predictor 2..P0 is measured from
  // its mean over the persons fitted: its column comes back less that origin.
  bool prepare(rng_draws::WichmannHill& stream, int32_t trait, const FArray<int32_t, 1>& snp_model,
               const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
               const FArray<double, 2>& x, const FArray<double, 1>& y, std::string_view array_words);
  // The same for a design matrix alone: p = columns of x, never a fetch.
  bool prepare_design(const FArray<bool, 1>& response_filter, const FArray<double, 2>& x, int64_t n,
                      std::string_view array_words);

  bool fetch_mode() const { return fetch_mode_; }
  int64_t predictors() const { return p_; }
  int64_t persons() const { return n_; }
  int32_t named_predictors() const { return p0_; }
  // One flag per person, 1 = left out; empty when nobody is.
  std::span<const uint8_t> excluded() const { return excluded_; }
  // The origin from which predictor j's column is measured (0 for a column as it is).
  double origin(int64_t j) const {
    return j >= 1 && j < static_cast<int64_t>(origins_.size()) ? origins_[static_cast<std::size_t>(j)] : 0.0;
  }
  // An estimate of the intercept (predictor 1) in the user's units, from the one of the columns
  // as measured, given the estimates of the other predictors (entries 1..p), and back.
  double intercept_from_origins(const FArray<double, 1>& estimate) const;
  double intercept_to_origins(const FArray<double, 1>& estimate) const;

  // The column of predictor j with the excluded persons at 0, measured from its origin. False
  // when the run stopped (stop_program set) during a fetch.
  bool column(int64_t j, std::span<const double>& out);
  // Fetches predictor j (named or SNP) into `out` whatever the mode, the excluded persons at 0.
  bool fetch_into(int64_t j, std::span<double> out);

 private:
  // The origins of prepare; false when the run stopped during a fetch.
  bool measure_named_predictors(const FArray<bool, 1>& predictor_filter);

  rng_draws::WichmannHill* stream_ = nullptr;
  int32_t trait_ = 0;
  const FArray<int32_t, 1>* snp_model_ = nullptr;
  const FArray<double, 2>* x_ = nullptr;
  const FArray<double, 1>* y_ = nullptr;
  bool fetch_mode_ = false;
  int64_t p_ = 0;
  int64_t n_ = 0;
  int32_t p0_ = 0;
  FArray<double, 1> z_;
  FArray<double, 1> w_;
  FArray<bool, 1> own_excluded_;
  std::span<const uint8_t> excluded_;
  std::vector<double> origins_;  // by predictor 1..P0; empty when no column is measured
};

}  // namespace parlix::analysis_support
