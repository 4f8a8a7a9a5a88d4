// The peeling engine when memory runs out: the slot list or a work array cannot be allocated.
// This program replaces operator new (allocation_control.h) so that allocations above a size fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "../support/allocation_control.h"
#include "../support/peeling_lists.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

int new_loglikelihood_calls = 0;
void no_fetch() {}
double one(const peeling_engine::ModelContext&, const int32_t*, int32_t, int32_t, int32_t) { return 1.0; }
double half(const peeling_engine::ModelContext&, const int32_t*, const int32_t*, int32_t, int32_t, int32_t, int32_t) {
  return 0.5;
}
void count_call(double&, FArray<double, 1>&) { ++new_loglikelihood_calls; }
const peeling_engine::GeneticModel model{no_fetch, one, one, half, count_call};

class PeelingAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    run_ = std::make_unique<RunFiles>("peeling_allocation");
    // One founder at a marker of 40 alleles: 1600 ordered genotypes, a 12800-byte array.
    std::vector<std::string> names;
    for (int a = 1; a <= 40; ++a) names.push_back(std::to_string(a));
    build_study({.loci = {{"M", "A", names}}, .persons = {{"P", "solo", "0", "0", "F"}}});
    set_model_loci({1});
    sd.locus(1).penetrance_source = 1;
    std::vector<std::pair<int32_t, int32_t>> all;
    for (int32_t m = 1; m <= 40; ++m)
      for (int32_t p = 1; p <= 40; ++p) all.emplace_back(m, p);
    set_genotypes(1, 1, all);
    new_loglikelihood_calls = 0;
  }
  void TearDown() override {
    largest_allocation = SIZE_MAX;
    run_.reset();
    reset_constants();
    reset_shared_data();
  }
  // The log-likelihood by `lists` with every allocation above 8000 bytes failing.
  double run_short_of_memory() {
    double ll = -1.0;
    peeling_engine::PeelingWorkspace workspace;
    largest_allocation = 8000;
    status = peeling_engine::compute_likelihood(make_pedigree_view(1), model, lists, workspace, ll);
    largest_allocation = SIZE_MAX;
    return ll;
  }
  peeling_engine::PeelingLists lists;
  peeling_engine::PeelStatus status = peeling_engine::PeelStatus::computed;
  std::string output() const { return run_->output(); }

 private:
  std::unique_ptr<RunFiles> run_;
};

TEST_F(PeelingAllocation, AWorkArrayThatCannotBeAllocatedStopsTheRun) {
  lists = lists_from({{1, 1, 0, 1600, {1, 1, 1}}, {3, 1}, {6}});
  run_short_of_memory();
  EXPECT_EQ(status, peeling_engine::PeelStatus::stopped);
  EXPECT_EQ(new_loglikelihood_calls, 0);
  EXPECT_NE(output().find("\n *** ERROR *** ARRAY ALLOCATION ERROR.  PARLIX TERMINATED!\n"
                          " TO AVOID LARGE ARRAYS, SIMPLIFY YOUR LOCUS AND/OR PEDIGREE DATA.\n"),
            std::string::npos)
      << output();
}

TEST_F(PeelingAllocation, ASlotListThatCannotBeAllocatedStopsTheRun) {
  // 300 sums of one-entry arrays: the slot list alone needs more than 8000 bytes.
  build_study({.loci = {{"M", "A", {"1"}}}, .persons = {{"P", "solo", "0", "0", "F"}}});
  set_genotypes(1, 1, {{1, 1}});
  std::vector<PeelingLine> lines;
  for (int32_t k = 0; k < 150; ++k) {
    lines.push_back({1, 1, 0, 1, {1, 1, 1}});
    lines.push_back({3, 1});
  }
  lists = lists_from(lines);
  const double ll = run_short_of_memory();
  EXPECT_EQ(status, peeling_engine::PeelStatus::stopped);
  EXPECT_EQ(ll, 0.0);
  EXPECT_EQ(new_loglikelihood_calls, 0);
  const std::string out = output();
  EXPECT_NE(out.find("\n *** ERROR *** ARRAY ALLOCATION ERROR.  PARLIX TERMINATED!\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("SIMPLIFY"), std::string::npos) << out;
}

}  // namespace
