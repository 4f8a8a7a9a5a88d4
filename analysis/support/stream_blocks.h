// Work items (windows of loci, loci) that draw from the random stream, each a number of values
// known before any draw is made, run in blocks on the run's threads. Item i draws its values right
// after those of items 0 .. i - 1, as a run of every item in order would. Each block runs its items
// in order on a copy of the stream jumped ahead to its first item's start, so every item sees the
// values it would see in that run, whatever the number of threads; afterwards the stream stands
// where that run leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// The workers that run_in_stream_order uses for `items` items: a caller sizes one workspace each.
int32_t stream_block_workers(int64_t items);

// Runs body(item, stream, worker) for every item, draws[item] being the values the item takes
// from the stream it is given, and leaves `stream`, which the items draw from, where the draws of
// every item in order leave it. A body writes only what belongs to its item and its worker's
// workspace; the caller reports the items' results in item order afterwards.
void run_in_stream_order(rng_draws::WichmannHill& stream, std::span<const int64_t> draws,
                         const std::function<void(int64_t item, rng_draws::WichmannHill& stream, int32_t worker)>& body);

}  // namespace parlix::analysis_support
