// A test case on a built study: a fresh configuration, the output and summary files open in `run`
// (RunFiles), new files on units of the case's own, and the configuration and shared data reset
// when the case ends; and a random stream on seeds of its own, for routines that take one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "probability/rng_draws.h"
#include "run_files.h"
#include "study_builder.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

class StudyTest : public ::testing::Test {
 protected:
  explicit StudyTest(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    fresh_configuration();
    reopen();
  }
  void TearDown() override {
    for (const auto& [unit, path] : units_) io::close(unit, true);
    run.reset();
    reset_constants();
    reset_shared_data();
  }
  // Fresh output and summary files (the old ones are removed first, so the units stay open).
  void reopen() {
    run.reset();
    run = std::make_unique<RunFiles>(stem_);
  }
  // Opens `unit` on a new temporary file, removed when the case ends.
  void open_unit(int unit) {
    units_[unit] = ::testing::TempDir() + stem_ + "_" + std::to_string(::getpid()) + "_" + std::to_string(unit);
    io::open(unit, units_[unit], io::Status::Replace);
  }
  // Everything written to a unit that open_unit opened.
  std::string written(int unit) {
    io::flush(unit);
    return slurp(units_.at(unit));
  }
  std::unique_ptr<RunFiles> run;

 private:
  std::string stem_;
  std::map<int, std::string> units_;
};

// A Wichmann-Hill stream on three seeds of its own, which its draws advance; s1() .. s3() are
// its seeds as the draws so far left them.
struct SeededStream {
  rng_draws::WichmannHill stream;
  SeededStream(int32_t a, int32_t b, int32_t c) : stream(a, b, c) {}
  int32_t s1() const { return stream.seeds()[0]; }
  int32_t s2() const { return stream.seeds()[1]; }
  int32_t s3() const { return stream.seeds()[2]; }
};

}  // namespace parlix::testing_support
