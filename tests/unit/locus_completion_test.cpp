#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "input/locus_completion.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "input/pedigree/phenotype_summary.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::data_readers;

namespace {

using Columns = std::vector<std::pair<int, int>>;

using testing_support::Column;
using testing_support::Person;
using testing_support::RunFiles;
using testing_support::declare_phenotype;
using testing_support::genotype_columns;
using testing_support::genotype_of;

// Males 11, 12, ... of pedigree P1, each with the given texts at the loci.
std::vector<Person> people_with(const std::vector<std::vector<std::string>>& texts) {
  std::vector<Person> people;
  for (std::size_t j = 0; j < texts.size(); ++j)
    people.push_back({"P1", std::to_string(11 + j), "0", "0", "M", "", texts[j]});
  return people;
}

// Locus k named LOCUSk, short name Lk.
Column locus(int k, const std::vector<std::string>& alleles = {}, const std::string& type = "A") {
  return {"LOCUS" + std::to_string(k), type, alleles, "L" + std::to_string(k)};
}
std::vector<Column> loci(int n) {
  std::vector<Column> all;
  for (int k = 1; k <= n; ++k) all.push_back(locus(k));
  return all;
}

// A fresh configuration (with `populations`) and the persons with the loci, every column
// summarised.
void start(const std::vector<Column>& loci, const std::vector<Person>& persons,
           const std::vector<testing_support::Pedigree>& pedigrees = {}, int32_t populations = 1) {
  testing_support::fresh_configuration();
  cfg.populations = populations;
  testing_support::build_study({.loci = loci, .persons = persons, .pedigrees = pedigrees});
  for (int32_t i = 1; i <= cfg.loci; ++i) summarise_phenotype_column(i);
}

std::vector<std::string> allele_names(int32_t i) {
  std::vector<std::string> names;
  for (int32_t a = 1; a <= sd.locus(i).allele_name.size(1); ++a) names.push_back(sd.locus(i).allele_name(a).str());
  return names;
}

std::vector<std::string> summary_values(int32_t i) {
  std::vector<std::string> values;
  for (int32_t b = 1; b <= sd.phenotype_summary(i).distinct_values; ++b)
    values.push_back(sd.phenotype_summary(i).value(b).str());
  return values;
}

}  // namespace

TEST(AlleleCompletion, AllelesDerivedFromTheTexts) {
  // Locus 1: no alleles, texts 1/2, 2/10, /3. Locus 2: no alleles, 1/1 and 1/2. Locus 3: declared
  // SNP. Locus 4: declared, not a SNP. Locus 5: no alleles, every text blank.
  start({locus(1), locus(2), locus(3, {"X", "Y"}), locus(4, {"A", "B"}), locus(5)},
        people_with({{"1/2", "1/1", "X/Y", "A/B", ""}, {"2/10", "1/2", "", "", ""}, {"/3", "", "", "", ""}}), {}, 2);
  sd.locus(3).snp = 1;
  // Arrays that arrive empty are too small to hold the derived alleles and are replaced.
  sd.locus(2).allele_name.allocate(0);
  sd.locus(2).frequency.allocate(0, 2);
  RunFiles out("derived_alleles");
  int32_t error = -1;
  get_alleles_from_phenotypes(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(out.output(), "");

  const locus_type& l1 = sd.locus(1);
  EXPECT_EQ(l1.alleles, 4);
  EXPECT_EQ(allele_names(1), (std::vector<std::string>{"1", "10", "2", "3"}));
  EXPECT_EQ(l1.codominant, 1);
  EXPECT_EQ(l1.snp, 0);
  ASSERT_EQ(l1.frequency_text.size(1), 5);
  ASSERT_EQ(l1.frequency_text.size(2), 2);
  EXPECT_EQ(l1.frequency.size(1), 5);
  for (const FixedText<16>& t : l1.frequency_text) EXPECT_TRUE(t.is_blank());
  ASSERT_EQ(l1.frequency_unknown.size(1), 2);
  EXPECT_TRUE(l1.frequency_unknown(1) && l1.frequency_unknown(2));
  EXPECT_EQ(l1.common_allele.size(1), 2);
  EXPECT_FALSE(l1.prior_count.allocated());

  EXPECT_EQ(allele_names(2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(sd.locus(2).frequency.size(1), 3);
  EXPECT_EQ(sd.locus(2).snp, 1);
  EXPECT_EQ(sd.locus(3).alleles, 2);  // declared loci are left as they are
  EXPECT_FALSE(sd.locus(3).frequency.allocated());
  EXPECT_EQ(sd.locus(4).snp, 0);

  const locus_type& l5 = sd.locus(5);
  EXPECT_EQ(l5.alleles, 0);
  EXPECT_EQ(allele_names(5), std::vector<std::string>{"NA"});
  EXPECT_EQ(l5.snp, 1);
  EXPECT_EQ(l5.codominant, 1);
  for (int32_t p = 1; p <= 2; ++p) {
    EXPECT_EQ(l5.frequency(1, p), 1.0);
    EXPECT_TRUE(l5.frequency_text(1, p) == "1.0");
    EXPECT_FALSE(l5.frequency_unknown(p));
    EXPECT_EQ(l5.prior_count(1, p), 1.0);
  }
  EXPECT_EQ(l5.prior_count.size(1), 1);
  // SNP loci: locus 2 and the dummy locus 5 derived, locus 3 declared.
  EXPECT_EQ(cfg.standard_snps, 3);
}

TEST(AlleleCompletion, SeparatorErrorIsReportedAndTheNextLociAreCompleted) {
  struct Case {
    std::string second_separator;
    std::string separator_line;
  };
  const std::vector<Case> cases = {
      {"-", " THE CURRENT ALLELE SEPARATORS ARE / AND -"},
      {"/", " THE CURRENT ALLELE SEPARATOR IS /"},
  };
  for (const Case& c : cases) {
    start(loci(2), people_with({{"1/2", "3/4"}, {"1/2|1", "4/5"}, {"1/2/1", ""}}));
    cfg.allele_separator(2) = c.second_separator;
    RunFiles out("separator_error");
    int32_t error = -1;
    get_alleles_from_phenotypes(error);
    EXPECT_EQ(error, 1);
    // One report for the locus: the first bad text in sorted order.
    EXPECT_EQ(out.output(),
              "\n *** ERROR *** THE UNRECOGNIZABLE GENOTYPE 1/2/1\n APPEARS AT LOCUS L1 IN THE PEDIGREE FILE.\n\n" +
                  c.separator_line + "\n THE ORDERED ALLELE SEPARATOR IS |\n");
    const locus_type& l1 = sd.locus(1);
    EXPECT_EQ(l1.alleles, 0);
    EXPECT_EQ(l1.codominant, 0);
    EXPECT_EQ(l1.snp, 0);
    EXPECT_FALSE(l1.allele_name.allocated());
    EXPECT_EQ(allele_names(2), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(cfg.standard_snps, 0);
  }
}

TEST(AlleleCompletion, DerivedLocusTextsAreRewrittenSoOneGenotypeHasOneText) {
  // Pedigree P2 is present in 2 copies. Every spelling of the genotypes 1/2 and /2 ends as one text.
  const std::vector<Person> people = {
      {"P1", "1", "0", "0", "M", "", {"2/1"}}, {"P1", "2", "0", "0", "M", "", {"2/"}},
      {"P1", "3", "0", "0", "M", "", {"/2"}},  {"P2", "4", "0", "0", "M", "", {"1-2"}},
      {"P2", "5", "0", "0", "M", "", {"2|1"}}, {"P2", "6", "0", "0", "M", "", {"-"}},
  };
  start(loci(1), people, {{"P1"}, {"P2", 2}});
  RunFiles out("rewrite");
  int32_t error = -1;
  get_alleles_from_phenotypes(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(out.output(), "");

  const std::vector<std::string> texts = {"1/2", "/2", "/2", "1/2", "2|1", "/"};
  for (int32_t j = 1; j <= 6; ++j) EXPECT_EQ(sd.person(j).phenotype(1).str(), texts[static_cast<std::size_t>(j - 1)]);
  const phenotype_summary_type& summary = sd.phenotype_summary(1);
  EXPECT_EQ(summary_values(1), (std::vector<std::string>{"/", "/2", "1/2", "2|1"}));
  EXPECT_EQ(summary.tally(1), 2);
  EXPECT_EQ(summary.tally(2), 2);
  EXPECT_EQ(summary.tally(3), 3);
  EXPECT_EQ(summary.tally(4), 2);
  EXPECT_TRUE(summary.modal_value == "1/2");
  const std::vector<int32_t> codes = {3, 2, 2, 3, 4, 1};
  for (int32_t j = 1; j <= 6; ++j) EXPECT_EQ(sd.person(j).phenotype_code(1), codes[static_cast<std::size_t>(j - 1)]);

  // One added phenotype for /2, and both of its spellings decode through it.
  expand_phenotype_list();
  ASSERT_EQ(sd.locus(1).phenotypes, 1);
  EXPECT_TRUE(sd.locus(1).phenotype_name(1) == "/2");
  set_genotype();
  EXPECT_EQ(genotype_of(2, 1), std::make_pair(-1, -3));
  EXPECT_EQ(genotype_of(3, 1), std::make_pair(-1, -3));
  EXPECT_EQ(genotype_of(1, 1), std::make_pair(1, 2));
  EXPECT_EQ(genotype_of(5, 1), std::make_pair(2, -1));
  EXPECT_EQ(genotype_of(6, 1), std::make_pair(0, 0));
}

TEST(PhenotypeExpansion, PartlyMissingGenotypesBecomePhenotypes) {
  // Alleles A, B, C; a declared phenotype ANY holds columns 1 and 2.
  start({locus(1, {"A", "B", "C"})}, people_with({{"/B"}, {"A/B"}, {"B|"}, {"|B"}, {""}, {"/"}, {"|"}, {"ANY"}}));
  declare_phenotype(1, "ANY", {{1, 2}, {1, 1}});
  expand_phenotype_list();
  const locus_type& locus = sd.locus(1);
  ASSERT_EQ(locus.phenotypes, 4);
  // Added in the order of the column's sorted texts: /B, B|, |B.
  const std::vector<std::string> names = {"ANY", "/B", "B|", "|B"};
  const std::vector<std::pair<int, int>> ranges = {{1, 2}, {3, 7}, {8, 10}, {11, 13}};
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(locus.phenotype_name(k).str(), names[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(std::make_pair(locus.first_genotype(k), locus.last_genotype(k)),
              ranges[static_cast<std::size_t>(k - 1)]);
  }
  ASSERT_EQ(locus.genotype_allele.size(2), 13);
  const Columns expected = {{1, 2}, {1, 1},                                  // ANY, unchanged
                            {1, 2}, {2, 2}, {3, 2}, {2, 1}, {2, 3},          // /B
                            {2, 1}, {2, 2}, {2, 3},                          // B|
                            {1, 2}, {2, 2}, {3, 2}};                         // |B
  EXPECT_EQ(genotype_columns(1, 1, 13), expected);

  set_genotype();
  EXPECT_EQ(genotype_of(1, 1), std::make_pair(-3, -7));
  EXPECT_EQ(genotype_of(3, 1), std::make_pair(-8, -10));
  EXPECT_EQ(genotype_of(4, 1), std::make_pair(-11, -13));
  EXPECT_EQ(genotype_of(6, 1), std::make_pair(0, 0));  // a separator alone is missing
  EXPECT_EQ(genotype_of(7, 1), std::make_pair(0, 0));
}

TEST(PhenotypeExpansion, XLinkedRangesLeadWithHomozygotes) {
  start({locus(1, {"A", "B", "C"}, "X")}, people_with({{"/B"}, {"B|"}, {"|B"}, {"ANY"}}));
  declare_phenotype(1, "ANY", {{1, 2}, {1, 1}});
  expand_phenotype_list();
  const Columns expected = {{1, 1}, {1, 2},                                  // ANY, declared, reordered too
                            {2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3},          // /B
                            {2, 2}, {2, 1}, {2, 3},                          // B|
                            {2, 2}, {1, 2}, {3, 2}};                         // |B
  EXPECT_EQ(genotype_columns(1, 1, 13), expected);

  // A male with /B is cut to the single genotype (2, 2).
  set_genotype();
  RunFiles out("x_linked_expansion");
  int32_t error = -1;
  check_x_linked_male_genotypes(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(genotype_of(1, 1), std::make_pair(-3, -3));
  EXPECT_EQ(out.output(), "");
}

TEST(PhenotypeExpansion, LocusWithoutPartlyMissingTextsIsUnchanged) {
  for (const std::string chromosome_type : {"A", "X"}) {
    // A is unknown here, so A| and A/Q are no genotypes.
    start({locus(1, {"B", "C"}, chromosome_type)}, people_with({{"A/B"}, {""}, {"/"}, {"A|"}, {"ANY"}, {"A/Q"}}));
    declare_phenotype(1, "ANY", {{1, 2}, {1, 1}});
    expand_phenotype_list();
    EXPECT_EQ(sd.locus(1).phenotypes, 1) << chromosome_type;
    EXPECT_EQ(genotype_columns(1, 1, 2), (Columns{{1, 2}, {1, 1}})) << chromosome_type;
    EXPECT_EQ(sd.locus(1).genotype_allele.size(2), 2);
  }
}

TEST(PhenotypeSummary, TalliesCodesAndModalValue) {
  // P2 has 0 copies: its persons get codes but add nothing to the tallies.
  const std::vector<Person> people = {
      {"P1", "1", "0", "0", "M", "", {"B", ""}}, {"P1", "2", "0", "0", "M", "", {"A", ""}},
      {"P1", "3", "0", "0", "M", "", {"", ""}},  {"P2", "4", "0", "0", "M", "", {"C", "Z"}},
      {"P2", "5", "0", "0", "M", "", {"C", "Z"}},
  };
  start(loci(2), people, {{"P1"}, {"P2", 0}});
  for (int32_t i = 1; i <= 2; ++i) summarise_phenotype_column(i);
  EXPECT_EQ(summary_values(1), (std::vector<std::string>{"", "A", "B", "C"}));
  const phenotype_summary_type& s1 = sd.phenotype_summary(1);
  EXPECT_EQ((std::vector<int32_t>{s1.tally(1), s1.tally(2), s1.tally(3), s1.tally(4)}),
            (std::vector<int32_t>{1, 1, 1, 0}));
  EXPECT_TRUE(s1.modal_value == "A");  // a tie goes to the text that sorts first
  const std::vector<int32_t> codes = {3, 2, 1, 4, 4};
  for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(sd.person(j).phenotype_code(1), codes[static_cast<std::size_t>(j - 1)]);
  // Column 2: the only non-blank text has tally 0, so the modal value is blank.
  EXPECT_EQ(summary_values(2), (std::vector<std::string>{"", "Z"}));
  EXPECT_TRUE(sd.phenotype_summary(2).modal_value.is_blank());
}
