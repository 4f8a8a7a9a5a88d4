#include "list_directed.h"

#include <cstdint>
#include <cstring>
#include <algorithm>

#include "tools.h"

namespace parlix::ld {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ','; }

// Reads a quoted value starting at s[i] (the opening quote); i ends after the closing quote.
std::string quoted(std::string_view s, std::size_t& i) {
  const char q = s[i++];
  std::string out;
  while (i < s.size()) {
    if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q) {
        out.push_back(q);
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    out.push_back(s[i++]);
  }
  return out;
}

std::string_view undelimited(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && !ends_value(s[i])) ++i;
  return s.substr(start, i - start);
}

// A repeat count r* at s[i..]: returns r (> 0) and moves i past the '*', or 0 when there is none.
long repeat_count(std::string_view s, std::size_t& i) {
  std::size_t j = i;
  long r = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
    if (r < 100000000) r = r * 10 + (s[j] - '0');
    ++j;
  }
  if (j == i || j >= s.size() || s[j] != '*' || r == 0) return 0;
  i = j + 1;
  return r;
}

void skip_blanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_blank(s[i])) ++i;
}

// Splits s into its values, at most `limit` of them, handing value k to push(k, null, text,
// quoted); a quoted value's text lives only during the call. Sets `slash` when a lone '/' ended
// the values and `too_many` when more than `limit` values stand in s. Returns the values handed.
template <typename Push>
std::size_t scan(std::string_view s, std::size_t limit, bool& slash, bool& too_many, Push&& push) {
  std::size_t used = 0;
  // False once the line holds more than `limit` values.
  auto add = [&](bool null, std::string_view text, bool is_quoted) {
    if (used == limit) {
      too_many = true;
      return false;
    }
    push(used++, null, text, is_quoted);
    return true;
  };
  slash = false;
  too_many = false;
  std::size_t i = 0;
  skip_blanks(s, i);
  while (i < s.size() && !too_many) {
    if (s[i] == ',') {  // an empty value between separators
      add(true, {}, false);
      ++i;
      skip_blanks(s, i);
      continue;
    }
    if (s[i] == '/' && (i + 1 == s.size() || ends_value(s[i + 1]))) {
      slash = true;
      break;
    }
    const long r = repeat_count(s, i);
    const bool null_repeat = r > 0 && (i >= s.size() || ends_value(s[i]));
    const bool is_quoted = !null_repeat && (s[i] == '\'' || s[i] == '"');
    std::string unquoted;
    std::string_view text;
    if (is_quoted) {
      unquoted = quoted(s, i);
      text = unquoted;
    } else if (!null_repeat) {
      text = undelimited(s, i);
    }
    for (long k = 0; k < std::max(r, 1L); ++k)
      if (!add(null_repeat, text, is_quoted)) break;
    skip_blanks(s, i);
    if (i < s.size() && s[i] == ',') {
      ++i;
      skip_blanks(s, i);
    }
  }
  return used;
}

}  // namespace

void split_into(std::string_view s, Split& out, std::size_t limit) {
  const std::size_t used =
      scan(s, limit, out.slash, out.too_many, [&out](std::size_t k, bool null, std::string_view text, bool) {
        if (k == out.values.size()) out.values.emplace_back();
        Value& v = out.values[k];
        v.null = null;
        v.text.assign(text);
      });
  out.values.resize(used);
}

void split_views(std::string_view s, Views& out, std::size_t limit) {
  out.quoted.clear();
  const std::size_t used =
      scan(s, limit, out.slash, out.too_many, [&out](std::size_t k, bool null, std::string_view text, bool is_quoted) {
        if (k == out.values.size()) out.values.emplace_back();
        ValueView& v = out.values[k];
        v.null = null;
        v.text = is_quoted ? std::string_view(out.quoted.emplace_back(text)) : text;
      });
  out.values.resize(used);
}

Split split(std::string_view text, std::size_t limit) {
  Split out;
  split_into(text, out, limit);
  return out;
}

int read(std::string_view text, std::span<fmt::Target> fields) {
  // Values past the last field are never used, so a repeat count cannot make more of them.
  Split parts;
  split_into(text, parts, fields.size());
  int status = 0;
  const std::size_t n = std::min(parts.values.size(), fields.size());
  for (std::size_t k = 0; k < n; ++k) {
    const Value& v = parts.values[k];
    if (v.null) continue;
    fmt::Target& f = fields[k];
    switch (f.kind) {
      case fmt::Target::Text: {
        char* p = static_cast<char*>(f.p);
        const std::size_t m = std::min(f.len, v.text.size());
        std::memcpy(p, v.text.data(), m);
        std::memset(p + m, ' ', f.len - m);
        break;
      }
      case fmt::Target::Int: {
        int32_t error = 0;
        int32_t value = 0;
        tools::convert_string_to_integer(error, "", v.text, value);
        if (error != 0) status = 1;
        else *static_cast<int32_t*>(f.p) = value;
        break;
      }
      case fmt::Target::Real: {
        int32_t error = 0;
        double value = 0;
        tools::convert_string_to_real(error, "", v.text, value);
        if (error != 0) status = 1;
        else *static_cast<double*>(f.p) = value;
        break;
      }
    }
  }
  if (status == 0 && parts.values.size() < fields.size()) status = -1;
  return status;
}

}  // namespace parlix::ld
