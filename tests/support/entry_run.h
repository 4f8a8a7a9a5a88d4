// An option's entry called as the driver calls it: handed a stream on the configured seeds and
// the replay record of a SNP read that held its genotypes (none streamed).
#pragma once

#include "host/core/constants.h"
#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::testing_support {

using OptionEntry = void (*)(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

// Runs the entry and returns its stream as the entry left it.
inline rng_draws::WichmannHill run_entry(OptionEntry entry, const data_readers::SnpReplay& snps = {}) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  entry(stream, snps);
  return stream;
}

}  // namespace parlix::testing_support
