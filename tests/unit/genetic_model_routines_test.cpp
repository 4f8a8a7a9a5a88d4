#include "model/genetic_model_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace gm = parlix::genetic_model_routines;

namespace {

class GeneticModelRoutines : public ::testing::Test {
 protected:
  // dad, mom, son, daughter; an autosomal marker A and an X-linked marker XM of three alleles
  // with frequencies 0.5, 0.3, 0.2, and two more autosomal markers B and C of two alleles.
  void SetUp() override {
    reset_constants();
    build_study({.loci = {{"A", "A", {"1", "2", "3"}, "", {0.5, 0.3, 0.2}},
                          {"XM", "X", {"1", "2", "3"}, "", {0.5, 0.3, 0.2}},
                          {"B", "A", {"1", "2"}, "", {0.6, 0.4}},
                          {"C", "A", {"1", "2"}, "", {0.5, 0.5}}},
                 .persons = {{"F", "dad", "0", "0", "M"},
                             {"F", "mom", "0", "0", "F"},
                             {"F", "son", "dad", "mom", "M"},
                             {"F", "girl", "dad", "mom", "F"}}});
    set_model_loci({1, 2, 3});
  }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
  // Map points of model loci 1 and 2 (no extra points): chromosomes and male and female positions
  // in centimorgans.
  static void map(const std::string& chromosome_2, double male, double female) {
    cfg.map_file = "study.map";
    cfg.map_points = 2;
    sd.interval_specific_points.allocate(1);
    sd.map_order.allocate(2);
    sd.model_locus_point.allocate(2);
    for (int32_t l = 1; l <= 2; ++l) sd.map_order(l) = sd.model_locus_point(l) = l;
    sd.map_chrom_name.allocate(2);
    sd.map_position.allocate(3, 2);
    sd.map_chrom_name(1) = "1";
    sd.map_chrom_name(2) = chromosome_2;
    sd.map_position(1, 2) = male;
    sd.map_position(2, 2) = female;
    sd.map_position(3, 2) = (male + female) / 2;
  }
};

int32_t person(const std::string& name) { return person_index("F", name); }

// The context of an evaluation of the family without a target or values.
peeling_engine::ModelContext family() { return peeling_engine::ModelContext(make_pedigree_view(1)); }

// One locus: each parental allele with probability 1/2; at the X-linked locus a father gives his
// son a Y and his daughter his X.
TEST_F(GeneticModelRoutines, TransmissionAtOneLocus) {
  struct Case {
    int32_t l;
    std::string parent, child;
    int32_t m, p, gamete;
    double expected;
  };
  const std::vector<Case> cases = {
      {1, "mom", "son", 1, 2, 1, 0.5},  {1, "mom", "son", 1, 2, 3, 0.0},  {1, "mom", "girl", 2, 2, 2, 1.0},
      {1, "dad", "girl", 1, 2, 2, 0.5}, {1, "dad", "son", 3, 1, 3, 0.5},  {2, "dad", "son", 3, 3, 1, 1.0},
      {2, "dad", "son", 3, 3, 3, 1.0},  {2, "dad", "girl", 3, 3, 3, 1.0}, {2, "dad", "girl", 3, 3, 1, 0.0},
      {2, "mom", "son", 1, 2, 1, 0.5},  {2, "mom", "girl", 1, 2, 2, 0.5}, {2, "mom", "son", 1, 2, 3, 0.0}};
  for (const Case& c : cases) {
    const int32_t g[2] = {c.m, c.p};
    const int32_t gamete[1] = {c.gamete};
    EXPECT_DOUBLE_EQ(gm::transmission(family(), gamete, g, c.l, person(c.parent), person(c.child), c.l), c.expected)
        << c.l << " " << c.parent << " -> " << c.child << " (" << c.m << "," << c.p << ") gives " << c.gamete;
  }
}

// Two loci, the parent's strands 1-1 (maternal) and 2-2 (paternal): a recombinant gamete 1-2 has
// probability theta / 2, a parental one 1-1 (1 - theta) / 2.
TEST_F(GeneticModelRoutines, RecombinationBetweenTwoLoci) {
  set_model_loci({1, 3});
  const int32_t g[4] = {1, 2, 1, 2};
  const int32_t recombinant[2] = {1, 2};
  const int32_t parental[2] = {1, 1};
  struct Case {
    std::string what;
    std::string chromosome;
    double male, female;
    bool mapped, free;
    double theta_father, theta_mother;
  };
  // 11.157... and 25.541... centimorgans are recombination fractions 0.1 and 0.2 (Haldane).
  const std::vector<Case> cases = {
      {"same position", "1", 0.0, 0.0, true, false, 0.0, 0.0},
      {"sex-specific map", "1", 11.157177565710485, 25.541281188299536, true, false, 0.1, 0.2},
      {"free recombination", "1", 11.157177565710485, 25.541281188299536, true, true, 0.5, 0.5},
      {"other chromosome", "2", 0.0, 0.0, true, false, 0.5, 0.5},
      {"no map file", "1", 0.0, 0.0, false, false, 0.5, 0.5}};
  for (const Case& c : cases) {
    map(c.chromosome, c.male, c.female);
    if (!c.mapped) cfg.map_file = "";
    cfg.free_recombination = c.free ? 1 : 0;
    for (const auto& [parent, theta] : {std::pair{"dad", c.theta_father}, std::pair{"mom", c.theta_mother}}) {
      const int32_t from = person(parent);
      EXPECT_NEAR(gm::transmission(family(), recombinant, g, 2, from, person("girl"), 1), theta / 2, 1e-15)
          << c.what << " " << parent;
      EXPECT_NEAR(gm::transmission(family(), parental, g, 2, from, person("girl"), 1), (1 - theta) / 2, 1e-15)
          << c.what << " " << parent;
    }
  }
}

// Three loci listed at 0, 30 and 10 cM (one position for both sexes): the parent's strands run
// along the map, so a gamete that keeps the maternal strand at the first and the third locus and
// takes the paternal one at the second recombines once, between 10 and 30 cM.
TEST_F(GeneticModelRoutines, TransmissionWalksTheLociInMapOrder) {
  set_model_loci({1, 3, 4});
  cfg.map_file = "study.map";
  cfg.map_points = 3;
  sd.interval_specific_points.allocate(2);
  sd.map_chrom_name.allocate(3);
  sd.map_position.allocate(3, 3);
  sd.map_order.allocate(3);
  sd.model_locus_point.allocate(3);
  const double cm[] = {0.0, 10.0, 30.0};  // the points, along the map
  const int32_t order[] = {1, 3, 2};      // the model locus at each point
  for (int32_t p = 1; p <= 3; ++p) {
    sd.map_chrom_name(p) = "1";
    for (int r = 1; r <= 3; ++r) sd.map_position(r, p) = cm[p - 1];
    sd.map_order(p) = order[p - 1];
    sd.model_locus_point(order[p - 1]) = p;
  }
  const auto haldane = [](double d) { return 0.5 * (1.0 - std::exp(-2.0 * d / 100.0)); };
  const int32_t g[6] = {1, 2, 1, 2, 1, 2};  // maternal alleles 1, paternal alleles 2
  struct Case {
    std::vector<int32_t> gamete;  // in the list's order
    double expected;
  };
  const std::vector<Case> cases = {
      {{1, 2, 1}, 0.5 * (1 - haldane(10)) * haldane(20)},
      {{1, 1, 2}, 0.5 * haldane(10) * haldane(20)},
      {{2, 1, 2}, 0.5 * (1 - haldane(10)) * haldane(20)},
      {{1, 1, 1}, 0.5 * (1 - haldane(10)) * (1 - haldane(20))}};
  for (const Case& c : cases)
    for (const std::string parent : {"dad", "mom"})
      EXPECT_NEAR(gm::transmission(family(), c.gamete.data(), g, 3, person(parent), person("girl"), 1), c.expected,
                  1e-15)
          << c.gamete[0] << c.gamete[1] << c.gamete[2] << " from " << parent;
}

TEST_F(GeneticModelRoutines, FounderPriors) {
  // A second population at locus A with other frequencies.
  locus_type& a = sd.locus(1);
  a.frequency.allocate(3, 2);
  const double f[2][3] = {{0.5, 0.3, 0.2}, {0.1, 0.1, 0.8}};
  for (int k = 1; k <= 2; ++k)
    for (int al = 1; al <= 3; ++al) a.frequency(al, k) = f[k - 1][al - 1];
  struct Case {
    int32_t l;
    std::string who;
    int32_t population, m, p;
    double expected;
  };
  const std::vector<Case> cases = {
      {1, "mom", 0, 1, 3, 0.5 * 0.2},  {1, "mom", 1, 3, 1, 0.2 * 0.5}, {1, "dad", 2, 3, 3, 0.8 * 0.8},
      {2, "dad", 0, 1, 2, 0.0},        {2, "dad", 0, 2, 2, 0.3},       {2, "mom", 0, 1, 2, 0.5 * 0.3},
      {2, "mom", 0, 2, 2, 0.3 * 0.3}};
  for (const Case& c : cases) {
    sd.person(person(c.who)).population = c.population;
    const int32_t g[2] = {c.m, c.p};
    EXPECT_DOUBLE_EQ(gm::prior(family(), g, c.l, person(c.who), c.l), c.expected)
        << c.l << " " << c.who << " population " << c.population << " (" << c.m << "," << c.p << ")";
  }
  // Over two loci the product; without frequencies an error value.
  const int32_t g[4] = {1, 3, 2, 2};
  sd.person(person("mom")).population = 0;
  EXPECT_DOUBLE_EQ(gm::prior(family(), g, 2, person("mom"), 1), 0.5 * 0.2 * 0.3 * 0.3);
  sd.locus(3).frequency.deallocate();
  EXPECT_LT(gm::prior(family(), g, 3, person("mom"), 3), 0.0);
}

TEST_F(GeneticModelRoutines, PenetranceBySource) {
  const int32_t son = person("son");
  sd.pen_matrix.allocate(1);
  pen_matrix_type& matrix = sd.pen_matrix(1);
  matrix.locus = 1;
  matrix.penetrance.allocate(3, 3, cfg.people);
  matrix.penetrance(1, 2, son) = 0.25;  // maternal allele first
  matrix.penetrance(2, 1, son) = 0.75;
  sd.locus(1).pen_matrix_index = 1;
  const int32_t g12[4] = {1, 2, 3, 3};
  const int32_t g21[4] = {2, 1, 3, 3};
  EXPECT_DOUBLE_EQ(gm::penetrance(family(), g12, 2, son, 1), 1.0);  // source 0 everywhere
  sd.locus(1).penetrance_source = 1;
  EXPECT_DOUBLE_EQ(gm::penetrance(family(), g12, 2, son, 1), 0.25);
  EXPECT_DOUBLE_EQ(gm::penetrance(family(), g21, 2, son, 1), 0.75);
  // Source 5 at the X-linked locus weights only the context's target person, by the values of the
  // context: each copy she carries, the one copy of a hemizygous son; everyone else gets 1,
  // without a weight asked for.
  sd.locus(2).penetrance_source = 5;
  matrix.penetrance(2, 1, person("girl")) = 0.5;
  FArray<double, 1> weights(3);
  weights.fill(1.0);
  weights(3) = 1.5;
  const peeling_engine::ModelContext girl(make_pedigree_view(1), person("girl"), &weights);
  EXPECT_DOUBLE_EQ(gm::penetrance(girl, g21, 2, son, 1), 0.75);
  EXPECT_DOUBLE_EQ(gm::penetrance(girl, g21, 2, person("girl"), 1), 0.5 * 1.5 * 1.5);
  const peeling_engine::ModelContext boy(make_pedigree_view(1), son, &weights);
  EXPECT_DOUBLE_EQ(gm::penetrance(boy, g21, 2, son, 1), 0.75 * 1.5);
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

}  // namespace
