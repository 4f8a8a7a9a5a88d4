// Shared set-up of the pedigree reader tests: a fresh configuration and shared data, the run's
// output file, a temporary folder for generated pedigree files, and the fixtures' folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace pedigree_test {

inline std::string fixture(const std::string& name) { return std::string(PARLIX_TEST_DATA) + "/pedigree/" + name; }

using parlix::testing_support::slurp;

// Replaces every "{file}" of an expected text by the pedigree file's name.
inline std::string with_file(std::string text, const std::string& file) {
  for (std::size_t at = text.find("{file}"); at != std::string::npos; at = text.find("{file}", at + file.size()))
    text.replace(at, 6, file);
  return text;
}

class PedigreeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("pedigree_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    reset();
  }
  void TearDown() override {
    close_units();
    run_.reset();
    std::filesystem::remove_all(dir_);
    parlix::reset_constants();
    parlix::reset_shared_data();
  }
  // Fresh configuration, shared data and output file; the person line of most fixtures: one
  // locus, one factor and one quantitative variable.
  void reset() {
    close_units();
    run_.reset();
    parlix::reset_constants();
    parlix::reset_shared_data();
    run_ = std::make_unique<parlix::testing_support::RunFiles>("pedigree");
    parlix::cfg.verbose = 0;
    parlix::cfg.loci = 1;
    parlix::cfg.phenotypes = 2;
    parlix::cfg.variables = 1;
  }
  static void close_units() {
    for (int unit : {parlix::pedigree_unit, parlix::pedigree_scratch_unit, parlix::continuation_scratch_unit,
                     parlix::new_ped_unit})
      parlix::io::close(unit);
  }
  // Everything written to the output file so far.
  std::string output() const { return run_->output(); }
  std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path dir_;
  std::unique_ptr<parlix::testing_support::RunFiles> run_;
};

}  // namespace pedigree_test
