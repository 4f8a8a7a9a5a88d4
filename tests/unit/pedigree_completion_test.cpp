// The completion of the pedigree data, part by part, on pedigrees built directly in the shared
// data: the ancestry check at the end of a pedigree, the name keys and their errors, the counts,
// populations, factor categories, groups, the founder genotype check, the proband order, the
// arrays left for the writers and the closing of the pedigree file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_completion.h"
#include "input/pedigree/pedigree_reader.h"
#include "../support/study_builder.h"
#include "input/pedigree/phenotype_summary.h"
#include "pedigree_support.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;
using testing_support::build_study;
using testing_support::entries;
using testing_support::Pedigree;
using testing_support::Person;
using testing_support::range;
using testing_support::Stage;
using testing_support::TwinSets;

namespace {

using Prepare = std::function<void()>;

// The tests fill the shared records sd and cfg by hand and then call one completion step, so each
// must set up whatever the earlier steps would have left. Tests that loop over cases call reset()
// first, because the steps write their results into those same records and a second case would
// otherwise start from the first one's values.
class PedigreeCompletion : public pedigree_test::PedigreeTest {
 protected:
  // The persons with `loci` loci and `factors` factors declared without alleles or categories.
  static std::vector<TwinSets> build(const std::vector<Person>& persons, int32_t loci = 0, int32_t factors = 0,
                                     const std::vector<Pedigree>& pedigrees = {}) {
    // Locus columns come before factor columns, and a person's texts follow that order: with loci
    // = 1 and factors = 2, column 1 is the locus and columns 2 and 3 are the factors. The result
    // holds one TwinSets per pedigree, so pedigree p is at index p - 1.
    return build_study({.loci = testing_support::columns(loci),
                        .factors = testing_support::columns(factors),
                        .persons = persons,
                        .pedigrees = pedigrees});
  }
  // Call this after build(), which creates the columns. The number of names becomes the allele
  // count, and the zero-based vector is shifted to the one-based name array, so names[0] becomes
  // category 1.
  static void declare_categories(int32_t j, const std::vector<std::string>& names) {
    sd.locus(j).alleles = static_cast<int32_t>(names.size());
    sd.locus(j).allele_name.allocate(sd.locus(j).alleles);
    for (std::size_t e = 0; e < names.size(); ++e) sd.locus(j).allele_name(static_cast<int64_t>(e + 1)) = names[e];
  }
  // The loop is bounded by the allele count, so a column with no categories gives an empty vector
  // without its name array being touched.
  static std::vector<std::string> categories(int32_t j) {
    std::vector<std::string> v;
    for (int32_t e = 1; e <= sd.locus(j).alleles; ++e) v.push_back(sd.locus(j).allele_name(e).str());
    return v;
  }
  template <typename Field>
  static std::vector<int32_t> per_person(Field field) {
    // Results follow the current person numbers, with person 1 at index 0. After order_pedigree
    // has moved persons, that is the new order and not the one in which the test listed them.
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= cfg.people; ++i) v.push_back(field(sd.person(i)));
    return v;
  }
};

// ---- end of each pedigree ---------------------------------------------------------------------

TEST_F(PedigreeCompletion, ACycleIsReportedAndLaterPedigreesAreNotOrdered) {
  // In the first pedigree P1 has father P2 and P2 has father P1, which closes the cycle. In the
  // second, C1 stands before both of its parents, so that pedigree would be reordered if the error
  // did not prevent it.
  std::vector<TwinSets> twins = build({{"P1", "P1", "P2", "M3"},
                                       {"P1", "P2", "P1", "M3"},
                                       {"P1", "M3", "0", "0", "F"},
                                       {"P2", "C1", "F2", "M3"},
                                       {"P2", "F2"},
                                       {"P2", "M3", "0", "0", "F"}});
  int32_t error = 0;
  // The name passed in differs from the pedigree's own name P1, so the expected message shows that
  // the text comes from this argument. The same error variable goes on to the second call, where
  // its value 1 is what turns the ordering off.
  order_pedigree(1, FixedText<10>("LOOPYNAME1"), twins[0].sets, twins[0].primary_twin, twins[0].secondary, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), "\n *** ERROR *** SOMEONE NEAR INDIVIDUAL NAMED P2\n IN PEDIGREE NAMED LOOPYNAME1\n"
                      " IS HIS/HER OWN ANCESTOR.\n \n");
  EXPECT_EQ(cfg.order_changed, 0);
  EXPECT_EQ(cfg.individuals_permuted, 0);
  // The next pedigree is read on but neither checked for cycles nor reordered.
  order_pedigree(2, FixedText<10>("P2"), twins[1].sets, twins[1].primary_twin, twins[1].secondary, error);
  // Persons are numbered through all pedigrees, so the second one holds 4 to 6. Zeros here mean
  // that no permutation was written for it, and C1 is still person 4.
  EXPECT_EQ(range(sd.perm_people, 4, 6), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(sd.person(4).name.str(), "C1");
  EXPECT_EQ(cfg.order_changed, 0);
}

TEST_F(PedigreeCompletion, OrderChangedOnlyWhenAPedigreeMoves) {
  // Only the second pedigree lists a child before its parents. The first already has parents
  // first, and the third consists of founders alone.
  std::vector<TwinSets> twins = build({{"P1", "F1"},
                                       {"P1", "M2", "0", "0", "F"},
                                       {"P1", "C3", "F1", "M2"},
                                       {"P2", "C1", "F2", "M3"},
                                       {"P2", "F2"},
                                       {"P2", "M3", "0", "0", "F"},
                                       {"P3", "F1"},
                                       {"P3", "M2", "0", "0", "F"}});
  int32_t error = 0;
  // The flag is recorded after each call to show that it stays set: it reads 0, then 1 when P2 is
  // reordered, and still 1 after P3, which needs no move.
  std::vector<int32_t> changed;
  for (int32_t p = 1; p <= 3; ++p) {
    const TwinSets& t = twins[static_cast<std::size_t>(p - 1)];
    order_pedigree(p, FixedText<10>("P"), t.sets, t.primary_twin, t.secondary, error);
    changed.push_back(cfg.order_changed);
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(changed, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(cfg.individuals_permuted, 1);
  EXPECT_EQ(sd.person(4).name.str(), "F2");
}

// ---- name keys ----------------------------------------------------------------------------------

TEST_F(PedigreeCompletion, NameKeysFindEveryPedigreeAndPerson) {
  // Neither the pedigrees nor the persons are in alphabetical order, so a key that merely counted
  // upwards would fail. ALPHA has no persons, which also tests the bounds of a key for an empty
  // pedigree.
  build({{"KAPPA", "S"}, {"KAPPA", "B"}, {"KAPPA", "Q"}, {"MU", "Z"}, {"MU", "A"}, {"MU", "S"}, {"MU", "M"}}, 0, 0,
        {{"KAPPA"}, {"ALPHA"}, {"MU"}});
  int32_t error = 0;
  ASSERT_TRUE(build_name_keys(error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(output(), "");

  // The search takes a list of names and a list of keys, while the shared data keeps each name and
  // key inside a per-pedigree record. They are therefore copied into two plain arrays first.
  FArray<FixedText<8>, 1> pedigree_names(cfg.pedigrees);
  FArray<int32_t, 1> pedigree_key(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    pedigree_names(p) = sd.pedigree_summary(p).name;
    pedigree_key(p) = sd.keychain(p).pedigree_key;
  }
  // Entry k gives the pedigree whose name is k-th in alphabetical order: ALPHA is pedigree 2,
  // KAPPA 1 and MU 3.
  EXPECT_EQ(range(pedigree_key, 1, 3), (std::vector<int32_t>{2, 1, 3}));
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    EXPECT_EQ(tools::bisect_string_list(pedigree_names, pedigree_key, sd.pedigree_summary(p).name), p);
    const int32_t start = sd.pedigree_start(p);
    const int32_t finish = sd.pedigree_twin_finish(p);
    const FArray<int32_t, 1>& key = sd.keychain(p).individual_key;
    // An individual key is indexed by person number, from the pedigree's first person through its
    // last co-twin, but the values stored in it count from 1 within the pedigree.
    EXPECT_EQ(key.lbound(1), start);
    EXPECT_EQ(key.size(), finish - start + 1);
    std::vector<FixedText<8>> names;
    for (int32_t i = start; i <= finish; ++i) names.push_back(sd.person(i).name);
    for (int32_t i = start; i <= finish; ++i) {
      const int32_t at = tools::bisect_string_list(std::span<const FixedText<8>>(names),
                                                   std::span<const int32_t>(key.data(), names.size()),
                                                   sd.person(i).name);
      // The search returns a position within the pedigree, so start - 1 must be added to get the
      // person number. In MU, which starts at person 4, S is found at 3, and 3 + 3 = 6.
      EXPECT_EQ(start - 1 + at, i) << sd.person(i).name.str();
    }
  }
  // MU holds Z, A, S and M in that order. Sorted they are A, M, S and Z, at positions 2, 4, 3 and
  // 1.
  EXPECT_EQ(range(sd.keychain(3).individual_key, 4, 7), (std::vector<int32_t>{2, 4, 3, 1}));
}

// A duplicate sets error to 1 but build_name_keys still returns true, so a caller has to look at
// both. Each repeat after the first occurrence gives one message, hence two messages for three
// equal names. Person names need to be unique only within their pedigree.
TEST_F(PedigreeCompletion, DuplicateNamesAreReportedInFull) {
  struct Case {
    std::string what;
    std::vector<Person> persons;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"two pedigrees share a name",
       {{"A", "X"}, {"B", "X"}, {"A", "Y"}},
       "\n *** ERROR *** TWO PEDIGREES IN THE PEDIGREE FILE SHARE THE NAME A.\n"},
      {"three equal person names give two messages",
       {{"FAM", "S"}, {"FAM", "T"}, {"FAM", "S"}, {"FAM", "S"}},
       "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED FAM\n SHARE THE NAME S.\n"
       "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED FAM\n SHARE THE NAME S.\n"},
      {"co-twins count as persons",
       {{"TW", "F"}, {"TW", "M", "0", "0", "F"}, {"TW", "K", "F", "M", "M", "1"}, {"TW", "K", "F", "M", "M", "1"}},
       "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED TW\n SHARE THE NAME K.\n"},
      {"equal names in different pedigrees", {{"A", "S"}, {"B", "S"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    build(c.persons);
    int32_t error = 0;
    EXPECT_TRUE(build_name_keys(error));
    EXPECT_EQ(error, c.expected.empty() ? 0 : 1);
    EXPECT_EQ(output(), c.expected);
  }
}

TEST_F(PedigreeCompletion, KeysLeftFromAnEarlierReadingFailAsAnAllocation) {
  build({{"P1", "A"}});
  // The keychain is already allocated when build_name_keys tries to allocate it, which makes that
  // allocation fail without exhausting memory. This is the case in which the function returns
  // false as well as setting error.
  sd.keychain.allocate(1);
  int32_t error = 0;
  EXPECT_FALSE(build_name_keys(error));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), "\n *** ERROR *** OUT OF MEMORY DURING PEDIGREE_KEY ARRAY ALLOCATION.\n");
}

TEST_F(PedigreeCompletion, AnyRecordedErrorEndsTheStageAfterTheKeyChecks) {
  // An error of the second pass: the key checks still report, then nothing more is built and
  // the pedigree file stays open.
  const std::string file = write_file("kept.ped", "x\n");
  ASSERT_EQ(io::open(pedigree_unit, file, io::Status::Old), 0);
  build({{"A", "S"}, {"A", "S"}});
  PedigreeReading reading;
  int32_t error = 1;
  // The error is already 1 on entry, yet the duplicate name is still reported and the keychain is
  // built. The second argument asks for the file to be deleted, but the stage ends before the
  // closing step, so the file remains on disk.
  complete_pedigree_data(reading, 1, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(output(), "\n *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED A\n SHARE THE NAME S.\n");
  EXPECT_TRUE(sd.keychain.allocated());
  EXPECT_FALSE(sd.family.allocated());
  EXPECT_FALSE(sd.founder_list.allocated());
  EXPECT_FALSE(sd.new_order.allocated());
  EXPECT_TRUE(io::is_open(pedigree_unit));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(PedigreeCompletion, ACleanReadingEndsWithTheWholeDataModel) {
  // FAM1: founders F1 and M2, MZ twins C3 and C4, and C5; FAM2 (3 copies): A, B and their child K.
  // The locus takes its alleles from the data, the population factor its categories.
  const std::string file = write_file("clean.ped", "x\n");
  cfg.pedigree_file = file;
  ASSERT_EQ(io::open(pedigree_unit, file, io::Status::Old), 0);
  std::vector<TwinSets> twins = build({{"FAM1", "F1", "0", "0", "M", "", {"1/2", "EUR"}},
                                       {"FAM1", "M2", "0", "0", "F", "", {"2/2", "AFR"}},
                                       {"FAM1", "C3", "F1", "M2", "M", "T", {"1/2", "EUR"}},
                                       {"FAM1", "C4", "F1", "M2", "M", "T", {"1/2", "EUR"}},
                                       {"FAM1", "C5", "F1", "M2", "M", "", {"", ""}},
                                       {"FAM2", "A", "0", "0", "M", "", {"1/3", "EUR"}},
                                       {"FAM2", "B", "0", "0", "F", "", {"", "EUR"}},
                                       {"FAM2", "K", "A", "B", "M", "", {"1/1", "AFR"}}},
                                      1, 1, {{"FAM1"}, {"FAM2", 3}});
  // Column 2 is the factor, since the single locus takes column 1.
  cfg.population_factor_number = 2;
  cfg.echo = 2;
  int32_t error = 0;
  // Ordering has to come before the completion, because families, founder lists and name keys all
  // refer to persons by their final numbers.
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const TwinSets& t = twins[static_cast<std::size_t>(p - 1)];
    order_pedigree(p, FixedText<10>(sd.pedigree_summary(p).name.view()), t.sets, t.primary_twin, t.secondary,
                   error);
  }
  PedigreeReading reading;
  // These arrays are allocated only so that the checks at the end can show that the completion
  // releases them.
  reading.primary_twin.allocate(2);
  reading.twin_list.allocate(2);
  reading.pedigree_individuals_skipped.allocate(2);
  complete_pedigree_data(reading, 1, error);
  ASSERT_EQ(error, 0) << output();

  // Order and structure.
  EXPECT_EQ(cfg.order_changed, 1);
  std::vector<std::string> names;
  for (int32_t i = 1; i <= cfg.people; ++i) names.push_back(sd.person(i).name.str());
  // The twins C3 and C4 move behind C5, although the file lists them before it.
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "M2", "C5", "C3", "C4", "A", "B", "K"}));
  // The pedigree finish counts a twin set once, through its first member C3, who is person 4. The
  // co-twin C4 is person 5, beyond this finish. The twin links run from 4 to 5 and back to 4, with
  // the minus sign on the link that returns to the first twin.
  EXPECT_EQ(sd.pedigree_finish(1), 4);
  EXPECT_EQ(range(sd.next_twin, 4, 5), (std::vector<int32_t>{5, -4}));
  ASSERT_EQ(cfg.nuclear_families, 2);
  EXPECT_EQ(sd.family(1).mother, 2);
  // The children are C5 and the twin pair, which counts as one child, so there are 2 and not 3.
  EXPECT_EQ(sd.family(1).child_count, 2);
  EXPECT_EQ(sd.family(2).mother, 7);
  EXPECT_EQ(range(sd.family_start, 1, 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(entries(sd.founder_list(1)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(entries(sd.founder_list(2)), (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(sd.keychain(2).pedigree_key, 2);
  // The key uses the new positions: C3, C4, C5, F1 and M2 now stand at 4, 5, 3, 1 and 2.
  EXPECT_EQ(range(sd.keychain(1).individual_key, 1, 5), (std::vector<int32_t>{4, 5, 3, 1, 2}));

  // Counts, populations, alleles and genotypes.
  EXPECT_EQ(cfg.total_typed_at_snps, 8);
  EXPECT_EQ(cfg.populations, 2);
  EXPECT_EQ(categories(2), (std::vector<std::string>{"AFR", "EUR"}));
  // The categories are numbered alphabetically, so AFR is 1 and EUR is 2. C5, now person 3, has a
  // blank entry and gets population 0.
  EXPECT_EQ(per_person([](const person_type& p) { return p.population; }),
            (std::vector<int32_t>{2, 1, 0, 2, 2, 2, 2, 1}));
  EXPECT_EQ(sd.locus(1).alleles, 3);
  EXPECT_EQ(sd.locus(1).frequency.size(2), 2);
  EXPECT_EQ(sd.genotype(1, 4, 1), 1);
  EXPECT_EQ(sd.genotype(2, 4, 1), 2);
  EXPECT_EQ(sd.genotype(2, 6, 1), 3);
  // The blank entry counts as a distinct value beside AFR and EUR, although it does not become a
  // category.
  EXPECT_EQ(sd.phenotype_summary(2).distinct_values, 3);
  const std::string out = output();
  // FAM2 counts three times: 1 + 3 = 4 pedigrees and as many families, 5 + 3 * 3 = 14 people, 1 +
  // 3 = 4 females, 4 + 3 * 2 = 10 males and 2 + 3 * 2 = 8 founders. FAM1 alone supplies the 2
  // twins.
  EXPECT_NE(out.find(" TOTALS:    PEDIGREES  FAMILIES  PEOPLE  FEMALES   MALES   MZTWINS  FOUNDERS\n"
                     "                  4        4       14        4       10        2        8\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" TALLIES FOR THE PHENOTYPES:"), std::string::npos);

  // Orders and arrays for later, and the end of the reading.
  EXPECT_EQ(range(sd.perm_proband, 1, 8), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(sd.new_order.ubound(1), 8);
  EXPECT_FALSE(reading.primary_twin.allocated());
  EXPECT_FALSE(reading.twin_list.allocated());
  EXPECT_FALSE(reading.pedigree_individuals_skipped.allocated());
  EXPECT_FALSE(io::is_open(pedigree_unit));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- counts ---------------------------------------------------------------------------------------

TEST_F(PedigreeCompletion, AffectedsProbandsAndTypedPersons) {
  struct Case {
    std::string what;
    Prepare setup;
    int32_t affecteds;
    int32_t probands;
    int32_t typed;
    std::vector<int32_t> flags;
  };
  // Column 1 affection, 2 proband factor, 3 SNP-typed factor; pedigree A has 3 copies.
  const auto with_columns = [] {
    // Affecteds are A1 and A3 in three copies each plus B1, so 3 + 3 + 1 = 7. Probands are A1 in
    // three copies and B1, so 4, since the 2 of A3 does not mark a proband. Typed persons are
    // counted without copies: A1, A2 and B1 make 3.
    cfg.affected_number = 1;
    cfg.proband_factor_number = 2;
    cfg.snps_typed_number = 3;
    cfg.snps_typed_designator = "Y";
    cfg.all_typed_at_snps = 0;
  };
  const std::vector<Case> cases = {
      {"nothing defined", [] { cfg.all_typed_at_snps = 0; }, 0, 0, 0, {0, 0, 0, 0, 0}},
      {"designators and factors", with_columns, 7, 4, 3, {1, 1, 0, 1, 0}},
      {"all affected, all probands, all typed",
       [] {
         // The switches for everyone override the columns. Affecteds and probands become 3 * 3 + 2
         // = 11 with copies, and all 5 persons are typed, even A3 and B2, whose entries in the
         // typed column are blank.
         cfg.all_affected = 1;
         cfg.all_probands = 1;
         cfg.all_typed_at_snps = 1;
         cfg.snps_typed_number = 3;
       },
       11, 11, 5, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Only the second designator is set here. The 2 of A1 must still count as affected, so the
    // total of 7 needs both designators to be compared.
    cfg.affected_designator(2) = "X";
    c.setup();
    build({{"A", "A1", "0", "0", "M", "", {"2", "1", "Y"}},
           {"A", "A2", "0", "0", "F", "", {"1", "", "Y"}},
           {"A", "A3", "A1", "A2", "M", "", {"X", "2", ""}},
           {"B", "B1", "0", "0", "M", "", {"X", "1", "Y"}},
           {"B", "B2", "0", "0", "F", "", {"", "", ""}}},
          1, 2, {{"A", 3}, {"B"}});
    count_affecteds_and_probands();
    set_typed_at_snps();
    EXPECT_EQ(cfg.total_affecteds, c.affecteds);
    EXPECT_EQ(cfg.probands, c.probands);
    EXPECT_EQ(cfg.total_typed_at_snps, c.typed);
    EXPECT_EQ(per_person([](const person_type& p) { return p.typed_at_snps; }), c.flags);
  }
}

// ---- populations, factor categories, groups ---------------------------------------------------------

TEST_F(PedigreeCompletion, Populations) {
  struct Case {
    std::string what;
    int32_t factor;
    std::vector<std::string> declared;
    std::vector<std::string> texts;
    int32_t populations;
    std::vector<int32_t> population;
    std::vector<std::string> categories;
    std::vector<double> priors;  // each population's share among the persons of known population
  };
  // With fewer than two categories everyone is in population 1, even persons whose text is blank
  // or matches nothing. With two or more, such persons get 0 and are left out of the shares: EUR,
  // EUR, blank and AFR give 2/3 and 1/3. If no one matches, the shares are 0 and not the result of
  // a division by zero.
  const std::vector<Case> cases = {
      {"no population factor", 0, {}, {"EUR", "AFR", "", "ASN"}, 1, {1, 1, 1, 1}, {}, {1.0}},
      {"one declared category", 2, {"EUR"}, {"EUR", "AFR", "", "ASN"}, 1, {1, 1, 1, 1}, {"EUR"}, {1.0}},
      {"two declared categories", 2, {"EUR", "AFR"}, {"EUR", "AFR", "", "ASN"}, 2, {1, 2, 0, 0}, {"EUR", "AFR"},
       {0.5, 0.5}},
      {"categories taken from the column", 2, {}, {"EUR", "AFR", "", "ASN"}, 3, {3, 1, 0, 2}, {"AFR", "ASN", "EUR"},
       {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {"a column of blanks only", 2, {}, {"", "", "", ""}, 1, {1, 1, 1, 1}, {}, {1.0}},
      {"shares of the known populations", 2, {"EUR", "AFR"}, {"EUR", "EUR", "", "AFR"}, 2, {1, 1, 0, 2},
       {"EUR", "AFR"}, {2.0 / 3, 1.0 / 3}},
      {"nobody of known population", 2, {"EUR", "AFR"}, {"ASN", "", "", "ASN"}, 2, {0, 0, 0, 0}, {"EUR", "AFR"},
       {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    std::vector<Person> persons;
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      persons.push_back({"P1", "I" + std::to_string(i), "0", "0", "M", "", {"", c.texts[i]}});
    build(persons, 1, 1);
    if (!c.declared.empty()) declare_categories(2, c.declared);
    cfg.population_factor_number = c.factor;
    set_populations();
    EXPECT_EQ(cfg.populations, c.populations);
    EXPECT_EQ(per_person([](const person_type& p) { return p.population; }), c.population);
    EXPECT_EQ(categories(2), c.categories);
    ASSERT_EQ(sd.population_prior_count.size(), static_cast<int64_t>(c.priors.size()));
    for (std::size_t e = 0; e < c.priors.size(); ++e)
      EXPECT_DOUBLE_EQ(sd.population_prior_count(static_cast<int64_t>(e + 1)), c.priors[e]);
    // The factor categories of the later step leave a population factor that has categories alone.
    if (c.factor != 0) {
      // The summaries come first because derive_factor_categories takes the categories from the
      // summarised columns.
      for (int32_t j = 1; j <= cfg.phenotypes; ++j) summarise_phenotype_column(j);
      derive_factor_categories();
      EXPECT_EQ(categories(2), c.categories);
    }
  }
}

TEST_F(PedigreeCompletion, FactorCategoriesFromTheDataAndGroups) {
  build({{"P1", "A", "0", "0", "M", "", {"1/1", "SMOKER", "HIGH"}},
         {"P1", "B", "0", "0", "F", "", {"", "", "MEDIUM"}},
         {"P1", "C", "0", "0", "M", "", {"", "NEVER", ""}},
         {"P1", "D", "0", "0", "M", "", {"", "SMOKER", "LOW"}}},
        1, 2);
  // MEDIUM occurs in the data but is not declared. A declared list must be neither extended nor
  // sorted, so LOW stays category 1 and HIGH category 2, while column 2 gets its categories from
  // the data in alphabetical order.
  declare_categories(3, {"LOW", "HIGH"});
  cfg.group_factor_number = 2;
  for (int32_t j = 1; j <= cfg.phenotypes; ++j) summarise_phenotype_column(j);
  derive_factor_categories();
  EXPECT_EQ(categories(2), (std::vector<std::string>{"NEVER", "SMOKER"}));
  EXPECT_EQ(categories(3), (std::vector<std::string>{"LOW", "HIGH"}));
  EXPECT_EQ(sd.locus(1).alleles, 0);  // loci are completed elsewhere
  // The group is the category number in the group factor's column. SMOKER is 2 and NEVER is 1, and
  // B with a blank entry gets 0.
  set_groups();
  EXPECT_EQ(cfg.groups, 2);
  EXPECT_EQ(per_person([](const person_type& p) { return p.group; }), (std::vector<int32_t>{2, 0, 1, 2}));

  // Calling set_groups again must replace every earlier value. B's MEDIUM is not among the
  // categories and C's entry is blank, so both get 0, and C loses the group 1 it had before.
  cfg.group_factor_number = 3;
  set_groups();
  EXPECT_EQ(cfg.groups, 2);
  EXPECT_EQ(per_person([](const person_type& p) { return p.group; }), (std::vector<int32_t>{2, 0, 0, 1}));

  // Without a group factor there is one group, yet every person's group is 0. This differs from
  // the populations, where a single population puts everyone in number 1.
  cfg.group_factor_number = 0;
  set_groups();
  EXPECT_EQ(cfg.groups, 1);
  EXPECT_EQ(per_person([](const person_type& p) { return p.group; }), (std::vector<int32_t>{0, 0, 0, 0}));
}

// ---- founder genotypes ------------------------------------------------------------------------

TEST_F(PedigreeCompletion, FoundersWithChildrenMayNotCarryOrderedHeterozygotes) {
  const std::string founder_error =
      "\n *** ERROR *** FOUNDER NAMED F1\n IN PEDIGREE NAMED FAM\n AT LOCUS NAMED LOCUS1\n HAS PHENOTYPE 1|2.\n"
      " THIS PHENOTYPE APPEARS TO BE A HETEROZYGOUS, ORDERED GENOTYPE;\n"
      " SUCH GENOTYPES ARE NOT ALLOWED FOR PEDIGREE FOUNDERS WITH CHILDREN\n IN THIS ANALYSIS OPTION.\n \n";
  // Algorithms 1 to 3 reject the ordered founder genotype, while 4 accepts the same data without a
  // message.
  for (const int32_t algorithm : {1, 2, 3, 4}) {
    SCOPED_TRACE(algorithm);
    reset();
    cfg.likelihood_algorithm = algorithm;
    cfg.model_loci = 2;
    // The check goes through the loci of the model, so both columns are entered here. Otherwise
    // the second ordered genotype of F1 would not test that one founder gives one message.
    cfg.model_locus.allocate(2);
    cfg.model_locus(1) = 1;
    cfg.model_locus(2) = 2;
    cfg.option = 21;  // file order, so the genotypes below stay with their persons
    // F1 is an ordered heterozygote at both loci (one message); M2 is unordered; the child C3 and
    // the childless founder F4 are not checked.
    build_study({.loci = {{"", "A", {"1", "2"}}, {"", "A", {"1", "2"}}},
                 .persons = {{"FAM", "F1", "0", "0", "M", "", {"1|2", "1|2"}},
                             {"FAM", "M2", "0", "0", "F", "", {"1/2", ""}},
                             {"FAM", "C3", "F1", "M2", "M", "", {"1|2", ""}},
                             {"FAM", "F4", "0", "0", "M", "", {"2|1", ""}}},
                 .stage = Stage::Ordered});
    // Each row is one person, with two alleles for locus 1 and then two for locus 2. A minus sign
    // on the second allele marks an ordered heterozygote, so 1|2 is stored as 1, -2 and 1/2 as 1,
    // 2. Zeros stand for a blank genotype.
    const std::vector<std::vector<int32_t>> coded = {{1, -2, 1, -2}, {1, 2, 0, 0}, {1, -2, 0, 0}, {2, -1, 0, 0}};
    for (int32_t i = 1; i <= 4; ++i)
      for (int32_t l = 1; l <= 2; ++l)
        for (int32_t k = 1; k <= 2; ++k) sd.genotype(k, i, l) = coded[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(2 * (l - 1) + k - 1)];
    int32_t error = 0;
    check_founder_genotypes(error);
    EXPECT_EQ(error, algorithm <= 3 ? 1 : 0);
    EXPECT_EQ(output(), algorithm <= 3 ? founder_error : "");
  }
}

// ---- proband order and the writers' arrays ---------------------------------------------------------

TEST_F(PedigreeCompletion, ProbandOrder) {
  struct Case {
    std::string what;
    Prepare setup;
    std::vector<int32_t> order;
  };
  // A negative entry marks a proband. With the scoring option, probands B and D come first in P1,
  // as -2 and -4, followed by 1, 3 and 5; P2 then gives -7 and 6. Persons never leave their
  // pedigree's block, and both parts keep their original order. The 0 of C does not make a
  // proband.
  const std::vector<Case> cases = {
      {"identity without the scoring option",
       [] {
         cfg.proband_factor_number = 2;
         cfg.all_probands = 1;
       },
       {1, 2, 3, 4, 5, 6, 7}},
      {"everyone a proband", [] {
         cfg.fisher_option = 1;
         cfg.all_probands = 1;
       },
       {-1, -2, -3, -4, -5, -6, -7}},
      {"probands first within each pedigree", [] {
         cfg.fisher_option = 1;
         cfg.proband_factor_number = 2;
       },
       {-2, -4, 1, 3, 5, -7, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.setup();
    const auto m = [](const std::string& pedigree, const std::string& name, const std::string& proband) {
      return Person{pedigree, name, "0", "0", "M", "", {"", proband}};
    };
    build({m("P1", "A", ""), m("P1", "B", "1"), m("P1", "C", "0"), m("P1", "D", "1"), m("P1", "E", ""),
           m("P2", "F", ""), m("P2", "G", "1")},
          0, 2);
    set_perm_proband();
    EXPECT_EQ(range(sd.perm_proband, 1, 7), c.order);
  }
}

TEST_F(PedigreeCompletion, ArraysForTheWriters) {
  build({{"P1", "A"}, {"P1", "B"}, {"P1", "C"}});
  // An array with the wrong bounds and non-zero contents is left in place, so the call has to
  // replace it with one from 0 to the number of persons, filled with zeros. Index 0 belongs to the
  // array too.
  sd.new_order.allocate(Bounds(0, 1));
  sd.new_order.fill(7);
  ASSERT_TRUE(allocate_writer_arrays());
  EXPECT_EQ(sd.new_order.lbound(1), 0);
  EXPECT_EQ(sd.new_order.ubound(1), 3);
  EXPECT_EQ(range(sd.new_order, 0, 3), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_FALSE(cfg.simulation_missing.allocated());

  // The missing pattern array exists only when a pattern is defined. The second call also shows
  // that the allocation may be repeated while new_order is already there.
  cfg.defined_missing_pattern = 1;
  ASSERT_TRUE(allocate_writer_arrays());
  ASSERT_TRUE(cfg.simulation_missing.allocated());
  EXPECT_EQ(cfg.simulation_missing.size(), 3);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_FALSE(cfg.simulation_missing(i));
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

// ---- closing ------------------------------------------------------------------------------------

// The input itself goes, also when it was read through a scratch copy (which never deletes it).
TEST_F(PedigreeCompletion, ThePedigreeFileIsDeletedOnlyWhenAsked) {
  struct Case {
    int32_t delete_flag;
    int32_t standard_data_checking;
    bool kept;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.delete_flag) + "," + std::to_string(c.standard_data_checking));
    // The file is written anew for each case, since a case that deletes it would leave the next
    // one nothing to open.
    const std::string file = write_file("close.ped", "x\n");
    cfg.pedigree_file = file;
    ASSERT_EQ(io::open(pedigree_unit, file, io::Status::Old), 0);
    cfg.standard_data_checking = c.standard_data_checking;
    close_pedigree_files(c.delete_flag);
    EXPECT_FALSE(io::is_open(pedigree_unit));
    EXPECT_EQ(std::filesystem::exists(file), c.kept);
  }
}

TEST_F(PedigreeCompletion, OptionSixteenClosesTheNewPedigreeFile) {
  for (const int32_t option : {16, 17}) {
    // The pedigree unit is not opened in this test, so close_pedigree_files is also called here
    // with only the new pedigree file open.
    ASSERT_EQ(io::open(new_ped_unit, write_file("new.ped", ""), io::Status::Replace), 0);
    cfg.option = option;
    close_pedigree_files(0);
    EXPECT_EQ(io::is_open(new_ped_unit), option != 16) << option;
    // Option 17 leaves the unit open, so the test closes it itself and later tests can use the
    // unit again.
    io::close(new_ped_unit);
  }
}

}  // namespace
