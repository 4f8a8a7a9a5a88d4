// Text, conversion, sorting, searching, packed-index and summary-statistics utilities used by
// every reader and option.
//
// Texts are blank-padded FixedText<N> (or std::string for transient lines). Lists are 1-based
// FArray<T,1>; the list operations also take a std::span for a section of an array. Key
// permutations hold 1-based positions within the list. Sorts are stable: equal values keep their
// input order. Texts order as unsigned bytes with blank padding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "farray.h"
#include "fixed_text.h"

namespace parlix::tools {

namespace detail {
inline std::string_view as_view(std::string_view s) { return s; }
template <std::size_t N>
std::string_view as_view(const FixedText<N>& t) { return t.view(); }

void remove_blanks(char* text, std::size_t len);
int32_t delete_comments(char* line, std::size_t len);
void case_change(char* text, std::size_t len, int32_t mode);
int32_t convert_integer(std::string_view file, std::string_view text, int32_t& value, bool report);
int32_t convert_real(std::string_view file, std::string_view text, double& value, bool report);
bool flexible_string_match(std::string_view a, std::string_view b);
void combine_names(std::string_view name, std::string_view level, FixedText<16>& combined);
void write_real_to_string(double value, double threshold, std::string_view format_a, std::string_view format_b,
                          char* text, std::size_t len);

template <typename T>
std::span<T> all(FArray<T, 1>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}
template <typename T>
std::span<const T> all(const FArray<T, 1>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}
// The key array receives one entry per list element; it is (re)allocated to 1..n when its size
// differs.
inline std::span<int32_t> key_for(FArray<int32_t, 1>& key, int64_t n) {
  if (!key.allocated() || key.size() != n) key.allocate(n);
  return {key.data(), static_cast<std::size_t>(n)};
}

template <std::size_t N>
bool text_less(const FixedText<N>& a, const FixedText<N>& b) {
  return std::memcmp(a.data(), b.data(), N) < 0;  // memcmp compares unsigned bytes
}
template <typename T>
bool value_less(const T& a, const T& b) {
  return a < b;
}
template <std::size_t N>
bool value_less(const FixedText<N>& a, const FixedText<N>& b) {
  return text_less(a, b);
}

template <typename T>
void key_sort(std::span<const T> values, std::span<int32_t> key) {
  std::iota(key.begin(), key.end(), 1);
  std::stable_sort(key.begin(), key.end(),
                   [values](int32_t a, int32_t b) { return value_less(values[a - 1], values[b - 1]); });
}
template <typename T>
void sort_values(std::span<T> list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return value_less(a, b); });
}
template <typename T>
int32_t purge(std::span<T> list) {
  if (list.empty()) return 0;
  std::size_t n = 1;
  for (std::size_t i = 1; i < list.size(); ++i)
    if (!(list[i] == list[n - 1])) list[n++] = list[i];
  return static_cast<int32_t>(n);
}
}  // namespace detail

// ---- Texts ---------------------------------------------------------------------------------

// Deletes every blank, shifts the rest left and pads with blanks.
template <std::size_t N>
void remove_blanks(FixedText<N>& text) {
  text.remove_blanks();
}
inline void remove_blanks(std::string& text) { detail::remove_blanks(text.data(), text.size()); }

// Blanks the comment part of an input line: from the first '!' outside a quoted text ('...' or
// "...") to the end. `last` receives the column of the last non-blank character left, 0 when
// the line is blank. '#' is ordinary text (generated names such as PED#0007 contain it).
template <std::size_t N>
void delete_comments(FixedText<N>& line, int32_t& last) {
  last = detail::delete_comments(line.data(), N);
}
template <std::size_t N>
void delete_comments(FixedText<N>& line) {
  detail::delete_comments(line.data(), N);
}
inline void delete_comments(std::string& line, int32_t& last) {
  last = detail::delete_comments(line.data(), line.size());
}
inline void delete_comments(std::string& line) { detail::delete_comments(line.data(), line.size()); }

// Mode 1 turns the letters into upper case in place; any other mode into lower case.
template <std::size_t N>
void case_change(FixedText<N>& text, int32_t mode) {
  detail::case_change(text.data(), N, mode);
}
inline void case_change(std::string& text, int32_t mode) { detail::case_change(text.data(), text.size(), mode); }

// True when the two names are equal after turning letters into upper case, removing blanks and
// reading '-' as '_'.
template <typename A, typename B>
bool flexible_string_match(const A& a, const B& b) {
  return detail::flexible_string_match(detail::as_view(a), detail::as_view(b));
}

// combined = trim(name) // "_" // trim(level); when that exceeds 16 characters the name part is
// cut so that the whole level survives.
template <std::size_t N, std::size_t M>
void combine_names(const FixedText<N>& name, const FixedText<M>& level, FixedText<16>& combined) {
  detail::combine_names(name.trim(), level.trim(), combined);
}

// ---- Conversions -----------------------------------------------------------------------------

// Converts a Fortran integer (optional sign, digits; leading and trailing blanks allowed) within
// the 32-bit range. error = 0 and value set, or error = 1 and value unchanged. Silent unless
// `report`, which writes " *** ERROR *** IN THE FILE <file>" / " THE TEXT <text> IS NOT A VALID
// NUMBER.".
template <typename File, typename Text>
void convert_string_to_integer(int32_t& error, const File& file, const Text& text, int32_t& value,
                               bool report = false) {
  error = detail::convert_integer(detail::as_view(file), detail::as_view(text), value, report);
}

// Converts a Fortran real: optional sign, digits with an optional decimal point (1.5, .5, 5.),
// optional exponent E or D with optional sign. Infinities, NaN, values beyond the double range and
// trailing text are rejected. Error and message rules as for convert_string_to_integer.
template <typename File, typename Text>
void convert_string_to_real(int32_t& error, const File& file, const Text& text, double& value,
                            bool report = false) {
  error = detail::convert_real(detail::as_view(file), detail::as_view(text), value, report);
}

// text := value written with format_a when |value| >= threshold, else with format_b (the
// magnitude decides, so a negative value gets the same form as its absolute value). A form wider
// than the text leaves its leftmost characters.
template <std::size_t N>
void write_real_to_string(double value, double threshold, std::string_view format_a, std::string_view format_b,
                          FixedText<N>& text) {
  detail::write_real_to_string(value, threshold, format_a, format_b, text.data(), N);
}

// ---- Sorting and searching -----------------------------------------------------------------

// key := the permutation of 1..n that orders the values ascending; the values are unchanged.
template <std::size_t N>
void key_sort_strings(std::span<const FixedText<N>> list, std::span<int32_t> key) {
  detail::key_sort(list, key);
}
template <std::size_t N>
void key_sort_strings(const FArray<FixedText<N>, 1>& list, FArray<int32_t, 1>& key) {
  detail::key_sort(detail::all(list), detail::key_for(key, list.size()));
}
inline void key_sort_reals(std::span<const double> values, std::span<int32_t> key) { detail::key_sort(values, key); }
inline void key_sort_reals(const FArray<double, 1>& values, FArray<int32_t, 1>& key) {
  detail::key_sort(detail::all(values), detail::key_for(key, values.size()));
}
inline void key_sort_integers(std::span<const int32_t> values, std::span<int32_t> key) {
  detail::key_sort(values, key);
}
inline void key_sort_integers(const FArray<int32_t, 1>& values, FArray<int32_t, 1>& key) {
  detail::key_sort(detail::all(values), detail::key_for(key, values.size()));
}
inline void key_sort_reals_sufficiently(std::span<const double> values, std::span<int32_t> key) {
  key_sort_reals(values, key);
}
inline void key_sort_reals_sufficiently(const FArray<double, 1>& values, FArray<int32_t, 1>& key) {
  key_sort_reals(values, key);
}

// After key_sort_reals on the same values: ranks(key(i)) = i, 1 the smallest (equal values take
// consecutive ranks in key order).
void rank_reals(std::span<const double> values, std::span<const int32_t> key, std::span<int32_t> ranks);
void rank_reals(const FArray<double, 1>& values, const FArray<int32_t, 1>& key, FArray<int32_t, 1>& ranks);

// Bisection of the list in the order `key`. Returns the position of the first entry not below
// `item`, or of the last entry when every entry is below it: always a valid position for a
// non-empty list (0 for an empty one). The caller accepts it only when the entry equals `item`.
template <std::size_t N, std::size_t M>
int32_t bisect_string_list(std::span<const FixedText<N>> list, std::span<const int32_t> key,
                           const FixedText<M>& item) {
  if (list.empty()) return 0;
  std::size_t lo = 0, hi = list.size() - 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (text_compare(list[key[mid] - 1].view(), item.view()) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return key[lo];
}
template <std::size_t N, std::size_t M>
int32_t bisect_string_list(const FArray<FixedText<N>, 1>& list, const FArray<int32_t, 1>& key,
                           const FixedText<M>& item) {
  return bisect_string_list(detail::all(list), detail::all(key).first(list.size()), item);
}

// Ascending in place.
template <std::size_t N>
void sort_strings(std::span<FixedText<N>> list) {
  detail::sort_values(list);
}
template <std::size_t N>
void sort_strings(FArray<FixedText<N>, 1>& list) {
  detail::sort_values(detail::all(list));
}
inline void sort_integers(std::span<int32_t> list) { detail::sort_values(list); }
inline void sort_integers(FArray<int32_t, 1>& list) { detail::sort_values(detail::all(list)); }
inline void sort_reals(std::span<double> list) { detail::sort_values(list); }
inline void sort_reals(FArray<double, 1>& list) { detail::sort_values(detail::all(list)); }

// Right after the sort: the distinct values ascending in list(1:n); n = 0 for an empty list.
template <std::size_t N>
void purge_strings(std::span<FixedText<N>> list, int32_t& n) {
  n = detail::purge(list);
}
template <std::size_t N>
void purge_strings(FArray<FixedText<N>, 1>& list, int32_t& n) {
  n = detail::purge(detail::all(list));
}
inline void purge_integers(std::span<int32_t> list, int32_t& n) { n = detail::purge(list); }
inline void purge_integers(FArray<int32_t, 1>& list, int32_t& n) { n = detail::purge(detail::all(list)); }

// Exchange two values; a and b may be the same element.
inline void swap_integers(int32_t& a, int32_t& b) { std::swap(a, b); }
inline void swap_reals(double& a, double& b) { std::swap(a, b); }
template <std::size_t N>
void swap_strings(FixedText<N>& a, FixedText<N>& b) {
  std::swap(a, b);
}

// ---- Packed indices, subsets, sums -------------------------------------------------------------

// Position of the unordered pair {i, j} in a packed lower triangle with diagonal: with
// r = max(i, j) - shift and c = min(i, j) - shift, r(r - 1)/2 + c. 64-bit, so triangles over more
// than 65535 rows do not overflow.
inline int64_t locate_vector_index(int64_t i, int64_t j, int64_t shift = 0) {
  const int64_t r = std::max(i, j) - shift;
  const int64_t c = std::min(i, j) - shift;
  return r * (r - 1) / 2 + c;
}
// The inverse for shift 0: row i >= column j >= 1 of packed position k >= 1.
void locate_matrix_indices(int64_t k, int32_t& i, int32_t& j);

// The next size-element subset of {1..n}, ascending in subset(1:size), in lexicographic order.
// restart = 1 on entry asks for the first subset; restart = 1 on return says this subset was the
// last (size 0 gives the empty subset and restart = 1 at once). size > n has no subset: restart
// comes back as 1 and subset is untouched.
void next_subset(int32_t size, int32_t n, std::span<int32_t> subset, int32_t& restart);
void next_subset(int32_t size, int32_t n, FArray<int32_t, 1>& subset, int32_t& restart);

// The largest partial sum values(1) + ... + values(k) over k >= 1, and the first k reaching it;
// an empty list gives 0 and 0.
void max_initial_sum(std::span<const double> values, double& max_sum, int32_t& terms);
void max_initial_sum(const FArray<double, 1>& values, double& max_sum, int32_t& terms);

// ---- Summary statistics ------------------------------------------------------------------

// Weighted summary of the values of x below cfg.absent, each counted weight(i) times (a weight of
// 0 or less leaves the value out). missing and present are the weighted counts of the values at
// or above and below absent. The standard deviation divides by (sum of weights - 1); skewness is
// m3 / m2^1.5 and kurtosis m4 / m2^2 - 3 with population central moments; the median is the
// weighted lower median. t1..t7 receive the seven statistics written
// "(G12.5)" ("(ES12.4E3)" when the exponent has three digits) in the order kurtosis, maximum,
// mean, median, minimum, skewness, standard deviation.
// Without values every statistic is 0 and every text blank; with a single weight, or with no
// spread, the statistics that need them are 0. The moments are formed in units of the largest
// deviation from the mean, so values of any size (1e-200 or 1e19) give the same skewness and
// kurtosis and a standard deviation in their own units.
void stats(const FArray<int32_t, 1>& weight, const FArray<double, 1>& x, FixedText<12>& t1, FixedText<12>& t2,
           FixedText<12>& t3, FixedText<12>& t4, FixedText<12>& t5, FixedText<12>& t6, FixedText<12>& t7,
           double& kurtosis, double& maximum, double& mean, double& median, double& minimum, double& skewness,
           double& standard_deviation, int32_t& missing, int32_t& present);

}  // namespace parlix::tools
