// The studies of a folder of tests/data/ (peeling/ unless a test names another) read through the
// driver's own steps: a test runs in that folder, reads a fixture's control file, definition and pedigree files, penetrances and allele
// frequencies, with the run's output and summary files on temporary files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/control_file.h"
#include "model/create_summation_sequence.h"
#include "option_rules_installed.h"
#include "run_files.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

class PeelingFixtureStudy : public ::testing::Test {
 protected:
  explicit PeelingFixtureStudy(std::string folder = "peeling") : folder_(std::move(folder)) {}

  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(std::string(PARLIX_TEST_DATA) + "/" + folder_);
  }
  void TearDown() override {
    run_.reset();
    std::filesystem::current_path(home_);
    create_summation_sequence::clean_up_computation();
    reset_constants();
    reset_shared_data();
  }

  // Reads the study of `fixture`.ctl afresh.
  void read_fixture(const std::string& fixture) {
    run_.reset();
    reset_constants();
    reset_shared_data();
    run_ = std::make_unique<RunFiles>(folder_ + "_" + fixture);
    cfg.control_file = fixture + ".ctl";
    input_data::ControlFileReport report;
    ASSERT_EQ(input_data::read_control_file(report), 0);
    cfg.verbose = 0;
    ASSERT_TRUE(driver::read_study(report)) << run_->output();
    ASSERT_TRUE(driver::prepare_genetic_model()) << run_->output();
  }

  std::string output() const { return run_->output(); }
  std::string summary() const { return run_->summary(); }

 private:
  std::string folder_;
  std::filesystem::path home_;
  std::unique_ptr<RunFiles> run_;
};

}  // namespace parlix::testing_support
