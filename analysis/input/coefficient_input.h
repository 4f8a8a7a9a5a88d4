// Shared by the kinship-coefficient and map-position readers: how their input files are opened
// and how one of their free-format lines is read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/tools.h"
#include "host/core/units.h"

namespace parlix::data_readers::coefficient_input {

// Connects `unit` to the file for reading from its start: through a cleaned scratch copy when
// standard_data_checking is set, else the file itself. Returns 0, or non-zero when the file cannot
// be read (a scratch copy also fails for an empty file).
inline int32_t open_for_reading(int unit, std::string_view file) {
  int32_t status = 0;
  if (cfg.standard_data_checking != 0) {
    file_utilities::open_scratch_copy(unit, file, status, 1);
  } else {
    status = io::open(unit, file, io::Status::Old, io::Access::Sequential, io::Form::Formatted,
                      io::Position::Rewind, io::Action::Read);
  }
  return status;
}

// Blanks the comment part of `line` and reads the rest free-format into `fields` (set by the
// caller beforehand: a field without a value keeps it). Returns the line without its comment,
// trimmed.
inline std::string_view read_fields(FixedText<256>& line, std::span<fmt::Target> fields) {
  int32_t last = 0;
  tools::delete_comments(line, last);
  const std::string_view text = line.view().substr(0, static_cast<std::size_t>(last));
  ld::read(text, fields);
  return text;
}

}  // namespace parlix::data_readers::coefficient_input
