/*
 * Changes fields of the configuration and shared-data records, runs their reset functions and
 * checks that the initial values return. The records are global to the process, so both tests
 * reset before they touch anything and do not depend on the order in which they run.
 */
#include <gtest/gtest.h>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

TEST(SharedState, ResetRestoresEveryInitialValue) {
  reset_constants();
  cfg.option = 24;
  cfg.list_directed_read(3) = 0;
  cfg.affected_designator(2) = "AFF";
  cfg.base_predictor.allocate(2);
  cfg.trait_requests.push_back({});
  // By now a number, an array element, a text, an allocation and a list have all been changed, so
  // each of these kinds of field has to recover.
  reset_constants();
  EXPECT_EQ(cfg.option, 0);
  EXPECT_EQ(cfg.list_directed_read(3), 1);
  EXPECT_TRUE(cfg.affected_designator(2) == "2");
  EXPECT_FALSE(cfg.base_predictor.allocated());
  EXPECT_TRUE(cfg.trait_requests.empty());
  // Initial values the rest of the program relies on.
  EXPECT_EQ(cfg.default_penetrance_is_zero, 1);
  EXPECT_EQ(cfg.populations, 1);
  EXPECT_TRUE(cfg.allele_separator(1) == "/");
  EXPECT_TRUE(cfg.allele_separator(2) == "-");
  EXPECT_TRUE(cfg.ordered_allele_separator == "|");
  EXPECT_EQ(cfg.absent, 1.0e20);
}

TEST(SharedState, NewRecordsTakeTheirAllocationValues) {
  reset_shared_data();
  sd.pedigree_summary.allocate(2);
  EXPECT_TRUE(sd.pedigree_summary(2).status == "NONE");
  EXPECT_EQ(sd.pedigree_summary(2).status.view().size(), 16u);
  EXPECT_EQ(sd.pedigree_summary(1).loglikelihood, 0.0);
  EXPECT_FALSE(sd.pedigree_summary(1).trait_missing.allocated());
  sd.person.allocate(3);
  EXPECT_EQ(sd.person(3).typed_at_snps, 0);
  EXPECT_FALSE(sd.person(3).phenotype_code.allocated());
  sd.new_order.allocate(Bounds(0, 3));
  EXPECT_EQ(sd.new_order(0), 0);
  // The initial value is 1, so 0 is the value that makes a missed reset visible.
  sd.run_status.all_families_skipped_everywhere = 0;
  reset_shared_data();
  EXPECT_EQ(sd.run_status.all_families_skipped_everywhere, 1);
  EXPECT_FALSE(sd.person.allocated());
  EXPECT_FALSE(sd.pedigree_summary.allocated());
}
