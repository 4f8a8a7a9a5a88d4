// What the scoring-engine tests share: the reference files of tests/data/scoring/, the covariance
// classes of a model with the coefficient columns the host builds for them, the parameter vector,
// and the families and cases of the likelihood reference (likelihood_persons.txt,
// likelihood_expected.txt).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/parameter_vector.h"
#include "engines/strain_records.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

inline std::string scoring_data(const std::string& file) {
  return std::string(PARLIX_TEST_DATA) + "/scoring/" + file;
}

// The lines of a reference file at `path`, comments (#) and blank lines left out.
inline std::vector<std::string> reference_lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}
inline std::vector<std::string> scoring_lines(const std::string& file) { return reference_lines(scoring_data(file)); }

// The numbers left on a line.
inline std::vector<double> rest_as_numbers(std::istream& in) {
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The words left on a line.
inline std::vector<std::string> rest_as_words(std::istream& in) {
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// Stores the strain sharing of reference lines "pedigree person_a person_b strain_a strain_b
// sharing" in records.strain(p).sharing, which the caller allocated.
inline void store_strain_sharing(const std::vector<std::string>& lines, scoring_engine::StrainRecords& records) {
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string pedigree, a, b;
    int32_t u = 0, v = 0;
    double g = 0.0;
    in >> pedigree >> a >> b >> u >> v >> g;
    const int32_t p = pedigree_index(pedigree);
    records.strain(p).sharing(u, v, person_index(p, a), person_index(p, b)) = g;
  }
}

using ClassList = std::vector<std::pair<std::string, int32_t>>;

// The covariance classes (kind, factors) in the host's order and their component numbers.
inline void set_class_list(const ClassList& classes) {
  cfg.covariance_classes = static_cast<int32_t>(classes.size());
  cfg.covariance_component.allocate(cfg.covariance_classes);
  cfg.covariance_factors.allocate(cfg.covariance_classes);
  cfg.additive_component = cfg.dominance_component = cfg.x_linked_additive_component = 0;
  cfg.group_component = cfg.environmental_component = 0;
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k) {
    const auto& [kind, b] = classes[static_cast<std::size_t>(k - 1)];
    cfg.covariance_component(k) = kind;
    cfg.covariance_factors(k) = b;
    if (kind == "ADDITIVE") cfg.additive_component = k;
    if (kind == "DOMINANCE") cfg.dominance_component = k;
    if (kind == "X-ADDITIVE") cfg.x_linked_additive_component = k;
    if (kind == "HOUSEHOLD") cfg.group_component = k;
    if (kind == "ENVIRONMENTAL") cfg.environmental_component = k;
  }
}

// The covariance classes as set_class_list sets them, and the coefficient columns built from the
// pedigrees by the host's own routine.
inline void set_covariance_classes(const ClassList& classes) {
  set_class_list(classes);
  sd.coefficient.deallocate();
  int32_t error = 0;
  data_readers::read_coefficient_data(1, 1, error);
  EXPECT_EQ(error, 0);
}

// A parameter vector whose par holds the values; `parameters` set to their number.
inline scoring_engine::ParameterVector set_par(const std::vector<double>& values) {
  cfg.parameters = static_cast<int32_t>(values.size());
  scoring_engine::ParameterVector vector;
  vector.par.allocate(cfg.parameters);
  for (int32_t j = 1; j <= cfg.parameters; ++j) vector.par(j) = values[static_cast<std::size_t>(j - 1)];
  return vector;
}

// A case of tests/data/scoring/likelihood_expected.txt (tests/peers/fisher_likelihood_reference.py).
struct LikelihoodCase {
  int32_t traits = 0;
  bool probands = false;
  double nu = 0.0;
  int32_t suppressed = 0;
  std::vector<double> par;
  std::vector<std::vector<std::string>> predictors;
  ClassList classes;
};

// The persons of tests/data/scoring/likelihood_persons.txt: factor PROBAND (column 1); variables: the
// covariate, trait 1, trait 2.
inline void load_likelihood_persons() {
  std::vector<Person> persons;
  auto value = [](const std::string& text) { return text == "." ? cfg.absent : std::stod(text); };
  for (const std::string& line : scoring_lines("likelihood_persons.txt")) {
    std::istringstream in(line);
    Person p;
    std::string proband, covariate, y1, y2;
    in >> p.pedigree >> p.person >> p.father >> p.mother >> p.sex >> p.twin >> proband >> covariate >> y1 >> y2;
    p.phenotypes = {proband == "1" ? "1" : ""};
    p.values = {value(covariate), value(y1), value(y2)};
    persons.push_back(p);
  }
  build_study({.factors = {{"PROBAND"}}, .variables = variables(3), .persons = persons, .stage = Stage::Ordered});
}

inline std::map<std::string, LikelihoodCase> likelihood_cases() {
  std::map<std::string, LikelihoodCase> cases;
  for_each_keyed_line(scoring_data("likelihood_expected.txt"), [&](const std::string& tag, std::istream& in) {
    std::string name;
    in >> name;
    LikelihoodCase& c = cases[name];
    if (tag == "case") {
      int32_t probands = 0;
      in >> c.traits >> probands >> c.nu >> c.suppressed;
      c.probands = probands != 0;
      c.par = rest_as_numbers(in);
    } else if (tag == "predictors") {
      int32_t t = 0;
      in >> t;
      c.predictors.push_back(rest_as_words(in));
    } else if (tag == "class") {
      std::string kind;
      int32_t b = 0;
      in >> kind >> b;
      c.classes.emplace_back(kind, b);
    }
  });
  return cases;
}

// The traits, classes, t model, probands and suppressed variable of the case; its parameters come
// back as a parameter vector.
inline scoring_engine::ParameterVector configure_likelihood_case(const LikelihoodCase& c) {
  std::vector<Trait> traits;
  for (int32_t t = 1; t <= c.traits; ++t) {
    Trait trait{.variable = 1 + t, .predictors = {}};
    for (const std::string& p : c.predictors[static_cast<std::size_t>(t - 1)])
      trait.predictors.push_back(p == "COV" ? Predictor{"", 1} : Predictor{p});
    traits.push_back(trait);
  }
  add_traits(traits);
  set_covariance_classes(c.classes);
  scoring_engine::ParameterVector vector = set_par(c.par);
  cfg.multivariate_normal = c.nu > 0.0 ? 0 : 1;
  cfg.fisher_option = c.probands ? 1 : 0;
  cfg.proband_factor_number = c.probands ? 1 : 0;
  data_readers::set_perm_proband();
  for (int32_t v = 1; v <= cfg.variables; ++v) sd.variable(v).suppressed = v == 1 + c.suppressed ? 1 : 0;
  return vector;
}

}  // namespace parlix::testing_support
