// Option 26 run whole through the binary. Case-parent trios simulated here with a fixed seed (each
// trio drawn with probability proportional to its probability under random transmission, parents
// by Hardy-Weinberg, times the model-1 weight, by rejection sampling) are written as a PLINK study
// and converted with tools/plink_to_parlix.py --loci, with no hand edit: the estimated log relative
// risk covers the truth within 2 standard errors in at least 18 of 20 studies; and with no effect
// (the null studies written as the converter would write them) the share of likelihood-ratio
// p-values below 0.05 lies between 0.02 and 0.09. The sizes here are
// quick ones; PARLIX_MFGI_FULL_SIZE=1 in the environment runs the sizes that
// docs/maternal-fetal-incompatibility.md reports (500 trios a study, 200 null studies).
// Bad input: one row per fault, a clear message, exit status 1 (a warning only for unused
// elements of MFG_PAR), every input file unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string converter = "/usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py' ";

bool full_size() {
  const char* v = std::getenv("PARLIX_MFGI_FULL_SIZE");
  return v != nullptr && std::string(v) == "1";
}

// Copies of allele 2 in a parent, and the child's two alleles (maternal, paternal: 0 = allele 1).
struct Trio {
  int mother = 0, father = 0;
  int from_mother = 0, from_father = 0;
  bool male = false;
  int child() const { return from_mother + from_father; }
};

// Trios at a locus with frequency q of allele 2, drawn with probability proportional to their
// probability under random transmission times the model-1 weight: exp(log_rr_male) for a male
// child carrying allele 2 of a mother without it, exp(log_rr_female) for a child of another sex.
std::vector<Trio> simulate_trios(std::mt19937_64& rng, int n, double q, double log_rr_male, double log_rr_female) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double largest = std::max({1.0, std::exp(log_rr_male), std::exp(log_rr_female)});
  auto parent = [&] { return (u(rng) < q) + (u(rng) < q); };
  auto transmit = [&](int copies) { return copies == 2 || (copies == 1 && u(rng) < 0.5) ? 1 : 0; };
  std::vector<Trio> out;
  while (static_cast<int>(out.size()) < n) {
    Trio t;
    t.mother = parent();
    t.father = parent();
    t.from_mother = transmit(t.mother);
    t.from_father = transmit(t.father);
    t.male = u(rng) < 0.5;
    double w = 1.0;
    if (t.mother == 0 && t.child() > 0) w = std::exp(t.male ? log_rr_male : log_rr_female);
    if (u(rng) < w / largest) out.push_back(t);
  }
  return out;
}

// The trios as a PLINK binary study `stem`.bed/.bim/.fam of one SNP (A the first allele, G the
// second); parents are controls, children cases.
void write_plink_study(const fs::path& dir, const std::string& stem, const std::vector<Trio>& trios) {
  std::ofstream fam(dir / (stem + ".fam"));
  std::vector<int> codes;  // copies of allele 2, person by person in .fam order
  for (std::size_t i = 0; i < trios.size(); ++i) {
    const std::string f = "T" + std::to_string(i + 1);
    const Trio& t = trios[i];
    fam << f << " fa 0 0 1 1\n" << f << " mo 0 0 2 1\n" << f << " ch fa mo " << (t.male ? 1 : 2) << " 2\n";
    codes.insert(codes.end(), {t.father, t.mother, t.child()});
  }
  std::ofstream(dir / (stem + ".bim")) << "1 rs7 0 1000 A G\n";
  std::string bed = {'\x6C', '\x1B', '\x01'};
  unsigned char byte = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int bits = codes[i] == 0 ? 0 : codes[i] == 1 ? 2 : 3;  // 00, 10 (het), 11
    byte |= static_cast<unsigned char>(bits << (2 * (i % 4)));
    if (i % 4 == 3 || i + 1 == codes.size()) {
      bed.push_back(static_cast<char>(byte));
      byte = 0;
    }
  }
  std::ofstream(dir / (stem + ".bed"), std::ios::binary) << bed;
}

struct Fit {
  std::map<int, std::pair<double, double>> estimate;  // element -> (estimate, standard error)
  double pvalue = -1.0;
};

// The estimates table and the test of a summary file.
Fit read_fit(const std::string& summary) {
  Fit fit;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 6 && w[0].rfind("MFG_PAR(", 0) == 0)
      fit.estimate[std::stoi(w[0].substr(8))] = {std::stod(w[1]), std::stod(w[2])};
    if (w.size() >= 3 && w[w.size() - 3] == "P-VALUE") fit.pvalue = std::stod(w.back());
  }
  return fit;
}

// The trios as the definition and pedigree files the converter writes (alleles A and G, the
// factor STATUS), written directly.
void write_study(const fs::path& dir, const std::vector<Trio>& trios) {
  std::ofstream(dir / "study.def") << "M1 1 2 0\nA\nG\n[FACTORS]\nSTATUS 2\nCONTROL\nCASE\n";
  std::ofstream ped(dir / "study.ped");
  const char* genotype[] = {"A/A", "A/G", "G/G"};
  for (std::size_t i = 0; i < trios.size(); ++i) {
    const Trio& t = trios[i];
    const std::string f = "T" + std::to_string(i + 1);
    ped << f << " fa . . M . " << genotype[t.father] << " CONTROL\n"
        << f << " mo . . F . " << genotype[t.mother] << " CONTROL\n"
        << f << " ch fa mo " << (t.male ? "M" : "F") << " . " << genotype[t.child()] << " CASE\n";
  }
}

// Runs option 26, model 1, on the trios: converted from a PLINK study with --loci, or written
// directly.
enum class Files { converted, direct };
Fit run_trios(const fs::path& dir, const std::vector<Trio>& trios, Files files) {
  if (files == Files::converted) {
    write_plink_study(dir, "trios", trios);
    EXPECT_EQ(run_in_folder(dir, converter + "trios study --loci --overwrite"), 0) << slurp(dir / "peers.log");
  } else {
    write_study(dir, trios);
  }
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "OPTION = 26\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = study.def\n"
                                        "PEDIGREE_FILE = study.ped\nAFFECTED_LOCUS_OR_FACTOR = STATUS\n"
                                        "AFFECTED_DESIGNATOR = CASE\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n");
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  return read_fit(slurp(dir / "run.sum"));
}

const std::string trio_def = "M1  1  2  0\n1  0.7\n2  0.3\n[FACTORS]\nSTATUS 0\n";
// A mother without allele 2 and her affected son who carries it: the cell of MFG_PAR(1) in model 1.
const std::string trio_ped = "F1 fa . . M . 1/2 1\nF1 mo . . F . 1/1 1\nF1 ch fa mo M . 1/2 2\n";
const std::string trio_run =
    "OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
    "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = 2\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n";

struct BadInput {
  std::string fault;
  std::string def, ped, keywords;
  int status;
  std::string output;  // a text of the output file
};

}  // namespace

TEST(MaternalFetal, BadInputIsRefusedAndNothingChanges) {
  const std::string families = slurp(std::string(PARLIX_TEST_DATA) + "/maternal_fetal/families.ped");
  const std::vector<BadInput> rows = {
      {"a model outside 1-4", trio_def, trio_ped, "MODEL = 5\n", 1,
       " *** ERROR *** FOR THE MATERNAL-FETAL INCOMPATIBILITY OPTION THE MODEL MUST BE\n 1, 2, 3 OR 4; IT IS 5.\n"
       " PARLIX TERMINATED!\n"},
      // The one locus carries affection status, so no locus is left as a model locus.
      {"no model locus", "DISEASE  1  2  2\nN  0.9\nD  0.1\n1  3\nN/N\nN/D\nD/D\n2  3\nN/N\nN/D\nD/D\n",
       "F1 fa . . M . 1\nF1 mo . . F . 1\nF1 ch fa mo M . 2\n", "AFFECTED_LOCUS_OR_FACTOR = DISEASE\n", 1,
       " *** ERROR *** THE MATERNAL-FETAL INCOMPATIBILITY OPTION NEEDS A MODEL LOCUS (MODEL_LOCI).\n"},
      {"a first model locus of three alleles under a model that reads allele 2",
       "M1  1  3  0\n1  0.5\n2  0.3\n3  0.2\n[FACTORS]\nSTATUS 0\n", trio_ped, "MODEL = 2\n", 1,
       " *** ERROR *** MODEL 2 READS ALLELE 2 OF THE FIRST MODEL LOCUS, M1,\n WHICH MUST HAVE TWO ALLELES; IT HAS 3.\n"},
      {"no affected child with its mother in the study", trio_def,
       "F1 fa . . M . 1/2 1\nF1 mo . . F . 1/1 2\nF1 ch fa mo M . 1/2 1\n", "", 1,
       " *** ERROR *** NO AFFECTED CHILD HAS ITS MOTHER IN THE STUDY:\n"
       " THE MATERNAL-FETAL INCOMPATIBILITY OPTION HAS NOTHING TO TEST.\n"},
      {"starting values that make a pedigree impossible", trio_def, trio_ped, "MFG_PAR = -800\n", 1,
       " *** ERROR *** THE LIKELIHOOD OF PEDIGREE F1 IS ZERO OR NOT FINITE\n AT THE STARTING VALUES OF MFG_PAR.\n"},
      // The one pair that can reach the cell of MFG_PAR(1) falls in it: the likelihood rises for ever.
      {"an element whose likelihood rises without bound", trio_def, trio_ped, "MODEL = 1\n", 0,
       " *** WARNING *** MFG_PAR(1) HAS NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND\n AS IT GROWS"},
      {"an element the model does not use", trio_def, families, "MODEL = 1\nMFG_PAR(5) = 0.5\n", 0,
       " *** WARNING *** MFG_PAR(5) IS NOT 0, BUT MODEL 1 USES ONLY MFG_PAR(1) TO MFG_PAR(2).\n"
       " THE ELEMENT IS NOT USED.\n"},
  };
  for (const BadInput& row : rows) {
    SCOPED_TRACE(row.fault);
    const fs::path dir = test_folder();
    std::ofstream(dir / "study.def") << row.def;
    std::ofstream(dir / "study.ped") << row.ped;
    const BinaryOutcome run = run_control(dir, "run.ctl", trio_run + row.keywords);
    EXPECT_EQ(run.status, row.status) << run.terminal;
    EXPECT_NE(slurp(dir / "run.out").find(row.output), std::string::npos) << slurp(dir / "run.out");
    EXPECT_EQ(slurp(dir / "study.def"), row.def);
    EXPECT_EQ(slurp(dir / "study.ped"), row.ped);
    EXPECT_EQ(slurp(dir / "run.ctl"), trio_run + row.keywords);
    if (row.status == 0) {
      EXPECT_NE(slurp(dir / "run.sum").find(" MFG_PAR(1)"), std::string::npos);
    }
    fs::remove_all(dir);
  }
}

TEST(MaternalFetal, RecoversTheRelativeRiskOfConvertedTrios) {
  const fs::path dir = test_folder();
  std::mt19937_64 rng(20261216);
  const double truth = std::log(3.0);
  const int trios = full_size() ? 500 : 100;
  int covered = 0;
  for (int study = 0; study < 20; ++study) {
    const Fit fit = run_trios(dir, simulate_trios(rng, trios, 0.3, 0.0, truth), Files::converted);
    ASSERT_EQ(fit.estimate.count(2), 1u) << slurp(dir / "run.sum");
    const auto [estimate, se] = fit.estimate.at(2);
    if (std::abs(estimate - truth) <= 2.0 * se) ++covered;
  }
  EXPECT_GE(covered, 18);
  std::cout << "covered within 2 SE: " << covered << " of 20 studies of " << trios << " trios\n";
  fs::remove_all(dir);
}

TEST(MaternalFetal, NullLikelihoodRatioTestHoldsItsLevel) {
  const fs::path dir = test_folder();
  std::mt19937_64 rng(7031);
  const int studies = full_size() ? 200 : 100;
  const int trios = full_size() ? 500 : 50;
  int below = 0;
  for (int study = 0; study < studies; ++study) {
    const Fit fit = run_trios(dir, simulate_trios(rng, trios, 0.3, 0.0, 0.0), Files::direct);
    // A small study may leave no pair in the weighted cells: nothing is estimated or tested.
    if (fit.pvalue < 0.0) {
      ASSERT_NE(slurp(dir / "run.sum").find(" NO ELEMENT IS ESTIMATED: THERE IS NOTHING TO TEST."), std::string::npos)
          << slurp(dir / "run.sum");
      continue;
    }
    if (fit.pvalue < 0.05) ++below;
  }
  const double share = static_cast<double>(below) / studies;
  std::cout << "share of p below 0.05: " << share << " over " << studies << " studies of " << trios << " trios\n";
  EXPECT_GE(share, 0.02);
  EXPECT_LE(share, 0.09);
  fs::remove_all(dir);
}
