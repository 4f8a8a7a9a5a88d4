// The check, before an analysis of affected persons, that the affection designators match
// somebody: otherwise the analysis would run on nobody and report empty statistics.
#pragma once

namespace parlix::analysis_support {

// True when everyone is affected (`all_affected`) or some person's text at the affected locus or
// factor equals one of the two `affected_designator` entries. Otherwise writes the error naming the
// designators and the locus or factor, with the termination line, and returns false.
[[nodiscard]] bool someone_affected();

}  // namespace parlix::analysis_support
