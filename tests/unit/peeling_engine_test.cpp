// The peeling engine on hand-written instruction lists, with test doubles of the host's genetic
// model: the contraction kernels, the leaf arrays, the driver's release points and messages.
#include "engines/peeling_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/peeling_lists.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace pe = parlix::peeling_engine;

namespace {

FArray<double, 1> vec(const std::vector<double>& v) {
  FArray<double, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<int64_t>(k + 1)) = v[k];
  return a;
}

// A contraction shape with its own extent and increment vectors.
struct Shape {
  int32_t pivot = 0, s1 = 0, s2 = 0;
  std::vector<int32_t> extent, inc_1, inc_2;
  pe::ContractionShape operator()() const {
    return {.rank = static_cast<int32_t>(extent.size()),
            .pivot_range = pivot,
            .stride_1 = s1,
            .stride_2 = s2,
            .extent = extent.data(),
            .increment_1 = inc_1.data(),
            .increment_2 = inc_2.data()};
  }
};

TEST(PeelingContractions, StridedProductSumIsRescaledByItsMaximum) {
  const double a1 = 0.1, a2 = 0.2, a3 = 0.3, a4 = 0.4, b1 = 0.5, b2 = 0.7;
  FArray<double, 1> result(2);
  double ll = 1.0;
  pe::PeelingWorkspace workspace;
  EXPECT_TRUE(pe::multiply_and_add_operation(Shape{1, 2, 1, {2}, {-1}, {-1}}(), vec({a1, a2, a3, a4}), vec({b1, b2}),
                                             result, ll, workspace));
  const double r1 = a1 * b1 + a3 * b2;
  const double r2 = a2 * b1 + a4 * b2;
  EXPECT_DOUBLE_EQ(result(1), r1 / r2);
  EXPECT_DOUBLE_EQ(result(2), 1.0);
  EXPECT_DOUBLE_EQ(ll, 1.0 + std::log(r2));

  // Rank 0 with pivot_range 2: one entry, the sum of three products, rescaled to 1.
  FArray<double, 1> one(1);
  ll = 0.0;
  EXPECT_TRUE(pe::multiply_and_add_operation(Shape{2, 1, 2, {}, {}, {}}(), vec({1.0, 2.0, 3.0}),
                                             vec({4.0, 0.0, 5.0, 0.0, 6.0}), one, ll, workspace));
  EXPECT_DOUBLE_EQ(one(1), 1.0);
  EXPECT_DOUBLE_EQ(ll, std::log(1.0 * 4.0 + 2.0 * 5.0 + 3.0 * 6.0));

  // A pure multiply over two dimensions (2 x 3, the first fastest) of a(i) and b(j).
  FArray<double, 1> outer(6);
  ll = 0.0;
  EXPECT_TRUE(pe::multiply_and_add_operation(Shape{0, 0, 0, {2, 3}, {1, -1}, {0, 1}}(), vec({1.0, 2.0}),
                                             vec({1.0, 3.0, 4.0}), outer, ll, workspace));
  const std::vector<double> products = {1, 2, 3, 6, 4, 8};
  for (int k = 1; k <= 6; ++k) EXPECT_DOUBLE_EQ(outer(k), products[k - 1] / 8.0) << k;
  EXPECT_DOUBLE_EQ(ll, std::log(8.0));
}

// A result without a positive finite entry fails and leaves the log-likelihood as it was.
TEST(PeelingContractions, ZeroOrNotFiniteResultsFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [first, second] : std::vector<std::pair<double, double>>{{0.0, 0.0}, {nan, 0.5}, {0.5, nan},
                                                                           {inf, 0.5}}) {
    FArray<double, 1> result(2);
    result = 7.0;
    double ll = 3.0;
    pe::PeelingWorkspace workspace;
    EXPECT_FALSE(pe::multiply_and_add_operation(Shape{0, 0, 0, {2}, {1}, {1}}(), vec({first, second}),
                                                vec({1.0, 1.0}), result, ll, workspace))
        << first << " " << second;
    EXPECT_EQ(ll, 3.0);
    ll = 3.0;
    EXPECT_FALSE(pe::pure_add_operation(vec({first, second}), ll)) << first << " " << second;
    EXPECT_EQ(ll, 3.0);
  }
  double ll = 0.0;
  EXPECT_TRUE(pe::pure_add_operation(vec({0.25, 0.5}), ll));
  EXPECT_DOUBLE_EQ(ll, std::log(0.75));
}

TEST(PeelingContractions, InitialArrayCheck) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    bool negative, no_positive;
  };
  for (const Case& c : std::vector<Case>{{{0.0, 0.0}, false, true},
                                         {{-0.1, 0.5}, true, false},
                                         {{0.2, 0.5}, false, false},
                                         {{nan, 0.5}, true, false},
                                         {{nan}, true, true},
                                         {{}, false, true}}) {
    const pe::InitialArrayCheck check = pe::check_initial_array(vec(c.values));
    EXPECT_EQ(check.negative_entry, c.negative) << c.values.size();
    EXPECT_EQ(check.no_positive_entry, c.no_positive) << c.values.size();
  }
}

// ---- The driver and the leaf arrays, with test doubles of the genetic model ----

struct Calls {
  std::vector<std::vector<int32_t>> penetrance;  // person, then the alleles of the genotype
  std::vector<std::vector<int32_t>> transmission;  // parent, child, gamete, then the parent's alleles
  int new_loglikelihood = 0;
  double passed = 0.0;
  int64_t score_entries = -1;  // the size of the score new_loglikelihood received last
  double penetrance_scale = 1.0;
  double negative_transmission_at = 0.0;  // a gamete allele that gets -1
  // Every callback's context: pedigree, target person and the address of the values.
  std::vector<std::tuple<int32_t, int32_t, const FArray<double, 1>*>> contexts;
} calls;

void record(const pe::ModelContext& context) {
  calls.contexts.emplace_back(context.view.pedigree, context.target_person, context.par);
}

std::vector<int32_t> alleles(const int32_t* g, int32_t n) { return std::vector<int32_t>(g, g + n); }

double fake_penetrance(const pe::ModelContext& context, const int32_t* g, int32_t last, int32_t person,
                       int32_t first) {
  record(context);
  std::vector<int32_t> row{person};
  for (const int32_t a : alleles(g, 2 * (last - first + 1))) row.push_back(a);
  calls.penetrance.push_back(row);
  // Distinct values by person and genotype: 0.1 per allele number, plus 0.05 for a maternal 2.
  return calls.penetrance_scale * (0.1 * (g[0] + g[1]) + (g[0] == 2 ? 0.05 : 0.0)) * (person == 3 ? 2.0 : 1.0);
}
double fake_prior(const pe::ModelContext& context, const int32_t* g, int32_t last, int32_t, int32_t first) {
  record(context);
  double v = 1.0;
  for (int32_t k = 0; k < 2 * (last - first + 1); ++k) v *= g[k] == 1 ? 0.6 : 0.4;
  return v;
}
double fake_transmission(const pe::ModelContext& context, const int32_t* gamete, const int32_t* parent_genotype,
                         int32_t last, int32_t parent, int32_t child, int32_t first) {
  record(context);
  std::vector<int32_t> row{parent, child};
  for (const int32_t a : alleles(gamete, last - first + 1)) row.push_back(a);
  for (const int32_t a : alleles(parent_genotype, 2 * (last - first + 1))) row.push_back(a);
  calls.transmission.push_back(row);
  if (gamete[0] == calls.negative_transmission_at) return -1.0;
  return 0.5 * ((gamete[0] == parent_genotype[0]) + (gamete[0] == parent_genotype[1]));
}
void fake_fetch() {}
void fake_new_loglikelihood(double& ll, FArray<double, 1>& score) {
  ++calls.new_loglikelihood;
  calls.passed = ll;
  calls.score_entries = score.size();
}
const pe::GeneticModel fake{fake_fetch, fake_penetrance, fake_prior, fake_transmission, fake_new_loglikelihood};
// The context of a direct call of the doubles, outside an evaluation.
const pe::ModelContext direct{PedigreeView{}};

const std::vector<std::pair<int32_t, int32_t>> all_two = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};

class PeelingEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    run_ = std::make_unique<RunFiles>("peeling_engine");
    calls = Calls{};
  }
  void TearDown() override {
    run_.reset();
    create_summation_sequence::clean_up_computation();
    reset_constants();
    reset_shared_data();
  }
  // dad, mom and a daughter (MZ twin of `twin`, a fourth person, when given) at one locus of
  // two alleles with penetrances (source 1).
  void family(bool twin = false) {
    std::vector<Person> persons = {{"F1", "dad", "0", "0", "M"}, {"F1", "mom", "0", "0", "F"},
                                   {"F1", "kid", "dad", "mom", "F", twin ? "A" : ""}};
    if (twin) persons.push_back({"F1", "twin", "dad", "mom", "F", "A"});
    build_study({.loci = {{"M", "A", {"1", "2"}, "", {0.6, 0.4}}}, .persons = persons, .stage = Stage::Structured});
    set_model_loci({1});
    sd.locus(1).penetrance_source = 1;
  }
  // One female founder at a locus of two alleles with penetrances, all four genotypes possible.
  void solo() {
    build_study({.loci = {{"M", "A", {"1", "2"}}}, .persons = {{"P", "solo", "0", "0", "F"}}});
    set_model_loci({1});
    sd.locus(1).penetrance_source = 1;
    set_genotypes(1, 1, all_two);
  }
  // The log-likelihood of pedigree 1 by `lists`, its status left in `status`.
  double run(const pe::GeneticModel& model = fake) {
    double ll = 0.0;
    status = pe::compute_likelihood(make_pedigree_view(1), model, lists, workspace, ll);
    return ll;
  }
  pe::PeelingLists lists;
  pe::PeelingWorkspace workspace;
  pe::PeelStatus status = pe::PeelStatus::computed;
  std::string output() const { return run_->output(); }

 private:
  std::unique_ptr<RunFiles> run_;
};

// The one person's penetrance times prior, summed: with or without the closing kind 6.
TEST_F(PeelingEngine, SinglePersonSumsPenetranceTimesPrior) {
  solo();
  double expected = 0.0;
  for (const auto& [m, p] : all_two) {
    const int32_t g[2] = {m, p};
    expected += fake_penetrance(direct, g, 1, 1, 1) * fake_prior(direct, g, 1, 1, 1);
  }
  for (const bool closed : {true, false}) {
    std::vector<PeelingLine> lines = {{1, 1, 0, 4, {1, 1, 1}}, {3, 1}};
    if (closed) lines.push_back({6});
    lists = lists_from(lines);
    calls = Calls{};
    EXPECT_DOUBLE_EQ(run(), std::log(expected));
    EXPECT_EQ(calls.new_loglikelihood, 1);
    EXPECT_DOUBLE_EQ(calls.passed, std::log(expected));
  }
  // A locus without penetrances: every entry is the prior alone (which sums to 1).
  sd.locus(1).penetrance_source = 0;
  EXPECT_NEAR(run(), 0.0, 1e-15);
  EXPECT_EQ(status, pe::PeelStatus::computed);
}

// A kind-4 contraction of rank 0 releases its result; a kind-5 one keeps it (equal to 1) for a
// later instruction.
TEST_F(PeelingEngine, RankZeroKindFourReleasesKindFiveKeeps) {
  solo();
  double dot = 0.0;
  for (const auto& [m, p] : all_two) {
    const int32_t g[2] = {m, p};
    dot += fake_penetrance(direct, g, 1, 1, 1) * fake_penetrance(direct, g, 1, 1, 1) *
           fake_prior(direct, g, 1, 1, 1) * fake_prior(direct, g, 1, 1, 1);
  }
  const PeelingLine a{1, 1, 0, 4, {1, 1, 1}}, b{1, 2, 0, 4, {1, 1, 1}};
  lists = lists_from({a, b, {4, 3, 0, 1, {1, 2, 3, 1, 1}}, {6}});
  EXPECT_DOUBLE_EQ(run(), std::log(dot));
  lists = lists_from({a, b, {5, 3, 0, 1, {1, 2, 3, 1, 1}}, {3, 3}, {6}});
  EXPECT_DOUBLE_EQ(run(), std::log(dot));  // the kept result adds ln 1
  // After a kind 4 the slot is empty: summing it again is a malformed list.
  EXPECT_EQ(pe::first_invalid_instruction(lists, 1, 4), 0);
  lists = lists_from({a, b, {4, 3, 0, 1, {1, 2, 3, 1, 1}}, {3, 3}, {6}});
  EXPECT_EQ(pe::first_invalid_instruction(lists, 1, 5), 4);
}

// With two loci of 2 and 3 genotypes the first locus varies fastest.
TEST_F(PeelingEngine, MultiLocusGenotypesInMixedRadixOrder) {
  build_study({.loci = {{"A", "A", {"1", "2"}}, {"B", "A", {"1", "2", "3"}}},
               .persons = {{"P", "kid", "0", "0", "F"}}});
  set_model_loci({1, 2});
  set_genotypes(1, 1, {{1, 1}, {2, 2}});
  set_genotypes(1, 2, {{1, 1}, {2, 2}, {3, 3}});
  lists = lists_from({{1, 1, 0, 6, {1, 2, 1}}, {3, 1}, {6}});
  run();
  const std::vector<std::vector<int32_t>> expected = {{1, 1, 1, 1, 1}, {1, 2, 2, 1, 1}, {1, 1, 1, 2, 2},
                                                      {1, 2, 2, 2, 2}, {1, 1, 1, 3, 3}, {1, 2, 2, 3, 3}};
  EXPECT_EQ(calls.penetrance, expected);
}

// The named person's entry multiplies the penetrances of its co-twins, all for the same genotype.
TEST_F(PeelingEngine, CoTwinPenetrancesAreMultipliedIn) {
  family(true);
  const int32_t kid = person_index("F1", "kid");
  const int32_t twin = person_index("F1", "twin");
  ASSERT_GT(sd.next_twin(kid), 0);
  for (int32_t i = 1; i <= cfg.people; ++i) set_genotypes(i, 1, all_two);
  lists = lists_from({{1, 1, 0, 4, {1, 1, kid}}, {3, 1}, {6}});
  run();
  ASSERT_EQ(calls.penetrance.size(), 8u);
  for (std::size_t k = 0; k < 8; k += 2) {
    EXPECT_EQ(calls.penetrance[k][0], kid);
    EXPECT_EQ(calls.penetrance[k + 1][0], twin);
    EXPECT_EQ(std::vector<int32_t>(calls.penetrance[k].begin() + 1, calls.penetrance[k].end()),
              std::vector<int32_t>(calls.penetrance[k + 1].begin() + 1, calls.penetrance[k + 1].end()));
  }
}

// Every penetrance, prior and transmission call gets the context the evaluation was given.
TEST_F(PeelingEngine, CallbacksReceiveTheEvaluationsContext) {
  family();
  for (int32_t i = 1; i <= cfg.people; ++i) set_genotypes(i, 1, all_two);
  const int32_t mom = person_index("F1", "mom");
  const int32_t kid = person_index("F1", "kid");
  lists = lists_from({{1, 1, 0, 4, {1, 1, mom}}, {3, 1}, {2, 3, 0, 16, {1, 1, mom, kid}}, {3, 3}, {6}});
  const FArray<double, 1> par(2);
  double ll = 0.0;
  ASSERT_EQ(pe::compute_likelihood({make_pedigree_view(1), kid, &par}, fake, lists, workspace, ll),
            pe::PeelStatus::computed);
  ASSERT_FALSE(calls.penetrance.empty());
  ASSERT_FALSE(calls.transmission.empty());
  ASSERT_EQ(calls.contexts.size(), calls.penetrance.size() * 2 + calls.transmission.size());  // mom is a founder
  for (const auto& c : calls.contexts) EXPECT_EQ(c, std::make_tuple(1, kid, &par));
  // The score has one entry per value of the context, none without values.
  EXPECT_EQ(calls.score_entries, 2);
  cfg.parameters = 3;
  ASSERT_EQ(pe::compute_likelihood(make_pedigree_view(1), fake, lists, workspace, ll), pe::PeelStatus::computed);
  EXPECT_EQ(calls.score_entries, 0);
}

// Kind 2 from a mother takes the child's maternal alleles, from a father its paternal ones;
// the parent's genotype runs fastest.
TEST_F(PeelingEngine, TransmissionArraysTakeTheParentsSideOfTheChild) {
  family();
  const int32_t dad = person_index("F1", "dad");
  const int32_t mom = person_index("F1", "mom");
  const int32_t kid = person_index("F1", "kid");
  set_genotypes(dad, 1, {{1, 1}, {2, 2}});
  set_genotypes(mom, 1, {{1, 2}, {2, 2}});
  set_genotypes(kid, 1, {{1, 2}, {2, 1}});
  lists = lists_from({{2, 1, 0, 4, {1, 1, mom, kid}}, {2, 2, 0, 4, {1, 1, dad, kid}}, {6}});
  run();
  const std::vector<std::vector<int32_t>> expected = {
      {mom, kid, 1, 1, 2}, {mom, kid, 1, 2, 2}, {mom, kid, 2, 1, 2}, {mom, kid, 2, 2, 2},
      {dad, kid, 2, 1, 1}, {dad, kid, 2, 2, 2}, {dad, kid, 1, 1, 1}, {dad, kid, 1, 2, 2}};
  EXPECT_EQ(calls.transmission, expected);
}

// A model's mother-child weight multiplies the transmissions of a mother only, and receives the
// mother's and the child's genotypes with the evaluation's context.
TEST_F(PeelingEngine, MotherChildWeightMultipliesOnlyAMothersTransmissions) {
  family();
  const int32_t dad = person_index("F1", "dad");
  const int32_t mom = person_index("F1", "mom");
  const int32_t kid = person_index("F1", "kid");
  set_genotypes(dad, 1, {{1, 2}});
  set_genotypes(mom, 1, {{1, 2}});
  set_genotypes(kid, 1, {{1, 2}, {2, 1}});
  static std::vector<std::vector<int32_t>> weighed;  // mother, child, mother's alleles, child's alleles
  weighed.clear();
  pe::GeneticModel model = fake;
  model.mother_child_weight = [](const pe::ModelContext& context, const int32_t* m, const int32_t* c, int32_t,
                                 int32_t mother, int32_t child, int32_t) {
    record(context);
    weighed.push_back({mother, child, m[0], m[1], c[0], c[1]});
    return c[0] == 2 ? 3.0 : 1.0;
  };
  FArray<double, 1> values(1);
  const pe::ModelContext context(make_pedigree_view(1), 0, &values);
  lists = lists_from({{2, 1, 0, 2, {1, 1, mom, kid}}, {2, 2, 0, 2, {1, 1, dad, kid}}});
  FArray<double, 1> array(2);
  pe::construct_transmission(array, lists.instruction(1), sd.genotype_set, model, context);
  EXPECT_DOUBLE_EQ(array(1), 0.5);        // kid (1, 2): her maternal 1, unweighted
  EXPECT_DOUBLE_EQ(array(2), 3.0 * 0.5);  // kid (2, 1): her maternal 2, weighted 3
  const std::vector<std::vector<int32_t>> expected = {{mom, kid, 1, 2, 1, 2}, {mom, kid, 1, 2, 2, 1}};
  EXPECT_EQ(weighed, expected);
  EXPECT_EQ(std::get<2>(calls.contexts.back()), &values);
  pe::construct_transmission(array, lists.instruction(2), sd.genotype_set, model, context);
  EXPECT_DOUBLE_EQ(array(1), 0.5);  // the father's transmissions are never weighted
  EXPECT_DOUBLE_EQ(array(2), 0.5);
  EXPECT_EQ(weighed.size(), 2u);
}

TEST_F(PeelingEngine, ZeroPenetrancesMakeThePedigreeInconsistent) {
  family();
  for (int32_t i = 1; i <= cfg.people; ++i) set_genotypes(i, 1, all_two);
  calls.penetrance_scale = 0.0;
  lists = lists_from({{1, 1, 0, 4, {1, 1, 1}}, {3, 1}, {6}});
  run();
  EXPECT_EQ(status, pe::PeelStatus::inconsistent);
  EXPECT_EQ(calls.new_loglikelihood, 0);
  EXPECT_NE(output().find("\n *** ERROR *** IN CONSTRUCTING PENETRANCE OR PRIOR ARRAYS.\n"), std::string::npos)
      << output();
  EXPECT_EQ(workspace.inconsistency, pe::Inconsistency::penetrance_or_prior);
  // The engine leaves the run's flags to its caller.
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  pe::raise_run_flags(status, make_pedigree_view(1));
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 1);
  EXPECT_EQ(sd.run_status.stop_program, 0);
  // A caller that reports the cause its own way keeps the engine quiet; the cause is still kept.
  const std::size_t written = output().size();
  workspace.writes_inconsistency = false;
  run();
  EXPECT_EQ(status, pe::PeelStatus::inconsistent);
  EXPECT_EQ(workspace.inconsistency, pe::Inconsistency::penetrance_or_prior);
  EXPECT_EQ(output().size(), written) << output();
}

TEST_F(PeelingEngine, NegativeValuesAreReportedBeforeTheDriversMessage) {
  family();
  const int32_t mom = person_index("F1", "mom");
  const int32_t kid = person_index("F1", "kid");
  for (int32_t i = 1; i <= cfg.people; ++i) set_genotypes(i, 1, all_two);
  calls.negative_transmission_at = 2;
  lists = lists_from({{2, 1, 0, 16, {1, 1, mom, kid}}, {6}});
  run();
  EXPECT_EQ(status, pe::PeelStatus::inconsistent);
  const std::string message =
      "\n *** ERROR *** NEGATIVE TRANSMISSION PROBABILITY COMPUTED BETWEEN\n PARENT mom AND CHILD kid\n"
      " OF PEDIGREE F1.\n";
  const std::string out = output();
  ASSERT_NE(out.find(message), std::string::npos) << out;
  EXPECT_NE(out.find("\n *** ERROR *** IN CONSTRUCTING TRANSMISSION ARRAY.\n"), std::string::npos) << out;
  EXPECT_LT(out.rfind(message), out.find("IN CONSTRUCTING TRANSMISSION ARRAY."));

  calls.penetrance_scale = -1.0;
  lists = lists_from({{1, 1, 0, 4, {1, 1, kid}}, {6}});
  run();
  EXPECT_EQ(status, pe::PeelStatus::inconsistent);
  EXPECT_NE(output().find("\n *** ERROR *** NEGATIVE PENETRANCE COMPUTED FOR PERSON kid\n OF PEDIGREE F1.\n"),
            std::string::npos);
}

// A list that would take the engine out of its arrays stops the run before any instruction.
TEST_F(PeelingEngine, MalformedListsStopTheRun) {
  family();
  for (int32_t i = 1; i <= cfg.people; ++i) set_genotypes(i, 1, all_two);
  const PeelingLine a{1, 1, 0, 4, {1, 1, 1}}, b{1, 2, 0, 4, {1, 1, 2}};
  const std::vector<std::vector<PeelingLine>> malformed = {
      {a, {3, 3}},                                    // summing a slot never written
      {a, {1, 3, 0, 4, {1, 1, 2}}},                   // slot 3 of a list of 2
      {a, {1, 1, 0, 4, {1, 1, 2}}},                   // writing a slot that is held
      {a, {1, 2, 0, 3, {1, 1, 2}}},                   // space unlike the genotype count
      {a, b, {5, 3, 1, 4, {1, 2, 3, 1, 1, 4, 1, 1}}}, // the pivot walk leaves the arrays
      {a, b, {5, 3, 1, 4, {1, 2, 0, 0, 0, 4, 1, 2}}}, // the second operand's walk ends at 7 of 4
      {a, b, {5, 3, 1, 4, {1, 2, 0, 0, 0, 4, 1}}},    // an operand missing
      {a, b, {5, 1, 0, 1, {1, 2, 3, 1, 1}}},          // result into an operand's slot
      {a, {7, 2}},                                    // no such kind
  };
  for (std::size_t k = 0; k < malformed.size(); ++k) {
    lists = lists_from(malformed[k]);
    calls = Calls{};
    run();
    EXPECT_EQ(status, pe::PeelStatus::stopped) << k;
    EXPECT_TRUE(calls.penetrance.empty()) << k;
    EXPECT_EQ(calls.new_loglikelihood, 0) << k;
  }
  EXPECT_EQ(sd.run_status.stop_program, 0);
  pe::raise_run_flags(status, make_pedigree_view(1));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  EXPECT_NE(output().find(" *** ERROR *** PEELING INSTRUCTION 2 OF PEDIGREE F1 IS INVALID.\n PARLIX TERMINATED!"),
            std::string::npos)
      << output();
}

// One workspace serves lists of any length, also after an evaluation that failed with arrays
// held: each evaluation gives what a fresh workspace gives, and none keeps its arrays.
TEST_F(PeelingEngine, AWorkspaceServesEveryEvaluation) {
  solo();
  const PeelingLine a{1, 1, 0, 4, {1, 1, 1}}, b{1, 2, 0, 4, {1, 1, 1}};
  const pe::PeelingLists product = lists_from({a, b, {5, 3, 0, 1, {1, 2, 3, 1, 1}}, {3, 3}, {6}});
  const pe::PeelingLists single = lists_from({a, {3, 1}, {6}});
  const pe::PeelingLists held = lists_from({a, b, {6}});  // ends with both arrays unconsumed
  std::vector<double> fresh;
  for (const pe::PeelingLists* l : {&product, &single}) {
    lists = *l;
    workspace = pe::PeelingWorkspace{};
    fresh.push_back(run());
  }
  workspace = pe::PeelingWorkspace{};
  auto released = [this] {
    for (const FArray<double, 1>& array : workspace.slot)
      if (array.allocated()) return false;
    return true;
  };
  lists = product;
  EXPECT_DOUBLE_EQ(run(), fresh[0]);
  lists = held;
  run();
  EXPECT_TRUE(released());
  calls.penetrance_scale = 0.0;
  lists = product;
  run();
  EXPECT_EQ(status, pe::PeelStatus::inconsistent);
  EXPECT_TRUE(released());
  calls.penetrance_scale = 1.0;
  lists = single;
  EXPECT_DOUBLE_EQ(run(), fresh[1]);
  lists = product;
  EXPECT_DOUBLE_EQ(run(), fresh[0]);
  EXPECT_EQ(status, pe::PeelStatus::computed);
}

// A chain of 60 persons whose penetrances are near 1e-6: the plain product (1e-360) would
// underflow; the log-likelihood is the sum of the pieces' logs.
TEST_F(PeelingEngine, ProductsBelowTheSmallestDoubleDoNotUnderflow) {
  std::vector<Person> persons = {{"C", "p1", "0", "0", "M"}};
  for (int g = 1; g < 30; ++g) {
    persons.push_back({"C", "w" + std::to_string(g), "0", "0", "F", "", {g % 3 == 0 ? "1/2" : ""}});
    persons.push_back({"C", "p" + std::to_string(g + 1), "p" + std::to_string(g), "w" + std::to_string(g), "M", "",
                       {g % 4 == 0 ? "2/2" : ""}});
  }
  persons.push_back({"C", "w30", "0", "0", "F"});
  ASSERT_EQ(persons.size(), 60u);
  build_study({.loci = {{"M", "A", {"1", "2"}, "", {0.6, 0.4}}}, .persons = persons, .stage = Stage::Structured});
  data_readers::set_genotype();
  set_model_loci({1});
  sd.locus(1).penetrance_source = 1;
  int32_t error = -1;
  genotype_elimination::infer(0, error);
  ASSERT_EQ(error, 0);
  lists = create_summation_sequence::prepare_peeling_engine();
  const pe::GeneticModel& host = genetic_model_routines::peeling_model();
  const pe::GeneticModel host_parts{fake_fetch, fake_penetrance, host.prior, host.transmission,
                                    fake_new_loglikelihood};
  const double plain = run(host_parts);
  calls.penetrance_scale = 1e-6;
  const double small = run(host_parts);
  EXPECT_TRUE(std::isfinite(small));
  EXPECT_LT(small, std::log(std::numeric_limits<double>::min()));
  EXPECT_NEAR(small, plain + 60.0 * std::log(1e-6), 1e-10 * std::fabs(small));
}

}  // namespace
