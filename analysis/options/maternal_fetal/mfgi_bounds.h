// Where the likelihood of the maternal-fetal analysis has no finite maximum in an element (or an
// estimated allele frequency), or no unique one. The likelihood of the genotypes given affection
// is at most 1; where every pair that can fall in some cells falls in them, it rises towards its
// supremum as the elements of those cells run off together (say as MFG_PAR(3) and MFG_PAR(4)
// grow under model 2 when every pair lies in their cells), while it falls when any one of them
// moves alone. A search then stops far out on that ridge, where the rise has become too small to
// see: the observed information there is nearly null along the ridge, and the likelihood rises,
// or stays level, on one side along it.
// Where the data inform only a combination of some elements, the information is nearly null at a
// finite maximum too, but the likelihood falls, if only a little, either way along that valley.
// The log ratios of estimated allele frequencies take part like elements: an element may grow
// without bound as the frequency of an allele falls to 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "host/core/farray.h"

namespace parlix::maternal_fetal {

using Weights = Fixed1<double, 7>;

// A point of the fit: mfg_par's 7 elements, then the log ratios of the estimated allele
// frequencies (mfgi_frequencies.h). The log-likelihood at a point; false when it could not be
// computed.
using Point = FArray<double, 1>;
using PointLoglikelihood = std::function<bool(const Point&, double&)>;

// The maximum of the likelihood over the entries `free` of the point from `point` (the others
// held), which `point` becomes, in `value` (minus infinity when the fit cannot be evaluated);
// false when the run stopped.
using PointProfile = std::function<bool(Point& point, const std::vector<int32_t>& free, double& value)>;

// How far an element is taken towards its limit at infinity: a weight of exp(40) is within 1e-17
// of the limit of a pedigree's likelihood, a ratio of polynomials in it.
inline constexpr double far_out = 40.0;

// How much higher than a maximum another value must be to count: above the noise of the
// evaluations.
inline double higher_by(double maximum) { return 1.0e-7 * (1.0 + std::abs(maximum)); }

// What the end of the search shows of an element it fitted.
enum class Shape {
  peak,   // a unique maximum
  rises,  // no finite maximum: the likelihood rises without bound as the element runs off
  level,  // a maximum that is not unique: the likelihood is (nearly) as high along a valley through it
};

// `grow` holds the entries of the point that move with it the same way (as it rises, or along the
// valley), `fall` those that move the other way; `direction` (by entry of the point, empty for a
// peak) the way they move together, signed so that the entry itself moves by its sign (rises),
// or grows (level).
struct ElementShape {
  Shape shape = Shape::peak;
  int32_t sign = 0;  // rises: +1 as it grows, -1 as it falls
  std::vector<int32_t> grow;
  std::vector<int32_t> fall;
  std::vector<double> direction;
};

struct ShapeAnalysis {
  bool computed = false;            // false when an evaluation failed
  std::vector<ElementShape> entry;  // by entry of the point (index 0 unused)
  // The highest point a profile reached, when it is higher than the maximum by more than
  // higher_by: the search did not end at the supremum (empty otherwise).
  Point higher{};
  double higher_loglikelihood = -std::numeric_limits<double>::infinity();
};

// After a search over the entries `free` of the point that converged at `estimates`
// (log-likelihood `maximum`, the difference of numbers of size `size`, whose rounding it carries:
// ConditionalLikelihood::magnitude), with the null values `null`: the observed information at the
// estimates by differences; the span of its eigenvectors of curvature at most
// 1e-5 (1 + max(|maximum|, size)) is the ridge. An element whose unit vector lies by more than a
// hundredth (in squared length) in that span is moved a unit along its projection on the span
// either way (a point that cannot be evaluated counts as a fall): when the likelihood falls on
// both sides it is level; when it does not fall on one side it rises, unless the likelihood does
// not change along that projection at the null values either (a line along which it is constant:
// level). The rising entries whose projections are coupled form one ridge, which runs off one
// way, the same for all its rows: the way its profile rises (the entries it moves held 1, 4, 16
// and 64 units along it either way, the others fitted by `profile`; the shortest move that tells
// the two sides apart, the higher as high as the maximum), when the profile of its leading entry
// at its limit that way (weight 0, or far_out beyond) is as high as the maximum too; else, when
// the leading entry is an element as high at weight 0, as it falls; else the way the search came
// from the null values. An entry that barely moves along the ridge is named by its own projection
// and profile. Its fellows are the entries that the direction moves by more than a third of the
// entry itself, each in the direction of its sign. A ridge that does not rise away from the null
// values is searched again from its entries back at their null values (the search may have
// stepped over a maximum on its way out). A profile higher than the maximum is kept
// (ShapeAnalysis::higher): the caller goes on from there. A search that did not converge says
// nothing of the shape: its caller does not ask.
ShapeAnalysis shape_at_search_end(const PointLoglikelihood& loglikelihood, const PointProfile& profile,
                                  const Point& estimates, double maximum, double size, const Point& null,
                                  const std::vector<int32_t>& free);

// Whether the likelihood at `at` (log-likelihood `value`) changes when entry k of the point moves
// a unit either way; `computed` false when an evaluation failed.
bool depends_on(const PointLoglikelihood& loglikelihood, const Point& at, double value, int32_t k, bool& computed);

}  // namespace parlix::maternal_fetal
