// Data on which the likelihood of the polygenic model has no maximum, through the binary on the
// families of tests/data/qtl_scan (Y1 and Y2, the households of HOUSE) changed as each case says.
// The log-likelihood grows without bound as a variance tends to 0 (a trait copied from another, a
// trait constant within every household under HOUSEHOLD, a trait that does not vary): the run
// stops before any search, names the traits and the cause, and prints no estimate and no
// log-likelihood; before, option 31 printed log-likelihoods of +3300 with a warning and 30 MB of
// near-singular warnings, and a constant trait stopped at its start without a reason. Data close
// to such a case but with a maximum are fitted as before. Some cases have studies of their own:
// MZ twins (tests/data/twins) and a copied trait in 300 and 600 persons (tests/data/trait_copies).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string qtl_data = std::string(PARLIX_TEST_DATA) + "/qtl_scan";

// A person's line of qtl.ped split into fields: ..., HOUSE, Y1, Y2 last.
using Fields = std::vector<std::string>;

// The pedigree file with every person's fields changed by `change` (its index among the persons).
std::string changed_pedigree(const std::function<void(Fields&, int)>& change) {
  std::istringstream in(slurp(fs::path(qtl_data) / "qtl.ped"));
  std::string out;
  int person = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!') {
      out += line + "\n";
      continue;
    }
    Fields f = fields_of(line);
    change(f, person++);
    for (std::size_t i = 0; i < f.size(); ++i) out += (i == 0 ? "" : " ") + f[i];
    out += "\n";
  }
  return out;
}

std::string& y1(Fields& f) { return f[f.size() - 2]; }
std::string& y2(Fields& f) { return f[f.size() - 1]; }
std::string& house(Fields& f) { return f[f.size() - 3]; }

std::string text_of(double x) {
  std::ostringstream s;
  s.precision(10);
  s << x;
  return s.str();
}

const std::string two_traits = "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
const std::string households =
    "GROUP_FACTOR = HOUSE\nCOVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = HOUSEHOLD\nCOVARIANCE_CLASS = ENVIRONMENTAL\n";
const std::string no_maximum =
    " *** ERROR *** THE LIKELIHOOD OF THE MODEL HAS NO MAXIMUM:\n"
    " IT GROWS WITHOUT BOUND AS A VARIANCE TENDS TO 0, SO THE MODEL CANNOT BE FITTED.\n";
const std::string copies =
    " THE TRAIT Y2 COPIES THE TRAIT Y1: IN EVERY PERSON MEASURED FOR BOTH, ONE IS A LINEAR\n"
    " FUNCTION OF THE OTHER AND OF THEIR PREDICTORS.\n";

struct Case {
  const char* what;
  std::function<void(Fields&, int)> change;
  std::string model;   // the control lines after the files
  std::string cause;   // the lines after no_maximum; empty: the data have a maximum
  std::string after;   // the caller's line that follows
};

TEST(UnboundedLikelihood, EachCauseIsNamedAndNothingIsEstimated) {
  const std::string user = "\n *** ERROR *** PARAMETERS CANNOT BE ESTIMATED UNDER THE USER MODEL.\n PARLIX TERMINATED!";
  const std::vector<Case> cases = {
      {"Y2 a copy of Y1, option 31", [](Fields& f, int) { y2(f) = y1(f); }, "OPTION = 31\n" + two_traits, copies, user},
      {"Y2 a copy of Y1, the null model of the QTL scan", [](Fields& f, int) { y2(f) = y1(f); },
       "OPTION = 20\nMODEL = 1\nALLELE_COUNT_FILE = qtl.aef\n" + two_traits, copies,
       "\n *** ERROR *** PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.\n PARLIX TERMINATED!"},
      // Measured for both only where Y1 is, 3 − 2 Y1 there: still one a function of the other.
      {"Y2 a linear function of Y1 where both are measured",
       [](Fields& f, int person) {
         if (y1(f) != ".") y2(f) = text_of(3.0 - 2.0 * std::stod(y1(f)));
         else if (person % 2 == 0) y2(f) = ".";
       },
       "OPTION = 31\n" + two_traits, copies, user},
      {"Y1 constant within every household",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = house(f) == "H1" ? "7.25" : "11.5";
       },
       "OPTION = 31\n" + households + "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n",
       " THE TRAIT Y1 IS CONSTANT WITHIN THE CLASS HOUSEHOLD: BEYOND ITS PREDICTORS IT VARIES\n"
       " ONLY AS THAT CLASS LETS IT, SO ITS OTHER VARIANCES TEND TO 0.\n",
       user},
      {"every Y1 5.0",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = "5.0";
       },
       "OPTION = 31\n" + two_traits, " THE TRAIT Y1 DOES NOT VARY: EVERY VALUE OF IT IS THE SAME.\n", user},
      {"Y1 of the males 4 and of the females 6, SEX in the mean",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = f[4] == "M" ? "4" : "6";
       },
       "OPTION = 31\nTRAIT = Y1, GRAND, SEX\n", " THE PREDICTORS OF THE TRAIT Y1 FIT EVERY VALUE OF IT EXACTLY.\n", user},
      // The same causes 1E+8 from the origin, where the values keep their variation exactly.
      {"every Y1 100000000.1236",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = "100000000.1236";
       },
       "OPTION = 31\n" + two_traits, " THE TRAIT Y1 DOES NOT VARY: EVERY VALUE OF IT IS THE SAME.\n", user},
      {"Y1 of the males 100000000.0004 and of the females 100000000.0006, SEX in the mean",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = f[4] == "M" ? "100000000.0004" : "100000000.0006";
       },
       "OPTION = 31\nTRAIT = Y1, GRAND, SEX\n", " THE PREDICTORS OF THE TRAIT Y1 FIT EVERY VALUE OF IT EXACTLY.\n", user},
      {"Y1 constant within every household, 1E+8 from the origin",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = house(f) == "H1" ? "100000000.0725" : "100000000.1150";
       },
       "OPTION = 31\n" + households + "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n",
       " THE TRAIT Y1 IS CONSTANT WITHIN THE CLASS HOUSEHOLD: BEYOND ITS PREDICTORS IT VARIES\n"
       " ONLY AS THAT CLASS LETS IT, SO ITS OTHER VARIANCES TEND TO 0.\n",
       user},
      // Close to those cases, with a maximum: Y2 a copy of Y1 in every other person only, Y1
      // constant within the households without the class HOUSEHOLD.
      {"Y2 a copy of Y1 in every other person", [](Fields& f, int person) {
         if (person % 2 == 0) y2(f) = y1(f);
       },
       "OPTION = 31\n" + two_traits, "", ""},
      {"Y1 constant within every household, no class HOUSEHOLD",
       [](Fields& f, int) {
         if (y1(f) != ".") y1(f) = house(f) == "H1" ? "7.25" : "11.5";
       },
       "OPTION = 31\nTRAIT = Y1, GRAND, SEX\n", "", ""},
      // Y1 plus noise of about 2e-6 of its spread, Y2 measured alone where Y1 is not: a near copy,
      // fitted as what it adds to Y1 (it used to be refused as a copy where not every person is
      // measured for both).
      {"Y2 a near copy of Y1 where both are measured",
       [](Fields& f, int person) {
         if (y1(f) != ".") y2(f) = text_of(std::stod(y1(f)) + 3e-6 * (person % 7 - 3));
       },
       "OPTION = 31\n" + two_traits, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch_folder(qtl_data, {"qtl.def", "qtl.aef", "qtl.key"});
    std::ofstream(dir / "changed.ped") << changed_pedigree(c.change);
    const BinaryOutcome run = run_control(dir, "run.ctl",
                                          "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = changed.ped\n"
                                          "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n" +
                                              c.model);
    const std::string output = slurp(dir / "run.out");
    if (c.cause.empty()) {
      EXPECT_EQ(run.status, 0) << output;
      EXPECT_EQ(output.find("NO MAXIMUM"), std::string::npos) << output;
      EXPECT_NE(output.find(" LOG-LIKELIHOOD OF THE USER MODEL: "), std::string::npos) << output;
      fs::remove_all(dir);
      continue;
    }
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(output.find(no_maximum + c.cause + c.after), std::string::npos) << output;
    // Nothing of a fit: no estimate, no log-likelihood, no search and its warnings.
    for (const char* absent : {"LOG-LIKELIHOOD OF", "SUMMARY FOR", "DID NOT CONVERGE", "NEARLY SINGULAR"})
      EXPECT_EQ(output.find(absent), std::string::npos) << absent << "\n" << output;
    EXPECT_LT(output.size(), 2000u) << output;
    fs::remove_all(dir);
  }
}

// Three traits, the third the sum of the other two: no pair is dependent, the three are.
TEST(UnboundedLikelihood, ThreeDependentTraitsAreNamedTogether) {
  const fs::path dir = scratch_folder(qtl_data, {});
  std::string definition = slurp(fs::path(qtl_data) / "qtl.def");
  definition.replace(definition.find("Y2"), 2, "Y2\nY3");
  std::ofstream(dir / "three.def") << definition;
  std::ofstream(dir / "three.ped") << changed_pedigree([](Fields& f, int) {
    f.push_back(y1(f) == "." || y2(f) == "." ? "." : text_of(std::stod(y1(f)) + 0.5 * std::stod(y2(f))));
  });
  const BinaryOutcome run =
      run_control(dir, "run.ctl",
                  "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = three.def\nPEDIGREE_FILE = three.ped\nOUTPUT_FILE = run.out\n"
                  "SUMMARY_FILE = run.sum\n" +
                      two_traits + "TRAIT = Y3, GRAND\n");
  const std::string output = slurp(dir / "run.out");
  EXPECT_EQ(run.status, 1) << output;
  EXPECT_NE(output.find(no_maximum +
                        " THE TRAITS Y1, Y2 AND Y3 ARE LINEARLY DEPENDENT: IN EVERY PERSON MEASURED\n"
                        " FOR ALL OF THEM, ONE IS A LINEAR FUNCTION OF THE OTHERS AND OF THEIR PREDICTORS.\n"),
            std::string::npos)
      << output;
  fs::remove_all(dir);
}

// The pedigree GWAS (option 29) fits its null model with the same check: a trait of one value. Its
// fit counts the persons typed at the SNPs alone, and so does the check: one value in every typed
// person is a trait that does not vary, whatever the eight persons not typed (TYPED = NO) hold.
TEST(UnboundedLikelihood, ThePedigreeScanStopsAtItsNullModel) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas";
  for (const bool untyped_vary : {false, true}) {
    SCOPED_TRACE(untyped_vary ? "5.0 in every typed person, other values in the others" : "5.0 in everyone");
    const fs::path dir = scratch_folder(data, {"ped.def", "ped.snpdef", "ped.bed", "null.ctl"});
    std::istringstream in(slurp(fs::path(data) / "ped.ped"));
    std::string pedigree;
    int untyped = 0;
    for (std::string line; std::getline(in, line);) {
      const bool typed = fields_of(line).at(6) == "YES";
      const std::string value = typed || !untyped_vary ? "5.0" : std::to_string(++untyped) + ".5";
      pedigree += line.substr(0, line.rfind(' ')) + " " + value + "\n";
    }
    if (untyped_vary) {
      EXPECT_EQ(untyped, 8);
    }
    std::ofstream(dir / "ped.ped") << pedigree;
    const BinaryOutcome run = run_parlix(dir, "null.ctl");
    const std::string output = slurp(dir / "null.out");
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(output.find(no_maximum + " THE TRAIT TRAIT DOES NOT VARY: EVERY VALUE OF IT IS THE SAME.\n\n"
                                       " *** ERROR *** PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.\n"
                                       " PARLIX TERMINATED!"),
              std::string::npos)
        << output;
    fs::remove_all(dir);
  }
}

// Option 29 with TRAIT = 5 + the copies of the second allele of SNP17 in every person typed at it
// (missing where its genotype is): the null model has a maximum, the refit at SNP17, the best
// SNP, none. Its warning names the SNP as it is named everywhere, and its score test stands.
TEST(UnboundedLikelihood, ARefitWithoutMaximumNamesItsSnp) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas";
  const fs::path dir = scratch_folder(data, {"ped.def", "ped.snpdef", "ped.bed", "null.ctl"});
  // The genotype codes of SNP17 (the 17th SNP-major row of ped.bed, after its three magic bytes), in
  // the persons' order of ped.fam: 0 and 3 the homozygotes, 2 the heterozygote, 1 missing.
  const std::string bed = slurp(fs::path(data) / "ped.bed");
  std::map<std::string, int> code;
  {
    std::istringstream fam(slurp(fs::path(data) / "ped.fam"));
    int k = 0;
    const int bytes = 148;  // 592 persons, four to a byte
    for (std::string line; std::getline(fam, line); ++k) {
      const Fields f = fields_of(line);
      const auto byte = static_cast<unsigned char>(bed.at(3 + 16 * bytes + k / 4));
      code[f.at(0) + " " + f.at(1)] = (byte >> (2 * (k % 4))) & 3;
    }
    ASSERT_EQ(k, 592);
  }
  std::istringstream in(slurp(fs::path(data) / "ped.ped"));
  std::string pedigree;
  for (std::string line; std::getline(in, line);) {
    const Fields f = fields_of(line);
    const auto at = code.find(f.at(0) + " " + f.at(1));
    const int c = at == code.end() ? 1 : at->second;
    pedigree += line.substr(0, line.rfind(' ')) + (c == 1 ? " ." : c == 0 ? " 5" : c == 2 ? " 6" : " 7") + "\n";
  }
  std::ofstream(dir / "ped.ped") << pedigree;
  std::string control = slurp(fs::path(data) / "null.ctl");
  control += "DESIRED_PREDICTORS = 1, 10, 10, 12\n";
  const BinaryOutcome run = run_control(dir, "null.ctl", control);
  const std::string output = slurp(dir / "null.out");
  ASSERT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find(" *** WARNING *** THE LIKELIHOOD OF THE REFIT AT SNP SNP17 HAS NO MAXIMUM:\n"
                        " IT GROWS WITHOUT BOUND AS A VARIANCE TENDS TO 0, SO ITS SCORE TEST STANDS.\n"
                        " THE PREDICTORS OF THE TRAIT TRAIT FIT EVERY VALUE OF IT EXACTLY.\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("  SNP17               NOT FITTED\n"), std::string::npos) << output;
  fs::remove_all(dir);
}

// Y1 of tests/data/polygenic as 1E+8 + Y1/100 to four decimals (100000000.1236, ...): values that
// vary by hundredths about an origin the likelihood does not see. The fit is that of the
// independent maximiser (tests/peers/multitrait_maximum.py) on Y1 to two decimals, 100 times the
// values less their origin: its log-likelihood and n ln 100, and its heritability. Before, the
// check for a likelihood without maximum measured the residuals against the size of the values,
// 1E+8, and refused the trait as one its predictors fit exactly.
TEST(UnboundedLikelihood, ATraitFarFromTheOriginIsFitted) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/polygenic";
  const fs::path dir = scratch_folder(data, {"polygenic.def"});
  std::string shifted;
  std::string hundredths;
  {
    std::istringstream in(slurp(fs::path(data) / "polygenic.ped"));
    for (std::string line; std::getline(in, line);) {
      Fields f = fields_of(line);
      if (line[0] == '!' || f.at(7) == ".") {
        shifted += line + "\n";
        hundredths += line + "\n";
        continue;
      }
      const long long k = std::llround(std::stod(f[7]) * 100.0);  // Y1 in hundredths
      char text[64];
      std::snprintf(text, sizeof text, "%.4f", 1e8 + static_cast<double>(k) / 1e4);
      f[7] = text;
      for (const std::string& field : f) shifted += field + " ";
      shifted += "\n";
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(k) / 100.0);
      f[7] = text;
      for (const std::string& field : f) hundredths += field + " ";
      hundredths += "\n";
    }
  }
  EXPECT_NE(shifted.find(" 100000000.1236 "), std::string::npos);
  std::ofstream(dir / "shifted.ped") << shifted;
  std::ofstream(dir / "hundredths.ped") << hundredths;
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) + "/multitrait_maximum.py' hundredths.ped 7"), 0)
      << slurp(dir / "peers.log");
  std::map<std::string, double> reference;
  {
    std::istringstream in(slurp(dir / "peers.log"));
    for (std::string key; in >> key;) in >> reference[key];
  }
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = shifted.ped\n"
                                        "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nCOVARIANCE_CLASS = ADDITIVE\n"
                                        "COVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y1, GRAND, SEX\n");
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << output;
  EXPECT_EQ(output.find("NO MAXIMUM"), std::string::npos) << output;
  // The number printed after `marker`.
  auto printed = [&output](const std::string& marker) {
    const std::string from = from_marker(output, marker);
    return from.empty() ? -1e300 : std::stod(from.substr(marker.size()));
  };
  const double n = reference.at("values");
  EXPECT_NEAR(printed(" LOG-LIKELIHOOD OF THE USER MODEL: "), reference.at("loglik") + n * std::log(100.0), 1e-4)
      << output;
  EXPECT_NEAR(printed(" TRAIT             HERITABILITY    STD ERR\n\n Y1 "),
              reference.at("G") / (reference.at("G") + reference.at("E")), 2e-4)
      << output;
  fs::remove_all(dir);
}

// The lines of a reference script's log ("key value value ..."), by key.
std::map<std::string, std::vector<double>> keyed_numbers(const std::string& log) {
  std::map<std::string, std::vector<double>> numbers;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const Fields f = fields_of(line);
    if (f.size() < 2) continue;
    for (std::size_t i = 1; i < f.size(); ++i) numbers[f[0]].push_back(std::stod(f[i]));
  }
  return numbers;
}

// The estimate and standard error of the row of `predictor` (a mean parameter or a variance) in
// the first summary of the output; NaN without one.
std::pair<double, double> summary_row(const std::string& output, const std::string& predictor) {
  std::istringstream in(from_marker(output, "SUMMARY FOR MEAN PARAMETERS"));
  for (std::string line; std::getline(in, line);) {
    const Fields f = fields_of(line);
    if (f.size() == 5 && f[2] == predictor) return {std::stod(f[3]), std::stod(f[4])};
    if (f.size() == 6 && f[2] + " " + f[3] == predictor) return {std::stod(f[4]), std::stod(f[5])};
  }
  return {std::nan(""), std::nan("")};
}

// The pedigree GWAS fixture with the brothers C1 and C3 of N001 marked as the MZ pair MZ1
// (tests/data/twins). Under ADDITIVE the members of a twin set are values of one genome, so that
// their difference is environmental: twins whose values differ leave the likelihood a maximum, that
// of the independent maximiser with the twins sharing one genome (multitrait_maximum.py), under
// option 29's null model and under option 31 (the same study with a marker in front). Before,
// both stopped as without a maximum: the predictors' contrast between the twins, 0 but for
// rounding, fitted theirs exactly. Twins of one value in every set leave the likelihood none (the
// environmental variance tends to 0), and the cause names them; one set whose twins differ is
// enough for a maximum. (The twins of the fixture were drawn as brothers: option 29's refit at a
// SNP whose genotypes differ between them has no maximum, the SNP's effect fitting their difference.)
TEST(UnboundedLikelihood, MzTwinsAreOneGenomeWithAnEnvironmentalDifference) {
  const std::string twins = std::string(PARLIX_TEST_DATA) + "/twins";
  const std::string gwas = std::string(PARLIX_TEST_DATA) + "/ped_gwas";
  // twins.ped with the designator and value of some persons ("pedigree person") changed.
  struct Change {
    std::string designator, value;
  };
  const auto changed = [&twins](const std::map<std::string, Change>& changes) {
    std::istringstream in(slurp(fs::path(twins) / "twins.ped"));
    std::string out;
    for (std::string line; std::getline(in, line);) {
      Fields f = fields_of(line);
      if (const auto at = changes.find(f.at(0) + " " + f.at(1)); at != changes.end()) {
        f.at(5) = at->second.designator;
        f.back() = at->second.value;
      }
      for (const std::string& field : f) out += field + " ";
      out += "\n";
    }
    return out;
  };
  struct Variant {
    const char* what;
    std::map<std::string, Change> changes;
    bool maximum;
  };
  const std::vector<Variant> variants = {
      {"the twins of N001 differ", {}, true},
      {"the twins of N001 equal, those of N002 differ",
       {{"N001 C3", {"MZ1", "7.548341"}}, {"N002 C1", {"MZ2", "8.682339"}}, {"N002 C3", {"MZ2", "12.548053"}}},
       true},
      {"the twins of N001 equal", {{"N001 C3", {"MZ1", "7.548341"}}}, false},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    const fs::path dir = scratch_folder(gwas, {"ped.def", "ped.snpdef", "ped.bed"});
    copy_files(twins, dir, {"o29.ctl", "o31.ctl", "twins31.ped", "twins31.def"});
    std::ofstream(dir / "twins.ped") << changed(variant.changes);
    const BinaryOutcome run = run_parlix(dir, "o29.ctl");
    const std::string output = slurp(dir / "o29.out");
    if (!variant.maximum) {
      EXPECT_EQ(run.status, 1) << output;
      EXPECT_NE(output.find(no_maximum +
                            " THE TRAIT TRAIT HAS ONE VALUE IN EVERY MZ TWIN SET, BEYOND ITS PREDICTORS, AND THE\n"
                            " CLASS ADDITIVE MAKES THE TWINS ONE, SO ITS OTHER VARIANCES TEND TO 0.\n"),
                std::string::npos)
          << output;
      fs::remove_all(dir);
      continue;
    }
    ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) + "/multitrait_maximum.py' twins.ped 7 --errors"),
              0)
        << slurp(dir / "peers.log");
    const std::map<std::string, std::vector<double>> reference = keyed_numbers(slurp(dir / "peers.log"));
    std::vector<std::pair<std::string, std::string>> fits = {
        {output, " LOG-LIKELIHOOD OF THE NULL MODEL WITH NO SNPS INCLUDED: "}};
    ASSERT_EQ(run.status, 0) << output;
    if (variant.changes.empty()) {
      // Option 31 on the study as filed, its values in the column after the marker's.
      const BinaryOutcome user = run_parlix(dir, "o31.ctl");
      fits.emplace_back(slurp(dir / "o31.out"), " LOG-LIKELIHOOD OF THE USER MODEL: ");
      ASSERT_EQ(user.status, 0) << fits.back().first;
    }
    for (const auto& [fit, marker] : fits) {
      EXPECT_EQ(fit.find("THE MODEL HAS NO MAXIMUM"), std::string::npos) << fit;
      const std::string from = from_marker(fit, marker);
      ASSERT_FALSE(from.empty()) << fit;
      EXPECT_NEAR(std::stod(from.substr(marker.size())), reference.at("loglik").at(0), 1e-6) << fit;
      const auto [grand, grand_error] = summary_row(fit, "GRAND MEAN");
      const auto [additive, additive_error] = summary_row(fit, "ADDITIVE");
      const auto [environmental, environmental_error] = summary_row(fit, "ENVIRONMENTAL");
      EXPECT_NEAR(grand, reference.at("b").at(0), 1e-4);
      EXPECT_NEAR(additive, reference.at("G").at(0), 1e-4);
      EXPECT_NEAR(environmental, reference.at("E").at(0), 1e-4);
      EXPECT_NEAR(additive_error, reference.at("seG").at(0), 2e-4);
      EXPECT_NEAR(environmental_error, reference.at("seE").at(0), 2e-4);
    }
    fs::remove_all(dir);
  }
}

// Y2 = 3 Y1 exactly (tests/data/trait_copies), ENVIRONMENTAL only, in 300 and in 600 unrelated
// persons: refused by name at both sizes. Before, 600 persons were fitted, to a log-likelihood of
// 5799 with rows NOT ESTIMABLE: the residual of one trait on the other and on two columns of ones
// (the predictors GRAND of both) came out larger than the spread, so that the copy was missed.
TEST(UnboundedLikelihood, AnExactCopyIsRefusedAtAnySize) {
  for (const std::string size : {"300", "600"}) {
    SCOPED_TRACE(size + " persons");
    const fs::path dir = scratch_folder(std::string(PARLIX_TEST_DATA) + "/trait_copies",
                                        {"copy.def", "copy" + size + ".ped", "copy" + size + ".ctl"});
    const BinaryOutcome run = run_parlix(dir, "copy" + size + ".ctl");
    const std::string output = slurp(dir / ("copy" + size + ".out"));
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(output.find(no_maximum + copies), std::string::npos) << output;
    EXPECT_EQ(output.find("LOG-LIKELIHOOD OF"), std::string::npos) << output;
    fs::remove_all(dir);
  }
}

// Y2 a copy of Y1 but for a noise of a given size relative to Y1's spread (none: an exact affine
// copy), in the first 15 families (and in all 70, an exact copy and one to 1e-6), each trait in an
// origin and units of its own (the origin counted in spreads): the verdict is the same in all of
// them. An exact copy is refused as one; a copy to 1e-10 of the spread lies past the precision of
// the arithmetic and is refused by name as such; to 1e-8 and more it is not, its likelihood
// having a maximum that the fit reaches in the decorrelated traits (its search is held to one
// iteration: only the verdict is asked here). Before, the residuals were measured against the
// size of the values, so that 1,000 spreads from the origin a near copy was refused where it was
// fitted at the origin; then copies of 1e-6 and 1e-8 were fitted, short of their maximum, and exact
// copies in some origins and sizes were missed (the least-squares residual over the two traits'
// columns of ones came out larger than the spread); then every copy closer than about 4e-5 was
// refused as a copy, though its likelihood has a maximum.
TEST(UnboundedLikelihood, ANearCopyHasOneVerdictInAnyOriginUnitsAndSize) {
  struct Scale {
    double origin, unit;
  };
  struct Case {
    Scale y1, y2;
  };
  const std::vector<Case> cases = {{{0.0, 1.0}, {0.0, 1.0}},
                                   {{1000.0, 1e-3}, {10.0, 2.54}},
                                   {{-1000.0, 1e3}, {1000.0, 1e-6}},
                                   {{1e4, 1e-9}, {-100.0, 1e9}}};
  const std::vector<std::pair<std::string, std::vector<double>>> studies = {
      {"F015", {0.0, 1e-10, 1e-8, 1e-6, 1e-4}}, {"F070", {0.0, 1e-6}}};
  for (const auto& [last_family, noises] : studies)
    for (const double noise : noises) {
      for (const Case& c : cases) {
        std::ostringstream what;
        what << "families to " << last_family << ", noise " << noise << ", Y1 from " << c.y1.origin << " in units "
             << c.y1.unit << ", Y2 from " << c.y2.origin << " in units " << c.y2.unit;
        SCOPED_TRACE(what.str());
        const fs::path dir = scratch_folder(qtl_data, {"qtl.def"});
        std::string pedigree;
        {
          std::istringstream in(changed_pedigree([&](Fields& f, int person) {
            if (y1(f) == ".") {
              y2(f) = ".";
              return;
            }
            const double z = (std::stod(y1(f)) - 10.0) / 3.0;  // Y1 in about its spreads
            std::ostringstream a, b;
            a.precision(17);
            b.precision(17);
            a << c.y1.unit * (c.y1.origin + z);
            b << c.y2.unit * (c.y2.origin + z + noise * (person % 7 - 3));
            y1(f) = a.str();
            y2(f) = b.str();
          }));
          for (std::string line; std::getline(in, line);)
            if (line[0] == '!' || line.compare(0, 4, last_family) <= 0) pedigree += line + "\n";
        }
        std::ofstream(dir / "near.ped") << pedigree;
        run_control(dir, "run.ctl",
                    "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = near.ped\nOUTPUT_FILE = run.out\n"
                    "SUMMARY_FILE = run.sum\nOPTION = 31\nMAXIMUM_ITERATIONS = 1\n" +
                        two_traits);
        const std::string output = slurp(dir / "run.out");
        const std::string past = "PAST THE PRECISION OF DOUBLE ARITHMETIC";
        if (noise == 0.0) {
          EXPECT_NE(output.find(no_maximum + copies), std::string::npos) << output;
        } else if (noise < 1e-9) {
          EXPECT_NE(output.find(" *** ERROR *** THE TRAIT Y2 DIFFERS FROM A LINEAR FUNCTION OF Y1 AND OF THEIR PREDICTORS BY"),
                    std::string::npos)
              << output;
          EXPECT_NE(output.find(past), std::string::npos) << output;
        } else {
          EXPECT_EQ(output.find("NO MAXIMUM"), std::string::npos) << output;
          EXPECT_EQ(output.find(past), std::string::npos) << output;
        }
        fs::remove_all(dir);
      }
    }
}

// Y2 a copy of Y1 but for a few ten-thousandths, in the first 15 families, and measured alone
// where Y1 is not: the likelihood has a maximum, in covariance matrices so close to singular, as
// the traits are written, that a search in them inverted them by the fallback at hundreds of
// evaluations (a whole fixture's copy wrote 74,166 such warnings, 30 MB; each cause is now written
// once per search or report pass, with its count: fisher_likelihood_test). The fit reads the
// persons measured for Y2 alone in its frame too, where no block is nearly singular.
TEST(UnboundedLikelihood, ANearCopyMeasuredAloneMeetsNoNearlySingularMatrix) {
  const fs::path dir = scratch_folder(qtl_data, {"qtl.def"});
  std::string pedigree;
  {
    std::istringstream in(changed_pedigree([](Fields& f, int person) {
      if (y1(f) != ".") y2(f) = text_of(std::stod(y1(f)) + 2e-4 * (person % 7 - 3));
    }));
    for (std::string line; std::getline(in, line);)
      if (line[0] == '!' || line.compare(0, 4, "F015") <= 0) pedigree += line + "\n";
  }
  std::ofstream(dir / "near.ped") << pedigree;
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = near.ped\n"
                                        "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nOPTION = 31\n" +
                                            two_traits);
  const std::string output = slurp(dir / "run.out");
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_EQ(output.find("NO MAXIMUM"), std::string::npos) << output;
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  EXPECT_NE(output.find(" LOG-LIKELIHOOD OF THE USER MODEL: "), std::string::npos) << output;
  fs::remove_all(dir);
}

// The QTL scan over L04 and L05 with Y1 = 10 + 2 (copies of allele 1 of L05): the null model has a
// maximum, the fit at L05 none (its allele effects fit every value). L05 is skipped with a warning
// naming the cause, and the scan goes on: L04 is tested; L05's row says that it fits exactly, and
// the best fit by Akaike's criterion, L04, is followed by the note that L05 is not ranked.
TEST(UnboundedLikelihood, ALocusFitWithoutMaximumIsSkipped) {
  const fs::path dir = scratch_folder(qtl_data, {"qtl.def"});
  std::map<std::string, std::string> copies;  // "pedigree person" to the copies of allele 1 of L05
  std::string counts;
  std::string key;
  {
    std::istringstream in(slurp(fs::path(qtl_data) / "qtl.aef"));
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      const Fields f = fields_of(line);
      if (++line_number <= 2 || f.at(2) == "L04" || f.at(2) == "L05") counts += line + "\n";
      if (line_number > 2 && f.at(2) == "L05") copies[f[0] + " " + f[1]] = f.at(3);
    }
    std::istringstream keys(slurp(fs::path(qtl_data) / "qtl.key"));
    for (std::string line; std::getline(keys, line);)
      if (line.rfind("L04 ", 0) == 0 || line.rfind("L05 ", 0) == 0) key += line + "\n";
  }
  std::ofstream(dir / "qtl.aef") << counts;
  std::ofstream(dir / "qtl.key") << key;
  std::ofstream(dir / "changed.ped") << changed_pedigree([&copies](Fields& f, int) {
    if (y1(f) != ".") y1(f) = text_of(10.0 + 2.0 * std::stod(copies.at(f[0] + " " + f[1])));
  });
  const BinaryOutcome run = run_control(dir, "run.ctl",
                                        "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = changed.ped\n"
                                        "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nOPTION = 20\nMODEL = 1\n"
                                        "ALLELE_COUNT_FILE = qtl.aef\nMODEL_LOCI = L04, L05\nTRAIT = Y1, GRAND, SEX\n");
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find(" *** WARNING *** THE LIKELIHOOD OF THE FIT AT LOCUS L05 HAS NO MAXIMUM:\n"
                        " IT GROWS WITHOUT BOUND AS A VARIANCE TENDS TO 0, SO THE LOCUS IS SKIPPED.\n"
                        " THE PREDICTORS OF THE TRAIT Y1 FIT EVERY VALUE OF IT EXACTLY.\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(" THE LIKELIHOOD RATIO TEST STATISTIC IS "), std::string::npos);
  EXPECT_EQ(output.find("AT LOCUS L05."), std::string::npos);
  const std::string summary = slurp(dir / "run.sum");
  EXPECT_NE(summary.find("\nL04 "), std::string::npos) << summary;
  const std::size_t row = summary.find("\nL05 ");
  ASSERT_NE(row, std::string::npos) << summary;
  const std::string l05 = summary.substr(row + 1, summary.find('\n', row + 1) - row - 1);
  EXPECT_EQ(fields_of(l05), (Fields{"L05", "1", "5000", "Y1", "EXACT", "FIT"})) << l05;
  EXPECT_NE(summary.find(" THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS L04:\n AIC = "), std::string::npos)
      << summary;
  EXPECT_TRUE(summary.ends_with("\n\n THE LOCUS L05 FITS THE TRAITS EXACTLY AND IS NOT RANKED.\n")) << summary;
  fs::remove_all(dir);
}

}  // namespace
