// The writable configuration record, for the code whose job is to fill it in: the control-file
// and definition readers (host/input_data/), the data readers that set the data set's dimensions
// (input/), the driver, and the tests, benchmarks and tools that set up a run. Everything else
// reads the record through the const view `cfg` (constants.h). In analysis/ only source files
// include this header (never another header), and nothing under engines/, model/, support/, options/ or
// probability/ does (tests/configuration_writers.cmake keeps that; its list of files below the
// driver that still write part of the record must shrink to nothing).
//
// A file that fills in the record binds a local `cfg` to it, so that its lines read as before:
//     namespace { constinit Constants& cfg = configuration_record; }
// inside the file's own namespace, where the local name hides the const view. Tests and
// benchmarks, whose code stands in the global namespace beside `using namespace parlix`, name the
// record after their includes instead: #define cfg configuration_record.
#pragma once

#include "constants.h"

namespace parlix {

extern Constants configuration_record;

// Restores every initial value of the record (the driver calls it once, tests before each case).
void reset_constants();

}  // namespace parlix
