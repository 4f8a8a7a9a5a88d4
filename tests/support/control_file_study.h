// A test case on a study read from a control file of a data folder through the driver's own
// steps: the case runs in that folder with its output and summary files open, and the
// configuration, the shared data and the scoring engine are reset when it ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/control_file.h"
#include "run_files.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

class ControlFileStudy : public ::testing::Test {
 protected:
  explicit ControlFileStudy(std::string folder) : folder_(std::move(folder)) {}
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    run_.reset();
    std::filesystem::current_path(home_);
    reset_constants();
    reset_shared_data();
  }

  // Reads the study of CONTROL.ctl (verbose off); fails the case when the reading fails.
  void read(const std::string& control) {
    reset_constants();
    reset_shared_data();
    run_.reset();  // the files of an earlier read are closed before this read's are opened
    run_ = std::make_unique<RunFiles>(std::filesystem::path(folder_).filename().string() + "_" + control);
    cfg.control_file = control + ".ctl";
    input_data::ControlFileReport report;
    ASSERT_EQ(input_data::read_control_file(report), 0);
    cfg.verbose = 0;
    ASSERT_TRUE(driver::read_study(report)) << run_->output();
  }

  std::string output() const { return run_->output(); }
  std::string summary() const { return run_->summary(); }

 private:
  std::string folder_;
  std::filesystem::path home_;
  std::unique_ptr<RunFiles> run_;
};

}  // namespace parlix::testing_support
