// The permutation association test on the fixture of tests/data/permutation (40 pedigrees, six in
// 2 copies, an MZ pair, three groups, a locus of 3 alleles): the observed fit against R's lm with
// sum-to-zero allele effects (tests/peers/permutation_association_reference.R), the p-value and
// the seeds afterwards against an independent transcription of the shuffles and fits
// (tests/peers/permutation_association_reference.py), the report against its golden file; then
// the entries collected, the faults and the texts of small cases.
//
// The golden report is regenerated with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_unit_tests --source permutation_association_test.
#include "support/permutation_association.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/study_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using analysis_support::nonparametric_association;
using analysis_support::PermutationTest;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/permutation/";

// A person of a permutation study: its line, group, trait (absent = missing) and expected counts.
struct Entry {
  Person line;
  int32_t group = 1;
  double trait = 0.0;
  std::vector<double> expected;
};

struct Permutation : StudyTest {
  Permutation() : StudyTest("permutation") {}
  // The study: locus 1 with `alleles` alleles, the group factor (column 2) with `groups`
  // categories, the trait on variable 1; persons in the given pedigrees, ordered parents first.
  static void study(const std::vector<Entry>& entries, const std::vector<Pedigree>& pedigrees, int32_t alleles,
                    int32_t groups) {
    std::vector<std::string> allele_names;
    for (int32_t a = 1; a <= alleles; ++a) allele_names.push_back("AL" + std::to_string(a));
    std::vector<std::string> categories;
    for (int32_t g = 1; g <= groups; ++g) categories.push_back("G" + std::to_string(g));
    std::vector<Person> lines;
    for (const Entry& e : entries) {
      lines.push_back(e.line);
      lines.back().values = {e.trait};
    }
    build_study({.loci = {{"QTL_LOCUS", "A", allele_names, "QTL"}},
                 .factors = {{"GROUP", "A", categories}},
                 .variables = {{"TRAIT"}},
                 .persons = lines,
                 .pedigrees = pedigrees,
                 .stage = Stage::Ordered,
                 .traits = {{}}});
    cfg.group_factor_number = 2;
    sd.locus(1).chromosome = "11";
    sd.locus(1).position = 123456;
    sd.expected_alleles.allocate(alleles, cfg.people);
    for (const Entry& e : entries) {
      const int32_t i = person_index(e.line.pedigree, e.line.person);
      sd.person(i).group = e.group;
      for (std::size_t a = 0; a < e.expected.size(); ++a)
        sd.expected_alleles(static_cast<int64_t>(a + 1), i) = e.expected[a];
    }
  }
};

struct Fixture {
  std::vector<Entry> entries;
  std::vector<Pedigree> pedigrees;
};

Fixture read_fixture() {
  Fixture f;
  std::ifstream in(data + "fixture.txt");
  std::string pedigree;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "pedigree") {
      Pedigree p;
      fields >> p.name >> p.copies;
      f.pedigrees.push_back(p);
      pedigree = p.name;
    } else if (key == "person") {
      Entry e;
      std::string trait;
      e.line.pedigree = pedigree;
      fields >> e.line.person >> e.line.father >> e.line.mother >> e.line.sex >> e.line.twin >> e.group >> trait;
      e.trait = trait == "." ? 1e20 : std::stod(trait);
      e.expected.resize(3);
      for (double& x : e.expected) fields >> x;
      f.entries.push_back(e);
    }
  }
  return f;
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  std::vector<double> out;
  for (double x; in >> x;) out.push_back(x);
  return out;
}

}  // namespace

// The observed fit is the least-squares fit of R's lm, as far as the fit's stopping rule (a change
// of the residual sum of squares of at most 1e-7 of the within-group sum of squares) takes it: the
// estimates within 5e-4, the residual sum of squares within 1e-6. Replicate for replicate, the transcription gives the same fits, count
// and seeds.
TEST_F(Permutation, FixtureAgainstLeastSquaresAndTheTranscription) {
  const Fixture f = read_fixture();
  ASSERT_EQ(f.pedigrees.size(), 40u);
  std::vector<std::string> lm;
  for_each_keyed_line(data + "lm_reference.txt", [&](const std::string& key, std::istringstream& rest) {
    lm.push_back(key + rest.str().substr(rest.tellg()));
  });
  ASSERT_EQ(lm.size(), 3u);
  std::vector<std::vector<std::string>> cases;
  for_each_keyed_line(data + "reference.txt", [&](const std::string& key, std::istringstream& rest) {
    if (key == "case") cases.emplace_back();
    cases.back().push_back(key + rest.str().substr(rest.tellg()));
  });
  ASSERT_EQ(cases.size(), 2u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const std::vector<double> head = numbers(c[0]);
    const auto alleles = static_cast<int32_t>(head[0]);
    study(f.entries, f.pedigrees, alleles, 3);
    // The persons stand in the fixture's order, the secondary co-twin TW2 after its pedigree's
    // primaries (the transcription walks them so).
    std::vector<std::string> expected_order, order;
    for (const Entry& e : f.entries)
      if (e.line.person != "TW2") expected_order.push_back(e.line.pedigree + "/" + e.line.person);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_finish(p); ++i)
        order.push_back(sd.person(i).pedigree_name.str() + "/" + sd.person(i).name.str());
    ASSERT_EQ(order, expected_order);
    SeededStream seeds(static_cast<int32_t>(head[2]), static_cast<int32_t>(head[3]), static_cast<int32_t>(head[4]));
    const PermutationTest t = nonparametric_association(seeds.stream, 1, 1, static_cast<int32_t>(head[1]));
    const std::vector<double> result = numbers(c[1]);
    const std::vector<double> effects = numbers(c[2]);
    const std::vector<double> means = numbers(c[3]);
    ASSERT_TRUE(t.pvalue.has_value());
    EXPECT_EQ(*t.pvalue, result[1]);
    EXPECT_EQ(seeds.s1(), result[2]);
    EXPECT_EQ(seeds.s2(), result[3]);
    EXPECT_EQ(seeds.s3(), result[4]);
    EXPECT_NEAR(t.observed_rss, result[5], 1e-9);
    ASSERT_EQ(t.allele_effect.size(), effects.size());
    for (std::size_t a = 0; a < effects.size(); ++a) EXPECT_NEAR(t.allele_effect[a], effects[a], 1e-9);
    ASSERT_EQ(t.group_mean.size(), 3u);
    for (std::size_t g = 0; g < 3; ++g) EXPECT_NEAR(t.group_mean[g], means[g], 1e-9);
    if (alleles == 3) {
      const std::vector<double> r_means = numbers(lm[0]);
      const std::vector<double> r_effects = numbers(lm[1]);
      EXPECT_NEAR(t.observed_rss, numbers(lm[2])[0], 1e-6);
      for (std::size_t g = 0; g < 3; ++g) EXPECT_NEAR(t.group_mean[g], r_means[g], 5e-4);
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(t.allele_effect[a], r_effects[a], 5e-4);
      // The report: the estimates in the output file, the result line in the summary file.
      expect_golden(run->output() + "----\n" + run->summary(), data + "report.txt");
      EXPECT_EQ(t.summary.name, "QTL_LOCUS");
      EXPECT_EQ(std::string(t.summary.position.view()), "    123456");
      EXPECT_EQ(std::string(t.summary.pvalue.view()), " 0.090000");
      EXPECT_EQ(std::string(t.summary.range.view()), " 0.040472");  // 2 sqrt(0.09 x 0.91 / 200)
    }
  }
}

// The entries: a pedigree once per copy, co-twins through a primary with a group (with their own
// group), nobody through a primary without one; no trait value, no entry.
TEST_F(Permutation, EntriesOfCopiesAndTwins) {
  struct Case {
    const char* label;
    int32_t twin_group;  // group of the primary twin
    int32_t copies;
    int32_t groups;  // categories present
    int32_t draws;   // per shuffle: the entries of each group but one
  };
  for (const Case& c :
       {Case{"twins in", 1, 1, 2, 1}, Case{"twins out", 0, 1, 1, 1}, Case{"three copies", 1, 3, 2, 7}}) {
    SCOPED_TRACE(c.label);
    reopen();
    const std::vector<Entry> entries = {{{"P", "DAD", "0", "0", "M"}, 1, 1.0, {1.0, 1.0}},
                                        {{"P", "MOM", "0", "0", "F"}, 1, 3.0, {2.0, 0.0}},
                                        {{"P", "T1", "DAD", "MOM", "F", "A"}, c.twin_group, 1e20, {0.0, 2.0}},
                                        {{"P", "T2", "DAD", "MOM", "F", "A"}, 2, 7.0, {1.0, 1.0}}};
    study(entries, {{"P", c.copies}}, 2, 2);
    SeededStream seeds(1, 2, 3);
    const PermutationTest t = nonparametric_association(seeds.stream, 1, 1, 1);
    EXPECT_EQ(t.group_mean.size(), static_cast<std::size_t>(c.groups));
    // Group 1 holds DAD and MOM once per copy, group 2 the co-twin T2 once per copy.
    SeededStream expected(1, 2, 3);
    for (int32_t d = 0; d < c.draws; ++d) rng_draws::random_uniform(expected.stream);
    EXPECT_EQ(seeds.s1(), expected.s1());
    const bool absent =
        run->output().find(" *** WARNING *** SOME PERMUTATION GROUPS ARE ABSENT AT LOCUS QTL.") != std::string::npos;
    EXPECT_EQ(absent, c.groups == 1);
    EXPECT_EQ(sd.person(person_index("P", "DAD")).variable_value(1), 1.0);  // the persons keep their values
  }
}

TEST_F(Permutation, UndefinedGroupsAndMissingTraits) {
  const std::vector<Entry> entries = {{{"P", "A"}, 1, 1e20, {1.0, 1.0}}, {{"Q", "B"}, 2, 1e20, {2.0, 0.0}}};
  study(entries, {}, 2, 2);
  SeededStream seeds(1, 2, 3);
  // The first test of a scan without a group factor: the error, and the scan stops.
  cfg.group_factor_number = 0;
  PermutationTest t = nonparametric_association(seeds.stream, 1, 1, 10);
  EXPECT_EQ(t.skip, 1);
  EXPECT_FALSE(t.pvalue.has_value());
  EXPECT_NE(run->output().find("\n *** ERROR *** PERMUTATION GROUPS UNDEFINED.  PARLIX TERMINATED!\n"),
            std::string::npos);
  // A later test: nobody has a group, so nothing is collected.
  for (int32_t i = 1; i <= 2; ++i) sd.person(i).group = 0;
  t = nonparametric_association(seeds.stream, 1, 2, 10);
  EXPECT_EQ(t.skip, 0);
  EXPECT_FALSE(t.pvalue.has_value());
  EXPECT_TRUE(t.summary.name.is_blank());
  EXPECT_NE(run->output().find("\n *** WARNING *** NO TRAIT VALUES PRESENT FOR QTL.\n LOCUS SKIPPED!\n"),
            std::string::npos);
  // Without a permuted replicate there is no test.
  cfg.group_factor_number = 2;
  t = nonparametric_association(seeds.stream, 1, 1, 0);
  EXPECT_EQ(t.skip, 1);
  EXPECT_EQ(seeds.s1(), 1);
  EXPECT_EQ(run->summary(), "");
}

// p = 0 and p = 1 and their texts. Groups of one entry never move (no draw), so no permuted fit is
// better than the observed one. With one permuted replicate of three entries whose observed fit is
// not perfect, p is 0 or 1 by the draws: 1 when the shuffle put the values in the one arrangement
// that fits perfectly.
TEST_F(Permutation, ExtremePvaluesAndTheirTexts) {
  study({{{"P", "A"}, 1, 1.0, {2.0, 0.0}}, {{"Q", "B"}, 2, 4.0, {0.0, 2.0}}}, {}, 2, 2);
  SeededStream seeds(11, 22, 33);
  PermutationTest t = nonparametric_association(seeds.stream, 1, 1, 5);
  EXPECT_EQ(seeds.s1(), 11);
  EXPECT_EQ(*t.pvalue, 0.0);
  EXPECT_EQ(std::string(t.summary.pvalue.view()), "0.000E+00");
  EXPECT_EQ(std::string(t.summary.range.view()), "0.000E+00");
  // Both effects 0: the lowest allele stands for the smallest and for the largest.
  const std::string line = run->summary();
  EXPECT_EQ(line.substr(line.find("TRAIT")),
            "TRAIT          AL1      0.0000        AL1      0.0000   0.000E+00 +/- 0.000E+00\n");

  std::set<double> seen;
  for (int32_t seed = 1; seed <= 20; ++seed) {
    study({{{"P", "A"}, 1, 1.0, {2.0, 0.0}}, {{"Q", "B"}, 1, 2.5, {0.0, 2.0}}, {{"R", "C"}, 1, 4.0, {1.0, 1.0}}}, {}, 2,
          1);
    SeededStream draws(seed, 22, 33);
    t = nonparametric_association(draws.stream, 1, 1, 1);
    SeededStream expected(seed, 22, 33);
    for (int32_t d = 0; d < 2; ++d) rng_draws::random_uniform(expected.stream);
    EXPECT_EQ(draws.s1(), expected.s1());
    const double p = *t.pvalue;
    seen.insert(p);
    EXPECT_EQ(std::string(t.summary.pvalue.view()), p == 1.0 ? " 1.000000" : "0.000E+00") << p;
    EXPECT_EQ(std::string(t.summary.range.view()), "0.000E+00");
  }
  EXPECT_EQ(seen, (std::set<double>{0.0, 1.0}));
}

// Effects and group means too wide for the ten characters of "(F10.4)" (a trait in large units)
// take the exponent form of ten characters, in the output file and in the summary row alike: here
// the fit is exact, mean 2.5e6 and effects -/+7.5e5 summing to 0.
TEST_F(Permutation, EstimatesTooWideForTheirFields) {
  study({{{"P", "A"}, 1, 1.0e6, {2.0, 0.0}}, {{"Q", "B"}, 1, 4.0e6, {0.0, 2.0}}, {{"R", "C"}, 1, 2.5e6, {1.0, 1.0}}},
        {}, 2, 1);
  SeededStream seeds(11, 22, 33);
  (void)nonparametric_association(seeds.stream, 1, 1, 1);
  const std::string out = run->output();
  for (const char* row :
       {" AL1               -.7500E+06\n", " AL2                .7500E+06\n", " G1       .2500E+07\n"})
    EXPECT_NE(out.find(row), std::string::npos) << row << out;
  const std::string summary = run->summary();
  EXPECT_NE(summary.find("TRAIT          AL1  -.7500E+06        AL2   .7500E+06   "), std::string::npos) << summary;
  EXPECT_EQ((out + summary).find('*'), std::string::npos) << out << summary;
}

// An oscillation-free but slow fit (expected counts nearly constant within each group) stops after
// 1,000 passes with a warning, once per locus, and keeps its last fit.
TEST_F(Permutation, SlowFitStopsWithAWarning) {
  const double e1[] = {0.21, 0.17, 0.24, 0.19, 1.02, 0.97, 1.04, 0.99, 1.83, 1.77, 1.81, 1.78};
  const double y[] = {20.5, 17.2, 23.9, 19.4, 101.8, 97.1, 103.6, 99.0, 183.2, 177.4, 180.9, 178.1};
  std::vector<Entry> entries;
  for (int32_t i = 0; i < 12; ++i)
    entries.push_back({{"P" + std::to_string(i), "X"}, 1 + i / 4, y[i], {e1[i], 2.0 - e1[i]}});
  study(entries, {}, 2, 3);
  SeededStream seeds(5, 6, 7);
  const PermutationTest t = nonparametric_association(seeds.stream, 1, 1, 2);
  ASSERT_TRUE(t.pvalue.has_value());
  const std::string warning = " *** WARNING *** THE PERMUTATION FIT DID NOT CONVERGE AT LOCUS QTL";
  const std::string out = run->output();
  ASSERT_NE(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos);
  EXPECT_TRUE(std::isfinite(t.observed_rss));
}
