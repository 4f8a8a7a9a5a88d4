// Shared set-up of the definition-file reader tests: a fresh configuration and shared data, the
// output file on unit 50 collecting the messages, and small input files in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

inline std::string data_path(const std::string& name) { return std::string(PARLIX_TEST_DATA) + "/" + name; }

class DefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    prefix_ = ::testing::TempDir() + info->test_suite_name() + "_" + info->name() + "_";
    files_ = std::make_unique<RunFiles>(std::string(info->test_suite_name()) + "_" + info->name());
    cfg.verbose = 0;
  }
  void TearDown() override {
    files_.reset();
    io::close_all();
    for (const std::string& f : inputs_) std::remove(f.c_str());
    reset_constants();
    reset_shared_data();
  }

  // Writes a scratch input file and returns its path.
  std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = prefix_ + name;
    std::ofstream(path) << content;
    inputs_.push_back(path);
    return path;
  }
  // A path for a file the test writes through a unit.
  std::string scratch_path(const std::string& name) {
    inputs_.push_back(prefix_ + name);
    return prefix_ + name;
  }

  // Everything written to the output file so far.
  std::string output() { return files_->output(); }

 private:
  std::string prefix_;
  std::unique_ptr<RunFiles> files_;
  std::vector<std::string> inputs_;
};

}  // namespace parlix::testing_support
