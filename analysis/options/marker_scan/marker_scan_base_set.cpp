/*
 * Picks the predictors of the base set by one of three routes and leaves them in the run as two
 * parallel arrays, predictor numbers and names, with their count as the return value. The
 * user-named route compares upper-case keys and tries the non-SNP predictors before the SNPs; the
 * lasso and marginal routes copy the head of an order the run already holds. SNP s has predictor
 * number non_snp_predictor_count + s, so numbers up to that count are non-SNP predictors.
 */
#include "options/marker_scan/marker_scan_base_set.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "support/predictors.h"

namespace parlix::marker_scan_option {

namespace {

using analysis_support::NamedPredictorKind;

// The base predictor list under construction, bounded by its capacity.
class BaseList {
 public:
  // Keeps a reference to the caller's array, which must outlive this object, and allocates the
  // full capacity at once; entries past count() are not set here.
  BaseList(FArray<int32_t, 1>& list, int32_t capacity) : list_(list), capacity_(capacity) {
    list_.allocate(capacity);
  }
  bool full() const { return count_ >= capacity_; }
  void add(int32_t predictor) {
    // Positions are 1-based, so the count is raised before the store. A predictor offered to a
    // full list is dropped silently, which keeps a factor with many levels inside the array.
    if (!full()) list_(++count_) = predictor;
  }
  int32_t count() const { return count_; }

 private:
  FArray<int32_t, 1>& list_;
  int32_t capacity_;
  int32_t count_ = 0;
};

// The level predictors of the factor whose level j is, ascending: the members of j's group.
std::vector<int32_t> factor_levels(int32_t j) {
  std::vector<int32_t> levels;
  const predictor_group_type& group = sd.non_snp_group(sd.non_snp_predictor(j).group);
  // The members form a chain ended by 0; the sort makes the result independent of the chain's
  // order.
  for (int32_t k = group.first_member; k != 0; k = sd.non_snp_predictor(k).next_in_group) levels.push_back(k);
  std::sort(levels.begin(), levels.end());
  return levels;
}

// The first named predictor that the upper-case request matches, or 0.
int32_t match_named_predictor(const MarkerScanRun& run, const FixedText<16>& request) {
  const quantitative_trait_type& trait = sd.quantitative_trait(association_trait);
  const std::string_view r = request.view();
  for (int32_t j = 1; j <= run.non_snp_predictor_count; ++j) {
    // The kind decides whether source(j) indexes the variables or the loci. For a factor the first
    // level reached is returned, and build_user_named expands it to the whole group.
    switch (analysis_support::named_predictor_kind(trait.predictor_name(j))) {
      case NamedPredictorKind::grand_mean:
        if (r.substr(0, 5) == "GRAND") return j;
        break;
      case NamedPredictorKind::sex:
        if (r.substr(0, 3) == "SEX") return j;
        break;
      case NamedPredictorKind::variable:
        if (matching_key(sd.variable(trait.source(j)).name) == request) return j;
        break;
      case NamedPredictorKind::factor_level:
        if (matching_key(sd.locus(trait.source(j)).name) == request) return j;
        break;
    }
  }
  return 0;
}

// The SNP that the upper-case request names, searched from last_snp + 1 to the end and then from
// the first SNP to last_snp; 0 when none. A SNP outside the SNPs read is no predictor.
int32_t match_snp(const FixedText<16>& request, int32_t last_snp) {
  for (int32_t k = 1; k <= cfg.binary_snps; ++k) {
    // With 8 SNPs and last_snp = 5, k = 1 gives SNP 6, k = 3 gives 8, k = 4 wraps to 1 and k = 8
    // ends at 5, so the last match is tried last.
    const int32_t s = (last_snp + k - 1) % cfg.binary_snps + 1;
    if (matching_key(sd.snp_locus(s).name) == request && snps_read().contains(s)) return s;
  }
  return 0;
}

void warn_unmatched(const FixedText<16>& request) {
  warn({msg::cat(msg::warning_head, "THE REQUESTED BASE PREDICTOR NAMED ", request.trim()),
        " DID NOT MATCH ANY KNOWN PREDICTOR. THIS BASE PREDICTOR WAS SKIPPED."});
}

int32_t build_user_named(MarkerScanRun& run) {
  // With 4 non-SNP predictors and 2 requests the list has 6 places. One factor request can take
  // several of them, so the loop also tests full().
  BaseList list(run.permutation_base_predictor, run.non_snp_predictor_count + cfg.base_predictors);
  int32_t last_snp = 0;
  for (int32_t i = 1; i <= cfg.base_predictors && !list.full(); ++i) {
    const FixedText<16> request = matching_key(cfg.base_predictor(i));
    if (const int32_t j = match_named_predictor(run, request); j > 0) {
      const FixedText<10>& name = sd.quantitative_trait(association_trait).predictor_name(j);
      if (analysis_support::named_predictor_kind(name) == NamedPredictorKind::factor_level) {
        for (const int32_t level : factor_levels(j)) list.add(level);
      } else {
        list.add(j);
      }
    } else if (const int32_t s = match_snp(request, last_snp); s > 0) {
      list.add(run.non_snp_predictor_count + s);
      // Moving the start of the search lets a repeated request reach the next SNP of the same
      // name, if there is one.
      last_snp = s;
    } else {
      warn_unmatched(cfg.base_predictor(i));
    }
  }
  // The number array keeps its full capacity while the names get exactly size entries, so readers
  // must stop at the returned size.
  const int32_t size = list.count();
  run.predictor_name_baseset.allocate(size);
  analysis_support::fetch_predictor_names(size, association_trait, run.predictor_name_baseset,
                                          run.permutation_base_predictor);
  return size;
}

int32_t build_lasso(MarkerScanRun& run) {
  const int32_t size = std::max(0, std::min(cfg.base_set_size, run.lasso_count));
  run.permutation_base_predictor.allocate(size);
  run.predictor_name_baseset.allocate(size);
  for (int32_t i = 1; i <= size; ++i) {
    // permutation_lasso ranks positions in active_lasso, which hold predictor numbers: if
    // permutation_lasso(1) = 3 and active_lasso(3) = 17, the first entry is predictor 17. The
    // names are read by rank directly.
    run.permutation_base_predictor(i) = run.active_lasso(run.permutation_lasso(i));
    run.predictor_name_baseset(i) = run.predictor_name_lasso(i);
  }
  return size;
}

int32_t build_marginal(MarkerScanRun& run) {
  // The extra place is for the grand mean: a base_set_size of 10 gives 11 entries if there are
  // that many candidates. A negative result is raised to 0.
  const int32_t size = std::max(0, std::min(cfg.base_set_size + 1, run.candidate_predictor_count));
  run.permutation_base_predictor.allocate(size);
  run.predictor_name_baseset.allocate(size);
  for (int32_t i = 1; i <= size; ++i) run.permutation_base_predictor(i) = run.permutation_marginal(i);
  analysis_support::fetch_predictor_names(size, association_trait, run.predictor_name_baseset,
                                          run.permutation_base_predictor);
  return size;
}

}  // namespace

FixedText<16> matching_key(const FixedText<16>& name) {
  FixedText<16> upper = name;
  tools::case_change(upper, 1);
  return upper;
}

BaseSetKind base_set_kind() {
  if (cfg.base_predictors > 0) return BaseSetKind::user_named;
  if (cfg.base_set_type == "LASSO") return BaseSetKind::lasso;
  return BaseSetKind::marginal;
}

// The lasso and marginal routes only read their orders, so the matching stage must have filled
// them, with lasso_count for the lasso, before this is called.
int32_t build_base_set(MarkerScanRun& run, BaseSetKind kind) {
  int32_t size = 0;
  switch (kind) {
    case BaseSetKind::user_named:
      size = build_user_named(run);
      break;
    case BaseSetKind::lasso:
      size = build_lasso(run);
      break;
    case BaseSetKind::marginal:
      size = build_marginal(run);
      break;
  }
  return size;
}

}  // namespace parlix::marker_scan_option
