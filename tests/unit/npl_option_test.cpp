// The NPL allele-sharing option on the pedigrees of tests/data/npl/cases.txt (one study of four
// small pedigrees at three markers with interval points): the observed totals, the Kong and Cox b
// values and the full-enumeration p-values against the brute-force descent-graph reference
// (tests/peers/descent_graph_reference.py, expected.txt) and the exact tails of the convolution of
// its null distributions (tests/peers/npl_reference.py, tails.txt); the set-up errors and
// messages; the pedigrees left out and the draws they do not take; the replicate pool's restore of
// the genotypes and its replicates of likelihood zero; the bisection of a null distribution; the
// statistics of every replicate beyond the memory.
#include "options/npl/npl_option.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../support/allocation_control.h"
#include "../support/entry_run.h"
#include "../support/graph_case_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "model/descent_graph_method.h"
#include "model/random_sample.h"
#include "options/npl/npl_pedigrees.h"
#include "options/npl/npl_trials.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::npl_option;
using namespace parlix::testing_support;
namespace dgm = parlix::descent_graph_method;

namespace {

const std::string npl_data = std::string(PARLIX_TEST_DATA) + "/npl/";

struct Tails {
  std::map<std::tuple<int, int, int>, double> total;  // (model, point, statistic)
  std::map<std::tuple<int, int, int>, double> tail;
  std::map<std::pair<int, int>, double> kong;  // (model, statistic)
};

const Tails& tails() {
  static const Tails t = [] {
    Tails out;
    for_each_keyed_line(npl_data + "tails.txt", [&out](const std::string& key, std::istringstream& f) {
      int model = 0, point = 0, j = 0;
      double value = 0.0;
      if (key == "kong") {
        f >> model >> j >> value;
        out.kong[{model, j}] = value;
        return;
      }
      f >> model >> point >> j >> value;
      (key == "total" ? out.total : out.tail)[{model, point, j}] = value;
    });
    return out;
  }();
  return t;
}

const std::vector<int32_t>& numbers_of(int32_t model) {
  static const std::vector<int32_t> affection = {2, 7, 8, 10};
  static const std::vector<int32_t> quantitative = {1};
  return model == 1 ? affection : quantitative;
}

struct NplOption : GraphCaseTest {
  std::vector<GraphCase> study_cases = read_graph_cases(npl_data + "cases.txt");

  void SetUp() override {
    GraphCaseTest::SetUp();
  }
  // The study of the named cases (all when none are named), in order.
  void build_study_of(std::vector<std::string> names = {}, Stage stage = Stage::Ordered) {
    std::vector<GraphCase> chosen;
    for (const GraphCase& c : study_cases)
      if (names.empty() || std::find(names.begin(), names.end(), c.name) != names.end()) chosen.push_back(c);
    build_cases(chosen, stage);
  }
  void build_cases(const std::vector<GraphCase>& chosen, Stage stage = Stage::Ordered) {
    fresh_configuration();
    build_graph_cases(chosen, stage, ::testing::TempDir() + "npl_" + std::to_string(::getpid()) + ".map");
  }
  // The pass over the pedigrees and the trials, as the option runs them after its set-up.
  struct Run {
    PedigreeSharing sharing;
    SharingTest test;
  };
  static Run analyse(int32_t model, int32_t replicates, int32_t samples) {
    const std::vector<int32_t>& numbers = numbers_of(model);
    const SharingPlan plan{.model = model,
                           .statistics = static_cast<int32_t>(numbers.size()),
                           .points = cfg.map_points,
                           .replicates = replicates,
                           .samples = samples};
    Run r;
    EXPECT_TRUE(allocate_pedigree_sharing(plan, numbers, r.sharing));
    random_sample::define_ordered_alleles();
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    EXPECT_TRUE(collect_pedigree_sharing(plan, stream, r.sharing));
    r.test = sharing_p_values(plan, r.sharing, stream);
    random_sample::deallocate_ordered_allele();
    return r;
  }
  std::string output() const { return run->output(); }
  std::string summary() const { return run->summary(); }
};

// A three-generation pedigree of 14 adjusted meioses (grandparents, four children with their
// spouses, six grandchildren), enough for its replicates to split their vectors over the workers,
// with genotypes dropped at the markers of `markers` from a fixed seed; each grandchild the last
// child is given beyond its one adds two meioses.
GraphCase wide_pedigree(const std::vector<GraphMarker>& markers, int last_grandchildren = 1) {
  GraphCase c{.name = "WIDE", .interval = 1, .markers = markers};
  std::mt19937 rng(81);
  std::vector<std::vector<std::pair<int, int>>> alleles;
  auto add = [&](const std::string& name, int father, int mother, bool male, const std::string& affection) {
    std::vector<std::pair<int, int>> g;
    for (std::size_t l = 0; l < markers.size(); ++l) {
      const int n = static_cast<int>(markers[l].frequencies.size());
      if (father < 0) {
        g.emplace_back(static_cast<int>(rng() % n) + 1, static_cast<int>(rng() % n) + 1);
      } else {
        const auto& m = alleles[static_cast<std::size_t>(mother)][l];
        const auto& f = alleles[static_cast<std::size_t>(father)][l];
        g.emplace_back(rng() % 2 ? m.first : m.second, rng() % 2 ? f.first : f.second);
      }
    }
    alleles.push_back(g);
    GraphPerson p{name, father < 0 ? "0" : c.persons[static_cast<std::size_t>(father)].name,
                  mother < 0 ? "0" : c.persons[static_cast<std::size_t>(mother)].name, male ? "M" : "F", "-",
                  affection, std::to_string(static_cast<int>(rng() % 5) - 2), {}};
    for (const auto& [a, b] : g) p.genotypes.push_back(std::to_string(a) + "/" + std::to_string(b));
    c.persons.push_back(p);
    return static_cast<int>(c.persons.size()) - 1;
  };
  const int gf = add("GF", -1, -1, true, "U");
  const int gm = add("GM", -1, -1, false, "U");
  for (int k = 1; k <= 4; ++k) {
    const bool son = k % 2 == 1;
    const int child = add("C" + std::to_string(k), gf, gm, son, "A");
    const int spouse = add("S" + std::to_string(k), -1, -1, !son, "U");
    for (int g = 1; g <= (k <= 2 ? 2 : k == 4 ? last_grandchildren : 1); ++g)
      add("C" + std::to_string(k) + "K" + std::to_string(g), son ? child : spouse, son ? spouse : child, g == 1,
          g == 1 ? "A" : "U");
  }
  return c;
}

// The full enumeration on the four pedigrees: totals, b values and p-values of both models.
TEST_F(NplOption, FullEnumerationAgreesWithTheOracle) {
  const int32_t samples = 20000;
  for (int32_t model : {1, 2}) {
    SCOPED_TRACE(model);
    build_study_of();
    ASSERT_EQ(cfg.pedigrees, 4);
    ASSERT_EQ(cfg.map_points, 5);
    const Run r = analyse(model, 0, samples);
    const auto statistics = static_cast<int32_t>(numbers_of(model).size());
    for (int32_t j = 1; j <= statistics; ++j) {
      const double b = tails().kong.at({model, j});
      EXPECT_NEAR(r.sharing.kong_b(j), b, 1e-10 * b) << j;
      for (int32_t p = 1; p <= cfg.map_points; ++p) {
        EXPECT_NEAR(r.test.test(j, p), tails().total.at({model, p, j}), 1e-10) << j << " " << p;
        const double exact = tails().tail.at({model, p, j});
        EXPECT_NEAR(r.test.pvalue(j, p), exact, 4.0 * std::sqrt(exact * (1.0 - exact) / samples) + 1.0 / samples)
            << j << " " << p;
      }
    }
  }
}

// The set-up errors: the message, nothing allocated, no table, no flag; model 2 has written its
// first message when its error follows.
TEST_F(NplOption, SetUpErrors) {
  const std::string quantitative = "\n AFFECTION STATUS IS TREATED AS A QUANTITATIVE TRAIT.\n";
  struct Case {
    std::string what;
    int32_t model, affected_number, all_affected, traits, samples;
    std::vector<std::string> transforms;  // of the trait variable, in order
    std::string output, summary;
  };
  const std::vector<Case> cases = {
      {"no affection", 1, 0, 0, 1, 100, {}, "\n *** ERROR *** FOR NPL, AFFECTION STATUS MUST BE DEFINED.\n PARLIX TERMINATED!\n",
       ""},
      {"no trait", 2, 4, 0, 0, 100, {"STANDARDIZE"}, quantitative + "\n *** ERROR *** NO QUANTITATIVE TRAIT DEFINED.  PARLIX TERMINATED!\n",
       quantitative},
      {"everyone affected", 2, 4, 1, 1, 100, {"STANDARDIZE"},
       quantitative + "\n *** ERROR *** FOR QUANTITATIVE NPL, DO NOT DESIGNATE EVERYONE AS AFFECTED.\n PARLIX TERMINATED!\n",
       quantitative},
      {"no transform", 2, 4, 0, 1, 100, {}, quantitative + "\n *** ERROR *** QUANTITATIVE TRAIT NOT STANDARDIZED.  PARLIX TERMINATED!\n",
       quantitative},
      {"standardized, then log", 2, 4, 0, 1, 100, {"STANDARDIZE", "LOG"},
       quantitative + "\n *** ERROR *** QUANTITATIVE TRAIT NOT STANDARDIZED.  PARLIX TERMINATED!\n", quantitative},
      {"model 3", 3, 4, 0, 1, 100, {}, "\n *** ERROR *** IMPROPER MODEL NUMBER FOR NPL OPTION.  PARLIX TERMINATED!\n", ""},
      {"no samples", 2, 4, 0, 1, 0, {"DEGENDER"},
       quantitative + "\n QUANTITATIVE TRAIT = TRAIT\n\n *** ERROR *** FOR NPL, SAMPLES MUST BE AT LEAST 1.\n PARLIX TERMINATED!\n",
       quantitative + "\n QUANTITATIVE TRAIT = TRAIT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_study_of();
    const std::size_t out_before = output().size();
    const std::size_t sum_before = summary().size();
    cfg.model = c.model;
    cfg.affected_number = c.affected_number;
    cfg.all_affected = c.all_affected;
    cfg.quantitative_traits = c.traits;
    cfg.samples = c.samples;
    cfg.variable_transforms = static_cast<int32_t>(c.transforms.size());
    sd.variable_transform.allocate(cfg.variable_transforms);
    for (int32_t e = 1; e <= cfg.variable_transforms; ++e) {
      sd.variable_transform(e).keyword = c.transforms[static_cast<std::size_t>(e - 1)];
      sd.variable_transform(e).variable = 1;
    }
    testing_support::run_entry(assess_marker_sharing);
    EXPECT_EQ(output().substr(out_before), c.output);
    EXPECT_EQ(summary().substr(sum_before), c.summary);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(sd.run_status.stop_program, 0);
  }
}

// The affection messages of model 1, to the output and the summary file.
TEST_F(NplOption, AffectionMessages) {
  struct Case {
    int32_t all_affected;
    std::string second_designator, message;
  };
  const std::vector<Case> cases = {
      {1, "A", "\n EVERYONE IS CONSIDERED AFFECTED.\n"},
      {0, "A", "\n AFFECTED LOCUS OR FACTOR = AFFECTION\n AFFECTED DESIGNATOR = A\n"},
      {0, "Y", "\n AFFECTED LOCUS OR FACTOR = AFFECTION\n AFFECTED DESIGNATORS = A AND Y\n"},
  };
  for (const Case& c : cases) {
    build_study_of({"DUO"});
    const std::size_t out_before = output().size();
    const std::size_t sum_before = summary().size();
    cfg.model = 1;
    cfg.samples = 10;
    cfg.all_affected = c.all_affected;
    cfg.affected_locus_or_factor = "AFFECTION";
    cfg.affected_designator(2) = c.second_designator;
    testing_support::run_entry(assess_marker_sharing);
    const std::string expected = "\n AFFECTION STATUS IS TREATED AS A QUALITATIVE TRAIT.\n" + c.message;
    EXPECT_EQ(output().substr(out_before), expected);
    EXPECT_EQ(summary().substr(sum_before, expected.size()), expected);
    EXPECT_EQ(sd.run_status.finished_program, 1);
  }
}

// A pedigree above the meiosis limit and one of likelihood zero are left out: no Kong and Cox
// rows, no draws in the trials, the flags reset, the skip flag set; with every pedigree left out
// the report says so.
TEST_F(NplOption, PedigreesLeftOut) {
  for (int32_t replicates : {0, 3}) {
    SCOPED_TRACE(replicates);
    build_study_of();
    // NUC has 4 adjusted meioses, HALF 1, GEN 3, DUO 0. HALF's H1 cannot be 3/3 at M1: his
    // father is 1/2.
    cfg.maximum_adjusted_meioses = 3;
    const int32_t h1 = person_index("HALF", "H1");
    sd.genotype(1, h1, 1) = 3;
    sd.genotype(2, h1, 1) = 3;
    cfg.model = 1;
    cfg.samples = 50;
    cfg.repetitions = replicates;
    cfg.kong_and_cox = "YES";
    rng_draws::WichmannHill replay(cfg.seed1, cfg.seed2, cfg.seed3);
    const std::size_t out_before = output().size();
    const rng_draws::WichmannHill after = testing_support::run_entry(assess_marker_sharing);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
    EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
    EXPECT_EQ(sd.run_status.inconsistent_locus, 0);
    EXPECT_NE(output().substr(out_before).find("\n *** WARNING ***  PEDIGREE NUMBER    2 HAS LIKELIHOOD ZERO.\n"
                                               " ITS SHARING STATISTICS ARE IGNORED!\n"),
              std::string::npos)
        << output();
    const std::string sum = summary();
    for (const std::string name : {"GEN", "DUO"}) EXPECT_NE(sum.find("\n " + name + "     , "), std::string::npos);
    for (const std::string name : {"NUC", "HALF"}) EXPECT_EQ(sum.find("\n " + name + "     , "), std::string::npos);
    // GEN and DUO: their gene drops, then one draw per trial and pedigree (one per statistic
    // without replicates).
    int64_t draws = 0;
    random_sample::define_ordered_alleles();
    for (int32_t k : {3, 4}) draws += replicates * random_sample::draws_per_drop(make_pedigree_view(k));
    random_sample::deallocate_ordered_allele();
    draws += int64_t{cfg.samples} * 2 * (replicates > 0 ? 1 : 4);
    for (int64_t d = 0; d < draws; ++d) replay.uniform();
    EXPECT_EQ(after.seeds(), replay.seeds());
  }

  build_study_of({"NUC", "HALF", "GEN"});
  cfg.maximum_adjusted_meioses = 0;
  cfg.model = 1;
  cfg.samples = 10;
  const std::size_t sum_before = summary().size();
  testing_support::run_entry(assess_marker_sharing);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
  EXPECT_EQ(summary().substr(sum_before),
            "\n AFFECTION STATUS IS TREATED AS A QUALITATIVE TRAIT.\n"
            "\n AFFECTED LOCUS OR FACTOR = \n AFFECTED DESIGNATOR = A\n"
            "\n NO PEDIGEES ANALYZED.\n \n");
}

// A pedigree with one affected member has the single null value 0, its observed statistic: every
// p-value is 1. The bisection finds the first value whose cumulative probability reaches the draw.
TEST_F(NplOption, NullDistributionDraws) {
  build_study_of({"DUO"});
  const Run r = analyse(1, 0, 100);
  for (double p : r.test.pvalue) EXPECT_EQ(p, 1.0);

  dgm::stat_density_type one;
  one.n = 1;
  one.cumulative.allocate(1);
  one.value.allocate(1);
  one.cumulative(1) = 1.0;
  one.value(1) = -2.5;
  EXPECT_EQ(draw_from_density(one, 0.999), -2.5);
  dgm::stat_density_type three;
  three.n = 3;
  three.cumulative.allocate(3);
  three.value.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) {
    three.cumulative(k) = std::vector<double>{0.25, 0.75, 1.0}[static_cast<std::size_t>(k - 1)];
    three.value(k) = std::vector<double>{-1.0, 0.5, 2.0}[static_cast<std::size_t>(k - 1)];
  }
  for (const auto& [u, value] : std::vector<std::pair<double, double>>{
           {0.0, -1.0}, {0.25, -1.0}, {0.2500001, 0.5}, {0.75, 0.5}, {0.75000001, 2.0}, {0.9999999, 2.0}})
    EXPECT_EQ(draw_from_density(three, u), value) << u;
}

// The replicate pool puts back every person's genotypes, secondary MZ co-twins included.
TEST_F(NplOption, ReplicatePoolRestoresTheGenotypes) {
  build(graph_case(cases, "TWINS"), Stage::Ordered);
  ASSERT_LT(sd.pedigree_finish(1), sd.pedigree_twin_finish(1));
  const FArray<int32_t, 3> before = sd.genotype;
  const Run r = analyse(1, 10, 10);
  EXPECT_EQ(r.sharing.failed_replicates, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), sd.genotype.begin()));
}

// A replicate whose dropped genotypes are impossible (an allele of frequency 0 drawn where the
// frequencies fall short of 1) keeps 0 in its slot and is counted; the next pedigree's real data
// are still analysed.
TEST_F(NplOption, ReplicatesOfLikelihoodZero) {
  std::vector<GraphCase> chosen;
  for (const std::string name : {"NUC", "GEN"}) {
    GraphCase c = graph_case(study_cases, name);
    c.markers[1].frequencies = {0.5, 0.2, 0.0};
    chosen.push_back(c);
  }
  build_cases(chosen);
  cfg.model = 1;
  cfg.samples = 10;
  cfg.repetitions = 20;
  const std::size_t out_before = output().size();
  testing_support::run_entry(assess_marker_sharing);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  const std::string out = output().substr(out_before);
  EXPECT_EQ(out.find("HAS LIKELIHOOD ZERO"), std::string::npos) << out;
  const std::size_t at = out.find(" GENE-DROPPING REPLICATES HAD GENOTYPES OF LIKELIHOOD ZERO; THEIR STATISTICS COUNT AS 0.");
  ASSERT_NE(at, std::string::npos) << out;

  build_cases(chosen);
  const Run r = analyse(1, 20, 10);
  EXPECT_GT(r.sharing.failed_replicates, 0);
  EXPECT_EQ(r.sharing.used, (std::vector<uint8_t>{1, 1}));
  int64_t zero_slots = 0;
  for (int32_t k = 1; k <= 2; ++k)
    for (int32_t slot = 1; slot <= 20; ++slot) {
      bool all_zero = true;
      for (int32_t p = 1; p <= cfg.map_points; ++p)
        for (int32_t j = 1; j <= 4; ++j) all_zero = all_zero && r.sharing.statistic(j, p, slot, k) == 0.0;
      zero_slots += all_zero ? 1 : 0;
    }
  EXPECT_GE(zero_slots, r.sharing.failed_replicates);
}

// Statistics of every pedigree and replicate beyond the memory: the out-of-memory message, before
// anything else is allocated or drawn.
TEST_F(NplOption, StatisticArrayBeyondTheMemory) {
  build_study_of();
  cfg.model = 1;
  cfg.samples = 10;
  cfg.repetitions = 2147483647;  // 4 x 5 x 2^31 x 4 reals
  const std::size_t out_before = output().size();
  largest_allocation = std::size_t{1} << 30;
  const rng_draws::WichmannHill after = testing_support::run_entry(assess_marker_sharing);
  largest_allocation = SIZE_MAX;
  EXPECT_EQ(output().substr(out_before),
            "\n AFFECTION STATUS IS TREATED AS A QUALITATIVE TRAIT.\n"
            "\n AFFECTED LOCUS OR FACTOR = \n AFFECTED DESIGNATOR = A\n"
            "\n *** ERROR *** OUT OF MEMORY DURING NPL STATISTIC ARRAY ALLOCATION.\n PARLIX TERMINATED!\n");
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_EQ(after.seeds(), (std::array<int32_t, 3>{cfg.seed1, cfg.seed2, cfg.seed3}));
}

}  // namespace

// The pedigrees run on the pool's threads: statistics, b values and p-values of the replicate pool
// are those of one thread, and the replicates keep their draws.
TEST_F(NplOption, ResultsDoNotDependOnTheThreadCount) {
  std::vector<GraphCase> chosen = study_cases;
  chosen.push_back(wide_pedigree(study_cases.front().markers));
  std::vector<Run> runs;
  for (const int32_t count : {1, 4}) {
    threads::set_thread_count(count);
    build_cases(chosen);
    ASSERT_EQ(descent_graph_method::get_graph_counts(make_pedigree_view(cfg.pedigrees)), 14);
    runs.push_back(analyse(1, 10, 500));
  }
  threads::set_thread_count(0);
  const Run& one = runs[0];
  const Run& four = runs[1];
  ASSERT_EQ(one.sharing.statistic.size(), four.sharing.statistic.size());
  EXPECT_TRUE(std::equal(one.sharing.statistic.begin(), one.sharing.statistic.end(), four.sharing.statistic.begin()));
  EXPECT_EQ(one.sharing.weight, four.sharing.weight);
  EXPECT_EQ(one.sharing.weight.back(), 1.0);
  EXPECT_TRUE(std::equal(one.sharing.kong_b.begin(), one.sharing.kong_b.end(), four.sharing.kong_b.begin()));
  EXPECT_TRUE(std::equal(one.test.pvalue.begin(), one.test.pvalue.end(), four.test.pvalue.begin()));
  EXPECT_TRUE(std::equal(one.test.test.begin(), one.test.test.end(), four.test.test.begin()));
}

// A pedigree of 16 adjusted meioses analysed on its own: its transitions, products and sums run
// over blocks of the vectors on the pool's workers, and its null distributions side by side.
TEST_F(NplOption, OnePedigreesVectorsOnTheWorkersGiveTheResultsOfOneThread) {
  std::vector<dgm::SharingResults> sharing;
  std::vector<dgm::LocalKinships> kinships;
  for (const int32_t count : {1, 4}) {
    threads::set_thread_count(count);
    build_cases({wide_pedigree(study_cases.front().markers, 2)});
    const PedigreeView view = make_pedigree_view(1);
    ASSERT_EQ(dgm::get_graph_counts(view), 16);
    sharing.push_back(dgm::sharing_statistics(view, dgm::analysis_points(), dgm::Conditioning::multipoint, numbers_of(1)));
    kinships.push_back(dgm::local_kinships(view, dgm::analysis_points(), dgm::Conditioning::multipoint));
  }
  threads::set_thread_count(0);
  ASSERT_FALSE(sharing[0].zero_likelihood);
  EXPECT_EQ(sharing[0].loglikelihood, sharing[1].loglikelihood);
  EXPECT_EQ(sharing[0].statistic, sharing[1].statistic);
  EXPECT_EQ(sharing[0].lowest, sharing[1].lowest);
  ASSERT_EQ(sharing[0].null.size(), sharing[1].null.size());
  for (std::size_t j = 0; j < sharing[0].null.size(); ++j) {
    EXPECT_EQ(sharing[0].null[j].value, sharing[1].null[j].value);
    EXPECT_EQ(sharing[0].null[j].cumulative, sharing[1].null[j].cumulative);
  }
  EXPECT_EQ(kinships[0].loglikelihood, kinships[1].loglikelihood);
  EXPECT_EQ(kinships[0].values, kinships[1].values);
}
