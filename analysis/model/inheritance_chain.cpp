#include "model/inheritance_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

#include "host/core/constants.h"
#include "host/core/huge_pages.h"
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

// Entries of a vector of `size` that a transition runs through at once, so that only the meioses
// above them pass over the whole vector in memory: a sixteenth of the vector, for the pool's
// workers to share, but from 64 to 512 kilobytes (within a core's second-level cache).
std::size_t transition_chunk(std::size_t size) {
  return std::min(size, std::clamp(size / 16, std::size_t{1} << 13, std::size_t{1} << 16));
}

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

// Meioses b and b + 1 on the quadruple j, j + 2^b, j + 2^(b+1), j + 3 2^b (step = 2^b).
inline void quadruple(double* y, std::size_t j, std::size_t step, double t, double t2) {
  double& a0 = y[j];
  double& a1 = y[j + step];
  double& a2 = y[j + 2 * step];
  double& a3 = y[j + 3 * step];
  butterfly(a0, a1, t);
  butterfly(a2, a3, t);
  butterfly(a0, a2, t2);
  butterfly(a1, a3, t2);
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
    for (std::size_t j = i; j < i + step; ++j) quadruple(y, j, step, t, t2);
  }
}

// Meioses b and b + 1 on the quadruples q0 .. q1 - 1 of a vector (quadruple q: the entries j,
// j + 2^b, j + 2^(b+1), j + 3 2^b with j = q's bits below b, and its bits from b on shifted up by two).
void butterflies_of_two(double* y, int32_t b, double t, double t2, std::size_t q0, std::size_t q1) {
  const std::size_t step = std::size_t{1} << b;
  for (std::size_t q = q0; q < q1;) {
    const std::size_t i = ((q >> b) << (b + 2)) + (q & (step - 1));
    const std::size_t run = std::min(q1 - q, step - (q & (step - 1)));
    for (std::size_t j = i; j < i + run; ++j) quadruple(y, j, step, t, t2);
    q += run;
  }
}

// The pairs (w, w ^ mask) for q = q0 .. q1 - 1, w being q with a 0 put in at the mask's top bit.
// Along a run of q aligned to the mask's lowest bit both w and w ^ mask step by one.
void flip_pairs(double* y, uint64_t mask, double t, std::size_t q0, std::size_t q1) {
  const int32_t top = 63 - __builtin_clzll(mask);
  const std::size_t below = (std::size_t{1} << top) - 1;
  const std::size_t run = std::size_t{1} << __builtin_ctzll(mask);
  for (std::size_t q = q0; q < q1;) {
    const std::size_t w = ((q >> top) << (top + 1)) | (q & below);
    const std::size_t n = std::min(q1 - q, run - (q & (run - 1)));
    double* const a = y + w;
    double* const c = y + (w ^ mask);
    for (std::size_t r = 0; r < n; ++r) butterfly(a[r], c[r], t);
    q += n;
  }
}

// Vector blocks of the genotype probabilities at one point: one below 2^14 vectors, where the
// pool would cost more than it saves, else 64 for the pool's workers.
int64_t emission_blocks(std::size_t size) { return size < (std::size_t{1} << 14) ? 1 : 64; }

// Tasks of the element-wise work, the sums and the transition passes over a vector of `size`
// entries: its pieces (vector_pieces). Every entry sees the same operations whatever the split, and
// sums are joined piece by piece in order, so the results do not depend on the thread count.
int64_t vector_tasks(std::size_t size) { return vector_pieces(static_cast<int64_t>(size)); }

// Runs piece(begin, end) on each of the vector_tasks(n) equal pieces of [0, n) on the pool, and
// leaves piece p's value in part[p]; returns the number of pieces.
template <class Piece>
std::size_t over_pieces(std::size_t n, std::array<double, max_vector_pieces>& part, const Piece& piece) {
  const auto tasks = static_cast<std::size_t>(vector_tasks(n));
  if (tasks == 1) {
    part[0] = piece(std::size_t{0}, n);
    return 1;
  }
  const std::size_t per = n / tasks;
  threads::parallel_for(static_cast<int64_t>(tasks), [&](int64_t task, int32_t) {
    const std::size_t begin = static_cast<std::size_t>(task) * per;
    part[static_cast<std::size_t>(task)] = piece(begin, begin + per);
  });
  return tasks;
}

// Runs body(begin, end) over [0, n) split in `tasks` ranges on the pool.
template <class Body>
void over_ranges(std::size_t n, int64_t tasks, const Body& body) {
  if (tasks <= 1) {
    body(std::size_t{0}, n);
    return;
  }
  const std::size_t per = (n + static_cast<std::size_t>(tasks) - 1) / static_cast<std::size_t>(tasks);
  threads::parallel_for(tasks, [&](int64_t task, int32_t) {
    const std::size_t begin = std::min(n, static_cast<std::size_t>(task) * per);
    body(begin, std::min(n, begin + per));
  });
}

// The store of `doubles` values. From 2 MiB on it starts at a huge-page boundary and asks for huge
// pages: a large pedigree's store runs to hundreds of megabytes, and its first touch would otherwise
// fault once per small page, which costs more than the arithmetic of a point.
double* allocate_store(std::size_t doubles) {
  constexpr std::size_t huge_page = std::size_t{1} << 21;
  std::size_t bytes = std::max<std::size_t>(doubles, 1) * sizeof(double);
  const bool huge = bytes >= huge_page;
  if (huge) bytes = (bytes + huge_page - 1) / huge_page * huge_page;
  void* p = std::aligned_alloc(huge ? huge_page : alignof(std::max_align_t), huge ? bytes : (bytes + 15) / 16 * 16);
  if (p == nullptr) throw std::bad_alloc();
  if (huge) advise_huge_pages(p, bytes);
  return static_cast<double*>(p);
}

}  // namespace

void InheritanceChain::StoreRelease::operator()(double* p) const { std::free(p); }

std::vector<AnalysisPoint> analysis_points() {
  std::vector<AnalysisPoint> points;
  for (int32_t i = 1; i <= cfg.model_loci; ++i) {
    const int32_t l = sd.map_order(i);
    const bool xlinked = sd.locus(cfg.model_locus(l)).chromosome_type == "X";
    const int32_t inner = i < cfg.model_loci ? sd.interval_specific_points(i) : 0;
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
  // meioses in the same order, so the result is that of one plain pass per meiosis. Chunks,
  // quadruples and pairs are split over the pool's workers for large vectors.
  const std::size_t chunk = transition_chunk(size_);
  const int32_t low = std::min(layout.bits, static_cast<int32_t>(__builtin_ctzll(chunk)));
  const int64_t tasks = vector_tasks(size_);
  const std::size_t pieces = size_ / chunk;
  over_ranges(pieces, std::min<int64_t>(tasks, static_cast<int64_t>(pieces)), [&](std::size_t p0, std::size_t p1) {
    for (std::size_t piece = p0; piece < p1; ++piece) {
      double* const y = x + piece * chunk;
      int32_t b = 0;
      for (; b + 1 < low; b += 2) butterflies_of_two(y, chunk, b, theta(b), theta(b + 1));
      if (b < low) butterflies(y, chunk, b, theta(b));
    }
  });
  // The pairs of one meiosis (a mask of one bit) or of one phase flip.
  auto pairs = [&](uint64_t mask, double t) {
    if (t == 0.0 || mask == 0) return;
    over_ranges(size_ / 2, tasks, [&](std::size_t q0, std::size_t q1) { flip_pairs(x, mask, t, q0, q1); });
  };
  int32_t b = low;
  for (; b + 1 < layout.bits; b += 2) {
    const double t = theta(b);
    const double t2 = theta(b + 1);
    if (t == 0.0 || t2 == 0.0) {
      pairs(uint64_t{1} << b, t);
      pairs(uint64_t{1} << (b + 1), t2);
      continue;
    }
    over_ranges(size_ / 4, tasks, [&](std::size_t q0, std::size_t q1) { butterflies_of_two(x, b, t, t2, q0, q1); });
  }
  if (b < layout.bits) pairs(uint64_t{1} << b, theta(b));
  for (const PhaseFlip& flip : layout.flips) pairs(flip.mask, flip.male ? theta_father : theta_mother);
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

double InheritanceChain::scale(double* x, const double* y) const {
  // Each piece is multiplied and summed from its first entry to its last in one pass; the pieces'
  // sums are then added in order.
  std::array<double, max_vector_pieces> part;
  const std::size_t pieces = over_pieces(size_, part, [&](std::size_t v0, std::size_t v1) {
    double sum = 0.0;
    if (y == nullptr) {
      for (std::size_t v = v0; v < v1; ++v) sum += x[v];
      return sum;
    }
    for (std::size_t v = v0; v < v1; ++v) {
      x[v] *= y[v];
      sum += x[v];
    }
    return sum;
  });
  double sum = part[0];
  for (std::size_t p = 1; p < pieces; ++p) sum += part[p];
  if (sum > 0.0) divide(x, sum);
  return sum;
}

void InheritanceChain::multiply(double* x, const double* y) const {
  over_ranges(size_, vector_tasks(size_), [&](std::size_t v0, std::size_t v1) {
    for (std::size_t v = v0; v < v1; ++v) x[v] *= y[v];
  });
}

void InheritanceChain::copy(const double* from, double* to) const {
  over_ranges(size_, vector_tasks(size_), [&](std::size_t v0, std::size_t v1) { std::copy(from + v0, from + v1, to + v0); });
}

void InheritanceChain::divide(double* x, double d) const {
  over_ranges(size_, vector_tasks(size_), [&](std::size_t v0, std::size_t v1) {
    for (std::size_t v = v0; v < v1; ++v) x[v] /= d;
  });
}

double InheritanceChain::total(double* x, const double* y) const {
  // Equal pieces of a power of two, each multiplied and then summed by halves, and joined by
  // halves: the sum by halves of the whole product.
  std::array<double, max_vector_pieces> part;
  const std::size_t pieces = over_pieces(size_, part, [&](std::size_t v0, std::size_t v1) {
    for (std::size_t v = v0; v < v1; ++v) x[v] *= y[v];
    return halving_sum(x + v0, v1 - v0);
  });
  return halving_sum(part.data(), pieces);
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
    const double c = scale(alpha, emitted(k));
    if (!(c > 0.0)) {
      result.zero_likelihood = true;
      return result;
    }
    result.loglikelihood += std::log(c);
    if ((k - a) % s == 0) copy(alpha, vec(static_cast<std::size_t>((k - a) / s)));
  }

  std::fill(beta, beta + size_, 1.0);
  for (auto stretch = static_cast<int32_t>(checkpoints) - 1; stretch >= 0; --stretch) {
    const int32_t start = a + stretch * s;
    const int32_t length = std::min(s, b - start);
    copy(vec(static_cast<std::size_t>(stretch)), alpha);
    for (int32_t j = 1; j < length; ++j) {
      double* const x = alpha + static_cast<std::size_t>(j) * size_;
      copy(x - size_, x);
      step(start + j, father, mother);
      transition(x, father, mother);
      scale(x, emitted(start + j));
    }
    for (int32_t j = length - 1; j >= 0; --j) {
      double* const x = alpha + static_cast<std::size_t>(j) * size_;
      divide(x, total(x, beta));
      const int32_t k = start + j;
      if (k == a) continue;
      if (const double* e = emitted(k)) multiply(beta, e);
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
  store_.reset();
  store_.reset(allocate_store(static_cast<std::size_t>(vectors_needed(points)) * size_));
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
