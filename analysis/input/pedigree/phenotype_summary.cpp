#include "input/pedigree/phenotype_summary.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {

void summarise_phenotype_column(int32_t column) {
  FArray<FixedText<10>, 1> phen(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) phen(i) = sd.person(i).phenotype(column);
  tools::sort_strings(phen);
  int32_t n = 0;
  tools::purge_strings(phen, n);

  phenotype_summary_type& summary = sd.phenotype_summary(column);
  summary.distinct_values = n;
  summary.value.allocate(n);
  summary.tally.allocate(n);
  for (int32_t b = 1; b <= n; ++b) summary.value(b) = phen(b);

  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    // The values are sorted, so the person's text is found by bisection.
    const FixedText<10>* first = summary.value.data();
    const FixedText<10>* found = std::lower_bound(first, first + n, who.phenotype(column),
                                                  [](const FixedText<10>& a, const FixedText<10>& b) { return a < b; });
    const int32_t b = static_cast<int32_t>(found - first) + 1;
    who.phenotype_code(column) = b;
    summary.tally(b) += sd.pedigree_copies(who.pedigree);
  }

  summary.modal_value.blank();
  int32_t largest = 0;
  for (int32_t b = 1; b <= n; ++b) {
    if (summary.value(b).is_blank() || summary.tally(b) <= largest) continue;
    largest = summary.tally(b);
    summary.modal_value = summary.value(b);
  }
}

}  // namespace parlix::data_readers
