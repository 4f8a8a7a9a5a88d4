#include "support/affection_check.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {

bool someone_affected() {
  if (cfg.all_affected != 0 || cfg.affected_number < 1) return true;
  const FixedText<10>& first = cfg.affected_designator(1);
  const FixedText<10>& second = cfg.affected_designator(2);
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const FixedText<10>& status = sd.person(p).phenotype(cfg.affected_number);
    if (status == first || status == second) return true;
  }
  const std::string designators =
      first == second ? msg::cat("THE AFFECTED DESIGNATOR ", first.trim(), " MATCHES NOBODY")
                      : msg::cat("THE AFFECTED DESIGNATORS ", first.trim(), " AND ", second.trim(), " MATCH NOBODY");
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "NO PERSON IS AFFECTED: ", designators),
              msg::cat(" AT THE AFFECTED LOCUS OR FACTOR ", sd.locus(cfg.affected_number).name.trim(), "."),
              msg::terminated});
  return false;
}

}  // namespace parlix::analysis_support
