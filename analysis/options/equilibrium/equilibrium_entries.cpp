/*
 * Expands each pedigree's first person into coded entries, repeated once per copy. collect_entries
 * sizes and clears the arrays first, so a locus skipped in the main loop stays 0, the missing
 * code. The window width and the mode together select the coding, and haplotypes take two
 * neighbouring entries per copy.
 */
#include "options/equilibrium/equilibrium_entries.h"

#include <algorithm>
#include <cstdlib>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::hwe_ld_option {

using analysis_support::DataMode;
using analysis_support::hemizygous;

void collect_entries(DataMode mode, int32_t width, const FArray<int32_t, 1>& blank_position,
                     EquilibriumEntries& out) {
  const bool haplotypes = mode == DataMode::haplotype && width > 1;
  int32_t entries = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) entries += sd.pedigree_copies(p);
  if (haplotypes) entries *= 2;
  const int32_t loci = std::max(cfg.model_loci, 0);
  out.entries = entries;
  out.data_vector.allocate(loci, entries);
  out.data_vector.fill(0);
  out.typed_count.allocate(loci);
  out.homozygote_count.allocate(loci);
  out.typed_count.fill(0);
  out.homozygote_count.fill(0);
  int32_t t = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t i = sd.pedigree_start(p);
    for (int32_t copy = 1; copy <= sd.pedigree_copies(p); ++copy) {
      ++t;
      for (int32_t j = 1; j <= loci; ++j) {
        const int32_t h = cfg.model_locus(j);
        int32_t a1 = sd.genotype(1, i, h);
        int32_t a2 = sd.genotype(2, i, h);
        const bool hemi = hemizygous(i, h);
        if (width == 1 || mode == DataMode::genotype) {
          if (a1 <= 0 || a2 <= 0 || hemi) continue;
          if (a1 > a2) std::swap(a1, a2);
          // With 3 alleles, the genotype 3/1 is exchanged to 1/3 and coded (3 - 1) * 3 + 1 = 7,
          // the same as 1/3.
          out.data_vector(j, t) = (a2 - 1) * sd.locus(h).alleles + a1;
          if (width != 1) continue;
          ++out.typed_count(j);
          if (a1 == a2) ++out.homozygote_count(j);
        } else if (haplotypes) {
          if (a1 <= 0) continue;
          out.data_vector(j, t) = a1;
          // A hemizygous person has no second allele here, so that haplotype is missing at this
          // locus. The absolute value drops the sign of a negative second allele.
          out.data_vector(j, t + 1) = hemi ? 0 : std::abs(a2);
        } else {
          out.data_vector(j, t) = analysis_support::phenotype_mode_code(i, j, blank_position);
        }
      }
      // Steps past the second haplotype only after all loci are filled, as both entries are
      // written relative to the same t.
      if (haplotypes) ++t;
    }
  }
}

}  // namespace parlix::hwe_ld_option
