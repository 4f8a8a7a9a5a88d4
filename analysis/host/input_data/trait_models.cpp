/*
 * Completes the trait models once the loci, the factors and the number of populations are known.
 * complete_trait_models() first fits the frequency arrays to the populations, then expands each
 * requested predictor into entries whose mean parameters are numbered on from trait to trait. The
 * constraints are derived from the predictors stored in sd.quantitative_trait, so they can be
 * asked for only after that step. An unknown name does not end the expansion; the run is stopped
 * after all names have been tried.
 */
#include "host/input_data/trait_models.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/input_data/control_parse.h"
#include "host/input_data/name_lookup.h"
#include "host/input_data/snp_definition.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Columns 1..n of a matrix (rows, populations) for n populations; new columns repeat column 1.
template <typename T>
void to_populations(FArray<T, 2>& m, int32_t n) {
  if (!m.allocated() || m.size(2) == n) return;
  FArray<T, 2> next(m.size(1), n);
  for (int64_t p = 1; p <= n; ++p)
    for (int64_t r = 1; r <= m.size(1); ++r) next(r, p) = m(r, m.size(2) >= p ? p : 1);
  m = std::move(next);
}
// The same rule by element: {7, 9} widened to three populations becomes {7, 9, 7}.
template <typename T>
void to_populations(FArray<T, 1>& v, int32_t n) {
  if (!v.allocated() || v.size() == n) return;
  FArray<T, 1> next(n);
  for (int64_t p = 1; p <= n; ++p) next(p) = v(v.size() >= p ? p : 1);
  v = std::move(next);
}

void widen_frequencies() {
  const int32_t n = cfg.populations;
  if (n < 1 || !sd.locus.allocated()) return;
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    locus_type& l = sd.locus(i);
    // Widening copies column 1, so a frequency matrix without columns has nothing to copy from and
    // the locus is left as it is.
    if (!l.frequency.allocated() || l.frequency.size(2) == 0) continue;
    to_populations(l.frequency, n);
    to_populations(l.frequency_text, n);
    to_populations(l.prior_count, n);
    to_populations(l.frequency_unknown, n);
    to_populations(l.common_allele, n);
  }
}

// Turns one requested name into entries appended to `out`. Keywords are tested before names, so a
// variable called SEX cannot be reached here, and a variable takes precedence over a factor of the
// same name. The source of an entry is 0 for GRAND and SEX, the category for STRAIN, and otherwise
// the number of the variable or factor; indicator_groups() relies on these values.
class Predictors {
 public:
  // The entries of one requested predictor; false when the name names nothing.
  bool expand(const FixedText<16>& request, const FixedText<16>& trait, std::vector<TraitPredictor>& out) {
    const std::string word = upper_case(request.trim());
    if (word == "GRAND" || word == "GRAND_MEAN") {
      out.push_back({"GRAND", "GRAND MEAN", 0});
      return true;
    }
    if (word == "SEX") {
      out.push_back({"FEMALE", "FEMALE", 0});
      out.push_back({"MALE", "MALE", 0});
      return true;
    }
    if (word == "STRAIN") {
      const int32_t f = cfg.population_factor_number;
      // Factors are numbered after the loci, from cfg.loci + 1 to cfg.phenotypes, so a number
      // outside that range names no factor.
      if (f <= cfg.loci || f > cfg.phenotypes) {
        msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE PREDICTOR STRAIN OF THE TRAIT ", trait.trim()),
                                          std::string_view(" NEEDS A POPULATION FACTOR (KEYWORD POPULATION_FACTOR).")});
        return false;
      }
      const locus_type& factor = sd.locus(f);
      for (int32_t c = 1; c <= factor.alleles; ++c) out.push_back({"STRAIN", label(factor, c), c});
      return true;
    }
    if (const int32_t v = find_variable(request.trim()); v > 0) {
      // The blank name marks a variable: indicator_groups() skips blank names, since a variable's
      // values form no set of indicators.
      out.push_back({FixedText<10>(), sd.variable(v).name, v});
      return true;
    }
    if (const int32_t f = find_locus_or_factor(request.trim(), cfg.loci + 1, cfg.phenotypes); f > 0) {
      const locus_type& factor = sd.locus(f);
      for (int32_t c = 1; c <= factor.alleles; ++c)
        out.push_back({FixedText<10>(factor.allele_name(c)), label(factor, c), f});
      return true;
    }
    report_unknown_name("VARIABLE OR FACTOR", request.trim(),
                        cfg.variable_file.is_blank() ? "DEFINITION" : "DEFINITION OR VARIABLE");
    return false;
  }

 private:
  static FixedText<16> label(const locus_type& factor, int32_t category) {
    FixedText<16> combined;
    tools::combine_names(factor.name, factor.allele_name(category), combined);
    return combined;
  }
};

// The groups of mean parameters of one trait whose indicators sum to 1 for every person: the sex
// pair (when both are predictors), the levels of each factor and the STRAIN effects when they name
// every strain (a strain's members have proportion 1 for it alone), in order of first appearance.
// The first group is left out when the trait has no grand mean: it carries the intercept then.
std::vector<std::vector<int32_t>> indicator_groups(const quantitative_trait_type& trait) {
  constexpr int32_t sex_group = 0;  // the factor columns are positive
  constexpr int32_t strain_group = -1;
  std::vector<int32_t> source;
  std::vector<int32_t> strains;
  std::vector<std::vector<int32_t>> groups;
  bool grand = false;
  for (int32_t k = 1; k <= trait.predictors; ++k) {
    const FixedText<10>& name = trait.predictor_name(k);
    if (name == "GRAND") {
      grand = true;
      continue;
    }
    if (name.is_blank()) continue;
    if (name == "STRAIN" && std::find(strains.begin(), strains.end(), trait.source(k)) == strains.end())
      strains.push_back(trait.source(k));
    // All STRAIN entries share one key although their sources differ; keyed by source, each strain
    // would form a group of its own.
    const int32_t s = name == "FEMALE" || name == "MALE" ? sex_group : name == "STRAIN" ? strain_group : trait.source(k);
    const auto found = std::find(source.begin(), source.end(), s);
    if (found == source.end()) {
      source.push_back(s);
      groups.push_back({trait.parameter(k)});
    } else {
      groups[static_cast<std::size_t>(found - source.begin())].push_back(trait.parameter(k));
    }
  }
  // A sex group of FEMALE or MALE alone, and STRAIN effects that leave out a strain, are no
  // indicator group.
  const bool short_of_strains = static_cast<int32_t>(strains.size()) < cfg.populations;
  // Runs backwards, so that an erase moves only groups already examined. `source` is erased in
  // step because the two lists are matched by index.
  for (std::size_t g = groups.size(); g-- > 0;)
    if ((source[g] == sex_group && groups[g].size() < 2) || (source[g] == strain_group && short_of_strains)) {
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
      source.erase(source.begin() + static_cast<std::ptrdiff_t>(g));
    }
  // Done after the incomplete groups are gone, so that a complete one carries the intercept. For a
  // first trait with SEX and a factor of three levels, the pair {1, 2} is dropped and {3, 4, 5}
  // stays; with GRAND in front, both {2, 3} and {4, 5, 6} stay.
  if (!grand && !groups.empty()) groups.erase(groups.begin());
  return groups;
}

}  // namespace

std::vector<std::vector<int32_t>> predictor_constraint_rows(int32_t traits) {
  std::vector<std::vector<int32_t>> rows;
  // Asking for more traits than are stored gives the rows of the stored ones.
  for (int32_t t = 1; t <= std::min<int64_t>(traits, sd.quantitative_trait.size()); ++t)
    for (std::vector<int32_t>& g : indicator_groups(sd.quantitative_trait(t))) rows.push_back(std::move(g));
  return rows;
}

int32_t predictor_constraints() {
  return static_cast<int32_t>(predictor_constraint_rows(cfg.quantitative_traits).size());
}

void store_trait_predictors(quantitative_trait_type& trait, const std::vector<TraitPredictor>& list,
                            int32_t& parameter) {
  const int32_t n = static_cast<int32_t>(list.size());
  trait.predictors = n;
  trait.predictor_name.allocate(n);
  trait.predictor_label.allocate(n);
  trait.parameter.allocate(n);
  trait.source.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    const TraitPredictor& p = list[static_cast<std::size_t>(k - 1)];
    trait.predictor_name(k) = p.name;
    trait.predictor_label(k) = p.label;
    trait.source(k) = p.source;
    // `parameter` holds the last number given out, so it is raised first: from 4, a list of two
    // gets 5 and 6, and the next trait goes on at 7.
    trait.parameter(k) = ++parameter;
  }
}

void complete_trait_models(int32_t& error) {
  error = 0;
  widen_frequencies();
  Predictors predictors;
  bool known = true;
  int32_t parameter = 0;
  // The trait variables were resolved with the variable names.
  if (!sd.quantitative_trait.allocated()) sd.quantitative_trait.allocate(cfg.quantitative_traits);
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    const TraitRequest& request = cfg.trait_requests[static_cast<std::size_t>(t - 1)];
    std::vector<TraitPredictor> list;
    for (const FixedText<16>& name : request.predictors)
      known = predictors.expand(name, request.variable, list) && known;
    store_trait_predictors(sd.quantitative_trait(t), list, parameter);
  }
  cfg.mean_parameters = parameter;
  cfg.constraints = predictor_constraints();
  if (!known) {
    msg::write(msg::Route::Standard, {msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  if (option_rules::current().loci_as_snps_without_binary_files && cfg.snp_binary_files == 0) {
    std::vector<int32_t> loci(static_cast<std::size_t>(cfg.loci));
    for (int32_t i = 1; i <= cfg.loci; ++i) loci[static_cast<std::size_t>(i - 1)] = i;
    snp_records_from_loci(loci);
  }
}

}  // namespace parlix::input_data
