// The variable file: the older way of declaring the quantitative variables, one line per
// variable with its name and optional lower and upper bounds.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Reads cfg.variable_file on unit 15 (through a cleaned scratch copy when
// cfg.standard_data_checking is set), list-directed when cfg.list_directed_read(5) is non-zero,
// else with cfg.var_format. Counts the lines up to the first blank name or the end of the file,
// creates sd.variable(1..cfg.variables) and fills each record's names and bounds: a blank bound,
// or one equal to cfg.missing_quantitative_value, is no bound (minus or plus the largest double,
// blank text); a given bound is written back into its text with "(F8.0)", "(F8.3)", "(F8.5)" or
// "(E8.1)" by magnitude. With standard data checking and at least two variables the names go
// through unique_variable_names. error = 1 on any failure; every message but the missing-file
// one goes to the output file only, and the deprecation warning is always written there.
void read_variable_data(int32_t& error);

}  // namespace parlix::data_readers
