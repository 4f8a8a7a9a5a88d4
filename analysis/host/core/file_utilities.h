// Operations of the readers on numbered input units: reading an input file through a cleaned
// scratch copy, and skipping records.
#pragma once

#include <cstdint>
#include <string_view>

#include "fixed_text.h"

namespace parlix::file_utilities {

// Connects `unit` to a scratch copy of `file`, rewound, for formatted sequential reading, in place
// of opening the file itself. The copy has Unix line ends (CR-LF and a lone CR become LF), no
// leading byte-order mark, and no tabs: in a list-directed file (list_directed = 1) a tab becomes
// one blank, a separator like any other; in a column-formatted file it becomes the blanks up to
// the next tab stop (every 8 columns), so the fields keep the columns an editor shows.
// status = 0 on success; 1 when the file is missing or cannot be read, 2 when it is empty, 3 when
// the copy cannot be written (the unit is then not connected). After a successful copy a
// non-zero delete_file deletes the original.
void open_scratch_copy(int unit, std::string_view file, int32_t& status, int32_t list_directed = 1,
                       int32_t delete_file = 0);
template <std::size_t N>
void open_scratch_copy(int unit, const FixedText<N>& file, int32_t& status, int32_t list_directed = 1,
                       int32_t delete_file = 0) {
  open_scratch_copy(unit, file.trim(), status, list_directed, delete_file);
}

// Reads the next n records of `unit` and returns the last in `line` (cut or padded to 256
// characters). status = 0, < 0 at the end of the file, > 0 on a read error; the callers write
// their own messages about `file`. n <= 0 reads nothing and leaves `line` as it was.
void skip_lines(std::string_view file, int unit, int32_t n, FixedText<256>& line, int32_t& status);
template <std::size_t N>
void skip_lines(const FixedText<N>& file, int unit, int32_t n, FixedText<256>& line, int32_t& status) {
  skip_lines(file.view(), unit, n, line, status);
}

}  // namespace parlix::file_utilities
