#include "support/hardy_weinberg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "probability/prob_dists.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;

namespace {

// Scores for the given class counts. Each class cycles through scores that truncate to it, and
// values that truncate to no class (missing 2.0 among them) are mixed in.
std::vector<double> scores(int low, int mid, int high) {
  const std::vector<std::vector<double>> forms = {{-1.0, -1.5, -1.99}, {0.0, 0.5, -0.7}, {1.0, 1.5, 1.99}};
  const std::vector<double> ignored = {2.0, -2.0, 3.7, 2.0};
  std::vector<double> g;
  const int n[3] = {low, mid, high};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < n[c]; ++k) {
      g.push_back(forms[c][k % 3]);
      if (k % 5 == 0) g.push_back(ignored[k % 4]);
    }
  return g;
}

FArray<double, 1> vec(const std::vector<double>& v) {
  FArray<double, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

struct Result {
  double maf = -1.0;
  int32_t minor = -1;
  double pvalue = -1.0;
};

Result autosomal(const std::vector<double>& g) {
  Result r;
  hardy_weinberg_test(vec(g), r.maf, r.minor, r.pvalue);
  return r;
}

// Persons with the given sexes and scores, then the X-linked test.
Result xlinked(const std::vector<std::string>& sex, const std::vector<double>& g) {
  reset_constants();
  std::vector<testing_support::Person> persons;
  for (std::size_t i = 0; i < sex.size(); ++i) persons.push_back({"P" + std::to_string(i + 1), "1", "0", "0", sex[i]});
  testing_support::build_study({.persons = persons});
  Result r;
  xlinked_hardy_weinberg_test(vec(g), r.maf, r.minor, r.pvalue);
  return r;
}

struct Row {
  std::string kind;
  std::vector<std::string> fields;
  double statistic, pvalue, maf;
  int32_t minor;
};

// tests/data/regression/hardy_weinberg.tsv, written by tests/peers/hardy_weinberg_reference.py.
std::vector<Row> reference() {
  std::vector<Row> rows;
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/regression/hardy_weinberg.tsv");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::vector<std::string> f;
    std::string field;
    while (std::getline(s, field, '\t')) f.push_back(field);
    Row r{f[0], std::vector<std::string>(f.begin() + 1, f.end() - 4), std::stod(f[f.size() - 4]),
          std::stod(f[f.size() - 3]), std::stod(f[f.size() - 2]), std::stoi(f[f.size() - 1])};
    rows.push_back(r);
  }
  return rows;
}

// The p-value agrees with scipy to the accuracy of chisquare_tail, and with chisquare_tail of the
// reference statistic to rounding, so the statistic itself is right to about 1e-12.
void expect_reference(const Result& r, const Row& row, int32_t df, const std::string& what) {
  EXPECT_NEAR(r.pvalue, row.pvalue, 2e-8 * row.pvalue) << what;
  const double at_reference = prob_dists::chisquare_tail(row.statistic, df);
  EXPECT_NEAR(r.pvalue, at_reference, 1e-12 * at_reference) << what;
  EXPECT_NEAR(r.maf, row.maf, 1e-15) << what;
  EXPECT_EQ(r.minor, row.minor) << what;
}

TEST(HardyWeinbergTest, AgreesWithScipyOnCounts) {
  for (const Row& row : reference()) {
    if (row.kind != "autosomal") continue;
    const std::string what = row.fields[0] + "/" + row.fields[1] + "/" + row.fields[2];
    expect_reference(autosomal(scores(std::stoi(row.fields[0]), std::stoi(row.fields[1]), std::stoi(row.fields[2]))),
                     row, 1, what);
  }
}

TEST(HardyWeinbergTest, XLinkedAgreesWithTranscription) {
  for (const Row& row : reference()) {
    if (row.kind != "xlinked") continue;
    std::vector<int> n;
    for (const std::string& f : row.fields) n.push_back(std::stoi(f));
    // Females, then males and persons of unknown sex in turn.
    std::vector<std::string> sex;
    std::vector<double> g;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < n[c]; ++k) {
        sex.push_back("F");
        g.push_back(c - 1.0);
      }
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < n[3 + c]; ++k) {
        sex.push_back(k % 2 == 0 ? "M" : "");
        g.push_back(c - 1.0);
      }
    std::string what;
    for (const std::string& f : row.fields) what += f + " ";
    expect_reference(xlinked(sex, g), row, 2, what);
  }
}

TEST(HardyWeinbergTest, AgreesWithPlinkCounts) {
  // Scores of the SNPs of a .bed that plink1.9 --hardy counted; the reference row holds scipy's
  // values from plink's genotype counts, and plink's expected heterozygosity is 2 maf (1 - maf).
  std::map<std::string, Row> from_plink;
  for (const Row& row : reference())
    if (row.kind == "plink") from_plink[row.fields[0]] = row;
  std::map<std::string, double> expected_het;
  std::ifstream hwe(std::string(PARLIX_TEST_DATA) + "/regression/plink_hardy.hwe");
  std::string line;
  std::getline(hwe, line);
  while (std::getline(hwe, line)) {
    std::istringstream s(line);
    std::string chr, snp, test, a1, a2, geno, observed, expected;
    s >> chr >> snp >> test >> a1 >> a2 >> geno >> observed >> expected;
    expected_het[snp] = std::stod(expected);
  }
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/regression/plink_scores.tsv");
  int snps = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string snp, field;
    std::getline(s, snp, '\t');
    std::vector<double> g;
    while (std::getline(s, field, '\t')) g.push_back(std::stod(field));
    const Result r = autosomal(g);
    expect_reference(r, from_plink.at(snp), 1, snp);
    const double het = expected_het.at(snp);  // printed to 4 significant digits
    EXPECT_NEAR(2.0 * r.maf * (1.0 - r.maf), het, 5e-4 * het) << snp;
    ++snps;
  }
  EXPECT_EQ(snps, 8);
}

TEST(HardyWeinbergTest, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<double> g;
    double pvalue, maf;
    int32_t minor;
  };
  const std::vector<Case> cases = {
      {"nothing counted", {2.0, 2.0, -2.0}, 0.0, 0.0, 0},
      {"empty", {}, 0.0, 0.0, 0},
      {"only allele-1 homozygotes", {-1, -1, -1.2}, 1.0, 0.0, 2},
      {"only allele-2 homozygotes", {1, 1.5, 2.0}, 1.0, 0.0, 1},
      // 0.5 counts as a heterozygote and -1.5 as -1: q = 1/4 and X = 2/9 from one of each.
      {"truncation", {0.5, -1.5}, prob_dists::chisquare_tail(2.0 / 9.0, 1), 0.25, 2},
  };
  for (const Case& c : cases) {
    const Result r = autosomal(c.g);
    EXPECT_DOUBLE_EQ(r.pvalue, c.pvalue) << c.what;
    EXPECT_DOUBLE_EQ(r.maf, c.maf) << c.what;
    EXPECT_EQ(r.minor, c.minor) << c.what;
  }
}

TEST(HardyWeinbergTest, XLinkedWithOneSexOnly) {
  // Females alone: the autosomal test of the same scores.
  const std::vector<double> g = scores(12, 30, 9);
  const Result females = xlinked(std::vector<std::string>(g.size(), "F"), g);
  const Result same = autosomal(g);
  EXPECT_EQ(females.pvalue, same.pvalue);
  EXPECT_EQ(females.maf, same.maf);
  EXPECT_EQ(females.minor, same.minor);
  struct Case {
    const char* what;
    std::vector<double> g;
    double pvalue, maf;
    int32_t minor;
  };
  // Males alone fit their own allele frequency exactly unless a male is heterozygous.
  const std::vector<Case> males = {
      {"males", {-1, -1, -1, 1, 2.0}, 1.0, 0.25, 2},
      {"males with a heterozygote", {-1, -1, 0, 1, 1, 1}, 0.0, 0.5, 2},
      {"nobody counted", {2.0, 2.0}, 0.0, 0.0, 0},
  };
  for (const Case& c : males) {
    const Result r = xlinked(std::vector<std::string>(c.g.size(), "M"), c.g);
    EXPECT_EQ(r.pvalue, c.pvalue) << c.what;
    EXPECT_DOUBLE_EQ(r.maf, c.maf) << c.what;
    EXPECT_EQ(r.minor, c.minor) << c.what;
  }
}

}  // namespace
