// The control-file keyword table: every keyword, the configuration variable it sets, how its
// value is read, and what it means. The control-file reader and the user documentation
// (docs/control-file.md) are both driven by this one table.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/core/constants.h"

namespace parlix::input_data {

// How the value of a keyword is read.
enum class ValueKind {
  FileName,     // the raw text after "=", one level of quotes removed; case and blanks kept
  Title,        // raw text like a file name, cut to the variable's length with a warning
  Format,       // a format text: raw text, one level of quotes removed
  Code,         // one value, case kept, cut to the variable's length with a warning
  Name,         // a name of a locus, factor, variable or SNP: like Code
  Enumeration,  // one value, upper-cased, then cut with a warning
  Integer,      // optional sign and digits
  Real,         // Fortran real forms: 1.5, .5, 5., 1E-3, 1D-3
  Flag,         // T/TRUE/.TRUE./Y/YES/ON/1 or F/FALSE/.FALSE./N/NO/OFF/0
  Special,      // read by the entry's own handler (structured keywords and exceptions)
};

struct TextRef {
  char* data;
  std::size_t length;
};

class ParseContext;
struct Statement;

using IntSlot = int32_t& (*)(Constants&, int element);
using RealSlot = double& (*)(Constants&, int element);
using TextSlot = TextRef (*)(Constants&, int element);
// Reads a statement of a Special keyword; faults and warnings go through the context.
using Handler = void (*)(ParseContext&, const Statement&);
// Renders the current setting of a Special keyword for the documentation and the echo.
using Renderer = std::string (*)(const Constants&);

struct KeywordEntry {
  std::string_view keyword;
  ValueKind kind;
  // 1 for a scalar; n for an array whose elements 1..n are set by a list or by KEYWORD(i).
  int elements = 1;
  IntSlot int_slot = nullptr;
  RealSlot real_slot = nullptr;
  TextSlot text_slot = nullptr;
  // Flag set to 1 whenever the keyword is given.
  IntSlot companion = nullptr;
  Handler handler = nullptr;
  Renderer renderer = nullptr;
  // The allowed range of an integer keyword, [min, max], and of a real one, [real_min, real_max];
  // a value outside it is refused with a message naming the keyword, its line and the range.
  int32_t min = INT32_MIN;
  int32_t max = INT32_MAX;
  double real_min = -HUGE_VAL;
  double real_max = HUGE_VAL;
  // Type shown in the documentation for Special keywords.
  std::string_view type_text = {};
  std::string_view meaning = {};
  // Whether a Special keyword may be repeated (each line adds an entry).
  bool repeatable = false;
};

std::span<const KeywordEntry> keyword_table();
// The entry of an upper-case keyword, or nullptr.
const KeywordEntry* find_keyword(std::string_view keyword);
// The allowed range of a numeric keyword as the documentation shows it ("0 to 1", "at least 1",
// "only 0"); "" when every value is allowed.
std::string allowed_range(const KeywordEntry& entry);
// The keyword's setting in `c`, as the documentation and the settings echo show it.
std::string render_setting(const KeywordEntry& entry, const Constants& c);
// The keyword reference (docs/control-file.md), defaults taken from a freshly reset record.
std::string keyword_reference_markdown();

}  // namespace parlix::input_data
