/*
 * Writes the inbreeding line and the deviant pair rankings to the summary file. The packed-vector
 * form of the inbreeding line only wraps its vector in a lookup and passes it to the callback
 * form, which does the sum and the writing. The rankings leave the caller's statistics untouched:
 * they sort a negated copy of one column at a time and give the ranked pair numbers to row().
 */
#include "options/kinship/kinship_report_lines.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::relatedness_option {

void write_average_inbreeding(int32_t p, const FArray<double, 1>& kinship, bool xlinked) {
  const int32_t before = sd.pedigree_start(p) - 1;
  write_average_inbreeding(
      p, [&](int32_t i) { return kinship(tools::locate_vector_index(i, i, before)); }, xlinked);
}

void write_average_inbreeding(int32_t p, const std::function<double(int32_t person)>& self_kinship, bool xlinked) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  double sum = 0.0;
  // Twice the self kinship less 1 is the inbreeding coefficient, so 0.5 adds 0 and 0.625 adds
  // 0.25.
  for (int32_t i = first; i <= last; ++i)
    if (!xlinked || sd.person(i).sex == cfg.female) sum += 2.0 * self_kinship(i) - 1.0;
  const pedigree_summary_type& summary = sd.pedigree_summary(p);
  const std::string name(summary.name.trim());
  if (!xlinked) {
    (void)fmt::write(summary_unit, "(/,3A,F8.5,A,/)",
                     {" PEDIGREE ", name, " HAS AVERAGE INBREEDING COEFFICIENT",
                      sum / static_cast<double>(last - first + 1), "."});
  } else if (summary.females > 0) {
    (void)fmt::write(summary_unit, "(/,3A,F8.5,A,/)",
                     {" PEDIGREE ", name, " HAS AVERAGE FEMALE INBREEDING COEFFICIENT",
                      sum / static_cast<double>(summary.females), "."});
  }
}

std::string deviation_text(double statistic) { return field_text::fixed_or_exponent_text(statistic, 8, 4); }

bool write_deviant_pair_rankings(const FArray<double, 2>& statistic, std::initializer_list<std::string_view> header,
                                 const std::function<void(int32_t q, int32_t s)>& row) {
  // An unallocated table counts as no pairs: the titles and headers still appear, without rows.
  const int64_t pairs = statistic.allocated() ? statistic.size(1) : 0;
  std::vector<double> negated;
  std::vector<int32_t> permutation;
  try {
    // Both arrays are sized before the first line is written, so a failed allocation leaves no
    // half-written section.
    negated.resize(static_cast<std::size_t>(pairs));
    permutation.resize(static_cast<std::size_t>(pairs));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("KINSHIP PAIR PERMUTATION", true);
    return false;
  }
  msg::write(msg::Route::SummaryOnly, {"                     MOST DEVIANT RELATIVE PAIRS:"});
  std::vector<fmt::Item> header_items(header.begin(), header.end());
  const int64_t listed = std::min<int64_t>(pairs, cfg.maximum_kinship_pairs);
  for (int32_t s = 1; s <= 3; ++s) {
    // An ascending sort of the negated magnitudes puts the largest deviation first: 0.3, -0.5, 0.1
    // become -0.3, -0.5, -0.1 and rank as pairs 2, 1, 3. The copy is refilled for each statistic.
    for (int64_t q = 1; q <= pairs; ++q) negated[static_cast<std::size_t>(q - 1)] = -std::fabs(statistic(q, s));
    tools::key_sort_reals(negated, permutation);
    (void)fmt::write(summary_unit, "(//A,I1)", {" STATISTIC NUMBER ", int64_t{s}});
    msg::write(msg::Route::SummaryOnly, header_items);
    for (int64_t r = 1; r <= listed; ++r) row(permutation[static_cast<std::size_t>(r - 1)], s);
  }
  return true;
}

}  // namespace parlix::relatedness_option
