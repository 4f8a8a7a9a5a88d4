// realpack DIM: reads a table of records from the standard input (first line: the numbers of
// groups n and records m; then m lines of n x DIM values) and writes the values to the standard
// output as raw 4-byte reals, group by group (see pack.h). Exit status 0 after the output is
// written, 1 on a usage error, a DIM that is not a whole number from 0, faulty input or a failed
// write.
#include <climits>
#include <iostream>

#include "common/tool_exit.h"
#include "common/tool_text.h"
#include "pack.h"

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  if (tool_common::lacks_arguments(argc, 1, "Usage: <record element len> \n", std::cerr)) return 1;
  long long dim = 0;
  if (realpack::Fault f = tool_common::integer_argument(argv[1], "record element length", 0, INT_MAX, dim)) {
    std::cerr << *f;
    return 1;
  }
  std::cerr << "NOTICE: geno dimension is " << dim << "\n";
  realpack::Records records;
  const realpack::Fault fault =
      realpack::read_records(std::cin, static_cast<int>(dim), realpack::physical_memory_bytes(), records);
  if (!fault) realpack::stream_out(records.inputmatrix.data(), records.inputmatrix.size(), std::cout);
  return tool_common::filter_exit(fault, std::cout, std::cerr);
}
