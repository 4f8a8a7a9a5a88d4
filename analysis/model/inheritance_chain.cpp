#include "model/inheritance_chain.h"

#include <algorithm>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"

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
    a.starts_chromosome = k == 0 || !(sd.map_chrom_name(p) == sd.map_chrom_name(p - 1)) || a.xlinked != points[k - 1].xlinked;
  }
  return points;
}

double haldane(double morgans) { return 0.5 * (1.0 - std::exp(-2.0 * std::fabs(morgans))); }

int64_t InheritanceChain::vectors_needed(const std::vector<AnalysisPoint>& points) {
  int64_t most = 0;
  for (const auto& [a, b] : chromosomes(points)) {
    const int32_t s = stretch_of(b - a);
    most = std::max<int64_t>(most, (b - a + s - 1) / s + 2 * int64_t{s} + 1);
  }
  return most;
}

void InheritanceChain::transition(double* x, double theta_father, double theta_mother) const {
  const InheritanceLayout& layout = *layout_;
  for (int32_t b = 0; b < layout.bits; ++b) {
    const double t = ((layout.father_bits >> b) & 1U) != 0 ? theta_father : theta_mother;
    if (t == 0.0) continue;
    const double u = 1.0 - t;
    const std::size_t step = std::size_t{1} << b;
    for (std::size_t i = 0; i < size_; i += 2 * step) {
      for (std::size_t j = i; j < i + step; ++j) {
        const double a = x[j];
        const double c = x[j + step];
        x[j] = u * a + t * c;
        x[j + step] = t * a + u * c;
      }
    }
  }
  for (const PhaseFlip& flip : layout.flips) {
    const double t = flip.male ? theta_father : theta_mother;
    if (t == 0.0 || flip.mask == 0) continue;
    const double u = 1.0 - t;
    const uint64_t top = uint64_t{1} << (63 - __builtin_clzll(flip.mask));
    for (std::size_t w = 0; w < size_; ++w) {
      if ((w & top) != 0) continue;
      const std::size_t w2 = w ^ flip.mask;
      const double a = x[w];
      const double c = x[w2];
      x[w] = u * a + t * c;
      x[w2] = t * a + u * c;
    }
  }
}

bool InheritanceChain::emission(const AnalysisPoint& point, double* out) {
  if (point.model_locus == 0) return false;
  const LocusData& data = (*loci_)[static_cast<std::size_t>(point.model_locus - 1)];
  if (data.typed.empty()) return false;
  for (std::size_t v = 0; v < size_; ++v) {
    assign_labels(*layout_, v, data.xlinked, maternal_.data(), paternal_.data());
    out[v] = workspace_.probability(data, maternal_.data(), paternal_.data());
  }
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
  double* const emitted = vec(checkpoints + us);
  double* const beta = vec(checkpoints + 2 * us);
  auto step = [&points](int32_t k, double& father, double& mother) {
    father = haldane(points[static_cast<std::size_t>(k)].male - points[static_cast<std::size_t>(k - 1)].male);
    mother = haldane(points[static_cast<std::size_t>(k)].female - points[static_cast<std::size_t>(k - 1)].female);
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
    if (emission(points[static_cast<std::size_t>(k)], emitted))
      for (std::size_t v = 0; v < size_; ++v) alpha[v] *= emitted[v];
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
    has_emission_[0] = emission(points[static_cast<std::size_t>(start)], emitted);
    for (int32_t j = 1; j < length; ++j) {
      double* const x = alpha + static_cast<std::size_t>(j) * size_;
      double* const e = emitted + static_cast<std::size_t>(j) * size_;
      std::copy(x - size_, x, x);
      step(start + j, father, mother);
      transition(x, father, mother);
      has_emission_[static_cast<std::size_t>(j)] = emission(points[static_cast<std::size_t>(start + j)], e);
      if (has_emission_[static_cast<std::size_t>(j)])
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
      if (has_emission_[static_cast<std::size_t>(j)]) {
        const double* const e = emitted + static_cast<std::size_t>(j) * size_;
        for (std::size_t v = 0; v < size_; ++v) beta[v] *= e[v];
      }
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
  store_.resize(static_cast<std::size_t>(vectors_needed(points)) * size_);
  has_emission_.resize(static_cast<std::size_t>(vectors_needed(points)));
  maternal_.resize(layout.members.size());
  paternal_.resize(layout.members.size());
  int32_t alleles = 1;
  int32_t typed = 0;
  for (const LocusData& d : loci) {
    alleles = std::max(alleles, d.alleles);
    typed = std::max(typed, static_cast<int32_t>(d.typed.size()));
  }
  workspace_.size_for(layout, alleles, typed);

  ChainResult total;
  for (const auto& [a, b] : chromosomes(points)) {
    const ChainResult r = conditioning == Conditioning::multipoint ? multipoint(a, b, sink) : single_point(a, b, sink);
    if (r.zero_likelihood) return r;
    total.loglikelihood += r.loglikelihood;
  }
  return total;
}

}  // namespace parlix::descent_graph_method
