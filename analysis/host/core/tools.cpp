/*
 * Does the work behind the text, number, ranking, packed-index, subset and statistics helpers that
 * need no template. The functions in detail take bare character ranges or views, so fixed-length
 * texts and std::string share one implementation; the FArray overloads turn arrays into spans and
 * pass them on. No state is kept between calls: a subset enumeration lives in the caller's subset
 * and restart, and stats reads its limit for absent values from cfg.
 */
#include "tools.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "constants.h"
#include "fortran_format.h"
#include "messages.h"

namespace parlix::tools {
namespace detail {

void remove_blanks(char* text, std::size_t len) {
  // k never runs ahead of i, so no character is overwritten before it is read: "A B C" becomes
  // "ABC  ".
  std::size_t k = 0;
  for (std::size_t i = 0; i < len; ++i)
    if (text[i] != ' ') text[k++] = text[i];
  std::fill(text + k, text + len, ' ');
}

int32_t delete_comments(char* line, std::size_t len) {
  // The quote character now open, or 0. The other kind inside it is plain text, and a quote left
  // open protects every later '!'.
  char quote = 0;
  // Without any "!" there is no comment to look for, whatever the quotes.
  const bool exclamation = len > 0 && std::memchr(line, '!', len) != nullptr;
  for (std::size_t i = 0; exclamation && i < len; ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and reopens: the same state
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '!') {
      // Blanked, not cut, so a std::string keeps its size; 'a!b' !c is left with 5 columns.
      std::fill(line + i, line + len, ' ');
      break;
    }
  }
  std::size_t last = len;
  while (last > 0 && line[last - 1] == ' ') --last;
  return static_cast<int32_t>(last);
}

void case_change(char* text, std::size_t len, int32_t mode) {
  for (std::size_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (mode == 1) {
      if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
    } else {
      if (c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
}

namespace {

// Only blanks go; a tab stays and makes the number invalid.
std::string_view strip_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void report_invalid_number(std::string_view file, std::string_view text) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "IN THE FILE ", parlix::detail::rtrim_blanks(file)),
              msg::cat(" THE TEXT ", parlix::detail::rtrim_blanks(text), " IS NOT A VALID NUMBER.")});
}

}  // namespace

int32_t convert_integer(std::string_view file, std::string_view text, int32_t& value, bool report) {
  const std::string_view s = strip_blanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // False for a blank text or a lone sign.
  bool valid = i < s.size();
  int64_t v = 0;
  for (; valid && i < s.size(); ++i) {
    if (!is_digit(s[i])) {
      valid = false;
    } else {
      v = v * 10 + (s[i] - '0');
      // The bound is one above INT32_MAX so that -2147483648 can still pass. Stopping at once
      // keeps v within 21474836489, far inside 64 bits, however long the text is.
      if (v > int64_t{2147483648}) valid = false;
    }
  }
  if (valid) {
    if (negative) v = -v;
    valid = v >= INT32_MIN && v <= INT32_MAX;
  }
  if (!valid) {
    if (report) report_invalid_number(file, text);
    return 1;
  }
  value = static_cast<int32_t>(v);
  return 0;
}

int32_t convert_real(std::string_view file, std::string_view text, double& value, bool report) {
  const std::string_view s = strip_blanks(text);
  // Syntax: [sign] (digits [. [digits]] | . digits) [(E|D) [sign] digits]
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
  // "E5" fail.
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  bool valid = digits > 0;
  std::size_t exponent_at = s.size();
  if (valid && i < s.size()) {
    const char e = s[i];
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
      exponent_at = i++;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      std::size_t exponent_digits = 0;
      while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
      valid = exponent_digits > 0;
    }
    valid = valid && i == s.size();
  }
  // strtod sees only text that passed the syntax check, as by itself it would also take "inf",
  // "nan" and hexadecimal forms.
  if (valid) {
    // strtod needs a terminated text with an E exponent.
    char small[64];
    std::string large;
    char* buffer = small;
    if (s.size() >= sizeof small) {
      large.assign(s);
      buffer = large.data();
    } else {
      std::copy(s.begin(), s.end(), small);
      small[s.size()] = '\0';
    }
    // strtod does not know the D exponent, so "1.5D3" is read as "1.5E3", 1500.
    if (exponent_at < s.size()) buffer[exponent_at] = 'E';
    const double v = std::strtod(buffer, nullptr);
    valid = std::isfinite(v);  // beyond the double range strtod returns an infinity
    if (valid) value = v;
  }
  if (!valid) {
    if (report) report_invalid_number(file, text);
    return 1;
  }
  return 0;
}

namespace {
char flexible_char(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c == '-') return '_';
  return c;
}
}  // namespace

// Walks both texts in step, skipping blanks wherever they stand, so "my-snp 1" matches "MY_SNP1".
// Once one side runs out, the other must have run out too.
bool flexible_string_match(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (flexible_char(a[i]) != flexible_char(b[j])) return false;
    ++i, ++j;
  }
}

void combine_names(std::string_view name, std::string_view level, FixedText<16>& combined) {
  constexpr std::size_t len = 16;
  // Built aside first: combined may be the same text as name.
  std::array<char, len> buffer;
  buffer.fill(' ');
  // One place is kept for the underscore. A level of 3 characters leaves 12 for the name; a level
  // of 15 or more is cut to 15 and leaves none.
  const std::size_t keep_level = std::min(level.size(), len - 1);
  const std::size_t keep_name = std::min(name.size(), len - 1 - keep_level);
  std::copy_n(name.data(), keep_name, buffer.data());
  buffer[keep_name] = '_';
  std::copy_n(level.data(), keep_level, buffer.data() + keep_name + 1);
  combined.assign(std::string_view(buffer.data(), len));
}

void write_real_to_string(double value, double threshold, std::string_view format_a, std::string_view format_b,
                          char* text, std::size_t len) {
  const std::string_view format = parlix::detail::rtrim_blanks(std::abs(value) >= threshold ? format_a : format_b);
  fmt::write_internal(format, {value}, text, len);
}

}  // namespace detail

// Inverts the permutation: key 3, 1, 2 gives ranks 2, 3, 1. Only the count of values is used, and
// ranks must not share storage with key, which is still being read.
void rank_reals(std::span<const double> values, std::span<const int32_t> key, std::span<int32_t> ranks) {
  for (std::size_t i = 0; i < values.size(); ++i) ranks[key[i] - 1] = static_cast<int32_t>(i + 1);
}

void rank_reals(const FArray<double, 1>& values, const FArray<int32_t, 1>& key, FArray<int32_t, 1>& ranks) {
  rank_reals(detail::all(values), detail::all(key), detail::key_for(ranks, values.size()));
}

void locate_matrix_indices(int64_t k, int32_t& i, int32_t& j) {
  // Smallest r with r(r + 1)/2 >= k, from the square root and corrected for rounding.
  int64_t r = static_cast<int64_t>(std::ceil((std::sqrt(8.0 * static_cast<double>(k) + 1.0) - 1.0) / 2.0));
  while (r > 1 && (r - 1) * r / 2 >= k) --r;
  while (r * (r + 1) / 2 < k) ++r;
  i = static_cast<int32_t>(r);
  // The rows above r hold r(r - 1)/2 entries. For k = 5 the root gives 2.70, rounded up to r = 3;
  // three entries lie above, so the pair is (3, 2).
  j = static_cast<int32_t>(k - r * (r - 1) / 2);
}

void next_subset(int32_t size, int32_t n, std::span<int32_t> subset, int32_t& restart) {
  if (size > n) {  // no such subset: end the enumeration rather than loop for ever
    restart = 1;
    return;
  }
  if (restart == 1) {
    for (int32_t m = 0; m < size; ++m) subset[m] = m + 1;
  } else {
    // The rightmost member that can still grow grows by one; the members after it follow on.
    int32_t m = size - 1;
    while (m >= 0 && subset[m] == n - size + m + 1) --m;
    // The member at index m can reach n - size + m + 1 at most. With size 2 and n 4, {1, 4} has
    // its last member at the limit, so the first grows to 2 and the next becomes 3. m is -1 when
    // the subset was already the last, which then stays as it is.
    if (m >= 0) {
      ++subset[m];
      for (int32_t q = m + 1; q < size; ++q) subset[q] = subset[q - 1] + 1;
    }
  }
  // Once the first member is at its limit, ascending order forces the others to theirs.
  restart = (size == 0 || subset[0] == n - size + 1) ? 1 : 0;
}

void next_subset(int32_t size, int32_t n, FArray<int32_t, 1>& subset, int32_t& restart) {
  next_subset(size, n, detail::all(subset), restart);
}

void max_initial_sum(std::span<const double> values, double& max_sum, int32_t& terms) {
  max_sum = 0.0;
  terms = 0;
  double sum = 0.0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    sum += values[k];
    // The first sum is taken even when negative, so a list of negative values does not yield 0.
    // The strict comparison keeps the earliest maximum: -2, 3, 0 gives 1 with 2 terms.
    if (k == 0 || sum > max_sum) {
      max_sum = sum;
      terms = static_cast<int32_t>(k + 1);
    }
  }
}

void max_initial_sum(const FArray<double, 1>& values, double& max_sum, int32_t& terms) {
  max_initial_sum(detail::all(values), max_sum, terms);
}

namespace {
// A value whose exponent has three digits keeps its letter in the twelve characters.
void statistic_text(double value, FixedText<12>& text) {
  fmt::write_internal(fmt::needs_three_exponent_digits(value) ? "(ES12.4E3)" : "(G12.5)", {value}, text.data(), 12);
}
}  // namespace

void stats(const FArray<int32_t, 1>& weight, const FArray<double, 1>& x, FixedText<12>& t1, FixedText<12>& t2,
           FixedText<12>& t3, FixedText<12>& t4, FixedText<12>& t5, FixedText<12>& t6, FixedText<12>& t7,
           double& kurtosis, double& maximum, double& mean, double& median, double& minimum, double& skewness,
           double& standard_deviation, int32_t& missing, int32_t& present) {
  const double absent = cfg.absent;
  const std::size_t n = static_cast<std::size_t>(x.size());
  const double* xs = x.data();
  const int32_t* ws = weight.data();
  std::vector<std::pair<double, int32_t>> taken;  // (value, weight) of the values that count
  taken.reserve(n);
  int64_t total_present = 0, total_missing = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t w = ws[i];
    if (w <= 0) continue;
    // A NaN fails this comparison and is counted as missing.
    if (xs[i] < absent) {
      total_present += w;
      sum += w * xs[i];
      taken.emplace_back(xs[i], w);
    } else {
      total_missing += w;
    }
  }
  present = static_cast<int32_t>(total_present);
  missing = static_cast<int32_t>(total_missing);
  kurtosis = maximum = mean = median = minimum = skewness = standard_deviation = 0.0;
  FixedText<12>* texts[7] = {&t1, &t2, &t3, &t4, &t5, &t6, &t7};
  if (taken.empty()) {
    for (int k = 0; k < 7; ++k) texts[k]->blank();
    return;
  }
  const double total = static_cast<double>(total_present);
  mean = sum / total;
  std::sort(taken.begin(), taken.end());
  minimum = taken.front().first;
  maximum = taken.back().first;
  // Weighted lower median: the first value whose cumulative weight reaches half the total.
  int64_t cumulative = 0;
  for (const auto& [v, w] : taken) {
    cumulative += w;
    // Doubling avoids halving an odd total. Four values 1, 2, 3, 4 of weight 1 reach 2 * 2 >= 4 at
    // the second, so the median is 2.
    if (2 * cumulative >= total_present) {
      median = v;
      break;
    }
  }
  // A spread makes unit positive and gives at least one deviation of size 1, so neither unit nor
  // m2 is zero where it divides.
  if (minimum < maximum) {
    // The moments of the deviations measured in units of the largest one, so that values of any
    // size keep their powers within the range of doubles (squares of deviations of 1e-160 would
    // vanish, fourth powers of 1e80 overflow); the standard deviation is taken back to the values'
    // units.
    const double unit = std::max(maximum - mean, mean - minimum);
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (const auto& [v, w] : taken) {
      const double d = (v - mean) / unit;
      const double d2 = d * d;
      m2 += w * d2;
      m3 += w * d2 * d;
      m4 += w * d2 * d2;
    }
    // Needs m2 while it is still the weighted sum of squares, before the division by total below.
    // For 1 and 3 with weight 1, unit is 1 and m2 is 2, giving sqrt(2 / 1) = 1.414.
    if (total_present > 1) standard_deviation = unit * std::sqrt(m2 / (total - 1.0));
    m2 /= total;
    m3 /= total;
    m4 /= total;
    // The unit cancels in these ratios, so they are not scaled back. For 1 and 3 the kurtosis is 1
    // / 1 - 3 = -2.
    skewness = m3 / std::pow(m2, 1.5);
    kurtosis = m4 / (m2 * m2) - 3.0;
  }
  const double statistic[7] = {kurtosis, maximum, mean, median, minimum, skewness, standard_deviation};
  for (int k = 0; k < 7; ++k) statistic_text(statistic[k], *texts[k]);
}

}  // namespace parlix::tools
