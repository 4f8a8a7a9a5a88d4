// chunker BASE PARTSIZE HEADER: splits the standard input into the part files BASE1, BASE2, ...
// of PARTSIZE lines each, every part headed by the first input line when HEADER is 1 (see
// split_parts.h). Exit status 0, also after the usage message; 1 when a part is the input or cannot
// be created or written.
#include <iostream>

#include "common/tool_files.h"
#include "common/tool_text.h"
#include "split_parts.h"

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  const int part_size = argc < 4 ? 0 : tool_common::leading_integer(argv[2]);
  if (part_size == 0) {
    std::cerr << "Usage: <basefile> <partsize> <header=1|noheader=0>\n";
    return 0;
  }
  chunker::Settings settings;
  settings.base = argv[1];
  settings.part_size = part_size;
  settings.header = tool_common::leading_integer(argv[3]) != 0;
  settings.is_input = tool_common::is_standard_input;
  if (chunker::Fault fault = chunker::split_into_parts(std::cin, settings, std::cerr)) {
    std::cerr << *fault;
    return 1;
  }
  return 0;
}
