#include "support/stream_blocks.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "host/core/thread_pool.h"

namespace parlix::analysis_support {
namespace {

// Blocks of consecutive items, several per thread so that a slow block does not hold up the
// others; the results do not depend on how the items are cut.
constexpr int64_t blocks_per_thread = 8;

int64_t block_count(int64_t items) { return std::min<int64_t>(items, blocks_per_thread * threads::thread_count()); }

}  // namespace

int32_t stream_block_workers(int64_t items) { return threads::workers_for(block_count(items)); }

void run_in_stream_order(rng_draws::WichmannHill& stream, std::span<const int64_t> draws,
                         const std::function<void(int64_t item, rng_draws::WichmannHill& stream, int32_t worker)>& body) {
  const auto items = static_cast<int64_t>(draws.size());
  if (items == 0) return;
  // start[i]: the draws of the items before item i.
  std::vector<int64_t> start(static_cast<std::size_t>(items) + 1, 0);
  std::partial_sum(draws.begin(), draws.end(), start.begin() + 1);
  const int64_t blocks = block_count(items);
  const std::array<int32_t, 3> seeds = stream.seeds();
  threads::parallel_for(blocks, [&](int64_t block, int32_t worker) {
    const int64_t first = block * items / blocks;
    const int64_t last = (block + 1) * items / blocks;
    rng_draws::WichmannHill own(seeds);
    own.skip(start[static_cast<std::size_t>(first)]);
    for (int64_t item = first; item < last; ++item) body(item, own, worker);
  });
  stream.skip(start.back());
}

}  // namespace parlix::analysis_support
