#include "input/pedigree/phenotype_summary.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::data_readers {

void summarise_phenotype_columns(int32_t first, int32_t last) {
  if (last < first) return;
  // The codes of column j lie at base[j - first] + code - 1 of the flat arrays.
  std::vector<std::size_t> base(static_cast<std::size_t>(last - first + 2), 0);
  for (int32_t j = first; j <= last; ++j) {
    const auto k = static_cast<std::size_t>(j - first);
    base[k + 1] = base[k] + static_cast<std::size_t>(sd.phenotype_summary(j).texts.size());
  }
  std::vector<char> held(base.back(), 0);
  std::vector<int32_t> tally(base.back(), 0);
  // Person by person, so that each person's codes are read in the order they lie.
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    const int32_t copies = sd.pedigree_copies(who.pedigree);
    const int32_t* code = &who.phenotype_code(first);
    for (std::size_t k = 0; k + 1 < base.size(); ++k) {
      const std::size_t at = base[k] + static_cast<std::size_t>(code[k] - 1);
      held[at] = 1;
      tally[at] += copies;
    }
  }

  // Per column: the texts held, ascending, and the new code of each old one.
  std::vector<int32_t> new_code(base.back(), 0);
  std::vector<int32_t> order;
  for (int32_t j = first; j <= last; ++j) {
    const auto k = static_cast<std::size_t>(j - first);
    phenotype_summary_type& summary = sd.phenotype_summary(j);
    const phenotype_text_table& texts = summary.texts;
    order.clear();
    for (int32_t c = 1; c <= texts.size(); ++c)
      if (held[base[k] + static_cast<std::size_t>(c - 1)] != 0) order.push_back(c);
    // Ascending as unsigned bytes, which is the order of blank-padded texts of one length.
    std::sort(order.begin(), order.end(),
              [&texts](int32_t a, int32_t b) { return std::memcmp(texts(a).data(), texts(b).data(), 10) < 0; });
    const auto n = static_cast<int32_t>(order.size());
    summary.distinct_values = n;
    summary.value.allocate(n);
    summary.tally.allocate(n);
    std::vector<FixedText<10>> sorted(order.size());
    for (int32_t b = 1; b <= n; ++b) {
      const int32_t c = order[static_cast<std::size_t>(b - 1)];
      const std::size_t at = base[k] + static_cast<std::size_t>(c - 1);
      new_code[at] = b;
      summary.value(b) = texts(c);
      summary.tally(b) = tally[at];
      sorted[static_cast<std::size_t>(b - 1)] = texts(c);
    }
    summary.texts.assign(std::move(sorted));

    summary.modal_value.blank();
    int32_t largest = 0;
    for (int32_t b = 1; b <= n; ++b) {
      if (summary.value(b).is_blank() || summary.tally(b) <= largest) continue;
      largest = summary.tally(b);
      summary.modal_value = summary.value(b);
    }
  }

  for (int32_t i = 1; i <= cfg.people; ++i) {
    int32_t* code = &sd.person(i).phenotype_code(first);
    for (std::size_t k = 0; k + 1 < base.size(); ++k) code[k] = new_code[base[k] + static_cast<std::size_t>(code[k] - 1)];
  }
}

void summarise_phenotype_column(int32_t column) { summarise_phenotype_columns(column, column); }

}  // namespace parlix::data_readers
