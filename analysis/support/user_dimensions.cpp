/*
 * Asks the user's hook for its parameter count and turns one out of bounds into an error message
 * and a stopped run.
 */
#include "support/user_dimensions.h"

#include "engines/user_hooks.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/messages.h"

namespace parlix::analysis_support {

int32_t declared_user_parameters() {
  int32_t parameters = 0;
  user_hooks::user_set_dimensions(parameters);
  if (parameters >= 0 && parameters <= most_user_parameters) return parameters;
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "USER_SET_DIMENSIONS DECLARED ", msg::int_text(parameters), " PARAMETERS:"),
              msg::cat(" A USER MODEL MAY DECLARE 0 TO ", msg::int_text(most_user_parameters), "."),
              msg::terminated});
  sd.run_status.stop_program = 1;
  // No accepted count is negative, so -1 stays distinct from a model that declares 0 parameters.
  return -1;
}

}  // namespace parlix::analysis_support
