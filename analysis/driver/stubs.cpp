/*
 * Reports a step that this build lacks and then returns normally, with both flags set to 1, so
 * ending the run is left to the caller.
 */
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


}  // namespace parlix
