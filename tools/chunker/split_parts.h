// chunker's split: the lines of a text stream go into numbered part files of a fixed number of
// lines, each part optionally headed by the stream's first line.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "common/tool_text.h"

namespace parlix::chunker {

using tool_common::Fault;

struct Settings {
  std::string base;         // part k is the file named base immediately followed by k
  long long part_size = 1;  // lines per part; a negative size works as its absolute value
  bool header = false;      // the first line is the header of every part
  // True for a name that is the file `in` reads: such a part is never truncated.
  std::function<bool(const std::string&)> is_input = [](const std::string&) { return false; };
};

// The fault for a base name without a file name, empty or ending in '/' (an unset shell variable
// leaves '' or 'folder/'): its parts would be named 1, 2, ... in the working folder or in that
// folder. Nothing for any other base.
[[nodiscard]] Fault check_base(const std::string& base);

// Writes every data line of `in` (after the header line, with `header`) to the parts: line i,
// counted from 0, starts part k + 1 when i is a multiple of the part size. Each part is created or
// truncated, announced on `progress` ("Writing to <name>"), headed by the header line with
// `header`, and every line is written with a line end. No data line, no part. A part that is the
// input, or that cannot be created or written, stops the split with a fault.
[[nodiscard]] Fault split_into_parts(std::istream& in, const Settings& settings, std::ostream& progress);

}  // namespace parlix::chunker
