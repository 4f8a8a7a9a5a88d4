/*
 * Reads definition files as numbered lines of values and counts their faults. Both next()
 * overloads draw records from next_record(), which blanks tabs, cuts comments and skips empty
 * lines; the view overload then tries a quick cut at blanks before it turns to the list-directed
 * split. TokenReader reports to the FileFaults it was given, and finish(), called after the
 * reading, turns the error count into the stop flag. The functions at the end interpret single
 * tokens.
 */
#include "host/input_data/token_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/file_utilities.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/control_parse.h"

namespace parlix::input_data {

int TokenReader::open(int unit, std::string_view file, std::size_t max_line) {
  unit_ = unit;
  number_ = 0;
  ended_by_fault_ = false;
  return file_utilities::open_text_input(unit, file, max_line);
}

bool TokenReader::next_record() {
  for (;;) {
    const int status = io::read_record(unit_, record_);
    if (status < 0) return false;
    ++number_;
    if (status > 0) {
      // The fault ends the reading: what follows cannot be trusted to be the file's lines.
      ended_by_fault_ = true;
      faults_.error(number_,
                    status == io::record_too_long
                        ? "THE LINE IS LONGER THAN " + std::to_string(io::record_limit(unit_)) + " CHARACTERS."
                    : status == io::record_holds_nul ? std::string("THE LINE HOLDS A NUL CHARACTER.")
                    : status == io::record_holds_byte_order_mark
                        ? std::string("THE LINE HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD.")
                        : std::string("THE LINE CANNOT BE READ."));
      return false;
    }
    // Done before the comment is cut and the length measured, so that a line of tabs alone is
    // skipped as blank and split_plain_words() has only the blank to look for.
    for (char& c : record_)
      if (c == '\t') c = ' ';
    int32_t last = 0;
    tools::delete_comments(record_, last);
    if (last <= 0) continue;
    record_.resize(static_cast<std::size_t>(last));
    return true;
  }
}

void TokenReader::too_many_values() {
  faults_.error(number_, "THE LINE HOLDS MORE THAN " + std::to_string(max_line_values) + " VALUES.");
}

bool TokenReader::next(TokenLine& line) {
  while (next_record()) {
    ld::Split split;
    ld::split_into(record_, split, max_line_values);
    if (split.too_many) {
      too_many_values();
      continue;
    }
    if (split.values.empty()) continue;
    line.number = number_;
    line.values = std::move(split.values);
    return true;
  }
  return false;
}

namespace {

// What a character is to the word splitter: part of a word, a blank between words, or one of the
// characters after which the list-directed rules may read a line otherwise than as words (quotes,
// the comma, the repeat count's asterisk, the slash).
enum class CharKind : uint8_t { word, blank, listed };
// Value-initialisation makes each entry `word`, the enumerator with value 0, so only the blank and
// the listed characters have to be set.
constexpr std::array<CharKind, 256> kCharKinds = [] {
  std::array<CharKind, 256> kinds{};
  kinds[' '] = CharKind::blank;
  for (const unsigned char c : std::string_view("'\",*/")) kinds[c] = CharKind::listed;
  return kinds;
}();

// Cuts a line of plain words at its blanks into `out`. False, with `out` unfinished, when the line
// holds a character of the list-directed rules or more than `limit` words.
bool split_plain_words(std::string_view s, std::vector<TokenView>& out, std::size_t limit) {
  out.clear();
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p != end) {
    if (kCharKinds[static_cast<unsigned char>(*p)] == CharKind::blank) {
      ++p;
      continue;
    }
    const char* const start = p;
    for (; p != end; ++p) {
      const CharKind kind = kCharKinds[static_cast<unsigned char>(*p)];
      if (kind == CharKind::blank) break;
      if (kind == CharKind::listed) return false;
    }
    // Tested before the push, so exactly `limit` words still pass. One more sends the line to the
    // list-directed split, whose too_many flag leads to the message.
    if (out.size() == limit) return false;
    out.push_back({false, std::string_view(start, static_cast<std::size_t>(p - start))});
  }
  return true;
}

}  // namespace

bool TokenReader::next(TokenViewLine& line) {
  while (next_record()) {
    if (!split_plain_words(record_, line.values, max_line_values)) {
      // The failed cut may have left words in line.values, hence the clear() below. The split goes
      // into the member split_ rather than a local, because the views handed out refer to its
      // texts after the return.
      ld::split_into(record_, split_, max_line_values);
      if (split_.too_many) {
        too_many_values();
        continue;
      }
      line.values.clear();
      for (const ld::Value& v : split_.values) line.values.push_back({v.null, v.text});
    }
    if (line.values.empty()) continue;
    line.number = number_;
    return true;
  }
  return false;
}

void TokenReader::close() { io::close(unit_); }

FileFaults::FileFaults(std::string_view what, std::string_view file) : what_(what), file_(file) {}

void FileFaults::error(int32_t line, std::string_view reason) {
  ++errors_;
  msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "IN THE ", what_, " FILE ", file_),
                                    msg::cat(" ON LINE ", msg::int_text(line), ": ", reason)});
}

void FileFaults::error(std::string_view reason) {
  ++errors_;
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "IN THE ", what_, " FILE ", file_), msg::cat(" ", reason)});
}

void FileFaults::warning(int32_t line, std::string_view reason) {
  msg::write(msg::Route::Standard, {msg::cat(msg::warning_head, "IN THE ", what_, " FILE ", file_),
                                    msg::cat(" ON LINE ", msg::int_text(line), ": ", reason)});
}

void FileFaults::warning(std::string_view reason) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::warning_head, "IN THE ", what_, " FILE ", file_), msg::cat(" ", reason)});
}

// Warnings do not raise the count, so a file with warnings alone returns 0 and leaves stop_program
// untouched.
int32_t FileFaults::finish() const {
  if (errors_ == 0) return 0;
  msg::write(msg::Route::Standard, {msg::terminated});
  sd.run_status.stop_program = 1;
  return 1;
}

FixedText<1> chromosome_type_of(std::string_view label) {
  // The label upper-cased and without blanks; a longer one than the five characters of CHR23 is
  // none of the labels below.
  char text[6];
  std::size_t n = 0;
  for (const char c : label) {
    if (c == ' ') continue;
    // Tested before the store, so `text` is not overrun. Blanks take no room: "CHR 23" is stored
    // as the five characters CHR23 and gives X.
    if (n == sizeof text) return "A";
    text[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view s(text, n);
  if (s == "X" || s == "23" || s == "CHRX" || s == "CHR23") return "X";
  if (s == "XY" || s == "25" || s == "Z" || s == "CHRXY" || s == "CHR25") return "Z";
  return "A";
}

bool option_token(std::string_view token, std::string& key, std::string& value) {
  const std::size_t eq = token.find('=');
  // A leading equals sign leaves no key, so "=5" is no option. The cut is at the first sign:
  // "A=B=C" gives the key A and the value "B=C". On false, `key` and `value` are left as they
  // were.
  if (eq == std::string_view::npos || eq == 0) return false;
  key = upper_case(token.substr(0, eq));
  value = std::string(token.substr(eq + 1));
  return true;
}

bool is_word(std::string_view token, std::string_view word) {
  // Only the token is upper-cased, so `word` must be given in capitals.
  return token.size() == word.size() && std::equal(token.begin(), token.end(), word.begin(), [](char t, char w) {
           return (t >= 'a' && t <= 'z' ? static_cast<char>(t - 'a' + 'A') : t) == w;
         });
}

}  // namespace parlix::input_data
