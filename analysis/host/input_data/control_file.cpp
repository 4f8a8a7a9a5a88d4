/*
 * Turns the control file's text into a checked configuration record. Physical lines are read and
 * joined into logical ones, each is split into a statement, its keyword is looked up in the table,
 * and the value is stored by the table's kind or by a special handler. Derived settings are filled
 * in next and the whole record is checked after that, because the checks read values that may come
 * from any line. Faults are counted in the shared parse context rather than ending the loop, so
 * one run shows them together; an unreadable file does end it at once.
 */
#include "host/input_data/control_file.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/control_parse.h"
#include "host/input_data/keywords.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Strips blanks at both ends and nothing else; tabs have already become blanks in logical_lines.
// Text of blanks alone gives an empty string.
std::string trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// A logical line and the number of its first physical line.
struct LogicalLine {
  int line;
  std::string text;
};

// Physical lines joined into logical ones: comments removed; a line whose last significant
// character is "&" continues on the next, the pieces joined with nothing between them; a blank
// line ends a continued line and is otherwise skipped.
std::vector<LogicalLine> logical_lines(const std::vector<std::string>& physical) {
  std::vector<LogicalLine> out;
  std::string current;
  int first = 0;
  bool continuing = false;
  for (std::size_t k = 0; k < physical.size(); ++k) {
    std::string line = physical[k];
    // Tabs become blanks first, since the later tests and trims look for blanks alone.
    for (char& ch : line)
      if (ch == '\t') ch = ' ';
    int32_t last = 0;
    tools::delete_comments(line, last);
    line.resize(static_cast<std::size_t>(std::max<int32_t>(last, 0)));
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (continuing) {
        out.push_back({first, current});
        current.clear();
        continuing = false;
      }
      continue;
    }
    if (!continuing) first = static_cast<int>(k) + 1;
    continuing = line.back() == '&';
    if (continuing) {
      line.pop_back();
      // Blanks before the "&" go too. On a line holding just "&", find_last_not_of returns npos,
      // npos + 1 is 0, and the piece becomes empty.
      line.erase(line.find_last_not_of(' ') + 1);
    }
    current += line;
    if (!continuing) {
      out.push_back({first, current});
      current.clear();
    }
  }
  if (continuing) out.push_back({first, current});
  return out;
}

// KEYWORD = value or KEYWORD(i) = value.
std::optional<Statement> statement_of(const LogicalLine& l) {
  // The first "=" splits the line, so a later one belongs to the value. "KEY(2) = a=b" gives
  // keyword KEY, index 2 and raw value "a=b"; no "=" at all gives no statement.
  const std::size_t eq = l.text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  Statement s;
  s.line = l.line;
  s.raw = trimmed(std::string_view(l.text).substr(eq + 1));
  std::string left = trimmed(std::string_view(l.text).substr(0, eq));
  const std::size_t paren = left.find('(');
  std::string name = trimmed(left.substr(0, paren));
  if (name.empty()) return std::nullopt;
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-') return std::nullopt;
  s.keyword = upper_case(name);
  if (paren != std::string::npos) {
    if (left.back() != ')') return std::nullopt;
    const std::string index = trimmed(left.substr(paren + 1, left.size() - paren - 2));
    // At most nine digits are accepted, so the index is at most 999999999 and fits both stoll and
    // the later cast to int.
    if (index.empty() || index.size() > 9 ||
        !std::all_of(index.begin(), index.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
      return std::nullopt;
    s.indexed = true;
    s.index = std::stoll(index);
  }
  return s;
}

// Generic assignment of a keyword of the table.
void assign(ParseContext& ctx, const KeywordEntry& e, const Statement& s) {
  Constants& c = ctx.c;
  // Cases that store a value leave by break and reach the companion flag below; a refused value
  // returns first and leaves the flag as it was.
  switch (e.kind) {
    case ValueKind::FileName: {
      const std::string name = ParseContext::unquoted(s.raw);
      if (name.size() > 1024) return ctx.fault_value(name, s.keyword);
      ctx.set_once(s.keyword, s.keyword);
      ctx.store_text(e.text_slot(c, 1), name, false, s.keyword);
      break;
    }
    case ValueKind::Title:
    case ValueKind::Format:
      ctx.set_once(s.keyword, s.keyword);
      ctx.store_text(e.text_slot(c, 1), ParseContext::unquoted(s.raw), false, s.keyword);
      break;
    case ValueKind::Code:
    case ValueKind::Name:
    case ValueKind::Enumeration: {
      auto v = ctx.single(s);
      if (!v) return;
      ctx.set_once(s.keyword, s.keyword);
      ctx.store_text(e.text_slot(c, 1), *v, e.kind == ValueKind::Enumeration, s.keyword);
      break;
    }
    case ValueKind::Integer:
    case ValueKind::Real:
    case ValueKind::Flag: {
      // Values fill elements in order; a null value leaves its element as it was.
      const auto v = ctx.values(s);
      const std::size_t room = s.indexed ? 1 : static_cast<std::size_t>(e.elements);
      if (v.size() > room) return ctx.fault_count(s, v.size(), room);
      // A statement whose values are all null would set nothing, so it is refused. An empty list
      // is refused here too, since none_of holds for it.
      if (std::none_of(v.begin(), v.end(), [](const auto& x) { return x.has_value(); }))
        return ctx.fault_value(s.raw, s.shown());
      // Convert every value first, so that a bad one leaves the whole variable as it was.
      std::vector<int32_t> ints(v.size());
      std::vector<double> reals(v.size());
      for (std::size_t k = 0; k < v.size(); ++k) {
        if (!v[k]) continue;
        if (e.kind == ValueKind::Real) {
          auto r = ctx.real(*v[k]);
          if (!r) return ctx.fault_value(*v[k], s.shown());
          if (*r < e.real_min || *r > e.real_max) return ctx.fault_range(*v[k], s, allowed_range(e));
          reals[k] = *r;
        } else {
          auto n = e.kind == ValueKind::Flag ? ctx.flag(*v[k]) : ctx.integer(*v[k]);
          if (!n) return ctx.fault_value(*v[k], s.shown());
          if (*n < e.min || *n > e.max) return ctx.fault_range(*v[k], s, allowed_range(e));
          ints[k] = *n;
        }
      }
      ctx.set_once(s.shown(), s.shown());
      const int first = s.indexed ? static_cast<int>(s.index) : 1;
      for (std::size_t k = 0; k < v.size(); ++k) {
        if (!v[k]) continue;
        // The position k counts null values as well: 1, null, 3 without an index sets elements 1
        // and 3 and keeps element 2.
        const int i = first + static_cast<int>(k);
        if (e.kind == ValueKind::Real)
          e.real_slot(c, i) = reals[k];
        else
          e.int_slot(c, i) = ints[k];
      }
      break;
    }
    case ValueKind::Special:
      e.handler(ctx, s);
      return;
  }
  if (e.companion) e.companion(c, 1) = 1;
}

// The host's order of covariance classes: coefficient-based kinds in the user's order, then
// HOUSEHOLD, then ENVIRONMENTAL, so that every coefficient column lies inside 1..C.
void order_covariance_classes(Constants& c) {
  // With no class given, an option whose rules ask for defaults gets ADDITIVE and ENVIRONMENTAL.
  // Their factor count of -1 is replaced further down, as for classes given without a count.
  const OptionRules* rules = option_rules::find(c.option);
  if (!c.covariance_component.allocated() && rules != nullptr && rules->default_covariance_classes) {
    c.covariance_component.allocate(2);
    c.covariance_factors.allocate(2);
    c.covariance_component(1) = "ADDITIVE";
    c.covariance_component(2) = "ENVIRONMENTAL";
    c.covariance_factors = -1;
  }
  if (!c.covariance_component.allocated()) return;
  const int64_t n = c.covariance_component.size();
  std::vector<std::pair<FixedText<20>, int32_t>> classes;
  for (int64_t k = 1; k <= n; ++k) classes.emplace_back(c.covariance_component(k), c.covariance_factors(k));
  auto rank = [](const FixedText<20>& kind) { return kind == "HOUSEHOLD" ? 1 : kind == "ENVIRONMENTAL" ? 2 : 0; };
  // A stable sort keeps the user's order within each rank, and the pairs keep each factor count
  // with its class. ENVIRONMENTAL, DOMINANCE, HOUSEHOLD, ADDITIVE becomes DOMINANCE, ADDITIVE,
  // HOUSEHOLD, ENVIRONMENTAL, so additive_component is 2 and environmental_component 4.
  std::stable_sort(classes.begin(), classes.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  // A class name outside this map, such as INBRED-STRAIN, keeps its place in the list but sets no
  // component index.
  const std::map<std::string, int32_t Constants::*> index_of = {
      {"ADDITIVE", &Constants::additive_component},
      {"DOMINANCE", &Constants::dominance_component},
      {"QTL", &Constants::qtl_component},
      {"X-ADDITIVE", &Constants::x_linked_additive_component},
      {"X-QTL", &Constants::x_linked_qtl_component},
      {"HOUSEHOLD", &Constants::group_component},
      {"ENVIRONMENTAL", &Constants::environmental_component},
  };
  for (int64_t k = 1; k <= n; ++k) {
    const auto& [kind, factors] = classes[static_cast<std::size_t>(k - 1)];
    c.covariance_component(k) = kind;
    // A count below zero means one factor per trait, so quantitative_traits must be set before
    // this runs; an explicit 0 is kept.
    c.covariance_factors(k) = factors < 0 ? c.quantitative_traits : factors;
    if (auto it = index_of.find(kind.str()); it != index_of.end()) c.*(it->second) = static_cast<int32_t>(k);
  }
  c.covariance_classes = static_cast<int32_t>(n);
}

// The summary file's default name: the output file's name with its extension replaced by ".sum".
std::string default_summary_name(std::string_view output) {
  // A dot in a directory name, or right after the last slash, starts no extension: "run.1/result"
  // gives "run.1/result.sum", while "result.txt" gives "result.sum".
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  std::string name(output);
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1)) name.resize(dot);
  name += ".sum";
  // An output file already ending in ".sum" keeps it and gets a second one.
  if (name == output) name += ".sum";
  return name;
}

// Settings that follow from the keywords given (and from keywords not given).
void complete_settings(ParseContext& ctx) {
  Constants& c = ctx.c;
  c.default_penetrance_is_zero = c.default_penetrance == 0.0 ? 1 : 0;
  // Derived values apply where the keyword was absent, so an explicit setting wins even if it
  // differs from the derived one.
  if (!ctx.given("SNP_BINARY_FILES")) c.snp_binary_files = c.snp_def_file.is_blank() ? 0 : 1;
  if (!ctx.given("ALL_TYPED_AT_SNPS"))
    c.all_typed_at_snps =
        c.snps_typed_designator == "EVERYONE" && c.snps_typed_factor.is_blank() && c.snps_typed_number == 0 ? 1 : 0;
  if (!ctx.given("SUMMARY_FILE")) c.summary_file = default_summary_name(c.output_file.trim());
  // The trait count has to be set before order_covariance_classes below, which uses it as the
  // default factor count.
  c.quantitative_traits = static_cast<int32_t>(c.trait_requests.size());
  c.variable_transforms = static_cast<int32_t>(c.transform_requests.size());
  c.superloci = static_cast<int32_t>(c.superlocus_requests.size());
  c.base_predictors = c.base_predictor.allocated() ? static_cast<int32_t>(c.base_predictor.size()) : 0;
  order_covariance_classes(c);
}

// Checks that need no data file.
void validate(ParseContext& ctx) {
  Constants& c = ctx.c;
  if (!ctx.given("OPTION"))
    ctx.fault_required("OPTION");
  else if (!option_is_dispatched(c.option))
    ctx.fault_option(c.option);
  if (c.pedigree_file.is_blank()) ctx.fault_required("PEDIGREE_FILE");
  if (!c.snp_def_file.is_blank() && c.snp_data_file.is_blank()) ctx.fault_required("SNP_DATA_FILE");
  // An option without a row has no rules. It is faulted above, so the checks that depend on rules
  // are passed over here.
  const OptionRules* rules = option_rules::find(c.option);
  if (rules != nullptr && rules->requires_snp_def_file && c.snp_def_file.is_blank())
    ctx.fault_required("SNP_DEF_FILE");
  if (rules != nullptr && rules->requires_simulation_file && c.simulation_file.is_blank())
    ctx.fault_required("SIMULATION_FILE");
  if (rules != nullptr && !rules->models.empty() &&
      std::find(rules->models.begin(), rules->models.end(), c.model) == rules->models.end())
    ctx.fault_model(c.model, rules->models);
  // A permutation p-value needs at least one permuted replicate.
  if (rules != nullptr && option_rules::holds(rules->runs_permutation_test, c) && c.samples < 1)
    ctx.fault_at_least("SAMPLES", 1);
  static constexpr std::string_view units[] = {
      "BASES", "BP", "CENTIMORGANS", "CM", "K-CM", "K-M", "KB", "KILOBASES", "KOSAMBI-CENTIMORGANS",
      "KOSAMBI-MORGANS", "M", "MB", "MEGABASES", "MORGANS", "RECOMBINATION-FRACTIONS", "RF"};
  if (std::find(std::begin(units), std::end(units), c.map_distance_units.trim()) == std::end(units))
    ctx.fault_value(c.map_distance_units.trim(), "MAP_DISTANCE_UNITS");
}

// The physical lines of the control file, read with the length limit of the long input lines.
// False, with the message written, when the file cannot be read, holds no line, or holds a line
// that is too long or not text.
bool read_lines(const std::string& name, std::vector<std::string>& lines) {
  if (io::open(control_unit, name, io::Status::Old, io::Access::Sequential, io::Form::Formatted,
               io::Position::Rewind, io::Action::Read) == 0) {
    io::set_record_limit(control_unit, file_utilities::long_line_length);
    std::string line;
    int status = 0;
    while ((status = io::read_record(control_unit, line)) == 0) lines.push_back(line);
    const bool faulty = file_utilities::report_line_fault(control_unit, name, status);
    io::close(control_unit);
    if (faulty) {
      msg::write(msg::Route::Standard, {msg::terminated});
      return false;
    }
    // A negative status is the normal end of the file. An open that failed and a file without
    // records fall through to the message below.
    if (status < 0 && !lines.empty()) return true;
  }
  msg::write(msg::Route::Standard, {" *** ERROR *** THE CONTROL FILE " + name, file_utilities::unusable_reason(name),
                                    msg::terminated});
  return false;
}

}  // namespace

bool option_is_dispatched(int32_t option) {
  const OptionRules* rules = option_rules::find(option);
  return rules != nullptr && rules->offered;
}

int read_control_file(ControlFileReport& report) {
  Constants& c = cfg;
  std::vector<std::string> physical;
  if (!read_lines(c.control_file.str(), physical)) return 1;
  ParseContext ctx(c);
  std::vector<std::pair<const KeywordEntry*, std::string>> given;  // in file order
  for (const LogicalLine& l : logical_lines(physical)) {
    auto s = statement_of(l);
    if (!s) {
      ctx.fault_form(l.line);
      continue;
    }
    // Rejecting an index out of range here is what lets the handlers use s.index as an element
    // number without testing it again. An index on a keyword of one element is refused even if it
    // is 1.
    const KeywordEntry* e = find_keyword(s->keyword);
    // An index is only for the elements of an array keyword.
    if (!e || (s->indexed && (e->elements == 1 || s->index < 1 || s->index > e->elements))) {
      ctx.fault_keyword(s->shown(), s->line);
      continue;
    }
    // Handlers return nothing, so a changed fault count is the sign of a refused statement, which
    // is then kept out of the settings list.
    const int faults_before = ctx.faults;
    assign(ctx, *e, *s);
    if (ctx.faults == faults_before) given.emplace_back(e, s->raw);
  }
  // Derived settings come first, so that the checks see the record in its final state.
  complete_settings(ctx);
  validate(ctx);
  // Warnings are copied before the fault test, so the report holds them whether or not faults were
  // found.
  for (const Warning& w : ctx.warnings) {
    report.warnings.push_back({w.first});
    if (!w.second.empty()) report.warnings.back().push_back(w.second);
  }
  if (ctx.faults > 0) {
    msg::write(msg::Route::Standard, {msg::terminated});
    return 1;
  }
  // One line per keyword with its final setting; repeatable keywords one line per use.
  std::vector<const KeywordEntry*> listed;
  for (const auto& [e, raw] : given) {
    if (e->repeatable) {
      report.settings.push_back(std::string(e->keyword) + " = " + raw);
    } else if (std::find(listed.begin(), listed.end(), e) == listed.end()) {
      // The value is rendered from the finished record, not from the statement: a keyword given as
      // 10 and later as 20 is listed once, at its first place, with 20.
      listed.push_back(e);
      report.settings.push_back(std::string(e->keyword) + " = " + render_setting(*e, c));
    }
  }
  return 0;
}

void echo_control_settings(const ControlFileReport& report) {
  fmt::write(output_unit, "(/,A)", {std::string_view(" CONTROL FILE SETTINGS:")});
  for (const std::string& line : report.settings) fmt::write(output_unit, "(2A)", {std::string_view("    "), std::string_view(line)});
}

}  // namespace parlix::input_data
