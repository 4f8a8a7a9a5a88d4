/*
 * Turns the names and numbers given in the control file into checked indices in cfg and sd, in two
 * passes. Each pass hands one Faults object through its steps, which write a message for a bad
 * entry and carry on, so that one run shows all of them; finish() then sets the error flag, and
 * the stop flag if anything was counted. The first pass needs the locus, factor and SNP records,
 * the second the variable records. In the first pass affection() must come before model_loci(),
 * whose default choice leaves out the locus that affection() resolves.
 */
#include "host/input_data/name_resolution.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/input_data/control_parse.h"
#include "host/input_data/name_lookup.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Counts the faults of one resolution step and ends the run after them.
class Faults {
 public:
  void unknown(std::string_view kind, std::string_view name, std::string_view where) {
    report_unknown_name(kind, name, where);
    ++count_;
  }
  // A number given in the control file that names no record of its kind (`kind`, `kinds` in the
  // plural), whose numbers run from `first` to `last`.
  void value(int64_t v, std::string_view keyword, std::string_view kind, std::string_view kinds, int32_t first,
             int32_t last) {
    // When there is no record of the kind, `first` exceeds `last`: with 5 loci and 5 phenotypes
    // the factors would run from 6 to 5, and the last line says that there is none instead of
    // giving a range.
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()),
                msg::cat(" THE VALUE ", msg::int_text(v), " OF THE KEYWORD ", keyword, " NAMES NO ", kind, ":"),
                first <= last ? msg::cat(" THE ", kinds, " ARE NUMBERED ", msg::int_text(first), " TO ",
                                         msg::int_text(last), ".")
                              : msg::cat(" THERE IS NO ", kind, ".")});
    ++count_;
  }
  // A SNP named in the control file that FIRST_INCLUDED_SNP and LAST_INCLUDED_SNP leave out.
  void outside_range(std::string_view name, std::string_view keyword) {
    const SnpRange read = snps_read();
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()),
                msg::cat(" THE SNP ", name, " OF THE KEYWORD ", keyword, " IS OUTSIDE THE SNPS READ,"),
                msg::cat(" FIRST_INCLUDED_SNP = ", msg::int_text(read.first), " TO LAST_INCLUDED_SNP = ",
                         msg::int_text(read.last), ".")});
    ++count_;
  }
  void twice(std::string_view name, std::string_view keyword) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()),
                                      msg::cat(" THE NAME ", name, " IS GIVEN TWICE IN ", keyword, ".")});
    ++count_;
  }
  // A locus or factor and a variable of one name: the control file could not tell them apart.
  void shared_name(std::string_view kind, std::string_view name) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "THE ", kind, " ", name, " AND THE VARIABLE ", name, " HAVE ONE NAME;"),
                " A NAME MAY BELONG TO ONE LOCUS, FACTOR OR VARIABLE ONLY."});
    ++count_;
  }
  // `error` is written in both cases, so a value left from an earlier step does not survive; the
  // termination line comes once, after all the messages.
  void finish(int32_t& error) const {
    error = count_ > 0 ? 1 : 0;
    if (count_ == 0) return;
    msg::write(msg::Route::Standard, {msg::terminated});
    sd.run_status.stop_program = 1;
  }

 private:
  int32_t count_ = 0;
};

void affection(Faults& faults) {
  // A name takes precedence over a number given with it. With a number alone the name is filled in
  // from the record, so that later code may use either one. A blank name with the number 0 is left
  // as it is.
  if (!cfg.affected_locus_or_factor.is_blank()) {
    const int32_t k = find_locus_or_factor(cfg.affected_locus_or_factor.trim(), 1, cfg.phenotypes);
    if (k == 0)
      faults.unknown("LOCUS OR FACTOR", cfg.affected_locus_or_factor.trim(), "DEFINITION");
    else
      cfg.affected_number = k;
  } else if (cfg.affected_number != 0) {
    if (cfg.affected_number < 1 || cfg.affected_number > cfg.phenotypes)
      faults.value(cfg.affected_number, "AFFECTED_NUMBER", "LOCUS OR FACTOR", "LOCI AND FACTORS", 1, cfg.phenotypes);
    else
      cfg.affected_locus_or_factor = sd.locus(cfg.affected_number).name;
  }
}

// A factor named by the control file, or given by its phenotype column.
void factor(Faults& faults, const FixedText<16>& name, int32_t& number, std::string_view keyword) {
  // A given name overwrites the number, with 0 if it is unknown. Factors are numbered after the
  // loci: with 5 loci and 8 phenotypes a positive number must be 6, 7 or 8.
  if (!name.is_blank()) {
    number = find_locus_or_factor(name.trim(), cfg.loci + 1, cfg.phenotypes);
    if (number == 0) faults.unknown("FACTOR", name.trim(), "DEFINITION");
  } else if (number > 0 && (number <= cfg.loci || number > cfg.phenotypes)) {
    // The keyword is extended to its numeric form, as GROUP_FACTOR to GROUP_FACTOR_NUMBER. The
    // temporary string lives until the call returns, which is long enough for the string_view
    // parameter.
    faults.value(number, std::string(keyword) + "_NUMBER", "FACTOR", "FACTORS", cfg.loci + 1, cfg.phenotypes);
  }
}

void model_loci(Faults& faults) {
  std::vector<int32_t> chosen;
  // The choice is made in this order: all loci, then the list of names, then the default. Named
  // loci keep the order in which they were given, and a repeated one is reported and not added
  // again.
  if (cfg.model_loci_all == 1) {
    for (int32_t i = 1; i <= cfg.loci; ++i) chosen.push_back(i);
  } else if (!cfg.model_loci_names.empty()) {
    for (const FixedText<16>& name : cfg.model_loci_names) {
      const int32_t k = find_locus_or_factor(name.trim(), 1, cfg.loci);
      if (k == 0) {
        faults.unknown("LOCUS", name.trim(), "DEFINITION");
      } else if (std::find(chosen.begin(), chosen.end(), k) != chosen.end()) {
        faults.twice(name.trim(), "MODEL_LOCI");
      } else {
        chosen.push_back(k);
      }
    }
  } else {
    // With 4 loci and affected_number 2 this chooses 1, 3 and 4. If affected_number is 0 or the
    // number of a factor, no locus is left out.
    for (int32_t i = 1; i <= cfg.loci; ++i)
      if (i != cfg.affected_number) chosen.push_back(i);
  }
  cfg.model_loci = static_cast<int32_t>(chosen.size());
  // An array from before is dropped first, so an empty choice ends with model_loci = 0 and
  // model_locus unallocated; readers must go by the count.
  cfg.model_locus.deallocate();
  if (chosen.empty()) return;
  cfg.model_locus.allocate(cfg.model_loci);
  for (int32_t k = 1; k <= cfg.model_loci; ++k) cfg.model_locus(k) = chosen[static_cast<std::size_t>(k - 1)];
}

int32_t named_snp_group(std::string_view name) {
  // Groups numbered up to unassigned_snps are passed over, so their names cannot be picked: with
  // unassigned_snps = 1 the search starts at group 2.
  for (int32_t g = cfg.unassigned_snps + 1; g <= cfg.snp_groups; ++g)
    if (sd.snp_group(g).name == name) return g;
  return 0;
}

void snp_names(Faults& faults) {
  NameIndex snps;
  if (cfg.binary_snps > 0) snps.build(sd.snp_locus, &snp_locus_type::name);
  const bool snp_file = !cfg.snp_def_file.is_blank();
  // A SNP outside the range read has no genotypes to analyse.
  const auto outside = [](int32_t k) {
    // The test k > 0 keeps an unknown name, whose index is 0, from being reported a second time as
    // out of range. The range counts only when one was defined and binary SNPs exist.
    return k > 0 && cfg.binary_snps > 0 && cfg.included_snps_defined != 0 && !snps_read().contains(k);
  };
  if (!cfg.zoom_snp_name.is_blank()) {
    cfg.zoom_snp = snps.find(cfg.zoom_snp_name.trim());
    if (cfg.zoom_snp == 0) faults.unknown("SNP", cfg.zoom_snp_name.trim(), "SNP DEFINITION");
    if (outside(cfg.zoom_snp)) faults.outside_range(cfg.zoom_snp_name.trim(), "ZOOM_SNP_NAME");
  } else if (outside(cfg.zoom_snp)) {
    faults.outside_range(msg::int_text(cfg.zoom_snp), "ZOOM_SNP");
  }
  if (!cfg.major_locus_name.is_blank()) {
    // The name is looked up among both the loci and the SNPs, and both results are stored. It is
    // unknown only if both are 0, and the SNP range matters only if no locus has the name.
    cfg.major_locus = find_locus_or_factor(cfg.major_locus_name.trim(), 1, cfg.loci);
    cfg.major_snp = snps.find(cfg.major_locus_name.trim());
    if (cfg.major_locus == 0 && cfg.major_snp == 0)
      faults.unknown(snp_file ? "SNP" : "LOCUS", cfg.major_locus_name.trim(),
                     snp_file ? "SNP DEFINITION" : "DEFINITION");
    if (cfg.major_locus == 0 && outside(cfg.major_snp))
      faults.outside_range(cfg.major_locus_name.trim(), "MAJOR_LOCUS_NAME");
  }
  // Without a SNP definition file the SNP reader never looked at these names.
  if (!snp_file)
    for (const FixedText<16>* name : {&cfg.first_included_snp_name, &cfg.last_included_snp_name})
      if (!name->is_blank()) faults.unknown("SNP", name->trim(), "SNP DEFINITION");

  std::vector<int32_t> retained_snps;
  std::vector<FixedText<16>> others;
  for (const FixedText<16>& name : cfg.retained_predictor_names) {
    // A SNP takes precedence over a SNP group of the same name. A name that is neither is no fault
    // here: it is kept as text in retained_predictor_value.
    if (const int32_t k = snps.find(name.trim()); k > 0) {
      if (outside(k)) faults.outside_range(name.trim(), "RETAINED_PREDICTOR");
      // A SNP named twice enters the list once, so retained_snp_predictors counts different SNPs.
      if (std::find(retained_snps.begin(), retained_snps.end(), k) == retained_snps.end()) retained_snps.push_back(k);
      sd.snp_locus(k).retained = 1;
    } else if (const int32_t g = named_snp_group(name.trim()); g > 0) {
      sd.snp_group(g).retained = 1;
    } else {
      others.push_back(name);
    }
  }
  cfg.retained_snp_predictors = static_cast<int32_t>(retained_snps.size());
  cfg.retained_snp_predictor.allocate(cfg.retained_snp_predictors);
  for (int32_t k = 1; k <= cfg.retained_snp_predictors; ++k)
    cfg.retained_snp_predictor(k) = retained_snps[static_cast<std::size_t>(k - 1)];
  cfg.retained_predictor_values = static_cast<int32_t>(others.size());
  sd.retained_predictor_value.allocate(cfg.retained_predictor_values);
  for (int32_t k = 1; k <= cfg.retained_predictor_values; ++k)
    sd.retained_predictor_value(k).name = others[static_cast<std::size_t>(k - 1)];
}

std::string_view variable_where() { return cfg.variable_file.is_blank() ? "DEFINITION" : "VARIABLE"; }

}  // namespace

void resolve_definition_names(int32_t& error) {
  Faults faults;
  affection(faults);
  factor(faults, cfg.group_factor, cfg.group_factor_number, "GROUP_FACTOR");
  factor(faults, cfg.population_factor, cfg.population_factor_number, "POPULATION_FACTOR");
  factor(faults, cfg.proband_factor, cfg.proband_factor_number, "PROBAND_FACTOR");
  factor(faults, cfg.snps_typed_factor, cfg.snps_typed_number, "SNPS_TYPED");
  model_loci(faults);
  snp_names(faults);
  faults.finish(error);
}

void resolve_variable_names(int32_t& error) {
  Faults faults;
  for (int32_t v = 1; v <= cfg.variables; ++v) {
    const std::string_view name = sd.variable(v).name.trim();
    const int32_t k = find_locus_or_factor(name, 1, cfg.phenotypes);
    // One numbering covers both kinds, so k tells which it is: up to cfg.loci a locus, above that
    // a factor.
    if (k != 0) faults.shared_name(k <= cfg.loci ? "LOCUS" : "FACTOR", name);
  }
  sd.quantitative_trait.allocate(cfg.quantitative_traits);
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    // The requests are held from 0 and the records from 1, hence t - 1; trait_requests must hold
    // at least quantitative_traits entries.
    const FixedText<16>& name = cfg.trait_requests[static_cast<std::size_t>(t - 1)].variable;
    sd.quantitative_trait(t).variable = find_variable(name.trim());
    if (sd.quantitative_trait(t).variable == 0) faults.unknown("VARIABLE", name.trim(), variable_where());
  }
  sd.variable_transform.allocate(cfg.variable_transforms);
  // Counts the known transformations of each variable. The extra slot 0 is unused and lets
  // variable numbers serve as indices.
  std::vector<int32_t> acting(static_cast<std::size_t>(cfg.variables) + 1, 0);
  for (int32_t k = 1; k <= cfg.variable_transforms; ++k) {
    const TransformRequest& request = cfg.transform_requests[static_cast<std::size_t>(k - 1)];
    variable_transform_type& t = sd.variable_transform(k);
    t.keyword = request.keyword;
    t.parameter = request.parameter;
    t.variable = find_variable(request.variable.trim());
    // The keyword and parameter are already stored, but without a variable there is no record
    // whose transform text could be set, so the rest of the step is skipped.
    if (t.variable == 0) {
      faults.unknown("VARIABLE", request.variable.trim(), variable_where());
      continue;
    }
    if (!is_known_transform(t.keyword.trim())) continue;  // an unknown keyword does nothing
    variable_type& v = sd.variable(t.variable);
    // The first known transformation of a variable gives its keyword as the text, and from the
    // second on the text is SEVERAL. For two requests on variable 3, acting[3] goes to 1 and then
    // 2. A variable without one keeps the text it had.
    v.transform =
        ++acting[static_cast<std::size_t>(t.variable)] == 1 ? FixedText<16>(t.keyword) : FixedText<16>("SEVERAL");
  }
  // As with the factors, a name overrides the number. A number given alone may be 0, which passes
  // without a message, or 1 to cfg.variables.
  if (!cfg.deviance_variable.is_blank()) {
    cfg.deviance_number = find_variable(cfg.deviance_variable.trim());
    if (cfg.deviance_number == 0) faults.unknown("VARIABLE", cfg.deviance_variable.trim(), variable_where());
  } else if (cfg.deviance_number < 0 || cfg.deviance_number > cfg.variables) {
    faults.value(cfg.deviance_number, "DEVIANCE_NUMBER", "VARIABLE", "VARIABLES", 1, cfg.variables);
  }
  faults.finish(error);
}

}  // namespace parlix::input_data
