// Predictor names and values: the named kinds, SNP columns under the dominance models, random
// fill-in against tests/peers/predictor_fill_reference.py, the PLINK-made study, the working-set
// columns, products of columns and the count of interaction terms.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/snp_definition.h"
#include "input/snp_binary_reader.h"
#include "probability/rng_draws.h"
#include "support/predictors.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using namespace parlix::testing_support;

namespace {

using Pairs = std::vector<std::pair<double, double>>;

FArray<double, 1> vec(const std::vector<double>& v) {
  FArray<double, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i + 1)) = v[i];
  return a;
}

FArray<int32_t, 1> ivec(const std::vector<int32_t>& v) {
  FArray<int32_t, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i + 1)) = v[i];
  return a;
}

Pairs fetch_from(rng_draws::WichmannHill& stream, int32_t predictor, int32_t model, int32_t only_observed,
                 const FArray<double, 1>& y) {
  std::vector<double> y_out(static_cast<std::size_t>(cfg.people), -99.0);
  std::vector<double> x_out(static_cast<std::size_t>(cfg.people), -99.0);
  int32_t count = -1;
  fetch_predictor_values(stream, predictor, 1, model, only_observed, y, count, y_out, x_out);
  Pairs pairs;
  for (int32_t k = 0; k < count; ++k) pairs.emplace_back(y_out[static_cast<std::size_t>(k)], x_out[static_cast<std::size_t>(k)]);
  return pairs;
}

struct PredictorsTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    reset_shared_data();
  }
  // The values of one predictor, with fill-ins drawn from the test's stream.
  Pairs fetch(int32_t predictor, int32_t model, int32_t only_observed, const FArray<double, 1>& y) {
    return fetch_from(stream, predictor, model, only_observed, y);
  }
  rng_draws::WichmannHill stream{12345, 23456, 7890};
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

// Four persons F, M, F, M with variable 1 (1.5, missing, 2.0, above the missing mark) and factor
// column 2 ("B", "A", blank, "B"); trait 1: grand mean, sex, variable 1, level "B" of factor 2,
// then two SNPs.
void named_fixture() {
  std::vector<Person> persons = unrelated("FMFM");
  const std::vector<double> values{1.5, cfg.absent, 2.0, 2.0 * cfg.absent};
  const std::vector<std::string> texts{"B", "A", "", "B"};
  for (std::size_t i = 0; i < persons.size(); ++i) {
    persons[i].phenotypes = {"", texts[i]};
    persons[i].values = {values[i]};
  }
  build_study({.factors = {{}, {"DIET"}},
               .variables = {{"AGE"}},
               .persons = persons,
               .traits = {{1, {{"GRAND"}, {"SEX"}, {"", 1}, {"B", 2}}}},
               .snp_types = "AA"});
}

}  // namespace

TEST_F(PredictorsTest, NamesFollowTheNumberingAndTheOptionalLists) {
  named_fixture();
  FixedText<16> level;
  tools::combine_names(FixedText<16>("DIET"), FixedText<10>("B"), level);
  const std::vector<std::string> all{"Grand Mean", "Sex", "AGE", level.str(), "SNP1", "SNP2"};

  FArray<FixedText<16>, 1> names(6);
  fetch_predictor_names(6, 1, names);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(names(i).str(), all[static_cast<std::size_t>(i - 1)]) << i;

  fetch_predictor_names(2, 1, names, ivec({3, 1}));
  EXPECT_EQ(names(1).str(), "AGE");
  EXPECT_EQ(names(2).str(), "Grand Mean");

  // list holds positions into map: map(2) = 5 (SNP 1), map(1) = 4 (the factor level).
  fetch_predictor_names(2, 1, names, ivec({2, 1}), ivec({4, 5}));
  EXPECT_EQ(names(1).str(), "SNP1");
  EXPECT_EQ(names(2).str(), level.str());
}

TEST_F(PredictorsTest, NamedPredictorValuesInBothModes) {
  named_fixture();
  const FArray<double, 1> y = vec({10, 20, 30, 40});
  const Pairs everyone_one{{10, 1}, {20, 1}, {30, 1}, {40, 1}};
  const Pairs sexes{{10, 1}, {20, -1}, {30, 1}, {40, -1}};
  struct Case {
    int32_t predictor;
    int32_t only_observed;
    Pairs expected;
  };
  const std::vector<Case> cases{
      {1, 0, everyone_one},
      {1, 1, everyone_one},
      {2, 0, sexes},
      {2, 1, sexes},
      // A value at or above the missing mark: 0.0, or the person left out.
      {3, 0, {{10, 1.5}, {20, 0}, {30, 2.0}, {40, 0}}},
      {3, 1, {{10, 1.5}, {30, 2.0}}},
      // Another non-blank level gives 0.0 in both modes; a blank text is missing.
      {4, 0, {{10, 1}, {20, 0}, {30, 0}, {40, 1}}},
      {4, 1, {{10, 1}, {20, 0}, {40, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fetch(c.predictor, 0, c.only_observed, y), c.expected)
        << "predictor " << c.predictor << " only_observed " << c.only_observed;
}

TEST_F(PredictorsTest, SnpValuesUnderTheModels) {
  // Six persons, person 2 without a slot; slots hold codes 0, 1, 2, 3 (missing), 2 for persons
  // 1, 3, 4, 5, 6. Trait 1 has one named predictor, so predictor 2 is SNP 1.
  make_persons("FMFMFM", "101111");
  make_snps("A");
  set_snp_columns({pack_codes("01232")});
  cfg.all_unphased = 1;
  add_traits({{1, {{"GRAND"}}}});
  const FArray<double, 1> y = vec({0, 1, 0, 0, 0, 1});  // persons 2 and 6 are cases
  struct Case {
    int32_t model;
    int32_t only_observed;
    Pairs expected;
  };
  const std::vector<Case> cases{
      // The missing person is left out under the models that replace missing codes.
      {0, 1, {{0, -1}, {0, 0}, {0, 1}, {1, 1}}},
      {1, 1, {{0, -1}, {0, -1}, {0, 1}, {1, 1}}},
      {2, 1, {{0, -1}, {0, 1}, {0, 1}, {1, 1}}},
      {3, 1, {{0, -1}, {0, 1}, {0, 1}, {1, 1}}},
      // Raw codes: every case marked 2.0, controls -1/0/+1 and 2.0 for missing; one pair per
      // typed person.
      {-1, 1, {{0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}}},
      {-1, 0, {{0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fetch(2, c.model, c.only_observed, y), c.expected)
        << "model " << c.model << " only_observed " << c.only_observed;
}

TEST_F(PredictorsTest, UntypedPersonsKeepTheSlotWalkInStep) {
  // Nine persons, 1, 4 and 9 untyped: six slots across two bytes, so the second byte's first
  // slot belongs to person 7.
  make_persons("MMFFMFMFM", "011011110");
  make_snps("AA");
  set_snp_columns({pack_codes("012201"), pack_codes("222210")});
  cfg.all_unphased = 1;
  add_traits({{1, {}}});
  const FArray<double, 1> y = vec({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(fetch(1, 0, 1, y), (Pairs{{2, -1}, {3, 0}, {5, 1}, {6, 1}, {7, -1}, {8, 0}}));
  EXPECT_EQ(fetch(2, 0, 1, y), (Pairs{{2, 1}, {3, 1}, {5, 1}, {6, 1}, {7, 0}, {8, -1}}));
}

TEST_F(PredictorsTest, FillInEqualsTheIndependentReference) {
  // Persons, SNPs (type, allele-1 frequency, slot codes), seeds, then one line per fetch in
  // order: SNP, model, draws, seeds afterwards, values.
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/snp/predictor_fill_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line, word;
  std::getline(in, line);
  int32_t n = 0;
  in >> word >> n;
  std::string sexes, typed;
  for (int32_t i = 0; i < n; ++i) {
    std::string sex;
    int flag = 0;
    in >> sex >> flag;
    sexes += sex;
    typed += static_cast<char>('0' + flag);
  }
  make_persons(sexes, typed);
  int32_t snps = 0;
  in >> word >> snps;
  std::string types;
  std::vector<double> frequencies;
  std::vector<Bytes> columns;
  for (int32_t k = 0; k < snps; ++k) {
    std::string type, codes;
    double f = 0;
    in >> type >> f >> codes;
    types += type;
    frequencies.push_back(f);
    columns.push_back(pack_codes(codes));
  }
  make_snps(types);
  for (int32_t k = 1; k <= snps; ++k) sd.snp_locus(k).allele1_frequency = frequencies[static_cast<std::size_t>(k - 1)];
  set_snp_columns(columns);
  cfg.all_unphased = 1;
  add_traits({{1, {}}});
  std::array<int32_t, 3> start{};
  in >> word >> start[0] >> start[1] >> start[2];
  stream = rng_draws::WichmannHill(start);
  int32_t fetches = 0;
  in >> word >> fetches;
  const FArray<double, 1> y = vec(std::vector<double>(static_cast<std::size_t>(n), 0.5));
  for (int32_t j = 1; j <= fetches; ++j) {
    int32_t snp = 0, model = 0, draws = 0, s1 = 0, s2 = 0, s3 = 0;
    in >> snp >> model >> draws >> s1 >> s2 >> s3;
    const Pairs got = fetch(snp, model, 0, y);
    ASSERT_EQ(static_cast<int32_t>(got.size()), cfg.total_typed_at_snps);
    for (std::size_t k = 0; k < got.size(); ++k) {
      double expected = 0;
      in >> expected;
      EXPECT_EQ(got[k].second, expected) << "fetch " << j << " slot " << k + 1;
    }
    EXPECT_EQ(stream.seeds(), (std::array<int32_t, 3>{s1, s2, s3})) << "fetch " << j << " (" << draws << " draws)";
  }
}

TEST_F(PredictorsTest, FillInAtFrequencyOneStillDraws) {
  // All missing: females draw twice, males at the X SNP once; the "Y" SNP keeps 2.0 and draws
  // nothing. Compared through the seeds of the same number of draws made directly.
  make_persons("FMF");
  make_snps("AXY");
  set_snp_columns({pack_codes("333"), pack_codes("333"), pack_codes("333")});
  for (int32_t k = 1; k <= 3; ++k) sd.snp_locus(k).allele1_frequency = 1.0;
  cfg.all_unphased = 1;
  add_traits({{1, {}}});
  const FArray<double, 1> y = vec({0, 0, 0});
  const struct {
    int32_t snp;
    int draws;
    double value;
  } cases[] = {{1, 6, -1.0}, {2, 5, -1.0}, {3, 0, 2.0}};
  for (const auto& c : cases) {
    rng_draws::WichmannHill direct(stream.seeds());
    const Pairs got = fetch(c.snp, 0, 0, y);
    EXPECT_EQ(got, (Pairs{{0, c.value}, {0, c.value}, {0, c.value}})) << "SNP " << c.snp;
    for (int d = 0; d < c.draws; ++d) direct.uniform();
    EXPECT_EQ(stream.seeds(), direct.seeds()) << "SNP " << c.snp;
  }
}

TEST_F(PredictorsTest, PlinkStudyValuesAreOneMinusTheAllele1Count) {
  // dx.raw (--recode A --keep-allele-order): one column "name_allele" per SNP of a subset with the
  // count of the named allele, NA when missing; the header must name allele 1 of every SNP.
  auto files = std::make_unique<RunFiles>("predictors_plink");
  cfg.verbose = 0;
  const std::string dir = plink_study_dir();
  build_study({.persons = read_person_lines(dir + "study.ped")});
  cfg.snp_def_file = dir + "study.snpdef";
  int32_t error = 0;
  input_data::read_snp_definition_file(error);
  ASSERT_EQ(error, 0);
  cfg.snp_data_file = dir + "study.bed";
  int32_t data_status = 99, phase_status = 99;
  data_readers::read_snp_binary_data(stream, 0, 0, data_status, phase_status);
  files.reset();
  ASSERT_EQ(data_status, 0);
  add_traits({{1, {{"GRAND"}}}});
  std::vector<double> person_numbers;
  for (int32_t i = 1; i <= cfg.people; ++i) person_numbers.push_back(i);
  const FArray<double, 1> y = vec(person_numbers);

  std::ifstream in(dir + "dx.raw");
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::vector<std::string> columns;
  for (std::string t; header >> t;) columns.push_back(t);
  std::map<std::string, int32_t> index;
  for (int32_t k = 1; k <= cfg.binary_snps; ++k) index[sd.snp_locus(k).name.str()] = k;
  std::vector<int32_t> snps;
  for (std::size_t c = 6; c < columns.size(); ++c) {
    const std::size_t cut = columns[c].rfind('_');
    const int32_t k = index.at(columns[c].substr(0, cut));
    ASSERT_EQ(sd.snp_locus(k).allele1_name.str(), columns[c].substr(cut + 1)) << columns[c];
    snps.push_back(k);
  }
  std::vector<std::vector<std::string>> doses;  // [person][column]
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> v;
    for (std::string t; f >> t;) v.push_back(t);
    doses.emplace_back(v.begin() + 6, v.end());
  }
  ASSERT_EQ(static_cast<int32_t>(doses.size()), cfg.people);

  const double het_value[] = {0.0, -1.0, 1.0};  // models 0, 1, 2
  for (std::size_t c = 0; c < snps.size(); ++c) {
    for (int32_t model = 0; model <= 2; ++model) {
      Pairs expected;
      for (int32_t i = 1; i <= cfg.people; ++i) {
        const std::string& dose = doses[static_cast<std::size_t>(i - 1)][c];
        if (dose == "NA") continue;
        const double value = 1.0 - std::stod(dose);
        expected.emplace_back(i, value == 0.0 ? het_value[model] : value);
      }
      ASSERT_EQ(fetch(1 + snps[c], model, 1, y), expected) << columns[c + 6] << " model " << model;
    }
  }
}

TEST_F(PredictorsTest, WorkingSetColumnsStartAtListPosition2) {
  // Predictors: 1 grand mean, 2 variable 1, 3 SNP 1. map(list(1)) names no predictor at all, so
  // fetching position 1 would fail; positions 2 and 3 name SNP 1 (model 1) and the variable.
  std::vector<Person> persons = unrelated("FMF");
  for (std::size_t i = 0; i < persons.size(); ++i) persons[i].values = {i == 1 ? cfg.absent : 0.5 * (i + 1)};
  build_study({.variables = variables(1), .persons = persons, .traits = {{1, {{"GRAND"}, {"", 1}}}}, .snps = {"012"}});
  FArray<double, 2> x(3, 2);
  create_working_set_predictors(stream, 3, 1, ivec({99, 3, 2}), ivec({1, 2, 3}), ivec({0, 0, 1}),
                                vec({1, 2, 3}), x);
  EXPECT_EQ((std::vector<double>{x(1, 1), x(2, 1), x(3, 1)}), (std::vector<double>{-1, -1, 1}));
  EXPECT_EQ((std::vector<double>{x(1, 2), x(2, 2), x(3, 2)}), (std::vector<double>{0.5, 0.0, 1.5}));
}

TEST_F(PredictorsTest, ProductsOfColumns) {
  FArray<double, 2> x(3, 3);
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t c = 1; c <= 3; ++c) x(j, c) = j + 10.0 * c;
  const struct {
    std::vector<int32_t> index;
    std::vector<double> expected;
  } cases[] = {
      {{}, {1, 1, 1}},
      {{2}, {21, 22, 23}},
      {{1, 3}, {11 * 31, 12 * 32, 13 * 33}},
  };
  for (const auto& c : cases) {
    std::vector<double> product(3, -1.0);
    create_products_of_predictors(3, c.index, x, product);
    EXPECT_EQ(product, c.expected) << c.index.size() << " columns";
  }
}

TEST_F(PredictorsTest, NumberOfParameters) {
  const struct {
    int32_t levels;
    int32_t n;
    int32_t overflow;
    int32_t parameters;
  } cases[] = {
      {2, 1, 0, 1},
      {2, 11, 0, 56},
      {30, 32, 0, 2147483647},  // 2^31 - C(31, 31): exactly the largest 32-bit integer
      {31, 32, 1, -7},          // 2^31: overflow, parameters untouched
  };
  for (const auto& c : cases) {
    cfg.interaction_levels = c.levels;
    cfg.parameters = -7;
    int32_t overflow = -1;
    set_number_of_parameters(c.n, overflow);
    EXPECT_EQ(overflow, c.overflow) << c.levels << " " << c.n;
    EXPECT_EQ(cfg.parameters, c.parameters) << c.levels << " " << c.n;
  }
}
