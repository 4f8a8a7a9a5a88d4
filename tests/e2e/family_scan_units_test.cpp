// Option 29's score test is the same whatever the units of the traits: on the complete copy of
// tests/data/ped_gwas (no genotype blanked, so no fill-in draws), with TRAIT alone and with TRAIT
// and TRAIT2 of ped2.ped, each multiplied by 1e-9 to 1e9, the p-value of every SNP in the plot
// file equals that of an independent score computation at the maximum-likelihood null fit: base
// R's for one trait (tests/peers/ped_gwas_score.R wrote score_reference.txt), numpy's and scipy's
// for two (tests/peers/ped_gwas_score_traits.py wrote score2_reference.txt). TRAIT times 1e-6
// used to move SNP123's p-value from 0.055 to 0.95, TRAIT2 times 1e-6 SNP300's from 3e-6 to 0.84,
// and TRAIT2 times 1e6 stopped with "MATRIX INVERSION ERROR IN SCORE TEST".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas";

// The p-value of every SNP of a reference file of lines "snp statistic p".
std::map<std::string, double> reference_pvalues(const std::string& file) {
  std::map<std::string, double> p;
  for_each_keyed_line(data + "/" + file, [&p](const std::string& snp, std::istream& fields) {
    double statistic = 0.0;
    fields >> statistic >> p[snp];
  });
  return p;
}

// The pedigree file with the value in column 7 + t (0-based; "." is missing) times scale[t].
void write_scaled(const fs::path& from, const fs::path& to, const std::vector<double>& scale) {
  std::istringstream in(slurp(from.string()));
  std::ofstream out(to);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields_of(line);
    for (std::size_t t = 0; t < scale.size(); ++t) {
      if (f.at(7 + t) == ".") continue;
      std::ostringstream value;
      value.precision(17);
      value << std::stod(f[7 + t]) * scale[t];
      f[7 + t] = value.str();
    }
    for (const std::string& field : f) out << field << ' ';
    out << '\n';
  }
}

TEST(FamilyScanUnits, ScoreTestPValuesAreTheIndependentOnesInAnyUnitsOfTheTraits) {
  const fs::path dir = scratch_folder(data, {"ped.def", "ped.ped", "ped2.def", "ped2.ped", "ped.snpdef",
                                             "ped_complete.bed"});
  const std::map<std::string, double> one = reference_pvalues("score_reference.txt");
  const std::map<std::string, double> two = reference_pvalues("score2_reference.txt");
  struct Row {
    std::vector<double> scale;  // per trait
  };
  for (const Row& row : {Row{{1e-9}}, Row{{1e-6}}, Row{{1e6}}, Row{{1e9}}, Row{{1.0, 1.0}}, Row{{1.0, 1e-9}},
                         Row{{1e-6, 1e6}}, Row{{1.0, 1e9}}}) {
    const bool joint = row.scale.size() == 2;
    std::ostringstream label;
    for (const double s : row.scale) label << s << ' ';
    SCOPED_TRACE(label.str());
    write_scaled(dir / (joint ? "ped2.ped" : "ped.ped"), dir / "scaled.ped", row.scale);
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    std::string("OPTION = 29\nMODEL = 1\nVERBOSE = 0\nLOCUS_FILE = ") + (joint ? "ped2.def" : "ped.def") +
                        "\nPEDIGREE_FILE = scaled.ped\nSNP_DEF_FILE = ped.snpdef\nSNP_DATA_FILE = ped_complete.bed\n"
                        "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\nTRAIT = TRAIT, GRAND, SEX\n" +
                        (joint ? "TRAIT = TRAIT2, GRAND, SEX\n" : "") +
                        "DESIRED_PREDICTORS = 0\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\n");
    ASSERT_EQ(run.status, 0) << run.terminal << slurp((dir / "run.out").string());
    const std::map<std::string, double>& reference = joint ? two : one;
    std::istringstream plot(slurp((dir / "run.csv").string()));
    std::string line;
    std::getline(plot, line);
    std::size_t compared = 0;
    while (std::getline(plot, line)) {
      std::vector<std::string> cell;
      std::istringstream cells(line);
      for (std::string c; std::getline(cells, c, ',');) cell.push_back(c);
      ASSERT_GE(cell.size(), 4u) << line;
      const std::string snp = fields_of(cell[0]).at(0);
      const double expected = reference.at(snp);
      // Five decimals, or five significant digits in the exponent form.
      EXPECT_NEAR(std::stod(cell[3]), expected, 6e-6 + 2e-4 * expected) << snp;
      ++compared;
    }
    EXPECT_EQ(compared, reference.size());
  }
  fs::remove_all(dir);
}

}  // namespace
