// The inbred-strain variant of the QTL scan: its focal SNPs and top-list rule, the expected counts
// from strain blocks, the degrees of freedom, the block names and the refusals at entry.
#include "options/qtl_scan/inbred_strain_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::qtl_scan_option;

namespace {

class InbredStrainScan : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

std::vector<int32_t> range(int32_t from, int32_t to, int32_t step = 1) {
  std::vector<int32_t> out;
  for (int32_t k = from; k <= to; k += step) out.push_back(k);
  return out;
}

TEST_F(InbredStrainScan, FocalSnpsAndTheTopList) {
  struct Case {
    const char* label;
    SnpRange scanned;
    int32_t flanking, increment, zoom;
    std::vector<int32_t> positions;
    bool top_list;
  };
  const std::vector<Case> cases = {
      {"100 SNPs in steps of 10: 96 > 95 is not tested", {1, 100}, 5, 10, 0, range(6, 86, 10), false},  // 90 / 10 = 9
      {"310 SNPs: 30 tests expected", {1, 310}, 5, 10, 0, range(6, 296, 10), false},
      {"320 SNPs: 31 tests expected", {1, 320}, 5, 10, 0, range(6, 306, 10), true},
      {"zoom window clipped at 1", {1, 100}, 5, 10, 3, range(1, 8), false},
      {"zoom window clipped at the last SNP", {1, 100}, 5, 10, 98, range(93, 100), false},
      {"a long zoom window never keeps a top list", {1, 400}, 50, 1, 200, range(150, 250), false},
      {"SNPs 101..200 read: the scan stays inside them", {101, 200}, 5, 10, 0, range(106, 186, 10), false},
      {"SNPs 101..200 read: a zoom window is clipped to them", {101, 200}, 5, 10, 103, range(101, 108), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset_constants();
    cfg.total_snps = c.scanned.count();
    cfg.flanking_snps = c.flanking;
    cfg.snp_sampling_increment = c.increment;
    cfg.zoom_snp = c.zoom;
    EXPECT_EQ(inbred_strain_positions(cfg, c.scanned), c.positions);
    EXPECT_EQ(inbred_strain_keeps_top_list(cfg, c.scanned.count()), c.top_list);
  }
}

// Strains A, B, C and D in blocks 1, 2, 1 and 3 (blocks numbered by their lowest strain); persons
// A1 B1 C1 D1 C2 and X1 without strain. C2 has no observed trait, so it and X1 keep absent; D1 is
// uninformative too, so block 3 has no informative carrier and lowers the degrees of freedom.
TEST_F(InbredStrainScan, CountsDegreesOfFreedomAndNames) {
  std::vector<Person> persons;
  for (const auto& [name, strain] : std::vector<std::pair<std::string, std::string>>{
           {"A1", "A"}, {"B1", "B"}, {"C1", "C"}, {"D1", "D"}, {"C2", "C"}, {"X1", ""}})
    persons.push_back({.pedigree = name, .person = name, .phenotypes = {strain}});
  build_study({.factors = {{"STRAIN", "A", {"A", "B", "C", "D"}}}, .persons = persons});
  cfg.population_factor_number = 1;
  cfg.populations = 4;
  const std::vector<int32_t> block = {1, 2, 1, 3};
  FArray<int32_t, 1> uninformative(6);
  for (const int32_t p : {4, 5}) uninformative(p) = 1;
  FArray<double, 2> expected;
  strain_block_counts(block, 7, uninformative, expected);
  ASSERT_EQ(expected.size(1), 3);
  ASSERT_EQ(expected.size(2), 6);
  const double a = cfg.absent;
  const std::vector<std::vector<double>> want = {
      {2, 0, 0}, {0, 2, 0}, {2, 0, 0}, {a, a, a}, {a, a, a}, {a, a, a}};
  for (int32_t p = 1; p <= 6; ++p)
    for (int32_t l = 1; l <= 3; ++l)
      EXPECT_EQ(expected(l, p), want[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(l - 1)])
          << "person " << p << " level " << l;
  // Two traits: (3 − 1) × 2 = 4, less one for block 3.
  EXPECT_EQ(strain_test_df(2, expected, uninformative), 3);
  uninformative(4) = 0;
  strain_block_counts(block, 7, uninformative, expected);
  EXPECT_EQ(strain_test_df(2, expected, uninformative), 4);

  EXPECT_EQ(block_name(block, 1, 1), "A");
  EXPECT_EQ(block_name(block, 2, 1), "B");
  EXPECT_EQ(block_name(block, 3, 1), "D");  // block 3's strain is D, not strain number 3 (C)
}

TEST_F(InbredStrainScan, RefusalsAtEntry) {
  struct Case {
    const char* label;
    const char* new_ped;
    int32_t binary, factor;
    const char* message;
  };
  for (const Case& c :
       {Case{"new pedigree file", "new.ped", 1, 1, "WRITES NO NEW PEDIGREE FILE."},
        Case{"no binary SNP files", "", 0, 1, "NEEDS BINARY SNP FILES (SNP_DATA_FILE)."},
        Case{"no population factor", "", 1, 0, "NEEDS THE STRAINS (POPULATION_FACTOR)."}, Case{"accepted", "", 1, 1, ""}}) {
    SCOPED_TRACE(c.label);
    reset_constants();
    cfg.verbose = 0;
    RunFiles run("inbred_strain_entry");
    cfg.new_ped_file = c.new_ped;
    cfg.snp_binary_files = c.binary;
    cfg.population_factor_number = c.factor;
    const bool accepted = inbred_strain_entry_accepted(cfg);
    EXPECT_EQ(accepted, std::string(c.message).empty());
    if (!accepted) {
      EXPECT_EQ(run.output(), std::string("\n *** ERROR *** THE INBRED-STRAIN VARIANT OF THE QTL SCAN ") + c.message +
                                  "\n PARLIX TERMINATED!\n");
    }
  }
}

}  // namespace
