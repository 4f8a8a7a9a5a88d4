// The text table of a phenotype column: a text keeps its code as the table grows past the point
// where it is indexed by hash, and a person's text reads back through its code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/phenotype_texts.h"
#include "host/core/structures.h"

namespace parlix {
namespace {

TEST(PhenotypeTexts, CodesHoldAcrossTheGrowthOfTheTable) {
  phenotype_text_table table;
  std::vector<std::string> texts = {"", "1/1", "1/2", "2/2"};
  for (int a = 2; a <= 41; ++a) texts.push_back(std::to_string(a) + "/" + std::to_string(a + 1));
  // Texts that differ only in their last characters, past the first eight bytes.
  texts.push_back("ABCDEFGH/1");
  texts.push_back("ABCDEFGH/2");
  for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(table.code_of(texts[k]), static_cast<int32_t>(k + 1));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(table.code_of(texts[k]), static_cast<int32_t>(k + 1)) << texts[k];
    EXPECT_TRUE(table(static_cast<int32_t>(k + 1)) == texts[k]);
  }
  EXPECT_EQ(table.size(), static_cast<int32_t>(texts.size()));

  table.assign({FixedText<10>("B"), FixedText<10>("A")});
  EXPECT_EQ(table.code_of("A"), 2);
  EXPECT_EQ(table.code_of("C"), 3);
  EXPECT_EQ(table.size(), 3);
}

TEST(PhenotypeTexts, PersonsShareTheTableOfTheirColumn) {
  reset_shared_data();
  sd.phenotype_summary.allocate(2);
  sd.person.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) sd.person(i).phenotype_code.allocate(2);
  sd.person(1).set_phenotype(1, "1/2");
  sd.person(2).set_phenotype(1, "2/2");
  sd.person(3).set_phenotype(1, "1/2");
  for (int32_t i = 1; i <= 3; ++i) sd.person(i).set_phenotype(2, i == 2 ? "CASE" : "");
  EXPECT_EQ(sd.person(1).phenotype_code(1), sd.person(3).phenotype_code(1));
  EXPECT_EQ(sd.phenotype_summary(1).texts.size(), 2);
  EXPECT_EQ(sd.person(2).phenotype(1).str(), "2/2");
  EXPECT_EQ(sd.person(2).phenotype(2).str(), "CASE");
  EXPECT_TRUE(sd.person(3).phenotype(2).is_blank());
  reset_shared_data();
}

}  // namespace
}  // namespace parlix
