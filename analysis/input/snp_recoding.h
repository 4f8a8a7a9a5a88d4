// The second half of the binary SNP read: file codes to memory codes, allele counts and the
// random fill-in of missing genotypes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/core/snp_packing.h"
#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::data_readers {

// The padding of the columns that a first read recoded (PaddingTally), as the files hold it: of
// the genotypes, and of the phase bits of mixed data.
struct SnpPadding {
  PaddingTally::Verdict genotypes;
  PaddingTally::Verdict phases;
};

// Works on sd.snp_bit (and sd.snp_bit_phase for mixed data) as read_snp_binary_data left them,
// SNP by SNP over the range read, skipping SNPs already excluded (their bytes stay as read):
// - recodes unphased file pairs to memory codes (missing (1,0) becomes 3, the allele-2
//   homozygote (1,1) becomes 2) and makes the heterozygotes of males at X-linked SNPs missing;
//   in mixed data such a phased genotype turns into an unphased missing one;
// - fills snp_locus%genotype_count and %allele1_frequency, person%missing_snps and
//   person%x_heterozygous_snps, missing_snp_bit_data and heterozygote_xlinked_males, and records
//   the person of each slot in sd.snp_slot_person;
// - with `fill_missing` not 0 draws each missing genotype of an autosomal ("A", "Z") or X-linked
//   SNP from the allele frequency (u1 then u2, one draw for an X male), and in all-phased data
//   always resolves male X heterozygotes to a homozygote with one draw; the draws come from
//   `stream`.
// The counts describe the genotypes as read, not as filled. The draws go SNP by SNP, person by
// person, so their number and order are fixed by the data and the seeds.
void recode_snp_genotypes(rng_draws::WichmannHill& stream, int32_t fill_missing);

// The same work a block of SNPs at a time, so that the reader recodes each block as soon as it has
// read it: construct (the per-person counts are cleared), recode the blocks in SNP order, then
// finish (the slot persons and the per-person counts are stored). The draws are those of
// recode_snp_genotypes, in the same order. A first read also notes the padding of every column as
// read (padding) and tallies the typed relatives at the SNPs that the pedigree check reads, before
// any fill-in (report_relatives).
class SnpRecoding {
 public:
  SnpRecoding(rng_draws::WichmannHill& stream, int32_t fill_missing);
  // A pass that reads the file again after the streamed read that returned `replay`: the slots of
  // that read, the SNPs it recoded (less those a filter dropped since, unless fill-ins are drawn)
  // and the same draws when `stream` stands where that read's stream stood. Nothing but the
  // columns is written: no counts, no person records. `every_snp` recodes the SNPs a filter
  // dropped also without fill-ins, so that every column is as the whole read leaves it.
  struct Replay {
    bool every_snp = false;
  };
  SnpRecoding(rng_draws::WichmannHill& stream, const SnpReplay& replay, Replay);
  ~SnpRecoding();
  SnpRecoding(const SnpRecoding&) = delete;
  SnpRecoding& operator=(const SnpRecoding&) = delete;
  // SNPs first..last of the range read, in sd.snp_bit (and sd.snp_bit_phase).
  void recode(int64_t first, int64_t last);
  // The same with the columns of SNPs first..last side by side from `genotypes` (and `phases`
  // for mixed data), column_bytes() apart.
  void recode(int64_t first, int64_t last, uint8_t* genotypes, uint8_t* phases);
  // SNPs first..last of the range read, into `genotypes` (column_bytes() apart), part_snps at a
  // time: fill(part_first, part_last, columns) puts each part's file bytes in place and returns 0
  // or the failure's code, and the part is then recoded. When the recoding draws nothing (unphased
  // data without fill-ins) the parts run on the run's threads, else in SNP order up to the first
  // failure. Returns the code of the first failed part in SNP order, or 0; the counts, drawn or
  // not, are those of recode.
  int read_and_recode(int64_t first, int64_t last, uint8_t* genotypes, int64_t part_snps,
                      const std::function<int(int64_t, int64_t, uint8_t*)>& fill);
  int64_t column_bytes() const;
  // The padding of every column recoded so far, excluded SNPs included; nothing in a pass that
  // reads the file again.
  SnpPadding padding() const;
  // The pedigree check of a first read (snp_pedigree_check.h) over the SNPs recoded so far: writes
  // its warnings, or its error and returns false.
  bool report_relatives() const;
  void finish();

 private:
  bool replayed(int64_t snp) const;
  // recode by the worker's own recoder, not yet telling the run's settings.
  void recode_on(int32_t worker, int64_t first, int64_t last, uint8_t* genotypes, uint8_t* phases);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace parlix::data_readers
