// The view of one pedigree of the shared data: its persons with and without the secondary MZ
// co-twins at the end of the block, and its nuclear families, on pedigrees ordered and given
// their families by the pedigree reader's own stages.
#include "host/core/pedigree_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_structure.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

bool same(const PedigreeView& a, const PedigreeView& b) {
  return a.pedigree == b.pedigree && a.first_person == b.first_person && a.last_person == b.last_person &&
         a.last_twin == b.last_twin && a.first_family == b.first_family && a.last_family == b.last_family;
}

}  // namespace

TEST(PedigreeView, TwinsAtTheEndOfTheBlockAndAPedigreeWithoutFamilies) {
  reset_constants();
  // Pedigree 1: founders F1 and F3 are MZ twins, and so are their children T4 and T5; the
  // secondary co-twins F3 and T5 go to the end of the block. Pedigree 2: two founders, no family.
  testing_support::build_study({.persons = {{"P1", "F1", "0", "0", "M", "X"},
                                            {"P1", "M2", "0", "0", "F"},
                                            {"P1", "F3", "0", "0", "M", "X"},
                                            {"P1", "T4", "F1", "M2", "M", "A"},
                                            {"P1", "T5", "F1", "M2", "M", "A"},
                                            {"P2", "A", "0", "0", "M"},
                                            {"P2", "B", "0", "0", "F"}},
                                .stage = testing_support::Stage::Ordered});
  // Before the families are built, the family range is empty.
  EXPECT_TRUE(
      same(make_pedigree_view(2),
           {.pedigree = 2, .first_person = 6, .last_person = 7, .last_twin = 7, .first_family = 0, .last_family = -1}));
  data_readers::construct_nuclear_families();
  ASSERT_EQ(cfg.nuclear_families, 1);

  struct Case {
    PedigreeView expected;
    bool secondary_twins;
    int32_t persons;
  };
  const Case cases[] = {
      {{.pedigree = 1, .first_person = 1, .last_person = 3, .last_twin = 5, .first_family = 1, .last_family = 1},
       true,
       5},
      {{.pedigree = 2, .first_person = 6, .last_person = 7, .last_twin = 7, .first_family = 2, .last_family = 1},
       false,
       2},
  };
  for (const Case& c : cases) {
    const PedigreeView view = make_pedigree_view(c.expected.pedigree);
    EXPECT_TRUE(same(view, c.expected)) << "pedigree " << c.expected.pedigree;
    EXPECT_EQ(view.has_secondary_twins(), c.secondary_twins) << "pedigree " << c.expected.pedigree;
    EXPECT_EQ(view.persons(), c.persons) << "pedigree " << c.expected.pedigree;
  }

  // all_pedigrees() walks 1..pedigrees in order, giving the same views, and leaves the cursor alone.
  cfg.pedigree = 9;
  std::vector<PedigreeView> walked;
  for (const PedigreeView view : all_pedigrees()) walked.push_back(view);
  ASSERT_EQ(walked.size(), std::size(cases));
  for (std::size_t k = 0; k < walked.size(); ++k)
    EXPECT_TRUE(same(walked[k], cases[k].expected)) << "step " << k + 1;
  EXPECT_EQ(cfg.pedigree, 9);
  cfg.pedigrees = 0;
  EXPECT_TRUE(all_pedigrees().begin() == all_pedigrees().end()) << "no pedigree, no step";
  reset_constants();
  reset_shared_data();
}
