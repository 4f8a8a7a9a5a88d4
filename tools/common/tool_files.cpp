/*
 * Opens inputs and compares files by what stat reports. Symbolic links are followed, so identity
 * rests on device and inode, not on how a path is spelled.
 */
#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace parlix::tool_common {

bool open_input(std::ifstream& in, const std::string& file, std::ios::openmode mode) {
  struct stat st {};
  // A failed stat is not refused here; the open below decides.
  if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  in.open(file, mode | std::ios::in);
  return static_cast<bool>(in);
}

bool is_standard_input(const std::string& file) {
  struct stat input {};
  struct stat named {};
  // The descriptor is queried because a redirected input has no name here. A name that does not
  // exist yet gives false.
  return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(file.c_str(), &named) == 0 && input.st_dev == named.st_dev &&
         input.st_ino == named.st_ino;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace parlix::tool_common
