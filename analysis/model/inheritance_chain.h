// The hidden Markov chain of a pedigree's inheritance vectors along the analysis points of the
// map, and the posterior of the vector at every point.
//
// A chromosome's first point starts from the uniform distribution over the reduced vectors.
// Between neighbouring points every meiosis recombines independently with the recombination
// fraction of the distance d between the points on the map of the parent's sex (map_distance(1, .)
// for a father, (2, .) for a mother) by the run's map function: Kosambi 0.5 tanh(2d) when
// map_distance_units names the Kosambi map, else Haldane 0.5 (1 - exp(-2d)). A new chromosome, or a
// change between X-linked and autosomal loci, starts again from the uniform distribution; under
// free_recombination so does every point (the loci are unlinked). Model-locus points
// multiply in the probability of the pedigree's genotypes there; points inside an interval carry
// no data of their own. The transition is applied bit by bit (O(bits 2^bits)), with one more
// step per founder whose phase was reduced away: the class of w is reached from v through every
// phase flip f of those founders, T~(v -> w) = sum over f of T(v -> f(w)).
//
// Multipoint conditioning runs forward-backward with per-point scaling. The probability of the
// genotypes at a model-locus point under every vector is computed once (by the founder-allele
// graphs of marker_emission, the vectors split in blocks over the pool's workers) and kept for the
// way back; from 2^16 vectors the transitions, products, sums and copies run in pieces on the
// workers too, every entry meeting the same operations whatever the thread count, and the scaling
// sum of a point adds its pieces' sums in order (vector_pieces); of the
// forward vectors only those at every s-th point (s about the square root of the chromosome's
// points) are kept, and each stretch of s points is recomputed from its checkpoint
// on the way back. Single-point conditioning takes each model-locus point with its own
// genotypes only and leaves the other points uniform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/inheritance_layout.h"
#include "model/marker_emission.h"

namespace parlix::descent_graph_method {

struct AnalysisPoint {
  int32_t model_locus = 0;  // 1..model_loci; 0 for a point inside an interval
  double male = 0.0;        // positions in Morgans
  double female = 0.0;
  double male_fraction = 0.5;  // recombination fractions from the point before (0.5 at a start)
  double female_fraction = 0.5;
  bool starts_chromosome = false;
  bool xlinked = false;
};

// The analysis points of the run in map order (the map points): each model locus of map_order
// followed by the points of the interval behind it (interval_specific_points), with
// map_distance, map_chrom_name, the map function of map_distance_units and free_recombination.
std::vector<AnalysisPoint> analysis_points();

enum class Conditioning { single_point, multipoint };

// The posteriors of points first .. first + count - 1 (0-based) of one chromosome, each a vector
// of 2^bits probabilities summing to 1, stored one after the other.
using PosteriorSink = std::function<void(int32_t first, int32_t count, const double* posteriors)>;

struct ChainResult {
  bool zero_likelihood = false;
  double loglikelihood = 0.0;  // natural log of the probability of the genotypes, summed over the chromosomes
};

// The pieces that work over the vectors of a pedigree of `size` vectors is split into for the
// pool's workers: one below 2^16 vectors, where the pool would cost more than it saves, else
// max_vector_pieces. They depend on the size alone, so a sum joined piece by piece in order comes
// out the same for every thread count.
inline constexpr int64_t max_vector_pieces = 32;
inline int64_t vector_pieces(int64_t size) { return size < (int64_t{1} << 16) ? 1 : max_vector_pieces; }

class InheritanceChain {
 public:
  // The vectors of 2^bits doubles that a run over the points keeps at once.
  static int64_t vectors_needed(const std::vector<AnalysisPoint>& points);

  // Runs the chain; `loci` holds the data of model loci 1..model_loci (element l - 1). Stops at the
  // first point where the probability of the data is 0. May throw std::bad_alloc.
  ChainResult run(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points,
                  const std::vector<LocusData>& loci, Conditioning conditioning, const PosteriorSink& sink);

 private:
  void transition(double* x, double theta_father, double theta_mother) const;
  bool emission(const AnalysisPoint& point, double* out);
  // x *= y entry by entry when y is given, then x /= the sum of x's entries when it is positive;
  // returns the sum (each piece's entries in order, the pieces' sums in order).
  double scale(double* x, const double* y = nullptr) const;
  void multiply(double* x, const double* y) const;  // x *= y entry by entry
  void divide(double* x, double d) const;           // x /= d entry by entry
  void copy(const double* from, double* to) const;
  double total(double* x, const double* y) const;   // x *= y, then the sum by halves of x's entries
  ChainResult multipoint(int32_t a, int32_t b, const PosteriorSink& sink);
  ChainResult single_point(int32_t a, int32_t b, const PosteriorSink& sink);
  double* vec(std::size_t k) { return store_.get() + k * size_; }
  struct StoreRelease {
    void operator()(double* p) const;
  };

  const InheritanceLayout* layout_ = nullptr;
  const std::vector<AnalysisPoint>* points_ = nullptr;
  const std::vector<LocusData>* loci_ = nullptr;
  std::size_t size_ = 0;
  // Checkpoints, a stretch of vectors, one more, the genotype probabilities; left unset, as every
  // vector is written before it is read.
  std::unique_ptr<double[], StoreRelease> store_;
  std::vector<const double*> emitted_;     // per point of the chromosome: its genotype probabilities, or null
  std::vector<EmissionWorkspace> workspaces_;  // one per worker of the pool
};

}  // namespace parlix::descent_graph_method
