// Entries that the run sequence calls but that this build does not contain yet. Each one
// writes " *** ERROR *** <NAME> IS NOT AVAILABLE IN THIS BUILD." with the termination line,
// sets its error argument (where it has one) and cfg.stop_program, so that every step of the
// run links and a run that reaches one of them stops with exit status 1. When a module lands,
// its declarations move to the module's own header and its stubs leave stubs.cpp.
#pragma once

#include <cstdint>

#include "host/core/structures.h"

namespace parlix::input_data {
// Option 25: conversion of the data files.
void convert_data_files(int32_t& error);
}  // namespace parlix::input_data

