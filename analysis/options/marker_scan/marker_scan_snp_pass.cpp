// The per-SNP marginal tests from genotype class sums. A SNP's scores take at most three values,
// so the regressions of the trait on them depend on the persons only through, per genotype
// class, the count and the sum of responses, and (ordinary regression) the sum of the squared
// responses of the persons with a genotype. The formulas are those of the person-by-person tests
// rewritten over the classes: the least-squares slope and the F test, the logistic score
// statistic at (b0, 0) in closed form, and the simple logistic Newton iteration run on three
// weighted points with the same steps and stopping rule.
// The Newton iteration and the score statistic do not depend on how the classes are scored, up to
// rounding; a two-class design is scored 0 and 1 so that rounding does not depend on it either.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_marginal.h"
#include "probability/prob_dists.h"
#include "support/regression.h"

namespace parlix::marker_scan_option {
namespace {

// Per byte value, for each genotype code, the slots of the byte holding it (bit k for slot k).
constexpr std::array<std::array<uint8_t, 4>, 256> make_code_slots() {
  std::array<std::array<uint8_t, 4>, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned k = 0; k < 4; ++k) t[b][snp_byte_codes[b][k]] = static_cast<uint8_t>(t[b][snp_byte_codes[b][k]] | 1u << k);
  return t;
}
constexpr auto code_slots = make_code_slots();

// A packed column read as 64-bit words of 32 slots: every word but the last is whole; the last
// holds the column's remaining bytes (the rest read as 0), and `last_valid` marks its slots that
// hold persons.
struct ColumnWords {
  const uint8_t* column;
  std::size_t bytes;
  std::size_t count;  // words
  uint64_t last_valid;
  uint64_t word(std::size_t w) const {
    uint64_t x = 0;
    std::memcpy(&x, column + 8 * w, w + 1 < count ? 8 : bytes - 8 * w);
    return x;
  }
  uint64_t valid(std::size_t w) const { return w + 1 < count ? snp_word_low_bits : last_valid; }
};

// Per genotype code 0..3 the slots of the column holding it (code 0 being the slots less the
// others); with `cases` (logistic regression, one word per column word) also the cases among them.
template <bool with_cases>
PARLIX_HARDWARE_POPCOUNT void count_codes(const ColumnWords& c, std::size_t slots, const uint64_t* cases,
                                          std::array<double, 4>& n, std::array<double, 4>& in_cases) {
  std::array<int64_t, 4> counted{};
  std::array<int64_t, 4> counted_cases{};
  const auto add = [&](uint64_t word, uint64_t valid, std::size_t w) {
    const SnpCodeMasks m = snp_code_masks(word);
    for (int k = with_cases ? 0 : 1; k < 4; ++k) {
      const uint64_t mask = m.code[k] & valid;
      counted[k] += std::popcount(mask);
      if constexpr (with_cases) counted_cases[k] += std::popcount(mask & cases[w]);
    }
  };
  for (std::size_t w = 0; w + 1 < c.count; ++w) {
    uint64_t word;
    std::memcpy(&word, c.column + 8 * w, 8);
    add(word, snp_word_low_bits, w);
  }
  if (c.count > 0) add(c.word(c.count - 1), c.last_valid, c.count - 1);
  if constexpr (!with_cases) counted[0] = static_cast<int64_t>(slots) - counted[1] - counted[2] - counted[3];
  for (int k = 0; k < 4; ++k) {
    n[k] = static_cast<double>(counted[k]);
    in_cases[k] = static_cast<double>(counted_cases[k]);
  }
}

#if defined(__x86_64__) && defined(__clang__)
// The same built with the processor's population count instruction, run where it has one (the
// build itself stays portable).
template <bool with_cases>
[[gnu::target("popcnt")]] void count_codes_popcnt(const ColumnWords& c, std::size_t slots, const uint64_t* cases,
                                                  std::array<double, 4>& n, std::array<double, 4>& in_cases) {
  count_codes<with_cases>(c, slots, cases, n, in_cases);
}
#endif

template <bool with_cases>
void count_codes_fastest(const ColumnWords& c, std::size_t slots, const uint64_t* cases, std::array<double, 4>& n,
                         std::array<double, 4>& in_cases) {
#if defined(__x86_64__) && defined(__clang__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return count_codes_popcnt<with_cases>(c, slots, cases, n, in_cases);
#endif
  count_codes<with_cases>(c, slots, cases, n, in_cases);
}

// The responses of the slots holding codes 1, 2 and (when `missing`) 3, a byte at a time through
// the sums over the 16 subsets of each byte's slots; four bytes' sums apart, so that the additions
// do not wait for each other.
template <bool missing>
std::array<double, 4> code_sums(const uint8_t* column, std::size_t bytes, const double* subset_sums) {
  std::array<double, 12> acc{};
  std::size_t j = 0;
  for (; j + 3 < bytes; j += 4) {
    for (std::size_t b = 0; b < 4; ++b) {
      const auto& slots = code_slots[column[j + b]];
      const double* t = subset_sums + 16 * (j + b);
      acc[3 * b] += t[slots[1]];
      acc[3 * b + 1] += t[slots[2]];
      if (missing) acc[3 * b + 2] += t[slots[3]];
    }
  }
  for (; j < bytes; ++j)
    for (int c = 1; c < 4; ++c) acc[c - 1] += subset_sums[16 * j + code_slots[column[j]][c]];
  std::array<double, 4> s{};
  for (int c = 1; c < 4; ++c) s[c] = (acc[c - 1] + acc[c + 2]) + (acc[c + 5] + acc[c + 8]);
  return s;
}

// f(slot) for every slot (0-based, in order) holding genotype code `code`.
template <typename F>
void for_each_slot_of_code(const ColumnWords& c, int code, F&& f) {
  for (std::size_t w = 0; w < c.count; ++w) {
    uint64_t mask = snp_code_masks(c.word(w)).code[code] & c.valid(w);
    while (mask != 0) {
      f(32 * w + static_cast<std::size_t>(std::countr_zero(mask)) / 2);
      mask &= mask - 1;
    }
  }
}

}  // namespace

SnpClassPass::SnpClassPass(const MarkerScanRun& run) : run_(run), linear_(run.linear_model == 1) {
  const double centre = linear_ ? run.trait_mean : 0.0;
  r_.reserve(static_cast<std::size_t>(cfg.people));
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) r_.push_back(run.y(i) - centre);
  const std::size_t slots = r_.size();
  column_bytes_ = static_cast<std::size_t>(snp_column_bytes(static_cast<int64_t>(slots)));
  word_count_ = (slots + 31) / 32;
  const std::size_t in_last = slots - 32 * (word_count_ == 0 ? 0 : word_count_ - 1);
  last_valid_ = in_last >= 32 ? snp_word_low_bits : snp_word_low_bits & ((uint64_t{1} << (2 * in_last)) - 1);
  for (const double r : r_) {
    total_r_ += r;
    total_r2_ += r * r;
  }
  if (linear_) {
    // The slots past the last person count 0.
    subset_sums_.assign(16 * column_bytes_, 0.0);
    for (std::size_t j = 0; j < column_bytes_; ++j)
      for (unsigned subset = 1; subset < 16; ++subset)
        for (std::size_t k = 0; k < 4; ++k)
          if ((subset >> k & 1u) != 0 && 4 * j + k < slots) subset_sums_[16 * j + subset] += r_[4 * j + k];
  } else {
    cases_.assign(word_count_, 0);
    for (std::size_t k = 0; k < slots; ++k)
      if (r_[k] > 0.5) cases_[k / 32] |= uint64_t{1} << (2 * (k % 32));
  }
}

void SnpClassPass::collect(int32_t snp) { collect_column(sd.snp_bit.ptr(1, snp)); }

void SnpClassPass::collect_column(const uint8_t* packed) {
  const ColumnWords column{packed, column_bytes_, word_count_, last_valid_};
  if (!linear_) {
    count_codes_fastest<true>(column, r_.size(), cases_.data(), n_, s1_);
    return;
  }
  count_codes_fastest<false>(column, r_.size(), nullptr, n_, s1_);
  // Code 0 has the total less the other codes.
  const bool missing = n_[3] > 0.0;
  const std::array<double, 4> s = missing ? code_sums<true>(column.column, column_bytes_, subset_sums_.data())
                                          : code_sums<false>(column.column, column_bytes_, subset_sums_.data());
  for (int c = 1; c < 4; ++c) s1_[c] = s[c];
  // An empty class sums to exactly 0 (the subtraction would leave rounding), so that dominance
  // models that make the same design from the same classes see the same sums.
  s1_[0] = n_[0] > 0.0 ? total_r_ - s1_[1] - s1_[2] - s1_[3] : 0.0;
  double missing_squares = 0.0;
  if (missing) {
    const double* r = r_.data();
    for_each_slot_of_code(column, 3, [&](std::size_t k) { missing_squares += r[k] * r[k]; });
  }
  typed_squares_ = total_r2_ - missing_squares;
}

std::array<double, 3> SnpClassPass::described_classes() const {
  if (linear_) return {n_[0], n_[1], n_[2]};
  return {n_[0] - s1_[0], n_[1] - s1_[1], n_[2] - s1_[2]};
}

Untestable SnpClassPass::untestable() const {
  const double count = n_[0] + n_[1] + n_[2];
  if (count == 0.0) return Untestable::nobody;
  const double s = s1_[0] + s1_[1] + s1_[2];
  if (linear_) {
    // The responses are centred at the whole-sample mean: typed_squares_ is the typed persons'
    // sum of squares about it. (The predictor set-up refused a trait that does not vary in the
    // whole sample.)
    const bool varies = count == cfg.people || trait_varies_among(typed_squares_ - s * s / count, typed_squares_);
    return varies ? Untestable::none : Untestable::constant_trait;
  }
  if (count == cfg.people) return Untestable::none;
  const double q = s / count;
  return q > 0.0 && q < 1.0 ? Untestable::none : Untestable::one_label;
}

bool SnpClassPass::varies(int32_t model) const {
  int32_t classes = 0;
  for (const Point& k : points(model))
    if (k.n > 0.0) ++classes;
  return classes >= 2;
}

// Without heterozygotes a SNP that no model splits has one homozygote class only.
Untestable SnpClassPass::one_class_cause() const {
  if (n_[1] == 0.0) return Untestable::monomorphic;
  if (n_[0] == 0.0 && n_[2] == 0.0) return Untestable::heterozygous;
  return Untestable::constant_predictor;
}

// Scores -1, 0, +1. A dominance model moves the heterozygotes into a homozygote's point and
// leaves the middle point empty, so that coinciding scores give identical sums.
SnpClassPass::Points SnpClassPass::points(int32_t model) const {
  Points p;
  p[0] = {n_[0], s1_[0], -1.0};
  p[1] = {0.0, 0.0, 0.0};
  p[2] = {n_[2], s1_[2], 1.0};
  Point& het = model == 0 ? p[1] : model == 1 ? p[0] : p[2];
  het.n += n_[1];
  het.s1 += s1_[1];
  return p;
}

double SnpClassPass::two_class_coding(Points& p) {
  std::array<int32_t, 3> at{};
  int32_t classes = 0;
  for (int32_t k = 0; k < 3; ++k)
    if (p[k].n > 0.0) at[classes++] = k;
  if (classes != 2) return 1.0;
  const double distance = p[at[1]].x - p[at[0]].x;
  Points coded;
  coded[0] = p[at[0]];
  coded[0].x = 0.0;
  coded[1] = p[at[1]];
  coded[1].x = 1.0;
  p = coded;
  return distance;
}

bool SnpClassPass::separated(const Points& p) {
  std::array<bool, 3> cases_only{};
  std::array<bool, 3> controls_only{};
  int32_t m = 0;
  for (const Point& k : p) {
    if (k.n == 0.0) continue;
    cases_only[m] = k.s1 == k.n;
    controls_only[m] = k.s1 == 0.0;
    ++m;
  }
  // The class at the dividing score t may hold both; those below hold one kind, those above the other.
  for (int32_t t = 0; t < m; ++t) {
    bool rising = true;
    bool falling = true;
    for (int32_t k = 0; k < m; ++k) {
      if (k < t) {
        rising = rising && controls_only[k];
        falling = falling && cases_only[k];
      } else if (k > t) {
        rising = rising && cases_only[k];
        falling = falling && controls_only[k];
      }
    }
    if (m >= 2 && (rising || falling)) return true;
  }
  return false;
}

MarginalCandidate SnpClassPass::test(int32_t model) const {
  Points p = points(model);
  const double distance = two_class_coding(p);
  MarginalCandidate c = linear_ ? linear_test(p) : logistic_test(p);
  c.estimate /= distance;
  c.std_error /= distance;
  return c;
}

MarginalCandidate SnpClassPass::linear_test(const Points& p) const {
  double count = 0.0;
  double s = 0.0;
  double sx = 0.0;
  for (const Point& k : p) {
    count += k.n;
    s += k.s1;
    sx += k.n * k.x;
  }
  // The responses are centred at the whole-sample mean, so the subset's sum of squares about its
  // own mean loses little to cancellation.
  const double total = count == cfg.people ? run_.total_sum_of_squares : typed_squares_ - s * s / count;
  const double xbar = sx / count;
  double sxx = 0.0;
  double sxy = 0.0;
  for (const Point& k : p) {
    const double d = k.x - xbar;
    sxx += k.n * d * d;
    sxy += d * k.s1;
  }
  const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
  const double explained = slope * sxy;
  const double rss = total - explained;
  const int32_t n = static_cast<int32_t>(count);
  MarginalCandidate c;
  c.estimate = slope;
  c.estimated = true;
  c.std_error = sxx > 0.0 && n > 2 ? std::sqrt(std::max(rss, 0.0) / ((n - 2) * sxx)) : 0.0;
  c.count = n;
  c.f_statistic = slope_f_statistic(n, total, explained, rss);
  c.pvalue = 3.0;  // set by settle_f_pvalues
  return c;
}

MarginalCandidate SnpClassPass::logistic_test(const Points& p) const {
  double count = 0.0;
  double cases = 0.0;
  double sx = 0.0;
  double sxx = 0.0;
  for (const Point& k : p) {
    count += k.n;
    cases += k.s1;
    sx += k.n * k.x;
    sxx += k.n * k.x * k.x;
  }
  const bool everyone = count == cfg.people;
  const double q = cases / count;
  const double b0 = everyone ? run_.trait_log_odds : std::log(q / (1.0 - q));

  // Score statistic of the slope at (b0, 0): every person has the same probability pi.
  const double e = std::exp(b0);
  const double pi = e / (1.0 + e);
  const double w = pi * (1.0 - pi);
  double u0 = 0.0;
  double u1 = 0.0;
  for (const Point& k : p) {
    const double r = k.s1 - k.n * pi;
    u0 += r;
    u1 += k.x * r;
  }
  // The information w [[count, sx], [sx, sxx]] counts as singular as the symmetric solver judges
  // it: a second pivot at or below 1e-12 of the first.
  const double det = count * sxx - sx * sx;
  const double pivot = std::max(count, sxx);
  MarginalCandidate c;
  double pvalue = 2.0;
  if (det > 1e-12 * pivot * pivot && w > 0.0) {
    const double statistic = (sxx * u0 * u0 - 2.0 * sx * u0 * u1 + count * u1 * u1) / (w * det);
    if (std::isfinite(statistic)) {
      pvalue = prob_dists::chisquare_tail(statistic, 1);
      if (pvalue >= cfg.score_to_lrt_threshold) {
        c.pvalue = pvalue;
        return c;
      }
    }
  }
  c.pvalue = pvalue;
  const double null_loglikelihood =
      everyone ? run_.intercept_loglikelihood : cases * std::log(q) + (count - cases) * std::log(1.0 - q);
  double intercept = b0;
  double loglikelihood = 0.0;
  double slope = 0.0;
  double se = 0.0;
  bool converged = false;
  if (!logistic_fit(p, intercept, loglikelihood, slope, se, converged)) return c;
  c.estimate = slope;
  c.estimated = true;
  c.std_error = se;
  c.pvalue = prob_dists::chisquare_tail(2.0 * (loglikelihood - null_loglikelihood), 1);
  c.no_finite_estimate = !converged || separated(p);
  return c;
}

// Newton-Raphson on the points, as simple_logistic_regression on the persons (the scores in their
// frame): false on a determinant not above 0 or a fit that overflowed.
bool SnpClassPass::logistic_fit(const Points& p, double& intercept, double& loglikelihood, double& slope, double& se,
                                bool& converged) const {
  const std::array<double, 3> scores{p[0].x, p[1].x, p[2].x};
  const std::array<double, 3> persons{p[0].n, p[1].n, p[2].n};
  const analysis_support::Measure measure = analysis_support::one_predictor_measure(scores, persons);
  std::array<double, 3> in_frame{};
  for (std::size_t c = 0; c < 3; ++c) in_frame[c] = measure.in_frame(scores[c]);
  const auto point_sums = [&p, &in_frame](double b0, double b1) {
    analysis_support::SimpleLogisticSums s;
    for (std::size_t c = 0; c < 3; ++c) {
      const Point& k = p[c];
      if (k.n == 0.0) continue;
      const double z = in_frame[c];
      const double e = std::exp(b0 + b1 * z);
      const double pi = e / (1.0 + e);
      const double controls = k.n - k.s1;
      // A case adds log pi while pi is below 1 (then log(1 - pi)); a control adds log(1 - pi).
      if (k.s1 > 0.0) s.loglikelihood += k.s1 * (1.0 - pi > 0.0 ? std::log(pi) : std::log(1.0 - pi));
      if (controls > 0.0) s.loglikelihood += controls * std::log(1.0 - pi);
      const double r = k.s1 - k.n * pi;
      const double w = k.n * pi * (1.0 - pi);
      s.sr += r;
      s.sxr += z * r;
      s.sw += w;
      s.sxw += z * w;
      s.sxxw += z * z * w;
    }
    return s;
  };
  return analysis_support::simple_logistic_newton(point_sums, measure, intercept, loglikelihood, slope, se,
                                                  &converged);
}

}  // namespace parlix::marker_scan_option
