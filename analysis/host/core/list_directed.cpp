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

}  // namespace parlix::ld
