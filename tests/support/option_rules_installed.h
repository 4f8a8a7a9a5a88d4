// Included by a test program whose cases depend on the option rules (new files, reader branches,
// the options the control file accepts): installs the rules of the driver's option table before
// the first case, as a run has them. The common test main does not, so that a program linking
// its own replacement of a library routine does not pull every option in through the table.
#pragma once

#include <gtest/gtest.h>

#include "driver/option_table.h"

namespace parlix::testing_support {

struct OptionRulesInstalled : ::testing::Environment {
  void SetUp() override { driver::install_option_rules(); }
};

inline ::testing::Environment* const option_rules_installed =
    ::testing::AddGlobalTestEnvironment(new OptionRulesInstalled);

}  // namespace parlix::testing_support
