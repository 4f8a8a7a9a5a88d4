// Message forms that several stages of the SNP association option share.
#pragma once

#include <initializer_list>

#include "host/core/messages.h"

namespace parlix::marker_scan_option {

// A fatal message (to the screen under verbose and to the output file); sets cfg.stop_program.
void stop_with(std::initializer_list<fmt::Item> lines);

// A warning that also goes to the summary file; its screen copy carries one more, blank, line.
void warn_with_summary_copy(std::initializer_list<fmt::Item> lines);

}  // namespace parlix::marker_scan_option
