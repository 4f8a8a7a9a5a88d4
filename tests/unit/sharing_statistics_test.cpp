// The allele-sharing mode of the descent-graph engine against the brute-force oracle
// tests/peers/descent_graph_reference.py (tests/data/descent_graph/expected.txt), with hand
// values of an affected sib pair and the baum entry on real data and on a replicate.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "../support/graph_case_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/descent_graph_method.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::descent_graph_method;
using namespace parlix::testing_support;

namespace {

// A very large start value for B. A test that still finds it after the call knows that baum left B
// alone.
constexpr double kong_start = 1.7976931348623158e307;
// Statistic numbers by the model number of the reference file. The index j used in the tests is
// the position in the list, so in model 1 j = 2 stands for statistic 7.
const std::map<int, std::vector<int32_t>> models = {{1, {2, 7, 8, 10}}, {2, {1}}};

struct Expected {
  std::map<std::tuple<std::string, std::string, int, int, int>, double> sharing;  // case, mode, model, point, j
  std::map<std::tuple<std::string, int, int>, std::vector<std::pair<double, double>>> density;  // case, model, j
  std::map<std::tuple<std::string, int, int>, double> kong;
  std::map<std::pair<std::string, int>, double> weight;
};

const Expected& expected() {
  static const Expected e = [] {
    Expected out;
    for_each_keyed_line(descent_graph_data + "expected.txt", [&out](const std::string& key, std::istringstream& f) {
      std::string name, mode;
      int model = 0, point = 0, j = 0, k = 0;
      double value = 0.0, cumulative = 0.0;
      if (key == "sharing") {
        f >> name >> mode >> model >> point >> j >> value;
        out.sharing[{name, mode, model, point, j}] = value;
      } else if (key == "density") {
        f >> name >> model >> j >> k >> value >> cumulative;
        // k is read but not stored: the pairs are appended in file order, so the lines of a
        // distribution must come with k rising from 1.
        out.density[{name, model, j}].emplace_back(value, cumulative);
      } else if (key == "kong") {
        f >> name >> model >> j >> value;
        out.kong[{name, model, j}] = value;
      } else if (key == "weight") {
        f >> name >> model >> value;
        out.weight[{name, model}] = value;
      }
    });
    return out;
  }();
  return e;
}

// The absolute part 1e-13 matters when the reference is 0, where the relative part vanishes. For a
// reference of 2 the slack is about 2e-10.
bool close(double value, double reference) { return std::fabs(value - reference) <= 1e-10 * std::fabs(reference) + 1e-13; }

struct Sharing : GraphCaseTest {
  // The option's arrays for the statistics of a model.
  void allocate_for(const std::vector<int32_t>& numbers) {
    // The sizes come from cfg, so build must run first. Each call replaces the whole state, and
    // nothing from an earlier model is left in it.
    state = sharing_state(numbers, cfg.map_points, cfg.pedigrees);
  }
  SharingState state;
};

}  // namespace

TEST_F(Sharing, StatisticsAtEveryPointAgreeWithTheOracle) {
  for (const GraphCase& c : cases)
    for (Stage stage : {Stage::Ordered, Stage::Stored})
      for (const auto& [model, numbers] : models)
        for (const auto& [mode, conditioning] :
             {std::pair{"single", Conditioning::single_point}, std::pair{"multi", Conditioning::multipoint}}) {
          SCOPED_TRACE(c.name + " " + mode + " model " + std::to_string(model) +
                       (stage == Stage::Stored ? " file order" : " parents first"));
          build(c, stage);
          const SharingResults s = sharing_statistics(make_pedigree_view(1), analysis_points(), conditioning, numbers);
          ASSERT_FALSE(s.zero_likelihood);
          for (int point = 1; point <= cfg.map_points; ++point)
            for (int j = 1; j <= static_cast<int>(numbers.size()); ++j) {
              const double reference = expected().sharing.at({c.name, mode, model, point, j});
              // These results are counted from 0, by point and then by statistic, whereas the
              // arrays of SharingState count from 1 with the statistic first.
              const double value = s.statistic[static_cast<std::size_t>(point - 1)][static_cast<std::size_t>(j - 1)];
              EXPECT_TRUE(close(value, reference)) << "point " << point << " statistic " << j << ": " << value << " vs "
                                                   << reference;
            }
        }
}

TEST_F(Sharing, BaumOnTheRealDataFillsTheNullDistributionsWeightAndB) {
  for (const GraphCase& c : cases)
    for (const auto& [model, numbers] : models) {
      SCOPED_TRACE(c.name + " model " + std::to_string(model));
      build(c);
      allocate_for(numbers);
      const auto stats = static_cast<int64_t>(numbers.size());
      FArray<double, 1> kong_b(stats);
      kong_b.fill(kong_start);
      double result = 0.0;
      ASSERT_EQ(baum(make_pedigree_view(1), result, state, kong_b), GraphOutcome::computed);
      EXPECT_EQ(state.sharing_weight, expected().weight.at({c.name, model}));
      for (int64_t j = 1; j <= stats; ++j) {
        const auto key = std::tuple{c.name, model, static_cast<int>(j)};
        EXPECT_TRUE(close(kong_b(j), expected().kong.at(key))) << j << ": " << kong_b(j);
        const auto& reference = expected().density.at(key);
        const stat_density_type& d = state.stat_density(j, 1);
        // The sizes must agree before the loop starts, because it reads reference up to position
        // d.n - 1.
        ASSERT_EQ(d.n, static_cast<int32_t>(reference.size())) << j;
        for (int32_t k = 1; k <= d.n; ++k) {
          EXPECT_TRUE(close(d.value(k), reference[static_cast<std::size_t>(k - 1)].first)) << j << " " << k;
          EXPECT_TRUE(close(d.cumulative(k), reference[static_cast<std::size_t>(k - 1)].second)) << j << " " << k;
        }
        EXPECT_EQ(d.cumulative(d.n), 1.0);
        // baum also fills the statistics at each point. They are held against the same multi
        // entries as the multipoint results of sharing_statistics, so the two routes have to
        // agree.
        for (int32_t point = 1; point <= cfg.map_points; ++point)
          EXPECT_TRUE(close(state.sharing_statistic(j, point), expected().sharing.at({c.name, "multi", model, point, static_cast<int>(j)})));
      }
    }
}

TEST_F(Sharing, AnAffectedSibPairSharesZeroOneOrTwoAllelesAsOneTwoOne) {
  // Under no linkage the two affected children of NUC2 share 0, 1 or 2 alleles with chances 1/4,
  // 1/2, 1/4, whatever their genotypes.
  build(graph_case(cases, "NUC2"));
  allocate_for({additive_pairs});
  FArray<double, 1> kong_b(1);
  kong_b(1) = kong_start;
  double result = 0.0;
  ASSERT_EQ(baum(make_pedigree_view(1), result, state, kong_b), GraphOutcome::computed);
  const stat_density_type& d = state.stat_density(1, 1);
  ASSERT_EQ(d.n, 3);
  const double root2 = std::sqrt(2.0);
  // The count shared has mean 1 and variance 1/4 x 1 + 1/4 x 1 = 1/2. Standardizing 0, 1 and 2
  // gives (0 - 1) / sqrt(1/2) = -root2, 0 and root2, and the chances add up to 0.25, 0.75 and 1.
  const double value[] = {-root2, 0.0, root2};
  const double cumulative[] = {0.25, 0.75, 1.0};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_NEAR(d.value(k), value[k - 1], 1e-15);
    EXPECT_EQ(d.cumulative(k), cumulative[k - 1]);
  }
  // B has come down from kong_start to the reciprocal of the size of the lowest value, -root2.
  EXPECT_NEAR(kong_b(1), 1.0 / root2, 1e-15);
}

TEST_F(Sharing, OneAffectedMemberGivesZeroStatisticsAndKeepsB) {
  GraphCase c = graph_case(cases, "NUC4");
  for (GraphPerson& p : c.persons) p.affection = p.name == "K1" ? "A" : "U";
  build(c);
  allocate_for(models.at(1));
  FArray<double, 1> kong_b(4);
  kong_b.fill(kong_start);
  // The weight starts at -1.0 so that the 0.0 found below must have been written by baum.
  state.sharing_weight = -1.0;
  double result = 0.0;
  ASSERT_EQ(baum(make_pedigree_view(1), result, state, kong_b), GraphOutcome::computed);
  EXPECT_EQ(state.sharing_weight, 0.0);
  for (int64_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(kong_b(j), kong_start);
    EXPECT_EQ(state.stat_density(j, 1).n, 1);
    EXPECT_EQ(state.stat_density(j, 1).value(1), 0.0);
    EXPECT_EQ(state.stat_density(j, 1).cumulative(1), 1.0);
    for (int32_t point = 1; point <= cfg.map_points; ++point) EXPECT_EQ(state.sharing_statistic(j, point), 0.0);
  }
}

TEST_F(Sharing, AReplicateWritesTheStatisticsOnly) {
  build(graph_case(cases, "GEN3"));
  allocate_for(models.at(1));
  state.sharing_weight = -1.0;
  double result = 0.0;
  // Leaving out kong_b is what marks the call as a replicate. The weight then keeps its -1.0 and
  // no density is allocated, while the sharing statistics are written as on real data.
  ASSERT_EQ(baum(make_pedigree_view(1), result, state), GraphOutcome::computed);
  EXPECT_EQ(state.sharing_weight, -1.0);
  for (int64_t j = 1; j <= 4; ++j) {
    EXPECT_FALSE(state.stat_density(j, 1).value.allocated());
    for (int32_t point = 1; point <= cfg.map_points; ++point)
      EXPECT_TRUE(close(state.sharing_statistic(j, point), expected().sharing.at({"GEN3", "multi", 1, point, static_cast<int>(j)})));
  }
}

TEST_F(Sharing, AZeroLikelihoodWritesNothing) {
  GraphCase c = graph_case(cases, "NUC2");
  // The mother can only pass on allele 1, so 2/2 is impossible for K2 and the likelihood of the
  // pedigree is 0. Index 1 is the second genotype, counted from 0.
  c.persons[3].genotypes[1] = "2/2";  // K2, whose mother is 1/1
  build(c);
  allocate_for(models.at(1));
  FArray<double, 1> kong_b(4);
  kong_b.fill(kong_start);
  double result = 0.0;
  // The failure is told twice, by the returned outcome and by inconsistent_pedigree, while B and
  // the densities keep their earlier state.
  EXPECT_EQ(baum(make_pedigree_view(1), result, state, kong_b), GraphOutcome::zero_likelihood);
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 1);
  for (int64_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(kong_b(j), kong_start);
    EXPECT_FALSE(state.stat_density(j, 1).value.allocated());
  }
}

TEST(NullDistribution, MergesValuesWithinOneBillionthAndEndsAtOne) {
  // Six sorted values of equal weight 1/6. The two 0.1 merge, and 0.3 + 5e-10 joins 0.3 because
  // the gap is below 1e-9, while 0.3 + 2e-9 stays apart. The group sizes 1, 2, 2 and 1 give 1/6,
  // 3/6, 5/6 and 1, and a group keeps its first value.
  const double z[] = {-0.7, 0.1, 0.1, 0.3, 0.3 + 5e-10, 0.3 + 2e-9};
  const NullDistribution d = null_distribution_of_sorted(z, 6);
  EXPECT_EQ(d.value, (std::vector<double>{-0.7, 0.1, 0.3, 0.3 + 2e-9}));
  ASSERT_EQ(d.cumulative.size(), 4U);
  EXPECT_DOUBLE_EQ(d.cumulative[0], 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(d.cumulative[1], 0.5);
  EXPECT_DOUBLE_EQ(d.cumulative[2], 5.0 / 6.0);
  EXPECT_EQ(d.cumulative[3], 1.0);
}
