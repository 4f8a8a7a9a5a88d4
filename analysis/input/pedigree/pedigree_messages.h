// The messages of the pedigree reader's data errors: whole lines written to the output file only
// (never to the terminal), numbers right-aligned in their columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/pedigree/pedigree_lines.h"

namespace parlix::data_readers {

// The number right-aligned in `width` columns (asterisks when it does not fit).
std::string number_in(int64_t value, int width);

// Writes the lines after a blank line to the output file and sets error = 1.
void write_data_error(const std::vector<std::string>& lines, int32_t& error);

// " IN LINE n OF THE PEDIGREE FILE file": where a message's line stands.
std::string file_line_text(int64_t line);

// The error about field `what` of line `line` of the pedigree file, whose text would not be read
// as written: the line, the field, its columns (column-formatted) and its text as written.
void write_field_error(int64_t line, const std::string& what, const FieldFault& fault, int32_t& error);

// A warning on the terminal (whatever VERBOSE says) and in the output file.
void write_reading_warning(const std::vector<std::string>& lines);

// The unit in which the width of a field that holds `text` is said: fields hold bytes, which are
// the characters of an ASCII text, while a letter beyond ASCII (UTF-8) takes 2 to 4 of them.
// "CHARACTERS" for an ASCII text, "BYTES" for any other.
std::string_view width_unit(std::string_view text);

}  // namespace parlix::data_readers
