// Option 24 run whole through the binary.
//
// Golden runs: tests/data/option24 holds a study of 60 persons and 40 SNPs (made once by
// tests/peers/option24_golden_study.py) with a quantitative run (quantitative.ctl) and a case-control
// run (case_control.ctl); their summary and plot files are compared with quantitative.sum,
// quantitative.csv, case_control.sum and case_control.csv. After a deliberate change, regenerate
// them with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source option24_test --gtest_filter='*Golden*'
// and review the difference before checking it in.
//
// PLINK peers: tests/data/option24_peer holds two simulated studies of 2,000 persons and 1,000
// SNPs with PLINK's and R's results, made by tests/peers/option24_plink.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::expect_golden;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

const std::string golden_dir = std::string(PARLIX_TEST_DATA) + "/option24";
const std::string peer_dir = std::string(PARLIX_TEST_DATA) + "/option24_peer";

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, separator);) {
    const std::size_t a = f.find_first_not_of(' ');
    const std::size_t b = f.find_last_not_of(' ');
    fields.push_back(a == std::string::npos ? "" : f.substr(a, b - a + 1));
  }
  return fields;
}

// A number cell of the plot file, read as strictly as a reader of comma-separated files reads a
// number column: the whole cell ("0.12345", "0.12345E-004") is one number, else the test fails.
double cell_value(const std::string& cell) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  EXPECT_TRUE(error == std::errc() && end == cell.data() + cell.size() && !cell.empty()) << "'" << cell << "'";
  return value;
}

// The plot rows of the SNPs, by name: the fifteen cells of each.
std::map<std::string, std::vector<std::string>> snp_rows(const std::string& plot) {
  std::map<std::string, std::vector<std::string>> rows;
  std::stringstream in(plot);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells = split(line, ',');
    if (cells.size() == 15 && cells[13] != "-") rows[cells[0]] = cells;
  }
  return rows;
}

// Tab-separated reference rows by SNP name, keyed by the header's column names.
std::map<std::string, std::map<std::string, std::string>> reference(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> head = split(line, '\t');
  std::map<std::string, std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line, '\t');
    for (std::size_t k = 0; k < head.size(); ++k) rows[cells[0]][head[k]] = cells[k];
  }
  return rows;
}

// The minor-allele frequency of PLINK's "A1A1/A1A2/A2A2" genotype counts.
double minor_allele_frequency(const std::string& geno) {
  const std::vector<std::string> n = split(geno, '/');
  const double a = std::stod(n[0]), b = std::stod(n[1]), c = std::stod(n[2]);
  const double q = (b + 2.0 * c) / (2.0 * (a + b + c));
  return std::min(q, 1.0 - q);
}

// The SNP definition file and the binary SNP file STEM.snpdef and STEM.bed of SNPs on chromosome 1,
// each SNP's genotypes a text of one code per person: '0', '1', '2' copies of the second allele,
// '3' missing.
void write_snps(const fs::path& dir, const std::string& stem, const std::vector<std::string>& names,
                const std::vector<std::string>& codes) {
  std::ofstream snpdef(dir / (stem + ".snpdef"));
  snpdef << "    2.40  = FILE FORMAT VERSION NUMBER.\n       " << names.size() << "  = NUMBER OF SNPS LISTED HERE.\n";
  for (std::size_t k = 0; k < names.size(); ++k) snpdef << names[k] << " 1 " << 100 * (k + 1) << " A G\n";
  std::string bed = "\x6c\x1b\x01";
  for (const std::string& c : codes) {
    std::string block((c.size() + 3) / 4, '\0');
    const int field[] = {0, 2, 3, 1};
    for (std::size_t i = 0; i < c.size(); ++i)
      block[i / 4] = static_cast<char>(block[i / 4] | field[c[i] - '0'] << (2 * (i % 4)));
    bed += block;
  }
  std::ofstream(dir / (stem + ".bed"), std::ios::binary) << bed;
}

// Uniform draws in (0, 1) of a small linear congruential generator, for the simulated studies.
struct Uniform {
  uint64_t state;
  double operator()() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  }
};

void write_control(const fs::path& dir, const std::string& study, int model, int dominance,
                   const std::string& extra = "") {
  std::ofstream(dir / "run.ctl") << "OPTION = 24\nMODEL = " << model << "\nSNP_DOMINANCE_MODEL = " << dominance
                                 << "\nLOCUS_FILE = " << study << ".def\nPEDIGREE_FILE = " << study
                                 << ".ped\nSNP_DEF_FILE = " << study << ".snpdef\nSNP_DATA_FILE = " << study
                                 << ".bed\nTRAIT = " << (model == 1 ? "Y" : "CASE")
                                 << ", GRAND\nOUTPUT_FILE = run.out\nPLOT_FILE = run.csv\nVERBOSE = 0\n"
                                 << extra;
}

// |actual - expected| within an absolute floor and a relative share of the expected value.
void expect_close(double actual, double expected, double floor, double relative, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), std::max(floor, relative * std::fabs(expected)))
      << what << ": " << actual << " against " << expected;
}

TEST(Option24Run, GoldenSummaryAndPlotFiles) {
  for (const std::string run : {"quantitative", "case_control"}) {
    const fs::path dir =
        scratch_folder(golden_dir, {"study.def", "study.ped", "study.snpdef", "study.bed", run + ".ctl"});
    const auto outcome = run_parlix(dir, run + ".ctl");
    EXPECT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / (run + ".out")).string());
    expect_golden(slurp((dir / (run + ".sum")).string()), golden_dir + "/" + run + ".sum");
    expect_golden(slurp((dir / (run + ".csv")).string()), golden_dir + "/" + run + ".csv");
  }
}

// Ordinary regression under each dominance model against plink1.9 --linear (additive, dominant,
// recessive; PLINK's A1 is allele 1, so the effects change sign, and its 0/1 dominance codings
// halve them against our -1/+1 codings). PLINK prints four significant digits.
TEST(Option24Run, LinearTestsAgreeWithPlink) {
  const auto ref = reference(peer_dir + "/qt_reference.tsv");
  const char* suffix[] = {"add", "dom", "rec"};
  for (int dominance = 0; dominance <= 2; ++dominance) {
    const fs::path dir = scratch_folder(peer_dir, {"qt.def", "qt.ped", "qt.snpdef", "qt.bed"});
    write_control(dir, "qt", 1, dominance);
    const auto outcome = run_parlix(dir, "run.ctl");
    ASSERT_EQ(outcome.status, 0) << outcome.terminal;
    const auto rows = snp_rows(slurp((dir / "run.csv").string()));
    ASSERT_EQ(rows.size(), ref.size());
    const double scale = dominance == 0 ? 1.0 : 0.5;
    for (const auto& [name, r] : ref) {
      const std::vector<std::string>& cells = rows.at(name);
      const std::string s = suffix[dominance];
      const std::string what = name + " model " + std::to_string(dominance);
      const double p = std::stod(r.at("p_" + s));
      expect_close(cell_value(cells[3]), p, 1e-5, 1e-3, what + " p");
      expect_close(cell_value(cells[4]), -scale * std::stod(r.at("beta_" + s)), 2e-5, 6e-4, what + " effect");
      expect_close(cell_value(cells[5]), scale * std::stod(r.at("se_" + s)), 2e-5, 6e-4, what + " se");
      expect_close(cell_value(cells[7]), minor_allele_frequency(r.at("geno")), 6e-6, 0.0, what + " maf");
      expect_close(cell_value(cells[12]), 1.0 - std::stod(r.at("n_miss")) / 2000.0, 6e-6, 0.0, what + " typing");
    }
  }
}

// Logistic regression with every effect estimated: effects and standard errors against
// plink1.9 --logistic beta, p-values against R's likelihood-ratio test, minor alleles among the
// controls against plink1.9 --hardy --filter-controls.
TEST(Option24Run, LogisticTestsAgreeWithPlinkAndR) {
  const auto ref = reference(peer_dir + "/cc_reference.tsv");
  const fs::path dir = scratch_folder(peer_dir, {"cc.def", "cc.ped", "cc.snpdef", "cc.bed"});
  write_control(dir, "cc", 2, 0, "ESTIMATION_THRESHOLD = 1\n");
  const auto outcome = run_parlix(dir, "run.ctl");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal;
  const auto rows = snp_rows(slurp((dir / "run.csv").string()));
  ASSERT_EQ(rows.size(), ref.size());
  for (const auto& [name, r] : ref) {
    const std::vector<std::string>& cells = rows.at(name);
    expect_close(cell_value(cells[3]), std::stod(r.at("p_lrt")), 1e-5, 1e-3, name + " p");
    expect_close(cell_value(cells[4]), -std::stod(r.at("beta")), 2e-5, 1e-3, name + " effect");
    expect_close(cell_value(cells[5]), std::stod(r.at("se")), 2e-5, 1e-3, name + " se");
    expect_close(cell_value(cells[7]), minor_allele_frequency(r.at("geno_controls")), 6e-6, 0.0, name + " maf");
    expect_close(cell_value(cells[12]), 1.0 - std::stod(r.at("n_miss")) / 2000.0, 6e-6, 0.0, name + " typing");
  }
}

// p-values below 1e-99: 2,000 persons, SNP 1 explains a quarter of the trait (F near 700), SNP
// 2 holds 20% heterozygotes where 50% are expected (Hardy-Weinberg chi-square near 700), SNP 3 is
// null. Every
// number column of the plot file reads back as numbers, an empty cell being "-".
TEST(Option24Run, PlotFileNumbersParseBelow1e99) {
  const fs::path dir = scratch_folder(golden_dir, {});
  const int n = 2000;
  Uniform uniform{99};
  std::vector<std::string> codes(3);
  std::ofstream ped(dir / "big.ped");
  for (int i = 0; i < n; ++i) {
    const int g1 = (uniform() < 0.4) + (uniform() < 0.4);
    const int g2 = uniform() < 0.2 ? 1 : (uniform() < 0.5 ? 0 : 2);
    const int g3 = (uniform() < 0.3) + (uniform() < 0.3);
    codes[0] += static_cast<char>('0' + g1);
    codes[1] += static_cast<char>('0' + g2);
    codes[2] += static_cast<char>('0' + g3);
    const double noise = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    ped << "P" << i << " P" << i << " . . " << (i % 2 ? 'M' : 'F') << " . " << 0.8 * g1 + noise << "\n";
  }
  ped.close();
  std::ofstream(dir / "big.def") << "[VARIABLES]\nY\n";
  write_snps(dir, "big", {"strong", "nohet", "null"}, codes);
  write_control(dir, "big", 1, 0);
  const auto outcome = run_parlix(dir, "run.ctl");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / "run.out").string());

  std::stringstream plot(slurp((dir / "run.csv").string()));
  std::string line;
  std::getline(plot, line);
  double smallest_p = 1.0, smallest_hw = 1.0;
  int rows = 0;
  while (std::getline(plot, line)) {
    const std::vector<std::string> cells = split(line, ',');
    ASSERT_EQ(cells.size(), 15u) << line;
    for (int k : {3, 4, 5, 7, 8, 9, 10, 11, 12}) {
      if (cells[k] == "-") continue;
      const double v = cell_value(cells[k]);
      if (k == 3) smallest_p = std::min(smallest_p, v);
      if (k == 8) smallest_hw = std::min(smallest_hw, v);
    }
    ++rows;
  }
  EXPECT_EQ(rows, 4);
  EXPECT_LT(smallest_p, 1e-99);
  EXPECT_GT(smallest_p, 0.0);
  EXPECT_LT(smallest_hw, 1e-99);
  EXPECT_GT(smallest_hw, 0.0);
}

// The predictors that the data cannot test are not analysed: the output file names each with its
// reason, the plot file shows no p-value for a named predictor and no row for a SNP, and the
// Bonferroni count leaves them out. FLAT is 0.1 for everyone (a constant that the mean of its
// values does not reproduce exactly); NOISE is 0.3 or 0.30000000000000004, a constant but for
// rounding, which TRANSFORM = STANDARDIZE would turn into values -1 and +1; MONO is monomorphic,
// HETS holds genotypes 0 and 1 only (one class when the first allele is dominant), ALLHET only
// heterozygotes (one class under every model, both alleles present), SAMEY is typed in three
// persons of one trait value (and so of one label), NOBODY in nobody. TINY is AGE / 1e7: its
// slope, near 2e7, is too wide for the fixed form of a cell and is written in the exponent form,
// equal to the least-squares slope computed here from the values written.
TEST(Option24Run, PredictorsTheDataCannotTestAreNotAnalysed) {
  const fs::path dir = scratch_folder(golden_dir, {});
  const int n = 40;
  Uniform uniform{7};
  std::vector<std::string> codes(6);
  std::vector<double> tiny, y;
  std::ofstream ped(dir / "flat.ped");
  for (int i = 0; i < n; ++i) {
    const int g = (uniform() < 0.4) + (uniform() < 0.4);
    const bool same = i < 3;
    codes[0] += static_cast<char>('0' + g);
    codes[1] += '0';
    codes[2] += uniform() < 0.5 ? '0' : '1';
    codes[3] += same ? static_cast<char>('0' + i) : '3';
    codes[4] += '3';
    codes[5] += '1';
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", uniform() * 2.0 - 1.0);
    const double age = std::stod(text);
    std::snprintf(text, sizeof text, "%.4f", same ? 12.5 : 10.0 + 0.8 * g + 2.0 * age + uniform());
    y.push_back(std::stod(text));
    tiny.push_back(age / 1e7);
    ped << "P" << i << " P" << i << " . . " << (i % 2 ? 'M' : 'F') << " . " << age << " " << tiny.back()
        << " 0.1 " << (i % 2 == 0 ? "0.3" : "0.30000000000000004") << " " << text << " "
        << (same || (i > 3 && y.back() > 11.0) ? 1 : 0) << "\n";
  }
  ped.close();
  std::ofstream(dir / "flat.def") << "[VARIABLES]\nAGE\nTINY\nFLAT\nNOISE\nY\nCASE, 0, 1\n";
  write_snps(dir, "flat", {"S1", "MONO", "HETS", "SAMEY", "NOBODY", "ALLHET"}, codes);

  const std::string heading = "\n THE FOLLOWING PREDICTORS ARE NOT ANALYZED: THE DATA CANNOT TEST THEM.\n"
                              " PREDICTOR NAME    REASON\n";
  const std::string flat = " FLAT              IT DOES NOT VARY AMONG THE PERSONS WITH A VALUE OF IT.\n"
                           " NOISE             IT DOES NOT VARY AMONG THE PERSONS WITH A VALUE OF IT.\n";
  const std::string mono = " MONO              IT IS MONOMORPHIC AMONG THE PERSONS TYPED AT IT.\n";
  const std::string nobody = " NOBODY            NOBODY IS TYPED AT IT.\n"
                             " ALLHET            ITS TYPED PERSONS ARE ALL HETEROZYGOUS: ONE GENOTYPE CLASS.\n";
  struct Case {
    int model;
    int dominance;
    std::string listed;  // the lines under the heading
    int tests;
  };
  const Case cases[] = {
      {1, 0, flat + mono + " SAMEY             THE TRAIT DOES NOT VARY AMONG THE PERSONS TYPED AT IT.\n" + nobody, 4},
      {1, 1,
       flat + mono + " HETS              ITS TYPED PERSONS FORM ONE GENOTYPE CLASS UNDER THE DOMINANCE MODEL.\n" +
           " SAMEY             THE TRAIT DOES NOT VARY AMONG THE PERSONS TYPED AT IT.\n" + nobody,
       3},
      {2, 0, flat + mono + " SAMEY             ONLY CASES OR ONLY CONTROLS ARE TYPED AT IT.\n" + nobody, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + " dominance " + std::to_string(c.dominance));
    write_control(dir, "flat", c.model, c.dominance, "ESTIMATION_THRESHOLD = 1\n");
    std::string control = slurp((dir / "run.ctl").string());
    control.replace(control.find(", GRAND"), 7, ", GRAND, AGE, TINY, FLAT, NOISE\nTRANSFORM = STANDARDIZE, NOISE");
    std::ofstream(dir / "run.ctl") << control;
    const auto outcome = run_parlix(dir, "run.ctl");
    const std::string output = slurp((dir / "run.out").string());
    ASSERT_EQ(outcome.status, 0) << outcome.terminal << output;
    EXPECT_NE(output.find(heading + c.listed), std::string::npos) << output;
    const std::string summary = slurp((dir / "run.sum").string());
    EXPECT_NE(summary.find("   P-VALUES HAVE BEEN CALCULATED FOR " + std::to_string(c.tests) + " MARGINAL PREDICTORS."),
              std::string::npos)
        << summary;

    std::stringstream plot(slurp((dir / "run.csv").string()));
    std::string line;
    std::getline(plot, line);
    std::map<std::string, std::vector<std::string>> rows;
    while (std::getline(plot, line)) {
      const std::vector<std::string> cells = split(line, ',');
      ASSERT_EQ(cells.size(), 15u) << line;
      rows[cells[0]] = cells;
    }
    for (const char* flat_name : {"FLAT", "NOISE"}) {
      ASSERT_EQ(rows.count(flat_name), 1u);
      EXPECT_EQ(std::vector<std::string>(rows[flat_name].begin() + 3, rows[flat_name].begin() + 6),
                (std::vector<std::string>{"-", "-", "-"}));
    }
    for (const char* gone : {"MONO", "SAMEY", "NOBODY", "ALLHET"}) EXPECT_EQ(rows.count(gone), 0u) << gone;
    EXPECT_EQ(rows.count("HETS"), c.dominance == 0 ? 1u : 0u);
    if (c.model != 1) continue;
    double mx = 0.0, my = 0.0;
    for (int i = 0; i < n; ++i) {
      mx += tiny[static_cast<std::size_t>(i)] / n;
      my += y[static_cast<std::size_t>(i)] / n;
    }
    double sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i) {
      sxy += (tiny[static_cast<std::size_t>(i)] - mx) * (y[static_cast<std::size_t>(i)] - my);
      sxx += (tiny[static_cast<std::size_t>(i)] - mx) * (tiny[static_cast<std::size_t>(i)] - mx);
    }
    const std::string effect = rows.at("TINY")[4];
    EXPECT_NE(effect.find("E+00"), std::string::npos) << effect;
    expect_close(cell_value(effect), sxy / sxx, 0.0, 1e-4, "TINY effect");
  }
}

// Ordinary regression in any units of the trait: a study of 40 persons and three SNPs (the third
// with missing genotypes) is run with the trait in units of 1e-100. The plot file's p-values,
// slopes and standard errors equal scipy's least squares on the trait in units of 1
// (tests/peers/option24_linear_reference.py), the slopes and errors scaled by 1e-100; the
// best-predictor table lists the grand mean and every SNP (DESIRED_PREDICTORS is 10), in order of
// p-value. In units of 1e-200 the squares of the deviations underflow, and in units of -1e+150
// the squares of the values overflow: the trait is refused by name.
TEST(Option24Run, TraitInAnyUnitsAndEveryAnalysedPredictorListed) {
  const fs::path dir = scratch_folder(golden_dir, {});
  const int n = 40;
  Uniform uniform{11};
  std::vector<std::string> codes(3), y_text;
  std::ofstream study(dir / "study.txt");
  for (int i = 0; i < n; ++i) {
    const int g1 = (uniform() < 0.4) + (uniform() < 0.4);
    const int g2 = (uniform() < 0.3) + (uniform() < 0.3);
    const int g3 = uniform() < 0.15 ? 3 : (uniform() < 0.5) + (uniform() < 0.5);
    codes[0] += static_cast<char>('0' + g1);
    codes[1] += static_cast<char>('0' + g2);
    codes[2] += static_cast<char>('0' + g3);
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", 10.0 + 0.6 * g1 + (g3 == 3 ? 0 : 0.2 * g3) + uniform());
    y_text.push_back(text);
    study << text << " " << g1 << " " << g2 << " " << g3 << "\n";
  }
  study.close();
  std::ofstream(dir / "units.def") << "[VARIABLES]\nY\n";
  write_snps(dir, "units", {"S1", "S2", "S3"}, codes);
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                         "/option24_linear_reference.py' study.txt > reference.txt")
                            .c_str()),
            0);
  std::map<std::string, std::vector<double>> ref;  // slope, se, p by SNP name
  {
    std::ifstream in(dir / "reference.txt");
    int s = 0;
    double slope = 0.0, se = 0.0, p = 0.0;
    while (in >> s >> slope >> se >> p) ref["S" + std::to_string(s)] = {slope, se, p};
  }
  ASSERT_EQ(ref.size(), 3u);

  struct Case {
    std::string sign, exponent;
    std::string refusal;  // the error's first line; empty when the run goes through
  };
  const Case cases[] = {
      {"", "E-100", ""},
      {"", "E-200", " *** ERROR *** THE VALUES OF TRAIT Y DIFFER FROM THEIR MEAN BY AT MOST "},
      {"-", "E+150", " *** ERROR *** THE VALUES OF TRAIT Y REACH "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign + c.exponent);
    std::ofstream ped(dir / "units.ped");
    for (int i = 0; i < n; ++i)
      ped << "P" << i << " P" << i << " . . F . " << c.sign << y_text[i] << c.exponent << "\n";
    ped.close();
    write_control(dir, "units", 1, 0);
    const auto outcome = run_parlix(dir, "run.ctl");
    const std::string output = slurp((dir / "run.out").string());
    if (!c.refusal.empty()) {
      EXPECT_EQ(outcome.status, 1) << output;
      EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
      continue;
    }
    ASSERT_EQ(outcome.status, 0) << outcome.terminal << output;
    const auto rows = snp_rows(slurp((dir / "run.csv").string()));
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [name, r] : ref) {
      const std::vector<std::string>& cells = rows.at(name);
      expect_close(cell_value(cells[3]), r[2], 6e-6, 1e-4, name + " p");
      expect_close(cell_value(cells[4]), r[0] * 1e-100, 0.0, 1e-4, name + " effect");
      expect_close(cell_value(cells[5]), r[1] * 1e-100, 0.0, 1e-4, name + " se");
    }
    // The table's rows: the grand mean, then the SNPs by ascending p-value.
    std::vector<std::string> order = {"S1", "S2", "S3"};
    std::sort(order.begin(), order.end(),
              [&](const std::string& a, const std::string& b) { return ref[a][2] < ref[b][2]; });
    std::stringstream summary(slurp((dir / "run.sum").string()));
    std::vector<std::string> listed;
    bool in_table = false;
    for (std::string line; std::getline(summary, line);) {
      if (line.rfind(" Grand Mean", 0) == 0) in_table = true;
      if (!in_table) continue;
      if (line.empty()) break;
      listed.push_back(line.substr(1, line.find(' ', 1) - 1));
      if (listed.size() > 1)
        expect_close(std::stod(line.substr(40, 11)), ref[listed.back()][2], 6e-6, 1e-4, listed.back());
    }
    order.insert(order.begin(), "Grand");
    EXPECT_EQ(listed, order);
  }
}

// Ordinary regression in any units of a covariate: tests/data/option24_units is a study of 80
// persons with the covariate X, its values written with an exponent appended. Its p-value is
// scipy's in units of 1 (0.06626), its slope and standard error scaled by the units, the standard
// error shown in every units; beyond 1E-140 (values differing by less) or 1E+140 (which the control
// file's ABSENT lets the pedigree file hold) the regressions cannot hold its squares, and it is
// refused by name as the trait is.
TEST(Option24Run, CovariateInAnyUnits) {
  const fs::path dir = scratch_folder(std::string(PARLIX_TEST_DATA) + "/option24_units",
                                      {"covariate.ctl", "study.def", "study.ped", "study.snpdef", "study.bed"});
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                         "/option24_study_reference.py' study Y slope X > slope.txt")
                            .c_str()),
            0);
  double slope = 0.0, se = 0.0, p = 0.0;
  std::istringstream(slurp((dir / "slope.txt").string())) >> slope >> se >> p;
  std::vector<std::string> lines;
  {
    std::stringstream in(slurp((dir / "study.ped").string()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string control = slurp((dir / "covariate.ctl").string());
  struct Case {
    std::string exponent;
    double units;
    std::string refusal;  // the error's first line; empty when the run goes through
  };
  const Case cases[] = {
      {"E-135", 1e-135, ""},
      {"E+9", 1e9, ""},
      {"E+135", 1e135, ""},
      {"E-200", 0.0, " *** ERROR *** THE VALUES OF PREDICTOR X DIFFER FROM THEIR MEAN BY AT MOST 2.635E-200,\n"
                     " LESS THAN 1E-140: THE SUMS OF SQUARES OF THE REGRESSIONS WOULD UNDERFLOW.\n"
                     " GIVE THE PREDICTOR IN OTHER UNITS (MULTIPLIED BY A POWER OF TEN), OR STANDARDIZE IT.\n"},
      {"E+150", 0.0, " *** ERROR *** THE VALUES OF PREDICTOR X REACH 2.579E+150 IN SIZE,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    std::ofstream ped(dir / "study.ped");
    for (const std::string& line : lines) ped << line << c.exponent << "\n";
    ped.close();
    std::ofstream(dir / "covariate.ctl") << control << "ABSENT = 1E+300\n";
    const auto outcome = run_parlix(dir, "covariate.ctl");
    const std::string output = slurp((dir / "covariate.out").string());
    if (!c.refusal.empty()) {
      EXPECT_EQ(outcome.status, 1) << output;
      EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
      continue;
    }
    ASSERT_EQ(outcome.status, 0) << outcome.terminal << output;
    std::stringstream plot(slurp((dir / "covariate.csv").string()));
    std::vector<std::string> row;
    for (std::string line; std::getline(plot, line);)
      if (line.rfind("X ", 0) == 0) row = split(line, ',');
    ASSERT_EQ(row.size(), 15u);
    expect_close(cell_value(row[3]), p, 6e-6, 0.0, "p");
    expect_close(cell_value(row[4]), slope / c.units, 0.0, 1e-4, "effect");
    expect_close(cell_value(row[5]), se / c.units, 0.0, 1e-4, "standard error");
  }
}

// A variable or factor among the trait's predictors that has the name of a SNP is refused, naming
// both, also when RETAINED_PREDICTOR names it; a variable of a SNP's name that is no predictor is
// no clash. Names that differ in case alone clash too, since BASE_PREDICTOR matches names in upper
// case (BASE_PREDICTOR = age would take the variable AGE), and so do two SNPs whose names differ in
// case alone. The golden quantitative run, its SNP05 and SNP12 renamed.
TEST(Option24Run, PredictorNamedLikeASnpIsRefused) {
  struct Case {
    std::string snp, trait, extra;
    std::string refusal;  // empty: the run goes through
    std::string second_snp = "SNP12";  // SNP12's name
  };
  const std::string exact = "\n A PREDICTOR'S NAME MAY BELONG TO ONE SNP, FACTOR OR VARIABLE ONLY.\n";
  const std::string any_case = "\n A PREDICTOR'S NAME MAY BELONG TO ONE SNP, FACTOR OR VARIABLE ONLY, IN ANY CASE.\n";
  const Case cases[] = {
      {"AGE", "BMI, GRAND, SEX, AGE, DIET", "", " *** ERROR *** THE SNP AGE AND THE VARIABLE AGE HAVE ONE NAME;" + exact},
      {"AGE", "BMI, GRAND, AGE", "RETAINED_PREDICTOR = AGE\nDO_LASSO_ANALYSIS = YES\n",
       " *** ERROR *** THE SNP AGE AND THE VARIABLE AGE HAVE ONE NAME;" + exact},
      {"DIET", "BMI, GRAND, SEX, AGE, DIET", "", " *** ERROR *** THE SNP DIET AND THE FACTOR DIET HAVE ONE NAME;" + exact},
      {"age", "BMI, GRAND, AGE", "PAIRWISE_ANALYSIS = BASE-ALL\nBASE_PREDICTOR = age\n",
       " *** ERROR *** THE SNP age AND THE VARIABLE AGE HAVE ONE NAME BUT FOR CASE;" + any_case},
      {"Diet", "BMI, GRAND, SEX, AGE, DIET", "", " *** ERROR *** THE SNP Diet AND THE FACTOR DIET HAVE ONE NAME BUT FOR CASE;" + any_case},
      {"AGE", "BMI, GRAND, SEX, DIET", "", ""},
      // Two SNPs whose names differ in case alone are one name to BASE_PREDICTOR: the SNP definition
      // file is refused, naming both; two SNPs of one name as written are the reader's warning.
      {"rs1", "BMI, GRAND, SEX, AGE, DIET", "PAIRWISE_ANALYSIS = BASE-ALL\nBASE_PREDICTOR = Rs1\n",
       " *** ERROR *** THE SNPS rs1 AND RS1 OF THE SNP DEFINITION FILE study.snpdef\n HAVE ONE NAME BUT FOR CASE;" +
           any_case,
       "RS1"},
      {"rs1", "BMI, GRAND, SEX, AGE, DIET", "", "", "rs1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snp + " / " + c.trait);
    const fs::path dir =
        scratch_folder(golden_dir, {"study.def", "study.ped", "study.snpdef", "study.bed", "quantitative.ctl"});
    std::string snpdef = slurp((dir / "study.snpdef").string());
    snpdef.replace(snpdef.find("SNP05"), 5, c.snp + std::string(5 - c.snp.size(), ' '));
    snpdef.replace(snpdef.find("SNP12"), 5, c.second_snp + std::string(5 - c.second_snp.size(), ' '));
    std::ofstream(dir / "study.snpdef") << snpdef;
    std::string control = slurp((dir / "quantitative.ctl").string());
    control.replace(control.find("BMI, GRAND, SEX, AGE, DIET"), 26, c.trait);
    std::ofstream(dir / "quantitative.ctl") << control << c.extra;
    const auto outcome = run_parlix(dir, "quantitative.ctl");
    const std::string output = slurp((dir / "quantitative.out").string());
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome.status, 0) << output;
      continue;
    }
    EXPECT_EQ(outcome.status, 1) << output;
    EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
  }
}

}  // namespace

// The marginal tests alone stream the genotypes from the file; with the lasso after them the
// genotypes are held whole. Both write the plot file from the same marginal tests, so it must not
// differ byte for byte, also with fill-ins drawn at the read, SNPs and persons dropped by the
// success-rate filters (the persons' slots then removed) and a range of SNPs read.
TEST(Option24Run, StreamedGenotypesGiveTheHeldGenotypesPlotFile) {
  const std::vector<std::string> extras = {
      "FILL_IN_MISSING_SNPS = YES\nMIN_SUCCESS_RATE_PER_SNP = 0.97\n"
      "MIN_SUCCESS_RATE_PER_PERSON = 0.97\n",
      "FILL_IN_MISSING_SNPS = YES\nMIN_SUCCESS_RATE_PER_SNP = 0.97\nMIN_SUCCESS_RATE_PER_PERSON = 0.9\n",
      "FIRST_INCLUDED_SNP = 3\nLAST_INCLUDED_SNP = 38\nMIN_SUCCESS_RATE_PER_SNP = 0.97\n",
  };
  for (const std::string run : {"quantitative", "case_control"}) {
    for (const std::string& extra : extras) {
      std::string plots[2];
      for (int lasso = 0; lasso < 2; ++lasso) {
        const fs::path dir =
            scratch_folder(golden_dir, {"study.def", "study.ped", "study.snpdef", "study.bed", run + ".ctl"});
        std::ofstream(dir / (run + ".ctl"), std::ios::app)
            << extra << (lasso == 1 ? "DO_LASSO_ANALYSIS = YES\n" : "");
        const auto outcome = run_parlix(dir, run + ".ctl");
        ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp((dir / (run + ".out")).string());
        plots[lasso] = slurp((dir / (run + ".csv")).string());
      }
      EXPECT_FALSE(plots[0].empty());
      EXPECT_EQ(plots[0], plots[1]) << run << "\n" << extra;
    }
  }
}
