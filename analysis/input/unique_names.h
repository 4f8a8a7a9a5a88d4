// Unique 8-character short names of the variables and of the model loci. Reports and keys show
// both by their short names, which collide whenever two full names share their first 8
// characters (or two loci share a short name). Every member of a colliding group is renamed by
// its record index, so no renamed record can be mistaken for another.
#pragma once

#include <cstdint>

#include "host/core/fixed_text.h"

namespace parlix::data_readers {

// Checks sd.variable(1..cfg.variables). A full name present twice is an error (message, error
// = 1, nothing renamed). Otherwise every variable whose short name some other variable shares
// is renamed "VAR#" + its index as "(I4.4)" (asterisks from 10000 on); error = 0.
void unique_variable_names(int32_t& error);

// Renames every model locus (sd.locus(cfg.model_locus(i)), i = 1..cfg.model_loci) whose short
// name another model locus shares, by its locus index: "L#" + "(I6.6)" up to 999999, "L" +
// "(I7)" up to 9999999, the index alone as "(I8)" above (asterisks beyond 99999999). error is
// 1 only when the work arrays cannot be allocated.
void unique_locus_names(int32_t& error);

// The replacement short names of variable and locus `index`.
FixedText<8> variable_index_name(int64_t index);
FixedText<8> locus_index_name(int64_t index);

}  // namespace parlix::data_readers
