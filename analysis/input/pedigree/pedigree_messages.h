// The messages of the pedigree reader's data errors: whole lines written to the output file only
// (never to the terminal), numbers right-aligned in their columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parlix::data_readers {

// The number right-aligned in `width` columns (asterisks when it does not fit).
std::string number_in(int64_t value, int width);

// Writes the lines after a blank line to the output file and sets error = 1.
void write_data_error(const std::vector<std::string>& lines, int32_t& error);

}  // namespace parlix::data_readers
