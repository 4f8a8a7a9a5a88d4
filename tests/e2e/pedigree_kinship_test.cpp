// Option 10 without SNP files, run whole through the parlix binary.
// - Model 1 on the relationship pedigrees of tests/data/kinship/pedigrees.txt, written as a
//   pedigree file and read by the pedigree reader, autosomal and X-linked: every printed kinship
//   and average inbreeding against the exact values of tests/peers/kinship_reference.py
//   (tests/data/kinship/expected.txt) and the textbook values of the common relationships.
// - Models 2 and 3 on tests/data/pedigree_kinship/halfsibs.*: 21 fully informative markers on
//   one chromosome, a half-sib pair given as full sibs (HS), true full sibs (FS) and an untyped
//   pedigree of 6 adjusted meioses (BIG) left out under MAXIMUM_ADJUSTED_MEIOSES = 5. The local
//   kinships of the sib pairs are known exactly at the markers from the genotypes; the model-3
//   summary file is golden (regenerate with PARLIX_UPDATE_GOLDEN=1
//   build/debug/tests/parlix_e2e_tests --source pedigree_kinship_test and review the difference).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string kinship_data = std::string(PARLIX_TEST_DATA) + "/kinship/";
const std::string halfsib_data = std::string(PARLIX_TEST_DATA) + "/pedigree_kinship/";

double fraction(const std::string& text) {
  const std::size_t slash = text.find('/');
  return slash == std::string::npos ? std::stod(text) : std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

using PairKey = std::tuple<std::string, std::string, std::string>;  // pedigree, person, person

struct ReferencePedigrees {
  std::map<PairKey, double> kinship[2];  // autosomal, X-linked; both orders of each pair
  std::vector<std::string> order;        // pedigree names
  std::map<std::string, std::vector<std::pair<std::string, bool>>> members;  // (name, female)
};

// The pedigrees of pedigrees.txt as a pedigree file with the markers M1 (autosomal) and MX
// (X-linked), untyped, and the reference kinships.
ReferencePedigrees write_relationship_study(const fs::path& dir) {
  ReferencePedigrees ref;
  std::ofstream ped(dir / "study.ped");
  for_each_keyed_line(kinship_data + "pedigrees.txt", [&](const std::string& pedigree, std::istringstream& f) {
    std::string name, father, mother, sex, twin;
    f >> name >> father >> mother >> sex >> twin;
    auto missing = [](const std::string& s) { return s == "0" || s == "-" ? std::string(".") : s; };
    ped << pedigree << ' ' << name << ' ' << missing(father) << ' ' << missing(mother) << ' ' << sex << ' '
        << missing(twin) << " . .\n";
    if (ref.members.find(pedigree) == ref.members.end()) ref.order.push_back(pedigree);
    ref.members[pedigree].emplace_back(name, sex == "F");
  });
  std::ofstream(dir / "study.def") << "M1 1 2 0\n1 0.5\n2 0.5\nMX X 2 0\n1 0.5\n2 0.5\n";
  for_each_keyed_line(kinship_data + "expected.txt", [&](const std::string& pedigree, std::istringstream& f) {
    int x = 0;
    std::string a, b, k;
    f >> x >> a >> b >> k;
    if (ref.members.find(pedigree) == ref.members.end()) return;  // the random pedigree is not written
    ref.kinship[x][{pedigree, a, b}] = fraction(k);
    ref.kinship[x][{pedigree, b, a}] = fraction(k);
  });
  return ref;
}

std::string control(const std::string& stem, int model, const std::string& extra) {
  return "OPTION = 10\nMODEL = " + std::to_string(model) + "\nOUTPUT_FILE = " + stem + ".out\nSUMMARY_FILE = " + stem +
         ".sum\n" + extra;
}

// The printed average inbreeding of each pedigree ("PEDIGREE <name> HAS AVERAGE [FEMALE]
// INBREEDING COEFFICIENT <value>.").
std::map<std::string, double> inbreeding_lines(const std::string& summary, bool xlinked) {
  std::map<std::string, double> out;
  const std::string tail = xlinked ? " HAS AVERAGE FEMALE INBREEDING COEFFICIENT" : " HAS AVERAGE INBREEDING COEFFICIENT";
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(tail);
    if (line.rfind(" PEDIGREE ", 0) != 0 || at == std::string::npos) continue;
    out[line.substr(10, at - 10)] = std::stod(line.substr(at + tail.size()));
  }
  return out;
}

// The two persons of a row in alphabetical order, joined by "-".
std::string pair_of(const std::string& a, const std::string& b) { return a < b ? a + "-" + b : b + "-" + a; }

class PedigreeKinship : public ScratchFolderTest {
 protected:
  // Runs the model on the half-sib study, its files copied into the scratch folder where they are
  // not there yet.
  BinaryOutcome run_halfsibs(const std::string& stem, int model,
                             const std::string& extra = "MAXIMUM_ADJUSTED_MEIOSES = 5\n") {
    for (const char* file : {"halfsibs.def", "halfsibs.ped", "halfsibs.map"})
      if (!fs::exists(dir / file)) copy_files(halfsib_data, dir, {file});
    return run_control(
        dir, stem + ".ctl",
        control(stem, model, "LOCUS_FILE = halfsibs.def\nPEDIGREE_FILE = halfsibs.ped\nMAP_FILE = halfsibs.map\n" + extra));
  }
};

}  // namespace

// Every printed kinship and average inbreeding equals the exact reference at print precision, for
// autosomal and X-linked inheritance; the common relationships print their textbook values. A
// pedigree without females has no inbreeding line under X-linked inheritance.
TEST_F(PedigreeKinship, Model1PrintsTheExactKinshipsAndInbreeding) {
  const ReferencePedigrees ref = write_relationship_study(dir);
  const struct {
    const char* pedigree;
    const char* a;
    const char* b;
    double autosomal;
    double xlinked;
    const char* relationship;
  } textbook[] = {
      {"FAM", "C1", "GF", 0.25, 0.0, "father-son"},         {"XF", "D1", "FA", 0.25, 0.5, "father-daughter"},
      {"XF", "S1", "MO", 0.25, 0.5, "mother-son"},          {"XF", "D1", "MO", 0.25, 0.25, "mother-daughter"},
      {"XF", "S2", "S1", 0.25, 0.5, "brothers"},            {"XF", "D2", "D1", 0.25, 0.375, "sisters"},
      {"XF", "D1", "S1", 0.25, 0.25, "brother-sister"},     {"FAM", "H", "C1", 0.125, 0.0, "half brothers"},
      {"FAM", "G1", "GF", 0.125, 0.0, "grandparent"},       {"FAM", "G2", "C1", 0.125, 0.25, "avuncular"},
      {"FAM", "G2", "G1", 0.0625, 0.125, "first cousins"},    {"DFC", "Y", "X", 0.125, 0.1875, "double first cousins"},
      {"INB", "Z", "Z", 0.625, 1.0, "child of full sibs"},  {"FC", "Z", "Z", 0.53125, 0.5, "child of first cousins"},
      {"ONE", "SOLO", "SOLO", 0.5, 1.0, "male founder"},    {"FAM", "U", "U", 0.5, 0.5, "female founder"},
  };
  for (const int x : {0, 1}) {
    SCOPED_TRACE(x == 1 ? "X-linked" : "autosomal");
    const std::string stem = x == 1 ? "xlinked" : "autosomal";
    const BinaryOutcome outcome = run_control(
        dir, stem + ".ctl",
        control(stem, 1, "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nMODEL_LOCI = " + std::string(x ? "MX" : "M1") +
                             "\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp(dir / (stem + ".out"));
    EXPECT_NE(slurp(dir / (stem + ".out")).find(" THE SUMMARY FILE CONTAINS THE PEDIGREE-BASED GLOBAL KINSHIP COEFFICIENTS."),
              std::string::npos);
    const std::string summary = slurp(dir / (stem + ".sum"));
    std::map<PairKey, double> printed;
    std::size_t rows = 0;
    for (const std::vector<std::string>& w : table_rows(summary, 5)) {
      const PairKey key{w[1], w[2], w[3]};
      const auto it = ref.kinship[x].find(key);
      ASSERT_NE(it, ref.kinship[x].end()) << w[1] << " " << w[2] << " " << w[3];
      EXPECT_NEAR(std::stod(w[4]), it->second, 0.5e-5) << w[1] << " " << w[2] << "-" << w[3];
      printed[key] = printed[{w[1], w[3], w[2]}] = std::stod(w[4]);
      ++rows;
    }
    std::size_t expected_rows = 0;
    for (const auto& [name, members] : ref.members) expected_rows += members.size() * (members.size() + 1) / 2;
    EXPECT_EQ(rows, expected_rows);
    for (const auto& t : textbook) {
      const PairKey key{t.pedigree, t.a, t.b};
      EXPECT_DOUBLE_EQ(printed[key], x ? t.xlinked : t.autosomal) << t.relationship;
    }

    const std::map<std::string, double> inbreeding = inbreeding_lines(summary, x == 1);
    for (const std::string& pedigree : ref.order) {
      double sum = 0.0;
      int counted = 0;
      for (const auto& [name, female] : ref.members.at(pedigree)) {
        if (x == 1 && !female) continue;
        sum += 2.0 * ref.kinship[x].at({pedigree, name, name}) - 1.0;
        ++counted;
      }
      const auto it = inbreeding.find(pedigree);
      if (counted == 0) {
        EXPECT_EQ(it, inbreeding.end()) << pedigree << " has no female";
        continue;
      }
      ASSERT_NE(it, inbreeding.end()) << pedigree;
      EXPECT_NEAR(it->second, sum / counted, 0.5e-5) << pedigree;
    }
  }
}

// Model 2: at every marker the sib pairs print the kinship their genotypes fix (HS1-HS2 1/4 while
// they share their father's allele, 0 beyond; S1-S2 1/2, 1/4, 0 as they share two, one, no
// allele); the pedigree above the meiosis limit is left out and listed by the skip report; the
// output file lists the 21 points with their positions.
TEST_F(PedigreeKinship, Model2LocalKinshipsOfTheSibPairs) {
  const BinaryOutcome outcome = run_halfsibs("local", 2);
  const std::string output = slurp(dir / "local.out");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << output;
  const std::vector<std::vector<std::string>> rows = table_rows(slurp(dir / "local.sum"), 6);
  EXPECT_EQ(rows.size(), 21u * 20u);
  int checked = 0;
  for (const std::vector<std::string>& w : rows) {
    EXPECT_NE(w[2], "BIG");
    const int point = std::stoi(w[0]);
    const std::string pair = pair_of(w[3], w[4]);
    if (pair == "HS1-HS2") {
      EXPECT_EQ(w[5], point <= 11 ? "0.25000" : "0.00000") << "point " << point;
      ++checked;
    } else if (pair == "S1-S2") {
      EXPECT_EQ(w[5], point <= 4 ? "0.50000" : point <= 13 ? "0.25000" : "0.00000") << "point " << point;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 42);
  EXPECT_NE(output.find("\n *** WARNING *** THE FOLLOWING PEDIGREES WERE TOO COMPLEX FOR ANALYSIS:\n"
                        "\n PEDIGREE  PEDIGREE  ADJUSTED\n  NUMBER     NAME    MEIOSES\n \n     3        BIG        6"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("    1      H01              1           0.0000\n"), std::string::npos) << output;
  EXPECT_NE(output.find("   21      H21              1         100.0000\n"), std::string::npos) << output;
}

// Model 3: the half sibs given as full sibs head all three rankings, the true full sibs follow;
// the summary file is golden.
TEST_F(PedigreeKinship, Model3RanksTheMisgivenHalfSibsFirst) {
  const BinaryOutcome outcome = run_halfsibs("deviant", 3);
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << slurp(dir / "deviant.out");
  const std::string summary = slurp(dir / "deviant.sum");
  const std::vector<std::vector<std::string>> rows = table_rows(summary, 5);
  ASSERT_EQ(rows.size(), 3u * 20u);
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(rows[20 * s][1] + " " + pair_of(rows[20 * s][2], rows[20 * s][3]), "HS HS1-HS2") << "statistic " << s + 1;
    EXPECT_EQ(rows[20 * s + 1][1] + " " + pair_of(rows[20 * s + 1][2], rows[20 * s + 1][3]), "FS S1-S2");
  }
  expect_golden(summary, halfsib_data + "deviant.sum");
}

// Model loci without allele frequencies have them estimated by gene counting before the local
// kinships, which are then those of the given frequencies at the fully informative markers.
TEST_F(PedigreeKinship, Model2EstimatesUnknownAlleleFrequenciesFirst) {
  {
    std::ifstream in(halfsib_data + "halfsibs.def");
    std::ofstream out(dir / "halfsibs.def");
    // An allele line "a 0.25" loses its frequency.
    for (std::string line; std::getline(in, line);) out << (line.substr(1) == " 0.25" ? line.substr(0, 1) : line) << '\n';
  }
  const BinaryOutcome outcome = run_halfsibs("local", 2, "");
  const std::string output = slurp(dir / "local.out");
  ASSERT_EQ(outcome.status, 0) << outcome.terminal << output;
  EXPECT_NE(output.find(" GENE COUNTING ESTIMATES OF UNKNOWN ALLELE FREQUENCIES:"), std::string::npos);
  EXPECT_EQ(output.find("LIKELIHOOD ZERO"), std::string::npos);
  int checked = 0;
  for (const std::vector<std::string>& w : table_rows(slurp(dir / "local.sum"), 6)) {
    if (pair_of(w[3], w[4]) != "HS1-HS2") continue;
    EXPECT_EQ(w[5], std::stoi(w[0]) <= 11 ? "0.25000" : "0.00000") << "point " << w[0];
    ++checked;
  }
  EXPECT_EQ(checked, 21);
}
