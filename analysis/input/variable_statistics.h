// The quantitative-variable block of the pedigree reader: the transformations of the control
// file, then the descriptive statistics of every variable, overall and on request by sex.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Does nothing when cfg.variables is 0. Otherwise: with echo > 1 the heading of the descriptive
// statistics; transform_variables (a failure sets error to 1 and the block goes on);
// cfg.stats_by_sex becomes 1 when it was not 0 and echo > 1, else 0; then tools::stats over every
// variable's values (each person weighted by its pedigree's copies) fills the variable's
// kurtosis .. present, and scale = standard_deviation. With echo > 1 the statistics table is
// printed, and with stats_by_sex also a table restricted to the females and one restricted to the
// males, whose missing counts take only the persons of that sex. Output file only.
void describe_variables(int32_t& error);

}  // namespace parlix::data_readers
