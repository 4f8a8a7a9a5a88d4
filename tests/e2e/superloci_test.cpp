// Option 18 run whole through the binary on tests/data/superloci (five markers, three autosomal and
// two X-linked, a factor and a variable): windows of two and of three model loci, and superloci
// named by SUPERLOCUS lines (an X-linked pair among them) with a column-formatted definition file.
// The new definition, pedigree and summary files are golden; regenerate them with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source superloci_test
// and review the difference. Each new data set is then read back by option 16 in this process, and
// one check compares it with the input: every superlocus is a locus whose alleles and frequencies
// are the combinations of its components', and every person's superlocus phenotype stands for
// exactly the combinations of his component genotypes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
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
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/superloci";

struct Superlocus {
  std::string name;
  std::vector<std::string> components;
};

int32_t locus_named(const std::string& name) {
  for (int32_t i = 1; i <= cfg.loci; ++i)
    if (sd.locus(i).name == name) return i;
  ADD_FAILURE() << "no locus " << name;
  return 1;
}

using Pair = std::pair<int, int>;
using Tuple = std::vector<Pair>;

// The ordered genotypes a person's genotype code at locus c stands for.
std::set<Pair> ordered_genotypes(int32_t person, int32_t c) {
  const locus_type& l = sd.locus(c);
  const bool hemizygous = l.chromosome_type == "X" && sd.person(person).sex == cfg.male;
  const int a = sd.genotype(1, person, c);
  const int b = sd.genotype(2, person, c);
  std::set<Pair> out;
  if (a < 0 && b < 0) {
    for (int g = -a; g <= -b; ++g) out.insert({l.genotype_allele(1, g), l.genotype_allele(2, g)});
  } else if (a == 0 || b == 0) {
    for (int x = 1; x <= l.alleles; ++x)
      for (int y = 1; y <= l.alleles; ++y)
        if (!hemizygous || x == y) out.insert({x, y});
  } else {
    out.insert({a, b});
    out.insert({b, a});
  }
  return out;
}

// The component alleles of a superlocus allele name ("1+2+3", or "123" beyond four components).
std::vector<int> component_alleles(const FixedText<8>& name) {
  std::vector<int> out;
  for (char ch : name.trim())
    if (ch != '+') out.push_back(ch - '0');
  return out;
}

// Reads the new files back with option 16 and compares every superlocus with its components.
void expect_superloci_read_back(const fs::path& dir, const std::string& stem, const std::vector<Superlocus>& superloci,
                                bool csv, bool frequencies) {
  std::ofstream(dir / "back.ctl") << "OPTION = 16\nLOCUS_FILE = " << stem << ".def\nPEDIGREE_FILE = " << stem
                                  << ".ped\nNEW_DEF_FILE = back.def\nNEW_PED_FILE = back.ped\nOUTPUT_FILE = back.out\n"
                                  << (csv ? "" : "LIST_DIRECTED_READ(1) = F\n");
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const int status = driver::run("back.ctl");
  fs::current_path(here);
  ASSERT_EQ(status, 0) << slurp(dir / "back.out");

  for (const Superlocus& s : superloci) {
    SCOPED_TRACE(s.name);
    const int32_t q = locus_named(s.name);
    const locus_type& l = sd.locus(q);
    std::vector<int32_t> parts;
    int32_t alleles = 1;
    for (const std::string& c : s.components) parts.push_back(locus_named(c)), alleles *= sd.locus(parts.back()).alleles;
    ASSERT_EQ(l.alleles, alleles);
    EXPECT_EQ(l.chromosome_type, sd.locus(parts[0]).chromosome_type);
    for (int32_t k = 1; k <= l.alleles; ++k) {
      const std::vector<int> digits = component_alleles(l.allele_name(k));
      ASSERT_EQ(digits.size(), parts.size()) << l.allele_name(k).str();
      double product = 1.0;
      int32_t index = 0;
      for (std::size_t w = parts.size(); w-- > 0;) {
        index = index * sd.locus(parts[w]).alleles + digits[w] - 1;
        product *= sd.locus(parts[w]).frequency(digits[w], 1);
      }
      EXPECT_EQ(index + 1, k) << "the first component varies fastest";
      if (frequencies) {
        EXPECT_NEAR(l.frequency(k, 1), product, 5e-8) << l.allele_name(k).str();
      }
    }
    for (int32_t i = 1; i <= cfg.people; ++i) {
      SCOPED_TRACE(sd.person(i).name.str());
      // The combinations of the component genotypes, first component first.
      std::vector<Tuple> expected{{}};
      bool all_unknown = true;
      for (int32_t c : parts) {
        all_unknown = all_unknown && sd.genotype(1, i, c) == 0 && sd.genotype(2, i, c) == 0;
        std::vector<Tuple> grown;
        for (const Tuple& t : expected)
          for (const Pair& g : ordered_genotypes(i, c)) {
            grown.push_back(t);
            grown.back().push_back(g);
          }
        expected = grown;
      }
      if (all_unknown) {
        EXPECT_TRUE(sd.person(i).phenotype(q).is_blank());
        continue;
      }
      std::set<Tuple> stands_for;
      for (const Pair& g : ordered_genotypes(i, q)) {
        const std::vector<int> x = component_alleles(l.allele_name(g.first));
        const std::vector<int> y = component_alleles(l.allele_name(g.second));
        Tuple t;
        for (std::size_t w = 0; w < x.size(); ++w) t.push_back({x[w], y[w]});
        stands_for.insert(t);
      }
      EXPECT_EQ(stands_for, std::set<Tuple>(expected.begin(), expected.end())) << sd.person(i).phenotype(q).str();
    }
  }
}

// Runs option 18 on the study with the control file `stem`.ctl, compares its new files and summary
// with the golden ones and reads the new data set back.
void run_and_read_back(const std::string& stem, const std::vector<Superlocus>& superloci, bool csv, bool frequencies) {
  const fs::path dir = scratch_folder(data_dir, {"study.def", "study.ped", stem + ".ctl"});
  const auto run = run_parlix(dir, stem + ".ctl");
  ASSERT_EQ(run.status, 0) << slurp(dir / (stem + ".out"));
  expect_golden(slurp(dir / (stem + ".def")), data_dir + "/" + stem + ".newdef");
  expect_golden(slurp(dir / (stem + ".ped")), data_dir + "/" + stem + ".newped");
  expect_golden(slurp(dir / (stem + ".sum")), data_dir + "/" + stem + ".sum");
  expect_superloci_read_back(dir, stem, superloci, csv, frequencies);
  fs::remove_all(dir);
}

}  // namespace

TEST(SuperlocusRun, WindowsOfTwo) {
  run_and_read_back("windows2", {{"SL001", {"M1", "M2"}}, {"SL002", {"M2", "M3"}}, {"SL004", {"XA", "XB"}}}, true,
                    true);
}

TEST(SuperlocusRun, WindowsOfThree) { run_and_read_back("windows3", {{"SL001", {"M1", "M2", "M3"}}}, true, false); }

TEST(SuperlocusRun, GivenSuperlociInColumnFiles) {
  run_and_read_back("given", {{"XPAIR", {"XA", "XB"}}, {"BACK", {"M3", "M1"}}}, false, true);
}

// A run that stops on an error exits with status 1 and leaves no half-written new definition file.
TEST(SuperlocusRun, ErrorStopsAndLeavesNoNewFile) {
  const fs::path dir = scratch_folder(data_dir, {"study.def", "study.ped", "windows2.ctl"});
  std::ofstream(dir / "windows2.ctl", std::ios::app) << "NUMBER_OF_MARKERS_INCLUDED = 6\n";
  const auto run = run_parlix(dir, "windows2.ctl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(slurp(dir / "windows2.out").find(" *** ERROR *** THE NUMBER OF LOCI TO BE COMBINED CANNOT EXCEED   5."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "windows2.def"));
  fs::remove_all(dir);
}
