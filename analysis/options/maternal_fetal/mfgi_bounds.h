// Where the likelihood of the maternal-fetal analysis has no finite maximum in an element (or an
// estimated allele frequency), or no unique one. The likelihood of the genotypes given affection
// is at most 1; where every pair that can fall in some cells falls in them, it rises towards its
// supremum as the elements of those cells run off together (say as MFG_PAR(3) and MFG_PAR(4)
// grow under model 2 when every pair lies in their cells), while it falls when any one of them
// moves alone. A search then stops somewhere far out on that ridge, where the rise has become too
// small to see; where it stops depends on where it started. Where the data inform only a
// combination of some elements, the supremum is reached all along a valley, and where on it a
// search stops depends on where it started too.
// What the report says of each entry is therefore read from its profile (the supremum of the
// likelihood with the entry held, everything else fitted again) at fixed values, fitted from the
// highest point reached and from the null values: the same profiles whatever the search did, so
// that every start that reaches the same highest point gives the same rows. The log ratios of
// estimated allele frequencies take part like elements: an element may grow without bound as the
// frequency of an allele falls to 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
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

// How far an entry is taken towards its limit at infinity: a weight of exp(40) is within 1e-17
// of the limit of a pedigree's likelihood, a ratio of polynomials in it.
inline constexpr double far_out = 40.0;

// The values of an entry within this distance of its null value are moderate: where the
// likelihood still rises along a ridge, it is lower there than at its supremum by far more than
// higher_by (a weight of exp(10) leaves some 1e-4 of the rise to come).
inline constexpr double moderate = 10.0;

// How much higher than a maximum another value must be to count, and how close below it a value
// counts as as high: above the noise of the evaluations and of the searches' convergence.
inline double higher_by(double maximum) { return 1.0e-7 * (1.0 + std::abs(maximum)); }

// What the supremum shows of an entry that was fitted.
enum class Shape {
  peak,   // a unique maximum
  rises,  // no finite maximum: the likelihood rises without bound as the entry runs off
  level,  // a maximum that is not unique: the likelihood is as high along a valley through it
  limit,  // the likelihood is highest at the entry's limit, weight 0 (an element), where it is taken
};

// `grow` holds the entries of the point that grow as the likelihood rises along the ridge (or, for
// a level entry, that move with it along the valley as it grows), `fall` those that fall (move
// against it); `falling`, for an element that runs off, the log-ratio entries whose allele
// frequencies its profile shows falling to 0 as it runs off.
struct ElementShape {
  Shape shape = Shape::peak;
  int32_t sign = 0;  // rises: +1 as it grows, -1 as it falls
  std::vector<int32_t> grow;
  std::vector<int32_t> fall;
  std::vector<int32_t> falling;
};

// The profiles of the entries `entries` of the point (elements, then log ratios): the likelihood
// with one entry held at a value and every other one of `entries` fitted again. Each is fitted
// from the highest point a search has reached (`top`) with the entry at the value: that fit
// follows the ridges and valleys the top is on. Where it is not as high as `enough` and some other
// entry of the top lies beyond `moderate` of its null value, it is fitted from the null values
// `null` (the tested elements 0, the log ratios at the null's maximum) too, and the higher of the
// two kept: far out on a ridge the other entries barely move the likelihood, and a fit from there
// does not find its way back to what lies near the null values. Neither depends on where the
// search started when every start reaches the same top.
class ProfileProbes {
 public:
  struct Probe {
    double value = -std::numeric_limits<double>::infinity();
    Point point{};
  };
  ProfileProbes(PointProfile profile, Point null, std::vector<int32_t> entries)
      : profile_(std::move(profile)), null_(std::move(null)), entries_(std::move(entries)) {}
  // The highest point reached, from which the fits start (those from the last one are dropped).
  void reach(const Point& top) {
    top_ = top;
    from_top_.clear();
  }
  // The profile of entry k at v (minus infinity for weight 0); nullptr when the run stopped.
  const Probe* at(int32_t k, double v, double enough);
  // The entries that are finite at `point`, but for those `held`, fitted from there, which
  // `point` becomes, the maximum in `value` (not kept); false when the run stopped.
  bool fit_others(Point& point, const std::vector<int32_t>& held, double& value);
  const Point& null() const { return null_; }
  const std::vector<int32_t>& entries() const { return entries_; }

 private:
  using Taken = std::map<std::pair<int32_t, double>, Probe>;
  // The fit of entry k at v from `from`, kept in `taken`.
  const Probe* fitted(Taken& taken, const Point& from, int32_t k, double v);
  PointProfile profile_;
  Point null_;
  Point top_{};
  std::vector<int32_t> entries_;
  Taken from_null_;
  Taken from_top_;
};

struct ShapeAnalysis {
  bool computed = false;            // false when the run stopped, or the differences at the estimates failed
  std::vector<ElementShape> entry;  // by entry of the point (index 0 unused)
  // The highest point a profile reached, when it is higher than the maximum by more than
  // higher_by: the search did not end at the supremum (empty otherwise).
  Point higher{};
  double higher_loglikelihood = -std::numeric_limits<double>::infinity();
  // The point to show: where the search ended, with each entry of a valley that lies farther than
  // moderate from its null value there (or at a limit) held, in order, at the first of its null
  // value and moderate and far_out below and above it at which the others (but those of the
  // valleys held before it), fitted again from there, are as high; else taken to its profile's
  // point at the first of those values at which that is as high.
  Point shown{};
};

// The shape of the likelihood about its supremum `maximum`, reached (or approached, far out) at
// `estimates` by a search that converged, for each of the probes' entries, from its profile at
// fixed values (ProfileProbes): for an element weight 0, -far_out, -moderate, 0, moderate and
// far_out; for a log ratio its null value and moderate and far_out either side. An entry whose
// profile is as high (within higher_by) far out (an element: or at weight 0) and at a moderate
// value, or far out both ways (not at weight 0), is level; one as high at weight 0 and at no
// moderate value has its limit there, exactly; one as high far out one way and at no moderate value
// runs off that way (rises). One as high nowhere (but where the search ended) is a peak unless the
// observed information there (by differences; `size` is the size of the numbers whose difference
// the log-likelihood is, ConditionalLikelihood::magnitude, whose rounding it carries) is nearly
// null along it: then it is level where the search ended at a moderate value, and runs off the way
// it went otherwise. The entries an entry runs off with are the other entries that run off, each
// the way its own row says, whose values at the supremum differ from those of the entry's profile
// at moderate its way by more than a third of the entry's own difference, or that this profile
// holds within moderate of their null values while they lie beyond it at the supremum (they run
// off only as the entry does, however much farther it went); the estimated frequencies that fall
// to 0 as an element runs off are read from its profile at its null value and moderate and far_out
// its way, or where the search ended where the profile far_out is not as high
// (frequencies_falling_to_0); those of a level entry
// the other level entries that its profile moves, between the farthest apart fixed values at which
// it is as high, by more than a third of its own move (else, where it is as high at no fixed value,
// those the flat directions of the information couple with it). Each names the others that name
// it, and the lists are in the order of the entries. When `climbs`, a profile higher than the
// maximum ends the look and is kept (ShapeAnalysis::higher): the caller goes on from there; else it
// counts as as high.
ShapeAnalysis shapes_of_the_supremum(ProfileProbes& probes, const PointLoglikelihood& loglikelihood,
                                     const Point& estimates, double maximum, double size, bool climbs);

// The log-ratio entries whose allele frequencies fall to 0 along an element's profile as it runs
// off: `start`, `middle` and `far` are its profile at its null value and moderate and far_out its
// way (or, where that last is not as high as the supremum, where the search ended). A frequency
// falls to 0 when it is above exp(-moderate) at the start and, far out, either lies below its value
// at `middle` by more than a twentieth of the element's move from moderate to far_out (it is still
// falling) or, as there, below exp(-moderate) (it has fallen to 0). A frequency that is 0 from the
// start falls with another element that runs off whatever this one does, and is not this
// element's: its values along the way, far below anything the likelihood can tell, say nothing.
std::vector<int32_t> frequencies_falling_to_0(const Point& start, const Point& middle, const Point& far);

// Whether the likelihood at `at` (log-likelihood `value`) changes when entry k of the point moves
// a unit either way; `computed` false when an evaluation failed.
bool depends_on(const PointLoglikelihood& loglikelihood, const Point& at, double value, int32_t k, bool& computed);

}  // namespace parlix::maternal_fetal
