// Keywords whose values are read by rules of their own: the structured host keywords
// (traits, transforms, covariance classes, model loci, predictor lists, superloci), the
// keywords that set a variable of another name, and the arrays with special element rules.
#include <algorithm>

#include "host/input_data/control_parse.h"

namespace parlix::input_data {
namespace {

// Grows the 1-based list by one element and keeps the earlier ones; a list not yet allocated
// counts as empty.
template <typename T>
void append(FArray<T, 1>& list, const T& value) {
  const int64_t n = list.allocated() ? list.size() : 0;
  list.resize_keep(Bounds(n + 1));
  list(n + 1) = value;
}

FixedText<16> name_of(ParseContext& ctx, std::string_view text, std::string_view keyword) {
  FixedText<16> name;
  ctx.store_text(name, text, false, keyword);
  return name;
}

// Separator characters: unquoted values are split at blanks and commas only, since a lone "/"
// is a separator here rather than the end of the values.
std::vector<std::string> separator_tokens(ParseContext& ctx, const Statement& s) {
  std::vector<std::string> tokens;
  // Quoted text goes through the normal value rules, with null values dropped; unquoted "/ |"
  // gives the two tokens "/" and "|".
  if (s.raw.find_first_of("'\"") != std::string::npos) {
    for (auto& v : ctx.values(s))
      if (v) tokens.push_back(*v);
    return tokens;
  }
  std::string current;
  for (char ch : s.raw) {
    if (ch == ' ' || ch == ',') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += ch;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

}  // namespace

// The match is exact and upper case. A keyword outside the list brings a warning in read_transform
// but no fault.
bool is_known_transform(std::string_view keyword) {
  static constexpr std::string_view known[] = {"ABOVE_THRESHOLD", "BELOW_THRESHOLD", "DEGENDER", "INDICATOR",
                                               "LOG",             "POWER",           "RANK",     "STANDARDIZE"};
  return std::find(std::begin(known), std::end(known), keyword) != std::end(known);
}

void read_list_directed_read(ParseContext& ctx, const Statement& s) {
  Constants& c = ctx.c;
  // Counting comes before converting, so too many values are reported as such even if one of them
  // is also bad.
  if (const std::size_t given = ctx.values(s).size(), room = s.indexed ? 1 : 5; given > room)
    return ctx.fault_count(s, given, room);
  if (s.indexed) {
    auto v = ctx.single(s);
    if (!v) return;
    auto f = ctx.flag(*v);
    if (!f) return ctx.fault_value(*v, s.shown());
    ctx.set_once(s.shown(), s.shown());
    // read_control_file has already checked the index against the keyword's element count.
    c.list_directed_read(s.index) = *f;
    c.changed_list_read(s.index) = 1;
    return;
  }
  auto v = ctx.list(s, 1);
  if (!v) return;
  // All flags are converted before one is stored, so a bad flag leaves the earlier settings in
  // place.
  std::vector<int32_t> flags;
  for (const std::string& t : *v) {
    auto f = ctx.flag(t);
    if (!f) return ctx.fault_value(t, s.keyword);
    flags.push_back(*f);
  }
  ctx.set_once(s.keyword, s.keyword);
  if (flags.size() == 1) {
    // One flag is the default read mode of every input file.
    for (int i = 1; i <= 5; ++i) c.list_directed_read(i) = flags[0];
    c.changed_default_list_read = 1;
  } else {
    // Several flags go to the files by position: two flags set elements 1 and 2, and the other
    // three stay as they were.
    for (std::size_t i = 0; i < flags.size(); ++i) {
      c.list_directed_read(i + 1) = flags[i];
      c.changed_list_read(i + 1) = 1;
    }
  }
}

void read_tuning_constant(ParseContext& ctx, const Statement& s) {
  Constants& c = ctx.c;
  if (const std::size_t given = ctx.values(s).size(), room = s.indexed ? 1 : 2; given > room)
    return ctx.fault_count(s, given, room);
  auto v = ctx.list(s, 1);
  if (!v) return;
  std::vector<double> x;
  for (const std::string& t : *v) {
    auto r = ctx.real(t);
    if (!r) return ctx.fault_value(t, s.shown());
    if (*r < 0.0) return ctx.fault_range(t, s, "at least 0");
    x.push_back(*r);
  }
  // One value without index is the lasso lambda, element 2.
  const int first = s.indexed ? static_cast<int>(s.index) : (x.size() == 1 ? 2 : 1);
  // The value 0.5 alone goes to element 2, the values 0.1 and 0.5 go to elements 1 and 2, and an
  // index of 1 sends a single value to element 1.
  for (std::size_t k = 0; k < x.size(); ++k) {
    const int i = first + static_cast<int>(k);
    // The key names the element, not the statement, so TUNING_CONSTANT = 0.5 followed by
    // TUNING_CONSTANT(2) = 0.7 counts as setting the same thing twice.
    ctx.set_once("TUNING_CONSTANT(" + std::to_string(i) + ")", s.shown());
    c.tuning_constant(i) = x[k];
    c.tuning_constant_set(i) = 1;
  }
}

void read_affected_designator(ParseContext& ctx, const Statement& s) {
  Constants& c = ctx.c;
  if (const std::size_t given = ctx.values(s).size(), room = s.indexed ? 1 : 2; given > room)
    return ctx.fault_count(s, given, room);
  auto v = ctx.list(s, 1);
  if (!v) return;
  bool repeated = false;
  if (s.indexed) {
    repeated = !ctx.first_time(s.shown());
    ctx.store_text(c.affected_designator(s.index), v->front(), false, s.shown());
  } else {
    // One value sets both elements.
    repeated = !ctx.first_time("AFFECTED_DESIGNATOR(1)");
    // first_time stands on the left of the || so that it is called for element 2 even when element
    // 1 was a repeat; the other order would skip the call.
    repeated = !ctx.first_time("AFFECTED_DESIGNATOR(2)") || repeated;
    ctx.store_text(c.affected_designator(1), v->front(), false, s.keyword);
    c.affected_designator(2) = c.affected_designator(1);
    if (v->size() == 2) ctx.store_text(c.affected_designator(2), v->back(), false, s.keyword);
  }
  if (repeated) ctx.warn_repeated(s.shown());
}

void read_allele_separator(ParseContext& ctx, const Statement& s) {
  Constants& c = ctx.c;
  std::string chars;
  for (const std::string& t : separator_tokens(ctx, s)) chars += t;
  const bool ordered = s.keyword == "ORDERED_ALLELE_SEPARATOR";
  if (chars.empty() || chars.size() > (ordered ? 1u : 2u)) return ctx.fault_value(s.raw, s.keyword);
  ctx.set_once(s.keyword, s.keyword);
  if (ordered) {
    c.ordered_allele_separator = chars.substr(0, 1);
  } else {
    c.allele_separator(1) = chars.substr(0, 1);
    // The last character serves as the second separator: "/|" gives "/" and "|", while "/" alone
    // fills both elements.
    c.allele_separator(2) = chars.substr(chars.size() - 1, 1);
  }
}

void read_pairwise_analysis(ParseContext& ctx, const Statement& s) {
  auto v = ctx.single(s);
  if (!v) return;
  // The key is the variable's name, shared with read_lasso_interaction, so setting it through both
  // keywords counts as a repeat.
  ctx.set_once("INTERACTION_ANALYSIS", s.keyword);
  ctx.store_text(ctx.c.interaction_analysis, *v, true, s.keyword);
}

void read_lasso_interaction(ParseContext& ctx, const Statement& s) {
  auto v = ctx.single(s);
  if (!v) return;
  ctx.set_once("INTERACTION_ANALYSIS", s.keyword);
  // A flag word chooses the lasso or nothing; any other text is kept for the option to judge.
  if (auto f = ctx.flag(*v))
    ctx.c.interaction_analysis = *f == 1 ? "LASSO" : "NONE";
  else
    ctx.store_text(ctx.c.interaction_analysis, *v, true, s.keyword);
}

void read_base_set(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  if (v->size() > 2) return ctx.fault_value(s.raw, s.keyword);
  std::optional<int32_t> size;
  std::optional<std::string> type;
  for (const std::string& t : *v) {
    // An integer is the size and other text is the type, so the two may stand in either order; a
    // second value of the same sort is refused.
    if (auto n = ctx.integer(t)) {
      if (size) return ctx.fault_value(s.raw, s.keyword);
      if (*n < 0) return ctx.fault_range(t, s, "at least 0");
      size = n;
    } else {
      if (type) return ctx.fault_value(s.raw, s.keyword);
      type = t;
    }
  }
  // Nothing is stored before this point, so a refused statement changes neither the size nor the
  // type.
  ctx.set_once(s.keyword, s.keyword);
  if (size) ctx.c.base_set_size = *size;
  if (type) ctx.store_text(ctx.c.base_set_type, *type, true, s.keyword);
}

void read_quantitative_trait(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  TraitRequest trait;
  // The first name is the trait and the rest are its predictors. Each statement adds a request,
  // and complete_settings counts the requests afterwards.
  trait.variable = name_of(ctx, v->front(), s.keyword);
  for (std::size_t k = 1; k < v->size(); ++k) trait.predictors.push_back(name_of(ctx, (*v)[k], s.keyword));
  if (trait.predictors.empty()) trait.predictors.emplace_back("GRAND");
  ctx.c.trait_requests.push_back(std::move(trait));
}

void read_transform(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 2);
  if (!v) return;
  if (v->size() > 3) return ctx.fault_value(s.raw, s.keyword);
  TransformRequest t;
  ctx.store_text(t.keyword, (*v)[0], true, s.keyword);
  t.variable = name_of(ctx, (*v)[1], s.keyword);
  if (v->size() == 3) {
    auto p = ctx.real((*v)[2]);
    if (!p) return ctx.fault_value((*v)[2], s.keyword);
    t.parameter = *p;
  } else if (t.keyword == "POWER") {
    return ctx.fault_value(s.raw, s.keyword);  // a power needs its exponent
  }
  // An unknown transform is warned about and still stored, since the request is added either way.
  if (!is_known_transform(t.keyword.trim())) ctx.warn_transform(t.keyword.trim());
  ctx.c.transform_requests.push_back(std::move(t));
}

void read_covariance_class(ParseContext& ctx, const Statement& s) {
  static constexpr std::string_view kinds[] = {"ADDITIVE", "DOMINANCE",     "QTL",       "X-ADDITIVE",
                                               "X-QTL",    "INBRED-STRAIN", "HOUSEHOLD", "ENVIRONMENTAL"};
  Constants& c = ctx.c;
  auto v = ctx.list(s, 1);
  if (!v) return;
  if (v->size() > 2) return ctx.fault_value(s.raw, s.keyword);
  const std::string kind = upper_case(v->front());
  if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds))
    return ctx.fault_value(v->front(), s.keyword);
  // The kind is part of the key, so different kinds may follow one another while a second ADDITIVE
  // is a fault, not a warning.
  if (!ctx.first_time("COVARIANCE_CLASS " + kind)) return ctx.fault_value(v->front(), s.keyword);
  int32_t factors = -1;  // the number of traits, filled in once every trait line is read
  if (v->size() == 2) {
    auto n = ctx.integer(v->back());
    if (!n) return ctx.fault_value(v->back(), s.keyword);
    if (*n < 0) return ctx.fault_range(v->back(), s, "at least 0");
    factors = *n;
  }
  // Both lists grow together once all checks have passed; order_covariance_classes reads them with
  // one common index, so they must stay the same length.
  append(c.covariance_component, FixedText<20>(kind));
  append(c.covariance_factors, factors);
}

void read_model_loci(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  Constants& c = ctx.c;
  const bool all = std::any_of(v->begin(), v->end(), [](const std::string& t) { return upper_case(t) == "ALL"; });
  if (all) {
    // ALL has to be the one value and cannot follow loci already named; the test after this block
    // refuses names once ALL is set.
    if (v->size() > 1 || !c.model_loci_names.empty()) return ctx.fault_value(s.raw, s.keyword);
    c.model_loci_all = 1;
    return;
  }
  if (c.model_loci_all == 1) return ctx.fault_value(s.raw, s.keyword);
  for (const std::string& t : *v) c.model_loci_names.push_back(name_of(ctx, t, s.keyword));
}

void read_retained_predictor(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  for (const std::string& t : *v) ctx.c.retained_predictor_names.push_back(name_of(ctx, t, s.keyword));
}

void read_base_predictor(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  for (const std::string& t : *v) {
    FixedText<16> name;
    ctx.store_text(name, t, true, s.keyword);
    // base_predictor is an array that may still be unallocated, so it grows through append;
    // complete_settings takes its size as base_predictors.
    append(ctx.c.base_predictor, name);
  }
}

void read_included_snp(ParseContext& ctx, const Statement& s) {
  auto v = ctx.single(s);
  if (!v) return;
  Constants& c = ctx.c;
  const bool first = s.keyword == "FIRST_INCLUDED_SNP";
  ctx.set_once(s.keyword, s.keyword);
  FixedText<16>& name = first ? c.first_included_snp_name : c.last_included_snp_name;
  int32_t& index = first ? c.first_included_snp : c.last_included_snp;
  // Text that reads as an integer is a position from 1 up; other text is a name. Storing a
  // position blanks the name, so a name from an earlier statement does not remain beside it.
  if (auto n = ctx.integer(*v)) {
    if (*n < 1) return ctx.fault_range(*v, s, "at least 1");
    index = *n;
    name.blank();
  } else {
    name = name_of(ctx, *v, s.keyword);
  }
  c.included_snps_defined = 1;
}

void read_simple_penetrance(ParseContext& ctx, const Statement& s) {
  auto v = ctx.list(s, 1);
  if (!v) return;
  std::vector<double> values;
  for (const std::string& t : *v) {
    auto r = ctx.real(t);
    if (!r) return ctx.fault_value(t, s.keyword);
    if (*r < 0.0 || *r > 1.0) return ctx.fault_range(t, s, "0 to 1");
    values.push_back(*r);
  }
  ctx.set_once(s.keyword, s.keyword);
  // The new list replaces the old one as a whole, so a repeated keyword does not add to the
  // earlier values.
  ctx.c.simple_penetrance_values = std::move(values);
}

void read_superlocus(ParseContext& ctx, const Statement& s) {
  const std::size_t colon = s.raw.find(':');
  if (colon == std::string::npos) return ctx.fault_value(s.raw, s.keyword);
  std::string name(s.raw.substr(0, colon));
  // For a name of blanks alone, npos + 1 is 0 and the whole name is erased, which the empty test
  // below then refuses.
  name.erase(name.find_last_not_of(' ') + 1);
  name.erase(0, name.find_first_not_of(' '));
  name = ParseContext::unquoted(name);
  // A copy of the statement with just the part after the colon lets ctx.values split the loci.
  // "S1: A, B" gives the name S1 and the loci A and B.
  Statement rest = s;
  rest.raw = s.raw.substr(colon + 1);
  std::vector<std::string> loci;
  for (auto& v : ctx.values(rest))
    if (v) loci.push_back(*v);
  if (name.empty() || loci.empty()) return ctx.fault_value(s.raw, s.keyword);
  SuperlocusRequest superlocus;
  superlocus.name = name_of(ctx, name, s.keyword);
  for (const std::string& t : loci) superlocus.loci.push_back(name_of(ctx, t, s.keyword));
  ctx.c.superlocus_requests.push_back(std::move(superlocus));
}

}  // namespace parlix::input_data
