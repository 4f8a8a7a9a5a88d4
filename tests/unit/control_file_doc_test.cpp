// docs/control-file.md is generated from the keyword table; this test fails when the two differ.
// Refresh the file with: PARLIX_UPDATE_DOCS=1 build/debug/tests/parlix_unit_tests --source control_file_doc_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/input_data/keywords.h"

namespace {

const std::string doc_path = std::string(PARLIX_TEST_DATA) + "/../../docs/control-file.md";

}  // namespace

TEST(ControlFileDoc, MatchesTheKeywordTable) {
  const std::string expected = parlix::input_data::keyword_reference_markdown();
  if (const char* update = std::getenv("PARLIX_UPDATE_DOCS"); update != nullptr && std::string(update) == "1") {
    std::ofstream(doc_path, std::ios::binary) << expected;
  }
  std::ifstream in(doc_path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << doc_path;
  std::stringstream actual;
  actual << in.rdbuf();
  EXPECT_EQ(actual.str(), expected) << "docs/control-file.md is out of date; refresh it with "
                                       "PARLIX_UPDATE_DOCS=1 build/debug/tests/parlix_unit_tests --source control_file_doc_test";
}
