// Option 28 run whole through the binary on tests/data/trait_simulation (nuclear.def, nuclear.par:
// Y = 10 + 0.5 X + the effect of the genotype at the major locus MAJ (2, 1, 0 for 1/1, 1/2, 2/2,
// allele 1 at frequency 0.3), with ADDITIVE variance 2 and ENVIRONMENTAL variance 1).
// - Same seeds give the same new pedigree file byte for byte; other seeds another one.
// - Over 2,000 nuclear families the founders' allele frequency, the mean of every genotype class
//   and the variances and covariances of the residuals Y − mean (spouses 0, parent and child and
//   two sibs half the additive variance, a person the sum of both) match the model within four
//   standard errors; a person without X keeps Y missing.
// - The polygenic fit (option 20's null fit) of traits simulated in the 300 three-generation
//   families of tests/data/polygenic recovers the variance components within two of its
//   standard errors.
// - With binary SNP files (the option-24 study of one-person pedigrees) the new SNP definition and
//   data files equal the study's, the persons keeping their order, and the new files read back
//   into another simulation; a SNP named as the major locus stops the run.
// - A covariance that is not positive definite stops the run with a message naming the pedigree.
// - Persons keep the order of the pedigree file (children before parents, MZ twins apart), and a
//   persons whose input trait value is missing keeps its genotypes in the new .bed.
// - One table of cases at extreme parameters: values with three-digit exponents are written with
//   their exponent letter and equal the mean plus the scaled values of an ordinary run (the draws
//   are linear in the mean and the scale), and read back; a value that is not finite or at or
//   above the absent limit stops the run naming the parameter that caused it; a MODEL other than 2
//   (MODEL = 1 reads no covariance effects; it is also the model of a control file without MODEL)
//   and a missing SIMULATION_FILE are refused before the study is read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::copy_files;
using parlix::testing_support::run_control;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;
using parlix::testing_support::test_folder;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/trait_simulation";

std::string control(const std::string& pedigree, const std::string& seeds) {
  return "OPTION = 28\nMODEL = 2\nVERBOSE = NO\nLOCUS_FILE = nuclear.def\nPEDIGREE_FILE = " + pedigree +
         "\nOUTPUT_FILE = sim.out\nNEW_PED_FILE = sim.ped\nSIMULATION_FILE = nuclear.par\n"
         "MAJOR_LOCUS_NAME = MAJ\nTRAIT = Y, GRAND, X\nCOVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n" +
         seeds;
}

// One person line of a new pedigree file: pedigree, person, genotype text, X and Y texts.
struct Line {
  std::string pedigree, person, genotype, x, y;
};

// The fields of a comma-separated person line, blanks trimmed.
std::vector<std::string> fields_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string f; std::getline(in, f, ',');) {
    const auto a = f.find_first_not_of(' ');
    out.push_back(a == std::string::npos ? "" : f.substr(a, f.find_last_not_of(' ') - a + 1));
  }
  return out;
}

std::vector<Line> person_lines(const std::string& text) {
  std::vector<Line> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() != 9) continue;
    out.push_back({f[0], f[1], f[6], f[7], f[8]});
  }
  return out;
}

// The (pedigree, person) names of the person lines of a pedigree file in the layout of nuclear.ped.
std::vector<std::pair<std::string, std::string>> input_order(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string pedigree, person;
    if (w >> pedigree >> person && pedigree[0] != '!') out.emplace_back(pedigree, person);
  }
  return out;
}

TEST(TraitSimulation, SameSeedsGiveTheSameFilesAndOtherSeedsOthers) {
  std::vector<std::string> files;
  for (const std::string seeds : {"SEED1 = 11\nSEED2 = 222\nSEED3 = 3333\n", "SEED1 = 11\nSEED2 = 222\nSEED3 = 3333\n",
                                  "SEED1 = 12\nSEED2 = 222\nSEED3 = 3333\n"}) {
    const fs::path dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.ped", "nuclear.par"});
    const auto r = run_control(dir, "sim.ctl", control("nuclear.ped", seeds));
    ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / "sim.out").string());
    files.push_back(slurp((dir / "sim.ped").string()));
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_NE(files[0], files[2]);
  // Every person of the study with a genotype, in the order of the pedigree file; N2 C1 has no X
  // and so no Y.
  const std::vector<Line> lines = person_lines(files[0]);
  ASSERT_EQ(lines.size(), 20U) << files[0];
  const auto order = input_order(slurp(data_dir + "/nuclear.ped"));
  ASSERT_EQ(order.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k)
    EXPECT_EQ(std::pair(lines[k].pedigree, lines[k].person), order[k]) << "line " << k + 1;
  for (const Line& l : lines) {
    EXPECT_TRUE(std::regex_match(l.genotype, std::regex("[12]/[12]"))) << l.pedigree << " " << l.person;
    const bool missing = l.pedigree == "N2" && l.person == "C1";
    EXPECT_EQ(l.y.empty(), missing) << l.pedigree << " " << l.person;
    if (!missing) {
      EXPECT_TRUE(std::isfinite(std::stod(l.y))) << l.pedigree << " " << l.person;
    }
  }
}

TEST(TraitSimulation, MomentsOverTwoThousandFamiliesMatchTheModel) {
  constexpr int families = 2000;
  const fs::path dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.par"});
  {
    std::ofstream ped(dir / "many.ped");
    for (int f = 1; f <= families; ++f) {
      const std::string n = "P" + std::to_string(f);
      const double x = (f % 7) * 0.25 - 0.75;
      const std::string child2_x = f % 100 == 0 ? "." : std::to_string(-x);
      ped << n << " F . . M . . " << x << " .\n"
          << n << " M . . F . . " << 0.5 * x << " .\n"
          << n << " C1 F M M . . " << 1.0 << " .\n"
          << n << " C2 F M F . . " << child2_x << " .\n";
    }
  }
  const auto r = run_control(dir, "sim.ctl", control("many.ped", "SEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\n"));
  ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / "sim.out").string());
  const std::vector<Line> lines = person_lines(slurp((dir / "sim.ped").string()));
  ASSERT_EQ(lines.size(), 4U * families);

  const std::map<std::string, double> effect = {{"1/1", 2.0}, {"1/2", 1.0}, {"2/2", 0.0}};
  // residual[f][k]: Y minus its mean for member k (F, M, C1, C2) of family f.
  std::vector<std::array<double, 4>> residual(families);
  std::vector<bool> child2_measured(families, true);
  double allele1 = 0.0;
  std::map<std::string, std::pair<double, int>> by_genotype;  // sum of residuals and count
  const std::map<std::string, std::size_t> member = {{"F", 0}, {"M", 1}, {"C1", 2}, {"C2", 3}};
  for (const Line& l : lines) {
    const auto f = static_cast<std::size_t>(std::stoi(l.pedigree.substr(1)) - 1);
    const std::size_t k = member.at(l.person);
    ASSERT_TRUE(effect.count(l.genotype)) << l.genotype;
    if (k < 2) allele1 += (l.genotype == "1/1" ? 2 : l.genotype == "1/2" ? 1 : 0);
    if (l.x.empty()) {
      EXPECT_EQ(l.y, "") << l.pedigree << " " << l.person;
      child2_measured[f] = false;
      continue;
    }
    const double e = std::stod(l.y) - 10.0 - 0.5 * std::stod(l.x) - effect.at(l.genotype);
    residual[f][k] = e;
    by_genotype[l.genotype].first += e;
    ++by_genotype[l.genotype].second;
  }
  const double p = allele1 / (4.0 * families);
  EXPECT_NEAR(p, 0.3, 4.0 * std::sqrt(0.3 * 0.7 / (4.0 * families)));
  const double total = 3.0;  // ADDITIVE 2 + ENVIRONMENTAL 1
  for (const auto& [genotype, sum] : by_genotype)
    EXPECT_NEAR(sum.first / sum.second, 0.0, 4.0 * std::sqrt(total / sum.second)) << genotype;

  // Sample covariance of members a and b over the families where both are measured, against the
  // model's c with the standard error sqrt((σ⁴ + c²)/n) of a product moment.
  const auto check = [&](int a, int b, double expected, const char* what) {
    double sa = 0.0, sb = 0.0, sab = 0.0;
    int n = 0;
    for (int f = 0; f < families; ++f) {
      if ((a == 3 || b == 3) && !child2_measured[static_cast<std::size_t>(f)]) continue;
      const auto& e = residual[static_cast<std::size_t>(f)];
      sa += e[static_cast<std::size_t>(a)];
      sb += e[static_cast<std::size_t>(b)];
      sab += e[static_cast<std::size_t>(a)] * e[static_cast<std::size_t>(b)];
      ++n;
    }
    const double c = sab / n - (sa / n) * (sb / n);
    EXPECT_NEAR(c, expected, 4.0 * std::sqrt((total * total + expected * expected) / n)) << what;
  };
  check(0, 0, total, "father's variance");
  check(2, 2, total, "child's variance");
  check(0, 1, 0.0, "spouses");
  check(0, 2, 1.0, "father and son");
  check(1, 3, 1.0, "mother and daughter");
  check(2, 3, 1.0, "sibs");
}

// The estimate of each variance component of the summary: (estimate, standard error).
std::map<std::string, std::pair<double, double>> variance_components(const std::string& text) {
  std::map<std::string, std::pair<double, double>> out;
  const std::regex row(R"(^\s*Y1\s+\d+\s+(ADDITIVE|ENVIRONMENTAL)\s+(\S+)\s+(\S+)\s*$)");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) out[m[1].str()] = {std::stod(m[2].str()), std::stod(m[3].str())};
  }
  return out;
}

TEST(TraitSimulation, PolygenicFitRecoversTheVarianceComponents) {
  const fs::path dir = test_folder();
  copy_files(std::string(PARLIX_TEST_DATA) + "/polygenic", dir, {"polygenic.def", "polygenic.ped"});
  std::ofstream(dir / "y1.par") << "3\nY1 GRAND 5.0\nY1 FEMALE -0.5\nY1 MALE 0.5\n0\n2\n"
                                   "ADDITIVE Y1 Y1 3.0\nENVIRONMENTAL Y1 Y1 2.0\n";
  auto r = run_control(dir, "sim.ctl",
                       "OPTION = 28\nMODEL = 2\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = polygenic.ped\n"
                       "OUTPUT_FILE = sim.out\nNEW_PED_FILE = sim.ped\nSIMULATION_FILE = y1.par\n"
                       "TRAIT = Y1, GRAND, SEX\nCOVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\nSEED1 = 97\nSEED2 = 1013\nSEED3 = 20011\n");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / "sim.out").string());
  r = run_control(dir, "fit.ctl",
                  "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = sim.ped\n"
                  "OUTPUT_FILE = fit.out\nTRAIT = Y1, GRAND, SEX\n");
  ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / "fit.out").string());
  const auto fitted = variance_components(slurp((dir / "fit.out").string()));
  ASSERT_EQ(fitted.size(), 2U) << slurp((dir / "fit.out").string());
  for (const auto& [component, truth] : std::map<std::string, double>{{"ADDITIVE", 3.0}, {"ENVIRONMENTAL", 2.0}}) {
    const auto [estimate, error] = fitted.at(component);
    EXPECT_GT(error, 0.0) << component;
    EXPECT_LT(error, 0.5 * truth) << component;
    EXPECT_NEAR(estimate, truth, 2.0 * error) << component;
  }
}

TEST(TraitSimulation, BinarySnpFilesFollowTheNewPedigreeFileAndReadBackAndASnpIsNoMajorLocus) {
  const fs::path dir =
      scratch_folder(std::string(PARLIX_TEST_DATA) + "/option24", {"study.def", "study.snpdef", "study.bed"});
  // Every seventh person's BMI is missing in the input: the simulation gives it a value, and it
  // keeps its genotypes.
  {
    std::istringstream in(slurp(std::string(PARLIX_TEST_DATA) + "/option24/study.ped"));
    std::ofstream out(dir / "study.ped");
    int k = 0;
    for (std::string line; std::getline(in, line); ++k) {
      std::vector<std::string> w = parlix::testing_support::words(line);
      ASSERT_EQ(w.size(), 10U) << line;
      if (k % 7 == 3) w[8] = ".";
      for (const std::string& f : w) out << f << ' ';
      out << '\n';
    }
  }
  std::ofstream(dir / "bmi.par") << "2\nBMI GRAND 20\nBMI AGE 0.1\n0\n1\nENVIRONMENTAL BMI BMI 4\n";
  const auto run = [&](const std::string& in, const std::string& out) {
    return run_control(dir, out + ".ctl",
                       "OPTION = 28\nMODEL = 2\nVERBOSE = NO\nLOCUS_FILE = " + in + ".def\nPEDIGREE_FILE = " + in +
                           ".ped\nSNP_DEF_FILE = " + in + ".snpdef\nSNP_DATA_FILE = " + in + ".bed\nOUTPUT_FILE = " + out +
                           ".out\nNEW_PED_FILE = " + out + ".ped\nNEW_DEF_FILE = " + out + ".def\nNEW_SNP_DEF_FILE = " +
                           out + ".snpdef\nNEW_SNP_DATA_FILE = " + out + ".bed\nSIMULATION_FILE = bmi.par\n"
                           "TRAIT = BMI, GRAND, AGE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n");
  };
  for (const auto& [in, out] : {std::pair{"study", "first"}, std::pair{"first", "second"}}) {
    const auto r = run(in, out);
    ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / (std::string(out) + ".out")).string());
    EXPECT_TRUE(slurp((dir / (std::string(out) + ".bed")).string()) == slurp((dir / "study.bed").string())) << out;
    EXPECT_EQ(slurp((dir / (std::string(out) + ".snpdef")).string()), slurp((dir / "study.snpdef").string())) << out;
  }
  // Persons in the study's order, BMI simulated around 20 + 0.1 AGE with variance 4.
  std::istringstream study(slurp((dir / "study.ped").string()));
  std::istringstream first(slurp((dir / "first.ped").string()));
  std::string a, b;
  int persons = 0;
  double sum = 0.0, squares = 0.0;
  while (std::getline(study, a) && std::getline(first, b)) {
    std::istringstream w(a);
    std::string pedigree, person;
    w >> pedigree >> person;
    const std::vector<std::string> f = fields_of(b);
    ASSERT_GE(f.size(), 9U) << b;
    EXPECT_EQ(f[1], person);
    const double e = std::stod(f[8]) - 20.0 - 0.1 * std::stod(f[7]);
    sum += e;
    squares += e * e;
    ++persons;
  }
  EXPECT_EQ(persons, 60);
  EXPECT_NEAR(sum / persons, 0.0, 4.0 * std::sqrt(4.0 / persons));
  EXPECT_NEAR(squares / persons, 4.0, 4.0 * std::sqrt(2.0 * 16.0 / persons));

  // A SNP cannot be the major locus: the gene drop works on the loci of the definition file.
  const std::string first_snp = "SNP01";
  std::ofstream(dir / "snp.ctl") << slurp((dir / "first.ctl").string()) << "MAJOR_LOCUS_NAME = " << first_snp << "\n";
  const auto r = parlix::testing_support::run_parlix(dir, "snp.ctl");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(slurp((dir / "first.out").string())
                .find(" *** ERROR *** THE MAJOR LOCUS " + first_snp +
                      " OF A TRAIT SIMULATION MUST BE A LOCUS OF THE DEFINITION FILE."),
            std::string::npos)
      << slurp((dir / "first.out").string());
}

TEST(TraitSimulation, CovarianceNotPositiveDefiniteStopsTheRun) {
  const fs::path dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.ped"});
  std::ofstream(dir / "nuclear.par") << "1\nY GRAND 1\n0\n2\nADDITIVE Y Y 1.0\nENVIRONMENTAL Y Y -2.0\n";
  const auto r = run_control(dir, "sim.ctl", control("nuclear.ped", ""));
  EXPECT_EQ(r.status, 1);
  const std::string out = slurp((dir / "sim.out").string());
  EXPECT_NE(out.find(" *** ERROR *** THE COVARIANCE MATRIX OF THE SIMULATED TRAIT VALUES OF PEDIGREE N1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" PARLIX TERMINATED!"), std::string::npos);
}


// Children listed before their parents and MZ twins apart keep their places; the co-twin C3,
// untyped at MAJ, gets the simulated genotype of its twin C2 like everybody else.
TEST(TraitSimulation, PersonsKeepThePedigreeFileOrder) {
  const fs::path dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.par"});
  const std::string pedigree =
      "N1 C2 F M F A .  1.2 .\nN1 F . . M . 1/2 0.4 .\nN1 C1 F M M . .  0.0 .\nN1 C3 F M F A .  1.0 .\n"
      "N1 M . . F . .   -1.0 .\nN2 K M2 F2 M . . 0.5 .\nN2 F2 . . M . . 0.1 .\nN2 M2 . . F . . 0.2 .\n";
  std::ofstream(dir / "twins.ped") << pedigree;
  const auto r = run_control(dir, "sim.ctl", control("twins.ped", ""));
  ASSERT_EQ(r.status, 0) << r.terminal << slurp((dir / "sim.out").string());
  const std::vector<Line> lines = person_lines(slurp((dir / "sim.ped").string()));
  const auto order = input_order(pedigree);
  ASSERT_EQ(lines.size(), order.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(std::pair(lines[k].pedigree, lines[k].person), order[k]) << "line " << k + 1;
    EXPECT_FALSE(lines[k].y.empty()) << lines[k].person;
  }
  EXPECT_EQ(lines[0].genotype, lines[3].genotype) << "MZ twins C2 and C3";
}

// Option 28 at extreme parameters and with control files it refuses. The read-back rows scale an
// ordinary run: with the same seeds, a mean m and the covariances times s² give m + s x for every
// value x of the ordinary run (mean 0, ADDITIVE 2, ENVIRONMENTAL 1).
TEST(TraitSimulation, ExtremeParametersAndRefusals) {
  struct Case {
    std::string name;
    std::string parameters;  // the simulation input file; empty: none named
    std::string keywords;    // more control-file lines
    double mean = 0.0;       // read-back rows: the mean and the scale s
    double scale = 0.0;
    std::vector<std::string> refusal;  // refused rows: lines of the message, in order
    bool model_line = true;            // the study's MODEL = 2 stays in the control file
  };
  const auto file = [](const std::string& mean, const std::string& additive, const std::string& environmental) {
    return "1\nY GRAND " + mean + "\n0\n2\nADDITIVE Y Y " + additive + "\nENVIRONMENTAL Y Y " + environmental + "\n";
  };
  const std::string person_f = " OF THE TRAIT Y OF PERSON F OF PEDIGREE N1";
  const std::vector<Case> cases = {
      {"ordinary", file("10", "2", "1"), "", 10.0, 1.0, {}},
      {"three-digit exponents", file("-1E160", "2E300", "1E300"), "", -1e160, 1e150, {}},
      {"tiny values", file("1E-150", "2E-304", "1E-304"), "", 1e-150, 1e-152, {}},
      {"mean above the absent limit", file("1E21", "2", "1"), "", 0, 0,
       {"THE SIMULATED VALUE" + person_f, " IS 1.00000000E+21, AT OR ABOVE 1.00000000E+20, WHICH A PEDIGREE FILE CANNOT HOLD.",
        " IT COMES FROM THE MEAN EFFECT OF GRAND MEAN ON THE TRAIT Y"}},
      {"variance of 1E308", file("10", "0", "1E308"), "", 0, 0,
       {"THE SIMULATED VALUE" + person_f, ", AT OR ABOVE 1.00000000E+20, WHICH A PEDIGREE FILE CANNOT HOLD.",
        " IT COMES FROM THE ENVIRONMENTAL COVARIANCE EFFECTS ON THE TRAIT Y"}},
      {"infinite variance", file("10", "1E308", "1E308"), "", 0, 0,
       {"THE COVARIANCE" + person_f, " IS NOT A FINITE NUMBER.", " IT COMES FROM THE ADDITIVE COVARIANCE EFFECTS ON THE TRAIT Y"}},
      {"infinite mean", "2\nY GRAND 1E308\nY X 1E308\n0\n2\nADDITIVE Y Y 2\nENVIRONMENTAL Y Y 1\n", "", 0, 0,
       {"THE MEAN OF THE TRAIT Y OF PERSON C2 OF PEDIGREE N1", " IS NOT A FINITE NUMBER.",
        " IT COMES FROM THE MEAN EFFECT OF X ON THE TRAIT Y"}},
      {"genotype effects", "1\nY GRAND 1\n3\nY 1 1 1E300\nY 1 2 1E300\nY 2 2 1E300\n2\nADDITIVE Y Y 2\nENVIRONMENTAL Y Y 1\n",
       "", 0, 0, {"THE SIMULATED VALUE" + person_f, " IT COMES FROM THE GENOTYPE EFFECT OF THE ALLELES "}},
      {"MODEL 3", file("10", "2", "1"), "MODEL = 3\nPEDIGREE_FILE = absent.ped\n", 0, 0,
       {" MODEL = 3 IS NOT A MODEL OF THIS ANALYSIS OPTION.", " THE VALID MODEL DESIGNATION IS 2."}},
      // MODEL = 1 reads no covariance effects: every value would be its mean.
      {"MODEL 1", file("10", "2", "1"), "MODEL = 1\nPEDIGREE_FILE = absent.ped\n", 0, 0,
       {" MODEL = 1 IS NOT A MODEL OF THIS ANALYSIS OPTION.", " THE VALID MODEL DESIGNATION IS 2."}},
      {"no MODEL line", file("10", "2", "1"), "PEDIGREE_FILE = absent.ped\n", 0, 0,
       {" THE DEFAULT MODEL = 1 IS NOT A MODEL OF THIS ANALYSIS OPTION.", " THE VALID MODEL DESIGNATION IS 2."},
       false},
      {"no SIMULATION_FILE", "", "PEDIGREE_FILE = absent.ped\n", 0, 0,
       {" THE KEYWORD SIMULATION_FILE MUST BE SPECIFIED FOR THIS ANALYSIS OPTION."}},
  };
  const std::string seeds = "SEED1 = 11\nSEED2 = 222\nSEED3 = 3333\n";
  // The control file of a case: the study's, with the case's simulation file and keywords last.
  const auto control_of = [&](const Case& c) {
    std::string text;
    std::istringstream in(control("nuclear.ped", seeds));
    for (std::string line; std::getline(in, line);)
      if ((!line.starts_with("SIMULATION_FILE") || !c.parameters.empty()) &&
          (!line.starts_with("MODEL") || c.model_line))
        text += line + "\n";
    return text + c.keywords;
  };
  // The ordinary run whose values the read-back rows scale.
  const fs::path base_dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.ped"});
  std::ofstream(base_dir / "nuclear.par") << file("0", "2", "1");
  const auto base_run = run_control(base_dir, "sim.ctl", control("nuclear.ped", seeds));
  ASSERT_EQ(base_run.status, 0) << base_run.terminal;
  const std::vector<Line> base = person_lines(slurp((base_dir / "sim.ped").string()));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_folder(data_dir, {"nuclear.def", "nuclear.ped"});
    if (!c.parameters.empty()) std::ofstream(dir / "nuclear.par") << c.parameters;
    const auto r = run_control(dir, "sim.ctl", control_of(c));
    const std::string out = fs::exists(dir / "sim.out") ? slurp((dir / "sim.out").string()) : "";
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(fs::exists(dir / "sim.ped"));
      const std::string said = r.terminal + out;
      std::size_t at = 0;
      for (const std::string& line : c.refusal) {
        at = said.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << said;
      }
      EXPECT_EQ(said.find("absent.ped"), std::string::npos) << "the study is not read";
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.terminal << out;
    const std::vector<Line> lines = person_lines(slurp((dir / "sim.ped").string()));
    ASSERT_EQ(lines.size(), base.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (base[k].y.empty()) {
        EXPECT_EQ(lines[k].y, "");
        continue;
      }
      EXPECT_TRUE(std::regex_match(lines[k].y, std::regex(R"(-?\d\.\d{8}E[+-]\d{2,3})"))) << lines[k].y;
      const double x = std::stod(base[k].y);
      const double expected = c.mean + c.scale * x;
      EXPECT_NEAR(std::stod(lines[k].y), expected, 1e-7 * (std::fabs(c.mean) + c.scale * std::fabs(x)))
          << lines[k].person << " " << lines[k].y;
    }
    // The new pedigree file reads back.
    const auto back = run_control(dir, "back.ctl",
                                  "OPTION = 25\nVERBOSE = NO\nLOCUS_FILE = nuclear.def\nPEDIGREE_FILE = sim.ped\n"
                                  "OUTPUT_FILE = back.out\nNEW_PED_FILE = back.ped\nNEW_DEF_FILE = back.def\n");
    EXPECT_EQ(back.status, 0) << slurp((dir / "back.out").string());
  }
}

}  // namespace
