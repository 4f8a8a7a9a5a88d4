/*
 * Sends the caller's lines to the message writer under the Notice route.
 */
#include "support/notice.h"

#include "host/core/messages.h"

namespace parlix::analysis_support {

void notice(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Notice, lines);
}

}  // namespace parlix::analysis_support
