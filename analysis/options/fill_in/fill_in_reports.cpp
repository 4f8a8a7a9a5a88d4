/*
 * Writes two tables to the summary file, one of the window's estimated haplotypes and one of each
 * typed person's two haplotypes. Both print alleles as 0 and 1, and both use a format whose last
 * group, under Fortran's rules, is reused when items remain: a 51st allele starts a new line at
 * column 31.
 */
#include "options/fill_in/fill_in_reports.h"

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"

namespace parlix::fill_in_option {

// Window position k is taken to be SNP first + k - 1, so the call has to come before the window
// shifts.
void write_window_report(const HaplotypeWindow& window, int32_t first, int32_t last) {
  const std::string_view zoom = cfg.zoom_snp_name.trim();
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" MARKER WINDOW CENTERED AROUND SNP ", zoom), " ", "   SNP NUMBER     SNP NAME "});
  for (int32_t w = first; w <= last; ++w) {
    const FixedText<16>& name = sd.snp_locus(w).name;
    if (name == cfg.zoom_snp_name)
      fmt::write(summary_unit, "(I10,8X,A,A)", {int64_t{w}, name.trim(), std::string_view("  <-")});
    else
      fmt::write(summary_unit, "(I10,8X,A)", {int64_t{w}, name.trim()});
  }
  msg::write(msg::Route::SummaryOnly, {" ", " ESTIMATED HAPLOTYPE FREQUENCIES", " ",
                                       " HAPLOTYPE    FREQUENCY         HAPLOTYPE", "   NUMBER "});
  const int32_t n = window.haplotypes();
  const int32_t length = last - first + 1;
  FArray<int32_t, 1> permutation(n);
  tools::key_sort_reals_sufficiently(window.frequencies(), {permutation.data(), static_cast<std::size_t>(n)});
  std::vector<fmt::Item> items;
  for (int32_t r = 1; r <= n; ++r) {
    // The sort leaves the haplotype numbers in ascending order of frequency, so reading from the
    // end puts the largest first: with n = 4, rank 1 takes permutation(4).
    const int32_t h = permutation(n - r + 1);
    items.assign({int64_t{r}, window.frequency(h)});
    for (int32_t k = 1; k <= length; ++k) items.emplace_back(int64_t{window.allele(k, h)});
    fmt::write(summary_unit, "(2X,I7,3X,F11.8,(T31,50(I1)))", items);
  }
}

void write_haplotype_listing(int32_t first, int32_t last) {
  msg::write(msg::Route::SummaryOnly,
             {" ", msg::cat(" BEST HAPLOTYPES AROUND SNP ", cfg.zoom_snp_name.trim()), " ",
              " PEDIGREE     PERSON            HAPLOTYPES", "   NAME        NAME "});
  std::vector<fmt::Item> maternal;
  std::vector<fmt::Item> paternal;
  int64_t slot = 0;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const person_type& who = sd.person(p);
    // Persons not typed are skipped before the slot advances, since the packed columns hold typed
    // persons only; counting them would shift everyone after them to another person's genotype.
    if (who.typed_at_snps == 0) continue;
    ++slot;
    maternal.assign({who.pedigree_name.view(), who.name.view()});
    paternal.assign({who.pedigree_name.view(), who.name.view()});
    for (int32_t s = first; s <= last; ++s) {
      const int c = snp_genotype_code(sd.snp_bit.ptr(1, s), slot);
      // Splits a phased code, 2 x maternal + paternal: code 2 gives maternal 1 and paternal 0. An
      // unphased code would be split wrongly, so the SNPs listed must be phased already.
      maternal.emplace_back(int64_t{c / 2});
      paternal.emplace_back(int64_t{c % 2});
    }
    fmt::write(summary_unit, "(1X,A8,5X,A8,(T31,50(I1)))", maternal);
    fmt::write(summary_unit, "(1X,A8,5X,A8,(T31,50(I1)))", paternal);
    fmt::write(summary_unit, "(A)", {std::string_view(" ")});
  }
}

}  // namespace parlix::fill_in_option
