// Numbered I/O units: sequential text records and stream bytes on files, as every reader and
// writer of the program addresses them. Unit 6 is standard output (flushed after each record),
// unit 0 standard error. Scratch units are temporary files removed when they are closed.
//
// Text records are read safely: a UTF-8 byte-order mark at the start of a unit's first record is
// dropped, a record longer than the unit's record limit is refused after limit + 2 characters (so
// a file without line ends cannot fill the memory), and a record holding a NUL byte or a
// byte-order mark anywhere else (two marked files joined into one) is refused.
// Each unit counts the records read since it was opened or rewound, so a reader can name the
// line of a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlix::io {

enum class Status { Old, New, Replace, Scratch, Unknown };
enum class Access { Sequential, Stream };
enum class Form { Formatted, Unformatted };
enum class Position { Rewind, Append, AsIs };
enum class Action { Read, Write, ReadWrite };

// Statuses of read_record beyond 0, -1 (end of file) and 1 (a failed read).
inline constexpr int record_too_long = 2;   // longer than the unit's record limit
inline constexpr int record_holds_nul = 3;  // a NUL byte inside the record
inline constexpr int record_holds_byte_order_mark = 4;  // a UTF-8 byte-order mark past the file's start

// Connects `unit` to `file` (ignored for Scratch). Returns 0 on success, non-zero otherwise; an
// existing file that is a directory is never connected (status 3). An open on a connected unit
// closes it first. The unit starts without a record limit.
int open(int unit, std::string_view file, Status status, Access access = Access::Sequential,
         Form form = Form::Formatted, Position position = Position::Rewind, Action action = Action::ReadWrite);
int close(int unit, bool delete_file = false);
bool is_open(int unit);
std::string file_name(int unit);
int rewind(int unit);
// Truncates the file at the current position.
int endfile(int unit);
// Reads the next record without its line end ("\n", and a "\r" before it).
// Returns 0, -1 at the end of the file, > 0 on a read error: record_too_long (`line` then holds
// the record's first limit + 1 characters and the rest stays unread), record_holds_nul or
// record_holds_byte_order_mark (`line` holds the whole record), 1 for a failure of the file.
int read_record(int unit, std::string& line);
// The longest record read_record accepts on `unit`; 0 = no limit.
void set_record_limit(int unit, std::size_t limit);
std::size_t record_limit(int unit);
// Records read on `unit` since it was opened or rewound: the line number of the last one read.
int64_t records_read(int unit);
int write_record(int unit, std::string_view line);
// Stream reads: `pos1` is a 1-based byte position, or 0 for the current position.
// Returns 0, -1 when the file ends before n bytes, > 0 on error.
int read_bytes(int unit, void* dst, std::size_t n, int64_t pos1 = 0);
int write_bytes(int unit, const void* src, std::size_t n);
int flush(int unit);
// Closes (and flushes) every unit; scratch files are removed.
void close_all();

}  // namespace parlix::io
