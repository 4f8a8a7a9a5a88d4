// A small builder of hand-made data sets in the shared data, as the pedigree reader leaves them
// before its totals, tallies and statistics: pedigrees with copies, families, twins and founders;
// persons with sex, phenotype texts (loci first, then factors) and variable values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace data_set {

using namespace parlix;

struct PedigreeRow {
  std::string name;
  int32_t copies = 1;
  int32_t families = 0;
  int32_t twins = 0;
  int32_t female_founders = 0;
  int32_t male_founders = 0;
};

struct PersonRow {
  int32_t pedigree = 1;                 // index into the pedigree rows
  std::string name;
  std::string sex;                      // "F" or "M", the default codes
  std::vector<std::string> phenotypes;  // one text per column, loci first; may be shorter
  std::vector<double> values;           // one value per variable; may be shorter (missing)
};

// Resets the configuration and the shared data and builds the data set: loci named LOCUS1..,
// factors FACTOR1.., variables V1.. (short names the same, transform "NONE"); each pedigree's
// females and males are counted from its persons, which must come in pedigree order. Missing
// phenotypes are blank, missing values cfg.absent. An output file opened before stays open.
inline void build(int32_t loci, int32_t factors, int32_t variables, const std::vector<PedigreeRow>& pedigrees,
                  const std::vector<PersonRow>& persons) {
  const int32_t output_file_open = cfg.output_file_open;
  reset_constants();
  reset_shared_data();
  cfg.output_file_open = output_file_open;
  cfg.verbose = 0;
  cfg.loci = loci;
  cfg.phenotypes = loci + factors;
  cfg.variables = variables;
  cfg.pedigrees = static_cast<int32_t>(pedigrees.size());
  cfg.people = static_cast<int32_t>(persons.size());

  sd.locus.allocate(cfg.phenotypes);
  for (int32_t j = 1; j <= cfg.phenotypes; ++j)
    sd.locus(j).name = j <= loci ? "LOCUS" + std::to_string(j) : "FACTOR" + std::to_string(j - loci);
  sd.variable.allocate(variables);
  for (int32_t e = 1; e <= variables; ++e) {
    sd.variable(e).name = "V" + std::to_string(e);
    sd.variable(e).short_name = "V" + std::to_string(e);
  }

  const int32_t np = cfg.pedigrees;
  sd.pedigree_summary.allocate(np);
  sd.pedigree_copies.allocate(np);
  sd.female_founders.allocate(np);
  sd.male_founders.allocate(np);
  sd.pedigree_start.allocate(np);
  sd.pedigree_finish.allocate(np);
  sd.pedigree_twin_finish.allocate(np);
  for (int32_t p = 1; p <= np; ++p) {
    const PedigreeRow& row = pedigrees[static_cast<std::size_t>(p - 1)];
    sd.pedigree_summary(p).name = row.name;
    sd.pedigree_summary(p).nuclear_families = row.families;
    sd.pedigree_summary(p).twins = row.twins;
    sd.pedigree_copies(p) = row.copies;
    sd.female_founders(p) = row.female_founders;
    sd.male_founders(p) = row.male_founders;
    sd.pedigree_start(p) = 1;
    sd.pedigree_finish(p) = 0;
  }

  sd.person.allocate(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const PersonRow& row = persons[static_cast<std::size_t>(i - 1)];
    person_type& who = sd.person(i);
    who.pedigree = row.pedigree;
    who.pedigree_name = pedigrees[static_cast<std::size_t>(row.pedigree - 1)].name;
    who.name = row.name;
    who.sex = row.sex;
    who.phenotype.allocate(cfg.phenotypes);
    who.phenotype_code.allocate(cfg.phenotypes);
    for (std::size_t j = 0; j < row.phenotypes.size(); ++j) who.phenotype(static_cast<int32_t>(j + 1)) = row.phenotypes[j];
    who.variable_value.allocate(variables);
    who.variable_value.fill(cfg.absent);
    for (std::size_t e = 0; e < row.values.size(); ++e) who.variable_value(static_cast<int32_t>(e + 1)) = row.values[e];
    pedigree_summary_type& summary = sd.pedigree_summary(row.pedigree);
    (who.sex == cfg.female ? summary.females : summary.males) += 1;
    if (sd.pedigree_finish(row.pedigree) == 0) sd.pedigree_start(row.pedigree) = i;
    sd.pedigree_finish(row.pedigree) = i;
    sd.pedigree_twin_finish(row.pedigree) = i;
  }
  sd.phenotype_summary.allocate(cfg.phenotypes);
}

// Appends transform entries (keyword, variable, parameter).
inline void add_transform(const std::string& keyword, int32_t variable, double parameter = 0.0) {
  const int32_t t = ++cfg.variable_transforms;
  sd.variable_transform.resize_keep(t);
  sd.variable_transform(t).keyword = keyword;
  sd.variable_transform(t).variable = variable;
  sd.variable_transform(t).parameter = parameter;
}

inline std::vector<double> values_of(int32_t variable) {
  std::vector<double> out;
  for (int32_t i = 1; i <= cfg.people; ++i) out.push_back(sd.person(i).variable_value(variable));
  return out;
}

}  // namespace data_set
