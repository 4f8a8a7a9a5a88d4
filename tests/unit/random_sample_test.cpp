// Gene dropping: 20,000 drops of a three-generation pedigree at five linked markers reproduce the
// allele frequencies and the recombination fractions of both sexes (chi-square tests at the 0.999
// quantiles, which scipy.stats.chi2.ppf gives: 10.828 for 1 and 24.322 for 7 degrees of freedom),
// keep the missing genotypes missing, give MZ co-twins one genotype and follow Mendel; the draws
// per drop are the documented number; X-linked loci hand a son his mother's allele only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "../support/graph_case_test.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/random_sample.h"
#include "probability/rng_draws.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

constexpr double chi2_1 = 10.828;  // 0.999 quantile, 1 degree of freedom
constexpr double chi2_7 = 24.322;  // 0.999 quantile, 7 degrees of freedom
const std::vector<double> frequencies = {0.05, 0.10, 0.15, 0.20, 0.10, 0.10, 0.20, 0.10};
const double male_cm[] = {0.0, 10.0, 25.0, 35.0, 60.0};
const double female_cm[] = {0.0, 15.0, 30.0, 50.0, 80.0};

// GF and GM with a son C1 (married to S1) and a daughter C2 (married to S2); C1's child K1 has an
// MZ co-twin K1T, C2 has K2 and K3. "." marks a missing genotype; every other genotype is a
// placeholder that the drops replace.
GraphCase three_generations() {
  GraphCase c{.name = "DROP"};
  for (int k = 0; k < 5; ++k)
    c.markers.push_back({"M" + std::to_string(k + 1), "1", false, male_cm[k], female_cm[k], frequencies});
  const std::string all = "1/1 1/1 1/1 1/1 1/1";
  auto person = [&](const std::string& name, const std::string& father, const std::string& mother,
                    const std::string& sex, const std::string& twin, const std::string& genotypes) {
    GraphPerson p{name, father, mother, sex, twin, ".", ".", {}};
    std::istringstream fields(genotypes);
    for (std::string g; fields >> g;) p.genotypes.push_back(g);
    c.persons.push_back(p);
  };
  person("GF", "0", "0", "M", "-", all);
  person("GM", "0", "0", "F", "-", all);
  person("C1", "GF", "GM", "M", "-", all);
  person("S1", "0", "0", "F", "-", all);
  person("C2", "GF", "GM", "F", "-", all);
  person("S2", "0", "0", "M", "-", all);
  person("K1", "C1", "S1", "F", "TW", all);
  person("K1T", "C1", "S1", "F", "TW", "1/1 . 1/1 1/1 .");
  person("K2", "S2", "C2", "M", "-", all);
  person("K3", "S2", "C2", "F", "-", "1/1 1/1 . . 1/1");
  return c;
}

struct RandomSample : GraphCaseTest {
  rng_draws::WichmannHill stream{1234, 5678, 9012};
  void TearDown() override {
    random_sample::deallocate_ordered_allele();
    GraphCaseTest::TearDown();
  }
  std::map<std::string, int32_t> index;
  void build(const GraphCase& c) {
    GraphCaseTest::build(c);
    random_sample::define_ordered_alleles();
    for (const GraphPerson& p : c.persons) index[p.name] = person_index(1, p.name);
  }
  std::pair<int, int> genotype(const std::string& name, int locus) const { return genotype_of(index.at(name), locus); }
};

// The origin (0 maternal, 1 paternal) of the parent's allele that a child received, when the
// genotypes tell it: the parent's two alleles differ and are told apart by the grandparents, and
// the child's allele from this parent is told apart by the other parent. -1 otherwise.
int origin(std::pair<int, int> parent, std::pair<int, int> grandfather, std::pair<int, int> grandmother,
           std::pair<int, int> child, std::pair<int, int> mate) {
  auto holds = [](std::pair<int, int> g, int a) { return g.first == a || g.second == a; };
  std::set<std::pair<int, int>> phases;  // (from grandmother, from grandfather)
  for (const auto& [m, f] : {parent, std::pair{parent.second, parent.first}})
    if (holds(grandmother, m) && holds(grandfather, f)) phases.emplace(m, f);
  if (phases.size() != 1 || parent.first == parent.second) return -1;
  std::set<int> handed;
  for (const auto& [x, y] : {child, std::pair{child.second, child.first}})
    if (holds(parent, x) && holds(mate, y)) handed.insert(x);
  if (handed.size() != 1) return -1;
  return *handed.begin() == phases.begin()->first ? 0 : 1;
}

double haldane(double cm) { return 0.5 * (1.0 - std::exp(-2.0 * cm / 100.0)); }

}  // namespace

TEST_F(RandomSample, DropsReproduceFrequenciesAndRecombinationAndKeepThePattern) {
  const GraphCase c = three_generations();
  build(c);
  const int drops = 20000;
  std::array<std::array<double, 8>, 5> founder_alleles{};
  // Scored meioses and recombinants between markers l and l + 1: C1 to K1 (male), C2 to K2 and K3 (female).
  std::array<std::array<int, 4>, 2> scored{}, recombinant{};
  for (int drop = 0; drop < drops; ++drop) {
    random_sample::simulate_genotypes(make_pedigree_view(1), stream);
    for (int l = 1; l <= 5; ++l) {
      for (const GraphPerson& p : c.persons) {
        const auto g = genotype(p.name, l);
        ASSERT_EQ(p.genotypes[static_cast<std::size_t>(l - 1)] == ".", g == std::pair(0, 0)) << p.name << " " << l;
        if (g.first != 0) {
          ASSERT_LE(g.first, g.second);
        }
      }
      if (genotype("K1", l).first != 0 && genotype("K1T", l).first != 0) {
        ASSERT_EQ(genotype("K1", l), genotype("K1T", l));
      }
      for (const char* name : {"GF", "GM", "S1", "S2"}) {
        const auto g = genotype(name, l);
        if (g.first == 0) continue;
        founder_alleles[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(g.first - 1)] += 1.0;
        founder_alleles[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(g.second - 1)] += 1.0;
      }
      for (const GraphPerson& p : c.persons) {  // Mendel
        if (p.father == "0") continue;
        const auto child = genotype(p.name, l);
        const auto f = genotype(p.father, l);
        const auto m = genotype(p.mother, l);
        if (child.first == 0 || f.first == 0 || m.first == 0) continue;
        auto holds = [](std::pair<int, int> g, int a) { return g.first == a || g.second == a; };
        ASSERT_TRUE((holds(f, child.first) && holds(m, child.second)) || (holds(f, child.second) && holds(m, child.first)))
            << p.name << " at " << l;
      }
    }
    for (int l = 1; l < 5; ++l) {
      struct Meiosis {
        int sex;
        const char *parent, *child, *mate;
      };
      for (const Meiosis& m : {Meiosis{0, "C1", "K1", "S1"}, Meiosis{1, "C2", "K2", "S2"}, Meiosis{1, "C2", "K3", "S2"}}) {
        const int a = origin(genotype(m.parent, l), genotype("GF", l), genotype("GM", l), genotype(m.child, l),
                             genotype(m.mate, l));
        const int b = origin(genotype(m.parent, l + 1), genotype("GF", l + 1), genotype("GM", l + 1),
                             genotype(m.child, l + 1), genotype(m.mate, l + 1));
        if (a < 0 || b < 0) continue;
        ++scored[static_cast<std::size_t>(m.sex)][static_cast<std::size_t>(l - 1)];
        recombinant[static_cast<std::size_t>(m.sex)][static_cast<std::size_t>(l - 1)] += a != b;
      }
    }
  }
  for (int l = 0; l < 5; ++l) {
    double total = 0.0;
    for (double x : founder_alleles[static_cast<std::size_t>(l)]) total += x;
    double chi = 0.0;
    for (std::size_t a = 0; a < 8; ++a) {
      const double e = total * frequencies[a];
      chi += (founder_alleles[static_cast<std::size_t>(l)][a] - e) * (founder_alleles[static_cast<std::size_t>(l)][a] - e) / e;
    }
    EXPECT_LT(chi, chi2_7) << "marker " << l + 1;
  }
  for (int sex = 0; sex < 2; ++sex)
    for (int l = 0; l < 4; ++l) {
      const double* cm = sex == 0 ? male_cm : female_cm;
      const double theta = haldane(cm[l + 1] - cm[l]);
      const double n = scored[static_cast<std::size_t>(sex)][static_cast<std::size_t>(l)];
      const double r = recombinant[static_cast<std::size_t>(sex)][static_cast<std::size_t>(l)];
      ASSERT_GT(n, 2000.0);
      const double chi = (r - n * theta) * (r - n * theta) / (n * theta) +
                         (r - n * theta) * (r - n * theta) / (n * (1.0 - theta));
      EXPECT_LT(chi, chi2_1) << (sex == 0 ? "male" : "female") << " interval " << l + 1 << ": " << r / n << " vs " << theta;
    }
}

TEST_F(RandomSample, EachDropDrawsTheDocumentedNumberOfUniforms) {
  build(three_generations());
  // 5 autosomal loci x (2 alleles x 4 founders + 2 meioses x 5 non-founders; the MZ set is one).
  EXPECT_EQ(random_sample::draws_per_drop(make_pedigree_view(1)), 5 * (2 * 4 + 2 * 5));
  rng_draws::WichmannHill copy(stream.seeds());
  random_sample::simulate_genotypes(make_pedigree_view(1), stream);
  for (int k = 0; k < 5 * (2 * 4 + 2 * 5); ++k) copy.uniform();
  EXPECT_EQ(copy.seeds(), stream.seeds());
}

TEST_F(RandomSample, XLinkedLociHandSonsTheirMothersAlleleOnly) {
  GraphCase c{.name = "X"};
  c.markers = {{"X1", "X", true, 0.0, 0.0, {0.25, 0.25, 0.25, 0.25}}, {"X2", "X", true, 20.0, 20.0, {0.5, 0.5}}};
  c.persons = {{"DAD", "0", "0", "M", "-", ".", ".", {"1/1", "1/1"}},
               {"MOM", "0", "0", "F", "-", ".", ".", {"1/1", "1/1"}},
               {"SON", "DAD", "MOM", "M", "-", ".", ".", {"1/1", "1/1"}},
               {"DAU", "DAD", "MOM", "F", "-", ".", ".", {"1/1", "1/1"}}};
  build(c);
  // Per locus: one allele of the father, two of the mother, the son's and the daughter's meioses.
  EXPECT_EQ(random_sample::draws_per_drop(make_pedigree_view(1)), 2 * (1 + 2 + 1 + 1));
  for (int drop = 0; drop < 4000; ++drop) {
    random_sample::simulate_genotypes(make_pedigree_view(1), stream);
    const auto dad = genotype("DAD", 1), mom = genotype("MOM", 1), son = genotype("SON", 1), dau = genotype("DAU", 1);
    ASSERT_EQ(dad.first, dad.second);
    ASSERT_EQ(son.first, son.second);
    ASSERT_TRUE(son.first == mom.first || son.first == mom.second);
    ASSERT_TRUE(dau.first == dad.first || dau.second == dad.first);
    const int other = dau.first == dad.first ? dau.second : dau.first;
    ASSERT_TRUE(other == mom.first || other == mom.second);
  }
}
