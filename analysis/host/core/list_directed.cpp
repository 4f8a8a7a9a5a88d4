#include "list_directed.h"

#include <cstdint>
#include <cstring>
#include <algorithm>

#include "tools.h"

namespace parlix::ld {
void split_into(std::string_view s, Split& out, std::size_t limit) {
  const std::size_t used =
      scan_values(s, limit, out.slash, out.too_many, [&out](std::size_t k, bool null, std::string_view text, bool) {
        if (k == out.values.size()) out.values.emplace_back();
        Value& v = out.values[k];
        v.null = null;
        v.text.assign(text);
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

namespace {

bool digits_only(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool integer_text(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return digits_only(s);
}

}  // namespace

std::string decimal_comma_fault(std::string_view text, std::span<const std::size_t> numbers) {
  // Where each value stands in the text; a null or quoted value has no place of its own.
  struct Place {
    std::size_t start = std::string_view::npos;
    std::size_t end = std::string_view::npos;
  };
  std::vector<Place> places;
  bool slash = false;
  bool too_many = false;
  scan_values(text, max_values, slash, too_many, [&](std::size_t, bool null, std::string_view value, bool quoted) {
    Place p;
    if (!null && !quoted && !value.empty()) {
      p.start = static_cast<std::size_t>(value.data() - text.data());
      p.end = p.start + value.size();
    }
    places.push_back(p);
  });
  const auto placed = [&](std::size_t k) { return k < places.size() && places[k].start != std::string_view::npos; };
  bool blank_separated = false;
  for (std::size_t k = 0; k + 1 < places.size() && !blank_separated; ++k)
    blank_separated = placed(k) && placed(k + 1) &&
                      text.substr(places[k].end, places[k + 1].start - places[k].end).find(',') == std::string_view::npos;
  if (!blank_separated) return {};
  for (const std::size_t k : numbers) {
    if (!placed(k) || !placed(k + 1) || places[k + 1].start != places[k].end + 1) continue;
    const std::string_view whole = text.substr(places[k].start, places[k].end - places[k].start);
    const std::string_view after = text.substr(places[k + 1].start, places[k + 1].end - places[k + 1].start);
    if (text[places[k].end] == ',' && integer_text(whole) && digits_only(after))
      return "THE NUMBER " + std::string(whole) + "," + std::string(after) +
             " IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE " + std::string(whole) + "." +
             std::string(after) + ".";
  }
  return {};
}

}  // namespace parlix::ld
