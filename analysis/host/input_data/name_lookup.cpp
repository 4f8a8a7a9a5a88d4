/*
 * Turns names into 1-based positions, with 0 for a name that is not there. NameIndex bisects a
 * sorted key over its own copy of the names, while the free functions scan the records in sd in
 * order, so the first match wins.
 */
#include "host/input_data/name_lookup.h"

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::input_data {

void NameIndex::build_key() { tools::key_sort_strings(names_, key_); }

int32_t NameIndex::find(std::string_view name) const {
  // A name longer than 16 characters can equal no entry, so it is turned away before a
  // 16-character text is made of it.
  if (names_.size() == 0 || name.size() > 16) return 0;
  const FixedText<16> item(name);
  const int32_t k = tools::bisect_string_list(names_, key_, item);
  return k >= 1 && names_(k) == item ? k : 0;
}

int32_t NameIndex::repeats(FixedText<16>& first) const {
  first.blank();
  int32_t count = 0;
  // Equal names are neighbours in key order, so each extra copy counts once: A, A, A, B, B gives
  // 3, with A in `first`.
  for (int64_t i = 2; i <= names_.size(); ++i) {
    if (!(names_(key_(i)) == names_(key_(i - 1)))) continue;
    if (count == 0 || names_(key_(i)) < first) first = names_(key_(i));
    ++count;
  }
  return count;
}

int32_t find_locus_or_factor(std::string_view name, int32_t first, int32_t last) {
  if (!sd.locus.allocated()) return 0;
  for (int32_t i = first; i <= last; ++i)
    if (sd.locus(i).name == name) return i;
  return 0;
}

int32_t find_variable(std::string_view name) {
  if (!sd.variable.allocated()) return 0;
  for (int32_t i = 1; i <= cfg.variables; ++i)
    if (sd.variable(i).name == name) return i;
  return 0;
}

void report_unknown_name(std::string_view kind, std::string_view name, std::string_view where) {
  msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE ", kind, " NAMED ", name),
                                    msg::cat(" IS NOT DEFINED IN THE ", where, " FILE.")});
}

}  // namespace parlix::input_data
