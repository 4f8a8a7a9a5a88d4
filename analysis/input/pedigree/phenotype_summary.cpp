#include "input/pedigree/phenotype_summary.h"

#include <algorithm>
#include <span>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/same_text.h"

namespace parlix::data_readers {

namespace {

// A column rarely holds more distinct texts than this; one that does is sorted whole.
constexpr std::size_t few_texts = 32;

// The distinct texts of the column, ascending, when there are at most few_texts of them; each
// person's code is then its text's place among them. False for a column with more.
bool summarise_few_texts(int32_t column, std::vector<FixedText<10>>& values) {
  std::vector<FixedText<10>> distinct;
  std::vector<int32_t> first_seen(static_cast<std::size_t>(cfg.people));
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const FixedText<10>& text = sd.person(i).phenotype(column);
    std::size_t d = 0;
    while (d < distinct.size() && !same_text(distinct[d], text)) ++d;
    if (d == distinct.size()) {
      if (distinct.size() == few_texts) return false;
      distinct.push_back(text);
    }
    first_seen[static_cast<std::size_t>(i - 1)] = static_cast<int32_t>(d);
  }
  values = distinct;
  tools::sort_strings(std::span<FixedText<10>>(values));
  // The code of each distinct text: its place in the sorted list.
  std::vector<int32_t> code(distinct.size());
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    std::size_t b = 0;
    while (!same_text(values[b], distinct[d])) ++b;
    code[d] = static_cast<int32_t>(b) + 1;
  }
  for (int32_t i = 1; i <= cfg.people; ++i)
    sd.person(i).phenotype_code(column) = code[static_cast<std::size_t>(first_seen[static_cast<std::size_t>(i - 1)])];
  return true;
}

// The same for any column: every text sorted, duplicates purged, each person's text found by
// bisection.
void summarise_all_texts(int32_t column, std::vector<FixedText<10>>& values) {
  values.resize(static_cast<std::size_t>(cfg.people));
  for (int32_t i = 1; i <= cfg.people; ++i) values[static_cast<std::size_t>(i - 1)] = sd.person(i).phenotype(column);
  tools::sort_strings(std::span<FixedText<10>>(values));
  int32_t n = 0;
  tools::purge_strings(std::span<FixedText<10>>(values), n);
  values.resize(static_cast<std::size_t>(n));
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    const auto found = std::lower_bound(values.begin(), values.end(), who.phenotype(column),
                                        [](const FixedText<10>& a, const FixedText<10>& b) { return a < b; });
    who.phenotype_code(column) = static_cast<int32_t>(found - values.begin()) + 1;
  }
}

}  // namespace

void summarise_phenotype_column(int32_t column) {
  std::vector<FixedText<10>> values;
  if (!summarise_few_texts(column, values)) summarise_all_texts(column, values);
  const auto n = static_cast<int32_t>(values.size());

  phenotype_summary_type& summary = sd.phenotype_summary(column);
  summary.distinct_values = n;
  summary.value.allocate(n);
  summary.tally.allocate(n);
  for (int32_t b = 1; b <= n; ++b) summary.value(b) = values[static_cast<std::size_t>(b - 1)];
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    summary.tally(who.phenotype_code(column)) += sd.pedigree_copies(who.pedigree);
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
