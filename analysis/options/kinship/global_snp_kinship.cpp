#include "options/kinship/global_snp_kinship.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "options/kinship/kinship_report_lines.h"
#include "support/ordered_rows.h"

namespace parlix::dense_relatedness_option {

namespace {

// The estimate of pair q of pedigree p (persons i and j) from its sums, or nothing when the pair
// keeps the value it has.
std::optional<double> global_estimate(const SnpPairSums& sums, int32_t p, int64_t q, bool self,
                                      double pedigree_kinship) {
  const double num = sums.numerator(p, q);
  const double den = sums.denominator(p, q);
  if (!(den > 0.0)) return pedigree_kinship;
  if (num > 0.0) {
    const double phi = num / den;
    return self && !(phi >= 0.5) ? 0.5 : phi;
  }
  if (self) return 0.5;
  return std::nullopt;
}

}  // namespace

void estimate_global_kinships(int32_t p, const SnpPairSums& sums) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  const FArray<double, 1>& pedigree_kinship = sd.kinship_coefficient(p, 0).values;
  FArray<double, 1>& estimate = sd.kinship_coefficient(p, 1).values;
  // Runs of rows of about kPairsPerTask pairs on the run's threads; each pair is written once.
  constexpr int64_t kPairsPerTask = int64_t{1} << 16;
  const int64_t n = last - first + 1;
  const int64_t tasks = std::clamp<int64_t>(n * (n + 1) / 2 / kPairsPerTask, 1, 64);
  threads::parallel_for(tasks, [&](int64_t t, int32_t) {
    // Row r (0-based) ends after pair (r + 1)(r + 2)/2: the task takes the rows whose last pair
    // falls in its share of the pairs.
    const auto row_of = [&](int64_t share) {
      int64_t r = static_cast<int64_t>(std::sqrt(2.0 * static_cast<double>(share)));
      while (r > 0 && r * (r + 1) / 2 >= share) --r;
      while ((r + 1) * (r + 2) / 2 < share) ++r;
      return r;
    };
    const int64_t pairs = n * (n + 1) / 2;
    const int64_t from = t == 0 ? 0 : row_of(t * pairs / tasks) + 1;
    const int64_t to = t + 1 == tasks ? n : row_of((t + 1) * pairs / tasks) + 1;
    for (auto i = static_cast<int32_t>(first + from); i < first + to; ++i) {
      for (int32_t j = first; j <= i; ++j) {
        const int64_t q = tools::locate_vector_index(i, j, first - 1);
        if (const std::optional<double> phi = global_estimate(sums, p, q, i == j, pedigree_kinship(q))) estimate(q) = *phi;
      }
    }
  });
}

void write_global_kinship_title() {
  msg::write(msg::Route::SummaryOnly, {"              SNP-BASED GLOBAL KINSHIP ESTIMATES FOR EACH PEDIGREE",
                                       "                   AT ALL PAIRS OF INDIVIDUALS WITH SNP DATA."});
}

void write_global_kinship_table(int32_t p, bool xlinked, const SnpPairSums& sums) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  const FArray<double, 1>& pedigree_kinship = sd.kinship_coefficient(p, 0).values;
  // A fresh table's value of a pair that keeps its value is 0.
  const auto estimate = [&](int64_t q, bool self) {
    return global_estimate(sums, p, q, self, pedigree_kinship(q)).value_or(0.0);
  };
  msg::write(msg::Route::SummaryOnly, {"     PEDIGREE          INDIVIDUALS         GLOBAL KINSHIPS   ",
                                       "  NUMBER   NAME      FIRST     SECOND    PED-BASED  SNP-BASED", " "});
  // The rows follow the table's packing (row q for pair q), so a task formats a run of rows on the
  // run's threads, starting from the pair of its first row.
  constexpr int64_t kRowsPerTask = 2048;
  const int64_t n = last - first + 1;
  analysis_support::write_rows_in_order(summary_unit, n * (n + 1) / 2, kRowsPerTask,
                                        [&](int64_t from_row, int64_t to_row, std::string& text) {
    std::string record;
    const int64_t from = from_row + 1;
    const int64_t to = to_row + 1;
    int32_t row = 0;
    int32_t column = 0;
    tools::locate_matrix_indices(from, row, column);
    int32_t i = first - 1 + row;
    int32_t j = first - 1 + column;
    for (int64_t q = from; q <= to; ++q) {
      const person_type& a = sd.person(i);
      const person_type& b = sd.person(j);
      FixedText<8> snp_column("    --  ");
      if (a.typed_at_snps != 0 && b.typed_at_snps != 0)
        (void)fmt::write_internal("(F8.5)", {estimate(q, i == j)}, snp_column);
      const fmt::Item items[] = {int64_t{p},         a.pedigree_name.view(), a.name.view(), b.name.view(),
                                 pedigree_kinship(q), snp_column.view()};
      (void)fmt::format_records("(I8,2X,A8,3X,A8,2X,A8,2X,F8.5,3X,A8)", items, record);
      text.append(record).push_back('\n');
      if (j == i) {
        ++i;
        j = first;
      } else {
        ++j;
      }
    }
  });
  relatedness_option::write_average_inbreeding(
      p, [&](int32_t i) { return estimate(tools::locate_vector_index(i, i, first - 1), true); }, xlinked);
}

}  // namespace parlix::dense_relatedness_option
