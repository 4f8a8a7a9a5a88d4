// What the three definition readers (locus definition, map and SNP definition files) share:
// reading a file as numbered lines of values, recognising the optional KEY=VALUE tokens and the
// chromosome rule, and writing their faults under one head that names the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/list_directed.h"

namespace parlix::input_data {

// One line of a definition file: its number in the file and its values. A null value (two
// commas) is an empty text with `null` set.
struct TokenLine {
  int32_t number = 0;
  std::vector<ld::Value> values;
  std::size_t size() const { return values.size(); }
  const std::string& text(std::size_t k) const { return values[k].text; }
};

// The same line as views into the reader's buffers, valid until the reader reads on: the values
// as next(TokenLine&) gives them, without a copy of each.
struct TokenView {
  bool null = false;
  std::string_view text;
};
struct TokenViewLine {
  int32_t number = 0;
  std::vector<TokenView> values;
  std::size_t size() const { return values.size(); }
  std::string_view text(std::size_t k) const { return values[k].text; }
};

class FileFaults;

// Reads a file line by line: the comment is cut off (delete_comments), blank and comment-only
// lines are skipped, and the rest is split by the list-directed rules. A line of more than
// max_line_values values (a repeat count such as 1000000*0.5 makes one from a few characters) is
// reported to `faults` and skipped. A line longer than its file's limit, a line holding a NUL byte
// or a byte-order mark past the file's start, and a failed read are reported and end the reading.
class TokenReader {
 public:
  // The most values of one definition line: a name and a frequency for each of up to 999
  // populations, far above any real study.
  static constexpr std::size_t max_line_values = 1000;

  explicit TokenReader(FileFaults& faults) : faults_(faults) {}
  // Opens `file` on `unit`, through a cleaned scratch copy when standard_data_checking is set;
  // a line may hold up to `max_line` characters. Returns 0, or non-zero when the file cannot be
  // opened.
  int open(int unit, std::string_view file, std::size_t max_line = file_utilities::long_line_length);
  // The next line holding a value; false at the end of the file, or after a read fault that it
  // reported.
  bool next(TokenLine& line);
  // The same as views: a line of plain words (no quote, comma, asterisk or slash, the characters
  // that give the list-directed rules something to do) is cut at its blanks in place, any other
  // goes through the list-directed split.
  bool next(TokenViewLine& line);
  // Whether the reading ended at a line it could not read, which it reported, rather than at the
  // end of the file: the caller's checks of what the file lacks would then name lines that the
  // fault hid.
  bool ended_by_fault() const { return ended_by_fault_; }
  void close();

 private:
  // The next line with a character other than a blank once its tabs are blanks and its comment is
  // cut off, in record_; false as next().
  bool next_record();
  // Reports a line of more than max_line_values values.
  void too_many_values();

  FileFaults& faults_;
  int unit_ = 0;
  int32_t number_ = 0;
  bool ended_by_fault_ = false;
  std::string record_;
  ld::Split split_;  // the values of the last line that needed the list-directed split
};

// Faults of one input file. Every message has the head line given at construction (for
// example " *** ERROR *** IN THE MAP FILE x") and, for a fault of one line, " ON LINE n: "
// followed by the reason.
class FileFaults {
 public:
  FileFaults(std::string_view what, std::string_view file);
  void error(int32_t line, std::string_view reason);
  void error(std::string_view reason);  // a fault of the whole file
  void warning(int32_t line, std::string_view reason);
  void warning(std::string_view reason);
  int32_t errors() const { return errors_; }
  // After reading: when there were errors, the termination line and sd.run_status.stop_program = 1.
  // Returns 1 when there were errors, else 0 (the error argument of the reader).
  int32_t finish() const;

 private:
  std::string what_;
  std::string file_;
  int32_t errors_ = 0;
};

// The chromosome type of a label: upper-cased and without blanks, X, 23, CHRX and CHR23 are
// "X"; XY, 25, Z, CHRXY and CHR25 are "Z"; everything else is "A".
FixedText<1> chromosome_type_of(std::string_view label);

// A token KEY=VALUE: true with the key upper-cased and the value as written.
bool option_token(std::string_view token, std::string& key, std::string& value);

// A flag token such as SUPPRESSED or RETAINED (any case).
bool is_word(std::string_view token, std::string_view word);

// A name token kept in N characters after its blanks are removed, as every reader keeps a name
// (FixedText::of_whole_letters: a letter the cut would split is dropped); `cut` tells whether
// characters were lost.
template <std::size_t N>
FixedText<N> name_of(std::string_view token, bool& cut) {
  // The first N + 1 bytes without blanks: the one past the field tells whether the cut splits a letter.
  char text[N + 1];
  std::size_t n = 0;
  for (const char c : token) {
    if (c == ' ') continue;
    if (n == N + 1) break;
    text[n++] = c;
  }
  cut = n > N;
  return FixedText<N>::of_whole_letters(std::string_view(text, n));
}

}  // namespace parlix::input_data
