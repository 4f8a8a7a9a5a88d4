// The fuzz targets linked into the replay program: each target's entry under its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ReplayTarget {
  const char* name;
  int (*one_input)(const uint8_t* data, size_t size);
};

const std::vector<ReplayTarget>& replay_targets();
