#include "options/family_scan/minor_tally_option.h"

#include <algorithm>
#include <cstdlib>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/marker_dosage_option.h"

namespace parlix::minor_tally_option {

void count_minor_alleles(int32_t snp, const FArray<int32_t, 1>& code, std::span<int32_t> count) {
  const marker_dosage_option::SnpAlleleModel m = marker_dosage_option::snp_allele_model(snp);
  const int32_t minor_homozygote = m.allele1_frequency > 0.5 ? 1 : -1;
  const bool x_linked = m.chromosome_type == 'X';
  const bool autosomal = m.chromosome_type == 'A' || m.chromosome_type == 'Z';
  std::fill(count.begin(), count.end(), 0);
  for (int32_t j = 1; j <= cfg.quantitative_traits; ++j) {
    int32_t& c = count[static_cast<std::size_t>(j - 1)];
    for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
      const FArray<bool, 2>& missing = sd.pedigree_summary(k).trait_missing;
      for (int32_t l = sd.pedigree_start(k); l <= sd.pedigree_twin_finish(k); ++l) {
        if (missing(j, l)) continue;
        const int32_t i = std::abs(sd.perm_proband(l));
        if (code(i) == 0) {
          c += 1;
        } else if (code(i) == minor_homozygote) {
          if (autosomal || (x_linked && !(sd.person(i).sex == cfg.male)))
            c += 2;
          else if (x_linked)
            c += 1;
        }
      }
    }
  }
}

}  // namespace parlix::minor_tally_option
