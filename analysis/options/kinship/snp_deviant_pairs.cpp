/*
 * Ranks pairs of pedigree members by how far their SNP kinship lies from their pedigree kinship.
 * One pass over the pedigrees fills two parallel tables, the members of each pair and its three
 * statistics, which share a row number running across all pedigrees. The ranking routine works on
 * the statistics and calls back with a row and a statistic number, from which the lambda finds the
 * persons and prints their line. Both kinship sets must therefore stay allocated until the ranking
 * returns.
 */
#include "options/kinship/snp_deviant_pairs.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/kinship/kinship_report_lines.h"

namespace parlix::dense_relatedness_option {
namespace {

struct PairMembers {
  int32_t i;
  int32_t j;
};

}  // namespace

bool write_snp_deviant_pairs() {
  int64_t total = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
    // Self pairs count too: 4 members give 10 pairs. The sum is kept in 64 bits because it grows
    // with the square of pedigree size.
    total += n * (n + 1) / 2;
  }
  std::vector<PairMembers> pairs;
  FArray<double, 2> statistic;
  try {
    // Reserving the full count here means the push_back calls below never reallocate, so running
    // out of memory is met only where it is reported.
    pairs.reserve(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("KINSHIP PAIRS", true);
    return false;
  }
  if (!allocate_or_report(statistic, "KINSHIP PAIR STATISTICS", true, Bounds(1, std::max<int64_t>(total, 0)),
                          Bounds(1, 3)))
    return false;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t first = sd.pedigree_start(p);
    const FArray<double, 1>& pedigree_kinship = sd.kinship_coefficient(p, 0).values;
    const FArray<double, 1>& snp_kinship = sd.kinship_coefficient(p, 1).values;
    for (int32_t i = first; i <= sd.pedigree_twin_finish(p); ++i) {
      for (int32_t j = first; j <= i; ++j) {
        const int64_t q = tools::locate_vector_index(i, j, first - 1);
        const double a = pedigree_kinship(q);
        const double b = snp_kinship(q);
        pairs.push_back({i, j});
        // The size after the push is the pair's 1-based row in statistic; its members sit at
        // pairs[k - 1].
        const auto k = static_cast<int64_t>(pairs.size());
        statistic(k, 1) = b - a;
        // Both statistics divide by a or its root, so unrelated pairs skip them. With a = 0.25 and
        // b = 0.36 the three values are 0.11, 0.22 and 0.44.
        if (a > 0.0) {
          statistic(k, 2) = b / std::sqrt(a) - std::sqrt(a);
          statistic(k, 3) = b / a - 1.0;
        }
      }
    }
  }
  const bool written = relatedness_option::write_deviant_pair_rankings(
      statistic,
      {"     PEDIGREE          INDIVIDUALS         GLOBAL KINSHIPS      STATISTIC",
       "  NUMBER   NAME      FIRST     SECOND    PED-BASED  SNP-BASED     VALUE  ", " "},
      [&](int32_t q, int32_t s) {
        const double value = statistic(q, s);
        if (std::fabs(value) < 1e-8) return;
        const PairMembers& m = pairs[static_cast<std::size_t>(q - 1)];
        const person_type& a = sd.person(m.i);
        const person_type& b = sd.person(m.j);
        const int32_t p = a.pedigree;
        // q counts across pedigrees, so the index within this pedigree's table is worked out again
        // from the members.
        const int64_t k = tools::locate_vector_index(m.i, m.j, sd.pedigree_start(p) - 1);
        const std::string value_text = relatedness_option::deviation_text(value);
        (void)fmt::write(summary_unit, "(I8,2X,A8,3X,A8,2X,A8,2X,F8.5,3X,F8.5,4X,A)",
                         {int64_t{p}, a.pedigree_name.view(), a.name.view(), b.name.view(),
                          sd.kinship_coefficient(p, 0).values(k), sd.kinship_coefficient(p, 1).values(k), value_text});
      });
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    sd.kinship_coefficient(p, 0).values.deallocate();
    sd.kinship_coefficient(p, 1).values.deallocate();
  }
  return written;
}

}  // namespace parlix::dense_relatedness_option
