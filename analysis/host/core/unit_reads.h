// Reads of an open stream unit that several threads may make at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parlix::io {

// n bytes from 1-based byte position pos1, as read_bytes reads them, but without moving the unit's
// position or using its buffer, so that several threads may read one unit at once (while nothing
// else uses it). Returns 0, -1 when the file ends before n bytes, > 0 on error.
int read_bytes_at(int unit, void* dst, std::size_t n, int64_t pos1);

}  // namespace parlix::io
