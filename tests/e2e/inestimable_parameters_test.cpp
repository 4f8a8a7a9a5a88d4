// Option 20 on the unrelated persons of tests/data/gene_counting (the control file of
// resolved_phenotypes_test.cpp), where additive and environmental variance enter every person's
// covariance alike: in each of its four fits (the two null fits, the fits at ABO and at D1) the
// output file names the two variances as parameters the data cannot separate and shows them and
// the heritability as NOT ESTIMABLE, and what the data do determine keeps its numbers. Those of the
// null fits and of the fit at D1 (a codominant marker, typed in everyone) are the least-squares fit
// of Y on the count of allele 1, with the maximum-likelihood variance RSS/n, computed here from the
// pedigree file: the grand mean and the allele effects with their standard errors, and the total
// variance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

struct Person {
  double y;
  double allele_1;  // copies of allele 1 of D1
};

// Y (the last field) and the D1 genotype (the eighth) of every person.
std::vector<Person> persons(const fs::path& pedigree) {
  std::vector<Person> out;
  std::istringstream lines(slurp(pedigree.string()));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '!') continue;
    const std::vector<std::string> f = fields_of(line);
    const std::string& d1 = f.at(7);
    out.push_back({std::stod(f.back()), (d1[0] == '1' ? 1.0 : 0.0) + (d1[2] == '1' ? 1.0 : 0.0)});
  }
  return out;
}

// The least-squares fit of Y on x = (allele 1 copies − 1) (none: on the intercept alone), in our
// parameters: GRAND the intercept, D1_1 = −D1_2 = half the slope (the effect of one copy against
// the other allele), the errors from the variance RSS/n.
struct LeastSquares {
  double grand, grand_error, effect, effect_error, variance;
};

LeastSquares least_squares(const std::vector<Person>& p, bool with_d1) {
  const double n = static_cast<double>(p.size());
  double mx = 0.0;
  double my = 0.0;
  for (const Person& q : p) {
    mx += with_d1 ? (q.allele_1 - 1.0) / n : 0.0;
    my += q.y / n;
  }
  double sxx = 0.0;
  double sxy = 0.0;
  for (const Person& q : p) {
    const double x = with_d1 ? q.allele_1 - 1.0 : 0.0;
    sxx += (x - mx) * (x - mx);
    sxy += (x - mx) * (q.y - my);
  }
  const double slope = with_d1 ? sxy / sxx : 0.0;
  const double intercept = my - slope * mx;
  double rss = 0.0;
  for (const Person& q : p) {
    const double x = with_d1 ? q.allele_1 - 1.0 : 0.0;
    rss += std::pow(q.y - intercept - slope * x, 2);
  }
  const double s2 = rss / n;
  return {intercept, std::sqrt(s2 * (1.0 / n + (with_d1 ? mx * mx / sxx : 0.0))), slope / 2.0,
          with_d1 ? std::sqrt(s2 / sxx) / 2.0 : 0.0, s2};
}

// The estimate and standard error of the summary row that begins with `row`, after `from`.
std::pair<double, double> row_numbers(const std::string& output, std::size_t from, const std::string& row) {
  const std::size_t at = output.find("\n" + row, from);
  if (at == std::string::npos) return {NAN, NAN};
  const std::vector<std::string> f = fields_of(output.substr(at + 1, output.find('\n', at + 1) - at - 1));
  return {std::stod(f.at(f.size() - 2)), std::stod(f.back())};
}

// The first covariance rows in `report` of a fit of two traits that no person has both of, against
// the independent maximiser's reference file (tests/peers/split_traits_reference.py): Y1's two
// variances, the environmental covariance and the total covariance NOT ESTIMABLE; Y2's variances
// and the additive covariance with the estimate and both errors of the reference. Under option 31
// (whose output file prints it) the log-likelihood as well.
void expect_split_rows(const std::string& output, const std::string& report, const std::string& reference_file) {
  std::map<std::string, std::vector<double>> reference;
  for_each_keyed_line(reference_file, [&reference](const std::string&, std::istream& in) {
    std::string what;
    in >> what;
    for (double x; in >> x;) reference[what].push_back(x);
  });
  ASSERT_EQ(reference.size(), 4u);
  const std::string marker = " LOG-LIKELIHOOD OF THE USER MODEL: ";
  if (const std::size_t value = output.find(marker); value != std::string::npos)
    EXPECT_NEAR(std::stod(output.substr(value + marker.size())), reference.at("loglik")[0], 1e-6);

  const std::string table = report.substr(report.find("SUMMARY FOR COVARIANCE PARAMETERS"));
  const std::string first = table.substr(0, table.find("SUMMARY FOR", 20));
  for (const std::string row : {" Y1                Y1                   ADDITIVE         NOT ESTIMABLE\n",
                                " Y1                Y1                   ENVIRONMENTAL    NOT ESTIMABLE\n",
                                " Y2                Y1                   ENVIRONMENTAL    NOT ESTIMABLE\n",
                                " Y2                Y1                    NOT ESTIMABLE\n"})
    EXPECT_NE(first.find(row), std::string::npos) << row << first;
  struct Determined {
    std::string row;
    std::string quantity;
  };
  for (const Determined& d : {Determined{" Y2                Y1                   ADDITIVE  ", "G21"},
                              Determined{" Y2                Y2                   ADDITIVE  ", "G22"},
                              Determined{" Y2                Y2                   ENVIRONMENTAL  ", "E22"}}) {
    SCOPED_TRACE(d.quantity);
    const std::size_t at = first.find("\n" + d.row);
    ASSERT_NE(at, std::string::npos) << first;
    const std::vector<std::string> f = fields_of(first.substr(at + 1, first.find('\n', at + 1) - at - 1));
    ASSERT_EQ(f.size(), 6u) << "both errors";
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(f[3 + k]), reference.at(d.quantity)[k], 2e-4) << k;
  }
}

TEST(InestimableParameters, UnrelatedPersonsDoNotSeparateAdditiveFromEnvironmentalVariance) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/gene_counting";
  const fs::path dir = scratch_folder(data_dir, {"abo.def", "abo.ped"});
  std::ofstream(dir / "abo.ctl") << "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = abo.def\n"
                                    "PEDIGREE_FILE = abo.ped\nPOPULATION_FACTOR = POP\nMODEL_LOCI = ABO, D1\n"
                                    "TRAIT = Y\nOUTPUT_FILE = abo.out\nSUMMARY_FILE = abo.sum\n";
  const auto run = run_parlix(dir, "abo.ctl");
  const std::string output = slurp(dir / "abo.out");
  ASSERT_EQ(run.status, 0) << output;

  const std::vector<Person> p = persons(dir / "abo.ped");
  // The starts of the four fits' reports: null, null, ABO, D1.
  std::vector<std::size_t> fit;
  for (std::size_t at = output.find(" *** WARNING *** THE DATA CANNOT SEPARATE"); at != std::string::npos;
       at = output.find(" *** WARNING *** THE DATA CANNOT SEPARATE", at + 1))
    fit.push_back(at);
  ASSERT_EQ(fit.size(), 4u) << output;
  struct Check {
    std::size_t fit;
    bool with_d1;
  };
  for (const Check& c : {Check{0, false}, Check{1, false}, Check{3, true}}) {
    SCOPED_TRACE(c.fit);
    const LeastSquares ls = least_squares(p, c.with_d1);
    const auto [grand, grand_error] = row_numbers(output, fit[c.fit], " Y                     1        GRAND MEAN");
    EXPECT_NEAR(grand, ls.grand, 1e-4);
    EXPECT_NEAR(grand_error, ls.grand_error, 1e-4);
    if (c.with_d1) {
      const auto [effect, effect_error] = row_numbers(output, fit[c.fit], " Y                     2        D1_1");
      EXPECT_NEAR(effect, ls.effect, 1e-4);
      EXPECT_NEAR(effect_error, ls.effect_error, 1e-4);
    }
    const std::size_t total = output.find("\n Y ", output.find(" TOTAL VARIANCE\n", fit[c.fit]));
    ASSERT_NE(total, std::string::npos);
    EXPECT_NEAR(std::stod(fields_of(output.substr(total, output.find('\n', total + 1) - total)).at(1)), ls.variance,
                1e-4);
  }

  const auto count = [&output](const std::string& text) {
    int k = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++k;
    return k;
  };
  EXPECT_EQ(count(" *** WARNING *** THE DATA CANNOT SEPARATE THE PARAMETERS BELOW"), 4) << output;
  EXPECT_EQ(count("   2  ADDITIVE VARIANCE OF Y\n   3  ENVIRONMENTAL VARIANCE OF Y\n"), 2) << output;
  EXPECT_EQ(count("   4  ADDITIVE VARIANCE OF Y\n   5  ENVIRONMENTAL VARIANCE OF Y\n"), 1) << output;
  EXPECT_EQ(count("   5  ADDITIVE VARIANCE OF Y\n   6  ENVIRONMENTAL VARIANCE OF Y\n"), 1) << output;
  EXPECT_EQ(count(" ADDITIVE         NOT ESTIMABLE\n"), 4) << output;
  EXPECT_EQ(count(" ENVIRONMENTAL    NOT ESTIMABLE\n"), 4) << output;
  EXPECT_EQ(count(" TRAIT             HERITABILITY    STD ERR\n\n Y                 NOT ESTIMABLE\n"), 4) << output;
  EXPECT_EQ(count("OBSERVED INFORMATION IS NOT POSITIVE DEFINITE"), 0) << output;
  fs::remove_all(dir);
}

// Option 31 on tests/data/polygenic with Y1 kept in the founders alone and Y2 in the others alone
// (both on GRAND and SEX, the classes ADDITIVE and ENVIRONMENTAL with two factors each). The
// founders are unrelated and nobody has both traits, so every loading is one choice among many:
// the output file names all six. But a covariance row is estimable when it does not change along
// a flat direction: Y2's additive and environmental variances and the traits' additive covariance
// are determined, and show the estimates and both standard errors of an independent maximiser
// (tests/peers/split_traits_reference.py, which wrote split_traits_reference.txt): the
// second-order one is that of the factorisation that takes the row's traits first, which the
// covariances of the determined quantities give, whatever the loadings. Y1's two variances
// and the environmental covariance, which no pair of values measures, are not estimable, and so
// is the total covariance; Y1's total variance is determined.
TEST(InestimableParameters, TraitsMeasuredInDifferentPersonsKeepTheRowsTheyDetermine) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/polygenic";
  const fs::path dir = scratch_folder(data_dir, {"polygenic.def"});
  {
    std::istringstream lines(slurp(data_dir + "/polygenic.ped"));
    std::ofstream out(dir / "split.ped");
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '!') continue;
      std::vector<std::string> f = fields_of(line);
      f.at(f[2] == "." ? 8 : 7) = ".";  // Y1 (the eighth field) in founders, Y2 (the ninth) in the others
      for (const std::string& field : f) out << field << ' ';
      out << '\n';
    }
  }
  std::ofstream(dir / "split.ctl") << "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\n"
                                      "PEDIGREE_FILE = split.ped\nOUTPUT_FILE = split.out\nSUMMARY_FILE = split.sum\n"
                                      "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
  const auto run = run_parlix(dir, "split.ctl");
  const std::string output = slurp(dir / "split.out");
  ASSERT_EQ(run.status, 0) << output;
  for (const std::string loading :
       {"   7  ADDITIVE LOADING OF Y1 ON FACTOR 1\n", "  12  ENVIRONMENTAL LOADING OF Y2 ON FACTOR 2\n"})
    EXPECT_NE(output.find(loading), std::string::npos) << loading << output;
  ASSERT_NE(output.find(" LOG-LIKELIHOOD OF THE USER MODEL: "), std::string::npos) << output;
  expect_split_rows(output, slurp(dir / "split.sum"), data_dir + "/split_traits_reference.txt");
  fs::remove_all(dir);
}

// split_2.ped of tests/data/variance_fits: Y1 in the parents alone, Y2 in the children alone, both on
// GRAND, under options 31 and 20. The climb ends on the ridge of Y1's variances (ADDITIVE +
// ENVIRONMENTAL = 2.4086, the log-likelihood the same all along it) next to its end, where the
// additive covariance matrix loses its second rank; a fit at that bound, as high as the climb's,
// used to take over and print both variances as estimates (1.4070 and 1.0016, with errors): it
// holds no variance at 0 and leaves the data fewer undetermined directions, so the climb's fit
// stays, and both rows read NOT ESTIMABLE as the determined rows keep the reference's numbers.
TEST(InestimableParameters, RidgeOfVariancesIsNotCutAtItsEnd) {
  const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/variance_fits";
  struct Case {
    std::string option;
    std::string report;  // the file of the fit's report: option 20 writes its fits' to the output file
  };
  for (const Case& c : {Case{"OPTION = 31\n", "split.sum"}, Case{"OPTION = 20\nMODEL = 1\n", "split.out"}}) {
    SCOPED_TRACE(c.option);
    const fs::path dir = scratch_folder(data_dir, {"split_2.def", "split_2.ped"});
    std::ofstream(dir / "split.ctl") << c.option
                                     << "VERBOSE = NO\nLOCUS_FILE = split_2.def\nPEDIGREE_FILE = split_2.ped\n"
                                        "OUTPUT_FILE = split.out\nSUMMARY_FILE = split.sum\n"
                                        "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"
                                        "TRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n";
    const auto run = run_parlix(dir, "split.ctl");
    const std::string output = slurp(dir / "split.out");
    ASSERT_EQ(run.status, 0) << output;
    expect_split_rows(output, slurp(dir / c.report), data_dir + "/split_2_reference.txt");
    fs::remove_all(dir);
  }
}

}  // namespace
