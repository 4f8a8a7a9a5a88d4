// The per-SNP marginal tests from genotype class sums. A SNP's scores take at most three values,
// so the regressions of the trait on them depend on the persons only through, per genotype
// class, the count, the sum of responses and (ordinary regression) the sum of squares. The
// formulas are those of the person-by-person tests rewritten over the classes: the least-squares
// slope and the F test, the logistic score statistic at (b0, 0) in closed form, and the simple
// logistic Newton iteration run on three weighted points with the same steps and stopping rule.
// The Newton iteration and the score statistic do not depend on how the classes are scored, up to
// rounding; a two-class design is scored 0 and 1 so that rounding does not depend on it either.
#include <algorithm>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_marginal.h"
#include "probability/prob_dists.h"
#include "support/regression.h"

namespace parlix::marker_scan_option {
namespace {

// Sums of one slot position within the bytes, kept apart so that the four positions of a byte
// add into independent accumulators.
struct Accumulator {
  std::array<double, 4> n{};
  std::array<double, 4> s1{};
  std::array<double, 4> s2{};
};

}  // namespace

SnpClassPass::SnpClassPass(const MarkerScanRun& run) : run_(run), linear_(run.linear_model == 1) {
  const double centre = linear_ ? run.trait_mean : 0.0;
  r_.reserve(static_cast<std::size_t>(cfg.people));
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) r_.push_back(run.y(i) - centre);
  if (linear_) {
    r2_.resize(r_.size());
    for (std::size_t k = 0; k < r_.size(); ++k) r2_[k] = r_[k] * r_[k];
  }
}

void SnpClassPass::collect(int32_t snp) {
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  const std::size_t slots = r_.size();
  const std::size_t full = slots / 4;
  std::array<Accumulator, 4> acc{};
  const double* r = r_.data();
  if (linear_) {
    const double* r2 = r2_.data();
    for (std::size_t b = 0; b < full; ++b) {
      const auto& codes = snp_byte_codes[column[b]];
      for (std::size_t k = 0; k < 4; ++k) {
        const uint8_t c = codes[k];
        acc[k].n[c] += 1.0;
        acc[k].s1[c] += r[4 * b + k];
        acc[k].s2[c] += r2[4 * b + k];
      }
    }
  } else {
    for (std::size_t b = 0; b < full; ++b) {
      const auto& codes = snp_byte_codes[column[b]];
      for (std::size_t k = 0; k < 4; ++k) {
        const uint8_t c = codes[k];
        acc[k].n[c] += 1.0;
        acc[k].s1[c] += r[4 * b + k];
      }
    }
  }
  for (std::size_t slot = 4 * full; slot < slots; ++slot) {
    const uint8_t c = snp_byte_codes[column[full]][slot - 4 * full];
    acc[0].n[c] += 1.0;
    acc[0].s1[c] += r[slot];
    if (linear_) acc[0].s2[c] += r2_[slot];
  }
  for (std::size_t c = 0; c < 4; ++c) {
    n_[c] = acc[0].n[c] + acc[1].n[c] + acc[2].n[c] + acc[3].n[c];
    s1_[c] = acc[0].s1[c] + acc[1].s1[c] + acc[2].s1[c] + acc[3].s1[c];
    s2_[c] = acc[0].s2[c] + acc[1].s2[c] + acc[2].s2[c] + acc[3].s2[c];
  }
}

bool SnpClassPass::testable() const {
  const double count = n_[0] + n_[1] + n_[2];
  if (count == 0.0) return false;
  if (linear_ || count == cfg.people) return true;
  const double q = (s1_[0] + s1_[1] + s1_[2]) / count;
  return q > 0.0 && q < 1.0;
}

// Scores -1, 0, +1. A dominance model moves the heterozygotes into a homozygote's point and
// leaves the middle point empty, so that coinciding scores give identical sums.
SnpClassPass::Points SnpClassPass::points(int32_t model) const {
  Points p;
  p[0] = {n_[0], s1_[0], s2_[0], -1.0};
  p[1] = {0.0, 0.0, 0.0, 0.0};
  p[2] = {n_[2], s1_[2], s2_[2], 1.0};
  Point& het = model == 0 ? p[1] : model == 1 ? p[0] : p[2];
  het.n += n_[1];
  het.s1 += s1_[1];
  het.s2 += s2_[1];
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
  double q = 0.0;
  double sx = 0.0;
  for (const Point& k : p) {
    count += k.n;
    s += k.s1;
    q += k.s2;
    sx += k.n * k.x;
  }
  // The responses are centred at the whole-sample mean, so the subset's sum of squares about its
  // own mean loses little to cancellation.
  const double total = count == cfg.people ? run_.total_sum_of_squares : q - s * s / count;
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

// Newton-Raphson on the points, as simple_logistic_regression on the persons: false on a
// determinant not above 0 or a fit that overflowed.
bool SnpClassPass::logistic_fit(const Points& p, double& intercept, double& loglikelihood, double& slope, double& se,
                                bool& converged) const {
  const auto point_sums = [&p](double b0, double b1) {
    analysis_support::SimpleLogisticSums s;
    for (const Point& k : p) {
      if (k.n == 0.0) continue;
      const double e = std::exp(b0 + b1 * k.x);
      const double pi = e / (1.0 + e);
      const double controls = k.n - k.s1;
      // A case adds log pi while pi is below 1 (then log(1 - pi)); a control adds log(1 - pi).
      if (k.s1 > 0.0) s.loglikelihood += k.s1 * (1.0 - pi > 0.0 ? std::log(pi) : std::log(1.0 - pi));
      if (controls > 0.0) s.loglikelihood += controls * std::log(1.0 - pi);
      const double r = k.s1 - k.n * pi;
      const double w = k.n * pi * (1.0 - pi);
      s.sr += r;
      s.sxr += k.x * r;
      s.sw += w;
      s.sxw += k.x * w;
      s.sxxw += k.x * k.x * w;
    }
    return s;
  };
  return analysis_support::simple_logistic_newton(point_sums, intercept, loglikelihood, slope, se, &converged);
}

}  // namespace parlix::marker_scan_option
