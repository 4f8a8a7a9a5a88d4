// The window model of the imputation option: the penalised M-step against scipy's numerical
// maximisation, the EM against known and maximum-likelihood haplotype frequencies, the list
// operations and the focal choice (strict pass, tolerant pass, allele counts).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "options/fill_in/fill_in_window.h"

using namespace parlix::fill_in_option;

namespace {

TEST(PenalisedUpdate, MatchesTheNumericalMaximiser) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/fill_in/mstep_reference.txt");
  ASSERT_TRUE(in);
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double t1 = 0.0;
    double t2 = 0.0;
    std::size_t n = 0;
    fields >> t1 >> t2 >> n;
    std::vector<double> w(n), f(n), want(n);
    for (double& x : w) fields >> x;
    for (double& x : f) fields >> x;
    for (double& x : want) fields >> x;
    penalised_update(w, f, t1, t2);
    for (std::size_t h = 0; h < n; ++h) EXPECT_NEAR(f[h], want[h], 1e-8) << line;
    ++cases;
  }
  EXPECT_GT(cases, 10);
}

TEST(PenalisedUpdate, PlainUpdateWithoutPenaltyOrWithOneSidedSplit) {
  struct Case {
    std::string what;
    std::vector<double> frequency;
    double t1;
    double t2;
  };
  const std::vector<double> w = {1.0, 3.0, 4.0};
  for (const Case& c : {Case{"no penalty weight", {0.1, 0.3, 0.6}, 0.2, 0.0},
                        Case{"negative penalty weight", {0.1, 0.3, 0.6}, 0.2, -1.0},
                        Case{"every frequency above t1", {0.3, 0.3, 0.4}, 0.2, 1.0},
                        Case{"every frequency at or below t1", {0.2, 0.2, 0.2}, 0.2, 1.0}}) {
    std::vector<double> f = c.frequency;
    penalised_update(w, f, c.t1, c.t2);
    EXPECT_DOUBLE_EQ(f[0], 0.125) << c.what;
    EXPECT_DOUBLE_EQ(f[1], 0.375) << c.what;
    EXPECT_DOUBLE_EQ(f[2], 0.5) << c.what;
  }
  std::vector<double> f = {0.5, 0.5};
  penalised_update(std::vector<double>{0.0, 0.0}, f, 0.1, 1.0);
  EXPECT_DOUBLE_EQ(f[0], 0.5);
}

// A window of W positions over persons with the given sexes ('M' male); codes per person and
// position as text ('0'..'3'), phases as text ('1' phased) when mixed.
struct Fixture {
  WindowSettings settings;
  std::vector<uint8_t> male;
  HaplotypeWindow window;

  Fixture(WindowSettings s, const std::string& sexes)
      : settings(s), male(sexes.begin(), sexes.end()), window(settings, to_male(sexes)) {}
  static std::vector<uint8_t> to_male(const std::string& sexes) {
    std::vector<uint8_t> m;
    for (char c : sexes) m.push_back(c == 'M' ? 1 : 0);
    return m;
  }
  // Fills positions 1..size of every person and extends the list to them, as the first steps do.
  void fill(const std::vector<std::string>& codes, const std::vector<std::string>& phases = {}) {
    const int32_t positions = static_cast<int32_t>(codes.front().size());
    for (int32_t k = 1; k <= positions; ++k) {
      window.extend(k);
      for (std::size_t p = 0; p < codes.size(); ++p)
        window.set(static_cast<int32_t>(p + 1), k, codes[p][k - 1] - '0', !phases.empty() && phases[p][k - 1] == '1');
    }
  }
  // The frequency of the haplotype with the given alleles at positions 1..size.
  double frequency(const std::string& alleles) const {
    for (int32_t h = 1; h <= window.haplotypes(); ++h) {
      bool same = true;
      for (std::size_t k = 0; k < alleles.size(); ++k) same = same && window.allele(static_cast<int32_t>(k + 1), h) == alleles[k] - '0';
      if (same) return window.frequency(h);
    }
    return -1.0;
  }
};

WindowSettings settings(int32_t positions, int32_t people, bool genotype_mode = true, bool mixed = false) {
  return {.positions = positions,
          .people = people,
          .genotype_mode = genotype_mode,
          .mixed = mixed,
          .maximum_iterations = 1000,
          .convergence_criterion = 1e-12};
}

TEST(HaplotypeWindow, FirstStepListsBothAlleles) {
  Fixture x(settings(1, 1), "F");
  x.window.extend(1);
  ASSERT_EQ(x.window.haplotypes(), 2);
  EXPECT_EQ(x.window.allele(1, 1), 0);
  EXPECT_EQ(x.window.allele(1, 2), 1);
  // A window of one SNP: after the shift and the duplicate removal one empty haplotype is left.
  x.window.shift();
  x.window.remove_duplicates(0);
  EXPECT_EQ(x.window.haplotypes(), 1);
}

TEST(HaplotypeWindow, PhasedDataGiveTheHaplotypeCounts) {
  // Phased codes 2 x maternal + paternal over two positions: 00|11, 01|10, 00|00, 11|11.
  Fixture x(settings(2, 4, true, true), "FFFF");
  x.fill({"11", "12", "00", "33"}, {"11", "11", "11", "11"});
  x.window.estimate(2, 0);
  EXPECT_NEAR(x.frequency("00"), 3.0 / 8, 1e-12);
  EXPECT_NEAR(x.frequency("01"), 1.0 / 8, 1e-12);
  EXPECT_NEAR(x.frequency("10"), 1.0 / 8, 1e-12);
  EXPECT_NEAR(x.frequency("11"), 3.0 / 8, 1e-12);
}

TEST(HaplotypeWindow, UnphasedDataGiveTheMaximumLikelihoodFrequencies) {
  // Two SNPs: 3 persons 0/0 at both, 2 persons 2/2 at both, 1 double heterozygote, and one
  // person heterozygous at SNP 1 only. The double heterozygote is 00/11 or 01/10. The maximum of
  // the likelihood a^6 b^4 (2ac) 2(ab + cd) (a, b, c, d the frequencies of 00, 11, 10, 01) lies at
  // d = 0, a = 8/14, b = 5/14, c = 1/14 (scipy's SLSQP on the simplex finds the same).
  Fixture x(settings(2, 7), "FFFFFFF");
  x.fill({"00", "00", "00", "22", "22", "11", "10"});
  x.window.estimate(2, 0);
  // Counts: 00: 6 + 1 + 1 = 8, 11: 4 + 1 = 5, 10 (allele 2 at SNP 1 only): 1 -> total 14.
  EXPECT_NEAR(x.frequency("00"), 8.0 / 14, 1e-6);
  EXPECT_NEAR(x.frequency("11"), 5.0 / 14, 1e-6);
  EXPECT_NEAR(x.frequency("10"), 1.0 / 14, 1e-6);
  EXPECT_NEAR(x.frequency("01"), 0.0, 1e-6);
}

TEST(HaplotypeWindow, HaploidMalesCountOneCopy) {
  WindowSettings s = settings(2, 2);
  s.xlinked = true;
  Fixture x(s, "MF");
  x.fill({"00", "22"});
  x.window.estimate(2, 0);
  EXPECT_NEAR(x.frequency("00"), 1.0 / 3, 1e-12);
  EXPECT_NEAR(x.frequency("11"), 2.0 / 3, 1e-12);
}

TEST(HaplotypeWindow, NoIterationLeavesUniformFrequencies) {
  WindowSettings s = settings(2, 2);
  s.maximum_iterations = 0;
  Fixture x(s, "FF");
  x.fill({"00", "22"});
  x.window.estimate(2, 0);
  for (int32_t h = 1; h <= 4; ++h) EXPECT_DOUBLE_EQ(x.window.frequency(h), 0.25);
}

TEST(HaplotypeWindow, PruningEqualFrequenciesKeepsTheEarliest) {
  // Six positions, nobody typed: 64 haplotypes of frequency 1/64; pruning keeps the first 25.
  Fixture x(settings(6, 3), "FFF");
  x.fill({"333333", "333333", "333333"});
  x.window.estimate(6, 0);
  ASSERT_EQ(x.window.haplotypes(), 64);
  x.window.prune();
  ASSERT_EQ(x.window.haplotypes(), HaplotypeWindow::prune_floor);
  for (int32_t h = 1; h <= 25; ++h) {
    int value = 0;
    for (int32_t k = 6; k >= 1; --k) value = 2 * value + x.window.allele(k, h);
    EXPECT_EQ(value, h - 1);  // the list is sorted by the alleles read with position 6 first
  }
}

TEST(HaplotypeWindow, DropsRareHaplotypesAndShiftsIntoDuplicates) {
  Fixture x(settings(3, 2), "FF");
  x.fill({"000", "222"});
  x.window.estimate(3, 0);
  x.window.drop_rare();
  ASSERT_EQ(x.window.haplotypes(), 2);  // 000 and 111
  x.window.shift();
  x.window.remove_duplicates(2);
  EXPECT_EQ(x.window.haplotypes(), 2);
  EXPECT_EQ(x.window.code(1, 2), 0);
  EXPECT_EQ(x.window.code(2, 2), 2);
}

TEST(HaplotypeWindow, EqualWeightsKeepTheFirstPairAndTheLowerCode) {
  // Haplotype mode, one position: a heterozygote explained by 0|1 and 1|0 of equal weight.
  Fixture x(settings(1, 2, false), "FF");
  x.fill({"1", "1"});
  x.window.estimate(1, 1);
  const FocalCodes codes = x.window.choose_focal(1);
  EXPECT_EQ(codes.pair_code, 1);
  EXPECT_EQ(codes.posterior_code, 1);
}

// X-linked SNPs: three females make 000 (2/3) and 111 (1/3) the haplotypes; a male (haploid)
// carries an unphased heterozygote at position 1, which no pair (h, h) explains.
struct HaploidCase {
  std::string what;
  std::string male_codes;
  int want;
};

TEST(HaplotypeWindow, HaploidPersonWithoutStrictFit) {
  const std::vector<HaploidCase> cases = {
      // (111,111) fails only at position 1: the tolerant pass gives 2 although allele 1 is the
      // more common at the focal SNP.
      {"tolerant pass", "132", 2},
      // Heterozygous at positions 1 and 3: no pair passes; the allele counts (4 against 2) give
      // the allele-1 homozygote, never a heterozygote.
      {"allele counts", "131", 0},
  };
  for (const HaploidCase& c : cases) {
    WindowSettings s = settings(3, 4);
    s.xlinked = true;
    Fixture x(s, "FFFM");
    x.fill({"222", "000", "000", c.male_codes});
    x.window.estimate(3, 2);
    const FocalCodes codes = x.window.choose_focal(4);
    EXPECT_EQ(codes.pair_code, c.want) << c.what;
    EXPECT_EQ(codes.posterior_code, c.want) << c.what;
  }
}

}  // namespace
