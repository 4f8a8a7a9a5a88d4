#include "constants.h"

namespace parlix {

void reset_constants() { cfg = Constants{}; }

}  // namespace parlix
