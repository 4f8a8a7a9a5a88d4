#include "tool_exit.h"

namespace parlix::tool_common {

bool lacks_arguments(int argc, int needed, std::string_view usage, std::ostream& to) {
  if (argc - 1 >= needed) return false;
  to << usage;
  return true;
}

int filter_exit(const Fault& fault, std::ostream& out, std::ostream& err) {
  const bool written = static_cast<bool>(out.flush());
  if (fault) {
    err << *fault;
    return 1;
  }
  if (!written) {
    err << "Cannot write to the standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace parlix::tool_common
