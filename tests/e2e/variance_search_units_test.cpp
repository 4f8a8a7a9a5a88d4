// The variance-component search reaches its maximum whatever the traits' units, origin and
// correlation, against an independent maximiser of the same likelihood (multitrait_maximum.py,
// numpy and scipy), on the first 60 families of tests/data/polygenic with their traits multiplied
// by 1e-9 to 1e9, shifted, and made to correlate at 0.9 to 0.999 (rescaled_traits.py). A trait
// multiplied by c adds −ln c per measured value to the log-likelihood, so the maximum in any units
// follows from the maximiser's in the fixture's units. Besides: a variance whose bound lies above
// the maximum inside the bounds, and the strain score test in any units.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/polygenic_fit_reference.h"
#include "../support/rescaled_studies.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

using VarianceSearchUnits = RescaledStudy;

// Y1 alone and Y1 with a second trait correlating with it at 0.9, 0.99 and 0.999, each in units
// from 1e-9 to 1e9 and with its origin moved, fitted by option 31: every fit reaches the
// independent maximum (less ln c per value) to 2e-6, without a warning. The search used to stay at
// its start in large units, stop 0.1 short in tiny ones, and stop short or warn at r 0.99 and 0.999
// in large or tiny units.
TEST_F(VarianceSearchUnits, ReachesTheMaximumInAnyUnitsAndCorrelation) {
  struct Row {
    std::string label;
    std::string changes;
    std::string traits;
    std::string columns;
  };
  const std::vector<Row> rows = {{"Y1 alone", "", "TRAIT = Y1, GRAND, SEX\n", "7"},
                                 {"r 0.9", "--correlation 0.9", two_trait_lines, "7 8"},
                                 {"r 0.99", "--correlation 0.99", two_trait_lines, "7 8"},
                                 {"r 0.999", "--correlation 0.999", two_trait_lines, "7 8"}};
  struct Units {
    double scale;
    double shift;
  };
  const std::vector<Units> units = {{1e-9, 0.0}, {1e-3, 0.0}, {1.0, 1000.0}, {2e5, 0.0}, {1e9, 0.0}};
  std::ostringstream table;
  table << "study      scale    shift   maximum            reached\n";
  for (const Row& row : rows) {
    write_study("study.ped", "--families 60 " + row.changes);
    const IndependentMaximum maximum = independent_maximum("study.ped", row.columns);
    ASSERT_GT(maximum.values, 0.0);
    for (const Units& u : units) {
      SCOPED_TRACE(row.label + " times " + std::to_string(u.scale) + " plus " + std::to_string(u.shift));
      std::ostringstream changes;
      changes << "--families 60 " << row.changes << " --scale " << u.scale << " --shift " << u.shift;
      write_study("changed.ped", changes.str());
      const double expected = maximum.loglikelihood - maximum.values * std::log(u.scale);
      const double reached = user_fit("changed.ped", row.traits);
      table << row.label << "  " << u.scale << "  " << u.shift << "  " << std::fixed << expected << "  " << reached
            << std::defaultfloat << "\n";
      EXPECT_NEAR(reached, expected, 2e-6);
    }
  }
  std::cout << table.str();
}

// Y1 of the whole study rounded to 4 decimals and moved by a whole number, written exactly. On GRAND
// and SEX, moved by 0 and 1e10, every standard error is base R's at its maximum (optimHess,
// polygenic_fit_reference.txt, on the values unrounded) to the printed digits; on GRAND alone the
// grand mean's error is the same moved by 1e11 as by 0. They read 0.0874 (for 0.0835) and 0.0636
// (for 0.0852): the differences of the score along the mean parameters took steps that the double
// could not hold in means of that size.
TEST_F(VarianceSearchUnits, StandardErrorsInAnyOrigin) {
  // The standard error of each row of the summary that begins with `predictor`.
  const auto errors = [this](const std::string& shift, const std::string& trait,
                             const std::vector<std::string>& predictors) {
    SCOPED_TRACE(trait + " moved by " + shift);
    write_study("shifted.ped", "--round 4 --shift " + shift);
    std::string output;
    user_fit("shifted.ped", trait, &output);
    std::vector<double> out;
    for (const std::string& predictor : predictors) {
      const std::size_t at = output.find(" " + predictor + " ", output.find("SUMMARY FOR MEAN PARAMETERS"));
      if (at == std::string::npos) return std::vector<double>{};
      out.push_back(std::stod(fields_of(output.substr(at, output.find('\n', at) - at)).back()));
    }
    return out;
  };
  const PolygenicFitReference reference = polygenic_fit_reference("one_trait");
  ASSERT_EQ(reference.se.size(), 4u);
  const std::vector<double> expected = {reference.se[0], reference.se[1], reference.se[1], reference.se[2],
                                        reference.se[3]};
  for (const char* shift : {"0", "1e10"}) {
    const std::vector<double> se =
        errors(shift, "TRAIT = Y1, GRAND, SEX\n", {"GRAND MEAN", "FEMALE", "MALE", "ADDITIVE", "ENVIRONMENTAL"});
    ASSERT_EQ(se.size(), expected.size()) << shift;
    for (std::size_t k = 0; k < se.size(); ++k) EXPECT_NEAR(se[k], expected[k], 6e-5) << shift << " row " << k;
  }
  const std::vector<double> at_origin = errors("0", "TRAIT = Y1, GRAND\n", {"GRAND MEAN"});
  ASSERT_EQ(at_origin.size(), 1u);
  EXPECT_EQ(errors("1e11", "TRAIT = Y1, GRAND\n", {"GRAND MEAN"}), at_origin);
}

// examples/family_study's BMI (with its pedigree copies) has a local maximum inside the bounds
// (A 2.1663, E 1.0837, −21.94750453) that the search used to report; the maximum is at the bound
// A = 0 (E 2.937, −21.81140 by an independent maximiser), and the fit is that bound.
TEST(VarianceSearchBounds, VarianceAtItsBoundAboveTheInteriorMaximum) {
  const fs::path dir =
      scratch_folder(std::string(PARLIX_TEST_DATA) + "/../../examples/family_study", {"study.ped", "study.def"});
  const BinaryOutcome run =
      run_control(dir, "run.ctl",
                  "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                  "READ_PEDIGREE_COPIES = YES\nOUTPUT_FILE = run.out\nTRAIT = BMI, GRAND, AGE\n");
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << run.terminal << output;
  EXPECT_NEAR(number_after(output, user_loglikelihood_marker), -21.81140, 1e-5) << output;
  EXPECT_NE(output.find(" BMI                   3        ADDITIVE             0.0000       AT BOUND"), std::string::npos)
      << output;
  EXPECT_NE(output.find(" BMI                   4        ENVIRONMENTAL        2.9367"), std::string::npos) << output;
  fs::remove_all(dir);
}

// Option 20 model 3's score test of the strain effects is the same in any units of the trait; Y
// times 1e5, 1e6 or 1e-6 used to stop with "THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE
// CALCULATED" although the null fit was at its maximum.
TEST(VarianceSearchBounds, StrainScoreTestInAnyUnits) {
  const fs::path dir = scratch_folder(std::string(PARLIX_TEST_DATA) + "/strain_score", {"families.ped", "families.def"});
  std::vector<std::string> lines;
  {
    std::istringstream in(slurp(dir / "families.ped"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string statistic = " THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS ";
  std::string first;
  for (const double scale : {1.0, 1e-6, 1e5, 1e6}) {
    SCOPED_TRACE(scale);
    std::ofstream out(dir / "scaled.ped");
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == '!') {
        out << line << "\n";
        continue;
      }
      const std::size_t last = line.find_last_of(' ');
      std::ostringstream value;
      value.precision(10);
      value << std::stod(line.substr(last + 1)) * scale;
      out << line.substr(0, last + 1) << value.str() << "\n";
    }
    out.close();
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 20\nMODEL = 3\nVERBOSE = NO\nLOCUS_FILE = families.def\nPEDIGREE_FILE = scaled.ped\n"
                    "OUTPUT_FILE = run.out\nPOPULATION_FACTOR = STRAIN\nCOVARIANCE_CLASS = ADDITIVE\n"
                    "COVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND, STRAIN\n");
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << run.terminal << output;
    const std::string line = from_marker(output, statistic).substr(0, statistic.size() + 11);
    ASSERT_FALSE(line.empty()) << output;
    if (first.empty()) first = line;
    EXPECT_EQ(line, first);
  }
  EXPECT_EQ(first, statistic + " 0.1126E+02");
  fs::remove_all(dir);
}

}  // namespace
