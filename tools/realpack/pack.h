// realpack's regrouping: a table of records, each holding `dim` values for each of n groups,
// becomes one stream of 4-byte reals holding all values of group 1, then all of group 2, and so on.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

#include "common/tool_text.h"

namespace parlix::realpack {

using tool_common::Fault;

struct Records {
  long long n = 0;  // groups per record
  long long m = 0;  // records
  // n x m x dim values: value l of group k in record i at (k x m + i) x dim + l.
  std::vector<float> inputmatrix;
};

// Reads the first line of `in` (n and m, two integers, neither negative) and the m record lines
// that follow, taking from each record line, for each group k and each l < dim (0 or more), one
// single-precision value. Faults: a first line without two such counts, a matrix
// larger than `memory_bytes`, a record line with fewer than n x dim values or with an item that is
// not a number, an input that ends before the m-th record line. Values beyond the first n x dim of
// a line and lines after the m-th record are not read.
[[nodiscard]] Fault read_records(std::istream& in, int dim, unsigned long long memory_bytes, Records& records);

// Writes `count` values as 4-byte little-endian IEEE 754 single-precision numbers, no separator.
void stream_out(const float* values, std::size_t count, std::ostream& out);

// The memory the machine reports (physical pages x page size).
unsigned long long physical_memory_bytes();

}  // namespace parlix::realpack
