// The reports of the SNP-set kernel score test: the summary-file table of the best groups and the
// group rows of the plot file.
#pragma once

#include "options/family_scan/family_scan_group_test.h"

namespace parlix::family_scan_option {

// The table lists min(listed, tested groups) groups (at least one) in p-value
// order: name (the hyphen text on text SNP input), p-value and size. With a plot file, every
// tested group in group order with its -log10 p-value and size, then the file is ended and closed.
void write_group_reports(const GroupTests& tests, int32_t listed);

}  // namespace parlix::family_scan_option
