/*
 * Checks command line arguments and turns a filter's outcome into its exit status. Numbers are
 * parsed as whole texts and then tested against their range, and both kinds of failure get the
 * same wording. The caller's variable is assigned only after both tests pass, so it keeps its old
 * value on a fault.
 */
#include "tool_exit.h"

#include <string>

namespace parlix::tool_common {

namespace {

std::string refused(std::string_view name, std::string_view text, std::string_view range) {
  return "The " + std::string(name) + " " + quoted(text) + " is not " + std::string(range) + "\n";
}

// The values from `low` to `high` as the usages give them: each of a few, else the span.
std::string integer_range(long long low, long long high) {
  if (high - low == 1) return std::to_string(low) + " or " + std::to_string(high);
  if (high - low == 2) return std::to_string(low) + ", " + std::to_string(low + 1) + " or " + std::to_string(high);
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

bool lacks_arguments(int argc, int needed, std::string_view usage, std::ostream& to) {
  // argc counts the program name too, hence the subtraction.
  if (argc - 1 >= needed) return false;
  to << usage;
  return true;
}

Fault surplus_argument(int argc, char** argv, int taken, std::string_view takes) {
  if (argc - 1 <= taken) return std::nullopt;
  // argv[0] is the program, so with 3 arguments taken the first surplus one is argv[4].
  return "The argument " + quoted(argv[taken + 1]) + " is one more than " + std::string(takes) + "\n";
}

std::optional<long long> whole_integer_within(std::string_view text, long long low, long long high) {
  const std::optional<long long> number = whole_integer(text);
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

Fault integer_argument(std::string_view text, std::string_view name, long long low, long long high,
                       long long& value) {
  const std::optional<long long> number = whole_integer_within(text, low, high);
  if (!number) return refused(name, text, integer_range(low, high));
  value = *number;
  return std::nullopt;
}

Fault real_argument(std::string_view text, std::string_view name, float low, float high, float& value) {
  const std::optional<float> number = whole_float(text);
  // Written as a negated conjunction so that nan, for which both comparisons are false, is
  // refused.
  if (!number || !(*number >= low && *number <= high)) {
    std::string range = "a number from ";
    append_real(range, low);
    range += " to ";
    append_real(range, high);
    return refused(name, text, range);
  }
  value = *number;
  return std::nullopt;
}

int filter_exit(const Fault& fault, std::ostream& out, std::ostream& err) {
  // Flushed before the fault is looked at, so output produced before a fault still goes out, and a
  // failure held back by buffering is noticed.
  const bool written = static_cast<bool>(out.flush());
  // A fault takes precedence: when the output failed as well, only the fault is reported.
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
