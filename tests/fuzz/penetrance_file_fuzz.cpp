// The penetrance file, read as the driver reads it after the pedigree file of a fixed study: the
// loci AUTO (three alleles, autosomal) and XLINK (two alleles, X-linked) and two pedigrees of
// tests/data/penetrance.
//
// The first input byte chooses the mode, the rest is the file:
//   bit 0: column format through the default format (else free format);
//   bit 1: the entries are echoed (ECHO = 2);
//   bit 2: COMMON_LOCUS_ORDER.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/penetrance.h"

using namespace parlix;

namespace {

std::string control_text(bool column, bool echo, bool ordered) {
  std::string t = "OPTION = 16\nVERBOSE = 0\n";
  t += "LOCUS_FILE = " + fuzzing::fixture("penetrance/family.def") + "\n";
  t += "PEDIGREE_FILE = " + fuzzing::fixture("penetrance/family.ped") + "\n";
  t += "PENETRANCE_FILE = " + fuzzing::scratch_path("run.pen") + "\n";
  t += "OUTPUT_FILE = " + fuzzing::scratch_path("run.out") + "\n";
  t += "NEW_PED_FILE = " + fuzzing::scratch_path("new.ped") + "\n";
  t += "NEW_DEF_FILE = " + fuzzing::scratch_path("new.def") + "\n";
  if (column) t += "LIST_DIRECTED_READ(4) = NO\n";
  if (echo) t += "ECHO = 2\n";
  if (ordered) t += "COMMON_LOCUS_ORDER = YES\n";
  return t;
}

// Every matrix belongs to the locus that names it, has the locus's shape and holds penetrances:
// finite, at least 0, and 0 at the heterozygous cells of a person who is not female at an
// X-linked locus.
void check_matrices() {
  for (int32_t l = 1; l <= static_cast<int32_t>(sd.locus.size()); ++l) {
    const locus_type& locus = sd.locus(l);
    const int32_t k = locus.pen_matrix_index;
    if (k == 0) continue;
    fuzzing::require(l <= cfg.loci && sd.pen_matrix.allocated() && k >= 1 && k <= sd.pen_matrix.size(),
                     "a matrix index within the matrix set");
    const pen_matrix_type& m = sd.pen_matrix(k);
    fuzzing::require(m.locus == l, "a matrix belongs to its locus");
    const int32_t n = locus.alleles;
    fuzzing::require(m.penetrance.size(1) == n && m.penetrance.size(2) == n && m.penetrance.size(3) == cfg.people,
                     "a matrix has the shape of its locus");
    const bool x_linked = locus.chromosome_type == "X";
    for (int32_t i = 1; i <= cfg.people; ++i)
      for (int32_t a = 1; a <= n; ++a)
        for (int32_t b = 1; b <= n; ++b) {
          const double v = m.penetrance(a, b, i);
          fuzzing::require(std::isfinite(v) && v >= 0.0, "a penetrance is a finite number of at least 0");
          if (x_linked && a != b && !(sd.person(i).sex == cfg.female))
            fuzzing::require(v == 0.0, "no heterozygous penetrance for a male at an X-linked locus");
        }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  fuzzing::begin_run();
  fuzzing::read_fixed_study(control_text((mode & 1u) != 0, (mode & 2u) != 0, (mode & 4u) != 0));
  fuzzing::write_scratch("run.pen", data + 1, size - 1);
  int32_t error = 0;
  data_readers::read_penetrance_data(0, error);
  if (error == 0) check_matrices();
  fuzzing::end_run();
  return 0;
}
