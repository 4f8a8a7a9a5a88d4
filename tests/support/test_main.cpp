// Entry of every test program. A program holds the cases of many test sources; `--source NAME`
// runs only the cases defined in NAME.cpp (the CTest test of that source). Each test process gets a
// temporary folder of its own inside the folder it is given, so tests that ctest runs in parallel
// never share a file name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The gtest filter naming every case defined in the source file NAME.cpp; empty when there is none.
std::string source_filter(const std::string& name) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::string filter;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(j);
      if (std::filesystem::path(info.file()).stem() != name) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + "." + info.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string source;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
      source = argv[++i];
    } else {
      std::fprintf(stderr, "unknown argument: %s\nusage: %s [gtest flags] [--source NAME]\n", argv[i], argv[0]);
      return 2;
    }
  }
  if (!source.empty()) {
    if (GTEST_FLAG_GET(filter) != "*") {
      std::fprintf(stderr, "give either --source or a gtest filter, not both\n");
      return 2;
    }
    const std::string filter = source_filter(source);
    if (filter.empty()) {
      std::fprintf(stderr, "no test case is defined in %s.cpp\n", source.c_str());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }

  const char* base = std::getenv("TEST_TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/process_" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  ::setenv("TEST_TMPDIR", dir.c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return rc;
}
