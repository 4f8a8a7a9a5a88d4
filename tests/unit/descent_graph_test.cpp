// The descent-graph engine against the brute-force oracle tests/peers/descent_graph_reference.py
// (tests/data/descent_graph/expected.txt), against the pedigree kinships without data, and the
// entries get_graph_counts, baum and connect.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "../support/graph_case_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/kinship.h"
#include "model/descent_graph_method.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::descent_graph_method;
using namespace parlix::testing_support;

namespace {

struct Expected {
  std::map<std::pair<std::string, std::string>, double> loglik;  // (case, mode)
  std::map<std::tuple<std::string, std::string, int, std::string, std::string>, double> kinship;
};

const Expected& expected() {
  static const Expected e = [] {
    Expected out;
    for_each_keyed_line(descent_graph_data + "expected.txt", [&out](const std::string& key, std::istringstream& f) {
      std::string name, mode, a, b;
      double value = 0.0;
      int point = 0;
      if (key == "loglik") {
        f >> name >> mode >> value;
        out.loglik[{name, mode}] = value;
      } else if (key == "kinship") {
        f >> name >> mode >> point >> a >> b >> value;
        out.kinship[{name, mode, point, a, b}] = value;
      }
    });
    return out;
  }();
  return e;
}

struct DescentGraph : GraphCaseTest {
  // The kinship of the named persons in a packed vector of pedigree 1.
  static double kinship_of(const std::vector<double>& values, const std::string& a, const std::string& b) {
    return values[static_cast<std::size_t>(pair_position(1, a, b) - 1)];
  }
};

bool close(double value, double reference) { return std::fabs(value - reference) <= 1e-10 * std::fabs(reference) + 1e-14; }

}  // namespace

TEST_F(DescentGraph, AgreesWithTheBruteForceOracle) {
  for (const GraphCase& c : cases) {
    for (Stage stage : {Stage::Ordered, Stage::Stored}) {
      build(c, stage);
      for (const auto& [mode, conditioning] :
           {std::pair{"single", Conditioning::single_point}, std::pair{"multi", Conditioning::multipoint}}) {
        SCOPED_TRACE(c.name + " " + mode + (stage == Stage::Stored ? " file order" : " parents first"));
        const LocalKinships k = local_kinships(make_pedigree_view(1), analysis_points(), conditioning);
        ASSERT_FALSE(k.zero_likelihood);
        const double reference = expected().loglik.at({c.name, mode});
        EXPECT_NEAR(k.loglikelihood, reference, 1e-10 * std::max(1.0, std::fabs(reference)));
        ASSERT_EQ(static_cast<int32_t>(k.values.size()), cfg.map_points);
        int compared = 0;
        for (int point = 1; point <= cfg.map_points; ++point)
          for (const GraphPerson& a : c.persons)
            for (const GraphPerson& b : c.persons) {
              const auto it = expected().kinship.find({c.name, mode, point, a.name, b.name});
              if (it == expected().kinship.end()) continue;
              ++compared;
              const double value = kinship_of(k.values[static_cast<std::size_t>(point - 1)], a.name, b.name);
              EXPECT_TRUE(close(value, it->second))
                  << "point " << point << " " << a.name << " " << b.name << ": " << value << " vs " << it->second;
            }
        const auto n = static_cast<int>(c.persons.size());
        EXPECT_EQ(compared, cfg.map_points * n * (n + 1) / 2);
      }
    }
  }
}

TEST_F(DescentGraph, FounderPhaseReductionKeepsTheLikelihoodAndKinships) {
  // The reduced chain against the chain over every meiosis of every founder.
  for (const std::string name : {"GEN3", "HALF", "LOOP", "XLINK", "PHASED"}) {
    SCOPED_TRACE(name);
    build(graph_case(cases, name));
    const LocalKinships reduced = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint);
    const LocalKinships full = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint, true);
    EXPECT_NEAR(reduced.loglikelihood, full.loglikelihood, 1e-12 * std::fabs(full.loglikelihood));
    for (std::size_t k = 0; k < full.values.size(); ++k)
      for (std::size_t j = 0; j < full.values[k].size(); ++j) EXPECT_NEAR(reduced.values[k][j], full.values[k][j], 1e-12);
  }
}

TEST_F(DescentGraph, WithoutMarkerDataTheLocalKinshipsAreThePedigreeKinships) {
  // An inbred autosomal pedigree, and the X-linked pedigree with its genotypes removed.
  for (const auto& [name, xlinked] : {std::pair{"UNTYPED", 0}, std::pair{"XLINK", 1}}) {
    SCOPED_TRACE(name);
    GraphCase c = graph_case(cases, name);
    for (GraphPerson& p : c.persons) std::fill(p.genotypes.begin(), p.genotypes.end(), ".");
    build(c);
    const PedigreeView view = make_pedigree_view(1);
    FArray<double, 1> pedigree_kinship(static_cast<int64_t>(pairs(1)));
    data_readers::kin_and_delta7(xlinked, view.last_twin, view.first_person, pedigree_kinship);
    for (const Conditioning conditioning : {Conditioning::single_point, Conditioning::multipoint}) {
      const LocalKinships k = local_kinships(view, analysis_points(), conditioning);
      EXPECT_EQ(k.loglikelihood, 0.0);
      for (const std::vector<double>& at_point : k.values) {
        for (int64_t j = 1; j <= pedigree_kinship.size(); ++j)
          EXPECT_EQ(at_point[static_cast<std::size_t>(j - 1)], pedigree_kinship(j)) << "pair position " << j;
        if (xlinked == 1) {
          EXPECT_EQ(kinship_of(at_point, "SON", "SON2"), 0.5);  // brothers share their mother's X half the time
          EXPECT_EQ(kinship_of(at_point, "GF", "SON"), 0.0);
        }
      }
    }
  }
}

TEST_F(DescentGraph, ParentAndChildShareOneQuarterWhateverTheData) {
  // Pedigrees without inbreeding: a parent hands on one of its two unrelated alleles.
  const std::vector<std::tuple<std::string, std::string, std::string>> pairs_checked = {
      {"NUC4", "DAD", "K2"}, {"NUC4", "MOM", "K3"}, {"GEN3", "GM", "C1"}, {"GEN3", "C1", "G2"},
      {"GEN3", "SP", "G3"},  {"HALF", "F", "C"},    {"HALF", "W1", "B"}};
  for (const auto& [name, parent, child] : pairs_checked) {
    SCOPED_TRACE(name + " " + parent + " " + child);
    build(graph_case(cases, name));
    for (const Conditioning conditioning : {Conditioning::single_point, Conditioning::multipoint})
      for (const std::vector<double>& at_point :
           local_kinships(make_pedigree_view(1), analysis_points(), conditioning).values)
        EXPECT_NEAR(kinship_of(at_point, parent, child), 0.25, 1e-13);
  }
  // X-linked: a father hands nothing to his son.
  build(graph_case(cases, "XLINK"));
  for (const std::vector<double>& at_point :
       local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint).values) {
    EXPECT_EQ(kinship_of(at_point, "GF", "SON"), 0.0);
    EXPECT_EQ(kinship_of(at_point, "HUS", "GS"), 0.0);
  }
}

TEST_F(DescentGraph, ChromosomesAreIndependent) {
  // NUC4: M1, its interval point and M2 on chromosome 1, M3 alone on chromosome 2 (point 4).
  build(graph_case(cases, "NUC4"));
  ASSERT_EQ(cfg.map_points, 4);
  const auto single = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::single_point);
  const auto multi = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint);
  for (std::size_t j = 0; j < multi.values[3].size(); ++j) EXPECT_NEAR(multi.values[3][j], single.values[3][j], 1e-14);
  // Within chromosome 1 the interval point learns from its flanking markers.
  EXPECT_GT(std::fabs(kinship_of(multi.values[1], "K1", "K3") - kinship_of(single.values[1], "K1", "K3")), 1e-3);
}

TEST_F(DescentGraph, FreeRecombinationLeavesEveryPointToItsOwnGenotypes) {
  // Unlinked loci: the multipoint chain is the single-point one, and the interval points are uniform.
  build(graph_case(cases, "GEN3"));
  const auto single = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::single_point);
  const auto linked = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint);
  cfg.free_recombination = 1;
  const auto free = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint);
  EXPECT_NEAR(free.loglikelihood, single.loglikelihood, 1e-12 * std::fabs(single.loglikelihood));
  EXPECT_GT(std::fabs(linked.loglikelihood - single.loglikelihood), 1e-3);
  for (std::size_t k = 0; k < free.values.size(); ++k)
    for (std::size_t j = 0; j < free.values[k].size(); ++j) EXPECT_NEAR(free.values[k][j], single.values[k][j], 1e-12);
}

TEST_F(DescentGraph, IntervalPointBetweenFullyInformativeMarkers) {
  // Both parents heterozygous for four distinct alleles and the two sibs alike at both markers:
  // the sibs share both alleles at the markers, but the parents' phases are unknown, so a
  // parent's two meioses either both kept (weight (1 - r)^2) or both changed (weight r^2) their
  // state across the interval, r the Haldane fraction of the parent's whole distance. Halfway,
  // with t the fraction of half the distance, each kept meiosis still holds its state with
  // q = (1 - t)^2 / ((1 - t)^2 + t^2), and a changed one holds either state with chance 1/2. The
  // sibs' kinship is 1/4 of the chances that their maternal and their paternal alleles agree.
  GraphCase c{.name = "SIBS", .interval = 1};
  c.markers = {{"M1", "1", false, 0.0, 0.0, {0.25, 0.25, 0.25, 0.25}},
               {"M2", "1", false, 20.0, 30.0, {0.25, 0.25, 0.25, 0.25}}};
  c.persons = {{"DAD", "0", "0", "M", "-", ".", ".", {"1/2", "1/2"}},
               {"MOM", "0", "0", "F", "-", ".", ".", {"3/4", "3/4"}},
               {"S1", "DAD", "MOM", "F", "-", ".", ".", {"1/3", "1/3"}},
               {"S2", "DAD", "MOM", "M", "-", ".", ".", {"1/3", "1/3"}}};
  build(c);
  const auto k = local_kinships(make_pedigree_view(1), analysis_points(), Conditioning::multipoint);
  auto agree = [](double cm) {
    const double t = 0.5 * (1.0 - std::exp(-2.0 * cm / 200.0));
    const double r = 0.5 * (1.0 - std::exp(-2.0 * cm / 100.0));
    const double q = (1.0 - t) * (1.0 - t) / ((1.0 - t) * (1.0 - t) + t * t);
    const double kept = (1.0 - r) * (1.0 - r);
    return (kept * (q * q + (1.0 - q) * (1.0 - q)) + r * r * 0.5) / (kept + r * r);
  };
  EXPECT_NEAR(kinship_of(k.values[0], "S1", "S2"), 0.5, 1e-14);
  EXPECT_NEAR(kinship_of(k.values[1], "S1", "S2"), 0.25 * (agree(20.0) + agree(30.0)), 1e-14);
  EXPECT_NEAR(kinship_of(k.values[2], "S1", "S2"), 0.5, 1e-14);
}

TEST_F(DescentGraph, AdjustedMeiosesCountTwinSetsOnceInEitherLayout) {
  // 2 x non-founders - founders with children.
  const std::vector<std::pair<std::string, int32_t>> table = {
      {"NUC2", 2}, {"NUC4", 6}, {"GEN3", 7},  {"HALF", 5},   {"LOOP", 6},
      {"TWINS", 2}, {"XLINK", 7}, {"MIXED", 4}, {"PHASED", 4}, {"UNTYPED", 5}};
  for (const auto& [name, meioses] : table)
    for (Stage stage : {Stage::Ordered, Stage::Stored}) {
      SCOPED_TRACE(name);
      build(graph_case(cases, name), stage);
      EXPECT_EQ(get_graph_counts(make_pedigree_view(1)), meioses);
    }
}

TEST_F(DescentGraph, BaumWritesTheMultipointKinships) {
  build(graph_case(cases, "GEN3"));
  const PedigreeView view = make_pedigree_view(1);
  const LocalKinships reference = local_kinships(view, analysis_points(), Conditioning::multipoint);
  sd.kinship_coefficient.allocate(1, Bounds(0, cfg.map_points));
  double result = 0.0;
  ASSERT_EQ(baum(view, result), GraphOutcome::computed);
  EXPECT_EQ(result, reference.loglikelihood);
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  EXPECT_FALSE(sd.kinship_coefficient(1, 0).values.allocated());  // the pedigree kinships are the caller's
  for (int32_t k = 1; k <= cfg.map_points; ++k) {
    const FArray<double, 1>& values = sd.kinship_coefficient(1, k).values;
    ASSERT_EQ(values.size(), pairs(1));
    for (int64_t j = 1; j <= values.size(); ++j)
      EXPECT_EQ(values(j), reference.values[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]);
  }
}

TEST_F(DescentGraph, ImpossibleGenotypesGiveLikelihoodZero) {
  struct Case {
    std::string name, person;
    int marker;
    std::string genotype;
  };
  const Case table[] = {
      {"NUC2", "K2", 1, "2/2"},  // the mother is 1/1
      {"TWINS", "T2", 0, "1/2"},  // her MZ co-twin is 2/2
      {"XLINK", "SON", 0, "1/1"},  // his mother is 2/3
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.name + " " + t.person);
    GraphCase c = graph_case(cases, t.name);
    for (GraphPerson& p : c.persons)
      if (p.name == t.person) p.genotypes[static_cast<std::size_t>(t.marker)] = t.genotype;
    build(c);
    for (const Conditioning conditioning : {Conditioning::single_point, Conditioning::multipoint})
      EXPECT_TRUE(local_kinships(make_pedigree_view(1), analysis_points(), conditioning).zero_likelihood);
    sd.kinship_coefficient.allocate(1, Bounds(0, cfg.map_points));
    double result = 0.0;
    EXPECT_EQ(baum(make_pedigree_view(1), result), GraphOutcome::zero_likelihood);
    EXPECT_EQ(sd.run_status.inconsistent_pedigree, 1);
    for (int32_t k = 0; k <= cfg.map_points; ++k) EXPECT_FALSE(sd.kinship_coefficient(1, k).values.allocated());
  }
}

namespace {

// One untyped marker and a father with `first` children by one mother and `second` by another.
GraphCase large_family(int first, int second) {
  GraphCase c{.name = "BIG"};
  c.markers = {{"M1", "1", false, 0.0, 0.0, {0.5, 0.5}}};
  c.persons = {{"F", "0", "0", "M", "-", ".", ".", {"."}}, {"W1", "0", "0", "F", "-", ".", ".", {"."}}};
  if (second > 0) c.persons.push_back({"W2", "0", "0", "F", "-", ".", ".", {"."}});
  for (int k = 1; k <= first + second; ++k)
    c.persons.push_back({"K" + std::to_string(k), "F", k <= first ? "W1" : "W2", "M", "-", ".", ".", {"."}});
  return c;
}

}  // namespace

TEST_F(DescentGraph, BaumRefusesTooManyMeiosesAndTooLittleMemory) {
  struct Case {
    GraphCase pedigree;
    int32_t maximum;
    std::string message;  // empty: computed
  };
  const std::vector<Case> table = {
      {graph_case(cases, "NUC4"), 5, "PEDIGREE NUC4 HAS 6 MEIOSES IN ITS INHERITANCE VECTORS; DESCENT GRAPHS TAKE AT MOST 5."},
      {graph_case(cases, "NUC4"), 6, ""},  // exactly at the limit
      {large_family(17, 0), 40, "PEDIGREE BIG HAS 32 MEIOSES IN ITS INHERITANCE VECTORS; DESCENT GRAPHS TAKE AT MOST 31."},
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.message);
    build(t.pedigree);
    cfg.maximum_adjusted_meioses = t.maximum;
    sd.kinship_coefficient.allocate(1, Bounds(0, cfg.map_points));
    const std::size_t before = run->output().size();
    double result = 0.0;
    const GraphOutcome outcome = baum(make_pedigree_view(1), result);
    if (t.message.empty()) {
      EXPECT_EQ(outcome, GraphOutcome::computed);
      EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
      continue;
    }
    EXPECT_EQ(outcome, GraphOutcome::refused);
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
    EXPECT_EQ(run->output().substr(before), "\n *** WARNING *** " + t.message + "\n THE PEDIGREE IS SKIPPED.\n");
    EXPECT_FALSE(sd.kinship_coefficient(1, 1).values.allocated());
  }
}

TEST_F(DescentGraph, BaumRefusesVectorsBeyondTheMemory) {
  // 31 meioses: four vectors of 2^31 doubles (64 GiB) for the one point.
  const double needed = 4.0 * 8.0 * 2147483648.0;
  if (0.5 * static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE)) >= needed)
    GTEST_SKIP() << "this computer could hold the vectors";
  build(large_family(9, 8));
  cfg.maximum_adjusted_meioses = 31;
  sd.kinship_coefficient.allocate(1, Bounds(0, cfg.map_points));
  double result = 0.0;
  EXPECT_EQ(baum(make_pedigree_view(1), result), GraphOutcome::refused);
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
  EXPECT_NE(run->output().find(" *** WARNING *** PEDIGREE BIG NEEDS MORE MEMORY FOR ITS 2147483648 INHERITANCE VECTORS"
                               " THAN THIS COMPUTER OFFERS.\n THE PEDIGREE IS SKIPPED.\n"),
            std::string::npos);
}

TEST(Connect, LabelsEachPartByItsSmallestMemberAndChainsItsMembers) {
  struct Case {
    std::vector<std::vector<int32_t>> neighbours;  // of vertices 1..n
    std::vector<int32_t> component, next;
  };
  const Case table[] = {
      // Two parts {1, 3} and {2, 4, 5}.
      {{{3}, {5}, {1}, {5}, {2, 4}}, {1, 2, 1, 2, 2}, {3, 4, 0, 5, 0}},
      // An isolated vertex among a chain listed from its far end.
      {{{2}, {3, 1}, {4, 2}, {3}, {}}, {1, 1, 1, 1, 5}, {2, 3, 4, 0, 0}},
      {{{}}, {1}, {0}},
      // A chain met from its largest member first.
      {{{}, {}, {6}, {}, {6}, {5, 3}}, {1, 2, 3, 4, 3, 3}, {0, 0, 5, 0, 6, 0}},
  };
  for (const Case& c : table) {
    const auto n = static_cast<int32_t>(c.neighbours.size());
    FArray<int32_t, 1> degree(n), component(n), next(n);
    FArray<int32_t, 2> neighbor(2, n);
    for (int32_t v = 1; v <= n; ++v) {
      const auto& list = c.neighbours[static_cast<std::size_t>(v - 1)];
      degree(v) = static_cast<int32_t>(list.size());
      for (std::size_t k = 0; k < list.size(); ++k) neighbor(static_cast<int64_t>(k + 1), v) = list[k];
    }
    descent_graph_method::connect(component, degree, neighbor, next);
    EXPECT_EQ(range(component, 1, n), c.component);
    EXPECT_EQ(range(next, 1, n), c.next);
  }
}

TEST_F(DescentGraph, ALoneFounderHasTheHardyWeinbergProbabilityOfItsGenotype) {
  GraphCase c{.name = "ONE", .interval = 1};
  c.markers = {{"M1", "1", false, 0.0, 0.0, {0.3, 0.3, 0.4}}, {"M2", "1", false, 10.0, 10.0, {0.5, 0.5}}};
  c.persons = {{"P", "0", "0", "F", "-", ".", ".", {"1/3", "."}}};
  build(c);
  for (const Conditioning conditioning : {Conditioning::single_point, Conditioning::multipoint}) {
    const LocalKinships k = local_kinships(make_pedigree_view(1), analysis_points(), conditioning);
    EXPECT_NEAR(k.loglikelihood, std::log(2.0 * 0.3 * 0.4), 1e-15);
    for (const std::vector<double>& at_point : k.values) EXPECT_EQ(at_point, std::vector<double>{0.5});
  }
}
