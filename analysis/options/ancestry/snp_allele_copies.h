// The genotypes of one binary SNP as copies of allele 2, slot by slot (the typed persons in person
// order), read four slots a byte through the table of byte codes.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::ancestry_option {

// copies[s - 1] for slot s = 1..copies.size(): 0, 1 or 2 copies of allele 2, 3 for a missing
// genotype. A phased heterozygote of either order is 1 copy; a code is read as phased as
// fetch_snp_genotypes reads it (all_phased, all_unphased, else its phase bit).
void snp_allele_copies(int32_t snp, std::span<uint8_t> copies);

}  // namespace parlix::ancestry_option
