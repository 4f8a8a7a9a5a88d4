// The likelihood of the maternal-fetal incompatibility analysis on small pedigrees (a nuclear
// family, three generations with an affected grandchild, half-sibs, a marriage loop, an X-linked
// locus in three generations), for each model 1-4 at non-zero MFG_PAR: the weighted
// log-likelihood as typed and with every genotype unknown equal
// a direct sum over every ordered genotype of every person, with the weights of the model's table
// written out here from its definition; and the pairs per cell against a hand count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/peeling_fixture_study.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_likelihood.h"
#include "options/maternal_fetal/mfgi_table.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// The weight of a mother (m1, m2) and child (c1, c2) under each model, from the tables'
// definition: "carries 2" is at least one allele 2.
double weight(int model, int m1, int m2, int c1, int c2, bool male, const std::vector<double>& par) {
  const int m = (m1 == 2) + (m2 == 2);
  const int c = (c1 == 2) + (c2 == 2);
  auto w = [&](int k) { return std::exp(par[static_cast<std::size_t>(k - 1)]); };
  switch (model) {
    case 1:
      return m == 0 && c > 0 ? w(male ? 1 : 2) : 1.0;
    case 2:
      if (m > 0 && c == 0) return w(male ? 1 : 2);
      if (m > 0) return w(c == 1 ? 3 : 4);
      return c > 0 ? w(3) : 1.0;
    case 3:
      if (m == 0) return w(c == 0 ? 1 : 2);
      if (m == 1) return w(3 + c);
      return w(c == 2 ? 7 : 6);
    default: {
      const bool same = (c1 == m1 && c2 == m2) || (c1 == m2 && c2 == m1);
      if (same) return w(1);
      if (m1 == m2) return w(2);
      return w(c1 == c2 ? 3 : 4);
    }
  }
}

struct Member {
  int father = -1, mother = -1;  // positions in the pedigree, -1 for a founder
  bool male = false, affected = false;
  int a1 = 0, a2 = 0;  // the typed unordered genotype, 0 when untyped
};

// The log of the sum over every ordered genotype of every member of the founders' Hardy-Weinberg
// priors, the transmissions (each parental allele with probability 1/2) and the weights of the
// mothers of affected children; with `typed`, over the genotypes the typed members show. At an
// X-linked locus (`x_linked`) a man carries one allele, written (a, a): a founder's prior is p(a),
// a father gives his son a Y (probability 1) and his daughter his allele.
double brute_force(const std::vector<Member>& members, const std::vector<double>& frequency, int model,
                   const std::vector<double>& par, bool typed, bool x_linked = false) {
  const int a = static_cast<int>(frequency.size());
  const std::size_t n = members.size();
  std::vector<int> g(n, 0);  // genotype index: maternal (g / a) + 1, paternal (g % a) + 1
  double sum = 0.0;
  for (;;) {
    double v = 1.0;
    for (std::size_t i = 0; i < n && v > 0.0; ++i) {
      const Member& p = members[i];
      const int mat = g[i] / a + 1;
      const int pat = g[i] % a + 1;
      if (typed && p.a1 > 0 && !((mat == p.a1 && pat == p.a2) || (mat == p.a2 && pat == p.a1))) v = 0.0;
      const bool hemizygous = x_linked && p.male;
      if (hemizygous && mat != pat) v = 0.0;
      if (p.mother < 0) {
        v *= frequency[static_cast<std::size_t>(mat - 1)] *
             (hemizygous ? 1.0 : frequency[static_cast<std::size_t>(pat - 1)]);
        continue;
      }
      const int mm = g[static_cast<std::size_t>(p.mother)] / a + 1, mp = g[static_cast<std::size_t>(p.mother)] % a + 1;
      const int fm = g[static_cast<std::size_t>(p.father)] / a + 1, fp = g[static_cast<std::size_t>(p.father)] % a + 1;
      v *= 0.5 * ((mm == mat) + (mp == mat)) * (hemizygous ? 1.0 : 0.5 * ((fm == pat) + (fp == pat)));
      if (p.affected) v *= weight(model, mm, mp, mat, pat, p.male, par);
    }
    sum += v;
    std::size_t k = 0;
    while (k < n && ++g[k] == a * a) g[k++] = 0;
    if (k == n) break;
  }
  return std::log(sum);
}

// The same sum over two linked biallelic loci (the tested one first), each person's state its
// maternal and paternal haplotype, a parent's gamete changing strand between the loci with
// probability `theta`; the genotypes typed at the second locus are `second` (a1, a2 of each
// member, 0 when untyped) and its frequencies `frequency_2`.
double brute_force_linked(const std::vector<Member>& members, const std::vector<std::pair<int, int>>& second,
                          const std::vector<double>& frequency, const std::vector<double>& frequency_2, double theta,
                          int model, const std::vector<double>& par, bool typed) {
  const std::size_t n = members.size();
  // State k of a person: maternal allele at locus 1 (bit 0), paternal at 1 (bit 1), maternal at 2
  // (bit 2), paternal at 2 (bit 3); bit set = allele 2.
  auto allele = [](int k, int bit) { return ((k >> bit) & 1) + 1; };
  auto fits = [](int a1, int a2, int m, int p) { return a1 == 0 || (m == a1 && p == a2) || (m == a2 && p == a1); };
  // The probability that a parent in state k gives the gamete (g1, g2).
  auto gamete = [&](int k, int g1, int g2) {
    double v = 0.0;
    for (int s1 = 0; s1 < 2; ++s1)
      for (int s2 = 0; s2 < 2; ++s2)
        if (allele(k, s1) == g1 && allele(k, 2 + s2) == g2) v += 0.5 * (s1 == s2 ? 1.0 - theta : theta);
    return v;
  };
  std::vector<int> g(n, 0);
  double sum = 0.0;
  for (;;) {
    double v = 1.0;
    for (std::size_t i = 0; i < n && v > 0.0; ++i) {
      const Member& p = members[i];
      const int k = g[i];
      if (typed && !(fits(p.a1, p.a2, allele(k, 0), allele(k, 1)) &&
                     fits(second[i].first, second[i].second, allele(k, 2), allele(k, 3))))
        v = 0.0;
      if (p.mother < 0) {
        v *= frequency[static_cast<std::size_t>(allele(k, 0) - 1)] * frequency[static_cast<std::size_t>(allele(k, 1) - 1)] *
             frequency_2[static_cast<std::size_t>(allele(k, 2) - 1)] *
             frequency_2[static_cast<std::size_t>(allele(k, 3) - 1)];
        continue;
      }
      const int mk = g[static_cast<std::size_t>(p.mother)];
      const int fk = g[static_cast<std::size_t>(p.father)];
      v *= gamete(mk, allele(k, 0), allele(k, 2)) * gamete(fk, allele(k, 1), allele(k, 3));
      if (p.affected) v *= weight(model, allele(mk, 0), allele(mk, 1), allele(k, 0), allele(k, 1), p.male, par);
    }
    sum += v;
    std::size_t k = 0;
    while (k < n && ++g[k] == 16) g[k++] = 0;
    if (k == n) break;
  }
  return std::log(sum);
}

// The members of the view's pedigree as the pedigree reader left them.
std::vector<Member> members_of(const PedigreeView& view) {
  std::vector<Member> out;
  const int32_t locus = cfg.model_locus(1);
  for (int32_t i = view.first_person; i <= view.last_person; ++i) {
    Member m;
    if (sd.mother(i) != 0) {
      m.mother = sd.mother(i) - view.first_person;
      m.father = sd.father(i) - view.first_person;
    }
    m.male = sd.person(i).sex == "M";
    m.affected = sd.person(i).phenotype(cfg.affected_number) == "2";
    if (sd.genotype(1, i, locus) >= 1) {
      m.a1 = sd.genotype(1, i, locus);
      m.a2 = sd.genotype(2, i, locus);
    }
    out.push_back(m);
  }
  return out;
}

// The families of tests/data/maternal_fetal/ with their genotypes eliminated.
class MaternalFetalLikelihood : public testing_support::PeelingFixtureStudy {
 protected:
  MaternalFetalLikelihood() : PeelingFixtureStudy("maternal_fetal") {}

  // Reads the families with the marker of `fixture`.ctl and eliminates genotypes.
  void read_fixture(const std::string& fixture) {
    PeelingFixtureStudy::read_fixture(fixture);
    if (HasFatalFailure()) return;
    int32_t error = 0;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0) << output();
  }
};

}  // namespace

TEST_F(MaternalFetalLikelihood, EqualsTheSumOverEveryGenotypeConfiguration) {
  const std::vector<double> par = {0.7, -0.4, 1.1, -0.9, 0.5, 0.3, -1.2};
  struct Case {
    std::string fixture;
    int model;
  };
  for (const Case& c : std::vector<Case>{{"biallelic", 1}, {"biallelic", 2}, {"biallelic", 3}, {"biallelic", 4},
                                         {"triallelic", 4}, {"loop", 2}, {"loop", 3}, {"xlinked", 1},
                                         {"xlinked", 2}}) {
    SCOPED_TRACE(c.fixture + " model " + std::to_string(c.model));
    read_fixture(c.fixture);
    cfg.model = c.model;
    FArray<double, 1> weights(7);
    for (int64_t k = 1; k <= 7; ++k) weights(k) = par[static_cast<std::size_t>(k - 1)];
    maternal_fetal::ConditionalLikelihood likelihood;
    ASSERT_TRUE(likelihood.prepare());
    const locus_type& locus = sd.locus(cfg.model_locus(1));
    std::vector<double> frequency;
    for (int32_t a = 1; a <= locus.alleles; ++a) frequency.push_back(locus.frequency(a, 1));
    const bool x_linked = locus.chromosome_type == "X";
    for (const PedigreeView view : all_pedigrees()) {
      SCOPED_TRACE(std::string(sd.pedigree_summary(view.pedigree).name.trim()));
      maternal_fetal::PedigreeTerms terms;
      ASSERT_EQ(likelihood.terms(view, weights, terms), peeling_engine::PeelStatus::computed);
      const std::vector<Member> members = members_of(view);
      EXPECT_NEAR(terms.typed, brute_force(members, frequency, c.model, par, true, x_linked), 1e-10);
      EXPECT_NEAR(terms.unknown, brute_force(members, frequency, c.model, par, false, x_linked), 1e-10);
      double ratio = 0.0;
      ASSERT_EQ(likelihood.pedigree_loglikelihood(view, weights, ratio), peeling_engine::PeelStatus::computed);
      EXPECT_DOUBLE_EQ(ratio, terms.typed - terms.unknown);
    }
  }
}

// A marker linked to the tested locus (map file, 10 cM) is peeled with it: both terms equal the
// direct sum over the two loci's haplotypes, the divisor's over the tested locus alone giving the
// same as over both (the marker summed out without data contributes 1).
TEST_F(MaternalFetalLikelihood, LinkedMarkerEqualsTheSumOverBothLoci) {
  const std::vector<double> par = {0.7, -0.4, 1.1, -0.9, 0.5, 0.3, -1.2};
  read_fixture("linked");
  ASSERT_EQ(maternal_fetal::loci_informing_the_first(), 2);
  const double theta = genetic_model_routines::recombination_fraction(2, true);
  ASSERT_EQ(theta, genetic_model_routines::recombination_fraction(2, false));
  ASSERT_GT(theta, 0.05);
  ASSERT_LT(theta, 0.2);
  std::vector<double> frequency, frequency_2;
  for (int32_t a = 1; a <= 2; ++a) {
    frequency.push_back(sd.locus(cfg.model_locus(1)).frequency(a, 1));
    frequency_2.push_back(sd.locus(cfg.model_locus(2)).frequency(a, 1));
  }
  for (const int model : {1, 2, 3}) {
    SCOPED_TRACE(model);
    cfg.model = model;
    FArray<double, 1> weights(7);
    for (int64_t k = 1; k <= 7; ++k) weights(k) = par[static_cast<std::size_t>(k - 1)];
    maternal_fetal::ConditionalLikelihood likelihood;
    ASSERT_TRUE(likelihood.prepare());
    ASSERT_EQ(likelihood.peeled_loci(), 2);
    const PedigreeView view = make_pedigree_view(1);
    const std::vector<Member> members = members_of(view);
    std::vector<std::pair<int, int>> second;
    for (int32_t i = view.first_person; i <= view.last_person; ++i)
      second.emplace_back(std::max(sd.genotype(1, i, cfg.model_locus(2)), 0),
                          std::max(sd.genotype(2, i, cfg.model_locus(2)), 0));
    maternal_fetal::PedigreeTerms terms;
    ASSERT_EQ(likelihood.terms(view, weights, terms), peeling_engine::PeelStatus::computed);
    EXPECT_NEAR(terms.typed, brute_force_linked(members, second, frequency, frequency_2, theta, model, par, true), 1e-10);
    EXPECT_NEAR(terms.unknown, brute_force_linked(members, second, frequency, frequency_2, theta, model, par, false),
                1e-10);
  }
}

// With every weight 1 the pedigree with nothing typed has likelihood 1: the divisor is 1.
TEST_F(MaternalFetalLikelihood, UnweightedDivisorIsOne) {
  read_fixture("biallelic");
  cfg.model = 2;
  FArray<double, 1> weights(7);
  weights(5) = 0.8;  // an element model 2 does not use
  maternal_fetal::ConditionalLikelihood likelihood;
  ASSERT_TRUE(likelihood.prepare());
  for (const PedigreeView view : all_pedigrees()) {
    maternal_fetal::PedigreeTerms terms;
    ASSERT_EQ(likelihood.terms(view, weights, terms), peeling_engine::PeelStatus::computed);
    EXPECT_EQ(terms.unknown, 0.0);
  }
}

// The pairs (affected child, mother) per cell, counted by hand from the genotypes elimination
// leaves: N1 kid1 (mom 1/2, kid 2/2), N1 kid2 (mom 1/2, kid 1/2), G1 mom (gm 1/2, mom 1/2 or 2/2:
// she carries the 2 that her son's 2/2 needs), G1 kid (mom 1/2 or 2/2, kid 2/2), H1 a (m1 1/1,
// a 1/2), H1 c (m2 1/2 or 2/2, c 2/2); at risk, every cell the pair's sex allows (three sons, three
// daughters). The X-linked trios (four sons, four daughters): a son has his mother's one allele, so
// no son of a mother without allele 2 carries it (model 1's cell 2) and no son has one allele 2
// (model 2's cell 3). An element is held only where no pair is at risk; where pairs are at risk
// but none falls in its cells it has no finite estimate.
TEST_F(MaternalFetalLikelihood, PairsPerCellAndTheRolesOfTheElements) {
  using Role = maternal_fetal::ElementRole;
  constexpr Role est = Role::estimated, held = Role::unreachable, ref = Role::reference, none = Role::avoided;
  struct Case {
    std::string fixture;
    int model;
    std::vector<int32_t> by_cell, at_risk;  // entry 0 unused
    std::vector<Role> roles;                // entry 0 unused
  };
  const std::vector<Case> cases = {
      {"biallelic", 1, {0, 5, 1, 0, 0}, {0, 6, 3, 3, 6}, {est, est, none}},
      {"biallelic", 2, {0, 0, 0, 2, 4, 1, 0}, {0, 3, 3, 6, 6, 6, 6}, {est, none, none, est, est}},
      {"biallelic", 3, {0, 0, 1, 0, 2, 4, 0, 2}, {0, 6, 6, 6, 6, 6, 6, 6}, {est, ref, est, none, est, est, none, est}},
      {"biallelic", 4, {0, 4, 1, 4, 0}, {0, 6, 6, 6, 0}, {est, ref, est, est, held}},
      {"xtrios", 1, {0, 4, 0, 2, 2}, {0, 8, 0, 4, 8}, {est, held, est}},
      {"xtrios", 2, {0, 1, 0, 1, 2, 2, 2}, {0, 4, 4, 4, 8, 4, 8}, {est, est, none, est, est}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + " model " + std::to_string(c.model));
    read_fixture(c.fixture);
    maternal_fetal::ConditionalLikelihood likelihood;
    ASSERT_TRUE(likelihood.prepare());
    cfg.model = c.model;
    const maternal_fetal::PairCounts counts = maternal_fetal::count_pairs();
    EXPECT_EQ(counts.pairs, c.fixture == "biallelic" ? 6 : 8);
    EXPECT_EQ(counts.by_cell, c.by_cell);
    EXPECT_EQ(counts.at_risk, c.at_risk);
    const std::vector<Role> roles = maternal_fetal::element_roles(c.model, counts);
    EXPECT_EQ(std::vector<Role>(roles.begin() + 1, roles.end()), std::vector<Role>(c.roles.begin() + 1, c.roles.end()));
  }
}

// exp(weights(k)) for a mother and child genotype, by model; kid1 of N1 is a son, kid2 a daughter.
TEST_F(MaternalFetalLikelihood, WeightsFollowTheModelsTables) {
  read_fixture("biallelic");
  int32_t son = 0, daughter = 0, unaffected = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const std::string name(sd.person(i).name.trim());
    if (!(sd.person(i).pedigree_name == "N1")) continue;
    if (name == "kid1") son = i;
    if (name == "kid2") daughter = i;
    if (name == "kid3") unaffected = i;
  }
  ASSERT_GT(son * daughter * unaffected, 0);
  FArray<double, 1> weights(7);
  for (int k = 1; k <= 7; ++k) weights(k) = 0.1 * k;
  struct Case {
    int model;
    std::pair<int, int> mother, child;
    bool male;
    int k;  // 0: factor 1
  };
  const std::vector<Case> cases = {
      {1, {1, 2}, {2, 2}, false, 0}, {1, {1, 1}, {1, 2}, true, 1},  {1, {1, 1}, {2, 1}, false, 2},
      {1, {1, 1}, {1, 1}, false, 0}, {2, {1, 2}, {1, 1}, true, 1},  {2, {2, 2}, {1, 1}, false, 2},
      {2, {1, 2}, {2, 1}, false, 3}, {2, {1, 2}, {2, 2}, false, 4}, {2, {1, 1}, {1, 2}, true, 3},
      {2, {1, 1}, {1, 1}, false, 0}, {3, {1, 1}, {1, 1}, false, 1}, {3, {1, 1}, {2, 1}, false, 2},
      {3, {2, 1}, {1, 1}, false, 3}, {3, {1, 2}, {1, 2}, false, 4}, {3, {1, 2}, {2, 2}, false, 5},
      {3, {2, 2}, {1, 2}, false, 6}, {3, {2, 2}, {2, 2}, false, 7}, {4, {1, 2}, {2, 1}, false, 1},
      {4, {3, 3}, {3, 3}, false, 1}, {4, {3, 3}, {1, 3}, false, 2}, {4, {1, 3}, {2, 2}, false, 3},
      {4, {1, 3}, {1, 2}, false, 4}, {5, {1, 1}, {2, 2}, false, 0}};
  const peeling_engine::ModelContext weighted(make_pedigree_view(1), 0, &weights);
  const peeling_engine::ModelContext without_values{make_pedigree_view(1)};
  for (const Case& c : cases) {
    cfg.model = c.model;
    const int32_t m[2] = {c.mother.first, c.mother.second};
    const int32_t g[2] = {c.child.first, c.child.second};
    const double expected = c.k == 0 ? 1.0 : std::exp(0.1 * c.k);
    const int32_t child = c.male ? son : daughter;
    SCOPED_TRACE(testing::Message() << "model " << c.model << " mother " << m[0] << m[1] << " child " << g[0] << g[1]);
    EXPECT_DOUBLE_EQ(maternal_fetal::mfgi_factor(weights, m, g, 1, 1, child), expected);
    // The genetic model's weighting: the same for an affected child, 1 for an unaffected one
    // and for an evaluation without values.
    EXPECT_DOUBLE_EQ(maternal_fetal::mother_child_weight(weighted, m, g, 1, 0, child, 1), expected);
    EXPECT_DOUBLE_EQ(maternal_fetal::mother_child_weight(weighted, m, g, 1, 0, unaffected, 1), 1.0);
    EXPECT_DOUBLE_EQ(maternal_fetal::mother_child_weight(without_values, m, g, 1, 0, child, 1), 1.0);
  }
}
