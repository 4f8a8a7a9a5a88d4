/*
 * Supplies the lasso with one predictor column at a time, aligned with the persons, with excluded
 * persons at 0 and named predictors optionally centred. prepare or prepare_design must run first:
 * they choose the source, size the work vectors and set the exclusion flags, and prepare then
 * measures the origins through column itself. The object keeps pointers and views into its
 * callers' arrays, so those must outlive it.
 */
#include "support/lasso_columns.h"

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "support/predictors.h"

namespace parlix::analysis_support {

// Predictors are numbered with the named ones first: with p0 = 3, j = 3 is the last named
// predictor and j = 5 is SNP 2. The three functions below split j the same way.
double lasso_predictor_weight(int64_t j, int32_t p0) {
  return j <= p0 ? sd.non_snp_predictor(j).weight : sd.snp_locus(j - p0).weight;
}

const predictor_group_type& lasso_predictor_group(int64_t j, int32_t p0) {
  return j <= p0 ? sd.non_snp_group(sd.non_snp_predictor(j).group) : sd.snp_group(sd.snp_locus(j - p0).group);
}

// The offset keeps the two group numberings apart: with 4 named groups, SNP group 1 takes slot 5.
int64_t lasso_group_slot(int64_t j, int32_t p0) {
  return j <= p0 ? sd.non_snp_predictor(j).group : cfg.non_snp_groups + sd.snp_locus(j - p0).group;
}

int32_t lasso_predictor_retained(int64_t j, int32_t p0) {
  return j <= p0 ? sd.non_snp_predictor(j).retained : sd.snp_locus(j - p0).retained;
}

// Works in place. Going backwards, a value's source never lies beyond its target, so no unread
// value is overwritten: a, b with persons 1 and 3 of 3 typed becomes a, 0, b, whereas a forward
// pass would wipe out b at person 2.
void place_at_typed_persons(int32_t count, std::span<double> column) {
  int64_t next = count;
  for (int64_t i = static_cast<int64_t>(column.size()); i >= 1; --i) {
    if (sd.person(i).typed_at_snps == 1 && next > 0) column[i - 1] = column[--next];
    else column[i - 1] = 0.0;
  }
}

bool LassoColumns::prepare(rng_draws::WichmannHill& stream, int32_t trait, const FArray<int32_t, 1>& snp_model,
                           const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
                           const FArray<double, 2>& x, const FArray<double, 1>& y, std::string_view array_words) {
  stream_ = &stream;
  trait_ = trait;
  snp_model_ = &snp_model;
  y_ = &y;
  p0_ = sd.quantitative_trait(trait).predictors;
  fetch_mode_ = x.size(2) == 0;
  if (!prepare_design(response_filter, x, y.size(), array_words)) return false;
  // Replaces the 0 that prepare_design has just taken from the empty matrix.
  if (fetch_mode_) p_ = p0_ + static_cast<int64_t>(cfg.binary_snps);
  if (!allocate_or_report(w_, array_words, true, n_)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  // A person without a SNP slot has no value in a SNP column: left out. In fetch mode every SNP
  // column is fetched; with a design matrix the retained SNPs are, for the start fit.
  const bool snp_columns = fetch_mode_ ? cfg.binary_snps > 0 : cfg.retained_snp_predictors > 0;
  bool untyped = false;
  if (snp_columns)
    for (int64_t i = 1; i <= n_ && !untyped; ++i) untyped = sd.person(i).typed_at_snps != 1;
  if (untyped) {
    if (!allocate_or_report(own_excluded_, array_words, true, n_)) {
      sd.run_status.stop_program = 1;
      return false;
    }
    const bool filtered = response_filter.size() > 0;
    // Merges the response filter into the object's own flags, because the view set by
    // prepare_design is replaced just below.
    for (int64_t i = 1; i <= n_; ++i)
      own_excluded_(i) = sd.person(i).typed_at_snps != 1 || (filtered && response_filter(i) != 0);
    excluded_ = {own_excluded_.data(), static_cast<std::size_t>(n_)};
  }
  // Comes last, since the means depend on the final exclusions and on the work vectors.
  return measure_named_predictors(predictor_filter);
}

bool LassoColumns::measure_named_predictors(const FArray<bool, 1>& predictor_filter) {
  // column subtracts the stored origins, so old ones must go before raw columns are read.
  origins_.clear();
  const auto eligible = [&](int64_t j) { return predictor_filter.size() == 0 || predictor_filter(j) != 0; };
  // Returning true here means that no centring applies, not that something failed.
  if (p0_ < 2 || p_ < p0_ || !eligible(1) || lasso_predictor_weight(1, p0_) > 0.0 ||
      lasso_predictor_group(1, p0_).weight > 0.0)
    return true;
  const auto fitted = [&](int64_t i) { return excluded_.empty() || excluded_[static_cast<std::size_t>(i)] == 0; };
  std::span<const double> z;
  if (!column(1, z)) return false;
  double value = 0.0;
  for (int64_t i = 0; i < n_; ++i) {
    if (!fitted(i)) continue;
    // 0 doubles as "not yet set": a first fitted value of 0 fails the test on the next line.
    if (value == 0.0) value = z[i];
    if (z[i] != value || value == 0.0) return true;
  }
  // Also catches the case of nobody fitted, which would make the means below 0/0.
  if (value == 0.0) return true;
  // One entry more than P0 allows indexing from 1; entry 1 stays 0, so the intercept is never
  // shifted.
  std::vector<double> origins(static_cast<std::size_t>(p0_) + 1, 0.0);
  for (int64_t j = 2; j <= p0_; ++j) {
    if (!eligible(j)) continue;
    if (!column(j, z)) return false;
    double sum = 0.0;
    int64_t count = 0;
    for (int64_t i = 0; i < n_; ++i) {
      if (!fitted(i)) continue;
      sum += z[i];
      ++count;
    }
    origins[static_cast<std::size_t>(j)] = sum / static_cast<double>(count);
  }
  // Stored once complete, so a fetch that stops halfway leaves no partial origins.
  origins_ = std::move(origins);
  return true;
}

// Expanding 10 + 0.2 (x - 40) gives 2 + 0.2 x: a measured intercept of 10 with mean 40 and slope
// 0.2 becomes 10 - 8 = 2.
double LassoColumns::intercept_from_origins(const FArray<double, 1>& estimate) const {
  double b = estimate(1);
  for (std::size_t j = 2; j < origins_.size(); ++j) b -= origins_[j] * estimate(static_cast<int64_t>(j));
  return b;
}

// The exact reverse, for the same slopes: 2 + 8 = 10.
double LassoColumns::intercept_to_origins(const FArray<double, 1>& estimate) const {
  double b = estimate(1);
  for (std::size_t j = 2; j < origins_.size(); ++j) b += origins_[j] * estimate(static_cast<int64_t>(j));
  return b;
}

bool LassoColumns::prepare_design(const FArray<bool, 1>& response_filter, const FArray<double, 2>& x, int64_t n,
                                  std::string_view array_words) {
  x_ = &x;
  n_ = n;
  p_ = x.size(2);
  if (response_filter.size() > 0) excluded_ = {response_filter.data(), static_cast<std::size_t>(n)};
  if (!allocate_or_report(z_, array_words, true, n_)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  return true;
}

// Needs prepare: prepare_design alone leaves the stream, SNP models and response unset.
bool LassoColumns::fetch_into(int64_t j, std::span<double> out) {
  int32_t count = 0;
  fetch_predictor_values(*stream_, static_cast<int32_t>(j), trait_, (*snp_model_)(j), 0, *y_, count,
                         {w_.data(), static_cast<std::size_t>(n_)}, out);
  if (sd.run_status.stop_program != 0) return false;
  // Fewer values than persons means they are packed at the front. They must be spread out before
  // the exclusion flags, which go by person, are applied.
  if (count < n_) place_at_typed_persons(count, out);
  for (std::size_t i = 0; i < excluded_.size(); ++i)
    if (excluded_[i] != 0) out[i] = 0.0;
  return true;
}

// The result may point into z_, so it holds just until the next call.
bool LassoColumns::column(int64_t j, std::span<const double>& out) {
  std::span<double> z{z_.data(), static_cast<std::size_t>(n_)};
  const double from = origin(j);
  const auto fitted = [&](int64_t i) { return excluded_.empty() || excluded_[static_cast<std::size_t>(i)] == 0; };
  if (fetch_mode_) {
    if (!fetch_into(j, z)) return false;
    if (from != 0.0)
      for (int64_t i = 0; i < n_; ++i)
        if (fitted(i)) z[i] -= from;
    out = z;
    return true;
  }
  if (n_ == 0) {
    out = {};
    return true;
  }
  const double* source = x_->ptr(1, j);
  // With nothing to blank or shift, the matrix column is lent without a copy.
  if (excluded_.empty() && from == 0.0) {
    out = {source, static_cast<std::size_t>(n_)};
    return true;
  }
  for (int64_t i = 0; i < n_; ++i) z[i] = fitted(i) ? source[i] - from : 0.0;
  out = z;
  return true;
}

}  // namespace parlix::analysis_support
