// Operations of the readers on numbered input units: opening an input text file (directly or
// through a cleaned scratch copy) with a limit on its line length, reporting a line that breaks
// the limit or holds a NUL byte, saying why an input file cannot be used, and skipping records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fixed_text.h"

namespace parlix::file_utilities {

// Line lengths of the input readers: the auxiliary files (penetrance, variable, kinship
// coefficient, map position, allele count and allele key) are read into a buffer of
// text_line_length characters; the control and definition files (one line may list many
// populations' frequencies) take lines of up to long_line_length.
inline constexpr std::size_t text_line_length = 256;
inline constexpr std::size_t long_line_length = 16384;

// Connects `unit` to a scratch copy of `file`, rewound, for formatted sequential reading, in place
// of opening the file itself. The copy has Unix line ends (CR-LF and a lone CR become LF), the
// file's leading byte-order mark if any (read_record drops it), and no tabs: in a list-directed
// file (list_directed = 1) a tab becomes one blank, a separator like any other; in a
// column-formatted file it becomes the blanks up to the next tab stop (every 8 columns), so the
// fields keep the columns an editor shows. The copy
// ends within the first line longer than max_line characters, so that the reader meets that line
// and reports it (a file without line ends, such as /dev/zero, is never copied whole); the unit's
// record limit is max_line. status = 0 on success; 1 when the file is missing or cannot be read,
// 2 when it is empty, 3 when the copy cannot be written (the unit is then not connected). The
// original file is never changed.
void open_scratch_copy(int unit, std::string_view file, int32_t& status, int32_t list_directed = 1,
                       std::size_t max_line = text_line_length);
template <std::size_t N>
void open_scratch_copy(int unit, const FixedText<N>& file, int32_t& status, int32_t list_directed = 1,
                       std::size_t max_line = text_line_length) {
  open_scratch_copy(unit, file.trim(), status, list_directed, max_line);
}

// Connects `unit` to the input text file for reading from its start, with records of at most
// max_line characters: through a scratch copy (above) when cfg.standard_data_checking is set,
// else the file itself. Returns 0, or non-zero when the file cannot be read (a scratch copy also
// refuses an empty file).
[[nodiscard]] int32_t open_text_input(int unit, std::string_view file, std::size_t max_line,
                                      int32_t list_directed = 1);

// Closes the input `unit`; a non-zero delete_file then deletes the input file `file` itself (the
// readers delete an input only after reading it successfully).
void close_input(int unit, std::string_view file, int32_t delete_file);

// Why an input file cannot be used, as the second line of a reader's message: " IS A DIRECTORY.",
// " CANNOT BE READ." (it exists and holds data, but reading it fails), or
// " DOES NOT EXIST OR IS EMPTY.".
std::string unusable_reason(std::string_view file);

// Whether a status of read_record is a fault of the line itself: a line longer than the unit's
// limit, a line holding a NUL byte or a byte-order mark past the start of the file (a name would
// keep the mark's bytes: two marked files joined into one put a mark at the start of the
// second's first line). report_line_fault names such a line, and skip_lines has reported it when
// it returns such a status: the reader then stops at that message, since its own message of a
// failed read would only restate it and its checks of what the file lacks would name lines that
// the fault hid.
bool line_fault(int status);

// After read_record on `unit` returned `status`: when the status is a line fault (above), writes
// the error naming the line of `file` and returns true; otherwise writes nothing and returns
// false. The caller goes on with its own message of the failed read.
bool report_line_fault(int unit, std::string_view file, int status);

// Whether the two names reach one file: the same device and inode when both exist (a hard link,
// a symbolic link, "./x", "d/../x" and an absolute path all reach x), else the same absolute path
// once "." and "..", the symbolic links of its existing part and a dangling final link are
// resolved. Character devices (/dev/null) are never the same file: writing them loses nothing.
bool same_file(std::string_view a, std::string_view b);

// Which lines skip_lines counts: every line, or only the lines that hold data (a line of blanks
// and tabs, or of a comment alone, is then passed over as if the file did not hold it: an editor or
// a spreadsheet's save leaves blank lines, often a last one). The allele-count and allele-key files
// count every line, since a locus's further lines may be empty; the kinship-coefficient and
// map-position files count data lines.
enum class Lines { All, Data };

// Reads the next n lines of `unit` (of kind `lines`) and returns the last in `line` (cut or padded
// to 256 characters). status = 0, < 0 at the end of the file, > 0 on a read error. A line fault (a
// line over the unit's limit, with a NUL byte or with a byte-order mark) is reported here
// (report_line_fault, naming `file`), and the callers stop without a message of their own when
// line_fault(status); they report every other failed read. n <= 0 reads nothing and leaves `line`
// as it was.
void skip_lines(std::string_view file, int unit, int32_t n, FixedText<256>& line, int32_t& status,
                Lines lines = Lines::All);
template <std::size_t N>
void skip_lines(const FixedText<N>& file, int unit, int32_t n, FixedText<256>& line, int32_t& status,
                Lines lines = Lines::All) {
  skip_lines(file.trim(), unit, n, line, status, lines);
}

}  // namespace parlix::file_utilities
