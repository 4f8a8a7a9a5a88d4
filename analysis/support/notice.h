// A notice: what a run tells the user even when VERBOSE is off, such as that something asked for
// could not be done (nothing could be tested). The messages module shows errors and warnings on the
// terminal only under VERBOSE; a notice always reaches it.
#pragma once

#include <initializer_list>

#include "host/core/fortran_format.h"

namespace parlix::analysis_support {

// The lines, in the layout "(/(A))", on the terminal and then in the output file.
void notice(std::initializer_list<fmt::Item> lines);

}  // namespace parlix::analysis_support
