/*
 * Scores how much the affected or measured members of a pedigree share founder alleles under each
 * inheritance vector, and averages those scores over posterior probabilities. sharing_data picks
 * the members, and standardized_statistics turns them into a matrix with a row per vector and a
 * column per statistic. SharingMeans takes such matrices in start, then multiplies them by
 * stretches of posteriors in add; at reads the finished sums. A sorted column can be condensed
 * into its distinct values and their cumulative probabilities.
 */
#include "model/sharing_statistics.h"

#include <cmath>

#include "host/core/constants.h"
#include "host/core/thread_pool.h"
#include "host/core/structures.h"

namespace parlix::descent_graph_method {
namespace {

// all_affected overrides the status test; without it, an affected_number of 0 or less leaves
// nobody affected. Otherwise either of the two designators counts.
bool is_affected(const person_type& who) {
  if (cfg.all_affected != 0) return true;
  if (cfg.affected_number <= 0) return false;
  const FixedText<10>& status = who.phenotype(cfg.affected_number);
  return status == cfg.affected_designator(1) || status == cfg.affected_designator(2);
}

// Founder alleles shared by two members: the common part of {a, b} and {c, d}.
int32_t shared_alleles(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Both pairings are tried because the order of a member's two labels carries no meaning.
  // Repeated labels count by multiplicity: {3,3} with {3,3} gives 2, but {3,3} with {3,5} gives 1.
  if ((a == c && b == d) || (a == d && b == c)) return 2;
  return a == c || a == d || b == c || b == d ? 1 : 0;
}

// The sum, over the choices of one allele of each affected member from `k` on, of the product of
// (count of the chosen label + 1) as each choice is added to `count`.
double all_choices(const std::vector<int32_t>& affected, std::size_t k, const int16_t* maternal, const int16_t* paternal,
                   std::vector<int32_t>& count) {
  if (k == affected.size()) return 1.0;
  const auto u = static_cast<std::size_t>(affected[k]);
  double sum = 0.0;
  for (const int16_t label : {maternal[u], paternal[u]}) {
    // The running factor builds the factorials: a label chosen three times contributes 1·2·3 = 3!.
    // The decrement after the recursive call restores count for the next choice, so the caller
    // gets its array back unchanged. A member with two equal labels is still visited twice, which
    // keeps the number of choices at 2 per member, and the work doubles with each affected member.
    int32_t& c = count[static_cast<std::size_t>(label)];
    ++c;
    sum += c * all_choices(affected, k + 1, maternal, paternal, count);
    --c;
  }
  return sum;
}

}  // namespace

SharingData sharing_data(const InheritanceLayout& layout, const PedigreeView& pedigree) {
  SharingData data;
  const auto members = layout.members.size();
  std::vector<bool> affected(members, false);
  std::vector<bool> measured(members, false);
  std::vector<double> value(members, 0.0);
  const int32_t variable =
      cfg.quantitative_traits >= 1 && sd.quantitative_trait.allocated() ? sd.quantitative_trait(1).variable : 0;
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    // Several persons, such as MZ twins, can map to one member, so a status or value found for one
    // of them stands for the member and is entered once.
    const auto u = static_cast<std::size_t>(layout.member_of[static_cast<std::size_t>(i - pedigree.first_person)]);
    const person_type& who = sd.person(i);
    if (is_affected(who)) affected[u] = true;
    if (variable > 0 && !measured[u] && who.variable_value(variable) < cfg.absent) {
      measured[u] = true;
      value[u] = who.variable_value(variable);
    }
  }
  for (std::size_t u = 0; u < members; ++u) {
    if (affected[u]) data.affected.push_back(static_cast<int32_t>(u));
    if (measured[u]) {
      data.measured.push_back(static_cast<int32_t>(u));
      data.trait.push_back(value[u]);
    }
  }
  return data;
}

Eigen::MatrixXd standardized_statistics(const InheritanceLayout& layout, const SharingData& data,
                                        const std::vector<int32_t>& numbers, bool xlinked) {
  const int64_t size = int64_t{1} << layout.bits;
  const auto stats = static_cast<Eigen::Index>(numbers.size());
  Eigen::MatrixXd z(size, stats);
  const std::vector<int32_t>& a = data.affected;
  // One over the 2^m allele choices of m affected members, which turns the sum of all_choices into
  // a mean. With no affected members both factors are 1, a constant column that later becomes 0.
  const double choices = std::ldexp(1.0, -static_cast<int>(a.size()));
  // Blocks of vectors on the pool's workers from 2^14 vectors on; each vector's row is its own.
  const int64_t blocks = size < (int64_t{1} << 14) ? 1 : 64;
  // The block length is exact because both numbers are powers of 2: 2^14 vectors in 64 blocks give
  // 256 each. The label and count arrays are local to a block, so workers share only z, in
  // separate rows.
  threads::parallel_for(blocks, [&](int64_t block, int32_t) {
    std::vector<int16_t> maternal(layout.members.size());
    std::vector<int16_t> paternal(layout.members.size());
    std::vector<int32_t> count(static_cast<std::size_t>(2 * layout.founders), 0);
    for (int64_t v = block * (size / blocks); v < (block + 1) * (size / blocks); ++v) {
      assign_labels(layout, static_cast<uint64_t>(v), xlinked, maternal.data(), paternal.data());
      auto ibd = [&](int32_t i, int32_t j) {
        return shared_alleles(maternal[static_cast<std::size_t>(i)], paternal[static_cast<std::size_t>(i)],
                              maternal[static_cast<std::size_t>(j)], paternal[static_cast<std::size_t>(j)]);
      };
      int32_t two = 0;
      int32_t some = 0;
      int32_t alleles = 0;
      for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
          const int32_t s = ibd(a[i], a[j]);
          two += s == 2;
          some += s >= 1;
          alleles += s;
        }
      for (Eigen::Index c = 0; c < stats; ++c) {
        double s = 0.0;
        switch (numbers[static_cast<std::size_t>(c)]) {
          case q_npl:
            for (std::size_t i = 0; i < data.measured.size(); ++i)
              for (std::size_t j = 0; j < i; ++j) s += data.trait[i] * data.trait[j] * ibd(data.measured[i], data.measured[j]);
            break;
          case recessive_pairs: s = two; break;
          case additive_pairs: s = alleles; break;
          case additive_all: s = choices * all_choices(a, 0, maternal.data(), paternal.data(), count); break;
          case dominant_pairs: s = some; break;
          default: break;
        }
        z(v, c) = s;
      }
    }
  });
  // The expectation of Q-NPL's IBD drops out here: it shifts every value alike. With blocks on the
  // workers, each column on a worker of its own.
  auto standardize = [&](Eigen::Index c) {
    auto column = z.col(c);
    // A constant column has no spread, so it is set to 0 here before the division by the standard
    // deviation.
    if (column.minCoeff() == column.maxCoeff()) {
      column.setZero();
      return;
    }
    const double mean = column.mean();
    column.array() -= mean;
    // The divisor is size, not size - 1, because the rows are the whole uniform distribution and
    // not a sample. Values 0, 0, 1, 1 have mean 0.5 and SD 0.5, and become -1, -1, 1, 1.
    const double sd = std::sqrt(column.squaredNorm() / static_cast<double>(size));
    column /= sd;
  };
  if (blocks > 1) {
    threads::parallel_for(stats, [&](int64_t c, int32_t) { standardize(static_cast<Eigen::Index>(c)); });
  } else {
    for (Eigen::Index c = 0; c < stats; ++c) standardize(c);
  }
  return z;
}

NullDistribution null_distribution_of_sorted(const double* sorted, int64_t size) {
  NullDistribution d;
  for (int64_t k = 0; k < size; ++k) {
    const double x = sorted[k];
    // The comparison is with the first value of the current group, not the previous entry, so a
    // chain of tiny steps cannot merge into one wide group. Sorted values -1, -1, 1, 1 give the
    // values -1 and 1 with cumulative 0.5 and 1.
    if (d.value.empty() || x - d.value.back() > 1e-9) {
      d.value.push_back(x);
      d.cumulative.push_back(0.0);
    }
    d.cumulative.back() = static_cast<double>(k + 1) / static_cast<double>(size);
  }
  return d;
}

void SharingMeans::start(const std::vector<AnalysisPoint>& points, const Eigen::MatrixXd* autosomal,
                         const Eigen::MatrixXd* xlinked) {
  // Only pointers are kept, so the points and matrices must outlive the calls of add. When both
  // matrices are given they need the same columns, since sums_ takes its width from one of them.
  points_ = &points;
  autosomal_ = autosomal;
  xlinked_ = xlinked;
  const Eigen::MatrixXd* any = autosomal != nullptr ? autosomal : xlinked;
  sums_.setZero(static_cast<Eigen::Index>(points.size()), any != nullptr ? any->cols() : 0);
}

void SharingMeans::add(int32_t first, int32_t count, const double* posteriors) {
  // The first point chooses the matrix for the whole stretch, so a stretch must not mix autosomal
  // and X-linked points. The posteriors hold one row per point, with one probability per
  // inheritance vector.
  const Eigen::MatrixXd& z = (*points_)[static_cast<std::size_t>(first)].xlinked ? *xlinked_ : *autosomal_;
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Map<const RowMajor> p(posteriors, count, z.rows());
  // Each piece of the vectors gives its own product on the pool; the products are added in piece
  // order, so the means are the same for every thread count.
  const int64_t pieces = vector_pieces(z.rows());
  // The pieces must divide the rows evenly, or the last vectors would be left out of the means.
  const Eigen::Index per = z.rows() / pieces;
  parts_.resize(static_cast<std::size_t>(pieces));
  threads::parallel_for(pieces, [&](int64_t piece, int32_t) {
    const Eigen::Index v0 = static_cast<Eigen::Index>(piece) * per;
    parts_[static_cast<std::size_t>(piece)].noalias() = p.middleCols(v0, per) * z.middleRows(v0, per);
  });
  // Results accumulate, so each point should be added once after start; a second pass would double
  // its mean.
  for (const Eigen::MatrixXd& part : parts_) sums_.middleRows(first, count) += part;
}

}  // namespace parlix::descent_graph_method
