#include "list_directed.h"

#include <cstdint>
#include <cstring>
#include <algorithm>

#include "fixed_text.h"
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
        // A value longer than its field keeps its first bytes as a name does: whole letters.
        char* p = static_cast<char*>(f.p);
        const std::size_t m = whole_letters_length(v.text, f.len);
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

// Where a value stands in its line: a null or quoted value has no place of its own.
struct Place {
  std::size_t start = std::string_view::npos;
  std::size_t end = std::string_view::npos;
  std::string_view text;  // an unquoted value's text (a view of the line)
};

std::vector<Place> places_of(std::string_view text) {
  std::vector<Place> places;
  bool slash = false;
  bool too_many = false;
  scan_values(text, max_values, slash, too_many, [&](std::size_t, bool null, std::string_view value, bool quoted) {
    Place p;
    if (!null && !quoted && !value.empty()) {
      p.start = static_cast<std::size_t>(value.data() - text.data());
      p.end = p.start + value.size();
      p.text = value;
    }
    places.push_back(p);
  });
  return places;
}

bool placed(const std::vector<Place>& places, std::size_t k) {
  return k < places.size() && places[k].start != std::string_view::npos;
}

// Whether some two values of the line stand apart by blanks alone, with no comma between.
bool blank_separated(std::string_view text, const std::vector<Place>& places) {
  for (std::size_t k = 0; k + 1 < places.size(); ++k)
    if (placed(places, k) && placed(places, k + 1) &&
        text.substr(places[k].end, places[k + 1].start - places[k].end).find(',') == std::string_view::npos)
      return true;
  return false;
}

// Values k and k + 1 written as one number with a decimal comma: an integer, a comma at once and
// digits alone.
bool decimal_comma_at(std::string_view text, const std::vector<Place>& places, std::size_t k) {
  return placed(places, k) && placed(places, k + 1) && places[k + 1].start == places[k].end + 1 &&
         text[places[k].end] == ',' && integer_text(places[k].text) && digits_only(places[k + 1].text);
}

std::string decimal_comma_in(std::string_view text, const std::vector<Place>& places,
                             std::span<const std::size_t> numbers) {
  if (!blank_separated(text, places)) return {};
  for (const std::size_t k : numbers) {
    if (!decimal_comma_at(text, places, k)) continue;
    const std::string whole(places[k].text);
    const std::string after(places[k + 1].text);
    return "THE NUMBER " + whole + "," + after +
           " IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE " + whole + "." + after + ".";
  }
  return {};
}

}  // namespace

std::string separator_fault(std::string_view text, std::size_t taken, std::span<const std::size_t> numbers,
                            bool trailing_value) {
  const std::vector<Place> places = places_of(text);
  for (const Place& p : places)
    if (p.text.find(';') != std::string_view::npos)
      return "THE VALUE " + std::string(p.text) +
             " HOLDS A SEMICOLON, WHICH SEPARATES NO VALUES: SEPARATE VALUES BY BLANKS OR COMMAS, WITH DECIMAL "
             "POINTS.";
  if (std::string comma = decimal_comma_in(text, places, numbers); !comma.empty()) return comma;
  if (places.size() <= taken || blank_separated(text, places)) return {};
  // Values separated by commas alone, more of them than the line takes.
  if (trailing_value && !(taken > 0 && decimal_comma_at(text, places, taken - 1))) return {};
  const std::size_t more = places.size() - taken;
  return "THE LINE HOLDS " + std::to_string(places.size()) + " VALUES SEPARATED BY COMMAS, " + std::to_string(more) +
         " MORE THAN THE " + std::to_string(taken) +
         " IT TAKES: A DECIMAL COMMA (0,5 FOR 0.5) MAY BE THE CAUSE.";
}

}  // namespace parlix::ld
