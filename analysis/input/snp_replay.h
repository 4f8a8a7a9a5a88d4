// What a later pass over the binary SNP data file needs to make the genotypes that a streamed read
// made: the read that kept no packed array returns it to its caller, which hands it to whatever
// reads the columns again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace parlix::data_readers {

struct SnpReplay {
  // The read kept no packed array (sd.snp_bit is not allocated); the rest is set only then.
  bool streamed = false;
  // The seeds of the fill-in stream before the read's first draw.
  std::array<int32_t, 3> seeds{};
  // The read's fill-in switch.
  int32_t fill_missing = 0;
  // Per SNP of the range read, whether the read recoded it.
  std::vector<uint8_t> recoded;
};

}  // namespace parlix::data_readers
