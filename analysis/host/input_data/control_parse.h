// Internal to the control-file reader: one statement of the file, and the context that turns
// value texts into settings and reports every fault and warning as it meets it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fixed_text.h"
#include "host/input_data/keywords.h"

namespace parlix::input_data {

// One logical line: KEYWORD = value or KEYWORD(i) = value.
struct Statement {
  int line = 0;             // number of its first physical line
  std::string keyword;      // upper-cased, without the index
  bool indexed = false;
  int64_t index = 0;
  std::string raw;          // the text after "=", comment removed, trimmed
  // The keyword as written, with its index: "DESIRED_PREDICTORS(2)".
  std::string shown() const;
};

// A two-line warning, kept so that the driver can repeat it in the output file.
using Warning = std::pair<std::string, std::string>;

class ParseContext {
 public:
  explicit ParseContext(Constants& record) : c(record) {}

  Constants& c;
  int faults = 0;
  std::vector<Warning> warnings;

  // ---- Faults (each counts and is written at once) ----
  void fault_form(int line);
  void fault_keyword(std::string_view shown, int line);
  void fault_value(std::string_view value, std::string_view keyword);
  // More values in the statement than the elements it can fill (`room`).
  void fault_count(const Statement& s, std::size_t given, std::size_t room);
  // A value of the statement outside the keyword's allowed range (as allowed_range gives it).
  void fault_range(std::string_view value, const Statement& s, std::string_view range);
  void fault_required(std::string_view keyword);
  void fault_option(int32_t option);
  // A MODEL the option does not run; `models` lists those it runs.
  void fault_model(int32_t model, std::span<const int32_t> models);
  void fault_at_least(std::string_view keyword, int32_t minimum);
  // ---- Warnings ----
  void warn_repeated(std::string_view keyword);
  void warn_shortened(std::string_view keyword, std::size_t length);
  void warn_transform(std::string_view keyword);

  // Records that `target` was set; true the first time.
  bool first_time(std::string_view target) { return given_.insert(std::string(target)).second; }
  // Records that `target` was set by `keyword`; a target set before gives the
  // repeated-keyword warning.
  void set_once(std::string_view target, std::string_view keyword) {
    if (!first_time(target)) warn_repeated(keyword);
  }
  bool given(std::string_view target) const { return given_.count(std::string(target)) != 0; }

  // ---- Values ----
  // The list-directed values of a statement; nullopt stands for a null value.
  std::vector<std::optional<std::string>> values(const Statement& s) const;
  std::optional<int32_t> integer(std::string_view text) const;
  std::optional<double> real(std::string_view text) const;
  std::optional<int32_t> flag(std::string_view text) const;
  // The one value of a statement; fault_value (and nullopt) when there is none or
  // more than one.
  std::optional<std::string> single(const Statement& s);
  // The non-null values of a statement; fault_value (and nullopt) when there are
  // fewer than `least`.
  std::optional<std::vector<std::string>> list(const Statement& s, std::size_t least);
  // Stores a text into a fixed-length variable, upper-cased when asked; a longer text is
  // cut with warn_shortened naming `keyword`.
  void store_text(TextRef dst, std::string_view value, bool upper, std::string_view keyword);
  template <std::size_t N>
  void store_text(FixedText<N>& dst, std::string_view value, bool upper, std::string_view keyword) {
    store_text(TextRef{dst.data(), N}, value, upper, keyword);
  }
  // The raw value with one level of enclosing quotes removed.
  static std::string unquoted(std::string_view raw);

 private:
  std::set<std::string> given_;
};

std::string upper_case(std::string_view text);

// One of the transformation keywords that act on a variable.
bool is_known_transform(std::string_view keyword);

// Handlers of the structured keywords and of the exceptions (control_handlers.cpp).
void read_list_directed_read(ParseContext&, const Statement&);
void read_tuning_constant(ParseContext&, const Statement&);
void read_affected_designator(ParseContext&, const Statement&);
void read_allele_separator(ParseContext&, const Statement&);
void read_pairwise_analysis(ParseContext&, const Statement&);
void read_lasso_interaction(ParseContext&, const Statement&);
void read_base_set(ParseContext&, const Statement&);
void read_quantitative_trait(ParseContext&, const Statement&);
void read_transform(ParseContext&, const Statement&);
void read_covariance_class(ParseContext&, const Statement&);
void read_model_loci(ParseContext&, const Statement&);
void read_retained_predictor(ParseContext&, const Statement&);
void read_base_predictor(ParseContext&, const Statement&);
void read_included_snp(ParseContext&, const Statement&);
void read_simple_penetrance(ParseContext&, const Statement&);
void read_superlocus(ParseContext&, const Statement&);

}  // namespace parlix::input_data
