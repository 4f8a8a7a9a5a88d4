// The estimates table of the maternal-fetal incompatibility analysis: a number too wide for its
// fixed field (the upper 95% limit exp(2 + 1.96 x 12) = 1.2106e11 of an element that few pairs
// inform) takes an exponent form of the same width, apart from the number before it.
#include "options/maternal_fetal/mfgi_report.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

TEST(MfgiReport, NumbersTooWideForTheirFields) {
  reset_constants();
  build_study({.loci = {{"M", "A", {"1", "2"}}}, .persons = unrelated("F")});
  set_model_loci({1});
  maternal_fetal::Estimates e;
  e.value.allocate(7);  // the seven elements; no frequency is estimated here
  e.value.fill(0.0);
  e.role = {maternal_fetal::ElementRole::estimated, maternal_fetal::ElementRole::estimated};
  e.value(1) = 2.0;
  e.standard_error(1) = 12.0;
  e.iterations = 5;
  e.degrees_of_freedom = 1;
  e.loglikelihood = -100.0;
  e.null_loglikelihood = -101.5;
  e.statistic = 3.0;
  e.pvalue = 0.0833;
  {
    RunFiles files("mfgi_wide");
    maternal_fetal::write_estimates(e);
    const std::string summary = files.summary();
    EXPECT_NE(summary.find("\n MFG_PAR(1)       2.000000       12.000000         7.389056         0.000000"
                           " .12106189909E+12\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find('*'), std::string::npos) << summary;
  }
  reset_constants();
  reset_shared_data();
}
