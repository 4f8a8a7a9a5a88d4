#include "structures.h"

namespace parlix {

void reset_shared_data() { sd = SharedData{}; }

}  // namespace parlix
