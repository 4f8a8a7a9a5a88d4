// The SNPs whose genotypes are held in sd.snp_bit (and sd.snp_bit_phase).
//
// FIRST_INCLUDED_SNP and LAST_INCLUDED_SNP make the binary SNP reader keep a contiguous range of
// the SNPs of the SNP definition file: the packed arrays then have columns for that range only,
// and a SNP outside it is neither analysed nor reported. Without them the range is every SNP.
// Every walk over SNP columns goes through snps_read(), so no analysis reads a column that was
// never read:
//
//   for (const int32_t k : snps_read()) ... sd.snp_locus(k) ... sd.snp_bit(1, k) ...
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/core/constants.h"

namespace parlix {

struct SnpRange {
  int32_t first = 1;
  int32_t last = 0;

  int32_t count() const { return last >= first ? last - first + 1 : 0; }
  bool contains(int64_t k) const { return k >= first && k <= last; }

  // Walks first, first + 1, ..., last (nothing when the range is empty).
  struct Iterator {
    int32_t k;
    int32_t operator*() const { return k; }
    Iterator& operator++() {
      ++k;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };
  Iterator begin() const { return {first}; }
  Iterator end() const { return {std::max(first, last + 1)}; }
};

// The SNPs the binary SNP reader keeps under the configuration `c`.
inline SnpRange snps_read(const Constants& c = cfg) {
  if (c.included_snps_defined != 0) return {c.first_included_snp, c.last_included_snp};
  return {1, c.binary_snps};
}

}  // namespace parlix
