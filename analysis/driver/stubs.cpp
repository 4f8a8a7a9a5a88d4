#include "driver/stubs.h"

#include <string>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/messages.h"

namespace parlix {
namespace {

void not_available(std::string_view name) {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** " + std::string(name) + " IS NOT AVAILABLE IN THIS BUILD.", msg::terminated});
  cfg.stop_program = 1;
}

void not_available(std::string_view name, int32_t& error) {
  not_available(name);
  error = 1;
}

}  // namespace

namespace input_data {
void convert_data_files(int32_t& error) { not_available("CONVERT_DATA_FILES", error); }
}  // namespace input_data

namespace qtl_scan_option {
void test_qtl_association() { not_available("TEST_QTL_ASSOCIATION"); }
}
namespace trim_families_option {
void reduce_pedigrees() { not_available("REDUCE_PEDIGREES"); }
}
namespace contingency_option {
void cases_and_controls() { not_available("CASES_AND_CONTROLS"); }
}
namespace npl_option {
void assess_marker_sharing() { not_available("ASSESS_MARKER_SHARING"); }
}
namespace hwe_ld_option {
void genetic_equilibrium() { not_available("GENETIC_EQUILIBRIUM"); }
}
namespace transmission_test_option {
void tdt() { not_available("TDT"); }
}

}  // namespace parlix
