// The fixture of the tests that read binary SNP files with the reader: files of the test's own, the
// output file on a temporary unit, the read's statuses and stream, and what each read wrote.
// Include by relative path: #include "../support/snp_file_read.h".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/snp_binary_reader.h"
#include "probability/rng_draws.h"
#include "run_files.h"

// This fixture sets up the configuration record itself.
#define cfg configuration_record

namespace parlix::testing_support {

struct SnpFileReadTest : ::testing::Test {
  // Test cases run in parallel processes: each has files of its own.
  std::string dir = ::testing::TempDir();
  std::string stem = dir + "snp_reader_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string data_path = stem + ".bed";
  std::string phase_path = stem + ".phase";
  int32_t data_status = 99;
  int32_t phase_status = 99;
  std::unique_ptr<RunFiles> files;
  // The stream the fill-ins draw from and what the last read returned for a later pass.
  rng_draws::WichmannHill stream{12345, 23456, 7890};
  data_readers::SnpReplay replay;

  void SetUp() override {
    reset_constants();
    reset_shared_data();
    files = std::make_unique<RunFiles>("snp_reader");
    cfg.verbose = 0;
    cfg.snp_data_file = data_path;
    std::remove(data_path.c_str());
    std::remove(phase_path.c_str());
  }
  void TearDown() override {
    io::close(snp_data_unit);
    io::close(snp_phase_unit);
    files.reset();
    std::remove(data_path.c_str());
    std::remove(phase_path.c_str());
    reset_constants();
    reset_shared_data();
  }
  void read(int32_t fill = 0, int32_t delete_flag = 0) {
    replay = data_readers::read_snp_binary_data(stream, fill, delete_flag, data_status, phase_status);
  }
  // The output file so far; the next read starts after it.
  std::string output() {
    std::string all = files->output();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

 private:
  std::size_t seen_ = 0;
};

}  // namespace parlix::testing_support
