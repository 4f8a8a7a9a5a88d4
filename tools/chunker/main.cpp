// chunker BASE PARTSIZE HEADER: splits the standard input into the part files BASE1, BASE2, ...
// of PARTSIZE lines each, every part headed by the first input line when HEADER is 1 (see
// split_parts.h). Exit status 0, also after the usage message; 1 when PARTSIZE is not a whole
// number or HEADER not 0 or 1, for a fourth argument or a BASE without a file name, or when a part
// is the input or cannot be created or written.
#include <climits>
#include <iostream>

#include "common/tool_exit.h"
#include "common/tool_files.h"
#include "common/tool_text.h"
#include "split_parts.h"

namespace {

int refuse(const parlix::chunker::Fault& fault) {
  std::cerr << *fault;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  const char* usage = "Usage: <basefile> <partsize> <header=1|noheader=0>\n";
  if (tool_common::lacks_arguments(argc, 3, usage, std::cerr)) return 0;
  if (chunker::Fault f = tool_common::surplus_argument(argc, argv, 3,
                                                      "chunker takes: BASE PARTSIZE HEADER, with the lines on the "
                                                      "standard input (chunker BASE PARTSIZE HEADER < FILE)"))
    return refuse(f);
  chunker::Settings settings;
  long long header = 0;
  if (chunker::Fault f = tool_common::integer_argument(argv[2], "part size", INT_MIN, INT_MAX, settings.part_size))
    return refuse(f);
  if (chunker::Fault f = tool_common::integer_argument(argv[3], "header switch", 0, 1, header)) return refuse(f);
  if (settings.part_size == 0) {
    std::cerr << usage;
    return 0;
  }
  if (chunker::Fault f = chunker::check_base(argv[1])) return refuse(f);
  settings.base = argv[1];
  settings.header = header == 1;
  settings.is_input = tool_common::is_standard_input;
  if (chunker::Fault f = chunker::split_into_parts(std::cin, settings, std::cerr)) return refuse(f);
  return 0;
}
