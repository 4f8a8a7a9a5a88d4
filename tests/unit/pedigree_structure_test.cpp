// Parents-first order and cycles of descent, reordering with twin chains, offspring, mates and
// meioses in both modes, nuclear families and founder lists, on pedigrees built directly in the
// shared data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "../support/study_builder.h"
#include "input/pedigree/pedigree_structure.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;
using namespace parlix::testing_support;

namespace {

// A fresh configuration and the persons in the shared data as the second pass stores them, or
// ordered parents first.
std::vector<TwinSets> fresh(const std::vector<Person>& persons) {
  // Constants are reset first, so an option set by an earlier case cannot change how this study is
  // built. The returned vector has one entry per pedigree, holding the twin data that the tests
  // pass on to loop.
  reset_constants();
  return build_study({.persons = persons});
}
// Unlike fresh, this leaves the constants alone: the caller resets them and then picks a mode such
// as option 21, which must still be in force while the study is built.
void ordered(const std::vector<Person>& persons) { build_study({.persons = persons, .stage = Stage::Ordered}); }

// The same lines in another pedigree.
std::vector<Person> in(const std::string& pedigree, std::vector<Person> lines) {
  // The lines were taken by value, so the caller's list keeps its own pedigree name and can be
  // used again as the first pedigree.
  for (Person& line : lines) line.pedigree = pedigree;
  return lines;
}
std::vector<Person> joined(std::vector<Person> a, const std::vector<Person>& b) {
  // The order of the arguments matters: persons are numbered across pedigrees, so with five lines
  // in the first list the second list starts at global index 6.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<int32_t> children(const family_type& f) {
  std::vector<int32_t> v;
  // The child entries count from 1, and child_count is the last valid index.
  for (int32_t i = 1; i <= f.child_count; ++i) v.push_back(f.child(i));
  return v;
}

// ---- loop -----------------------------------------------------------------------------------

struct OrderCase {
  std::string what;
  std::vector<Person> persons;
  int32_t pedigree;               // the pedigree ordered
  std::vector<int32_t> order;     // perm_people over its block (when no cycle)
  // A value of 0 means that no cycle is expected; otherwise the order is left empty and is not
  // compared.
  int32_t loop_person;            // global index
};

TEST(PedigreeLoop, OrdersParentsFirstOrFindsTheCycle) {
  // By index, children 1 and 2 have father 4 and mother 5, and 3 is a childless founder. The
  // expected order 3, 4, 5, 2, 1 takes the founders in file order and then the siblings in
  // reverse.
  const std::vector<Person> two_children = {
      {"P1", "C1", "F4", "F5"}, {"P1", "C2", "F4", "F5"}, {"P1", "F3"}, {"P1", "F4"}, {"P1", "F5", "0", "0", "F"}};
  // Three levels: 4 and 5 are the parents of 2, and 2 and 3 are the parents of 1 and 6. So 2 must
  // come after 4 and 5 but before 6 and 1, although it stands second in the file.
  const std::vector<Person> three_generations = {{"P1", "C1", "G2", "M3"}, {"P1", "G2", "F4", "F5"},
                                                     {"P1", "M3", "0", "0", "F"}, {"P1", "F4"},
                                                     {"P1", "F5", "0", "0", "F"}, {"P1", "C6", "G2", "M3"}};
  // Persons 1 and 2 are each other's father, so neither can be placed first. The person reported
  // is 2, which becomes 7 when five persons of another pedigree come before.
  const std::vector<Person> cycle = {{"P1", "P1", "P2", "M3"}, {"P1", "P2", "P1", "M3"}, {"P1", "M3", "0", "0", "F"}};
  const std::vector<OrderCase> cases = {
      {"founders only keep the file order", {{"P1", "A"}, {"P1", "B", "0", "0", "F"}, {"P1", "C"}}, 1, {1, 2, 3}, 0},
      {"children after both parents", two_children, 1, {3, 4, 5, 2, 1}, 0},
      {"grandchildren after their parents", three_generations, 1, {3, 4, 5, 2, 6, 1}, 0},
      {"a second pedigree keeps its own block", joined(two_children, in("P2", two_children)), 2, {8, 9, 10, 7, 6}, 0},
      {"the same order after a larger first pedigree", joined(three_generations, in("P2", two_children)), 2,
       {9, 10, 11, 8, 7}, 0},
      {"a person who is his own ancestor", cycle, 1, {}, 2},
      {"a cycle in a later pedigree", joined(two_children, in("P2", cycle)), 2, {}, 7},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TwinSets> twins = fresh(c.persons);
    // Pedigrees are numbered from 1, the vector from 0.
    const TwinSets& t = twins[static_cast<std::size_t>(c.pedigree - 1)];
    const int32_t first = sd.pedigree_start(c.pedigree);
    // The block ends at pedigree_twin_finish, not pedigree_finish, so that secondary co-twins
    // belong to the range being ordered.
    const int32_t last = sd.pedigree_twin_finish(c.pedigree);
    // Starting from -1 shows that loop itself writes the 0 that stands for no cycle.
    int32_t loop_person = -1;
    loop(first, last, t.sets, t.primary_twin, loop_person);
    EXPECT_EQ(loop_person, c.loop_person);
    if (c.loop_person == 0) {
      EXPECT_EQ(range(sd.perm_people, first, last), c.order);
    }
  }
}

TEST(PedigreeLoop, SecondaryCotwinsGoLastInReverseChainOrder) {
  // Two twin sets: 3, 4, 5 (designator A) and 6, 7 (B); the co-twins of the first set end the block.
  std::vector<TwinSets> twins = fresh({{"P1", "F1"},
                                        {"P1", "M2", "0", "0", "F"},
                                        {"P1", "T3", "F1", "M2", "M", "A"},
                                        {"P1", "T4", "F1", "M2", "M", "A"},
                                        {"P1", "T5", "F1", "M2", "M", "A"},
                                        {"P1", "U6", "F1", "M2", "F", "B"},
                                        {"P1", "U7", "F1", "M2", "F", "B"}});
  int32_t loop_person = -1;
  // The primaries 6 and 3 follow their parents, again in reverse file order. The secondary
  // co-twins 4, 5 and 7 are then placed from the end of the block backwards, which gives 7, 5, 4.
  loop(1, 7, twins[0].sets, twins[0].primary_twin, loop_person);
  EXPECT_EQ(loop_person, 0);
  EXPECT_EQ(range(sd.perm_people, 1, 7), (std::vector<int32_t>{1, 2, 6, 3, 7, 5, 4}));
}

// ---- permute_people ----------------------------------------------------------------------------

TEST(PedigreePermute, ReorderingMovesRecordsAndRenumbersParents) {
  reset_constants();
  ordered(
      {{"P1", "C1", "F4", "F5"}, {"P1", "C2", "F4", "F5"}, {"P1", "F3"}, {"P1", "F4"}, {"P1", "F5", "0", "0", "F"}});
  // The flag tells that records were moved, so indices no longer match the positions in the file.
  EXPECT_EQ(cfg.individuals_permuted, 1);
  std::vector<std::string> names;
  for (int32_t i = 1; i <= 5; ++i) names.push_back(sd.person(i).name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"F3", "F4", "F5", "C2", "C1"}));
  // Parent links must follow the moved records: father F4 goes from index 4 to 2 and mother F5
  // from 5 to 3. The two children now stand at 4 and 5.
  EXPECT_EQ(range(sd.father, 1, 5), (std::vector<int32_t>{0, 0, 0, 2, 2}));
  EXPECT_EQ(range(sd.mother, 1, 5), (std::vector<int32_t>{0, 0, 0, 3, 3}));
  EXPECT_EQ(sd.pedigree_finish(1), 5);
  EXPECT_EQ(entries(sd.offspring(2)), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(entries(sd.mate(2)), (std::vector<int32_t>{3}));
  EXPECT_EQ(entries(sd.mate(3)), (std::vector<int32_t>{2}));
  // A founder without children: an empty offspring vector, and no mate vector at all.
  EXPECT_EQ(sd.offspring(1).count, 0);
  EXPECT_TRUE(sd.offspring(1).list.allocated());
  EXPECT_EQ(sd.mate(1).count, 0);
  EXPECT_FALSE(sd.mate(1).list.allocated());
  // Each of the two children adds one maternal and one paternal meiosis.
  EXPECT_EQ(sd.female_meioses(1), 2);
  EXPECT_EQ(sd.male_meioses(1), 2);
}

TEST(PedigreePermute, TwinsInBothModes) {
  const std::vector<Person> family = {{"P1", "F1"},
                                         {"P1", "M2", "0", "0", "F"},
                                         {"P1", "T3", "F1", "M2", "M", "A"},
                                         {"P1", "T4", "F1", "M2", "M", "A"},
                                         {"P1", "T5", "F1", "M2", "M", "A"}};

  // Reordered: the co-twins leave the primary block and only the primary is a child.
  std::vector<TwinSets> twins = fresh(family);
  int32_t loop_person = -1;
  // The two steps are called one after the other here: loop fills perm_people, and permute_people
  // then moves the records by it, so their order cannot be swapped.
  loop(1, 5, twins[0].sets, twins[0].primary_twin, loop_person);
  EXPECT_EQ(range(sd.perm_people, 4, 5), (std::vector<int32_t>{5, 4}));
  permute_people(1, 1, 5, twins[0].secondary);
  EXPECT_EQ(cfg.individuals_permuted, 1);
  // The primary block ends at 3, while pedigree_twin_finish still covers the co-twins at 4 and 5.
  // Code that walks to pedigree_finish therefore meets a twin set once.
  EXPECT_EQ(sd.pedigree_finish(1), 3);
  EXPECT_EQ(sd.pedigree_twin_finish(1), 5);
  // A positive entry is the index of the next co-twin, a negative one closes the chain with the
  // index of the primary, and 0 means no twin. The links run upwards through the new positions, so
  // T5 at 4 now comes before T4 at 5.
  EXPECT_EQ(range(sd.next_twin, 1, 5), (std::vector<int32_t>{0, 0, 4, 5, -3}));
  EXPECT_EQ(sd.person(4).name.str(), "T5");
  EXPECT_EQ(entries(sd.offspring(1)), (std::vector<int32_t>{3}));
  EXPECT_EQ(entries(sd.offspring(2)), (std::vector<int32_t>{3}));
  // Three twins count as one child, so the set adds a single meiosis on each side.
  EXPECT_EQ(sd.female_meioses(1), 1);
  EXPECT_EQ(sd.male_meioses(1), 1);
  for (int32_t s = 4; s <= 5; ++s) {
    EXPECT_EQ(sd.offspring(s).count, 0);
    // Neither list exists for a secondary co-twin, so a reader must go by the count or by
    // allocated before touching an entry.
    EXPECT_FALSE(sd.offspring(s).list.allocated());
    EXPECT_EQ(sd.mate(s).count, 0);
    EXPECT_FALSE(sd.mate(s).list.allocated());
  }

  // File order (binary SNP files, options 21, 25 and 28): records and chains stay, co-twins are
  // children and enter the meiosis counts.
  const std::vector<std::pair<std::string, std::function<void()>>> modes = {
      {"binary SNP files", [] { cfg.snp_binary_files = 1; }},
      {"option 21", [] { cfg.option = 21; }},
      {"option 25", [] { cfg.option = 25; }},
      {"option 28", [] { cfg.option = 28; }},
  };
  for (const auto& [what, set_mode] : modes) {
    SCOPED_TRACE(what);
    reset_constants();
    set_mode();
    // The flag is set to 1 beforehand to show that these modes clear it, rather than merely leave
    // it at its reset value.
    cfg.individuals_permuted = 1;
    ordered(family);
    EXPECT_EQ(cfg.individuals_permuted, 0);
    EXPECT_EQ(sd.pedigree_finish(1), 5);
    EXPECT_EQ(range(sd.next_twin, 1, 5), (std::vector<int32_t>{0, 0, 4, 5, -3}));
    EXPECT_EQ(sd.person(4).name.str(), "T4");
    // The parents-first order is still worked out, with the co-twins last, but it is not applied
    // to the records: T4 stays at index 4.
    EXPECT_EQ(range(sd.perm_people, 1, 5), (std::vector<int32_t>{1, 2, 3, 5, 4}));
    EXPECT_EQ(entries(sd.offspring(1)), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(entries(sd.offspring(2)), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(entries(sd.mate(1)), (std::vector<int32_t>{2}));
    EXPECT_EQ(sd.female_meioses(1), 3);
    EXPECT_EQ(sd.male_meioses(1), 3);
  }
}

TEST(PedigreePermute, FileOrderFindsChildrenStandingBeforeTheirParents) {
  reset_constants();
  // With the file order kept, children 1 and 2 have lower indices than their parents 4 and 5. A
  // search for offspring that started after the parent would miss them.
  cfg.option = 21;
  ordered(
      {{"P1", "C1", "F4", "F5"}, {"P1", "C2", "F4", "F5"}, {"P1", "F3"}, {"P1", "F4"}, {"P1", "F5", "0", "0", "F"}});
  EXPECT_EQ(entries(sd.offspring(4)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(entries(sd.offspring(5)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(entries(sd.mate(5)), (std::vector<int32_t>{4}));
}

// ---- families and founders ---------------------------------------------------------------------

TEST(PedigreeFamilies, MothersDescendingFathersAscending) {
  // Pedigree 1 (file order kept): mother 1 has children by fathers 3, 2, 3; mother 7 a child by
  // father 2. Pedigree 2 has founders only.
  reset_constants();
  cfg.option = 21;
  ordered({{"P1", "W1", "0", "0", "F"},
           {"P1", "H2"},
           {"P1", "H3"},
           {"P1", "C4", "H3", "W1"},
           {"P1", "C5", "H2", "W1", "F"},
           {"P1", "C6", "H3", "W1"},
           {"P1", "W7", "0", "0", "F"},
           {"P1", "C8", "H2", "W7"},
           {"P2", "A"},
           {"P2", "B", "0", "0", "F"}});
  // Mates are listed once and in ascending order, although father 3 appears first and has two
  // children with mother 1.
  EXPECT_EQ(entries(sd.mate(1)), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(entries(sd.mate(2)), (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(entries(sd.mate(3)), (std::vector<int32_t>{1}));
  EXPECT_EQ(entries(sd.offspring(1)), (std::vector<int32_t>{4, 5, 6}));

  cfg.pedigree = 0;
  construct_nuclear_families();
  EXPECT_EQ(cfg.nuclear_families, 3);
  EXPECT_EQ(cfg.pedigree, 0) << "the walk leaves the pedigree cursor alone";
  ASSERT_EQ(sd.family.size(), 3);
  // Each row is mother, father, children. Mother 7 comes before mother 1, and within mother 1
  // father 2 comes before father 3, whose children 4 and 6 form one family although child 5 stands
  // between them.
  const std::vector<std::vector<int32_t>> expected = {{7, 2, 8}, {1, 2, 5}, {1, 3, 4, 6}};
  for (int32_t k = 1; k <= 3; ++k) {
    const family_type& f = sd.family(k);
    std::vector<int32_t> got = {f.mother, f.father};
    for (int32_t c : children(f)) got.push_back(c);
    EXPECT_EQ(got, expected[static_cast<std::size_t>(k - 1)]) << "family " << k;
  }
  EXPECT_EQ(sd.family_start(1), 1);
  EXPECT_EQ(sd.family_finish(1), 3);
  EXPECT_EQ(sd.pedigree_summary(1).nuclear_families, 3);
  // A pedigree without families gets a start one past its finish, here 4 and 3, so a loop from
  // start to finish does nothing.
  EXPECT_EQ(sd.family_start(2), 4);
  EXPECT_EQ(sd.family_finish(2), 3);
  EXPECT_EQ(sd.pedigree_summary(2).nuclear_families, 0);

  construct_founder_list();
  construct_founder_list();  // a second call replaces the lists
  EXPECT_EQ(sd.founder_list(1).count, 4);
  EXPECT_EQ(entries(sd.founder_list(1)), (std::vector<int32_t>{1, 2, 3, 7}));
  // The entries are global person indices: the second pedigree begins after the eight persons of
  // the first.
  EXPECT_EQ(entries(sd.founder_list(2)), (std::vector<int32_t>{9, 10}));
}

TEST(PedigreeFamilies, ReorderedPedigreeWithTwinFounders) {
  // The reordered twin pedigree has one family with the primary as its only child; founders that
  // are MZ twins are all listed, the secondary ones at the end of the block.
  reset_constants();
  // Two twin sets share the pedigree. F3 and T5 are the secondary co-twins, so the primary block
  // shrinks from five persons to three.
  ordered({{"P1", "F1", "0", "0", "M", "X"},
           {"P1", "M2", "0", "0", "F"},
           {"P1", "F3", "0", "0", "M", "X"},
           {"P1", "T4", "F1", "M2", "M", "A"},
           {"P1", "T5", "F1", "M2", "M", "A"}});
  EXPECT_EQ(sd.pedigree_finish(1), 3);
  std::vector<std::string> names;
  for (int32_t i = 1; i <= 5; ++i) names.push_back(sd.person(i).name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "M2", "T4", "T5", "F3"}));
  // The founder chain jumps from 1 over the primary block to 5 and closes with -1; the children's
  // chain runs from 3 to 4 and closes with -3.
  EXPECT_EQ(range(sd.next_twin, 1, 5), (std::vector<int32_t>{5, 0, 4, -3, -1}));
  construct_nuclear_families();
  ASSERT_EQ(cfg.nuclear_families, 1);
  EXPECT_EQ(sd.family(1).mother, 2);
  EXPECT_EQ(sd.family(1).father, 1);
  EXPECT_EQ(children(sd.family(1)), (std::vector<int32_t>{3}));
  construct_founder_list();
  EXPECT_EQ(sd.founder_list(1).count, 3);
  // The founder at 5 lies past pedigree_finish, so the list has to be gathered up to the end of
  // the co-twins. The co-twin at 4 is left out because it has parents.
  EXPECT_EQ(entries(sd.founder_list(1)), (std::vector<int32_t>{1, 2, 5}));
}

}  // namespace
