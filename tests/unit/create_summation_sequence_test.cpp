#include "model/create_summation_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/peeling_engine.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using create_summation_sequence::prepare_peeling_engine;
namespace pe = parlix::peeling_engine;

namespace {

class SummationSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    run_ = std::make_unique<RunFiles>("summation_sequence");
  }
  void TearDown() override {
    run_.reset();
    create_summation_sequence::clean_up_computation();
    reset_constants();
    reset_shared_data();
  }
  // The persons at one marker of three alleles (genotype texts as the first phenotype), their
  // genotype sets eliminated, and the lists built.
  void build(const std::vector<Person>& persons) {
    build_study({.loci = {{"M", "A", {"1", "2", "3"}, "", {0.5, 0.3, 0.2}}},
                 .persons = persons,
                 .stage = Stage::Structured});
    data_readers::set_genotype();
    set_model_loci({1});
    int32_t error = -1;
    genotype_elimination::infer(0, error);
    ASSERT_EQ(error, 0);
    lists = prepare_peeling_engine();
  }
  std::string output() const { return run_->output(); }
  // The kinds of pedigree p's instructions.
  std::vector<int32_t> kinds(int32_t p) const {
    std::vector<int32_t> out;
    for (int32_t i = lists.instruction_start(p); i <= lists.instruction_finish(p); ++i)
      out.push_back(lists.instruction(i).kind);
    return out;
  }
  pe::PeelingLists lists;

 private:
  std::unique_ptr<RunFiles> run_;
};

// A single person: its array, the sum, the end. Two unrelated persons of one pedigree: one sum
// each.
TEST_F(SummationSequence, SinglePersonsAreSummed) {
  build({{"ONE", "solo", "0", "0", "F"}, {"TWO", "a", "0", "0", "M"}, {"TWO", "b", "0", "0", "F", "", {"1/2"}}});
  EXPECT_EQ(kinds(1), (std::vector<int32_t>{1, 3, 6}));
  EXPECT_EQ(kinds(2), (std::vector<int32_t>{1, 1, 3, 3, 6}));
  EXPECT_EQ(sd.peeling_engine_count(1), 0.0);
  const pe::peeling_instruction_type& first = lists.instruction(1);
  EXPECT_EQ(first.space, 9);
  EXPECT_EQ(first.operand(1), 1);
  EXPECT_EQ(first.operand(2), 1);
  EXPECT_EQ(first.operand(3), 1);
}

// Untyped parents and child (9 genotypes each): the father goes first (his result, 9 entries,
// ties with the mother's and he is the lower number), then the mother, then the child with a
// pure multiply and the closing sum of rank 0: 81 + 81 + 9 + 9 multiply-adds.
TEST_F(SummationSequence, NuclearFamilyPlanAndCount) {
  build({{"F", "dad", "0", "0", "M"}, {"F", "mom", "0", "0", "F"}, {"F", "kid", "dad", "mom", "F"}});
  EXPECT_EQ(kinds(1), (std::vector<int32_t>{1, 1, 1, 2, 5, 2, 5, 5, 4, 6}));
  EXPECT_EQ(lists.instruction(4).operand(3), 1);  // the father's transmission comes first
  EXPECT_EQ(sd.peeling_engine_count(1), 180.0);
  EXPECT_EQ(pe::first_invalid_instruction(lists, lists.instruction_start(1), lists.instruction_finish(1)), 0);
  // The slots stay within the list's own count.
  for (int32_t i = lists.instruction_start(1); i <= lists.instruction_finish(1); ++i)
    EXPECT_LE(lists.instruction(i).result, lists.instruction_finish(1) - lists.instruction_start(1) + 1);
}

// Under likelihood_algorithm 2 or 3 a count above complexity_threshold skips the pedigree;
// a count equal to it does not, nor does any count under algorithm 1.
TEST_F(SummationSequence, TooComplexPedigreesAreSkipped) {
  struct Case {
    int32_t algorithm;
    double threshold;
    bool skipped;
  };
  for (const Case& c : std::vector<Case>{{2, 179.0, true}, {3, 179.0, true}, {2, 180.0, false}, {1, 179.0, false}}) {
    reset_constants();
    cfg.verbose = 0;
    cfg.output_file_open = 1;
    cfg.likelihood_algorithm = c.algorithm;
    cfg.complexity_threshold = c.threshold;
    build({{"F", "dad", "0", "0", "M"}, {"F", "mom", "0", "0", "F"}, {"F", "kid", "dad", "mom", "F"},
           {"G", "solo", "0", "0", "M"}});
    EXPECT_EQ(sd.peeling_engine_count(1), 180.0);
    EXPECT_EQ(sd.pedigree_summary(1).status == "SKIPPED", c.skipped) << c.algorithm << " " << c.threshold;
    EXPECT_EQ(sd.run_status.pedigrees_skipped, c.skipped ? 1 : 0);
    EXPECT_EQ(kinds(1).empty(), c.skipped);
    EXPECT_EQ(kinds(2), (std::vector<int32_t>{1, 3, 6}));
  }
  // A pedigree already marked skipped gets no list, whatever its count.
  reset_constants();
  cfg.output_file_open = 1;
  cfg.verbose = 0;
  build({{"F", "solo", "0", "0", "M"}});
  sd.pedigree_summary(1).status = "SKIPPED";
  lists = prepare_peeling_engine();
  EXPECT_TRUE(kinds(1).empty());
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
}

// A person left without genotypes: the list is that person's array alone, which the engine then
// reports as inconsistent.
TEST_F(SummationSequence, InconsistentPersonsGetOnlyTheirOwnArray) {
  build({{"F", "dad", "0", "0", "M", "", {"1/1"}}, {"F", "mom", "0", "0", "F", "", {"1/1"}}});
  sd.genotype_set(2, 1).genotypes = 0;
  lists = prepare_peeling_engine();
  EXPECT_EQ(kinds(1), (std::vector<int32_t>{1, 6}));
  EXPECT_EQ(lists.instruction(1).operand(3), 2);
  double ll = 0.0;
  pe::PeelingWorkspace workspace;
  const pe::GeneticModel& model = genetic_model_routines::peeling_model();
  EXPECT_EQ(pe::compute_likelihood(make_pedigree_view(1), model, lists, workspace, ll), pe::PeelStatus::inconsistent);
}

TEST_F(SummationSequence, GenotypeSetsAreRequired) {
  build_study({.loci = {{"M", "A", {"1", "2"}}}, .persons = {{"F", "solo", "0", "0", "M"}}});
  set_model_loci({1});
  static_cast<void>(prepare_peeling_engine());
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_NE(output().find(" *** ERROR *** THE PEELING INSTRUCTIONS NEED THE GENOTYPE SETS OF GENOTYPE ELIMINATION.\n"
                          " PARLIX TERMINATED!"),
            std::string::npos)
      << output();
}

}  // namespace
