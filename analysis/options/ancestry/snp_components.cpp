#include "options/ancestry/snp_components.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "options/ancestry/ancestry_components.h"
#include "options/ancestry/column_products.h"
#include "options/ancestry/gram_accumulator.h"
#include "options/ancestry/leading_eigenpairs.h"
#include "options/ancestry/snp_allele_copies.h"

namespace parlix::ancestry_option {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// Columns decoded per block: long enough that the tiles of the Gram matrix are loaded and stored
// once per 512 columns, short enough for the tile loop's caches.
constexpr Index kBlockColumns = 512;
// Columns of a block decoded by one task.
constexpr Index kDecodeColumns = 16;
// Columns of the second pass per task: 64 decoded columns of 2,000 persons fill 1 MB.
constexpr Index kSignColumns = 64;

Index chunks(Index columns, Index per_chunk) { return (columns + per_chunk - 1) / per_chunk; }

}  // namespace

SnpColumnDecoder::SnpColumnDecoder() {
  for (int32_t i = 1; i <= cfg.people; ++i) {
    if (sd.person(i).typed_at_snps == 1)
      slot_rows_.push_back(i - 1);
    else
      untyped_rows_.push_back(i - 1);
  }
  kinds_.assign(slot_rows_.size(), 3);
}

void SnpColumnDecoder::decode(int32_t snp, double* out) {
  const double p = sd.snp_locus(snp).allele1_frequency;
  const double v = p * (1.0 - p);
  if (v <= 0.0) {
    std::fill_n(out, cfg.people, 0.0);
    return;
  }
  snp_allele_copies(snp, kinds_);
  // Counted by comparisons rather than by indexing, so that the loop runs on vectors.
  std::array<int64_t, 4> tally{0, 0, 0, 0};
  for (const uint8_t kind : kinds_) {
    tally[1] += kind == 1;
    tally[2] += kind == 2;
    tally[3] += kind == 3;
  }
  tally[0] = static_cast<int64_t>(kinds_.size()) - tally[1] - tally[2] - tally[3];
  tally[3] += static_cast<int64_t>(untyped_rows_.size());
  const std::array<double, 4> count{0.0, 1.0, 2.0, 2.0 * (1.0 - p)};
  double sum = 0.0;
  for (std::size_t k = 0; k < 4; ++k) sum += count[k] * static_cast<double>(tally[k]);
  const double mean = sum / cfg.people;
  const double scale = std::sqrt(2.0 * cfg.people * v);
  std::array<double, 4> value{};
  for (std::size_t k = 0; k < 4; ++k) value[k] = (count[k] - mean) / scale;
  if (untyped_rows_.empty()) {  // slot s is row s
    for (std::size_t s = 0; s < kinds_.size(); ++s) out[s] = value[kinds_[s]];
    return;
  }
  for (std::size_t s = 0; s < kinds_.size(); ++s) out[slot_rows_[s]] = value[kinds_[s]];
  for (const Index row : untyped_rows_) out[row] = value[3];
}

MatrixXd snp_component_scores(const MarkerRanking& ranking, int32_t n, int32_t components) {
  const Index people = cfg.people;
  const auto marker = [&](Index e) { return ranking.marker(static_cast<std::size_t>(e)); };
  if (n <= people) return component_scores(standardised_markers(ranking, n), components);

  // One decoder per thread, with a column to decode into (the Gram pass) or a chunk of columns
  // (the second pass).
  struct Workspace {
    SnpColumnDecoder decoder;
    MatrixXd columns;
    MatrixXd products;
  };
  const Index block_width = std::min<Index>(kBlockColumns, n);
  std::vector<Workspace> spaces(static_cast<std::size_t>(
      threads::workers_for(std::max(chunks(block_width, kDecodeColumns), chunks(n, kSignColumns)))));
  // Each column decoded by one thread and copied into the accumulator's panels while it is still in
  // that thread's first-level cache; the accumulator lives until the eigenpairs are found.
  const Eigenpairs leading = [&] {
    GramAccumulator gram(people);
    for (Index first = 0; first < n; first += block_width) {
      const Index width = std::min<Index>(block_width, n - first);
      gram.start_block(width);
      threads::parallel_for(chunks(width, kDecodeColumns), [&](int64_t chunk, int32_t worker) {
        Workspace& space = spaces[static_cast<std::size_t>(worker)];
        space.columns.resize(people, 1);
        for (Index e = chunk * kDecodeColumns; e < std::min<Index>(width, (chunk + 1) * kDecodeColumns); ++e) {
          space.decoder.decode(marker(first + e), space.columns.data());
          gram.set_column(e, space.columns.data());
        }
      });
      gram.finish_block();
    }
    if (people <= kFullSolverOrder) return leading_eigenpairs(gram.matrix(), components);
    return tridiagonal_eigenpairs(people, [&gram](const double* x, VectorXd& y) { gram.product(x, y); }, components);
  }();
  const MatrixXd& u = leading.vectors;
  VectorXd sigma(components);
  for (Index q = 0; q < components; ++q) sigma(q) = std::sqrt(std::max(leading.values(q), 0.0));

  // The first entry of largest magnitude of each v_q = x'u_q / s_q: per chunk of columns, then
  // over the chunks in their order.
  const Index sign_chunks = chunks(n, kSignColumns);
  MatrixXd chunk_largest = MatrixXd::Zero(components, sign_chunks);
  threads::parallel_for(sign_chunks, [&](int64_t chunk, int32_t worker) {
    Workspace& space = spaces[static_cast<std::size_t>(worker)];
    const Index first = chunk * kSignColumns;
    const Index width = std::min<Index>(kSignColumns, n - first);
    space.columns.resize(people, kSignColumns);
    for (Index e = 0; e < width; ++e) space.decoder.decode(marker(first + e), space.columns.col(e).data());
    column_products(space.columns, width, u, space.products);
    for (Index q = 0; q < components; ++q) {
      if (sigma(q) <= 0.0) continue;
      double& largest = chunk_largest(q, chunk);
      for (Index j = 0; j < width; ++j) {
        const double entry = space.products(j, q) / sigma(q);
        if (std::abs(entry) > std::abs(largest)) largest = entry;
      }
    }
  });
  VectorXd largest = VectorXd::Zero(components);
  for (Index chunk = 0; chunk < sign_chunks; ++chunk)
    for (Index q = 0; q < components; ++q)
      if (std::abs(chunk_largest(q, chunk)) > std::abs(largest(q))) largest(q) = chunk_largest(q, chunk);
  MatrixXd scores(people, components);
  for (Index q = 0; q < components; ++q) {
    if (sigma(q) <= 0.0) {
      scores.col(q).setZero();  // x v = 0 for every v of a zero singular value
      continue;
    }
    scores.col(q) = (largest(q) < 0.0 ? -sigma(q) : sigma(q)) * u.col(q);
  }
  return scores;
}

}  // namespace parlix::ancestry_option
