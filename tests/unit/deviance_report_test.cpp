// The deviance report on the fixture of tests/data/deviance (12 pedigrees: two proband pedigrees,
// one linked and one not, a skipped pedigree, two equal deviances, one pedigree in two copies, an
// ordering covariate): the table order, ranks, number of terms, p-value and the seeds afterwards
// against an independent computation (tests/peers/deviance_reference.py), the four layouts
// against their golden file; then the small cases and the model-choice criterion.
//
// The golden report is regenerated with PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_unit_tests --source deviance_report_test.
#include "support/deviance_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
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
using analysis_support::print_deviances;
using analysis_support::update_qtl_aic;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/deviance/";

struct Entry {
  std::string name;
  int32_t copies = 1;
  std::string status = "NONE";
  int32_t linked = 0;
  double first = 0.0;
  double current = 0.0;
  std::vector<double> covariates;  // absent = missing
};

std::vector<Entry> read_fixture() {
  std::vector<Entry> out;
  for_each_keyed_line(data + "fixture.txt", [&](const std::string&, std::istringstream& fields) {
    Entry e;
    fields >> e.name >> e.copies >> e.status >> e.linked >> e.first >> e.current;
    for (std::string x; fields >> x;) e.covariates.push_back(x == "." ? 1e20 : std::stod(x));
    out.push_back(e);
  });
  return out;
}

struct Deviances : StudyTest {
  Deviances() : StudyTest("deviance") {}
  // One person per covariate value, each pedigree with its copies and log-likelihoods (kept for
  // print below); the last `probands` pedigrees are proband pedigrees.
  void study(const std::vector<Entry>& entries, int32_t probands) {
    reference.clear();
    current.clear();
    std::vector<Person> persons;
    std::vector<Pedigree> pedigrees;
    for (const Entry& e : entries) {
      pedigrees.push_back({e.name, e.copies});
      for (std::size_t k = 0; k < e.covariates.size(); ++k)
        persons.push_back({.pedigree = e.name, .person = "P" + std::to_string(k + 1), .values = {e.covariates[k]}});
    }
    build_study({.variables = {{"COVAR"}}, .persons = persons, .pedigrees = pedigrees});
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const Entry& e = entries[static_cast<std::size_t>(p - 1)];
      pedigree_summary_type& s = sd.pedigree_summary(p);
      s.status = e.status;
      s.linked_pedigree = e.linked;
      s.loglikelihood = e.current;  // where update_qtl_aic reads the current fit
      reference.push_back(e.first);
      current.push_back(e.current);
    }
    cfg.proband_pedigrees = probands;
  }
  void print(rng_draws::WichmannHill& stream, int32_t samples) const {
    print_deviances(stream, samples, reference, current);
  }
  std::vector<double> reference;
  std::vector<double> current;
  // The pedigree numbers of the table rows, in the order written.
  static std::vector<int32_t> rows(const std::string& output) {
    std::vector<int32_t> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      int32_t number = 0;
      std::string name;
      if (fields >> number >> name && name.rfind("FAM", 0) == 0)
        out.push_back(number);
    }
    return out;
  }
};

std::vector<int32_t> integers(std::istringstream& in) {
  std::vector<int32_t> out;
  for (int32_t x; in >> x;) out.push_back(x);
  return out;
}

// Statistic, number of terms, count of resamples at or above it and the seeds afterwards, in both
// orders and for two seed triples; the rows largest deviance first (equal ones from the last
// sorted position), the skipped pedigree and the proband pedigrees without a row.
TEST_F(Deviances, FixtureAgainstTheIndependentComputation) {
  const std::vector<Entry> entries = read_fixture();
  ASSERT_EQ(entries.size(), 12u);
  struct Case {
    int32_t ordered, s1, s2, s3, samples;
    int32_t terms, count, e1, e2, e3;
    std::vector<int32_t> table, ranks;
  };
  std::vector<Case> cases;
  for_each_keyed_line(data + "reference.txt", [&](const std::string& key, std::istringstream& in) {
    if (key == "case") {
      cases.emplace_back();
      Case& c = cases.back();
      in >> c.ordered >> c.s1 >> c.s2 >> c.s3 >> c.samples;
    } else if (key == "result") {
      double statistic = 0.0;
      Case& c = cases.back();
      in >> statistic >> c.terms >> c.count >> c.e1 >> c.e2 >> c.e3;
    } else if (key == "table") {
      cases.back().table = integers(in);
    } else if (key == "ranks") {
      cases.back().ranks = integers(in);
    }
  });
  ASSERT_EQ(cases.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ordered " << c.ordered << " seeds " << c.s1);
    reopen();
    study(entries, 2);
    cfg.deviance_number = c.ordered;
    SeededStream seeds(c.s1, c.s2, c.s3);
    print(seeds.stream, c.samples);
    EXPECT_EQ(seeds.s1(), c.e1);
    EXPECT_EQ(seeds.s2(), c.e2);
    EXPECT_EQ(seeds.s3(), c.e3);
    const std::string out = run->output();
    EXPECT_EQ(rows(out), c.table);
    if (c.ordered == 1) {
      // The rank is the last number of each row.
      std::vector<int32_t> ranks;
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);)
        if (line.find(" FAM") != std::string::npos) ranks.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
      EXPECT_EQ(ranks, c.ranks);
    }
    const double p = static_cast<double>(c.count) / c.samples;
    std::string expected = fmt::format("(A,F9.6)", {" THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE", p});
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find(fmt::format("(I4,A)", {int64_t{c.terms}, " TERMS."})), std::string::npos) << out;
    EXPECT_EQ(out.find("PLUS OR MINUS") == std::string::npos, c.count == 0);
    EXPECT_EQ(cfg.pedigrees, 12);
  }
}

// The four layouts (covariate order or not, single copy or not) for the first seeds.
TEST_F(Deviances, FourLayouts) {
  std::vector<Entry> entries = read_fixture();
  std::string all;
  for (const int32_t copies : {1, 2}) {
    for (const int32_t ordered : {0, 1}) {
      reopen();
      entries[4].copies = copies;
      study(entries, 2);
      cfg.deviance_number = ordered;
      SeededStream seeds(4711, 1234, 29999);
      print(seeds.stream, 100);
      all += "---- copies of FAM05 " + std::to_string(copies) + ", ordered " + std::to_string(ordered) + "\n";
      all += run->output();
    }
  }
  expect_golden(all, data + "report.txt");
}

// The proband adjustment works on a copy: a second call with the same log-likelihoods writes the
// same report.
TEST_F(Deviances, RepeatedCallsWriteTheSameReport) {
  study(read_fixture(), 2);
  SeededStream first(4711, 1234, 29999);
  print(first.stream, 10);
  const std::string once = run->output();
  reopen();
  SeededStream second(4711, 1234, 29999);
  print(second.stream, 10);
  EXPECT_EQ(run->output(), once);
}

// Small cases in pedigree order: every pedigree counted without proband pedigrees; the observed
// order as the only resample counts (p = 1, twice the standard error 0); a single resample that
// swaps two deviances gives p = 0 and no standard error; no resamples give a note and no draw.
TEST_F(Deviances, SmallCases) {
  struct Case {
    const char* label;
    std::vector<double> deviances;  // halved into the current log-likelihoods
    int32_t probands, samples, s1;
    const char* expected;
    int32_t draws;
  };
  // Seeds (1,1,1) draw 0.0169 (no exchange), seeds (100,100,100) draw 0.693 (exchange).
  const std::vector<Case> cases = {
      {"no probands", {5.0, -10.0}, 0, 1, 1,
       "\n THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE 1.000000\n PLUS OR MINUS 0.000000 BASED ON       1 RESAMPLES. THE MAXIMUM SUM HAS \n   1 TERMS.\n",
       1},
      {"exchange", {5.0, -10.0}, 0, 1, 100,
       "\n THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE 0.000000 BASED ON\n       1 RESAMPLES. THE MAXIMUM SUM HAS    1 TERMS.\n",
       1},
      {"no resamples", {5.0, -10.0, 1.0}, 1, 0, 1,
       "\n THE ORDERED-SUBSET DEVIANCE STATISTIC HAS NO P-VALUE: SAMPLES IS BELOW 1.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reopen();
    std::vector<Entry> entries;
    for (std::size_t k = 0; k < c.deviances.size(); ++k)
      entries.push_back({.name = "FAM0" + std::to_string(k + 1), .current = c.deviances[k] / 2, .covariates = {1.0}});
    study(entries, c.probands);
    SeededStream seeds(c.s1, c.s1, c.s1);
    print(seeds.stream, c.samples);
    const std::string out = run->output();
    EXPECT_EQ(rows(out), (std::vector<int32_t>{1, 2}));
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    rng_draws::WichmannHill reference(c.s1, c.s1, c.s1);
    for (int32_t k = 0; k < c.draws; ++k) (void)reference.uniform();
    EXPECT_EQ(seeds.s1(), reference.seeds()[0]);
  }
}

// When the largest sum takes every deviance, every shuffle reaches it and p is 1, though the same
// deviances summed in another order may round below the observed sum (0.2 + 0.4 + 0.6 is
// 1.2000000000000002 in this order, 1.2 from 0.6 down). When every deviance is 0 every shuffle's
// largest sum is the observed 0: p is 1 too.
TEST_F(Deviances, EveryShuffleReachesASumOfAllDeviances) {
  struct Case {
    std::vector<double> deviances;
    const char* terms;
  };
  for (const Case& c : {Case{{0.2, 0.4, 0.6}, "3"}, Case{{0.0, 0.0, 0.0}, "1"}}) {
    SCOPED_TRACE(c.terms);
    reopen();
    std::vector<Entry> entries;
    for (const double d : c.deviances)
      entries.push_back({.name = "FAM0" + std::to_string(entries.size() + 1), .current = d / 2, .covariates = {1.0}});
    study(entries, 0);
    SeededStream seeds(4711, 1234, 29999);
    print(seeds.stream, 50);
    EXPECT_NE(run->output().find(std::string("\n THE ORDERED-SUBSET DEVIANCE STATISTIC HAS APPROXIMATE P-VALUE 1.000000\n"
                                             " PLUS OR MINUS 0.000000 BASED ON      50 RESAMPLES. THE MAXIMUM SUM HAS \n   ") +
                                 c.terms + " TERMS.\n"),
              std::string::npos)
        << run->output();
  }
}

// A deviance too wide for the nine characters of "(F9.4)" (10000 and more, -1000 and less) takes
// the exponent form of nine characters, raw and adjusted alike; a maximum sum of more than 9999
// terms is written with a blank and all its digits. Nothing is filled with asterisks.
TEST_F(Deviances, NumbersTooWideForTheirFields) {
  study({{.name = "FAM01", .current = 123456.75 / 2, .covariates = {1.0}},
         {.name = "FAM02", .copies = 2, .current = -2345.5 / 2, .covariates = {1.0}},
         {.name = "FAM03", .current = 6.25 / 2, .covariates = {1.0}}},
        0);
  SeededStream seeds(4711, 1234, 29999);
  print(seeds.stream, 10);
  const std::string out = run->output();
  for (const char* row : {"\n      1     FAM01     .123E+06   .123E+06\n",
                          "\n      3     FAM03       6.2500     6.2500\n",
                          "\n      2     FAM02    -.235E+04  -.117E+04\n"})
    EXPECT_NE(out.find(row), std::string::npos) << row << out;

  reopen();
  std::vector<Entry> many(10000);
  for (std::size_t k = 0; k < many.size(); ++k)
    many[k] = {.name = "F" + std::to_string(k + 1), .current = 0.5, .covariates = {1.0}};
  study(many, 0);
  SeededStream more(4711, 1234, 29999);
  print(more.stream, 1);
  EXPECT_NE(run->output().find("THE MAXIMUM SUM HAS \n 10000 TERMS.\n"), std::string::npos);
  EXPECT_EQ(run->output().find("****"), std::string::npos);
}

// The criterion: a strictly smaller aic replaces the best; a tie keeps the earlier fit; the
// per-pedigree log-likelihoods are copied only with `deviances` set.
TEST_F(Deviances, ModelChoiceCriterion) {
  study(read_fixture(), 2);
  const double log10e = 0.4342944819032518;
  struct Case {
    const char* label;
    int32_t deviances;
    double log10_likelihood;
    double best_before;
    bool replaces;
  };
  // 5 parameters, 1 constraint: aic = 2 (5 - 1) - 2 ln L; ln L = -10 gives 28.
  const double tie = 2.0 * 4 - 2.0 * (-10.0 * log10e) / log10e;  // the same rounding as the routine's
  for (const Case& c : {Case{"better", 1, -10.0 * log10e, 30.0, true}, Case{"tie", 1, -10.0 * log10e, tie, false},
                        Case{"worse", 1, -10.0 * log10e, 27.0, false},
                        Case{"better without deviances", 0, -10.0 * log10e, 30.0, true}}) {
    SCOPED_TRACE(c.label);
    cfg.deviances = c.deviances;
    FArray<double, 1> kept(12);
    for (int32_t p = 1; p <= 12; ++p) kept(p) = -1.0;
    int32_t best_a = 7, best_b = 8;
    double best = c.best_before;
    update_qtl_aic(kept, best_a, best_b, 3, 4, c.log10_likelihood, 5 - 1, best);
    EXPECT_EQ(best_a, c.replaces ? 3 : 7);
    EXPECT_EQ(best_b, c.replaces ? 4 : 8);
    if (c.replaces) EXPECT_NEAR(best, 28.0, 1e-12);
    else EXPECT_EQ(best, c.best_before);
    const bool copied = c.replaces && c.deviances == 1;
    for (int32_t p = 1; p <= 12; ++p)
      EXPECT_EQ(kept(p), copied ? sd.pedigree_summary(p).loglikelihood : -1.0) << p;
  }
}

}  // namespace
