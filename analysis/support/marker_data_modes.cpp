/*
 * Chooses one reading of the marker data for the whole run by scanning the genotypes, and supplies
 * the codes used when only phenotype texts will do. In that last mode phenotype_blank_positions
 * must run first, since phenotype_mode_code reads the array it fills.
 */
#include "support/marker_data_modes.h"

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {
namespace {

// Whether test(a1, a2) holds at every non-blank phenotype of the model loci; stops at the first
// place where it fails.
template <typename Test>
bool holds_everywhere(Test test) {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_finish(p); ++i)
      for (int32_t j = 1; j <= cfg.model_loci; ++j) {
        const int32_t h = cfg.model_locus(j);
        if (sd.person(i).phenotype(h).is_blank()) continue;
        if (!test(sd.genotype(1, i, h), sd.genotype(2, i, h))) return false;
      }
  // With no non-blank phenotype at all, the test holds by default, so decide_data_mode then
  // returns haplotype.
  return true;
}

}  // namespace

DataMode decide_data_mode() {
  // Haplotype is tried first because a homozygous pair such as 2, 2 passes both tests. A pair 1,
  // -2 passes only this one and 1, 2 only the next, so data holding both kinds end in phenotype
  // mode.
  if (holds_everywhere([](int32_t a1, int32_t a2) { return a1 >= 1 && (a2 == a1 || a2 < 0); }))
    return DataMode::haplotype;
  if (holds_everywhere([](int32_t a1, int32_t a2) { return a1 >= 1 && a2 >= 1; })) return DataMode::genotype;
  return DataMode::phenotype;
}

bool hemizygous(int32_t person, int32_t locus) {
  return sd.person(person).sex == cfg.male && sd.locus(locus).chromosome_type == "X";
}

int32_t phenotype_blank_positions(FArray<int32_t, 1>& blank_position) {
  blank_position.allocate(cfg.model_loci);
  for (int32_t j = 1; j <= cfg.model_loci; ++j) {
    const int32_t h = cfg.model_locus(j);
    const phenotype_summary_type& column = sd.phenotype_summary(h);
    if (column.distinct_values > most_phenotype_codes) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "MAXIMUM OF 128 UNIQUE PHENOTYES EXCEEDED AT LOCUS ",
                           sd.locus(h).short_name.trim()),
                  msg::terminated});
      return j;
    }
    // Distinct values are numbered from 1, so -1 matches no code when the column has no blank.
    blank_position(j) = -1;
    for (int32_t v = 1; v <= column.distinct_values; ++v)
      if (column.value(v).is_blank()) {
        blank_position(j) = v;
        break;
      }
  }
  return 0;
}

int32_t phenotype_mode_code(int32_t person, int32_t j, const FArray<int32_t, 1>& blank_position) {
  const int32_t h = cfg.model_locus(j);
  if (hemizygous(person, h)) return 0;
  const int32_t code = sd.person(person).phenotype_code(h);
  // Codes are not renumbered around the blank: with the blank at position 3, code 3 becomes 0 and
  // code 4 stays 4.
  return code == blank_position(j) ? 0 : code;
}

}  // namespace parlix::analysis_support
