#include "model/inheritance_chain.h"

#include <algorithm>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "input/map_distance.h"

namespace parlix::descent_graph_method {
namespace {

// Points per stretch of a chromosome of k points.
int32_t stretch_of(int32_t k) { return std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(k))))); }

// The sum by halves, so that a vector of equal entries sums exactly (the uniform posterior stays
// exactly 1 / 2^bits).
double halving_sum(const double* x, std::size_t n) {
  if (n == 8) return ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7]));
  if (n == 1) return x[0];
  const std::size_t h = n / 2;
  return halving_sum(x, h) + halving_sum(x + h, n - h);
}

// The chromosomes of the points: [start, end) runs.
std::vector<std::pair<int32_t, int32_t>> chromosomes(const std::vector<AnalysisPoint>& points) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  const auto n = static_cast<int32_t>(points.size());
  for (int32_t k = 0; k < n; ++k) {
    if (k == 0 || points[static_cast<std::size_t>(k)].starts_chromosome) runs.emplace_back(k, k);
    runs.back().second = k + 1;
  }
  return runs;
}

// The points of [a, b) at a model locus, each of which may keep its genotype probabilities.
int64_t model_points(const std::vector<AnalysisPoint>& points, int32_t a, int32_t b) {
  return std::count_if(points.begin() + a, points.begin() + b, [](const AnalysisPoint& p) { return p.model_locus != 0; });
}

// Entries of a vector that a transition runs through at once (64 kilobytes).
constexpr std::size_t transition_chunk = std::size_t{1} << 13;

// One meiosis recombining with fraction t between the vectors a and c that differ in it.
inline void butterfly(double& a, double& c, double t) {
  const double u = 1.0 - t;
  const double x = a;
  const double y = c;
  a = u * x + t * y;
  c = t * x + u * y;
}

// Meiosis b on the n entries of y (n a multiple of 2^(b + 1)).
void butterflies(double* y, std::size_t n, int32_t b, double t) {
  if (t == 0.0) return;
  const std::size_t step = std::size_t{1} << b;
  for (std::size_t i = 0; i < n; i += 2 * step)
    for (std::size_t j = i; j < i + step; ++j) butterfly(y[j], y[j + step], t);
}

// Meioses b and b + 1 together on the n entries of y (n a multiple of 2^(b + 2)): each entry
// meets b and then b + 1 as in two passes, in one pass over the memory.
void butterflies_of_two(double* y, std::size_t n, int32_t b, double t, double t2) {
  if (t == 0.0 || t2 == 0.0) {
    butterflies(y, n, b, t);
    butterflies(y, n, b + 1, t2);
    return;
  }
  const std::size_t step = std::size_t{1} << b;
  for (std::size_t i = 0; i < n; i += 4 * step) {
    for (std::size_t j = i; j < i + step; ++j) {
      double& a0 = y[j];
      double& a1 = y[j + step];
      double& a2 = y[j + 2 * step];
      double& a3 = y[j + 3 * step];
      butterfly(a0, a1, t);
      butterfly(a2, a3, t);
      butterfly(a0, a2, t2);
      butterfly(a1, a3, t2);
    }
  }
}

// Vector blocks of the genotype probabilities at one point: one below 2^14 vectors, where the
// pool would cost more than it saves, else 64 for the pool's workers.
int64_t emission_blocks(std::size_t size) { return size < (std::size_t{1} << 14) ? 1 : 64; }

}  // namespace

std::vector<AnalysisPoint> analysis_points() {
  std::vector<AnalysisPoint> points;
  for (int32_t l = 1; l <= cfg.model_loci; ++l) {
    const bool xlinked = sd.locus(cfg.model_locus(l)).chromosome_type == "X";
    const int32_t inner = l < cfg.model_loci && sd.interval_specific_points.allocated() ? sd.interval_specific_points(l) : 0;
    for (int32_t j = 0; j <= inner; ++j) {
      AnalysisPoint a;
      a.model_locus = j == 0 ? l : 0;
      a.xlinked = xlinked;
      points.push_back(a);
    }
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto p = static_cast<int64_t>(k + 1);
    AnalysisPoint& a = points[k];
    a.male = sd.map_distance(1, p);
    a.female = sd.map_distance(2, p);
    a.starts_chromosome = k == 0 || cfg.free_recombination == 1 || !(sd.map_chrom_name(p) == sd.map_chrom_name(p - 1)) ||
                          a.xlinked != points[k - 1].xlinked;
    if (a.starts_chromosome) continue;
    a.male_fraction = data_readers::fraction_of_morgans(a.male - points[k - 1].male);
    a.female_fraction = data_readers::fraction_of_morgans(a.female - points[k - 1].female);
  }
  return points;
}

int64_t InheritanceChain::vectors_needed(const std::vector<AnalysisPoint>& points) {
  int64_t most = 0;
  for (const auto& [a, b] : chromosomes(points)) {
    const int32_t s = stretch_of(b - a);
    most = std::max<int64_t>(most, (b - a + s - 1) / s + s + 1 + model_points(points, a, b));
  }
  return most;
}

void InheritanceChain::transition(double* x, double theta_father, double theta_mother) const {
  const InheritanceLayout& layout = *layout_;
  auto theta = [&](int32_t b) { return ((layout.father_bits >> b) & 1U) != 0 ? theta_father : theta_mother; };
  // The meioses below the chunk run chunk by chunk while the chunk stays in the cache, two at a
  // time; then each of the others, and each phase flip, runs over its pairs. Every entry meets the
  // meioses in the same order, so the result is that of one plain pass per meiosis.
  const std::size_t chunk = std::min(size_, transition_chunk);
  const int32_t low = std::min(layout.bits, static_cast<int32_t>(__builtin_ctzll(chunk)));
  const auto pieces = static_cast<int64_t>(size_ / chunk);
  for (int64_t piece = 0; piece < pieces; ++piece) {
    double* const y = x + static_cast<std::size_t>(piece) * chunk;
    int32_t b = 0;
    for (; b + 1 < low; b += 2) butterflies_of_two(y, chunk, b, theta(b), theta(b + 1));
    if (b < low) butterflies(y, chunk, b, theta(b));
  }
  int32_t b = low;
  for (; b + 1 < layout.bits; b += 2) butterflies_of_two(x, size_, b, theta(b), theta(b + 1));
  if (b < layout.bits) butterflies(x, size_, b, theta(b));
  for (const PhaseFlip& flip : layout.flips) {
    const double t = flip.male ? theta_father : theta_mother;
    if (t == 0.0 || flip.mask == 0) continue;
    // The pairs (w, w ^ mask) numbered by w without the mask's top bit, as the pairs of a meiosis.
    const int32_t top = 63 - __builtin_clzll(flip.mask);
    const std::size_t below = (std::size_t{1} << top) - 1;
    for (std::size_t q = 0; q < size_ / 2; ++q) {
      const std::size_t w = ((q >> top) << (top + 1)) | (q & below);
      butterfly(x[w], x[w ^ flip.mask], t);
    }
  }
}

bool InheritanceChain::emission(const AnalysisPoint& point, double* out) {
  if (point.model_locus == 0) return false;
  const LocusData& data = (*loci_)[static_cast<std::size_t>(point.model_locus - 1)];
  if (data.typed.empty()) return false;
  const int64_t blocks = emission_blocks(size_);
  threads::parallel_for(blocks, [&](int64_t block, int32_t worker) {
    workspaces_[static_cast<std::size_t>(worker)].vector_probabilities(*layout_, data, block, blocks, out);
  });
  return true;
}

double InheritanceChain::scale(double* x) const {
  double sum = 0.0;
  for (std::size_t v = 0; v < size_; ++v) sum += x[v];
  if (sum > 0.0)
    for (std::size_t v = 0; v < size_; ++v) x[v] /= sum;
  return sum;
}

ChainResult InheritanceChain::multipoint(int32_t a, int32_t b, const PosteriorSink& sink) {
  const std::vector<AnalysisPoint>& points = *points_;
  const int32_t s = stretch_of(b - a);
  const std::size_t checkpoints = static_cast<std::size_t>((b - a + s - 1) / s);
  const std::size_t us = static_cast<std::size_t>(s);
  double* const alpha = vec(checkpoints);
  double* const beta = vec(checkpoints + us);
  // The genotype probabilities of the points, computed once on the way forward and kept for the
  // way back: emitted(k) is null for a point without genotypes.
  std::size_t slot = checkpoints + us + 1;
  for (int32_t k = a; k < b; ++k) {
    double* const e = vec(slot);
    const bool has_data = emission(points[static_cast<std::size_t>(k)], e);
    emitted_[static_cast<std::size_t>(k - a)] = has_data ? e : nullptr;
    if (has_data) ++slot;
  }
  auto emitted = [this, a](int32_t k) { return emitted_[static_cast<std::size_t>(k - a)]; };
  auto step = [&points](int32_t k, double& father, double& mother) {
    father = points[static_cast<std::size_t>(k)].male_fraction;
    mother = points[static_cast<std::size_t>(k)].female_fraction;
  };
  ChainResult result;
  double father = 0.0;
  double mother = 0.0;

  std::fill(alpha, alpha + size_, 1.0 / static_cast<double>(size_));
  for (int32_t k = a; k < b; ++k) {
    if (k > a) {
      step(k, father, mother);
      transition(alpha, father, mother);
    }
    if (const double* e = emitted(k))
      for (std::size_t v = 0; v < size_; ++v) alpha[v] *= e[v];
    const double c = scale(alpha);
    if (!(c > 0.0)) {
      result.zero_likelihood = true;
      return result;
    }
    result.loglikelihood += std::log(c);
    if ((k - a) % s == 0) std::copy(alpha, alpha + size_, vec(static_cast<std::size_t>((k - a) / s)));
  }

  std::fill(beta, beta + size_, 1.0);
  for (auto stretch = static_cast<int32_t>(checkpoints) - 1; stretch >= 0; --stretch) {
    const int32_t start = a + stretch * s;
    const int32_t length = std::min(s, b - start);
    std::copy(vec(static_cast<std::size_t>(stretch)), vec(static_cast<std::size_t>(stretch)) + size_, alpha);
    for (int32_t j = 1; j < length; ++j) {
      double* const x = alpha + static_cast<std::size_t>(j) * size_;
      std::copy(x - size_, x, x);
      step(start + j, father, mother);
      transition(x, father, mother);
      if (const double* e = emitted(start + j))
        for (std::size_t v = 0; v < size_; ++v) x[v] *= e[v];
      scale(x);
    }
    for (int32_t j = length - 1; j >= 0; --j) {
      double* const x = alpha + static_cast<std::size_t>(j) * size_;
      for (std::size_t v = 0; v < size_; ++v) x[v] *= beta[v];
      const double total = halving_sum(x, size_);
      for (std::size_t v = 0; v < size_; ++v) x[v] /= total;
      const int32_t k = start + j;
      if (k == a) continue;
      if (const double* e = emitted(k))
        for (std::size_t v = 0; v < size_; ++v) beta[v] *= e[v];
      step(k, father, mother);
      transition(beta, father, mother);
      scale(beta);
    }
    sink(start, length, alpha);
  }
  return result;
}

ChainResult InheritanceChain::single_point(int32_t a, int32_t b, const PosteriorSink& sink) {
  const int32_t s = stretch_of(b - a);
  double* const batch = vec(0);
  ChainResult result;
  for (int32_t start = a; start < b; start += s) {
    const int32_t length = std::min(s, b - start);
    for (int32_t j = 0; j < length; ++j) {
      double* const x = batch + static_cast<std::size_t>(j) * size_;
      if (!emission((*points_)[static_cast<std::size_t>(start + j)], x)) {
        std::fill(x, x + size_, 1.0 / static_cast<double>(size_));
        continue;
      }
      const double total = halving_sum(x, size_);
      if (!(total > 0.0)) {
        result.zero_likelihood = true;
        return result;
      }
      result.loglikelihood += std::log(total / static_cast<double>(size_));
      for (std::size_t v = 0; v < size_; ++v) x[v] /= total;
    }
    sink(start, length, batch);
  }
  return result;
}

ChainResult InheritanceChain::run(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points,
                                  const std::vector<LocusData>& loci, Conditioning conditioning,
                                  const PosteriorSink& sink) {
  layout_ = &layout;
  points_ = &points;
  loci_ = &loci;
  size_ = std::size_t{1} << layout.bits;
  store_ = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(vectors_needed(points)) * size_);
  emitted_.resize(points.size());
  int32_t alleles = 1;
  int32_t typed = 0;
  for (const LocusData& d : loci) {
    alleles = std::max(alleles, d.alleles);
    typed = std::max(typed, static_cast<int32_t>(d.typed.size()));
  }
  workspaces_.resize(static_cast<std::size_t>(threads::workers_for(emission_blocks(size_))));
  for (EmissionWorkspace& w : workspaces_) w.size_for(layout, alleles, typed);

  ChainResult total;
  for (const auto& [a, b] : chromosomes(points)) {
    const ChainResult r = conditioning == Conditioning::multipoint ? multipoint(a, b, sink) : single_point(a, b, sink);
    if (r.zero_likelihood) return r;
    total.loglikelihood += r.loglikelihood;
  }
  return total;
}

}  // namespace parlix::descent_graph_method
