// Predictor set-up of the SNP association option: trait 1's predictor list compacted (grand mean
// first), the non-SNP predictor and group records, the retained predictors, the predictor counts,
// the response y and the case-control check.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/snp_range.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/marker_scan/marker_scan_base_set.h"
#include "options/marker_scan/marker_scan_marginal.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/predictors.h"

namespace parlix::marker_scan_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

struct Compaction {
  int32_t kept = 0;
  int32_t grand_position = 0;
};

void warn_unstandardized_predictor() {
  warn_with_summary_copy({" *** WARNING *** AT LEAST ONE OF THE QUANTITATIVE VARIABLE PREDICTORS",
                          " MAY HAVE NOT BEEN STANDARDIZED. ALL QUANTITATIVE PREDICTORS",
                          " SHOULD BE STANDARDIZED IN A SNP ASSOCIATION ANALYSIS."});
}

// Drops "MALE", repeated grand means and the modal level of each factor (the factor still counts
// as one group through it), renames "FEMALE" to "SEX", and counts the groups.
Compaction compact_predictor_list(quantitative_trait_type& trait) {
  Compaction c;
  cfg.non_snp_groups = 0;
  bool warned = false;
  for (int32_t j = 1; j <= trait.predictors; ++j) {
    const FixedText<10> name = trait.predictor_name(j);
    bool keep = true;
    if (name == "GRAND") {
      keep = c.grand_position == 0;
      if (keep) {
        c.grand_position = c.kept + 1;
        ++cfg.non_snp_groups;
      }
    } else if (name == "FEMALE") {
      trait.predictor_name(j) = "SEX";
      trait.predictor_label(j) = "SEX";
      ++cfg.non_snp_groups;
    } else if (name == "MALE") {
      keep = false;
    } else if (name.is_blank()) {
      ++cfg.non_snp_groups;
      const FixedText<16>& transform = sd.variable(trait.source(j)).transform;
      if (!(transform == "STANDARDIZE") && !(transform == "DEGENDER") && !warned) {
        warn_unstandardized_predictor();
        warned = true;
      }
    } else if (name == sd.phenotype_summary(trait.source(j)).modal_value) {
      ++cfg.non_snp_groups;
      keep = false;
    }
    if (!keep) continue;
    ++c.kept;
    trait.source(c.kept) = trait.source(j);
    trait.predictor_name(c.kept) = trait.predictor_name(j);
    trait.predictor_label(c.kept) = trait.predictor_label(j);
  }
  trait.predictors = c.kept;
  return c;
}

// Pushes a new group record; false when more groups are made than were counted.
bool new_group(int32_t& g, const FixedText<16>& name, int32_t size, int32_t first_member, double weight) {
  if (g >= cfg.non_snp_groups) return false;
  predictor_group_type& group = sd.non_snp_group(++g);
  group.name = name;
  group.size = size;
  group.first_member = first_member;
  group.weight = weight;
  return true;
}

// The predictor and group records of the compacted list; false on an inconsistent group count.
bool fill_predictor_records(const quantitative_trait_type& trait, int32_t count) {
  int32_t g = 0;
  int32_t last_factor_column = 0;
  for (int32_t j = 1; j <= count; ++j) {
    non_snp_predictor_type& p = sd.non_snp_predictor(j);
    const FixedText<10>& name = trait.predictor_name(j);
    p.next_in_group = 0;
    p.weight = 1.0;
    if (name == "GRAND" || name == "SEX" || name.is_blank()) {
      const bool grand = name == "GRAND";
      p.name = grand ? FixedText<16>("Grand Mean")
               : name == "SEX" ? FixedText<16>("Sex")
                               : sd.variable(trait.source(j)).name;
      if (!new_group(g, p.name, 1, j, grand ? 0.0 : 1.0)) return false;
      p.group = g;
      // A factor's levels share a group only while they follow each other.
      last_factor_column = 0;
      if (grand) {
        p.retained = 1;
        p.weight = 0.0;
        sd.non_snp_group(g).retained = 1;
        cfg.retained_non_snp_predictors = 1;
        cfg.retained_non_snp_predictor(1) = j;
      }
      continue;
    }
    const int32_t column = trait.source(j);
    if (column != last_factor_column) {
      if (!new_group(g, sd.locus(column).name, 0, 0, 1.0)) return false;
      last_factor_column = column;
    }
    predictor_group_type& group = sd.non_snp_group(g);
    p.next_in_group = group.first_member;
    group.first_member = j;
    ++group.size;
    tools::combine_names(sd.locus(column).name, name, p.name);
    p.group = g;
  }
  return g == cfg.non_snp_groups;
}

// Marks the group of one user name retained, with every member; false when no group matched.
bool retain_group(retained_predictor_type& value) {
  for (int32_t g = 1; g <= cfg.non_snp_groups; ++g) {
    predictor_group_type& group = sd.non_snp_group(g);
    if (!tools::flexible_string_match(group.name, value.name)) continue;
    group.retained = 1;
    group.weight = 0.0;
    if (group.size > cfg.largest_retained_group_size) cfg.largest_retained_group_size = group.size;
    value.first_member = group.first_member;
    for (int32_t k = group.first_member; k != 0; k = sd.non_snp_predictor(k).next_in_group) {
      non_snp_predictor_type& member = sd.non_snp_predictor(k);
      if (member.retained != 1) {
        cfg.retained_non_snp_predictor(++cfg.retained_non_snp_predictors) = k;
        member.retained = 1;
      }
      member.weight = 0.0;
    }
    return true;
  }
  return false;
}

// Two SNPs of the SNP definition file whose names differ in case alone (rs1 and RS1) are one name
// to BASE_PREDICTOR, which matches names in upper case (matching_key): each such pair is reported,
// the earlier SNP first; false when there is one. SNPs of one name as written are left to the
// reader of the file, which warns that such a name means its first SNP.
bool snp_names_differ_beyond_case() {
  // The SNPs sorted by a hash of their upper-case names (file order among equal hashes): the SNPs of
  // one key stand together, with at most the rare other key of the same hash among them.
  const auto hash = [](const FixedText<16>& name) {
    uint64_t h = 14695981039346656037ULL;
    for (const char c : name.view()) {
      const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;  // as matching_key
      h = (h ^ static_cast<unsigned char>(upper)) * 1099511628211ULL;
    }
    return h;
  };
  std::vector<std::pair<uint64_t, int32_t>> keyed(static_cast<std::size_t>(cfg.binary_snps));
  for (int32_t s = 1; s <= cfg.binary_snps; ++s)
    keyed[static_cast<std::size_t>(s - 1)] = {hash(sd.snp_locus(s).name), s};
  std::sort(keyed.begin(), keyed.end());
  const auto name = [&keyed](std::size_t k) -> const FixedText<16>& { return sd.snp_locus(keyed[k].second).name; };
  bool differ = true;
  for (std::size_t first = 0; first < keyed.size();) {
    std::size_t end = first + 1;
    while (end < keyed.size() && keyed[end].first == keyed[first].first) ++end;
    // Each SNP against the earliest SNP of its key.
    for (std::size_t k = first + 1; k < end; ++k) {
      std::size_t earliest = first;
      while (!(matching_key(name(earliest)) == matching_key(name(k)))) ++earliest;
      if (earliest == k || name(earliest) == name(k)) continue;
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "THE SNPS ", name(earliest).trim(), " AND ", name(k).trim(),
                           " OF THE SNP DEFINITION FILE ", cfg.snp_def_file.trim()),
                  " HAVE ONE NAME BUT FOR CASE;",
                  " A PREDICTOR'S NAME MAY BELONG TO ONE SNP, FACTOR OR VARIABLE ONLY, IN ANY CASE."});
      differ = false;
    }
    first = end;
  }
  return differ;
}

// A variable or factor among the trait's predictors (the groups of the predictor records) that has
// the name of a SNP is refused, naming both: the plot file and the names that RETAINED_PREDICTOR
// and BASE_PREDICTOR give could not tell them apart. BASE_PREDICTOR matches its names in upper
// case (matching_key), so names that differ in case alone (a variable S0 beside a SNP s0) clash
// too. Each clash is reported; false when there is one.
bool predictor_names_differ_from_snps(const quantitative_trait_type& trait) {
  using analysis_support::NamedPredictorKind;
  struct Named {
    std::string_view kind;
    std::string_view name;
    FixedText<16> key;
  };
  std::vector<Named> named;
  for (int32_t g = 1; g <= cfg.non_snp_groups; ++g) {
    const predictor_group_type& group = sd.non_snp_group(g);
    const NamedPredictorKind kind = analysis_support::named_predictor_kind(trait.predictor_name(group.first_member));
    if (kind == NamedPredictorKind::variable || kind == NamedPredictorKind::factor_level)
      named.push_back({kind == NamedPredictorKind::variable ? "VARIABLE" : "FACTOR", group.name.trim(),
                       matching_key(group.name)});
  }
  bool differ = true;
  for (int32_t s = 1; s <= cfg.binary_snps && !named.empty(); ++s) {
    const FixedText<16>& snp = sd.snp_locus(s).name;
    const FixedText<16> snp_key = matching_key(snp);
    for (const Named& n : named) {
      if (!(snp_key == n.key)) continue;
      const bool same = snp == n.name;
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "THE SNP ", snp.trim(), " AND THE ", n.kind, " ", n.name,
                           same ? " HAVE ONE NAME;" : " HAVE ONE NAME BUT FOR CASE;"),
                  same ? " A PREDICTOR'S NAME MAY BELONG TO ONE SNP, FACTOR OR VARIABLE ONLY."
                       : " A PREDICTOR'S NAME MAY BELONG TO ONE SNP, FACTOR OR VARIABLE ONLY, IN ANY CASE."});
      differ = false;
    }
  }
  return differ;
}

void match_retained_predictors() {
  for (int32_t v = 1; v <= cfg.retained_predictor_values; ++v) {
    retained_predictor_type& value = sd.retained_predictor_value(v);
    if (value.first_member < 1) retain_group(value);
  }
  bool header = false;
  for (int32_t v = 1; v <= cfg.retained_predictor_values; ++v) {
    const retained_predictor_type& value = sd.retained_predictor_value(v);
    if (value.first_member != 0) continue;
    if (!header) {
      msg::write(msg::Route::Standard, {" *** WARNING *** THE FOLLOWING PREDICTORS WERE SPECIFIED TO ALWAYS",
                                        " BE RETAINED IN THE LASSO MODEL, HOWEVER THEY WERE IGNORED",
                                        " SINCE THEY COULD NOT BE FOUND AMONG THE PREDICTORS IN THE INPUT DATA."});
      header = true;
    }
    msg::write(msg::Route::Standard, {value.name.view()}, "(1X,A)");
  }
  if (header) msg::write(msg::Route::Standard, {std::string_view("")}, "(A)");
}

// The regressions square the values of the trait and of a variable predictor and their deviations
// from their means. Values that differ by less than 1e-140 leave sums of squares that lose their
// precision to underflow (a deviation of 1e-154 squares to below the smallest normal double),
// values beyond 1e140 in size sums that overflow; either way the p-values would depend on the
// variable's units. Within these bounds even a residual sum of squares 1e-20 of the total, or the
// squares of a billion values, stay normal doubles.
constexpr double smallest_spread = 1e-140;
constexpr double largest_value = 1e140;

// The lines that refuse the values of `what` ("TRAIT" or "PREDICTOR") `name`, whose largest
// deviation from their mean is `spread` and largest size `size`, beyond those bounds; none within.
// `other_units` ends the advice of a predictor, which may also be standardized.
std::vector<std::string> refused_units(std::string_view what, std::string_view name, double spread, double size,
                                       std::string_view other_units) {
  // Four significant digits, the exponent in three.
  const auto text = [](double x) {
    std::string t = fmt::format("(ES11.3E3)", {x});
    return t.substr(t.find_first_not_of(' '));
  };
  if (spread < smallest_spread)
    return {msg::cat(" *** ERROR *** THE VALUES OF ", what, " ", name, " DIFFER FROM THEIR MEAN BY AT MOST ",
                     text(spread), ","),
            " LESS THAN 1E-140: THE SUMS OF SQUARES OF THE REGRESSIONS WOULD UNDERFLOW.",
            msg::cat(" GIVE THE ", what, " IN OTHER UNITS (MULTIPLIED BY A POWER OF TEN)", other_units)};
  if (size > largest_value)
    return {msg::cat(" *** ERROR *** THE VALUES OF ", what, " ", name, " REACH ", text(size), " IN SIZE,"),
            " MORE THAN 1E+140: THE SUMS OF SQUARES OF THE REGRESSIONS WOULD OVERFLOW.",
            msg::cat(" GIVE THE ", what, " IN OTHER UNITS (DIVIDED BY A POWER OF TEN)", other_units)};
  return {};
}

// Ordinary regression: the trait's spread; a trait without variation leaves nothing for any
// predictor to explain, and one beyond the bounds above cannot be analysed in its units.
bool linear_trait_holds(MarkerScanRun& run) {
  double spread = 0.0;
  double size = 0.0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    spread = std::max(spread, std::abs(run.y(i) - run.trait_mean));
    size = std::max(size, std::abs(run.y(i)));
  }
  run.trait_spread = spread;
  const std::string_view name = sd.variable(run.trait_variable).name.trim();
  bool constant = true;
  for (int32_t i = 2; i <= cfg.people && constant; ++i) constant = run.y(i) == run.y(1);
  if (constant) {
    stop_with({msg::cat(" *** ERROR *** EVERYONE HAS THE SAME VALUE OF TRAIT ", name),
               " SO NO PREDICTOR CAN BE TESTED.", msg::terminated});
    return false;
  }
  const std::vector<std::string> refusal = refused_units("TRAIT", name, spread, size, ".");
  if (refusal.empty()) return true;
  stop_with({refusal[0], refusal[1], refusal[2], msg::terminated});
  return false;
}

// The spread of every named predictor (predictor_spread). A variable's is taken on the values of
// the persons who have one, as the regressions take them (after any transform); one beyond the
// bounds above is refused by name, as the trait is, every such predictor reported before the run
// stops. A variable whose values do not vary is left to the testability decision of the marginal
// tests, which leaves it out.
bool variable_predictors_hold(MarkerScanRun& run) {
  if (!allocate_or_report(run.predictor_spread, "LASSO", true, run.non_snp_predictor_count)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  run.predictor_spread.fill(1.0);
  const quantitative_trait_type& trait = sd.quantitative_trait(association_trait);
  std::vector<double> values;
  bool hold = true;
  for (int32_t j = 2; j <= run.non_snp_predictor_count; ++j) {
    if (analysis_support::named_predictor_kind(trait.predictor_name(j)) != analysis_support::NamedPredictorKind::variable)
      continue;
    const int32_t v = trait.source(j);
    values.clear();
    for (int32_t i = 1; i <= cfg.people; ++i)
      if (const double x = sd.person(i).variable_value(v); x < cfg.absent) values.push_back(x);
    if (!predictor_varies(values)) continue;
    double mean = 0.0;
    for (const double x : values) mean += x / static_cast<double>(values.size());
    double spread = 0.0;
    double size = 0.0;
    for (const double x : values) {
      spread = std::max(spread, std::abs(x - mean));
      size = std::max(size, std::abs(x));
    }
    run.predictor_spread(j) = spread;
    const std::vector<std::string> refusal =
        refused_units("PREDICTOR", sd.variable(v).name.trim(), spread, size, ", OR STANDARDIZE IT.");
    if (refusal.empty()) continue;
    msg::write(msg::Route::Standard, {refusal[0], refusal[1], refusal[2]});
    hold = false;
  }
  if (!hold) stop_with({msg::terminated});
  return hold;
}

// The response of every person, its mean and, for logistic regression, its log odds.
bool set_up_response(MarkerScanRun& run) {
  if (!allocate_or_report(run.y, "LASSO", true, cfg.people)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  double sum = 0.0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    run.y(i) = sd.person(i).variable_value(run.trait_variable);
    sum += run.y(i);
  }
  run.trait_mean = sum / cfg.people;
  if (run.linear_model == 1) return linear_trait_holds(run);
  if (!(run.trait_mean > 0.0 && run.trait_mean < 1.0)) {
    stop_with({" *** ERROR *** EVERYONE IS A CASE OR EVERYONE IS A CONTROL FOR TRAIT " +
                   sd.variable(run.trait_variable).name.str(),
               msg::terminated});
    return false;
  }
  run.trait_log_odds = std::log(run.trait_mean / (1.0 - run.trait_mean));
  return true;
}

}  // namespace

bool excluded_snp(const MarkerScanRun& run, int32_t j) {
  if (j <= run.non_snp_predictor_count) return false;
  const int32_t k = j - run.non_snp_predictor_count;
  return !snps_read().contains(k) || sd.snp_locus(k).excluded != 0;
}

void set_up_predictors(MarkerScanRun& run) {
  quantitative_trait_type& trait = sd.quantitative_trait(association_trait);
  run.trait_variable = trait.variable;
  const Compaction c = compact_predictor_list(trait);
  run.non_snp_predictor_count = c.kept;
  if (c.grand_position == 0) {
    stop_with({" *** ERROR *** NO GRAND MEAN PARAMETER SPECIFIED FOR TRAIT " +
                   sd.variable(run.trait_variable).name.str(),
               msg::terminated});
    return;
  }
  if (c.grand_position != 1) {
    tools::swap_integers(trait.source(1), trait.source(c.grand_position));
    tools::swap_strings(trait.predictor_name(1), trait.predictor_name(c.grand_position));
    tools::swap_strings(trait.predictor_label(1), trait.predictor_label(c.grand_position));
  }

  const int32_t count = run.non_snp_predictor_count;
  sd.non_snp_predictor.allocate(count);
  sd.non_snp_group.allocate(cfg.non_snp_groups);
  cfg.retained_non_snp_predictor.allocate(count);
  cfg.retained_non_snp_predictors = 0;
  if (!fill_predictor_records(trait, count)) {
    stop_with({" *** ERROR *** THE NUMBER OF NON-SNP GROUPS IS INCONSISTENT!?!", msg::terminated});
    return;
  }
  const bool snps_differ = snp_names_differ_beyond_case();
  if (!predictor_names_differ_from_snps(trait) || !snps_differ) {
    stop_with({msg::terminated});
    return;
  }
  match_retained_predictors();

  run.retained_predictor_count = cfg.retained_non_snp_predictors + cfg.retained_snp_predictors;
  run.candidate_predictor_count = count + cfg.binary_snps;
  cfg.parameters = run.candidate_predictor_count;
  if (set_up_response(run)) variable_predictors_hold(run);
}

}  // namespace parlix::marker_scan_option
