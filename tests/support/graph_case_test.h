// The fixture of the tests on the descent-graph case studies (descent_graph_cases.h): the output
// file open for the messages, the case table read, a fresh configuration and shared data for
// every study, and everything reset after the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "descent_graph_cases.h"
#include "host/core/configuration_record.h"
#include "run_files.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

struct GraphCaseTest : ::testing::Test {
  std::unique_ptr<RunFiles> run;
  std::vector<GraphCase> cases = read_graph_cases(descent_graph_data + "cases.txt");
  void SetUp() override {
    fresh_configuration();
    run = std::make_unique<RunFiles>("graph_case");
  }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
  // The study of a case (see build_graph_case).
  void build(const GraphCase& c, Stage stage = Stage::Ordered) {
    fresh_configuration();
    build_graph_case(c, stage, ::testing::TempDir() + "graph_case_" + std::to_string(::getpid()) + ".map");
  }
};

}  // namespace parlix::testing_support
