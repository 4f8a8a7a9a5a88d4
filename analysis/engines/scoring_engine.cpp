/*
 * Resets the shared engine state by assigning a freshly constructed one.
 */
#include "engines/scoring_engine.h"

namespace parlix::scoring_engine {

void reset_scoring_engine() { se = ScoringEngineState{}; }

}  // namespace parlix::scoring_engine
