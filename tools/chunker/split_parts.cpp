/*
 * Copies a text stream line by line into numbered files, one open at a time. The loop closes the
 * current part and opens the next at each multiple of the part size, and the last part goes
 * through the same close. The first failure ends the split and is returned as text; parts already
 * written stay.
 */
#include "split_parts.h"

#include <fstream>

namespace parlix::chunker {

namespace {

Fault close_part(std::ofstream& part, const std::string& name) {
  if (!part.is_open()) return std::nullopt;
  // Closing flushes the buffer, so a write that failed late, as on a full disk, shows in the
  // stream state only now.
  part.close();
  if (!part) return "Cannot write " + name + "\n";
  return std::nullopt;
}

}  // namespace

Fault check_base(const std::string& base) {
  if (!base.empty() && base.back() != '/') return std::nullopt;
  return "The base name " + tool_common::quoted(base) + " names no file: the parts would be named " + base + "1, " +
         base + "2, ...; give the name the parts begin with (part, for part1, part2, ...)\n";
}

Fault split_into_parts(std::istream& in, const Settings& settings, std::ostream& progress) {
  std::string header_line;
  if (settings.header && !std::getline(in, header_line)) return std::nullopt;
  std::ofstream part;
  std::string name;
  std::string line;
  long long parts = 0;
  for (long long i = 0; std::getline(in, line); ++i) {
    if (i % settings.part_size == 0) {
      if (Fault fault = close_part(part, name)) return fault;
      name = settings.base + std::to_string(++parts);
      // Tested before the open, which would truncate the lines still to be read.
      if (settings.is_input(name)) return "Cannot create " + name + ": it is the input\n";
      part.open(name, std::ios::binary | std::ios::trunc);
      if (!part) return "Cannot create " + name + "\n";
      progress << "Writing to " << name << "\n";
      if (settings.header) part << header_line << '\n';
    }
    part << line << '\n';
  }
  return close_part(part, name);
}

}  // namespace parlix::chunker
