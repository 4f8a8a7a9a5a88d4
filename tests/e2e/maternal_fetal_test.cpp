// Option 26 run whole through the binary, on small studies only (the large ones, with the recovery
// and the calibration of the test, are in bench/maternal_fetal_trios.sh and
// bench/maternal_fetal_calibration.sh). Case-parent trios simulated here with a fixed seed (each
// trio drawn with probability proportional to its probability under random transmission, parents
// by Hardy-Weinberg, times the model-1 weight, by rejection sampling) are written as a PLINK study
// and converted with tools/plink_to_parlix.py --loci, with no hand edit, and give scipy's fit.
// Bad input: one row per fault, a clear message, exit status 1 (a warning only for unused
// elements of MFG_PAR and for starting values that cannot be evaluated), every input file
// unchanged.
// The shapes of the likelihood: on the small studies of tests/data/maternal_fetal the summary file
// matches tests/peers/maternal_fetal_reference.py, an independent implementation of the likelihood
// (tests/data/maternal_fetal/reference.txt): finite estimates and standard errors, the elements
// that pairs at risk all avoid, ridges on which several elements run off together (every one of
// them named), one on which a frequency falls to 0, a valley of maxima, a likelihood the data do
// not inform, an X-linked locus, an allele of frequency 0, the reference held at 0 from any
// start, and a search stopped before it converged; and the maxima with a linked marker and without
// it. Far starts reach scipy's maximum of tests/tools/mfgi_trios.py's likelihood. Small studies
// of nuclear families (tests/data/maternal_fetal/r*.ped, e1c.ped, bi_plus.def, tri.def) give what
// tests/tools/mfgi_families.py, scipy maximising the documented likelihood of small pedigrees,
// gives: the numbers below are its output, by the command named at each. The frequencies a row of
// an element that runs off names are those that tests/peers/maternal_fetal_profiles.py, an
// independent profile of the likelihood at loci of any number of alleles, shows falling to 0, on
// twotrios3 and on a seeded set of small studies. No number of a summary file is a negative zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "probability/prob_dists.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string converter = "/usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py' ";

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

// A case of tests/data/maternal_fetal/reference.txt: per element its words after "element k"
// ("estimate v se s", "no_finite_estimate grows ...", "no_unique_estimate v", "held", "reference",
// "flat"), those of an estimated frequency of allele 2, the maximum, the likelihood at 0 (maximised
// over an estimated frequency) and the test.
struct Reference {
  std::map<int, std::vector<std::string>> element;
  std::vector<std::string> frequency;
  double supremum = 0.0;
  double null_loglikelihood = 0.0;
  double statistic = -1.0;
  int degrees_of_freedom = 0;
};

std::map<std::string, Reference> read_references() {
  std::map<std::string, Reference> out;
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/maternal_fetal/reference.txt");
  std::string name;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() >= 6 && w[0] == "case") {
      name = w[1];
      out[name].null_loglikelihood = std::stod(w[5]);
    }
    if (w.size() >= 3 && w[0] == "element") out[name].element[std::stoi(w[1])] = {w.begin() + 2, w.end()};
    if (w.size() >= 3 && w[0] == "frequency") out[name].frequency = {w.begin() + 2, w.end()};
    if (w.size() == 2 && w[0] == "supremum") out[name].supremum = std::stod(w[1]);
    if (w.size() >= 4 && w[0] == "test") {
      out[name].statistic = std::stod(w[1]);
      out[name].degrees_of_freedom = std::stoi(w[3]);
    }
  }
  return out;
}

// The row of element k in the estimates table of a summary file, with the line after it.
std::string element_rows(const std::string& summary, int k) {
  const std::string name = " MFG_PAR(" + std::to_string(k) + ")";
  const std::size_t at = summary.find("\n" + name + " ", summary.find(" ELEMENT  "));
  if (at == std::string::npos) return "";
  std::size_t end = summary.find('\n', at + 1);
  end = summary.find('\n', end + 1);
  return summary.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The number after `label` on its line of the summary file; NaN when the label is missing.
double number_after(const std::string& summary, const std::string& label) {
  const std::size_t at = summary.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::stod(summary.substr(at + label.size()));
}

// Whether a text holds a number printed as a negative zero: "-0.000000", "-.00", "-0.0000E+00".
bool holds_negative_zero(const std::string& text) {
  static const std::regex negative_zero(R"(-0?\.0+(E[-+]?[0-9]+)?(?![0-9]))");
  return std::regex_search(text, negative_zero);
}

// A summary file whose elements all have estimates agrees with the reference case: estimates to
// 1e-5, standard errors to 0.01%, the maximised log-likelihood and the one at 0 to 1e-6.
void expect_fit_of(const std::string& summary, const Reference& want) {
  const Fit fit = read_fit(summary);
  EXPECT_EQ(fit.estimate.size(), want.element.size()) << summary;
  for (const auto& [k, w] : want.element) {
    SCOPED_TRACE("MFG_PAR(" + std::to_string(k) + ")");
    ASSERT_EQ(w[0], "estimate");
    ASSERT_EQ(fit.estimate.count(k), 1u) << summary;
    EXPECT_NEAR(fit.estimate.at(k).first, std::stod(w[1]), 1e-5);
    EXPECT_NEAR(fit.estimate.at(k).second, std::stod(w[3]), 1e-4 * std::stod(w[3]));
  }
  EXPECT_NEAR(number_after(summary, " MAXIMISED LOG-LIKELIHOOD:"), want.supremum, 1e-6) << summary;
  EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:"), want.null_loglikelihood, 1e-6);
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
  std::string output;               // a text of the output file (or of the terminal)
  std::string control = trio_run;   // the control file before `keywords`
};

// The control file of trio_run without affection status.
const std::string trio_run_unaffected =
    "OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
    "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n";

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
      // A start that cannot be evaluated is skipped: the search starts from 0.
      {"starting values that make a pedigree impossible", trio_def, trio_ped, "MFG_PAR = -800\n", 0,
       " *** WARNING *** THE LIKELIHOOD OF PEDIGREE F1 IS ZERO OR NOT FINITE AT THE STARTING VALUES\n"
       " OF MFG_PAR: THE SEARCH STARTS FROM 0 INSTEAD.\n"},
      // A frequency of 0 in one population only: a 1/2 child of untyped parents of that population.
      {"a definition-file frequency of 0 in the population of the founders of a carrier",
       "M1  1  2  0\n1  1.0  0.7\n2  0.0  0.3\n[FACTORS]\nSTATUS 0\nPOP 2\nP1\nP2\n",
       "F1 fa . . M . . 1 P1\nF1 mo . . F . . 1 P1\nF1 ch fa mo M . 1/2 2 P1\n"
       "F2 fa . . M . 1/2 1 P2\nF2 mo . . F . 1/1 1 P2\nF2 ch fa mo M . 1/2 2 P2\n",
       "POPULATION_FACTOR = POP\n", 1,
       " *** ERROR *** THE FREQUENCY OF ALLELE 2 OF LOCUS M1 IS 0 IN POPULATION P1 IN THE DEFINITION FILE,\n"
       " BUT PERSON ch OF PEDIGREE F1 CARRIES IT, SO A FOUNDER MUST: THE PEDIGREE IS IMPOSSIBLE.\n"},
      {"a definition-file frequency of 0 in the population of a founder who carries it",
       "M1  1  2  0\n1  1.0  0.7\n2  0.0  0.3\n[FACTORS]\nSTATUS 0\nPOP 2\nP1\nP2\n",
       "F1 fa . . M . 1/2 1 P1\nF1 mo . . F . 1/1 1 P1\nF1 ch fa mo M . 1/2 2 P1\n", "POPULATION_FACTOR = POP\n", 1,
       " *** ERROR *** THE FREQUENCY OF ALLELE 2 OF LOCUS M1 IS 0 IN POPULATION P1 IN THE DEFINITION FILE,\n"
       " BUT PERSON fa OF PEDIGREE F1, A FOUNDER, CARRIES IT: THE PEDIGREE IS IMPOSSIBLE.\n"},
      // The data are the cause, not MFG_PAR: the message names the frequency.
      {"a definition-file frequency of 0 for an allele a founder carries",
       "M1  1  2  0\n1  1.0\n2  0.0\n[FACTORS]\nSTATUS 0\n", trio_ped, "", 1,
       " *** ERROR *** THE FREQUENCY OF ALLELE 2 OF LOCUS M1 IS 0 IN THE DEFINITION FILE,\n"
       " BUT PERSON fa OF PEDIGREE F1, A FOUNDER, CARRIES IT: THE PEDIGREE IS IMPOSSIBLE.\n"},
      // The one pair that can reach the cell of MFG_PAR(1) falls in it: the likelihood rises for ever.
      {"an element whose likelihood rises without bound", trio_def, trio_ped, "MODEL = 1\n", 0,
       " *** WARNING *** MFG_PAR(1) HAS NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND\n AS IT GROWS"},
      {"an element the model does not use", trio_def, families, "MODEL = 1\nMFG_PAR(5) = 0.5\n", 0,
       " *** WARNING *** MFG_PAR(5) IS NOT 0, BUT MODEL 1 USES ONLY MFG_PAR(1) TO MFG_PAR(2).\n"
       " THE ELEMENT IS NOT USED.\n"},
      // Nobody typed carries it, but a child of untyped parents does: a founder must.
      {"a definition-file frequency of 0 for an allele a child of untyped parents carries",
       "M1  1  2  0\n1  1.0\n2  0.0\n[FACTORS]\nSTATUS 0\n",
       "F1 fa . . M . . 1\nF1 mo . . F . . 1\nF1 ch fa mo M . 1/2 2\n", "", 1,
       " *** ERROR *** THE FREQUENCY OF ALLELE 2 OF LOCUS M1 IS 0 IN THE DEFINITION FILE,\n"
       " BUT PERSON ch OF PEDIGREE F1 CARRIES IT, SO A FOUNDER MUST: THE PEDIGREE IS IMPOSSIBLE.\n"},
      {"no affection status", trio_def, trio_ped, "MODEL = 1\n", 1,
       " *** ERROR *** THE MATERNAL-FETAL INCOMPATIBILITY OPTION NEEDS AFFECTION STATUS:\n"
       " NAME IT WITH AFFECTED_LOCUS_OR_FACTOR (OR SET ALL_AFFECTED).\n",
       trio_run_unaffected},
      // Everybody affected stands for the affection status.
      {"everybody affected", trio_def, trio_ped, "ALL_AFFECTED = YES\n", 0, " *** WARNING *** MFG_PAR(1) HAS NO FINITE",
       trio_run_unaffected},
      {"eight values of MFG_PAR", trio_def, trio_ped, "MFG_PAR = 1, 2, 3, 4, 5, 6, 7, 8\n", 1,
       " THE KEYWORD MFG_PAR HOLDS 7 VALUES; 8 ARE GIVEN.\n"},
      {"genotypes that break Mendel's rules", trio_def, "F1 fa . . M . 1/2 1\nF1 mo . . F . 1/1 1\nF1 ch fa mo M . 2/2 2\n",
       "", 1, " *** ERROR *** THE GENOTYPES OF PEDIGREE F1 ARE INCONSISTENT AT LOCUS M1.\n"},
  };
  for (const BadInput& row : rows) {
    SCOPED_TRACE(row.fault);
    const fs::path dir = test_folder();
    std::ofstream(dir / "study.def") << row.def;
    std::ofstream(dir / "study.ped") << row.ped;
    const BinaryOutcome run = run_control(dir, "run.ctl", row.control + row.keywords);
    EXPECT_EQ(run.status, row.status) << run.terminal;
    const std::string said = slurp(dir / "run.out") + run.terminal;
    EXPECT_NE(said.find(row.output), std::string::npos) << said;
    // One message per cause: no line of the peeling engine before the option's own.
    EXPECT_EQ(slurp(dir / "run.out").find(" *** ERROR *** IN "), std::string::npos) << slurp(dir / "run.out");
    EXPECT_EQ(slurp(dir / "study.def"), row.def);
    EXPECT_EQ(slurp(dir / "study.ped"), row.ped);
    EXPECT_EQ(slurp(dir / "run.ctl"), row.control + row.keywords);
    if (row.status == 0) {
      EXPECT_NE(slurp(dir / "run.sum").find(" MFG_PAR(1)"), std::string::npos);
    }
    fs::remove_all(dir);
  }
}

// Model loci after one that is not linked to the locus before it are left out of the peeling,
// with a note; a linked marker counts. On the nuclear families of
// tests/data/maternal_fetal/linked_families.ped, whose mothers are untyped at the tested marker M1
// and typed at M2, 5 cM away: with the map file and MODEL_LOCI = M1, M2 the fit equals that of the
// independent two-locus likelihood of tests/peers/maternal_fetal_reference.py, whose estimates
// differ from the one-locus ones; without the map file M2 and U are left out and the fit equals
// the independent one-locus likelihood, as it does line for line with MODEL_LOCI = M1, and, with
// the map file, with MODEL_LOCI = M1, U, M2 (U, on another chromosome, between them in the list).
TEST(MaternalFetal, ModelLociAfterAnUnlinkedOneAreLeftOutALinkedMarkerCounts) {
  const std::map<std::string, Reference> references = read_references();
  const Reference& linked = references.at("linked_families_model_1_linked");
  const Reference& unlinked = references.at("linked_families_model_1_unlinked");
  ASSERT_GT(std::abs(linked.supremum - unlinked.supremum), 1.0);
  const fs::path dir = test_folder();
  const std::string data = std::string(PARLIX_TEST_DATA) + "/maternal_fetal/linked_families.";
  for (const std::string extension : {"def", "ped", "map"})
    fs::copy_file(data + extension, dir / ("study." + extension), fs::copy_options::overwrite_existing);
  auto run = [&](const std::string& keywords) {
    EXPECT_EQ(run_control(dir, "run.ctl", trio_run + "MODEL = 1\n" + keywords).status, 0) << slurp(dir / "run.out");
    return slurp(dir / "run.sum");
  };
  const std::string none = run("");
  const std::string alone = run("MODEL_LOCI = M1\n");
  const std::string both = run("MAP_FILE = study.map\nMODEL_LOCI = M1, M2\n");
  const std::string between = run("MAP_FILE = study.map\nMODEL_LOCI = M1, U, M2\n");

  const std::string note =
      " NOTE: MODEL LOCUS M2 IS NOT LINKED TO M1, THE LOCUS BEFORE IT IN MODEL_LOCI\n"
      " (NO MAP FILE, ANOTHER CHROMOSOME OR FREE RECOMBINATION BETWEEN THEM):\n"
      " THE PEELING TAKES THE LOCI IN THE ORDER OF THE LIST, SO MODEL LOCI M2 TO U (2 LOCI)\n"
      " CANNOT INFORM THE TESTED LOCUS M1 AND ARE LEFT OUT OF THE PEELING.\n\n";
  const std::size_t at = none.find(note);
  ASSERT_NE(at, std::string::npos) << none;
  EXPECT_EQ(none.substr(0, at) + none.substr(at + note.size()), alone);
  EXPECT_NE(between.find(" NOTE: MODEL LOCUS U IS NOT LINKED TO M1, THE LOCUS BEFORE IT IN MODEL_LOCI\n"),
            std::string::npos)
      << between;
  EXPECT_NE(between.find(" THE PEELING TAKES THE LOCI IN THE ORDER OF THE LIST, SO MODEL LOCI U TO M2 (2 LOCI)\n"),
            std::string::npos)
      << between;
  EXPECT_EQ(both.find(" NOTE: MODEL LOCUS"), std::string::npos) << both;
  {
    SCOPED_TRACE("M2 left out");
    expect_fit_of(alone, unlinked);
  }
  {
    SCOPED_TRACE("M2 linked");
    expect_fit_of(both, linked);
  }
  {
    SCOPED_TRACE("U between");
    expect_fit_of(between, unlinked);
  }
  fs::remove_all(dir);
}

namespace {

const std::string trio_tool = "/usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) + "/../tools/";

// The lines of a file that hold a name and then numbers only ("NAME ESTIMATE STANDARD_ERROR",
// "NAME VALUE"), by name.
std::map<std::string, std::vector<double>> named_values(const std::string& text) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    std::vector<double> v;
    for (std::size_t k = 1; k < w.size(); ++k) {
      char* end = nullptr;
      v.push_back(std::strtod(w[k].c_str(), &end));
      if (*end != '\0') v.clear(), k = w.size();
    }
    if (!v.empty()) out[w[0]] = v;
  }
  return out;
}

// Runs a command of the test tools in `dir`; its standard output and error, or the exit status
// when it failed.
std::string tool_output(const fs::path& dir, const std::string& command) {
  fs::remove(dir / "peers.log");
  const int status = run_in_folder(dir, command);
  const std::string output = slurp(dir / "peers.log");
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

// Runs option 26 on study.def and study.ped of `dir` (affection CASE of STATUS) with `keywords`;
// the summary file.
std::string run_study(const fs::path& dir, const std::string& keywords) {
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                                        "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = CASE\n"
                                        "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n" + keywords);
  EXPECT_EQ(run.status, 0) << keywords << slurp(dir / "run.out");
  return slurp(dir / "run.sum");
}

// A summary file agrees with scipy's fit of tests/tools/mfgi_trios.py (its printed lines): the
// estimates to 1e-4 and their standard errors to 0.2%, an estimated frequency (allele G) to 1e-5
// and its standard error to 0.2%, and the maximised and null log-likelihoods to 1e-5, as a maximum
// (no bound).
void expect_scipy_fit(const std::string& summary, const std::string& scipy) {
  const auto reference = named_values(scipy);
  ASSERT_EQ(reference.count("LOGLIKELIHOOD"), 1u) << scipy;
  const Fit fit = read_fit(summary);
  std::size_t elements = 0;
  for (const auto& [name, values] : reference) {
    if (name.rfind("MFG_PAR(", 0) != 0) continue;
    ++elements;
    ASSERT_EQ(fit.estimate.count(std::stoi(name.substr(8))), 1u) << name << "\n" << summary;
    const auto [estimate, se] = fit.estimate.at(std::stoi(name.substr(8)));
    EXPECT_NEAR(estimate, values[0], 1e-4) << name;
    EXPECT_NEAR(se, values[1], 2e-3 * values[1]) << name;
  }
  EXPECT_EQ(fit.estimate.size(), elements) << summary;
  if (reference.count("P") == 1) {
    const auto ours = named_values(summary);
    ASSERT_EQ(ours.count("G"), 1u) << summary;
    EXPECT_NEAR(ours.at("G")[0], reference.at("P")[0], 1e-5);
    EXPECT_NEAR(ours.at("G")[1], reference.at("P")[1], 2e-3 * reference.at("P")[1]);
  }
  EXPECT_NEAR(number_after(summary, " MAXIMISED LOG-LIKELIHOOD:"), reference.at("LOGLIKELIHOOD")[0], 1e-5) << summary;
  EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:"), reference.at("NULL")[0], 1e-5);
}

}  // namespace

// Case-parent trios written as a PLINK study and converted with tools/plink_to_parlix.py --loci
// run with no hand edit (AFFECTED_LOCUS_OR_FACTOR = STATUS, AFFECTED_DESIGNATOR = CASE), and give
// the fit of scipy maximising tests/tools/mfgi_trios.py's likelihood of the same trios (written
// directly). The recovery and calibration of large studies are in
// bench/maternal_fetal_calibration.sh.
TEST(MaternalFetal, ConvertedTriosRunWithoutAnEditAndMatchAnIndependentMaximiser) {
  const fs::path dir = test_folder();
  std::mt19937_64 rng(20261216);
  const std::vector<Trio> trios = simulate_trios(rng, 150, 0.3, 0.0, std::log(3.0));
  run_trios(dir, trios, Files::converted);
  const std::string converted = slurp(dir / "run.sum");
  const fs::path direct = dir / "direct";
  fs::create_directories(direct);
  write_study(direct, trios);
  const std::string scipy =
      tool_output(direct, trio_tool + "mfgi_trios.py' fit study.ped --model 1");
  expect_scipy_fit(converted, scipy);
  fs::remove_all(dir);
}

// Starting values far from the maximum: 40 trios under model 1 (log relative risks -0.5 and 1.2,
// allele-2 frequency 0.3) started from points of the grid {-300, -20, -6, 0, 6, 10, 20, 300}^2,
// its corners and a start from which a search that scaled its score step to the steepest
// parameter crept for 100 iterations and ended below the null, reported as a bound. With the
// frequency estimated and with it given, every start reaches the maximum of scipy maximising
// tests/tools/mfgi_trios.py's own implementation of the likelihood, without a warning; so does a
// start whose own search needs more iterations than MAXIMUM_ITERATIONS allows, since the search
// also runs from the null's maximum.
TEST(MaternalFetal, FarStartsReachTheMaximumOfAnIndependentMaximiser) {
  const fs::path dir = test_folder();
  tool_output(dir, trio_tool + "mfgi_trios.py' simulate . --trios 40 --model 1 --p 0.3 --elements=-0.5,1.2 --seed 1");
  const std::string estimated = slurp(dir / "study.def");
  const std::string given = "M1 1 2 0\nA 0.7\nG 0.3\n[FACTORS]\nSTATUS 2\nCONTROL\nCASE\n";
  for (const std::string& def : {estimated, given}) {
    SCOPED_TRACE(def == given ? "frequency given" : "frequency estimated");
    std::ofstream(dir / "study.def") << def;
    const std::string scipy =
        tool_output(dir, trio_tool + "mfgi_trios.py' fit study.ped --model 1" + (def == given ? " --p 0.3" : ""));
    for (const std::string start : {"-300, -300", "-300, 300", "10, 0", "300, -300", "300, 300"}) {
      SCOPED_TRACE(start);
      const std::string summary = run_study(dir, "MODEL = 1\nMFG_PAR = " + start + "\n");
      expect_scipy_fit(summary, scipy);
      EXPECT_EQ(slurp(dir / "run.out").find("WARNING"), std::string::npos) << slurp(dir / "run.out");
    }
    // The search from the null's maximum converges in 5 iterations, that from 20, 20 alone in 9:
    // with 6 the run still reaches the maximum, from the null's.
    SCOPED_TRACE("20, 20 with MAXIMUM_ITERATIONS = 6");
    const std::string summary = run_study(dir, "MODEL = 1\nMFG_PAR = 20, 20\nMAXIMUM_ITERATIONS = 6\n");
    expect_scipy_fit(summary, scipy);
    EXPECT_EQ(slurp(dir / "run.out").find("WARNING"), std::string::npos) << slurp(dir / "run.out");
  }
  fs::remove_all(dir);
}

// A converted study's definition file has no frequencies: the allele frequencies are estimated
// with the elements in the same likelihood. Estimates, standard errors, the frequency and both
// maximised log-likelihoods equal those of scipy maximising tests/tools/mfgi_trios.py's own
// implementation of the documented trio likelihood, for models 1 to 3.
TEST(MaternalFetal, JointFrequencyFitMatchesAnIndependentMaximiser) {
  const fs::path dir = test_folder();
  struct Case {
    int model;
    std::string elements;
  };
  for (const Case& c : std::vector<Case>{{1, "-0.4,0.7"}, {2, "0.5,-0.3,0.4,0.8"}, {3, "0,0.3,-0.2,0.4,0.6,-0.3,0.5"}}) {
    SCOPED_TRACE(c.model);
    const std::string model = std::to_string(c.model);
    const std::string scipy = tool_output(dir, trio_tool + "mfgi_trios.py' simulate . --trios 200 --p 0.4 --seed 5 --model " +
                                                   model + " --elements=" + c.elements + " && " + trio_tool +
                                                   "mfgi_trios.py' fit study.ped --model " + model);
    expect_scipy_fit(run_study(dir, "MODEL = " + model + "\n"), scipy);
  }
  fs::remove_all(dir);
}

namespace {

struct ShapeCase {
  std::string reference;  // its case in reference.txt
  std::string def, ped;
  int model;
  std::string keywords = "";
  bool converges = true;
};

}  // namespace

TEST(MaternalFetal, ShapesOfTheLikelihoodMatchAnIndependentImplementation) {
  const std::map<std::string, Reference> references = read_references();
  const std::vector<ShapeCase> cases = {
      // Eight daughters of mothers without allele 2 all lack it: MFG_PAR(2) runs to minus infinity
      // and is tested with MFG_PAR(1).
      {"daughters_model_1", "biallelic.def", "daughters.ped", 1},
      {"families_model_1", "biallelic.def", "families.ped", 1},
      // Every pair in the cells of MFG_PAR(3) and MFG_PAR(4): they run off together.
      {"families_model_2", "biallelic.def", "families.ped", 2},
      {"families_model_3", "biallelic.def", "families.ped", 3},
      {"families_model_4", "biallelic.def", "families.ped", 4},
      // Every son in the cell of MFG_PAR(1), which runs off alone; MFG_PAR(2) is finite.
      {"sons_model_1", "biallelic.def", "sons.ped", 1},
      {"valley_model_2", "biallelic.def", "valley.ped", 2},
      {"untyped_model_1", "biallelic.def", "untyped.ped", 1},
      // Nor do they inform the frequencies estimated with the elements.
      {"untyped_model_1", "unknown.def", "untyped.ped", 1},
      {"xtrios_model_1", "xtrios.def", "xtrios.ped", 1},
      {"xtrios_model_2", "xtrios.def", "xtrios.ped", 2},
      {"daughters_model_1", "biallelic.def", "daughters.ped", 1, "MAXIMUM_ITERATIONS = 1\n", false},
      // The reference of models 3 and 4 stays at 0 whatever its start: the same fit as from 0.
      {"families_model_3", "biallelic.def", "families.ped", 3, "MFG_PAR = 6, 6, 6, 6, 6, 6, 6\n"},
      {"families_model_4", "biallelic.def", "families.ped", 4, "MFG_PAR = 6, 6, 6, 6\n"},
      // A third allele of frequency 0: no pair is at risk in model 4's cell 4, which needs it.
      {"absent_model_4", "absent.def", "families.ped", 4},
      // The frequency of allele 2, estimated, falls to 0 as MFG_PAR(3) grows.
      {"untyped_mothers_model_2", "unknown.def", "untyped_mothers.ped", 2},
      // The frequency of allele 1 falls to 0 as MFG_PAR(1) grows, far more slowly than it does.
      {"trios3_model_1", "unknown.def", "trios3.ped", 1},
      {"trios2_model_1", "unknown.def", "trios2.ped", 1},
      // No pair is at risk in cell 4 at a locus of two alleles: MFG_PAR(4) is held.
      {"held_cell_model_4", "held_cell.def", "held_cell.ped", 4},
  };
  const fs::path dir = test_folder();
  const std::string data = std::string(PARLIX_TEST_DATA) + "/maternal_fetal/";
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.reference + (c.converges ? "" : " stopped after one iteration"));
    ASSERT_EQ(references.count(c.reference), 1u);
    const Reference& want = references.at(c.reference);
    fs::copy_file(data + c.def, dir / c.def, fs::copy_options::overwrite_existing);
    fs::copy_file(data + c.ped, dir / c.ped, fs::copy_options::overwrite_existing);
    const BinaryOutcome run = run_control(
        dir, "run.ctl",
        "OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = " + c.def + "\nPEDIGREE_FILE = " + c.ped +
            "\nAFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = 2\nOUTPUT_FILE = run.out\n"
            "SUMMARY_FILE = run.sum\nMODEL = " + std::to_string(c.model) + "\n" + c.keywords);
    ASSERT_EQ(run.status, 0) << slurp(dir / "run.out");
    const std::string summary = slurp(dir / "run.sum");
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(summary.find("Infinity"), std::string::npos) << summary;
    EXPECT_FALSE(holds_negative_zero(summary)) << summary;

    bool runs_off = false;  // an element runs off along a ridge, short of which the search stopped
    for (const auto& [k, w] : want.element) {
      SCOPED_TRACE("MFG_PAR(" + std::to_string(k) + ")");
      const std::string rows = element_rows(summary, k);
      const std::vector<std::string> got = words(rows.substr(0, rows.find('\n')));
      ASSERT_GE(got.size(), 2u) << summary;
      if (w[0] == "estimate" && !c.converges) {
        EXPECT_NE(rows.find("WHERE THE SEARCH STOPPED: NO STANDARD ERROR"), std::string::npos) << rows;
      } else if (w[0] == "estimate") {
        ASSERT_EQ(got.size(), 6u) << rows;
        EXPECT_NEAR(std::stod(got[1]), std::stod(w[1]), 1e-5);
        EXPECT_NEAR(std::stod(got[2]), std::stod(w[3]), 1e-4 * std::stod(w[3]));
      } else if (w[0] == "no_finite_estimate") {
        const bool avoided = rows.find("NONE LIES IN THEM, SO ITS RISK TENDS TO 0") != std::string::npos;
        EXPECT_NE(rows.find("NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND"), std::string::npos) << rows;
        EXPECT_NE(rows.find(w[1] == "grows" ? "AS IT GROWS" : "AS IT FALLS"), std::string::npos) << rows;
        EXPECT_EQ(avoided, w.back() == "cells)") << rows;
        runs_off = runs_off || !avoided;
        EXPECT_NE(output.find(" *** WARNING *** MFG_PAR(" + std::to_string(k) + ") HAS NO FINITE ESTIMATE"),
                  std::string::npos);
        // Every element that runs off with it is named on its second line, and no other; an
        // estimated frequency that falls to 0 on the way too.
        std::set<std::string> named, fellows;
        const std::string second = rows.substr(rows.find('\n') + 1);
        for (std::size_t at = second.find("MFG_PAR("); at != std::string::npos; at = second.find("MFG_PAR(", at + 1))
          named.insert(second.substr(at + 8, 1));
        auto it = std::find(w.begin(), w.end(), "with");
        if (it != w.end()) ++it;
        for (; it != w.end() && it->find_first_of("0123456789") != std::string::npos; ++it)
          fellows.insert(it->substr(it->find_first_of("0123456789"), 1));
        EXPECT_EQ(named, fellows) << rows;
        // "frequency falls": allele 2's falls to 0; "frequency grows": allele 1's.
        const auto frequency = std::find(w.begin(), w.end(), "frequency");
        const bool falls = frequency != w.end() && frequency + 1 != w.end() && frequency[1] == "falls";
        const bool grows = frequency != w.end() && frequency + 1 != w.end() && frequency[1] == "grows";
        EXPECT_EQ(second.find("THE FREQUENCY OF 2 FALLS TO 0") != std::string::npos, falls) << rows;
        EXPECT_EQ(second.find("THE FREQUENCY OF 1 FALLS TO 0") != std::string::npos, grows) << rows;
      } else if (w[0] == "no_unique_estimate") {
        EXPECT_NE(rows.find("NO UNIQUE ESTIMATE: THE LIKELIHOOD IS NEARLY AS HIGH"), std::string::npos) << rows;
      } else if (w[0] == "held") {
        EXPECT_NE(rows.find("HELD AT ITS START: NO PAIR IS AT RISK IN ITS CELLS"), std::string::npos) << rows;
      } else if (w[0] == "reference") {
        EXPECT_NE(rows.find("HELD AT 0 AS THE REFERENCE"), std::string::npos) << rows;
      } else {
        ASSERT_EQ(w[0], "flat");
        EXPECT_NE(rows.find("HELD AT ITS START: THE DATA DO NOT INFORM IT"), std::string::npos) << rows;
      }
    }

    // An estimated frequency of allele 2: its estimate and standard error, or at its bound as the
    // likelihood rises towards it.
    const std::size_t table = summary.find(" ALLELE          ESTIMATE  STANDARD ERROR\n");
    if (!want.frequency.empty() && c.converges) {
      ASSERT_NE(table, std::string::npos) << summary;
      const std::size_t at = summary.find("\n 2 ", table);
      ASSERT_NE(at, std::string::npos) << summary;
      const std::string row = summary.substr(at + 1, summary.find('\n', at + 1) - at - 1);
      const std::vector<std::string> got = words(row);
      if (want.frequency[0] == "estimate") {
        ASSERT_EQ(got.size(), 3u) << row;
        EXPECT_NEAR(std::stod(got[1]), std::stod(want.frequency[1]), 1e-5);
        EXPECT_NEAR(std::stod(got[2]), std::stod(want.frequency[3]), 1e-4 * std::stod(want.frequency[3]));
      } else {
        ASSERT_EQ(want.frequency[0], "no_finite_estimate");
        ASSERT_TRUE(want.frequency[1] == "falls" || want.frequency[1] == "grows");
        EXPECT_EQ(row, std::string(" 2               ") + (want.frequency[1] == "falls" ? "0" : "1") +
                           ".000000   AT ITS BOUND, NO STANDARD ERROR: THE LIKELIHOOD RISES TOWARDS IT");
        runs_off = true;
      }
    }

    if (want.statistic < 0.0) {
      EXPECT_NE(summary.find(" THE DATA DO NOT INFORM THE ELEMENTS"), std::string::npos) << summary;
      if (c.def == "unknown.def") {
        EXPECT_NE(summary.find(" 2               0.500000   HELD AT ITS START: THE DATA DO NOT INFORM IT\n"),
                  std::string::npos)
            << summary;
      }
      EXPECT_EQ(summary.find("CHI-SQUARE"), std::string::npos) << summary;
      continue;
    }
    const std::size_t test = summary.find(" CHI-SQUARE");
    ASSERT_NE(test, std::string::npos) << summary;
    const std::vector<std::string> line = words(summary.substr(test, summary.find('\n', test) - test));
    ASSERT_EQ(line.size(), 11u) << summary;
    const double statistic = std::stod(line[2]);
    EXPECT_EQ(std::stoi(line[7]), want.degrees_of_freedom);
    // The search stops short of a supremum it cannot reach, or of the maximum when it runs out of
    // iterations: the statistic is then a lower bound, and labelled so.
    const bool bound = runs_off || !c.converges;
    EXPECT_EQ(line[1], bound ? ">=" : "=") << summary;
    EXPECT_EQ(summary.find(bound ? " MAXIMISED LOG-LIKELIHOOD" : " LOG-LIKELIHOOD WHERE THE SEARCH STOPPED"),
              std::string::npos)
        << summary;
    if (c.converges) {
      EXPECT_NEAR(statistic, want.statistic, bound ? 1e-5 : 2e-6);
    } else {
      EXPECT_NE(summary.find(" THE SEARCH DID NOT CONVERGE IN 1 ITERATION:"), std::string::npos) << summary;
      EXPECT_LT(statistic, want.statistic - 0.01);
    }
  }
  fs::remove_all(dir);
}

// What the report counts and names. Pairs per cell count once per copy of their pedigree, as the
// likelihood counts them: a pedigree of three copies gives the table of the file that lists it
// three times. With a population factor the frequencies of each population are named: estimated,
// or as the definition file gives them. A search stopped by MAXIMUM_ITERATIONS gives no standard
// error of a frequency either, and warns once. A tested locus that does not vary (nobody typed
// carries allele 2, whose frequency is estimated) has nothing to test, and no maximum is printed.
TEST(MaternalFetal, ReportsCountCopiesNamePopulationsAndSayWhyThereIsNoTest) {
  const fs::path dir = test_folder();
  const std::string data = std::string(PARLIX_TEST_DATA) + "/maternal_fetal/";
  auto run = [&](const std::string& def, const std::string& ped, const std::string& keywords) {
    std::ofstream(dir / "study.def") << def;
    std::ofstream(dir / "study.ped") << ped;
    EXPECT_EQ(run_control(dir, "run.ctl", trio_run + keywords).status, 0) << slurp(dir / "run.out");
    return slurp(dir / "run.sum");
  };
  auto pairs_table = [](const std::string& summary) {
    const std::size_t at = summary.find(" MOTHER/AFFECTED-CHILD PAIRS");
    return summary.substr(at, summary.find(" ESTIMATES OF") - at);
  };
  const std::string trio = "fa . . M . 1/2 1\nmo . . F . 1/1 1\nch fa mo M . 1/2 2\n";
  const std::string other = "fa . . M . 1/2 1\nmo . . F . 1/2 1\nch fa mo F . 2/2 2\n";
  const std::string copies = run(trio_def, "3 F1 3\n" + trio + "3 F2 1\n" + other, "MODEL = 1\nREAD_PEDIGREE_COPIES = TRUE\n");
  const std::string listed =
      run(trio_def, "3 F1\n" + trio + "3 F1B\n" + trio + "3 F1C\n" + trio + "3 F2\n" + other,
          "MODEL = 1\nREAD_PEDIGREE_RECORDS = TRUE\n");
  EXPECT_NE(copies.find("(4 PAIRS)"), std::string::npos) << copies;
  EXPECT_EQ(pairs_table(copies), pairs_table(listed));

  std::string ped;
  for (int t = 1; t <= 6; ++t) {
    const std::string f = "P" + std::to_string(t);
    const std::string population = t <= 3 ? "EUR" : "AFR";
    ped += f + " fa . . M . 1/2 1 " + population + "\n" + f + " mo . . F . " + (t % 2 ? "1/1" : "1/2") + " 1 " +
           population + "\n" + f + " ch fa mo " + (t % 2 ? "M" : "F") + " . 1/2 2 " + population + "\n";
  }
  const std::string populations = run("M1  1  2  0\n1  0.7  .\n2  0.3  .\n[FACTORS]\nSTATUS 0\nPOP 2\nEUR\nAFR\n", ped,
                                       "MODEL = 1\nPOPULATION_FACTOR = POP\n");
  EXPECT_NE(populations.find(" ALLELE FREQUENCIES OF M1 IN POPULATION EUR: AS THE DEFINITION FILE GIVES THEM\n"),
            std::string::npos)
      << populations;
  EXPECT_NE(populations.find(" ALLELE FREQUENCIES OF M1 IN POPULATION AFR, ESTIMATED WITH THE ELEMENTS\n"),
            std::string::npos)
      << populations;

  const std::string unknown = slurp(data + "unknown.def");
  const std::string stopped = run(unknown, slurp(data + "families.ped"), "MODEL = 1\nMAXIMUM_ITERATIONS = 1\n");
  for (const std::string allele : {"1", "2"})
    EXPECT_NE(stopped.find(" " + allele + "  ", stopped.find(" ALLELE          ESTIMATE")), std::string::npos);
  EXPECT_NE(stopped.find("   WHERE THE SEARCH STOPPED: NO STANDARD ERROR\n 2 "), std::string::npos) << stopped;
  const std::string output = slurp(dir / "run.out");
  const std::size_t warning = output.find("DID NOT CONVERGE");
  ASSERT_NE(warning, std::string::npos) << output;
  EXPECT_EQ(output.find("DID NOT CONVERGE", warning + 1), std::string::npos) << output;

  std::string typed_1;
  for (int t = 1; t <= 4; ++t) {
    const std::string f = "U" + std::to_string(t);
    typed_1 += f + " fa . . M . 1/1 1\n" + f + " mo . . F . 1/1 1\n" + f + " ch fa mo M . 1/1 2\n";
  }
  for (const std::string model : {"1", "3"}) {
    SCOPED_TRACE("model " + model);
    const std::string monomorphic = run(unknown, typed_1, "MODEL = " + model + "\n");
    EXPECT_NE(monomorphic.find(" THE TESTED LOCUS M1 DOES NOT VARY IN THE DATA: ONLY ALLELE 1 HAS A FREQUENCY\n"
                               " ABOVE 0, AND THERE IS NOTHING TO TEST.\n"),
              std::string::npos)
        << monomorphic;
    EXPECT_EQ(monomorphic.find("LOG-LIKELIHOOD WHERE"), std::string::npos) << monomorphic;
    EXPECT_EQ(monomorphic.find("MAXIMISED"), std::string::npos) << monomorphic;
  }
  fs::remove_all(dir);
}

namespace {

// Runs option 26 in `dir` on a definition and a pedigree file of tests/data/maternal_fetal (copied
// there) with the model and more keywords (affection 2 of STATUS); the summary file.
std::string run_data(const fs::path& dir, const std::string& def, const std::string& ped, int model,
                     const std::string& keywords = "") {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/maternal_fetal/";
  fs::copy_file(data + def, dir / def, fs::copy_options::overwrite_existing);
  fs::copy_file(data + ped, dir / ped, fs::copy_options::overwrite_existing);
  const BinaryOutcome run = run_control(
      dir, "run.ctl",
      "OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = " + def + "\nPEDIGREE_FILE = " + ped +
          "\nAFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = 2\nOUTPUT_FILE = run.out\n"
          "SUMMARY_FILE = run.sum\nMODEL = " + std::to_string(model) + "\n" + keywords);
  EXPECT_EQ(run.status, 0) << slurp(dir / "run.out");
  return slurp(dir / "run.sum");
}

// The line of the test, "CHI-SQUARE = x   DEGREES OF FREEDOM = d   P-VALUE = p", has the relation
// ("=" for a maximum, ">=" for a bound) and the statistic within `tolerance` of `statistic`.
void expect_test(const std::string& summary, const std::string& relation, double statistic, double tolerance) {
  const std::size_t at = summary.find(" CHI-SQUARE");
  ASSERT_NE(at, std::string::npos) << summary;
  const std::vector<std::string> line = words(summary.substr(at, summary.find('\n', at) - at));
  ASSERT_EQ(line.size(), 11u) << summary;
  EXPECT_EQ(line[1], relation) << summary;
  EXPECT_NEAR(std::stod(line[2]), statistic, tolerance) << summary;
}

}  // namespace

// Given frequencies that do not add up to exactly 1 (allele 1 at 0.7001, allele
// 2 at 0.3: bi_plus.def) are used as their normalised values, in the null and everywhere else. On
// sons.ped under model 1 the log-likelihoods equal those of `mfgi_families.py fit bi_plus.def
// sons.ped --model 1` (the likelihood with those frequencies, its divisor included: supremum
// -10.0207963664, null -15.9177835273, statistic 11.79397432, MFG_PAR(1) running off as it
// grows), where the null used to leave the divisor out and pin both elements at 0 (chi-square 0);
// the table at the starting values (0) totals the null.
TEST(MaternalFetal, FrequenciesThatDoNotAddUpToOneAreUsedNormalised) {
  const fs::path dir = test_folder();
  const std::string summary = run_data(dir, "bi_plus.def", "sons.ped", 1);
  EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WHERE THE SEARCH STOPPED:"), -10.0207963664, 1e-6) << summary;
  EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:"), -15.9177835273, 1e-6);
  EXPECT_NEAR(number_after(summary, " TOTAL "), -15.9177835273, 1e-6);
  expect_test(summary, ">=", 11.79397432, 2e-6);
  EXPECT_NE(element_rows(summary, 1).find("AS IT GROWS"), std::string::npos) << summary;
  EXPECT_EQ(read_fit(summary).estimate.count(2), 1u) << summary;
  fs::remove_all(dir);
}

// On r51 (32 families, frequencies estimated) under model 1 the profile
// likelihood in MFG_PAR(2) dips from a local maximum (-62.00561695 at -0.3246) and rises to its
// limit at weight 0. `mfgi_families.py fit r51.def r51.ped --model 1` gives the supremum
// -61.6176620437 with MFG_PAR(2) at minus infinity and MFG_PAR(1) at -0.34444560, the null
// -62.2010601929, the statistic 1.16679630; and `profile --element 2 --at=-inf,-0.3246` gives
// -61.6176620437 and -62.0056169511. From every start the run gives that exact test, MFG_PAR(2)
// fitted at weight 0.
TEST(MaternalFetal, ALimitHigherThanALocalMaximumIsReachedFromEveryStart) {
  const fs::path dir = test_folder();
  for (const std::string start : {"0, 0", "0, -2", "2, 2", "-5, 5", "300, -300"}) {
    SCOPED_TRACE(start);
    const std::string summary = run_data(dir, "r51.def", "r51.ped", 1, "MFG_PAR = " + start + "\n");
    EXPECT_NEAR(number_after(summary, " MAXIMISED LOG-LIKELIHOOD:"), -61.6176620437, 1e-6) << summary;
    EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:"), -62.2010601929, 1e-6);
    expect_test(summary, "=", 1.16679630, 2e-6);
    const Fit fit = read_fit(summary);
    ASSERT_EQ(fit.estimate.count(1), 1u) << summary;
    EXPECT_NEAR(fit.estimate.at(1).first, -0.34444560, 1e-5);
    EXPECT_NE(element_rows(summary, 2).find("AS IT FALLS: THE LIKELIHOOD IS HIGHEST AS ITS RISK TENDS TO 0, AND IS "
                                            "FITTED THERE"),
              std::string::npos)
        << summary;
  }
  fs::remove_all(dir);
}

// No point of a ridge, a flat tail or a valley is an estimate with a
// standard error, and the rows of one ridge name one direction, the way the likelihood rises.
// r237 (frequencies given), model 3: MFG_PAR(2), (5) and (7) run off together (the search stops
// where their weights are about exp(475), the likelihood flat in double precision; `mfgi_families.py
// fit r237.def r237.ped --model 3`: supremum -17.9976744425 with the three at +infinity, statistic
// 81.99771987); `profile --element 4` and `--element 6 --at=-inf,-40,-10,0,10` give the supremum at
// every value (-18.0080197051 at 40): both lie in valleys (they used to be taken at weight 0).
// r60 (6 pairs, frequencies estimated), model 3: the profile in MFG_PAR(4) is at the supremum from
// 0.95 to 20 and beyond (`profile --element 4 --at=0.5,0.9,0.95,2,5,20`: -4.1145, -4.08970, then
// -4.0896616143 throughout), MFG_PAR(3) following it 0.92 below; `profile --element 2`, `--element
// 3` and `--element 6 --at=-40,-10,0,10,40` give the supremum at every value: the four lie in
// one valley, MFG_PAR(3) and (4) naming each other (MFG_PAR(2) and (6) used to be taken at weight
// 0, "HIGHEST AS ITS RISK TENDS TO 0", a limit no higher than anywhere else); the supremum is
// reached, so the test is exact: 8.16951498, as `fit` gives. r175 (frequencies estimated), model
// 3: MFG_PAR(2) and (7) run off as they grow (`profile --element 2 --at=10,-10`: -2.367 and
// -78.06), the frequency of allele 2 falling to 0, and both rows say so; the statistic is
// 38.09413711 at the supremum.
TEST(MaternalFetal, RidgesFlatTailsAndValleysHaveNoEstimateAndOneDirection) {
  const fs::path dir = test_folder();
  {
    SCOPED_TRACE("r237");
    const std::string summary = run_data(dir, "r237.def", "r237.ped", 3);
    EXPECT_TRUE(read_fit(summary).estimate.empty()) << summary;
    EXPECT_NE(element_rows(summary, 2).find("AS IT GROWS WITH MFG_PAR(5) AND MFG_PAR(7)"), std::string::npos) << summary;
    EXPECT_NE(element_rows(summary, 5).find("AS IT GROWS WITH MFG_PAR(2) AND MFG_PAR(7)"), std::string::npos) << summary;
    EXPECT_NE(element_rows(summary, 7).find("AS IT GROWS WITH MFG_PAR(2) AND MFG_PAR(5)"), std::string::npos) << summary;
    for (const int k : {4, 6})
      EXPECT_NE(element_rows(summary, k).find("ALONG A VALLEY THROUGH THIS VALUE"), std::string::npos) << summary;
    expect_test(summary, ">=", 81.99771987, 1e-5);
  }
  {
    SCOPED_TRACE("r60");
    const std::string summary = run_data(dir, "r60.def", "r60.ped", 3);
    EXPECT_TRUE(read_fit(summary).estimate.empty()) << summary;
    for (const int k : {2, 3, 4, 6})
      EXPECT_NE(element_rows(summary, k).find("ALONG A VALLEY THROUGH THIS VALUE WITH"), std::string::npos) << summary;
    EXPECT_NE(element_rows(summary, 3).find("MFG_PAR(4)"), std::string::npos) << summary;
    EXPECT_NE(element_rows(summary, 4).find("MFG_PAR(3)"), std::string::npos) << summary;
    expect_test(summary, "=", 8.16951498, 2e-6);
  }
  {
    SCOPED_TRACE("r175");
    const std::string summary = run_data(dir, "r175.def", "r175.ped", 3);
    EXPECT_NE(element_rows(summary, 2).find("AS IT GROWS WITH MFG_PAR(7) WHILE THE FREQUENCY OF 2 FALLS TO 0"),
              std::string::npos)
        << summary;
    EXPECT_NE(element_rows(summary, 7).find("AS IT GROWS WITH MFG_PAR(2) WHILE THE FREQUENCY OF 2 FALLS TO 0"),
              std::string::npos)
        << summary;
    expect_test(summary, ">=", 38.09413711, 1e-5);
  }
  fs::remove_all(dir);
}

// Valid data do not stop the run (r186, 4 families whose mothers are all untyped, whose searches
// step from far out into neighbours that cannot be evaluated, runs to its bound from every start in
// EveryStartGivesOneAnswer). A start that cannot be evaluated is skipped with a warning (the
// bad-input rows). A start far apart (40 trios under model 3, MFG_PAR = 300 and -300 for element 2) whose search
// tries points a step of its differences away from a weight that underflows takes them as falls:
// the run gives the maximum of scipy maximising tests/tools/mfgi_trios.py's likelihood. A search
// that cannot start, its start a step of its differences short of a weight that overflows (the
// sons under model 1 from MFG_PAR(1) = 709.7827, exp(709.7828) being beyond the largest double), is
// left out with a warning, and the search from the null's maximum stands: the bound of the
// independent reference (tests/data/maternal_fetal/reference.txt, sons_model_1: 11.793875).
TEST(MaternalFetal, NeighboursThatCannotBeEvaluatedAreFallsNotStops) {
  const fs::path dir = test_folder();
  const std::string scipy = tool_output(dir, trio_tool + "mfgi_trios.py' simulate . --trios 40 --model 3 --p 0.3 "
                                                         "--elements=0,0.3,-0.2,0.4,0.6,-0.3,0.5 --seed 2 && " +
                                                 trio_tool + "mfgi_trios.py' fit study.ped --model 3");
  expect_scipy_fit(run_study(dir, "MODEL = 3\nMFG_PAR = 300, -300, -6, -16, -12, -6, -7\n"), scipy);
  const std::string edge = run_data(dir, "biallelic.def", "sons.ped", 1, "MFG_PAR = 709.7827, 0\n");
  EXPECT_NE(slurp(dir / "run.out").find(" FROM THE STARTING VALUES OF MFG_PAR TRIED: THAT SEARCH IS LEFT OUT."),
            std::string::npos)
      << slurp(dir / "run.out");
  expect_test(edge, ">=", 11.793875, 1e-5);
  fs::remove_all(dir);
}

// One answer from every start: small studies whose likelihood has a peak beside a flat tail,
// ridges that run off or valleys, each run from the starts that used to give different statistics,
// labels, directions or lists of the elements that run off together, must give one statistic and
// the same rows: the table of the estimates and all that follows it is the same, line for line,
// from every start of a study. The numbers are those of tests/tools/mfgi_families.py, scipy
// maximising the likelihood of the same files (`profile` also shows where the other elements are
// at each supremum):
// - r148, model 1: `fit r148.def r148.ped --model 1` gives the supremum -17.5655653246 at
//   MFG_PAR(1) 4.98732440 and MFG_PAR(2) -3.20849803, the null -50.7357695375, the statistic
//   66.34040843; `profile --element 2 --at=-inf,-10,-3.21,0,10` gives -17.5655867397,
//   -17.5655866915, -17.5655653246, -17.5757680135 and -24.7808578101: a peak a mere 2.1E-5 above
//   the limit at weight 0, so MFG_PAR(2) lies on a flat tail (the searches from 0 and from -0.75,
//   0 used to step over the peak and call the tail's limit the maximum, "AS IT FALLS", or
//   "AS IT GROWS" from where they stopped on its slope).
// - r94, model 3: `fit r94.def r94.ped --model 3` gives the statistic 30.02411401 with MFG_PAR(2),
//   (4) and (7) at the box's far edge; `profile --element 5` and `--element 6 --at=-inf,-10,0,10,40`
//   give the supremum -44.1511711348 at every value, so neither is at weight 0: both lie in
//   valleys, and neither moves with the other (with MFG_PAR(5) at -10, 0 and 10, MFG_PAR(6) is
//   anywhere from -714 to -99, the ridge at 31, 34 and 43). From the first start MFG_PAR(5) used
//   to be named running off with MFG_PAR(2) while its own row said it was fitted at weight 0; the
//   searches from the second used to stop the run when their differences reached weights that
//   overflow.
// - r196, model 3: `value r196.def r196.ped --model 3 --theta=0,80,-inf,0,-inf,120,-inf
//   --ratios=-40` gives -8.3177661667 (the same at twice those values, and with MFG_PAR(4) at -inf,
//   -10, 10 or 40: a valley), where the level ridge of MFG_PAR(6) alone the search used to stop on
//   gives -8.7059686610, and MFG_PAR(2) at 40 or 160, or MFG_PAR(6) at 80 or 160, the others held,
//   below -235; with the null -25.5246904478 the statistic is at least 34.41384856: MFG_PAR(2)
//   grows with MFG_PAR(6) while the frequency of allele 2 falls to 0, which has no standard error
//   (it used to read "AS IT FALLS").
// - m136 and m52, model 2: `fit` gives the statistics 14.05618772 and 111.46718695 with
//   MFG_PAR(1) and MFG_PAR(3) at plus infinity; `profile --element 3 --at=-20,20` gives -21.9095
//   and -0.6932756 (m136), -26.3985 and -6.6251684 (m52): MFG_PAR(3) rises as it grows (the
//   second starts used to read "AS IT FALLS"); `profile --element 1 --at=10,20,40` on m52 has
//   MFG_PAR(3) at 2.59, 7.62 and 17.62: the two run off together.
// - s285 (frequencies given), model 2: `fit s285.def s285.ped --model 2` gives the supremum
//   -17.0931343291 with MFG_PAR(1) at the box's edge, the null -47.3297115408, the statistic
//   60.47315442; `profile --element 1 --at=10,20,30` gives -17.0944528714, -17.0931343890 and
//   -17.0931343291 (it rises as it grows); `profile --element 2 --at=-inf,-20,0,20,40` gives the
//   supremum at every value, MFG_PAR(4) following it, and `profile --element 4 --at=-10,-2,0,10,40`
//   -25.6755304486, -17.9368838553 and the supremum from 0 on: MFG_PAR(2) and MFG_PAR(4) lie in one
//   valley (the rows used to read it as a valley, a rise "AS IT GROWS WITH MFG_PAR(4)", a rise
//   "AS IT FALLS", backwards, or MFG_PAR(2) at weight 0 and MFG_PAR(4) an estimate, by start).
// - r186 (every mother untyped), model 3: `fit r186.def r186.ped --model 3` gives the statistic
//   5.79531826 and the supremum -4.3846137862 (the bound); `profile --element 4` and `--element 6
//   --at=-inf,-10,0,10,40` give the supremum at every value, and `--element 5` from -inf to 10: the
//   three lie in valleys while MFG_PAR(2) and MFG_PAR(7) run off (four different lists used to
//   come from sixteen starts).
// - slow_limits (frequencies estimated), model 3: `fit slow_limits.def slow_limits.ped --model 3`
//   gives the supremum -18.4891749439 with MFG_PAR(3) and (4) at weight 0 (beyond -36), the
//   statistic 9.64183447; `profile --element 7 --at=-10,0,10` gives -18.4892320302, -18.4931286311
//   and -26.4946416781, a peak barely above its tail (as r148's). The search from 0 used to stop
//   at MAXIMUM_ITERATIONS, the two near -15, and report no estimates, where other starts converged;
//   it goes on with them at weight 0.
// - trios3 and trios2 (frequencies estimated), model 1: the independent reference
//   (tests/data/maternal_fetal/reference.txt) has MFG_PAR(1) grow with the frequency of allele 2,
//   the null -8.3177661667 and -5.5451774445 (3 and 2 ln 1/16) and the statistic 16.635531 and
//   11.090354 (in its box; 6 and 4 ln 16 in the limit, the likelihood tending to 1). With the
//   frequency q of allele 2 held, the supremum over MFG_PAR(1) is 3 ln q (2 ln q) < 0: allele 1's
//   frequency falls to 0 on the way, far more slowly than MFG_PAR(1) grows, and the row says so
//   from every start (it used to, or not, by how far along the ridge the search stopped, and by
//   the start of MFG_PAR(2), which no pair is at risk in). The rows agree line for line, the value
//   of MFG_PAR(2) apart: it is held at its start.
// - held_cell (frequencies given), model 4: the reference (held_cell_model_4) has the maximum
//   -28.7395232086 and the statistic 0.778175, MFG_PAR(3) -0.037006 with a standard error of
//   0.588357, whose upper limit 3.0530844987 lies a hair from the rounding of its last digit. No
//   pair is at risk in cell 4, and a start of MFG_PAR(4) other than 0 used to print 3.053084 where
//   the start 0 printed 3.053085.
// - twotrios3 (three alleles, frequencies estimated), model 4: tests/peers/maternal_fetal_profiles.py
//   gives the null -7.7945180230 and the supremum -5.0875963352 (so the statistic is at least
//   5.41384338); `profile twotrios3.def twotrios3.ped --model 4 --element 2 --at=-40,0,10,20,40`
//   leaves the frequency of allele 1 at 0 (below 4e-12) at every value, MFG_PAR(4) running off
//   whatever MFG_PAR(2) is, while `--element 4` gives it as 0.153, 0.126, 0.0020, 1.4E-5 and
//   6E-10: only MFG_PAR(4)'s row names it (MFG_PAR(2)'s used to name alleles 2 and 3, whose
//   frequencies end at 2/3 and 1/3).
// - negzero_valley2 (frequencies estimated), model 2: the profile of MFG_PAR(1) is -1.3862943611
//   at -40, 0 and 40, the supremum, as MFG_PAR(2) grows (null -4.1878871201, statistic at least
//   5.60318552); the search stops with MFG_PAR(1) a hair below 0, which used to print as
//   -0.000000.
TEST(MaternalFetal, EveryStartGivesOneAnswer) {
  struct Row {
    int element;
    std::string reason;  // the second line of the row
  };
  struct Starts {
    std::string study;
    int model;
    std::vector<std::string> starts;
    std::string relation;
    double statistic;
    std::string loglikelihood_label;
    double loglikelihood;
    std::vector<Row> rows;
    std::string def = "";  // the definition file, when it is not the study's own
  };
  const std::string bound = " LOG-LIKELIHOOD WHERE THE SEARCH STOPPED:";
  const std::string maximum = " MAXIMISED LOG-LIKELIHOOD:";
  const std::string valley = "ALONG A VALLEY THROUGH THIS VALUE";
  const std::string at_zero = "AS IT FALLS: THE LIKELIHOOD IS HIGHEST AS ITS RISK TENDS TO 0, AND IS FITTED THERE";
  const std::vector<Starts> cases = {
      {"r148", 1, {"0, 0", "5, -3.2", "5, 0", "5, -10", "-0.75, 0"}, "=", 66.34040843, maximum, -17.5655653246,
       {{2, valley}}},
      {"r94", 3, {"-1.988, 4.357, -3.574, 2.898, 1.78, -5.855, -1.684", "0, -1.117, 3.696, -0.113, -4.732, 4.773, -0.471"},
       ">=", 30.02411401, bound, -44.1511711348,
       {{2, "AS IT GROWS WITH MFG_PAR(4) AND MFG_PAR(7)"},
        {4, "AS IT GROWS WITH MFG_PAR(2) AND MFG_PAR(7)"},
        {5, valley},
        {6, valley},
        {7, "AS IT GROWS WITH MFG_PAR(2) AND MFG_PAR(4)"}}},
      {"r196", 3, {"0, 0, 0, 0, 0, 0, 0"}, ">=", 34.41384856, bound, -8.3177661667,
       {{2, "AS IT GROWS WITH MFG_PAR(6) WHILE THE FREQUENCY OF 2 FALLS TO 0"},
        {4, valley},
        {6, "AS IT GROWS WITH MFG_PAR(2) WHILE THE FREQUENCY OF 2 FALLS TO 0"}}},
      {"m136", 2, {"0, 0, 0, 0", "2.885, -0.562, -6, 0"}, ">=", 14.05618772, bound, -0.6931471806,
       {{1, "AS IT GROWS WITH MFG_PAR(3) WHILE THE FREQUENCY OF 2 FALLS TO 0"},
        {3, "AS IT GROWS WITH MFG_PAR(1) WHILE THE FREQUENCY OF 2 FALLS TO 0"}}},
      {"m52", 2, {"0, 0, 0, 0", "6, 0, 0, 0.573"}, ">=", 111.46718695, bound, -6.6251684240,
       {{1, "AS IT GROWS WITH MFG_PAR(3)"}, {3, "AS IT GROWS WITH MFG_PAR(1)"}}},
      {"s285", 2, {"0", "20, 5.130, 20, 0", "20, 6, 0.950, 1.891", "300, -300, 300, -300"}, ">=", 60.47315442, bound,
       -17.0931343291,
       {{1, "AS IT GROWS"}, {2, valley + " WITH MFG_PAR(4)"}, {4, valley + " WITH MFG_PAR(2)"}}},
      {"r186", 3, {"0", "-20, 300, -20, 20, 300, 20, -20"}, ">=", 5.79531826, bound, -4.3846137862,
       {{2, "AS IT GROWS WITH MFG_PAR(7)"}, {4, valley}, {5, valley}, {6, valley}, {7, "AS IT GROWS WITH MFG_PAR(2)"}}},
      {"slow_limits", 3, {"0"}, "=", 9.64183447, maximum, -18.4891749439,
       {{3, at_zero}, {4, at_zero}, {7, valley}}},
      {"trios3", 1, {"0", "1, 0", "0, 5", "0, 300", "300, -300", "-300, 6"}, ">=", 16.63553233, bound, 0.0,
       {{1, "AS IT GROWS WHILE THE FREQUENCY OF 1 FALLS TO 0"}}, "unknown.def"},
      {"trios2", 1, {"0", "0, 5", "300, -300"}, ">=", 11.09035489, bound, 0.0,
       {{1, "AS IT GROWS WHILE THE FREQUENCY OF 1 FALLS TO 0"}}, "unknown.def"},
      {"held_cell", 4, {"0", "2.846, -5.384, 300, -5.343", "0, 0, 0, 5"}, "=", 0.77817469, maximum, -28.7395232086, {}},
      {"twotrios3", 4, {"0", "2, 5, -3, 20", "0, 300, -300, 40", "1, -6, 4, 6"}, ">=", 5.41384338, bound,
       -5.0875963352,
       {{2, "AS IT GROWS WITH MFG_PAR(4)"}, {4, "AS IT GROWS WITH MFG_PAR(2) WHILE THE FREQUENCY OF 1 FALLS TO 0"}}},
      {"negzero_valley2", 2, {"0", "3, 1, -2, 5", "-20, 20, 0, 0", "0.5, -6, 6, 1"}, ">=", 5.60318552, bound,
       -1.3862943611, {{1, valley}, {2, "AS IT GROWS"}}, "unknown.def"},
  };
  // The report from the table of the estimates on, with the value of an element held at its start
  // (that start) blanked.
  const auto report = [](const std::string& summary) {
    std::istringstream in(summary.substr(summary.find(" ELEMENT  ")));
    std::string out;
    for (std::string line; std::getline(in, line);) {
      if (line.find("HELD AT ITS START") != std::string::npos && line.size() > 26) line.replace(11, 15, 15, ' ');
      out += line + "\n";
    }
    return out;
  };
  const fs::path dir = test_folder();
  for (const Starts& c : cases) {
    std::string first;  // the estimates and all that follows them, from the first start
    for (const std::string& start : c.starts) {
      SCOPED_TRACE(c.study + " from " + start);
      const std::string summary =
          run_data(dir, c.def.empty() ? c.study + ".def" : c.def, c.study + ".ped", c.model, "MFG_PAR = " + start + "\n");
      expect_test(summary, c.relation, c.statistic, c.relation == "=" ? 2e-6 : 1e-5);
      EXPECT_NEAR(number_after(summary, c.loglikelihood_label), c.loglikelihood, 1e-6) << summary;
      for (const Row& row : c.rows) {
        const std::string rows = element_rows(summary, row.element);
        const std::size_t second = rows.find('\n');
        EXPECT_EQ(second == std::string::npos ? std::vector<std::string>{} : words(rows.substr(second)),
                  words(row.reason))
            << "MFG_PAR(" << row.element << ")\n" << summary;
      }
      if (c.study == "negzero_valley2") {
        EXPECT_NE(summary.find("\n MFG_PAR(1)       0.000000   NO UNIQUE ESTIMATE"), std::string::npos) << summary;
      }
      if (c.study == "r196") {
        EXPECT_NE(summary.find(" 2               0.000000   AT ITS BOUND, NO STANDARD ERROR: THE LIKELIHOOD RISES TOWARDS IT"),
                  std::string::npos)
            << summary;
      }
      ASSERT_NE(summary.find(" ELEMENT  "), std::string::npos) << summary;
      EXPECT_FALSE(holds_negative_zero(summary)) << summary;
      if (first.empty()) first = report(summary);
      EXPECT_EQ(report(summary), first);
    }
  }
  fs::remove_all(dir);
}

// A population whose frequency reaches its bound is a maximum reached, not a
// likelihood rising without bound. The daughters with D01-D06 (all typed 1/1) in population P1
// and the rest in P2, frequencies estimated: P1's allele 1 at 1, and the exact test 3.12463494 of
// `mfgi_families.py fit dpop.def dpop.ped --model 1 --populations POP` (the files written below),
// the same as with P1's frequencies given as 1.0 and 0.0.
TEST(MaternalFetal, AFrequencyAtItsBoundIsAMaximumReached) {
  const fs::path dir = test_folder();
  std::string ped;
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/maternal_fetal/daughters.ped");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '!') continue;
    const bool p1 = w[0] <= "D06" && w[0][0] == 'D';
    if (p1) w[6] = "1/1";
    for (const std::string& v : w) ped += v + " ";
    ped += p1 ? "P1\n" : "P2\n";
  }
  std::ofstream(dir / "study.ped") << ped;
  std::vector<double> statistics;
  for (const std::string frequencies : {"1\n2\n", "1 1.0 .\n2 0.0 .\n"}) {
    SCOPED_TRACE(frequencies);
    std::ofstream(dir / "study.def") << "M1 1 2 0\n" + frequencies + "[FACTORS]\nSTATUS 0\nPOP 2\nP1\nP2\n";
    EXPECT_EQ(run_control(dir, "run.ctl", trio_run + "MODEL = 1\nPOPULATION_FACTOR = POP\n").status, 0);
    const std::string summary = slurp(dir / "run.sum");
    expect_test(summary, "=", 3.12463494, 2e-6);
    EXPECT_NEAR(number_after(summary, " MAXIMISED LOG-LIKELIHOOD:"), -24.3355480903, 1e-6);
    statistics.push_back(number_after(summary, " CHI-SQUARE ="));
  }
  EXPECT_EQ(statistics[0], statistics[1]);
  fs::remove_all(dir);
}

// A cell that only genotypes with an absent allele reach counts no pair. e1c.ped
// with tri.def (nobody carries allele 3), model 4: cell 4 (both heterozygous, another genotype)
// needs allele 3, so 0 pairs typed and at risk; children 1/1 of untyped parents with allele 2
// absent under model 1 (cell 1, a mother carrying 2) and models 3 and 4 (cell 3).
TEST(MaternalFetal, CellsOnlyAnAbsentAlleleReachesCountNoPair) {
  const fs::path dir = test_folder();
  auto cell_row = [](const std::string& summary, int cell) {
    const std::size_t table = summary.find(" CELL  MOTHER");
    const std::string key = "\n    " + std::to_string(cell) + "  ";
    const std::size_t at = summary.find(key, table);
    if (at == std::string::npos) return std::vector<std::string>{};
    return words(summary.substr(at + 1, summary.find('\n', at + 1) - at - 1));
  };
  {
    const std::string summary = run_data(dir, "tri.def", "e1c.ped", 4);
    const std::vector<std::string> row = cell_row(summary, 4);
    ASSERT_GE(row.size(), 2u) << summary;
    EXPECT_EQ(row[row.size() - 2] + " " + row.back(), "0 0") << summary;
  }
  std::string ped;
  for (int t = 1; t <= 3; ++t) {
    const std::string f = "U" + std::to_string(t);
    ped += f + " fa . . M . . 1\n" + f + " mo . . F . . 1\n" + f + " ch fa mo M . 1/1 2\n";
  }
  std::ofstream(dir / "study.ped") << ped;
  std::ofstream(dir / "study.def") << "M1 1 2 0\n1 1.0\n2 0.0\n[FACTORS]\nSTATUS 0\n";
  for (const auto& [model, cell] : std::vector<std::pair<int, int>>{{1, 1}, {3, 3}, {4, 3}}) {
    SCOPED_TRACE("model " + std::to_string(model));
    EXPECT_EQ(run_control(dir, "run.ctl", trio_run + "MODEL = " + std::to_string(model) + "\n").status, 0);
    const std::string summary = slurp(dir / "run.sum");
    const std::vector<std::string> row = cell_row(summary, cell);
    ASSERT_GE(row.size(), 2u) << summary;
    EXPECT_EQ(row[row.size() - 2] + " " + row.back(), "0 0") << summary;
  }
  fs::remove_all(dir);
}

// A statistic that fills its field keeps a blank after the "=". Pedigree copies
// of 2,000,000, 1,500,000 and 12,345,678 families: `mfgi_families.py fit study.def study.ped
// --model 1 --copies` on the files below gives the statistic 5012795.10445377.
TEST(MaternalFetal, AStatisticThatFillsItsFieldKeepsItsBlank) {
  const fs::path dir = test_folder();
  std::ofstream(dir / "study.def") << trio_def;
  std::ofstream(dir / "study.ped") << "4 F1 2000000\nfa . . M . 1/2 1\nmo . . F . 1/1 1\nc1 fa mo M . 1/2 2\n"
                                      "c2 fa mo F . 1/1 2\n4 F2 1500000\nfa . . M . 1/2 1\nmo . . F . 1/1 1\n"
                                      "c1 fa mo M . 1/1 2\nc2 fa mo F . 1/2 2\n3 F3 12345678\nfa . . M . 1/2 1\n"
                                      "mo . . F . 1/2 1\nch fa mo F . 2/2 2\n";
  EXPECT_EQ(run_control(dir, "run.ctl", trio_run + "MODEL = 1\nREAD_PEDIGREE_COPIES = TRUE\n").status, 0);
  const std::string summary = slurp(dir / "run.sum");
  EXPECT_NE(summary.find(" CHI-SQUARE = 5012795.104454   DEGREES OF FREEDOM = 2"), std::string::npos) << summary;
  expect_test(summary, "=", 5012795.10445377, 2e-6);
  fs::remove_all(dir);
}

// The fit over the frequencies with the tested elements at 0 runs to its own
// limit, not MAXIMUM_ITERATIONS. From MFG_PAR = 1, 1 (the frequency at its best there, away from
// the null's) with MAXIMUM_ITERATIONS = 1 the null is still scipy's maximum of
// tests/tools/mfgi_trios.py's likelihood over the frequency, and the test rests on it (no line
// that the null was not maximised); with 0 the table at the starting values totals it.
TEST(MaternalFetal, TheNullFitRunsToItsOwnLimit) {
  const fs::path dir = test_folder();
  const std::string scipy = tool_output(dir, trio_tool + "mfgi_trios.py' simulate . --trios 40 --model 1 --p 0.3 "
                                                         "--elements=-0.5,1.2 --seed 1 && " +
                                                 trio_tool + "mfgi_trios.py' fit study.ped --model 1");
  const double null = named_values(scipy).at("NULL")[0];
  for (const std::string start : {"1, 1", "0, 0"}) {
    SCOPED_TRACE(start);
    const std::string summary = run_study(dir, "MODEL = 1\nMAXIMUM_ITERATIONS = 1\nMFG_PAR = " + start + "\n");
    EXPECT_NEAR(number_after(summary, " LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:"), null, 1e-6) << summary;
    if (start == "0, 0") {
      EXPECT_NEAR(number_after(summary, " TOTAL "), null, 1e-6) << summary;
    }
    EXPECT_EQ(summary.find("NULL THAT WAS NOT MAXIMISED"), std::string::npos) << summary;
  }
  fs::remove_all(dir);
}

// The frequencies that a row of an element without a finite estimate names after "WHILE" are
// those its profile shows falling to 0 as it runs off. tests/peers/maternal_fetal_profiles.py
// draws small studies (models 1 to 4, three alleles in three of four model-4 studies,
// frequencies estimated), runs each from two starts, and compares every allele of every such row
// with the element's profile by scipy (held at 0, 10 and 40 its way, everything else maximised
// from several starts): an allele whose frequency falls to 0 there is named, one at 0 all along
// (another element's rise takes it there) or that stays above 0 is not. These 16 studies hold 17
// such rows; the rows used to name 4 alleles whose frequencies are 0 all along (as in
// twotrios3). The rows are the same from both starts.
TEST(MaternalFetal, FrequencyClausesNameWhatTheProfilesShowFalling) {
  const fs::path dir = test_folder();
  const std::string output =
      tool_output(dir, "/usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) + "/../peers/maternal_fetal_profiles.py' sweep '" +
                           std::string(PARLIX_BIN_DIR) + "/parlix' 1118 16 --starts 2 --jobs 2");
  const std::size_t at = output.find("ROWS ");
  ASSERT_NE(at, std::string::npos) << output;
  const std::vector<std::string> w = words(output.substr(at, output.find('\n', at) - at));
  ASSERT_EQ(w.size(), 17u) << output;
  EXPECT_EQ(w[1], "17:") << output;
  EXPECT_EQ(w[3], "42") << output;    // alleles compared
  EXPECT_EQ(w[5], "9") << output;     // named
  EXPECT_EQ(w[7], "0") << output;     // disagree
  EXPECT_EQ(w[13], "0") << output;    // studies whose rows differ by start
  fs::remove_all(dir);
}
