/*
 * Turns a text table stored record by record into a matrix stored group by group, then writes it
 * as raw bytes. Reading takes the counts, sizes the matrix and fills it line by line, stopping at
 * the first fault. The regrouping happens in the index used while reading, so the output step just
 * walks the array in order. The whole matrix is held in memory because the first group is complete
 * only after the last record.
 */
#include "pack.h"

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace parlix::realpack {

using tool_common::at_line;

namespace {

// Reads the two counts of the first line.
Fault read_counts(std::istream& in, Records& records) {
  std::string line;
  if (!std::getline(in, line)) return std::string("input: no first line with the numbers of groups and records\n");
  std::vector<std::string_view> fields;
  tool_common::split_fields(line, fields);
  // With fewer than two items both counts stay empty, so the missing item is never accessed; items
  // past the second are ignored.
  const std::optional<long long> n = fields.size() >= 2 ? tool_common::whole_integer(fields[0]) : std::nullopt;
  const std::optional<long long> m = fields.size() >= 2 ? tool_common::whole_integer(fields[1]) : std::nullopt;
  if (!n || !m) return at_line("input", 1, "the line does not start with the numbers of groups and records");
  if (*n < 0 || *m < 0) return at_line("input", 1, "a negative number of groups or records");
  records.n = *n;
  records.m = *m;
  return std::nullopt;
}

// Sizes the matrix to n x m x dim values, within `memory_bytes`.
Fault allocate(Records& records, int dim, unsigned long long memory_bytes) {
  const unsigned long long fit = memory_bytes / sizeof(float);
  const auto n = static_cast<unsigned long long>(records.n);
  const auto m = static_cast<unsigned long long>(records.m);
  const auto d = static_cast<unsigned long long>(dim);
  // Dividing avoids overflow: zeros are accepted first, so no divisor is 0, and n * m is formed
  // only once m <= fit / n has bounded it. For 4000 bytes fit is 1000; with n = 10 and m = 20, d
  // may be at most 1000 / 200 = 5.
  const bool fits = n == 0 || m == 0 || d == 0 || (m <= fit / n && d <= fit / (n * m));
  const std::string size = std::to_string(records.n) + " groups, " + std::to_string(records.m) + " records and " +
                           std::to_string(dim) + " values each";
  if (!fits) return "input: " + size + " need more memory than the machine has\n";
  // The limit is a size, not a reservation, so a matrix within it can still fail to allocate.
  try {
    records.inputmatrix.assign(static_cast<std::size_t>(n * m * d), 0.0f);
  } catch (const std::bad_alloc&) {
    return "input: not enough memory for " + size + "\n";
  }
  return std::nullopt;
}

}  // namespace

Fault read_records(std::istream& in, int dim, unsigned long long memory_bytes, Records& records) {
  if (Fault fault = read_counts(in, records)) return fault;
  if (Fault fault = allocate(records, dim, memory_bytes)) return fault;
  const long long n = records.n;
  const long long m = records.m;
  const std::size_t needed = static_cast<std::size_t>(n) * static_cast<std::size_t>(dim);
  std::string line;
  std::vector<std::string_view> fields;
  for (long long i = 0; i < m; ++i) {
    if (!std::getline(in, line))
      return "input: ends after " + std::to_string(i) + " of " + std::to_string(m) + " record lines\n";
    tool_common::split_fields(line, fields);
    if (fields.size() < needed)
      return at_line("input", i + 2,
                     std::to_string(fields.size()) + " values where " + std::to_string(n) + " groups of " +
                         std::to_string(dim) + " need " + std::to_string(needed));
    // Value j of the line is value l = j mod dim of group k = j div dim.
    for (std::size_t j = 0; j < needed; ++j) {
      const std::optional<float> value = tool_common::whole_float(fields[j]);
      if (!value) return at_line("input", i + 2, tool_common::quoted(fields[j]) + " is not a number");
      // A dim of 0 makes needed 0, so the loop body and this division are not reached.
      const long long k = static_cast<long long>(j) / dim;
      const long long l = static_cast<long long>(j) % dim;
      // With n = 2, m = 3 and dim = 2, item j = 3 of record i = 1 has k = 1 and l = 1 and goes to
      // (1 * 3 + 1) * 2 + 1 = 9.
      records.inputmatrix[static_cast<std::size_t>((k * m + i) * dim + l)] = *value;
    }
  }
  return std::nullopt;
}

void stream_out(const float* values, std::size_t count, std::ostream& out) {
  if constexpr (std::endian::native == std::endian::little) {
    out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(float)));
  } else {
    for (std::size_t j = 0; j < count; ++j) {
      std::uint32_t bits = 0;
      // Copies the bit pattern without converting the number; 1.0 is 0x3F800000 and goes out as 00
      // 00 80 3F.
      std::memcpy(&bits, &values[j], sizeof bits);
      const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
                             static_cast<char>(bits >> 24)};
      out.write(bytes, 4);
    }
  }
}

unsigned long long physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell; the 0 returned then makes allocate refuse every matrix
  // that holds a value.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size);
}

}  // namespace parlix::realpack
