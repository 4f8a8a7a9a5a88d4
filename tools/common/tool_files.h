// The files of the tools: an input is opened only when it is a file that can be read (a directory
// is refused, although a stream opens on one), and an output is checked against the standard input,
// so that a tool never truncates the file it reads.
#pragma once

#include <fstream>
#include <string>

namespace parlix::tool_common {

// Opens `in` on `file` with `mode` (std::ios::in added); false when the file cannot be opened or is
// a directory.
[[nodiscard]] bool open_input(std::ifstream& in, const std::string& file, std::ios::openmode mode = std::ios::in);

// True when `file` exists and is the file that the standard input reads: the same device and inode.
bool is_standard_input(const std::string& file);

// True when `a` and `b` both exist and are one file (the same device and inode): links and other
// spellings of a path included.
bool same_file(const std::string& a, const std::string& b);

}  // namespace parlix::tool_common
