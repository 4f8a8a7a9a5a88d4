// Shared set-up of the definition-file reader tests: a fresh configuration and shared data, an
// output file on unit 50 that collects the messages, and small input files in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::testing_support {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string data_path(const std::string& name) { return std::string(PARLIX_TEST_DATA) + "/" + name; }

class DefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    prefix_ = ::testing::TempDir() + info->test_suite_name() + "_" + info->name() + "_";
    out_path_ = prefix_ + "run.out";
    ASSERT_EQ(io::open(output_unit, out_path_, io::Status::Replace), 0);
    cfg.output_file_open = 1;
    cfg.verbose = 0;
  }
  void TearDown() override {
    io::close_all();
    for (const std::string& f : files_) std::remove(f.c_str());
    std::remove(out_path_.c_str());
    reset_constants();
    reset_shared_data();
  }

  // Writes a scratch input file and returns its path.
  std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = prefix_ + name;
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }
  // A path for a file the test writes through a unit.
  std::string scratch_path(const std::string& name) {
    files_.push_back(prefix_ + name);
    return prefix_ + name;
  }

  // Everything written to the output file so far.
  std::string output() {
    io::flush(output_unit);
    return slurp(out_path_);
  }

 private:
  std::string prefix_;
  std::string out_path_;
  std::vector<std::string> files_;
};

}  // namespace parlix::testing_support
