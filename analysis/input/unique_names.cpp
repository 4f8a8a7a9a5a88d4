/*
 * Replaces short names shared by several variables or model loci with names built from the
 * record's index, and rejects a variable list that repeats a full name. Both passes copy the
 * names, sort a key so that equal names become neighbours, and let rename_groups hand each member
 * of a group to a callback that writes to the record in sd. When error comes back as 1, no short
 * name has been changed.
 */
#include "input/unique_names.h"

#include <string_view>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {
namespace {

// Walks the names in the order `key` and calls rename(k) for every position k (1-based in
// `key`) whose name equals a neighbour's. Each rename comes after the last comparison that
// reads its name, so a caller may rewrite the names it compares.
template <typename Names, typename Rename>
void rename_groups(const Names& names, const FArray<int32_t, 1>& key, int64_t n, Rename rename) {
  bool in_group = false;
  for (int64_t i = 2; i <= n; ++i) {
    if (names(key(i - 1)) == names(key(i))) {
      in_group = true;
      // For sorted names A, A, B, i = 2 renames position 1, and i = 3 finds the group ended and
      // renames position 2.
      rename(i - 1);
    } else if (in_group) {
      in_group = false;
      rename(i - 1);
    }
  }
  // A group that reaches the end of the list meets no differing name to close it, so its last
  // member is renamed here.
  if (in_group) rename(n);
}

}  // namespace

FixedText<8> variable_index_name(int64_t index) {
  using namespace std::string_view_literals;
  FixedText<8> name(fmt::format("(A4,I4.4)", {"VAR#"sv, index}));
  name.remove_blanks();
  return name;
}

FixedText<8> locus_index_name(int64_t index) {
  using namespace std::string_view_literals;
  FixedText<8> name;
  // The prefix shrinks as the index grows, to stay within eight characters: 42 gives L#000042,
  // 1234567 gives L1234567, and 12345678 stands alone.
  if (index <= 999999)
    name = fmt::format("(A2,I6.6)", {"L#"sv, index});
  else if (index <= 9999999)
    name = fmt::format("(A1,I7)", {"L"sv, index});
  else
    name = fmt::format("(I8)", {index});
  name.remove_blanks();
  return name;
}

void unique_variable_names(int32_t& error) {
  error = 0;
  const int32_t n = cfg.variables;
  FArray<int32_t, 1> v_key;
  FArray<FixedText<16>, 1> names;
  FArray<FixedText<8>, 1> short_names;
  if (!allocate_or_report(v_key, "VARIABLE-KEY", true, n) || !allocate_or_report(names, "VARIABLE-KEY", true, n) ||
      !allocate_or_report(short_names, "VARIABLE-KEY", true, n)) {
    error = 1;
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    names(i) = sd.variable(i).name;
    short_names(i) = sd.variable(i).short_name;
  }
  tools::key_sort_strings(names, v_key);
  for (int32_t i = 2; i <= n; ++i) {
    if (names(v_key(i - 1)) == names(v_key(i))) {
      msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "A VARIABLE NAMED ", names(v_key(i)).trim()),
                                        " IS PRESENT MORE THAN ONCE IN THE VARIABLE LIST."});
      error = 1;
      return;
    }
  }
  // The full names are done with, so their key array is reused for the short names.
  tools::key_sort_strings(short_names, v_key);
  rename_groups(short_names, v_key, n, [&](int64_t k) {
    const int32_t record = v_key(k);
    sd.variable(record).short_name = variable_index_name(record);
  });
}

void unique_locus_names(int32_t& error) {
  error = 0;
  const int32_t n = cfg.model_loci;
  FArray<FixedText<8>, 1> l_name;
  FArray<int32_t, 1> l_key;
  if (!allocate_or_report(l_name, "LOCUS_KEY", true, n) || !allocate_or_report(l_key, "LOCUS_KEY", true, n)) {
    error = 1;
    return;
  }
  for (int32_t i = 1; i <= n; ++i) l_name(i) = sd.locus(cfg.model_locus(i)).short_name;
  tools::key_sort_strings(l_name, l_key);
  rename_groups(l_name, l_key, n, [&](int64_t k) {
    // The key gives a position among the model loci; the new name carries the locus's own index in
    // sd.locus instead.
    const int32_t index = cfg.model_locus(l_key(k));
    sd.locus(index).short_name = locus_index_name(index);
  });
}

}  // namespace parlix::data_readers
