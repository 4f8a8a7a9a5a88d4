// The mean and covariance models of the scoring engine against numpy on a fixture of two nuclear
// families and a loner (tests/peers/scoring_model_reference.py, values checked in under
// tests/data/scoring/), with the coefficient vectors the host builds from the pedigrees.
// The suite is named scoring_model so that `ctest -R scoring_model` selects it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "scoring_fixture.h"
#include "engines/covariance_model.h"
#include "engines/mean_model.h"
#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::scoring_engine;

namespace {

// The parameter vector and the strain records the cases evaluate at, as a fit's owner holds them.
ParameterVector parameters;
// make_scoring_model is handed the address of this object, and strain_square is filled only after
// the model is built, so later writes here must reach a model that already exists.
StrainRecords strain_records;

// One model setup of model_covariances.txt, gathered from a case line and the class lines that
// share its name. par holds the whole parameter vector, while dosage ends up in
// cfg.xx_additive_parameter.
struct Case {
  int32_t traits = 0;
  int32_t mean_parameters = 0;
  int32_t dosage = 0;
  std::vector<double> par;
  ClassList classes;
};

struct CovarianceLine {
  std::string pedigree, a, b;
  int32_t s = 0, t = 0;
  double cov = 0.0;
};

constexpr int32_t strain_levels = 2;
constexpr int32_t expected_rows = 3;

// The fixture persons as the reader would leave them: factor HOUSE (phenotype column 1), variables
// covariate, trait 1, trait 2; expected allele counts and strain records as the host would fill them.
void load_persons() {
  std::vector<Person> persons;
  std::vector<std::vector<double>> expected, strain;
  for (const std::string& line : scoring_lines("model_persons.txt")) {
    std::istringstream in(line);
    Person p;
    std::string group, covariate;
    in >> p.pedigree >> p.person >> p.father >> p.mother >> p.sex >> p.twin >> group >> covariate;
    // A dash for the group becomes a blank phenotype and a dot for the covariate becomes
    // cfg.absent. Both trait values are 0.0 for everybody.
    p.phenotypes = {group == "-" ? "" : group};
    p.values = {covariate == "." ? cfg.absent : std::stod(covariate), 0.0, 0.0};
    std::vector<double> e(expected_rows), s(strain_levels);
    for (double& x : e) in >> x;
    for (double& x : s) in >> x;
    persons.push_back(p);
    expected.push_back(e);
    strain.push_back(s);
  }
  // The study is built in an ordered stage, so a person's position in sd need not be the line
  // number in the file. The values are looked up again by pedigree name joined to person name,
  // such as F1c1, and the joined names must therefore be unique.
  std::map<std::string, std::vector<double>> expected_of, strain_of;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    expected_of[persons[i].pedigree + persons[i].person] = expected[i];
    strain_of[persons[i].pedigree + persons[i].person] = strain[i];
  }
  build_study({.factors = {{"HOUSE"}}, .variables = variables(3), .persons = persons, .stage = Stage::Ordered});
  cfg.group_factor_number = 1;
  cfg.populations = strain_levels + 1;
  sd.expected_alleles.allocate(expected_rows, cfg.people);
  strain_records.strain.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    // The person bounds are study-wide numbers, not positions from 1 within the pedigree, so the
    // same i indexes sd.person and the strain arrays.
    const Bounds persons_of(sd.pedigree_start(p), sd.pedigree_twin_finish(p));
    strain_records.strain(p).proportion.allocate(strain_levels, persons_of);
    strain_records.strain(p).sharing.allocate(strain_levels, strain_levels, persons_of, persons_of);
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
      const std::string key = sd.pedigree_summary(p).name.str() + sd.person(i).name.str();
      for (int32_t a = 1; a <= expected_rows; ++a) sd.expected_alleles(a, i) = expected_of.at(key)[a - 1];
      for (int32_t s = 1; s <= strain_levels; ++s) strain_records.strain(p).proportion(s, i) = strain_of.at(key)[s - 1];
    }
  }
  store_strain_sharing(scoring_lines("model_sharing.txt"), strain_records);
}

std::map<std::string, Case> read_cases() {
  std::map<std::string, Case> cases;
  // The cov lines of the same file match neither branch here; covariance_lines reads them.
  for_each_keyed_line(scoring_data("model_covariances.txt"), [&](const std::string& tag, std::istream& in) {
    std::string name;
    in >> name;
    if (tag == "case") {
      Case& c = cases[name];
      in >> c.traits >> c.mean_parameters >> c.dosage;
      c.par = rest_as_numbers(in);
    } else if (tag == "class") {
      std::string kind;
      int32_t b = 0;
      in >> kind >> b;
      cases[name].classes.emplace_back(kind, b);
    }
  });
  return cases;
}

std::vector<CovarianceLine> covariance_lines(const std::string& name) {
  std::vector<CovarianceLine> out;
  for (const std::string& line : scoring_lines("model_covariances.txt")) {
    std::istringstream in(line);
    std::string tag, case_name;
    in >> tag >> case_name;
    if (tag != "cov" || case_name != name) continue;
    CovarianceLine c;
    in >> c.pedigree >> c.a >> c.s >> c.b >> c.t >> c.cov;
    out.push_back(c);
  }
  return out;
}

// The traits (GRAND each), classes and parameters of a case.
void configure(const Case& c) {
  cfg.quantitative_traits = c.traits;
  std::vector<Trait> traits;
  // Variable 1 is the covariate, so trait 1 reads variable 2 and trait 2 reads variable 3.
  for (int32_t t = 1; t <= c.traits; ++t) traits.push_back({.variable = 1 + t});
  add_traits(traits);
  set_covariance_classes(c.classes);
  cfg.xx_additive_parameter = c.dosage;
  parameters = set_par(c.par);
}

// strain_square = L L′ of the INBRED-STRAIN class's loadings under the current par, as the host
// keeps it.
void update_strain_square(const ScoringModel& model) {
  for (const CovarianceClass& k : model.classes) {
    if (k.kind != ClassKind::InbredStrain) continue;
    const int32_t n = k.factors;
    // The products below are added with +=, so every call depends on allocate handing back zeroed
    // elements. Without that, the repeated calls of the derivative test would pile up.
    strain_records.strain_square.allocate(n, n);
    // The loadings are stored row by row as a lower triangle. With n = 2 the parameters offset +
    // 1, + 2 and + 3 are L(1,1), L(2,1) and L(2,2), and L(1,2) is zero. Values 2, 1, 3 give a
    // strain_square of 4 and 2 in the first row, 2 and 10 in the second.
    auto loading = [&](int32_t r, int32_t m) { return m <= r ? parameters.par(k.offset + r * (r - 1) / 2 + m) : 0.0; };
    for (int32_t r = 1; r <= n; ++r)
      for (int32_t s = 1; s <= n; ++s)
        for (int32_t m = 1; m <= n; ++m) strain_records.strain_square(r, s) += loading(r, m) * loading(s, m);
  }
}

// Evaluates one reference line at the current parameters and leaves the derivatives in dcov. A
// refusal by covariance_routine is recorded as a test failure, yet the function still returns cov.
double covariance(const ScoringModel& model, const CovarianceLine& line, FArray<double, 1>& dcov) {
  const int32_t p = pedigree_index(line.pedigree);
  const int32_t a = person_index(p, line.a);
  const int32_t b = person_index(p, line.b);
  double cov = 0.0;
  // Two blank designators compare equal, so the blank test keeps ordinary relatives from being
  // taken for twins. A person with a designator who is paired with themselves does count as a twin
  // pair.
  const bool twin = !sd.person(a).twin_designator.is_blank() && sd.person(a).twin_designator == sd.person(b).twin_designator;
  EXPECT_TRUE(covariance_routine(model, make_pedigree_view(p), parameters.par, cov, dcov, {a, b},
                                 pair_position(p, line.a, line.b), {line.s, line.t}, twin));
  return cov;
}

class scoring_model : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration, parameters and strain records live at file scope and outlast a test, so
    // each is cleared here. load_persons comes last because it writes into the fresh state.
    fresh_configuration();
    parameters = {};
    strain_records = {};
    load_persons();
  }
};

TEST_F(scoring_model, CovariancesMatchNumpyAndDerivativesMatchCentralDifferences) {
  for (const auto& [name, c] : read_cases()) {
    SCOPED_TRACE(name);
    configure(c);
    // The model has to exist before strain_square can be formed, because the offset and factor
    // count of the INBRED-STRAIN block are read from its classes.
    const ScoringModel model = make_scoring_model(cfg, &strain_records);
    update_strain_square(model);
    const std::vector<CovarianceLine> lines = covariance_lines(name);
    ASSERT_FALSE(lines.empty());
    FArray<double, 1> dcov(cfg.parameters), ignored(cfg.parameters);
    for (const CovarianceLine& line : lines) {
      SCOPED_TRACE(line.pedigree + " " + line.a + " " + line.b);
      const double cov = covariance(model, line, dcov);
      // The tolerance is purely relative, so a reference of exactly 0 demands a covariance of
      // exactly 0.
      EXPECT_NEAR(cov, line.cov, 1e-14 * std::abs(line.cov));
      for (int32_t j = 1; j <= cfg.parameters; ++j) {
        const double x = parameters.par(j);
        // The step is 1e-5 up to a parameter size of 1 and grows with the parameter beyond that; x
        // = 20 gives h = 2e-4.
        const double h = 1e-5 * std::max(1.0, std::abs(x));
        parameters.par(j) = x + h;
        // strain_square is derived from par and does not follow it by itself, so each shift and
        // the final restore are followed by a new update. The shifted calls write their
        // derivatives to ignored, which leaves dcov as evaluated at x.
        update_strain_square(model);
        const double up = covariance(model, line, ignored);
        parameters.par(j) = x - h;
        update_strain_square(model);
        const double down = covariance(model, line, ignored);
        parameters.par(j) = x;
        update_strain_square(model);
        EXPECT_NEAR(dcov(j), (up - down) / (2.0 * h), 1e-7 * std::max(1.0, std::abs(dcov(j)))) << "parameter " << j;
      }
    }
  }
}

// Trait 1: GRAND, FEMALE, MALE, the covariate, the household levels H1 and H2, strain levels 1
// and 2; trait 2: GRAND and the covariate; three expected allele counts per trait last.
void configure_means() {
  add_traits({{.variable = 2,
               .predictors = {{"GRAND"}, {"FEMALE"}, {"MALE"}, {"", 1}, {"H1", 1}, {"H2", 1}, {"STRAIN", 1},
                              {"STRAIN", 2}}},
              {.variable = 3, .predictors = {{"GRAND"}, {"", 1}}}});
  cfg.use_expected_alleles = 1;
  // Trait 1 has 8 predictors and trait 2 has 2, and each trait adds 3 allele counts: 10 + 2 x 3 =
  // 16. There are no covariance parameters, so the total is the same.
  cfg.mean_parameters = 10 + 2 * expected_rows;
  cfg.parameters = cfg.mean_parameters;
}

TEST_F(scoring_model, MeansMatchTheDesignRowsOfNumpy) {
  configure_means();
  const std::vector<std::string> lines = scoring_lines("model_means.txt");
  std::istringstream beta(lines.front().substr(5));
  parameters.par.allocate(cfg.parameters);
  for (double& x : parameters.par) beta >> x;
  const ScoringModel model = make_scoring_model(cfg, &strain_records);
  FArray<double, 1> dmu(cfg.parameters);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    std::string pedigree, name;
    int32_t trait = 0, missing = 0;
    double mu = 0.0;
    in >> pedigree >> name >> trait >> missing >> mu;
    SCOPED_TRACE(pedigree + " " + name + " trait " + std::to_string(trait));
    const int32_t p = pedigree_index(pedigree);
    double got = 0.0;
    bool got_missing = false;
    mean_routine(model, make_pedigree_view(p), parameters.par, got, dmu, person_index(p, name), trait, got_missing);
    EXPECT_EQ(got_missing, missing != 0);
    if (missing != 0) continue;
    EXPECT_NEAR(got, mu, 1e-14 * std::max(1.0, std::abs(mu)));
    for (int32_t j = 1; j <= cfg.parameters; ++j) {
      double x = 0.0;
      in >> x;
      // The mean is linear in its coefficients, so its derivatives are the design row itself and
      // are compared with no rounding allowance.
      EXPECT_EQ(dmu(j), x) << "parameter " << j;
    }
  }
}

// With the supplied (empty) hooks, options 30 and 31 evaluate exactly the built-in models.
TEST_F(scoring_model, EmptyUserHooksLeaveMeansAndCovariancesBitIdentical) {
  configure_means();
  parameters.par.allocate(cfg.parameters);
  for (int32_t j = 1; j <= cfg.parameters; ++j) parameters.par(j) = 0.1 * j - 0.7;
  // Each call builds a new model under the cfg.option in force at that moment. Mean, missing flag
  // and derivatives are all appended, which lets one comparison cover the three.
  auto means = [] {
    const ScoringModel model = make_scoring_model(cfg, &strain_records);
    std::vector<double> out;
    FArray<double, 1> dmu(cfg.parameters);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
        for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
          double mu = 0.0;
          bool missing = false;
          mean_routine(model, make_pedigree_view(p), parameters.par, mu, dmu, i, t, missing);
          out.push_back(mu);
          out.push_back(missing ? 1.0 : 0.0);
          out.insert(out.end(), dmu.begin(), dmu.end());
        }
    return out;
  };
  auto covariances = [](const std::string& name) {
    const ScoringModel model = make_scoring_model(cfg, &strain_records);
    std::vector<double> out;
    FArray<double, 1> dcov(cfg.parameters);
    for (const CovarianceLine& line : covariance_lines(name)) {
      out.push_back(covariance(model, line, dcov));
      out.insert(out.end(), dcov.begin(), dcov.end());
    }
    return out;
  };
  auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
    // The size check comes first so that memcmp stays within both vectors. Comparing bytes is
    // stricter than == for zeros, since 0.0 and -0.0 differ.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  const std::vector<double> built_in = means();
  for (const int32_t option : {30, 31}) {
    cfg.option = option;
    EXPECT_TRUE(same_bits(means(), built_in)) << "option " << option;
    cfg.option = 0;
  }
  for (const auto& [name, c] : read_cases()) {
    configure(c);
    update_strain_square(make_scoring_model(cfg, &strain_records));
    const std::vector<double> reference = covariances(name);
    for (const int32_t option : {30, 31}) {
      cfg.option = option;
      EXPECT_TRUE(same_bits(covariances(name), reference)) << name << " option " << option;
      // Option 0 is put back so that the reference of the next case again comes from the built-in
      // models.
      cfg.option = 0;
    }
  }
}

// Where each class's parameters sit: classes with factors take consecutive blocks after the mean
// parameters, a class with no factor owns nothing, INBRED-STRAIN owns a triangle over its factors.
TEST_F(scoring_model, ParameterLayoutOfTheClasses) {
  struct Row {
    int32_t traits;
    ClassList classes;
    std::vector<std::pair<int32_t, int32_t>> blocks;  // (offset, count) of each class with factors
  };
  // Each further factor of a class has one parameter fewer than the one before: 3 traits give 3 +
  // 2 = 5 for 2 factors and 3 + 2 + 1 = 6 for 3. INBRED-STRAIN with 2 factors owns 3, whatever the
  // number of traits. With 4 mean parameters, an offset of 4 means that the block starts at
  // parameter 5. Trailing blanks in a class name are accepted.
  const std::vector<Row> rows = {
      {1, {{"ADDITIVE", 1}}, {{4, 1}}},
      {1, {{"ADDITIVE", 1}, {"DOMINANCE", 0}, {"ENVIRONMENTAL", 1}}, {{4, 1}, {5, 1}}},
      {3, {{"ADDITIVE", 2}}, {{4, 5}}},
      {3, {{"INBRED-STRAIN", 2}, {"ENVIRONMENTAL   ", 3}}, {{4, 3}, {7, 6}}},
  };
  for (const Row& row : rows) {
    cfg.mean_parameters = 4;
    cfg.quantitative_traits = row.traits;
    set_covariance_classes(row.classes);
    const ScoringModel model = make_scoring_model(cfg, &strain_records);
    std::vector<std::pair<int32_t, int32_t>> blocks;
    for (const CovarianceClass& k : model.classes) blocks.emplace_back(k.offset, k.count);
    EXPECT_EQ(blocks, row.blocks);
  }
}

TEST_F(scoring_model, PersonOutsideThePedigreeStopsWithAnInternalError) {
  configure(read_cases().at("one_trait"));
  const ScoringModel model = make_scoring_model(cfg, &strain_records);
  FArray<double, 1> dcov(cfg.parameters);
  double cov = 0.0;
  // This person's number lies outside the range of F1, whose view is passed. The routine reports
  // that by returning false and by setting stop_program to 1.
  const int32_t outsider = person_index(pedigree_index("F2"), "c1");
  EXPECT_FALSE(covariance_routine(model, make_pedigree_view(pedigree_index("F1")), parameters.par, cov, dcov,
                                  {sd.pedigree_start(1), outsider}, 1, {1, 1}, false));
  EXPECT_EQ(sd.run_status.stop_program, 1);
}

}  // namespace
