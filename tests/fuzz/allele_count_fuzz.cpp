// The allele-count file with its allele-key file. The first input byte chooses which of the two
// the rest of the input is (see two_file_support.h); the other is the fixture
// allele_count/good.aef (naming run.key) or allele_count/good.key. The study: pedigrees FAM1,
// TWINS (an MZ pair) and LEFT, read through the pedigree reader; tested loci 1, 3 and 4 of four,
// with 4, 5 and 10 alleles. The reader is called for every tested locus in order, with the
// counts allocated and zeroed for each, as the QTL association option calls it, until it fails.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/allele_count_file.h"
#include "two_file_support.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

const char* const study_pedigree =
    "FAM1 F . . M .\nFAM1 M . . F .\nFAM1 A F M M .\nFAM1 B F M F .\n"
    "TWINS P . . M .\nTWINS Q . . F .\nTWINS T1 P Q M X\nTWINS S P Q F .\nTWINS T2 P Q M X\n"
    "LEFT L1 . . M .\nLEFT L2 . . F .\n";

void set_locus(int32_t l, const char* name, const std::vector<std::string>& alleles) {
  locus_type& locus = sd.locus(l);
  locus.name = name;
  locus.alleles = static_cast<int32_t>(alleles.size());
  locus.allele_name.allocate(locus.alleles);
  for (int32_t a = 1; a <= locus.alleles; ++a) locus.allele_name(a) = alleles[static_cast<std::size_t>(a - 1)];
}

// The loci and positions that allele_count/good.key describes; locus 2 is not tested.
void set_tested_loci(FArray<int32_t, 1>& loci, FArray<int32_t, 1>& offset) {
  sd.locus.allocate(4);
  set_locus(1, "D1S100", {"101", "103", "105", "107"});
  set_locus(2, "UNUSED", {"X", "Y", "Z"});
  set_locus(3, "D2S200", {"A", "B", "C", "D", "E"});
  set_locus(4, "D3S300", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  const int32_t tested[] = {1, 3, 4};
  loci.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) loci(k) = tested[k - 1];
  offset.allocate(Bounds(0, 3));
  const double male[] = {0.10, 0.20, 0.30}, female[] = {0.12, 0.26, 0.30};
  sd.map_distance.allocate(3, 3);
  for (int32_t k = 1; k <= 3; ++k) {
    sd.map_distance(1, k) = male[k - 1];
    sd.map_distance(2, k) = female[k - 1];
    sd.map_distance(3, k) = (male[k - 1] + female[k - 1]) / 2;
  }
  sd.model_locus_point.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) sd.model_locus_point(k) = k;
}

int32_t person_named(const char* name) {
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).name == name) return i;
  fuzzing::require(false, "the study has the person");
  return 0;
}

// The counts of the locus just read: finite, and the secondary co-twin T2 has those of T1, the
// member of its set that the file may list.
void check_counts(int32_t alleles) {
  using fuzzing::require;
  const FArray<double, 2>& counts = sd.expected_alleles;
  require(counts.size(1) == alleles && counts.size(2) == cfg.people, "the counts keep their shape");
  for (int32_t i = 1; i <= cfg.people; ++i)
    for (int32_t a = 1; a <= alleles; ++a) require(std::isfinite(counts(a, i)), "counts are finite");
  const int32_t t1 = person_named("T1"), t2 = person_named("T2");
  for (int32_t a = 1; a <= alleles; ++a) require(counts(a, t2) == counts(a, t1), "a co-twin has his set's counts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string fixed_aef = fuzzing::fixture_naming("allele_count/good.aef", "run.key");
  static const std::string fixed_key = fuzzing::fixture_text("allele_count/good.key");
  fuzzing::TwoFileRun run(data, size, study_pedigree, {"run.aef", fixed_aef, "run.key", fixed_key});
  FArray<int32_t, 1> loci, offset;
  set_tested_loci(loci, offset);
  cfg.allele_count_file = "run.aef";
  const int32_t n = loci.size();
  for (int32_t m = 1; m <= n && run.error == 0; ++m) {
    const int32_t alleles = sd.locus(loci(m)).alleles;
    sd.expected_alleles.allocate(alleles, cfg.people);
    for (int32_t i = 1; i <= cfg.people; ++i)
      for (int32_t a = 1; a <= alleles; ++a) sd.expected_alleles(a, i) = 0.0;
    data_readers::read_allele_count_data(m, n, loci, offset, run.error);
    if (run.error == 0) check_counts(alleles);
  }
  if (run.error == 0) {
    fuzzing::require(offset(0) == 6, "a record takes 1 + 2 + 3 lines");
    fuzzing::require(!io::is_open(allele_count_unit) && !io::is_open(allele_key_unit),
                     "both files are closed at the end");
  }
  run.finish();
  return 0;
}
