#include "options/kinship/local_snp_kinship.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/snp_conversions.h"
#include "options/kinship/dense_relatedness_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using dense_relatedness_option::local_snp_kinships;

namespace {

// One pedigree of A and B (typed) and U (not typed), unrelated by the pedigree; SNP k's codes for
// A and B are codes[k - 1]; every SNP of allele-1 frequency 1/2, 1,000,000 base pairs apart unless
// `positions` says otherwise; chromosomes start at the SNPs of `starts`.
struct LocalKinships : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    files = std::make_unique<RunFiles>("local_snp_kinship");
  }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
  void build(const std::vector<std::string>& codes, const std::vector<int32_t>& starts,
             const std::vector<int32_t>& positions = {}) {
    build_study({.persons = {{"P", "A", "0", "0", "M"}, {"P", "B", "0", "0", "F"}, {"P", "U", "0", "0", "M"}},
                 .snps = codes,
                 .typed = "110"});
    for (int32_t k = 1; k <= cfg.binary_snps; ++k) {
      snp_locus_type& snp = sd.snp_locus(k);
      snp.allele1_frequency = 0.5;
      snp.position = positions.empty() ? 1000000 * k : positions[static_cast<std::size_t>(k - 1)];
      snp.chromosome_start = 0;
    }
    for (int32_t s : starts) sd.snp_locus(s).chromosome_start = 1;
    int32_t error = 0;
    data_readers::create_snp_minor_array(error);
    ASSERT_EQ(error, 0);
    cfg.fisher_option = 1;  // the sets stay in the table
    cfg.snp_sampling_increment = 1;
    cfg.tuning_constant(2) = 0.0;
  }
  // Runs the model with sets 1..binary_snps - F; the pedigree kinship of (U, A) is 0.25.
  void run(int32_t flanking) {
    cfg.flanking_snps = flanking;
    sets = cfg.binary_snps - flanking;
    ASSERT_TRUE(dense_relatedness_option::prepare_kinship_table(sets));
    sd.kinship_coefficient(1, 0).values(q(3, 1)) = 0.25;
    ASSERT_TRUE(local_snp_kinships(sets));
  }
  static int64_t q(int32_t i, int32_t j) { return tools::locate_vector_index(i, j, 0); }
  // The local kinships of persons (i, j) at sets 1..sets as one text, e.g. "1 1 0 ".
  std::string row(int32_t i, int32_t j) const {
    std::string out;
    for (int32_t s = 1; s <= sets; ++s) {
      const double v = sd.kinship_coefficient(1, s).values(q(i, j));
      out += v == 0.0 ? "0 " : v == 0.25 ? "q " : v == 0.5 ? "h " : v == 1.0 ? "1 " : "? ";
    }
    return out;
  }
  int32_t sets = 0;
};

// Equal homozygotes ("00": estimate 4, kinship 1) everywhere but at two opposite homozygotes
// ("02") at SNPs 3 and 7.
const std::vector<std::string> two_opposite = {"00", "00", "02", "00", "00", "00", "02", "00", "00"};

TEST_F(LocalKinships, CloseOppositeHomozygotesForceZeroBetweenThem) {
  const struct {
    int32_t apart;
    const char* expected;
  } cases[] = {{1000000, "1 1 0 0 0 0 0 1 1 "}, {1000001, "1 1 0 1 1 1 0 1 1 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apart);
    std::vector<int32_t> positions = {1, 2, 1000000, 1000001, 1000002, 1000003, 1000000 + c.apart, 9000000, 9000001};
    build(two_opposite, {1}, positions);
    run(0);
    EXPECT_EQ(row(2, 1), c.expected);
  }
}

TEST_F(LocalKinships, ASingleOppositeHomozygoteForcesNothing) {
  build({"00", "00", "02", "00", "00"}, {1});
  run(0);
  EXPECT_EQ(row(2, 1), "1 1 0 1 1 ");
}

TEST_F(LocalKinships, SelfPairsAreAtLeastAHalfAndUntypedPairsKeepThePedigreeKinship) {
  // A heterozygous SNP gives A with itself the estimate 0, raised to 1/2.
  build({"00", "11", "20", "22"}, {1});
  run(0);
  EXPECT_EQ(row(1, 1), "1 h 1 1 ");
  EXPECT_EQ(row(2, 2), "1 h 1 1 ");
  EXPECT_EQ(row(3, 1), "q q q q ");
  EXPECT_EQ(row(3, 3), "0 0 0 0 ");
}

TEST_F(LocalKinships, WindowsStopAtChromosomeEnds) {
  // Chromosome 1 (SNPs 1-6) equal homozygotes, chromosome 2 (SNPs 7-12) opposite homozygotes far
  // apart; with F = 2 the window of SNP 6 holds SNPs 4-6 only.
  std::vector<std::string> codes(6, "00");
  codes.insert(codes.end(), 6, "02");
  std::vector<int32_t> positions;
  for (int32_t k = 1; k <= 12; ++k) positions.push_back(5000000 * k);
  build(codes, {1, 7}, positions);
  run(2);  // focal SNPs 3..12 in sets 1..10
  EXPECT_EQ(row(2, 1), "1 1 1 1 0 0 0 0 0 0 ");
}

TEST_F(LocalKinships, FocalSnpsBeforeTheFirstChromosomeGetNoState) {
  build({"00", "00", "00", "00", "00"}, {3});
  run(0);
  EXPECT_EQ(row(2, 1), "0 0 1 1 1 ");
}

}  // namespace
