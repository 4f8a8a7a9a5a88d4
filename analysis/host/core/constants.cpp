/*
 * Owns the single settings record; a reset assigns in place, so cfg stays bound to it.
 */
#include "configuration_record.h"

namespace parlix {

Constants configuration_record;

constinit const Constants& cfg = configuration_record;

void reset_constants() { configuration_record = Constants{}; }

}  // namespace parlix
