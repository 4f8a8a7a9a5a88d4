/*
 * Fills, for each person, an allele-by-allele table of penetrances at the affection locus, the
 * probability of the person's observed status under each ordered genotype. The set of matrices is
 * allocated first, then the matrix with its default values and flags, and then each person's cells
 * are written, cut down for males at non-autosomal loci, and scanned. The scan only lowers
 * zero_default and only raises informative, so it relies on the starting flags set at allocation.
 */
#include "input/penetrance.h"

#include <cmath>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "input/penetrance_messages.h"

namespace parlix::data_readers {
namespace {

bool autosomal(const locus_type& l) { return l.chromosome_type == "A" || l.chromosome_type == "Z"; }

bool affected(const person_type& who, int32_t column) {
  if (cfg.all_affected != 0) return true;
  const FixedText<10>& text = who.phenotype(column);
  return text == cfg.affected_designator(1) || text == cfg.affected_designator(2);
}

}  // namespace

// Returns false also when the set already exists, so an earlier set is never replaced.
bool allocate_pen_matrix_set(int32_t m) { return !sd.pen_matrix.allocated() && try_allocate(sd.pen_matrix, m); }

bool allocate_pen_matrix(pen_matrix_type& matrix, int32_t locus) {
  const int32_t n = sd.locus(locus).alleles;
  const int32_t people = cfg.people;
  if (!try_allocate(matrix.penetrance, n, n, people) || !try_allocate(matrix.zero_default, people) ||
      !try_allocate(matrix.informative, people))
    return false;
  for (double& v : matrix.penetrance) v = cfg.default_penetrance;
  for (auto& z : matrix.zero_default) z = cfg.default_penetrance_is_zero != 0;
  for (auto& f : matrix.informative) f = false;
  matrix.locus = locus;
  return true;
}

void zero_heterozygous_cells(pen_matrix_type& matrix, int32_t i) {
  const int64_t n = matrix.penetrance.ubound(1);
  for (int64_t a = 1; a <= n; ++a)
    for (int64_t b = a + 1; b <= n; ++b) {
      matrix.penetrance(a, b, i) = 0.0;
      matrix.penetrance(b, a, i) = 0.0;
    }
}

void scan_penetrance_flags(pen_matrix_type& matrix, int32_t i) {
  const int64_t n = matrix.penetrance.ubound(1);
  double reference = -1.0;
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t k = 1; k <= n; ++k) {
      const double v = matrix.penetrance(j, k, i);
      // Zero cells are skipped, so a person whose positive cells all agree stays uninformative: 0,
      // 0.2, 0.2 leaves the flag false, while 0.2 and 0.8 give a ratio off by 3 and set it.
      if (!(v > 0.0)) continue;
      if (reference < 0.0) {
        reference = v;
        matrix.zero_default(i) = false;
      } else if (std::abs(v / reference - 1.0) > 1e-6) {
        matrix.informative(i) = true;
        return;
      }
    }
}

void set_simple_penetrances(int32_t& error) {
  error = 0;
  const int32_t l = cfg.affected_number;
  locus_type& locus = sd.locus(l);
  locus.pen_matrix_index = 1;
  locus.penetrance_source = 1;
  const bool is_autosomal = autosomal(locus);
  if (!allocate_pen_matrix_set(1)) {
    write_penetrance_message(PenetranceMessage::SimpleMatrixSet);
    error = 1;
    return;
  }
  pen_matrix_type& matrix = sd.pen_matrix(1);
  if (!allocate_pen_matrix(matrix, l)) {
    write_penetrance_message(PenetranceMessage::SimpleMatrixComponent);
    error = 1;
    return;
  }
  const int32_t n = locus.alleles;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    const bool is_affected = affected(who, l);
    const bool blank = who.phenotype(l).is_blank();
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t k = 1; k <= n; ++k) {
        const double p = cfg.simple_penetrance(j, k);
        // With p = 0.9 an affected person gets 0.9, an unaffected one 0.1 and a blank one 1.0;
        // affection is tested first, so all_affected overrides a blank.
        matrix.penetrance(j, k, i) = is_affected ? p : blank ? 1.0 : 1.0 - p;
      }
    // Must precede the scan, or cells impossible for a male would count towards informative.
    if (who.sex == cfg.male && !is_autosomal) zero_heterozygous_cells(matrix, i);
    scan_penetrance_flags(matrix, i);
  }
}

}  // namespace parlix::data_readers
