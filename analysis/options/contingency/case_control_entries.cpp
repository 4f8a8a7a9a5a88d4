/*
 * Turns the persons who carry one of the two affection labels into a table of coded entries, which
 * the window tests then read by entry number. The capacity is computed first and sizes the arrays;
 * filling then makes one pass over all pedigrees per label, so the first label's entries form an
 * unbroken block at the front. Each accepted copy of a person gets its codes from the data mode,
 * and a code of 0 keeps the entry out of every window that covers that locus.
 */
#include "options/contingency/case_control_entries.h"

#include <algorithm>
#include <cstdlib>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::contingency_option {

using analysis_support::DataMode;
using analysis_support::hemizygous;

namespace {

// The codes of one copy of person i: entry t (and t + 1 for the second haplotype).
void store_codes(DataMode mode, const FArray<int32_t, 1>& blank_position, int32_t i, int32_t t,
                 EntryTable& table) {
  for (int32_t j = 1; j <= cfg.model_loci; ++j) {
    const int32_t h = cfg.model_locus(j);
    const int32_t a1 = sd.genotype(1, i, h);
    const int32_t a2 = sd.genotype(2, i, h);
    switch (mode) {
      case DataMode::haplotype:
        table.data_vector(j, t) = a1 < 1 ? 0 : a1;
        table.data_vector(j, t + 1) = a1 < 1 || hemizygous(i, h) ? 0 : std::abs(a2);
        break;
      case DataMode::genotype:
        // The larger allele leads, so the order of the two alleles does not matter: with 3
        // alleles, 2/3 and 3/2 both give (3 - 1) * 3 + 2 = 8.
        table.data_vector(j, t) = a1 < 1 || a2 < 1 || hemizygous(i, h)
                                      ? 0
                                      : (std::max(a1, a2) - 1) * sd.locus(h).alleles + std::min(a1, a2);
        break;
      case DataMode::phenotype:
        table.data_vector(j, t) = analysis_support::phenotype_mode_code(i, j, blank_position);
        break;
    }
  }
}

}  // namespace

int32_t entry_capacity(DataMode mode) {
  int32_t capacity = 0;
  // An upper bound, since persons without a label or group are counted too: persons 4 to 6 in 2
  // copies add 6, or 12 once doubled for haplotypes.
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    capacity += (sd.pedigree_finish(p) - sd.pedigree_start(p) + 1) * sd.pedigree_copies(p);
  return mode == DataMode::haplotype ? 2 * capacity : capacity;
}

bool carries_label(int32_t person, const FixedText<8>& label) {
  const FixedText<10>& text = sd.person(person).phenotype(cfg.affected_number);
  return !text.is_blank() && text.view().substr(8) == "  " && text.view().substr(0, 8) == label.view();
}

void collect_entries(DataMode mode, const FArray<int32_t, 1>& blank_position, int32_t capacity, EntryTable& table) {
  table.data_vector.allocate(std::max(cfg.model_loci, 0), capacity);
  table.map_to_person.allocate(capacity);
  table.group.allocate(capacity);
  table.data_vector.fill(0);
  table.map_to_person.fill(0);
  table.entries = 0;
  table.first_label_entries = 0;
  const locus_type& affection = sd.locus(cfg.affected_number);
  const bool group_factor = cfg.group_factor_number != 0;
  // A reference, so each increment of t also updates the table's entry count.
  int32_t& t = table.entries;
  for (int32_t label = 1; label <= 2; ++label) {
    const int32_t sign = label == 1 ? -1 : 1;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_finish(p); ++i) {
        if (!carries_label(i, affection.allele_name(label))) continue;
        // Group 0 cannot hold a sign, and the permutation test recognises the first label by a
        // negative group.
        if (group_factor && sd.person(i).group == 0) continue;
        const int32_t signed_group = group_factor ? sign * sd.person(i).group : sign;
        for (int32_t copy = 1; copy <= sd.pedigree_copies(p); ++copy) {
          ++t;
          if (label == 1) ++table.first_label_entries;
          table.map_to_person(t) = i;
          table.group(t) = signed_group;
          // Must run before t moves on, because in haplotype mode it fills both columns t and t +
          // 1.
          store_codes(mode, blank_position, i, t, table);
          if (mode != DataMode::haplotype) continue;
          ++t;
          if (label == 1) ++table.first_label_entries;
          // The second haplotype repeats the signed group, but its map_to_person stays 0.
          table.group(t) = signed_group;
        }
      }
    }
  }
}

}  // namespace parlix::contingency_option
