// The format engine: every number and table the program writes goes through a literal format
// text made of edit descriptors ("(F11.7)", "(1X,A8,5X,A8)", "(/(A))"), with the output rules of
// a standard Fortran compiler, and column-formatted input reads through the same texts.
//
// Grammar: data descriptors A, Aw, Iw, Iw.m, I0, Fw.d (F0.d for the minimal width), Ew.d,
// ESw.d, Gw.d (E, ES and G also take an exponent width: E12.4E3), Lw; control nX, Tn, TLn,
// TRn, '/', ':', quoted literals ('...' or "...", a doubled quote stands for one); repeat counts
// on data descriptors, '/' and groups (100F10.4, 4(2X,E11.4), 9999(...)); nested groups. Blanks
// are ignored and letters may be lower case; commas between items may be left out; "()" is an
// empty record. A bad format (unknown descriptor, missing width or digits, unbalanced parentheses,
// a numeric width above 1000, nested group counts multiplying beyond 10^7) makes every call
// return kBadFormat, as does a real written under Ew.0 or Gw.0 (they serve input, and G
// integers and texts).
//
// Output: Aw right-justifies a short text and keeps the leftmost w of a long one; a number too
// wide for its field prints w asterisks; digits round the exact binary value half-to-even; a
// real takes a minus sign only when some digit it shows is not 0 (a negative value that rounds to
// 0, and -0.0, print "0.000000", as from a compiler built with -fno-sign-zero: no report or file
// holds a negative zero); F drops the leading zero when it does not fit; E writes 0.dddE+xx (exponents beyond 99 lose the
// letter E, needs_three_exponent_digits); G chooses F (with four trailing blanks) or E by magnitude. When items remain after the
// last descriptor the record ends and the format reverts to its last top-level group; output
// stops at the first data descriptor without an item, or at ':'. Blanks that nX, TRn or Tn leave
// at the end of a record are not written.
//
// Items and descriptors of another type: an integer under F or E is written as the equal real; a
// real under I is written as its nearest integer (halves away from zero; asterisks when it is not
// finite or beyond 64 bits); G writes an integer as Iw and a text as Aw (as Fortran does); L
// writes T for a non-zero integer. A text under I, F, E, ES or L, a number under A, or a real
// under L fills the field with asterisks (nothing under a bare A) and the call returns
// kItemMismatch; the rest of the record is still written.
//
// Input: Aw into a text of length L takes the rightmost L characters when w >= L, else the w
// characters padded; A reads L characters. Columns past the end of the record read as blanks.
// Numeric fields ignore blanks (an all-blank field is zero) and accept Fortran reals (1.5, .5,
// 5., 1E-3, 1D-3, 1.0+3); with no decimal point Fw.d implies one before the last d digits
// ("123" in F5.2 is 1.23). A field with no digit before its exponent (a lone sign or point), an
// exponent without digits, or a value beyond the double range is kBadField, where gfortran reads
// zero or infinity: a "-" standing for a missing value must not become 0. A value below the
// smallest double reads as zero. I reads into an integer or a real target; F, E, ES and G into a
// real, or into an integer as the nearest integer; L reads T or F (optionally after a '.') as 1
// or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/core/fixed_text.h"

namespace parlix::fmt {

// Status values besides 0 (success) and the non-zero status of a failed unit transfer.
inline constexpr int kBadFormat = 101;     // the format text is not a valid format
inline constexpr int kItemMismatch = 102;  // an item or target of the wrong type for its descriptor
inline constexpr int kNoDescriptor = 103;  // items remain but the format has no data descriptor left
inline constexpr int kBadField = 104;      // an input field is not a number of the descriptor's kind
inline constexpr int kNoRoom = 105;        // write_internal: the output needs more than one record or len

// An output item; texts are passed with their full fixed length (trailing blanks included).
using Item = std::variant<int64_t, double, std::string_view>;

// Formats the items into records, separated by '\n' (no line end after the last one).
// Returns 0 or a non-zero status; the records are complete up to the fault.
int format_records(std::string_view format, std::span<const Item> items, std::string& out_records);
std::string format(std::string_view format, std::initializer_list<Item> items);
std::string format(std::string_view format, std::span<const Item> items);

// Writes the records to a unit. Returns 0, or non-zero for a bad format, a mismatched item or a
// failed write.
int write(int unit, std::string_view format, std::initializer_list<Item> items);
int write(int unit, std::string_view format, std::span<const Item> items);

// Writes one record into the text dst of length len (blank-padded). kNoRoom when the output
// needs more than one record or more than len characters (dst then holds the leftmost part).
int write_internal(std::string_view format, std::initializer_list<Item> items, char* dst, std::size_t len);
int write_internal(std::string_view format, std::span<const Item> items, char* dst, std::size_t len);
template <std::size_t N>
int write_internal(std::string_view format, std::initializer_list<Item> items, FixedText<N>& dst) {
  return write_internal(format, items, dst.data(), N);
}

// An input field: a text of `len` characters, a 4-byte integer or an 8-byte real.
struct Target {
  enum Kind { Text, Int, Real } kind;
  void* p;
  std::size_t len = 0;
};
inline Target text_target(char* p, std::size_t len) { return {Target::Text, p, len}; }
template <std::size_t N>
Target text_target(FixedText<N>& t) { return {Target::Text, t.data(), N}; }
inline Target int_target(int32_t* p) { return {Target::Int, p, 4}; }
inline Target real_target(double* p) { return {Target::Real, p, 8}; }

// Reads one record through the format (a '/' or reversion past it reads blanks).
// Returns 0, or > 0 when a field is not a number or the format is bad; the targets before the
// faulty field are assigned, the rest are left as they were.
int read(std::string_view record, std::string_view format, std::span<Target> targets);
// Where a field was read: its record (0 for the one given, 1 for the next after a '/' or a
// reversion, ...), its first column (from 0) and its width.
struct FieldColumns {
  std::size_t record = 0;
  std::size_t start = 0;
  std::size_t width = 0;
};
// As read() above, and gives in `where` (as long as the targets) where each field was read; the
// entries of targets left unread keep their values.
int read(std::string_view record, std::string_view format, std::span<Target> targets,
         std::span<FieldColumns> where);
// How many of `items` text fields one record gives through the format, before its end (where
// reversion goes on in the next record) or a '/'; 0 for a format that cannot be read.
std::size_t items_per_record(std::string_view format, std::size_t items);
// Reads from a unit; '/' and reversion move to the next record. Returns -1 at the end of the file.
int read(int unit, std::string_view format, std::span<Target> targets);

// Whether a real written in an exponent form (E, ES, or G beyond its fixed range) may take an
// exponent of three digits: |x| at or above 1e98, or below 1e-98 and not 0. Ew.d, ESw.d and Gw.d
// then drop the letter E ("0.996-207", as Fortran does), which no reader takes for the number, so
// a writer that may meet such a value takes a form with an exponent width for it (Ew.dE3:
// "0.996E-207").
bool needs_three_exponent_digits(double x);

// The shortest text of a real that reads back as the same double. Every form tries 1 to 17
// digits and keeps the first text that reads back exactly:
//   General: C's "%.pg" with the fewest significant digits p: "0.1", "1e+02", "1e-05", "123456";
//            "inf", "-inf" and "nan" as such.
//   Fixed:   "(F0.d)" with the fewest decimals d and a leading zero: "0.5", "-0.25", "100.0",
//            "0.00001" ("0.0" for -0.0, which reads back equal); when no d up to 17 suffices (or the value is not finite), "(ES23.16)"
//            without blanks: "1.0000000000000001E-18", "Infinity".
//   Compact: the fewest significant digits in plain or exponent form, whichever is shorter (plain
//            on a tie), exponent with an upper-case E and at least two digits: "100", "1E+05",
//            "2E-06", "12345.6", "0.3333333333333333"; "inf", "-inf" and "nan" as such.
enum class ShortestForm { General, Fixed, Compact };
std::string shortest_real_text(double value, ShortestForm form);

// The few list-directed terminal lines, shaped as gfortran writes them: a leading blank, then the
// items separated by one blank (none between two texts): texts as given, integers right-justified
// in 11 columns (20 beyond 32 bits), reals in 25 columns with 17 significant digits (fixed between
// 0.1 and 1e17, else scientific with a three-digit exponent).
std::string list_directed_line(std::span<const Item> items);
int write_list_directed(int unit, std::initializer_list<Item> items);

}  // namespace parlix::fmt
