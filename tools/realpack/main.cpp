// realpack DIM: reads a table of records from the standard input (first line: the numbers of
// groups n and records m; then m lines of n x DIM values) and writes the values to the standard
// output as raw 4-byte reals, group by group (see pack.h). Exit status 0 after the output is
// written, 1 on a usage error, faulty input or a failed write.
#include <iostream>

#include "common/tool_text.h"
#include "pack.h"

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    std::cerr << "Usage: <record element len> \n";
    return 1;
  }
  const int dim = tool_common::leading_integer(argv[1]);
  std::cerr << "NOTICE: geno dimension is " << dim << "\n";
  realpack::Records records;
  if (realpack::Fault fault = realpack::read_records(std::cin, dim, realpack::physical_memory_bytes(), records)) {
    std::cerr << *fault;
    return 1;
  }
  if (!realpack::stream_out(records.inputmatrix.data(), records.inputmatrix.size(), std::cout) ||
      !std::cout.flush()) {
    std::cerr << "Cannot write to the standard output\n";
    return 1;
  }
  return 0;
}
