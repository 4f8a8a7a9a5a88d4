// Values and messages of the control-file reader.
#include <algorithm>

#include "host/core/fixed_text.h"
#include "host/core/list_directed.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/input_data/control_parse.h"

namespace parlix::input_data {

std::string Statement::shown() const {
  return indexed ? keyword + "(" + std::to_string(index) + ")" : keyword;
}

std::string upper_case(std::string_view text) {
  std::string s(text);
  tools::case_change(s, 1);
  return s;
}

namespace {
std::string head(const Constants& c) {
  return " *** ERROR *** IN THE CONTROL FILE " + std::string(c.control_file.trim());
}
}  // namespace

void ParseContext::fault_form(int line) {
  ++faults;
  msg::write(msg::Route::Standard,
             {head(c), " LINE " + msg::int_text(line) + " IS NOT OF THE FORM KEYWORD = VALUE."});
}

void ParseContext::fault_keyword(std::string_view shown, int line) {
  ++faults;
  msg::write(msg::Route::Standard, {head(c), " THE KEYWORD " + std::string(shown) + " ON LINE " +
                                                 msg::int_text(line) + " IS NOT RECOGNIZED."});
}

void ParseContext::fault_value(std::string_view value, std::string_view keyword) {
  ++faults;
  msg::write(msg::Route::Standard, {head(c), " THE VALUE " + std::string(value) + " OF THE KEYWORD " +
                                                 std::string(keyword) + " CANNOT BE INTERPRETED."});
}

void ParseContext::fault_count(const Statement& s, std::size_t given, std::size_t room) {
  ++faults;
  msg::write(msg::Route::Standard,
             {head(c), " ON LINE " + msg::int_text(s.line) + " THE KEYWORD " + s.shown() + " HOLDS " +
                           (room == 1 ? std::string("ONE VALUE") : msg::int_text(static_cast<int64_t>(room)) + " VALUES") +
                           "; " + msg::int_text(static_cast<int64_t>(given)) + " ARE GIVEN."});
}

void ParseContext::fault_range(std::string_view value, const Statement& s, std::string_view range) {
  ++faults;
  msg::write(msg::Route::Standard,
             {head(c), " ON LINE " + msg::int_text(s.line) + " THE VALUE " + std::string(value) + " OF THE KEYWORD " +
                           s.shown(),
              " IS OUTSIDE THE ALLOWED RANGE: " + upper_case(range) + "."});
}

void ParseContext::fault_required(std::string_view keyword) {
  ++faults;
  msg::write(msg::Route::Standard,
             {head(c), " THE KEYWORD " + std::string(keyword) + " MUST BE SPECIFIED FOR THIS ANALYSIS OPTION."});
}

void ParseContext::fault_option(int32_t option) {
  ++faults;
  msg::write(msg::Route::Standard,
             {" *** ERROR *** ANALYSIS OPTION " + msg::int_text(option) + " IS NOT AVAILABLE."});
}

void ParseContext::fault_model(int32_t model, std::span<const int32_t> models) {
  ++faults;
  std::vector<std::string> numbers;
  for (const int32_t m : models) numbers.push_back(msg::int_text(m));
  const std::string valid = msg::list_text(numbers);
  // A control file without MODEL runs the default model, which it may not know it chose.
  const std::string which = given("MODEL") ? " MODEL = " : " THE DEFAULT MODEL = ";
  msg::write(msg::Route::Standard,
             {head(c), which + msg::int_text(model) + " IS NOT A MODEL OF THIS ANALYSIS OPTION.",
              models.size() == 1 ? " THE VALID MODEL DESIGNATION IS " + valid + "."
                                 : " THE VALID MODEL DESIGNATIONS ARE " + valid + "."});
}

void ParseContext::fault_at_least(std::string_view keyword, int32_t minimum) {
  ++faults;
  msg::write(msg::Route::Standard, {head(c), " THE KEYWORD " + std::string(keyword) + " MUST BE AT LEAST " +
                                                 msg::int_text(minimum) + " FOR THIS ANALYSIS OPTION."});
}

void ParseContext::warn_repeated(std::string_view keyword) {
  Warning w{" *** WARNING *** THE KEYWORD " + std::string(keyword) + " IS GIVEN MORE THAN ONCE;",
            " ITS LAST VALUE IS USED."};
  msg::write(msg::Route::Standard, {w.first, w.second});
  warnings.push_back(std::move(w));
}

void ParseContext::warn_shortened(std::string_view keyword, std::size_t length) {
  Warning w{" *** WARNING *** THE VALUE OF THE KEYWORD " + std::string(keyword) + " WAS SHORTENED TO " +
                msg::int_text(static_cast<int64_t>(length)) + " CHARACTERS.",
            ""};
  msg::write(msg::Route::Standard, {w.first});
  warnings.push_back(std::move(w));
}

void ParseContext::warn_transform(std::string_view keyword) {
  Warning w{" *** WARNING *** THE TRANSFORMATION " + std::string(keyword) + " IS UNKNOWN AND WILL BE IGNORED.", ""};
  msg::write(msg::Route::Standard, {w.first});
  warnings.push_back(std::move(w));
}

std::vector<std::optional<std::string>> ParseContext::values(const Statement& s) const {
  std::vector<std::optional<std::string>> out;
  const ld::Split parts = ld::split(s.raw);
  // A value list past the split's limit (a repeat count such as 999999999*rs1) is refused as a
  // whole: every caller reports an empty list as a value it cannot interpret.
  if (parts.too_many) return out;
  for (const ld::Value& v : parts.values) {
    if (v.null)
      out.emplace_back(std::nullopt);
    else
      out.emplace_back(v.text);
  }
  return out;
}

std::optional<std::string> ParseContext::single(const Statement& s) {
  std::vector<std::string> present;
  for (auto& v : values(s))
    if (v) present.push_back(*v);
  if (present.size() != 1) {
    fault_value(s.raw, s.shown());
    return std::nullopt;
  }
  return present.front();
}

std::optional<std::vector<std::string>> ParseContext::list(const Statement& s, std::size_t least) {
  std::vector<std::string> present;
  for (auto& v : values(s))
    if (v) present.push_back(*v);
  if (present.size() < least) {
    fault_value(s.raw, s.shown());
    return std::nullopt;
  }
  return present;
}

std::optional<int32_t> ParseContext::integer(std::string_view text) const {
  int32_t error = 0;
  int32_t value = 0;
  tools::convert_string_to_integer(error, c.control_file.trim(), text, value);
  if (error != 0) return std::nullopt;
  return value;
}

std::optional<double> ParseContext::real(std::string_view text) const {
  int32_t error = 0;
  double value = 0.0;
  tools::convert_string_to_real(error, c.control_file.trim(), text, value);
  if (error != 0) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseContext::flag(std::string_view text) const {
  static constexpr std::string_view on[] = {"T", "TRUE", ".TRUE.", "Y", "YES", "ON", "1"};
  static constexpr std::string_view off[] = {"F", "FALSE", ".FALSE.", "N", "NO", "OFF", "0"};
  const std::string word = upper_case(text);
  if (std::find(std::begin(on), std::end(on), word) != std::end(on)) return 1;
  if (std::find(std::begin(off), std::end(off), word) != std::end(off)) return 0;
  return std::nullopt;
}

void ParseContext::store_text(TextRef dst, std::string_view value, bool upper, std::string_view keyword) {
  const std::string text = upper ? upper_case(value) : std::string(value);
  if (text.size() > dst.length) warn_shortened(keyword, dst.length);
  // A name is kept as every reader keeps one: whole letters.
  const std::size_t n = whole_letters_length(text, dst.length);
  std::copy_n(text.data(), n, dst.data);
  std::fill(dst.data + n, dst.data + dst.length, ' ');
}

std::string ParseContext::unquoted(std::string_view raw) {
  if (raw.size() >= 2 && (raw.front() == '\'' || raw.front() == '"') && raw.back() == raw.front())
    return std::string(raw.substr(1, raw.size() - 2));
  return std::string(raw);
}

}  // namespace parlix::input_data
