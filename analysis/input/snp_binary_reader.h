// Reader of the binary SNP data file (unit 23) and of the SNP phase file (unit 22) into the
// packed arrays sd.snp_bit and sd.snp_bit_phase.
//
// The data file is a 3-byte header followed by one block of B = ceil(2N/8) bytes per SNP, N being
// the number of typed persons. Header 0x6C 0x1B 0x01 is PLINK's SNP-major .bed layout with every
// genotype unphased; 0x49 0x50 0x03 holds phased genotypes only; 0x49 0x50 0x05 and 0x07 mix
// phased and unphased genotypes and need the phase file, which has no header and one block of
// P = ceil(N/8) bytes per SNP. Every other header is refused.
#pragma once

#include <cstdint>
#include <functional>

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::data_readers {

// Sizes and 1-based file positions of one read, all in 64-bit arithmetic: a study of 10,000
// persons and a million SNPs already passes 2^31 bytes.
struct SnpFileLayout {
  int64_t column_bytes = 0;        // B
  int64_t phase_column_bytes = 0;  // P
  int64_t data_file_bytes = 0;     // 3 + binary_snps x B: the size of a complete data file
  int64_t phase_file_bytes = 0;    // binary_snps x P: the size of a complete phase file
  int64_t data_start = 0;          // position of the first byte of SNP `first` in the data file
  int64_t phase_start = 0;         // the same in the phase file
  int64_t data_bytes = 0;          // B x (last - first + 1): the bytes read from the data file
  int64_t phase_bytes = 0;         // P x (last - first + 1)
};

// The layout of reading SNPs first..last of binary_snps SNPs typed in `typed` persons.
SnpFileLayout snp_file_layout(int64_t binary_snps, int64_t typed, int64_t first, int64_t last);

// Reads the SNPs of the range (snps_read()), then recodes them and counts alleles
// (recode_snp_genotypes). Each file must be exactly as long as the whole study needs, whatever
// the range; a size that does not fit is reported with the totals, the persons the file must hold
// and the persons its size holds. `fill_missing` not 0 fills missing genotypes with draws from
// `stream`, as do the male X heterozygotes of all-phased data;
// `delete_flag` not 0 deletes each file once it has been read and checked. `data_status`: 0
// success, -1 nobody typed at the SNPs, too little or too much data, a failed read, blocks that
// hold more persons than are typed (bits past the last typed person not 0, in any SNP of the
// range) or genotypes that disagree with the pedigree file's parents and children
// (snp_pedigree_check.h, which also warns of a few such pairs and of MZ twins that differ), -2 an
// empty or unreadable file or a refused header, -3 the file cannot be opened, -11 no memory.
// `phase_status`: 0, -1 as for the data (phase bits past the last typed person included), -3 no
// phase file named for mixed data or it cannot be opened, -11 no memory. The first failure writes its message and returns with its status; the
// files then stay open. Nothing here sets stop_program: the caller decides. Both all_phased and
// all_unphased must be 0 on entry (a header that sets neither means mixed data). Returns what a
// later pass needs to make the same genotypes; it says streamed only after a streamed read that
// finished.
SnpReplay read_snp_binary_data(rng_draws::WichmannHill& stream, int32_t fill_missing, int32_t delete_flag,
                               int32_t& data_status, int32_t& phase_status);

// Under an option whose rules stream the SNP genotypes (streams_snp_genotypes) and for unphased
// data, the read keeps no packed array: it reads through one reused buffer, recodes and counts
// each block, and returns in its SnpReplay what a later pass needs to make the same genotypes.
// Whatever needs the columns then reads them with for_each_snp_block, or has them all read into
// sd.snp_bit by hold_streamed_snp_genotypes.

// One block of recoded columns of a streamed pass: SNP k (first..last) at column(k), column_bytes
// bytes in the slots of the first read. The columns of SNPs excluded before the read, and without
// fill-ins those a filter dropped since, are not decoded: they hold the file's bytes.
struct SnpBlock {
  int64_t first = 0;
  int64_t last = 0;
  int64_t column_bytes = 0;
  const uint8_t* genotypes = nullptr;
  const uint8_t* column(int64_t k) const { return genotypes + (k - first) * column_bytes; }
};

// Which columns of a block are recoded: those the streamed read recoded, less those a filter
// dropped since unless fill-ins are drawn; or every column, as the whole read leaves them.
enum class SnpBlockColumns { recoded, every_snp };

// Reads the SNPs of the range read again from the data file, `block_snps` SNPs at a time through
// one reused buffer, recodes each block as the streamed read that returned `replay` did (the same
// fill-ins, drawn from a stream on the seeds that read started from; the run's stream is not
// touched) and hands it to consume, in SNP order, on the calling thread. A failure writes its
// message and returns false.
bool for_each_snp_block(const SnpReplay& replay, int64_t block_snps, const std::function<void(const SnpBlock&)>& consume,
                        SnpBlockColumns columns = SnpBlockColumns::recoded);

// Work that needs every column at once: a streamed read's genotypes read into sd.snp_bit, as the
// whole read would have left them, after which `replay` says not streamed. Nothing when they are
// held already. False (with the message) when memory or the file fails.
bool hold_streamed_snp_genotypes(SnpReplay& replay);

// The same when a filter cleared the flag of a person who holds a slot: the slot compaction then
// rebuilds the whole array.
bool hold_streamed_snp_genotypes_when_slots_lost(SnpReplay& replay);

}  // namespace parlix::data_readers
