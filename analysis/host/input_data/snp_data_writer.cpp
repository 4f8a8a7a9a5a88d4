/*
 * Streams the packed SNP columns in memory to the new data file and, for mixed data, their phase
 * blocks to a second unit. After the header, the SNPs are handled in rounds: tasks recode up to 64
 * columns each into a shared round buffer, every SNP at its own offset, and the buffer is written
 * once the tasks of the round have ended. File order is therefore SNP order whatever the timing of
 * the threads, and the buffers hold about one round instead of the whole file.
 */
#include "host/input_data/snp_data_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/units.h"

namespace parlix::input_data {
namespace {

constexpr std::array<uint8_t, 3> unphased_header{0x6C, 0x1B, 0x01};
constexpr std::array<uint8_t, 3> phased_header{0x49, 0x50, 0x03};
constexpr std::array<uint8_t, 3> mixed_header{0x49, 0x50, 0x05};

// The pairs of the slots of genotype byte j whose phase bit is clear.
unsigned unphased_pairs(const uint8_t* phases, int64_t j) {
  // A genotype byte holds four slots and a phase byte eight, so an even j takes the low nibble and
  // an odd j the high one.
  const unsigned nibble = (phases[j >> 1] >> (4 * (j & 1))) & 0xFu;
  unsigned pairs = 0;
  // A clear phase bit t selects the two bits of slot t: the nibble 0101 has bits 1 and 3 clear and
  // gives 0x0C | 0xC0 = 0xCC.
  for (unsigned t = 0; t < 4; ++t)
    if ((nibble >> t & 1u) == 0) pairs |= 3u << (2 * t);
  return pairs;
}

// SNPs turned back into file pairs by one task of the run's threads.
constexpr int64_t kRecodeSnps = 64;
// About the bytes of one round of tasks: recoded on the threads, then written in SNP order.
constexpr int64_t kRoundBytes = int64_t{4} << 20;

// One column's file bytes: the unphased pairs exchanged back into file pairs, phased pairs as
// they are.
void file_column(const uint8_t* column, const uint8_t* phases, int64_t bytes, bool unphased, bool mixed,
                 uint8_t* out) {
  for (int64_t j = 0; j < bytes; ++j) {
    const unsigned pairs = unphased ? 0xFFu : mixed ? unphased_pairs(phases, j) : 0u;
    // The table exchanges all four pairs of a byte at once; the mask then takes the unphased slots
    // from the table and the others from the byte as stored.
    out[j] = static_cast<uint8_t>((unphased_pair_exchange[column[j]] & pairs) | (column[j] & ~pairs));
  }
}

}  // namespace

void write_binary_snp_arrays_to_data_file(int32_t total_typed_at_snps, const FArray<uint8_t, 2>& snp_bit,
                                          const FArray<uint8_t, 2>& snp_bit_phase, int32_t& error,
                                          const SnpSlotOrder& order) {
  // Stays 1 through every early return; a write that fails midway leaves what was already written
  // in the files.
  error = 1;
  const bool unphased = cfg.all_unphased != 0;
  const bool mixed = !unphased && cfg.all_phased == 0;
  if (!io::is_open(new_snp_data_unit) || (mixed && (!io::is_open(new_snp_phase_unit) || !snp_bit_phase.allocated())))
    return;
  const auto& header = unphased ? unphased_header : mixed ? mixed_header : phased_header;
  if (io::write_bytes(new_snp_data_unit, header.data(), header.size()) != 0) return;
  const int64_t bytes = snp_column_bytes(total_typed_at_snps);
  const int64_t phase_bytes = snp_phase_column_bytes(total_typed_at_snps);
  std::vector<int32_t> written;
  for (int32_t k = cfg.first_included_snp; k <= cfg.last_included_snp; ++k)
    if (sd.snp_locus(k).excluded == 0) written.push_back(k);
  const auto count = static_cast<int64_t>(written.size());
  // Rounded down to whole tasks: columns of 1000 bytes give 4194304 / 1000 = 4194, / 64 = 65
  // tasks, or 4160 SNPs. Columns above 65536 bytes would give 0 tasks, hence the minimum of one.
  const int64_t round_snps = std::max<int64_t>(1, kRoundBytes / std::max<int64_t>(bytes, 1) / kRecodeSnps) * kRecodeSnps;
  const int64_t round_width = std::min(round_snps, count);
  std::vector<uint8_t> round(static_cast<std::size_t>(round_width * bytes));
  std::vector<uint8_t> round_phases(mixed ? static_cast<std::size_t>(round_width * phase_bytes) : 0);
  // Each worker's gathered column, when the slots are put in a new order.
  std::vector<std::vector<uint8_t>> gathered(static_cast<std::size_t>(
      threads::workers_for((round_width + kRecodeSnps - 1) / kRecodeSnps)));
  // Sized before the threads start; the first round is the widest, so later rounds need no more
  // workers.
  for (std::vector<uint8_t>& column : gathered) column.resize(order.genotypes != nullptr ? static_cast<std::size_t>(bytes) : 0);
  for (int64_t first = 0; first < count; first += round_snps) {
    const int64_t snps = std::min(round_snps, count - first);
    threads::parallel_for((snps + kRecodeSnps - 1) / kRecodeSnps, [&](int64_t task, int32_t worker) {
      for (int64_t e = task * kRecodeSnps; e < std::min(snps, (task + 1) * kRecodeSnps); ++e) {
        const int32_t k = written[static_cast<std::size_t>(first + e)];
        const uint8_t* column = snp_bit.ptr(1, k);
        if (order.genotypes != nullptr) {
          uint8_t* to = gathered[static_cast<std::size_t>(worker)].data();
          order.genotypes->column(column, snp_bit.size(1), to);
          column = to;
        }
        uint8_t* phases = mixed ? round_phases.data() + e * phase_bytes : nullptr;
        if (mixed && order.phases != nullptr)
          order.phases->column(snp_bit_phase.ptr(1, k), snp_bit_phase.size(1), phases);
        else if (mixed)
          std::copy_n(snp_bit_phase.ptr(1, k), phase_bytes, phases);
        file_column(column, phases, bytes, unphased, mixed, round.data() + e * bytes);
      }
    });
    // The last round may be shorter than the buffer, so the length comes from snps.
    if (io::write_bytes(new_snp_data_unit, round.data(), static_cast<std::size_t>(snps * bytes)) != 0) return;
    if (mixed && io::write_bytes(new_snp_phase_unit, round_phases.data(), static_cast<std::size_t>(snps * phase_bytes)) != 0)
      return;
  }
  error = 0;
}

}  // namespace parlix::input_data
