#include "host/input_data/token_lines.h"

#include <algorithm>
#include <cctype>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/control_parse.h"

namespace parlix::input_data {

int TokenReader::open(int unit, std::string_view file, std::size_t max_line) {
  unit_ = unit;
  number_ = 0;
  return file_utilities::open_text_input(unit, file, max_line);
}

bool TokenReader::next(TokenLine& line) {
  for (;;) {
    const int status = io::read_record(unit_, record_);
    if (status < 0) return false;
    ++number_;
    if (status > 0) {
      // The fault ends the reading: what follows cannot be trusted to be the file's lines.
      faults_.error(number_, status == io::record_too_long
                                 ? "THE LINE IS LONGER THAN " + std::to_string(io::record_limit(unit_)) + " CHARACTERS."
                             : status == io::record_holds_nul ? std::string("THE LINE HOLDS A NUL CHARACTER.")
                                                              : std::string("THE LINE CANNOT BE READ."));
      return false;
    }
    for (char& c : record_)
      if (c == '\t') c = ' ';
    int32_t last = 0;
    tools::delete_comments(record_, last);
    if (last <= 0) continue;
    record_.resize(static_cast<std::size_t>(last));
    ld::Split split;
    ld::split_into(record_, split, max_line_values);
    if (split.too_many) {
      faults_.error(number_, "THE LINE HOLDS MORE THAN " + std::to_string(max_line_values) + " VALUES.");
      continue;
    }
    if (split.values.empty()) continue;
    line.number = number_;
    line.values = std::move(split.values);
    return true;
  }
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

int32_t FileFaults::finish() const {
  if (errors_ == 0) return 0;
  msg::write(msg::Route::Standard, {msg::terminated});
  cfg.stop_program = 1;
  return 1;
}

FixedText<1> chromosome_type_of(std::string_view label) {
  std::string s = upper_case(label);
  std::erase(s, ' ');
  if (s == "X" || s == "23" || s == "CHRX" || s == "CHR23") return "X";
  if (s == "XY" || s == "25" || s == "Z" || s == "CHRXY" || s == "CHR25") return "Z";
  return "A";
}

bool option_token(std::string_view token, std::string& key, std::string& value) {
  const std::size_t eq = token.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  key = upper_case(token.substr(0, eq));
  value = std::string(token.substr(eq + 1));
  return true;
}

bool is_word(std::string_view token, std::string_view word) { return upper_case(token) == word; }

}  // namespace parlix::input_data
