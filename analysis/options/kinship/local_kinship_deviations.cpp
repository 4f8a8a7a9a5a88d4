/*
 * Gathers the pairs of all pedigrees end to end in one table, so that they are ranked against each
 * other and not within their pedigree. For each pedigree the local sets are averaged, compared
 * with set 0 and then released, which keeps memory falling as the table fills. The shared ranking
 * routine then calls back with pair numbers, which the stored person numbers turn into names.
 */
#include "options/kinship/local_kinship_deviations.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "options/kinship/kinship_report_lines.h"

namespace parlix::relatedness_option {
namespace {

// Every pair of the pedigrees (persons i, j) with its three statistics, in the order of the
// pedigrees and, within each, in packed order.
struct DeviantPairs {
  FArray<int32_t, 2> pair;      // (2, T)
  FArray<double, 2> statistic;  // (T, 3)
};

// The mean over sets 1..points of pedigree p, releasing each set once added.
std::vector<double> mean_local_kinships(int32_t p, int64_t m, int32_t points) {
  std::vector<double> mean(static_cast<std::size_t>(m), 0.0);
  for (int32_t k = 1; k <= points; ++k) {
    FArray<double, 1>& local = sd.kinship_coefficient(p, k).values;
    for (int64_t q = 1; q <= m; ++q) mean[static_cast<std::size_t>(q - 1)] += local(q);
    local.deallocate();
  }
  // The caller must pass at least one point, since the sum is divided by their number.
  for (double& v : mean) v /= static_cast<double>(points);
  return mean;
}

// The statistics and persons of pedigree p's pairs from position c on.
void add_pedigree(DeviantPairs& d, int32_t p, int64_t c, int64_t m, int32_t points) {
  const std::vector<double> mean = mean_local_kinships(p, m, points);
  const FArray<double, 1>& global = sd.kinship_coefficient(p, 0).values;
  for (int64_t q = 1; q <= m; ++q) {
    const double a = global(q);
    // The negated test also skips a value that is not a number. Such a row is not written here, so
    // its zeros depend on the table starting at zero.
    if (!(a > 0.0)) continue;
    const double b = mean[static_cast<std::size_t>(q - 1)];
    // With a = 0.25 and b = 0.5 the three statistics are 0.25, 0.5 and 1.0: the plain difference,
    // the difference over sqrt(a), and the difference over a.
    d.statistic(c + q - 1, 1) = b - a;
    d.statistic(c + q - 1, 2) = b / std::sqrt(a) - std::sqrt(a);
    d.statistic(c + q - 1, 3) = b / a - 1.0;
  }
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  // The persons must run in the same packed order as the kinship vectors, or the statistics would
  // be printed under the wrong names.
  int64_t at = c;
  for (int32_t i = first; i <= last; ++i)
    for (int32_t j = first; j <= i; ++j, ++at) {
      d.pair(1, at) = i;
      d.pair(2, at) = j;
    }
}

}  // namespace

bool write_deviant_local_kinships(std::span<const int64_t> pair_count, int32_t points) {
  const int64_t total = std::accumulate(pair_count.begin(), pair_count.end(), int64_t{0});
  DeviantPairs d;
  if (!allocate_or_report(d.pair, "KINSHIP PAIR", true, Bounds(1, 2), Bounds(1, total)) ||
      !allocate_or_report(d.statistic, "KINSHIP PAIR STATISTIC", true, Bounds(1, total), Bounds(1, 3)))
    return false;
  // c is the first free position: a pedigree of 3 members fills 1..6 and the next begins at 7. A
  // pedigree with no pairs takes no room.
  int64_t c = 1;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int64_t m = pair_count[static_cast<std::size_t>(p - 1)];
    if (m > 0) {
      add_pedigree(d, p, c, m, points);
      c += m;
    }
    sd.kinship_coefficient(p, 0).values.deallocate();
  }
  return write_deviant_pair_rankings(
      d.statistic,
      {"     PEDIGREE          INDIVIDUALS         STATISTIC", "  NUMBER   NAME      FIRST     SECOND        VALUE  ",
       " "},
      [&d](int32_t q, int32_t s) {
        const person_type& a = sd.person(d.pair(1, q));
        const std::string value = deviation_text(d.statistic(q, s));
        (void)fmt::write(summary_unit, "(I8,2X,A8,3X,A8,2X,A8,4X,A)",
                         {int64_t{a.pedigree}, a.pedigree_name.view(), a.name.view(), sd.person(d.pair(2, q)).name.view(),
                          value});
      });
}

}  // namespace parlix::relatedness_option
