// Pedigree likelihoods from files: the driver's own steps read a fixture of tests/data/peeling/
// (control file, definition file, pedigree file, and a penetrance or map file), genotype
// elimination and the instruction builder prepare it, and the peeling engine's log-likelihood of
// every pedigree is compared with brute-force enumeration over all ordered genotypes
// (tests/peers/peeling_brute_force.py, which wrote reference.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/peeling_fixture_study.h"
#include "../support/peeling_lists.h"
#include "../support/run_files.h"
#include "driver/run.h"
#include "engines/peeling_engine.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/control_file.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

struct Reference {
  std::map<std::string, double> loglikelihood;          // "fixture pedigree"
  std::map<std::string, std::set<std::string>> genotypes;  // "fixture pedigree person locus"
};

const Reference& reference() {
  static const Reference r = [] {
    Reference out;
    for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/peeling/reference.txt", [&out](const std::string& key,
                                                                                         std::istream& fields) {
      std::string fixture, pedigree;
      fields >> fixture >> pedigree;
      if (key == "loglik") {
        fields >> out.loglikelihood[fixture + " " + pedigree];
        return;
      }
      std::string person, locus, genotype;
      fields >> person >> locus;
      std::set<std::string>& set = out.genotypes[fixture + " " + pedigree + " " + person + " " + locus];
      while (fields >> genotype) set.insert(genotype);
    });
    return out;
  }();
  return r;
}

class PeelingFromFiles : public PeelingFixtureStudy {
 protected:
  // Reads the fixture through the driver's steps, then eliminates genotypes and builds the lists.
  void prepare(const std::string& fixture) {
    read_fixture(fixture);
    if (HasFatalFailure()) return;
    int32_t error = -1;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0) << output();
    lists = create_summation_sequence::prepare_peeling_engine();
    ASSERT_EQ(sd.run_status.stop_program, 0) << output();
  }

  double loglikelihood(int32_t p) {
    double ll = 0.0;
    EXPECT_EQ(peeling_engine::compute_likelihood(make_pedigree_view(p), genetic_model_routines::peeling_model(),
                                                 lists, workspace, ll),
              peeling_engine::PeelStatus::computed)
        << output();
    return ll;
  }

  peeling_engine::PeelingLists lists;
  peeling_engine::PeelingWorkspace workspace;
};

std::string key(const std::string& fixture, int32_t p) { return fixture + " " + sd.pedigree_summary(p).name.str(); }

TEST_F(PeelingFromFiles, LikelihoodsEqualBruteForceEnumeration) {
  // fixture, control file, free recombination
  const std::vector<std::tuple<std::string, std::string, bool>> fixtures = {
      {"nuclear", "nuclear", false},   {"three_generation", "three_generation", false},
      {"cousin_loop", "cousin_loop", false}, {"xlinked", "xlinked", false},
      {"mz_twins", "mz_twins", false}, {"linked", "linked", false},
      {"linked_free", "linked", true}, {"affection", "affection", false}};
  for (const auto& [fixture, control, free] : fixtures) {
    SCOPED_TRACE(fixture);
    prepare(control);
    cfg.free_recombination = free ? 1 : 0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      EXPECT_EQ(
          peeling_engine::first_invalid_instruction(lists, lists.instruction_start(p), lists.instruction_finish(p)),
          0);
      const double expected = reference().loglikelihood.at(key(fixture, p));
      EXPECT_NEAR(loglikelihood(p), expected, 1e-10 * std::fabs(expected)) << key(fixture, p);
    }
  }
}

// Under free recombination the lists are rebuilt locus by locus: every leaf array spans one model
// locus, and the likelihood stays that of the joint lists (the fixtures without a map file are
// unlinked already).
TEST_F(PeelingFromFiles, UnlinkedLociArePeeledLocusByLocus) {
  const std::vector<std::pair<std::string, std::string>> fixtures = {
      {"nuclear", "nuclear"},   {"three_generation", "three_generation"}, {"cousin_loop", "cousin_loop"},
      {"xlinked", "xlinked"},   {"mz_twins", "mz_twins"},                 {"linked_free", "linked"},
      {"affection", "affection"}};
  for (const auto& [fixture, control] : fixtures) {
    SCOPED_TRACE(fixture);
    prepare(control);
    cfg.free_recombination = 1;
    lists = create_summation_sequence::prepare_peeling_engine();
    ASSERT_EQ(sd.run_status.stop_program, 0);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const int32_t first = lists.instruction_start(p);
      const int32_t last = lists.instruction_finish(p);
      EXPECT_EQ(peeling_engine::first_invalid_instruction(lists, first, last), 0);
      for (int32_t k = first; k <= last; ++k) {
        const auto& in = lists.instruction(k);
        if (in.kind == 1 || in.kind == 2) {
          EXPECT_EQ(in.operand(1), in.operand(2)) << key(fixture, p);
        }
      }
      const double expected = reference().loglikelihood.at(key(fixture, p));
      EXPECT_NEAR(loglikelihood(p), expected, 1e-10 * std::fabs(expected)) << key(fixture, p);
    }
  }
}

// Genotype elimination is exact without loops: a genotype stays exactly when some assignment of
// positive probability gives it to the person. In the marriage loop it may keep more.
TEST_F(PeelingFromFiles, GenotypeSetsHoldTheGenotypesOfPositivePosterior) {
  for (const std::string fixture :
       {"nuclear", "three_generation", "cousin_loop", "xlinked", "mz_twins", "linked", "affection"}) {
    SCOPED_TRACE(fixture);
    prepare(fixture);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
        for (int32_t l = 1; l <= cfg.model_loci; ++l) {
          const genotype_set_type& set = sd.genotype_set(i, l);
          std::set<std::string> kept;
          for (int32_t k = 1; k <= set.genotypes; ++k)
            kept.insert(std::to_string(set.maternal_allele(k)) + "|" + std::to_string(set.paternal_allele(k)));
          const std::string name = key(fixture, p) + " " + sd.person(i).name.str() + " " +
                                   sd.locus(cfg.model_locus(l)).name.str();
          const std::set<std::string>& positive = reference().genotypes.at(name);
          if (fixture == "cousin_loop") {
            EXPECT_TRUE(std::includes(kept.begin(), kept.end(), positive.begin(), positive.end())) << name;
          } else {
            EXPECT_EQ(kept, positive) << name;
          }
        }
      }
    }
  }
}

// The first family of nuclear.ped (dad untyped, mom 1/2, kid1 1/3, kid2 2/3) by a list written
// here: after elimination dad keeps 5 genotypes, mom 2, each child 1.
TEST_F(PeelingFromFiles, HandWrittenListOfANuclearFamily) {
  prepare("nuclear");
  ASSERT_EQ(sd.multi_genotypes(1), 5);
  ASSERT_EQ(sd.multi_genotypes(2), 2);
  ASSERT_EQ(sd.multi_genotypes(3), 1);
  ASSERT_EQ(sd.multi_genotypes(4), 1);
  const std::vector<PeelingLine> lines = {
      {1, 1, 0, 5, {1, 1, 1}},                           // dad
      {1, 2, 0, 2, {1, 1, 2}},                           // mom
      {1, 3, 0, 1, {1, 1, 3}},                           // kid1
      {1, 4, 0, 1, {1, 1, 4}},                           // kid2
      {2, 5, 0, 2, {1, 1, 2, 3}},                        // mom -> kid1 (mom, kid1)
      {2, 6, 0, 5, {1, 1, 1, 3}},                        // dad -> kid1 (dad, kid1)
      {2, 7, 0, 2, {1, 1, 2, 4}},                        // mom -> kid2
      {2, 8, 0, 5, {1, 1, 1, 4}},                        // dad -> kid2
      {5, 9, 2, 2, {3, 5, 0, 0, 0, 1, 2, 1, 0, 2, 1}},   // kid1 x (mom, kid1) -> (kid1, mom)
      {5, 10, 2, 10, {9, 6, 0, 1, 5, 2, 5, 1, -1, 0, 1}},  // sum over kid1 with (dad, kid1) -> (mom, dad)
      {5, 11, 2, 2, {4, 7, 0, 0, 0, 1, 2, 1, 0, 2, 1}},  // kid2 x (mom, kid2) -> (kid2, mom)
      {5, 12, 2, 10, {11, 8, 0, 1, 5, 2, 5, 1, -1, 0, 1}},  // sum over kid2 with (dad, kid2) -> (mom, dad)
      {5, 13, 2, 10, {2, 10, 0, 0, 0, 2, 5, 1, -1, 1, 1}},  // mom x (mom, dad)
      {5, 14, 1, 5, {13, 12, 1, 1, 1, 5, 1, 1}},            // sum over mom -> (dad)
      {4, 15, 0, 1, {1, 14, 4, 1, 1}},                      // dad x (dad), summed: rank 0
      {6, 0, 0, 0, {}},
  };
  lists = lists_from(lines);
  ASSERT_EQ(peeling_engine::first_invalid_instruction(lists, 1, static_cast<int32_t>(lines.size())), 0);
  const double expected = reference().loglikelihood.at("nuclear F1");
  EXPECT_NEAR(loglikelihood(1), expected, 1e-10 * std::fabs(expected));
}

}  // namespace
