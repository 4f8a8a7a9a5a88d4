// Entry of every test program. A program holds the cases of many test sources; `--source NAME`
// runs only the cases defined in NAME.cpp (the CTest test of that source), narrowed further by a
// --gtest_filter if one is given. Each test process gets a
// temporary folder of its own inside the folder it is given, so tests that ctest runs in parallel
// never share a file name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// True when `text` matches the gtest pattern `pattern` ('*' any run of characters, '?' one).
bool matches(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') return matches(pattern + 1, text) || (*text != '\0' && matches(pattern, text + 1));
  return *text != '\0' && (*pattern == '?' || *pattern == *text) && matches(pattern + 1, text + 1);
}

// True when `name` passes a gtest filter "POSITIVE[-NEGATIVE]", each part a ':'-separated list of patterns.
bool passes(const std::string& filter, const std::string& name) {
  const std::size_t dash = filter.find('-');
  const auto any = [&name](const std::string& list) {
    std::size_t start = 0;
    for (std::size_t end; start <= list.size(); start = end + 1) {
      end = std::min(list.find(':', start), list.size());
      if (matches(list.substr(start, end - start).c_str(), name.c_str())) return true;
    }
    return false;
  };
  const std::string positive = filter.substr(0, dash);
  return (positive.empty() || any(positive)) && (dash == std::string::npos || !any(filter.substr(dash + 1)));
}

// The gtest filter naming every case defined in the source file NAME.cpp that also passes the
// filter given on the command line; empty when there is none.
std::string source_filter(const std::string& name, const std::string& given) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::string filter;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(j);
      const std::string full = std::string(suite.name()) + "." + info.name();
      if (std::filesystem::path(info.file()).stem() != name || !passes(given, full)) continue;
      if (!filter.empty()) filter += ':';
      filter += full;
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
    const std::string filter = source_filter(source, GTEST_FLAG_GET(filter));
    if (filter.empty()) {
      std::fprintf(stderr, "no test case of %s.cpp passes the filter %s\n", source.c_str(),
                   GTEST_FLAG_GET(filter).c_str());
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
