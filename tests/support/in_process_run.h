// A test fixture that runs a control file through the driver in this process, in a scratch copy
// of fixture files, so that the case can read the state the run left (cfg, sd, the scoring
// engine); the folder is removed and the state reset after each case.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/run.h"
#include "finite_output.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

class InProcessRun : public ::testing::Test {
 protected:
  explicit InProcessRun(std::filesystem::path folder) : dir_(std::move(folder)) {}
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
    reset_run_state();
  }
  // Clears the state a run leaves, for the next run or case.
  static void reset_run_state() {
    reset_constants();
    reset_shared_data();
  }
  // Writes `text` as the control file `name` in the scratch folder and runs it from there; a run
  // that ends with 0 must not have written a number that is not finite (finite_output.h).
  int run_control_text(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    const FolderListing before(dir_);
    std::filesystem::current_path(dir_);
    const int status = driver::run(name);
    if (status == 0) before.expect_finite_numbers_written("");
    return status;
  }
  std::filesystem::path home_ = std::filesystem::current_path();
  std::filesystem::path dir_;
};

}  // namespace parlix::testing_support
