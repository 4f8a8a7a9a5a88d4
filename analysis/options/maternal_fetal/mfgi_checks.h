// What the maternal-fetal incompatibility analysis checks before it peels: each fault writes its
// error with the termination line and sets sd.run_status.stop_program.
#pragma once

#include <initializer_list>
#include <string>

namespace parlix::maternal_fetal {

// Writes the lines and the termination line as an error message and stops the run.
void stop_with(std::initializer_list<std::string> lines);

// MODEL is 1 to 4; there is a model locus; under models 1 to 3, which read allele 2, the first
// model locus has exactly two alleles; affection is defined (AFFECTED_LOCUS_OR_FACTOR, or
// ALL_AFFECTED); some affected child has its mother in the study. Elements
// of MFG_PAR beyond those the model uses that are not 0 get a warning: they are ignored. False
// after an error.
[[nodiscard]] bool settings_fit_the_analysis();

}  // namespace parlix::maternal_fetal
