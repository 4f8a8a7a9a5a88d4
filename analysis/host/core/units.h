// Numbered I/O units: sequential text records and stream bytes on files, as every reader and
// writer of the program addresses them. Unit 6 is standard output (flushed after each record),
// unit 0 standard error. Scratch units are temporary files removed when they are closed.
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

// Connects `unit` to `file` (ignored for Scratch). Returns 0 on success, non-zero otherwise.
// An open on a connected unit closes it first.
int open(int unit, std::string_view file, Status status, Access access = Access::Sequential,
         Form form = Form::Formatted, Position position = Position::Rewind, Action action = Action::ReadWrite);
int close(int unit, bool delete_file = false);
bool is_open(int unit);
std::string file_name(int unit);
int rewind(int unit);
// Truncates the file at the current position.
int endfile(int unit);
// Reads the next record without its line end ("\n", and a "\r" before it).
// Returns 0, -1 at the end of the file, > 0 on a read error.
int read_record(int unit, std::string& line);
int write_record(int unit, std::string_view line);
// Stream reads: `pos1` is a 1-based byte position, or 0 for the current position.
// Returns 0, -1 when the file ends before n bytes, > 0 on error.
int read_bytes(int unit, void* dst, std::size_t n, int64_t pos1 = 0);
int write_bytes(int unit, const void* src, std::size_t n);
int flush(int unit);
// Closes (and flushes) every unit; scratch files are removed.
void close_all();

}  // namespace parlix::io
