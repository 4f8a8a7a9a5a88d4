// Compaction of the packed SNP slots after the person filters.
//
// The filters (success rates, missing phenotypes) clear person%typed_at_snps of some persons
// after the packed arrays were filled, which would shift the slot of every later person by the
// walk that counts typed persons. The compaction removes the slots of those persons, so that every
// slot walk is right again.
#pragma once

namespace parlix::input_data {

// When some person who held a slot (sd.snp_slot_person) no longer has typed_at_snps = 1: rebuilds
// sd.snp_bit (and sd.snp_bit_phase for mixed data) with the slots of the persons still typed, in
// person order, B = ceil(2N'/8) and P = ceil(N'/8) bytes per SNP for the N' of them, padding bits
// 0, and sets total_typed_at_snps = N'. genotype_count(4) of each SNP still analysed is lowered by
// the dropped persons whose slot holds the missing code (an unphased code 3); the other counts
// and the frequency stay those of the read. In an option-24 run the persons without a slot then
// leave the person list (remove_persons_without_slots). Nothing happens when nobody lost a slot.
// Out of memory: the message, stop_program = 1 and the arrays as they were.
void compact_snp_slots();

}  // namespace parlix::input_data
