/*
 * Carries out the analysis option in cfg.option through its table row; refusals and failures are
 * reported in sd.run_status, not returned.
 */
#include "driver/dispatch.h"

#include <string>

#include "driver/option_table.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/messages.h"

namespace parlix::driver {

void option_not_available(std::string_view what) {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** ANALYSIS OPTION " + std::string(what) + " IS NOT AVAILABLE.", msg::terminated});
  sd.run_status.stop_program = 1;
}

void dispatch_option(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps) {
  const OptionRow* row = find_option_row(cfg.option);
  // Option 5, for example, has a row but a null entry, so it is refused just like a number without
  // a row.
  if (row == nullptr || row->entry == nullptr) return option_not_available(msg::int_text(cfg.option));
  if (row->before != nullptr && !row->before()) return;
  row->entry(stream, snps);
  if (row->after != nullptr) row->after();
}

}  // namespace parlix::driver
