// The control file: the input bytes are the whole file, read as the driver reads it before the
// output file is open.
#include <cmath>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/input_data/control_file.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::begin_run(false);
  cfg.control_file = fuzzing::write_scratch("run.ctl", data, size);
  input_data::ControlFileReport report;
  if (input_data::read_control_file(report) == 0) {
    fuzzing::require(input_data::option_is_dispatched(cfg.option), "an accepted file names a known option");
    fuzzing::require(!cfg.pedigree_file.is_blank(), "an accepted file names the pedigree file");
    fuzzing::require(std::isfinite(cfg.min_success_rate_per_snp), "success rates are numbers");
  }
  fuzzing::end_run();
  return 0;
}
