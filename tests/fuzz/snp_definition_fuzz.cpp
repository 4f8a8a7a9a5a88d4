// The SNP definition file: the input bytes are the whole file, read as the driver reads it after
// the control file (no locus definition file, the whole range of SNPs, ECHO = 2).
#include <cmath>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/snp_definition.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::begin_run();
  cfg.echo = 2;
  cfg.snp_def_file = fuzzing::write_scratch("run.snpdef", data, size);
  cfg.snp_binary_files = 1;
  int32_t error = 0;
  input_data::read_snp_definition_file(error);
  if (error == 0) {
    const int32_t n = cfg.binary_snps;
    fuzzing::require(n >= 0 && sd.snp_locus.size() == n, "one record per SNP line");
    fuzzing::require(cfg.first_included_snp == 1 && cfg.last_included_snp == n && cfg.snps_to_analyze == n,
                     "the whole range is analysed");
    fuzzing::require(sd.snp_group.size() == cfg.snp_groups && cfg.unassigned_snps <= cfg.snp_groups,
                     "one record per SNP group");
    int64_t members = 0;
    for (int32_t g = 1; g <= cfg.snp_groups; ++g) {
      int32_t size = 0;
      for (int32_t k = sd.snp_group(g).first_member; k != 0; k = sd.snp_locus(k).next_in_group) {
        fuzzing::require(k >= 1 && k <= n && sd.snp_locus(k).group == g && ++size <= n, "a group chains its SNPs");
      }
      fuzzing::require(size == sd.snp_group(g).size, "a group chains as many SNPs as it counts");
      members += size;
    }
    fuzzing::require(members == n, "every SNP is in one group");
    for (int32_t k = 1; k <= n; ++k) {
      const snp_locus_type& s = sd.snp_locus(k);
      fuzzing::require(std::isfinite(s.weight) && s.weight >= 0.0, "weights are numbers of at least 0");
      fuzzing::require(s.position >= 0, "positions are not negative");
      fuzzing::require(s.chromosome_type == "A" || s.chromosome_type == "X" || s.chromosome_type == "Z",
                       "chromosome types are A, X or Z");
    }
  }
  fuzzing::end_run();
  return 0;
}
