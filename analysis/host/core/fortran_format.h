// The format engine: every number and table the program writes goes through a literal format
// text made of edit descriptors ("(F11.7)", "(1X,A8,5X,A8)", "(/(A))"), with the output rules of
// a standard Fortran compiler, and column-formatted input reads through the same texts.
//
// Output: Aw right-justifies a short text and keeps the leftmost w of a long one; a number too
// wide for its field prints w asterisks; digits round the exact binary value half-to-even; F
// drops the leading zero when it does not fit; E writes 0.dddE+xx (exponents beyond 99 lose the
// letter E); G chooses F (with four trailing blanks) or E by magnitude. When items remain after the
// last descriptor the record ends and the format reverts to its last top-level group; output
// stops at the first data descriptor without an item, or at ':'.
//
// Input: Aw into a text of length L takes the rightmost L characters when w >= L, else the w
// characters padded; columns past the end of the record read as blanks; numeric fields ignore
// blanks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace parlix::fmt {

// An output item; texts are passed with their full fixed length (trailing blanks included).
using Item = std::variant<int64_t, double, std::string_view>;

// Formats the items into records (without line ends).
int format_records(std::string_view format, std::span<const Item> items, std::string& out_records);
std::string format(std::string_view format, std::initializer_list<Item> items);
std::string format(std::string_view format, std::span<const Item> items);

// Writes the records to a unit. Returns 0, or non-zero for a bad format or a failed write.
int write(int unit, std::string_view format, std::initializer_list<Item> items);
int write(int unit, std::string_view format, std::span<const Item> items);

// Writes one record into the text dst of length len (blank-padded). Non-zero when the output
// needs more than one record or more than len characters.
int write_internal(std::string_view format, std::initializer_list<Item> items, char* dst, std::size_t len);
int write_internal(std::string_view format, std::span<const Item> items, char* dst, std::size_t len);

// An input field: a text of `len` characters, a 4-byte integer or an 8-byte real.
struct Target {
  enum Kind { Text, Int, Real } kind;
  void* p;
  std::size_t len = 0;
};
inline Target text_target(char* p, std::size_t len) { return {Target::Text, p, len}; }
inline Target int_target(int32_t* p) { return {Target::Int, p, 4}; }
inline Target real_target(double* p) { return {Target::Real, p, 8}; }

// Reads one record through the format (a '/' or reversion past it reads blanks).
// Returns 0, or > 0 when a numeric field is not a number or the format is bad.
int read(std::string_view record, std::string_view format, std::span<Target> targets);
// Reads from a unit; '/' and reversion move to the next record. Returns -1 at the end of the file.
int read(int unit, std::string_view format, std::span<Target> targets);

// The few list-directed terminal lines: a leading blank, texts as given, integers
// right-justified in 12 columns, reals as G25.16.
std::string list_directed_line(std::span<const Item> items);
int write_list_directed(int unit, std::initializer_list<Item> items);

}  // namespace parlix::fmt
