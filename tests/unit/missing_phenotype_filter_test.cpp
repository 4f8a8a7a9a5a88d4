#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "input/missing_phenotype_filter.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;

namespace {

constexpr double absent = 1.0e20;

const std::string heading =
    "\n THE FOLLOWING INDIVIDUALS ARE NOT ANALYZED\n DUE TO MISSING VALUES AT ALL QUANTITATIVE TRAITS.\n"
    " PEDIGREE    INDIVIDUAL \n   NAME         NAME    \n";

// Typed at the SNPs are the persons whose SNPS_TYPED factor (column 1) reads "Y", as the pedigree
// reader marks them. Trait 1 is variable 2, trait 2 variable 1.
void typed_by_factor() {
  testing_support::fresh_configuration();
  testing_support::build_study({.factors = testing_support::columns(1),
                                .variables = testing_support::variables(2),
                                .persons = {{"P1", "11", "0", "0", "F", "", {"Y"}, {absent, 5.0}},
                                            {"P1", "12", "0", "0", "M", "", {"Y"}, {3.0, absent}},
                                            {"P1", "13", "0", "0", "F", "", {"Y"}, {absent, absent}},
                                            {"P1", "14", "0", "0", "M", "", {"N"}, {absent, absent}},
                                            {"FAMILY2", "PERSON21", "0", "0", "M", "", {"Y"}}}});
  cfg.snps_typed_number = 1;
  cfg.snps_typed_designator = "Y";
  for (int32_t i = 1; i <= cfg.people; ++i)
    sd.person(i).typed_at_snps = sd.person(i).phenotype(1) == cfg.snps_typed_designator ? 1 : 0;
  cfg.quantitative_traits = 2;
  sd.quantitative_trait.allocate(2);
  sd.quantitative_trait(1).variable = 2;
  sd.quantitative_trait(2).variable = 1;
}

// One listed person: "(1X,A8,5X,A8)".
std::string listed(const std::string& pedigree, const std::string& name) {
  return " " + (pedigree + "        ").substr(0, 8) + "     " + (name + "        ").substr(0, 8) + "\n";
}

std::vector<int32_t> typed_flags() {
  std::vector<int32_t> flags;
  for (int32_t i = 1; i <= cfg.people; ++i) flags.push_back(sd.person(i).typed_at_snps);
  return flags;
}

}  // namespace

TEST(MissingPhenotypeFilter, ListsTypedPersonsWithoutAnyTraitValue) {
  testing_support::RunFiles run("missing_phenotype_filter");
  typed_by_factor();
  int32_t count = 4;  // persons excluded by an earlier filter
  filter_on_missing_phenotypes(count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(typed_flags(), (std::vector<int32_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(run.output(), heading + listed("P1", "13") + listed("FAMILY2", "PERSON21"));

  // A second call writes its heading again at its own first exclusion; one that excludes
  // nobody writes nothing.
  sd.person(2).variable_value(1) = absent;
  filter_on_missing_phenotypes(count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(typed_flags(), (std::vector<int32_t>{1, 0, 0, 0, 0}));
  const std::string after_two = heading + listed("P1", "13") + listed("FAMILY2", "PERSON21") + heading + listed("P1", "12");
  EXPECT_EQ(run.output(), after_two);
  filter_on_missing_phenotypes(count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(run.output(), after_two);
  reset_constants();
  reset_shared_data();
}

// Without traits nobody has a trait value: every typed person goes, which is why the host calls
// the filter only for options that analyse traits.
TEST(MissingPhenotypeFilter, WithoutTraitsEveryTypedPersonIsExcluded) {
  testing_support::RunFiles run("missing_phenotype_filter_no_traits");
  typed_by_factor();
  cfg.quantitative_traits = 0;
  int32_t count = 0;
  filter_on_missing_phenotypes(count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(typed_flags(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  reset_constants();
  reset_shared_data();
}
