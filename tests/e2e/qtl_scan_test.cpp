// Option 20 run whole through the binary on tests/data/qtl_scan (70 simulated families, 32 marker
// loci, counts from an allele-count file or by peeling; tests/peers/qtl_scan_fixture.py writes the
// study).
// Model 1: every likelihood-ratio statistic against the numpy maximum-likelihood fits of
// tests/peers/qtl_scan_reference.py, the summary table with its "**" mark, the list of the ten
// most significant loci and the best fit by AIC (golden, the best locus from the reference's
// statistics), and the new pedigree and definition files (golden), which read back into a run
// whose new variables are the counts of the allele-count file. Model 2: the
// permutation test of every locus with its RANGE column. By peeling: the new variables against
// brute-force enumeration (tests/peers/qtl_expected_counts_reference.py), and a locus made
// inconsistent by an allele frequency of 0 is skipped alone. Regenerate the goldens with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source qtl_scan_test
// and review the difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "driver/run.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

namespace fs = std::filesystem;
using namespace parlix;
using parlix::testing_support::expect_golden;
using parlix::testing_support::for_each_keyed_line;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/qtl_scan";

fs::path study_folder(const std::string& control) {
  return scratch_folder(data_dir, {"qtl.def", "qtl.ped", "qtl.key", "qtl.aef", control});
}

// The statistic of each "THE LIKELIHOOD RATIO TEST STATISTIC IS" message, by locus.
std::map<std::string, double> statistics(const std::string& output) {
  std::map<std::string, double> out;
  const std::regex message(R"( THE LIKELIHOOD RATIO TEST STATISTIC IS\s+(\S+) AT LOCUS (\S+)\.)");
  for (std::sregex_iterator it(output.begin(), output.end(), message), end; it != end; ++it)
    out[(*it)[2].str()] = std::stod((*it)[1].str());
  return out;
}

// The counts of the allele-count file: (pedigree, person, locus) -> counts.
std::map<std::vector<std::string>, std::vector<double>> file_counts() {
  std::map<std::vector<std::string>, std::vector<double>> out;
  std::ifstream in(data_dir + "/qtl.aef");
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string ped, person, locus;
    w >> ped >> person >> locus;
    std::vector<double> c;
    for (double x; w >> x;) c.push_back(x);
    out[{ped, person, locus}] = c;
  }
  return out;
}

// The summary lines from the first one holding `from` up to (not including) the first one after it
// holding `to`.
std::vector<std::string> lines_between(const std::string& text, const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.find(to) != std::string::npos) break;
    if (inside) out.push_back(line);
    if (line.find(from) != std::string::npos) inside = true;
  }
  return out;
}

// Reads the new files back with option 16 in this process.
void read_back(const fs::path& dir) {
  std::ofstream(dir / "back.ctl") << "OPTION = 16\nLOCUS_FILE = new.def\nPEDIGREE_FILE = new.ped\n"
                                     "NEW_DEF_FILE = back.def\nNEW_PED_FILE = back.ped\nOUTPUT_FILE = back.out\n";
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const int status = driver::run("back.ctl");
  fs::current_path(here);
  ASSERT_EQ(status, 0) << slurp(dir / "back.out");
}

int32_t variable_named(const std::string& name) {
  for (int32_t v = 1; v <= cfg.variables; ++v)
    if (sd.variable(v).name == name) return v;
  ADD_FAILURE() << "no variable " << name;
  return 1;
}

TEST(QtlScanRun, ModelOneAgainstMaximumLikelihoodWithNewFiles) {
  const fs::path dir = study_folder("model1.ctl");
  const auto run = run_parlix(dir, "model1.ctl");
  ASSERT_EQ(run.status, 0) << slurp(dir / "model1.out");
  const std::string output = slurp(dir / "model1.out");

  // Each statistic, written "(E11.4)", within 1e-3 of the reference beside the rounding of the text.
  const std::map<std::string, double> ours = statistics(output);
  int32_t compared = 0;
  for_each_keyed_line(data_dir + "/lrt_reference.txt", [&](const std::string& locus, std::istream& fields) {
    double reference = 0.0;
    fields >> reference;
    ASSERT_TRUE(ours.count(locus)) << locus;
    const double text_step = 0.5e-4 * std::pow(10.0, std::ceil(std::log10(std::fabs(reference) + 1e-300)));
    EXPECT_NEAR(ours.at(locus), reference, 1e-3 * reference + text_step + 2e-5) << locus;
    ++compared;
  });
  EXPECT_EQ(compared, 32);
  EXPECT_NE(output.find(" THIS CHI-SQUARE STATISTIC HAS   2 DEGREES OF FREEDOM."), std::string::npos);
  EXPECT_NE(output.find(" *** WARNING *** RESULTS FOR LOCUS RARE_ALLELE_LOCI ARE SUSPECT\n"
                        " DUE TO LOW IMPUTED ALLELE COUNTS! CONSIDER CONSOLIDATING ALLELES."),
            std::string::npos);
  EXPECT_NE(output.find("  RARE_ALLELE_LOCI     66        67"), std::string::npos);

  // The best fit by AIC. Every fit adds (df) allele effects to the one null model, so its aic is
  // that of the null model less the statistic plus 2 df: the best locus has the largest
  // statistic - 2 df of the reference.
  std::string best;
  double margin = -1e300;
  for_each_keyed_line(data_dir + "/lrt_reference.txt", [&](const std::string& locus, std::istream& fields) {
    double reference = 0.0;
    int32_t df = 0;
    fields >> reference >> df;
    if (reference - 2.0 * df > margin) best = locus;
    margin = std::max(margin, reference - 2.0 * df);
  });
  const std::string summary = slurp(dir / "model1.sum");
  EXPECT_NE(summary.find(" THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS " + best + ":\n AIC = "),
            std::string::npos)
      << best;
  EXPECT_NE(summary.find(" THE 10 MOST SIGNIFICANT LOCI IN THE ABOVE LIST."), std::string::npos);
  EXPECT_NE(summary.find("\nRARE_ALLELE_LOCI**1"), std::string::npos) << "the mark fills the 18-character field";
  expect_golden(summary, data_dir + "/model1.sum");
  expect_golden(slurp(dir / "new.def"), data_dir + "/model1.newdef");
  expect_golden(slurp(dir / "new.ped"), data_dir + "/model1.newped");

  // The new files read back: every new variable holds the count of the allele-count file.
  read_back(dir);
  ASSERT_EQ(cfg.variables, 2 + 2 * 29 + 3 * 3);
  const auto counts = file_counts();
  int32_t checked = 0;
  for (int32_t v = 3; v <= cfg.variables; ++v) {
    const std::string name = sd.variable(v).name.str();
    const std::string locus = name.substr(0, name.find(':'));
    const std::string allele = name.substr(name.find(':') + 1);
    std::string full = locus == "RARE_ALL" ? "RARE_ALLELE_LOCI" : locus;
    int32_t q = 0;
    for (int32_t i = 1; i <= cfg.loci; ++i)
      if (sd.locus(i).name == full) q = i;
    ASSERT_GT(q, 0) << name;
    int32_t a = 0;
    for (int32_t k = 1; k <= sd.locus(q).alleles; ++k)
      if (sd.locus(q).allele_name(k) == allele) a = k;
    ASSERT_GT(a, 0) << name;
    for (int32_t p = 1; p <= cfg.people; ++p) {
      const person_type& who = sd.person(p);
      const auto& c = counts.at({who.pedigree_name.str(), who.name.str(), full});
      ASSERT_EQ(who.variable_value(v), c[static_cast<std::size_t>(a - 1)]) << name << " " << who.name.str();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  fs::remove_all(dir);
}

// Model 2: every locus goes through the permutation test; the top list shows p +/- range with the
// range 2 sqrt(p (1 - p) / SAMPLES).
TEST(QtlScanRun, ModelTwoPermutationTest) {
  const fs::path dir = study_folder("model2.ctl");
  const auto run = run_parlix(dir, "model2.ctl");
  ASSERT_EQ(run.status, 0) << slurp(dir / "model2.out");
  const std::string summary = slurp(dir / "model2.sum");
  EXPECT_NE(summary.find(" LOCUS           CHROM      MAP    TRAIT      MOST NEGATIVE EFFECT   MOST POSITIVE EFFECT    "
                         "P-VALUE     RANGE"),
            std::string::npos);
  const std::vector<std::string> rows =
      lines_between(summary, " LOCUS           CHROM      MAP         P-VALUE     RANGE", "@@");
  int32_t listed = 0;
  for (const std::string& row : rows) {
    const std::size_t at = row.find(" +/- ");
    if (at == std::string::npos) continue;
    const double p = std::stod(row.substr(at - 9, 9));
    const double range = std::stod(row.substr(at + 5));
    EXPECT_NEAR(range, 2.0 * std::sqrt(p * (1.0 - p) / 200.0), 1e-6) << row;
    ++listed;
  }
  EXPECT_EQ(listed, 10);
  fs::remove_all(dir);
}

// Without an allele-count file the counts come from the partly typed genotypes: every model locus
// is tested, and the new variables (written "(F8.5)") equal the brute-force posterior counts.
TEST(QtlScanRun, CountsByPeelingEqualBruteForce) {
  const fs::path dir = scratch_folder(data_dir, {"qtl.def", "qtl_masked.ped", "peeling.ctl"});
  const auto run = run_parlix(dir, "peeling.ctl");
  ASSERT_EQ(run.status, 0) << slurp(dir / "peeling.out");
  const std::map<std::string, double> tested = statistics(slurp(dir / "peeling.out"));
  EXPECT_EQ(tested.size(), 5U);
  read_back(dir);
  int32_t compared = 0;
  for_each_keyed_line(data_dir + "/peeled_counts.txt", [&](const std::string& pedigree, std::istream& fields) {
    std::string person, locus;
    fields >> person >> locus;
    int32_t p = 0;
    for (int32_t i = 1; i <= cfg.people; ++i)
      if (sd.person(i).pedigree_name == pedigree && sd.person(i).name == person) p = i;
    ASSERT_GT(p, 0) << pedigree << " " << person;
    const std::vector<std::string> alleles =
        locus >= "L28" ? std::vector<std::string>{"A", "B", "C"} : std::vector<std::string>{"1", "2"};
    for (const std::string& allele : alleles) {
      double expected = 0.0;
      fields >> expected;
      EXPECT_NEAR(sd.person(p).variable_value(variable_named(locus + ":" + allele)), expected, 1.5e-5)
          << pedigree << " " << person << " " << locus << ":" << allele;
      ++compared;
    }
  });
  EXPECT_EQ(compared, cfg.people * (2 + 2 + 3 + 3 + 3));
  fs::remove_all(dir);
}

// L28 with allele C at frequency 0 makes a pedigree with a C carrier inconsistent: the locus is
// skipped with its message whether it comes first (the later loci are tested) or last (the new
// files are still complete, its variables blank).
TEST(QtlScanRun, InconsistentLocusIsSkippedAlone) {
  for (const std::string loci : {"L28, L04, L05", "L04, L28"}) {
    SCOPED_TRACE(loci);
    const fs::path dir = scratch_folder(data_dir, {"qtl.def", "qtl_masked.ped"});
    std::string def = slurp(dir / "qtl.def");
    def.replace(def.find("C 0.2\n"), 6, "C 0\n");
    std::ofstream(dir / "qtl.def") << def;
    std::ofstream(dir / "z.ctl") << "OPTION = 20\nMODEL = 1\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl_masked.ped\n"
                                    "OUTPUT_FILE = z.out\nSUMMARY_FILE = z.sum\nNEW_PED_FILE = new.ped\n"
                                    "NEW_DEF_FILE = new.def\nTRAIT = Y1, GRAND, SEX\nMODEL_LOCI = "
                                 << loci << "\n";
    const auto run = run_parlix(dir, "z.ctl");
    ASSERT_EQ(run.status, 0) << slurp(dir / "z.out");
    const std::string output = slurp(dir / "z.out");
    EXPECT_NE(output.find(" PARLIX HAS SKIPPED LOCUS L28\n BECAUSE PEDIGREE "), std::string::npos) << output;
    EXPECT_EQ(output.find(" PARLIX HAS SKIPPED LOCUS L0"), std::string::npos);
    const std::map<std::string, double> tested = statistics(output);
    EXPECT_EQ(tested.count("L28"), 0U);
    EXPECT_EQ(tested.count("L04"), 1U);
    EXPECT_EQ(tested.size(), loci == "L04, L28" ? 1U : 2U);
    read_back(dir);
    const int32_t c = variable_named("L28:C");
    const int32_t first = variable_named("L04:1");
    for (int32_t p = 1; p <= cfg.people; ++p) {
      EXPECT_EQ(sd.person(p).variable_value(c), cfg.absent);
      EXPECT_LT(sd.person(p).variable_value(first), cfg.absent);
    }
    fs::remove_all(dir);
  }
}

// Two traits, and a locus whose allele counts fit one of them exactly (exact_two.ped: the study
// with Y1 a linear function of the count of allele 1 at L05 and Y2 of that at L07): the fits at
// L05 and L07 have no maximum, and their rows say that the locus is not ranked, for both traits,
// rather than that it fits each trait exactly; the lines after the best fit name the trait each
// fits exactly. The least-squares residuals computed here confirm the study: each trait is fitted
// exactly at its own locus and not at the other. Before, all four rows said EXACT FIT.
TEST(QtlScanRun, ExactFitOfOneOfTwoTraitsIsSaidOfThatTrait) {
  const fs::path dir = scratch_folder(data_dir, {"qtl.def", "exact_two.ped"});
  // Per locus and trait, the largest residual of the trait on the count of allele 1 and a constant.
  std::vector<std::vector<std::string>> rows;
  {
    std::istringstream in(slurp(dir / "exact_two.ped"));
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '!') rows.push_back(parlix::testing_support::fields_of(line));
  }
  const auto largest_residual = [&rows](std::size_t locus, std::size_t trait) {
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    std::vector<std::pair<double, double>> xy;
    for (const std::vector<std::string>& f : rows) {
      const double x = static_cast<double>(std::count(f.at(locus).begin(), f.at(locus).end(), '1'));
      const double y = std::stod(f.at(trait));
      xy.emplace_back(x, y);
      n += 1.0, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    double largest = 0.0;
    for (const auto& [x, y] : xy) largest = std::max(largest, std::abs(y - intercept - slope * x));
    return largest;
  };
  const std::size_t l05 = 6 + 4, l07 = 6 + 6, y1 = 39, y2 = 40;
  EXPECT_LT(largest_residual(l05, y1), 1e-9);
  EXPECT_GT(largest_residual(l05, y2), 0.1);
  EXPECT_GT(largest_residual(l07, y1), 0.1);
  EXPECT_LT(largest_residual(l07, y2), 1e-9);

  std::ofstream(dir / "run.ctl") << "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = qtl.def\n"
                                    "PEDIGREE_FILE = exact_two.ped\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n"
                                    "MODEL_LOCI = L04, L05, L06, L07\nTRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n";
  const auto run = run_parlix(dir, "run.ctl");
  const std::string summary = slurp(dir / "run.sum");
  ASSERT_EQ(run.status, 0) << slurp(dir / "run.out");
  EXPECT_EQ(summary.find("EXACT FIT"), std::string::npos) << summary;
  for (const char* locus : {"L05", "L07"})
    for (const char* trait : {"Y1", "Y2"}) {
      const std::regex row(std::string("\n") + locus + R"( +1 +\d+  )" + trait + R"( +UNRANKED *\n)");
      EXPECT_TRUE(std::regex_search(summary, row)) << locus << " " << trait << "\n" << summary;
    }
  EXPECT_TRUE(summary.ends_with(" THE LOCI BELOW ARE NOT RANKED: THE LIKELIHOODS OF THEIR FITS HAVE NO MAXIMUM.\n"
                                "   L05  THE PREDICTORS OF THE TRAIT Y1 FIT EVERY VALUE OF IT EXACTLY.\n"
                                "   L07  THE PREDICTORS OF THE TRAIT Y2 FIT EVERY VALUE OF IT EXACTLY.\n"))
      << summary;
  // The other loci are tested and ranked.
  EXPECT_EQ(statistics(slurp(dir / "run.out")).size(), 2U);
  EXPECT_NE(summary.find(" THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS L06:"), std::string::npos);
  fs::remove_all(dir);
}

// Settings the scan refuses: exit status 1, the message, no table.
TEST(QtlScanRun, RefusedSettings) {
  struct Case {
    const char* what;
    std::string extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"model 4", "MODEL = 4\n",
       " *** ERROR *** FOR THE QTL ASSOCIATION SCAN\n"
       " THE ONLY VALID MODEL DESIGNATIONS ARE 1 AND 2 (THE SCAN) AND 3 (THE STRAIN SCORE TEST)."},
      {"model 2 with new files", "MODEL = 2\nGROUP_FACTOR = HOUSE\nNEW_PED_FILE = n.ped\nNEW_DEF_FILE = n.def\n",
       " *** ERROR *** UNDER MODEL 2 THE QTL ASSOCIATION SCAN WRITES NO NEW PEDIGREE\n"
       " OR DEFINITION FILE; ONLY MODEL 1 ADDS THE IMPUTED ALLELE COUNTS AS NEW VARIABLES."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = study_folder("model1.ctl");
    std::ofstream(dir / "r.ctl") << "OPTION = 20\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\n"
                                    "ALLELE_COUNT_FILE = qtl.aef\nOUTPUT_FILE = r.out\nSUMMARY_FILE = r.sum\n"
                                    "TRAIT = Y1\n"
                                 << c.extra;
    const auto run = run_parlix(dir, "r.ctl");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(slurp(dir / "r.out").find(c.message + "\n PARLIX TERMINATED!"), std::string::npos) << slurp(dir / "r.out");
    EXPECT_EQ(slurp(dir / "r.sum").find("MOST NEGATIVE EFFECT"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "n.ped"));
    fs::remove_all(dir);
  }
}

// A study whose one locus is the affection locus has no model locus: only the entry error, no table
// header.
TEST(QtlScanRun, NoModelLocus) {
  const fs::path dir = testing_support::test_folder();
  std::ofstream(dir / "v.def") << "D 1 2 0\n1 0.5\n2 0.5\n[VARIABLES]\nY1\n";
  std::ofstream(dir / "v.ped") << "F1 A . . M . . 1.5\nF1 B . . F . . 2.5\n";
  std::ofstream(dir / "v.ctl") << "OPTION = 20\nMODEL = 1\nLOCUS_FILE = v.def\nPEDIGREE_FILE = v.ped\n"
                                  "OUTPUT_FILE = v.out\nSUMMARY_FILE = v.sum\nTRAIT = Y1\nAFFECTED_LOCUS_OR_FACTOR = D\n";
  const auto run = run_parlix(dir, "v.ctl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(slurp(dir / "v.out").find(" *** ERROR *** THIS OPTION REQUIRES AT LEAST ONE MODEL LOCUS.\n PARLIX TERMINATED!"),
            std::string::npos)
      << slurp(dir / "v.out");
  EXPECT_EQ(slurp(dir / "v.sum").find("MOST NEGATIVE EFFECT"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
