// The binary SNP data and phase files, read as the driver reads them after the pedigree file,
// followed by the person and SNP filters. A fixed study of five persons (one of them without a
// trait value) and three SNPs (the second X-linked) gives the shape: B = 2 bytes per SNP in the
// data file, P = 1 byte per SNP in the phase file.
//
// The first input byte chooses the mode, the rest is a file:
//   bits 0-1: 0 or 3 the data file, no phase file named; 1 the data file, with a fixed phase file;
//             2 the phase file of a fixed mixed data file;
//   bit 2:    fill in missing genotypes;
//   bit 3:    only SNP 2 is read.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/input_data/snp_slot_compaction.h"
#include "input/missing_phenotype_filter.h"
#include "input/snp_binary_reader.h"
#include "input/snp_filters.h"
#include "input/snp_genotypes.h"

using namespace parlix;

namespace {

constexpr int kPersons = 5;
constexpr int kSnps = 3;

const char kDefinition[] = "[VARIABLES]\nTRAIT\n";

const char kPedigree[] =
    "F1 P1 . . M . 1.5\n"
    "F1 P2 . . F . 0.5\n"
    "F1 P3 P1 P2 M . .\n"
    "F2 P4 . . F . 2.0\n"
    "F2 P5 . . M . 1.0\n";

const char kSnpDefinition[] =
    "    2.40  = FILE FORMAT VERSION NUMBER.\n"
    "       3  = NUMBER OF SNPS LISTED HERE.\n"
    "S1               1              1000 A    G   \n"
    "S2               X              2000 A    G   \n"
    "S3               1              3000 A    G   \n";

// Mixed data (some genotypes phased, as the phase file says) and a phase file for it.
const uint8_t kMixedData[] = {0x49, 0x50, 0x05, 0x1B, 0x02, 0xE4, 0x01, 0x6C, 0x03};
const uint8_t kPhase[] = {0x05, 0x1A, 0x00};

std::string control_text(bool phase_file, bool fill, bool subset) {
  std::string t =
      "OPTION = 24\nMODEL = 1\nTRAIT = TRAIT, GRAND\nVERBOSE = 0\n"
      "MIN_SUCCESS_RATE_PER_SNP = 0.5\nMIN_SUCCESS_RATE_PER_PERSON = 0.5\n";
  t += "LOCUS_FILE = " + fuzzing::write_scratch("study.def", kDefinition) + "\n";
  t += "PEDIGREE_FILE = " + fuzzing::write_scratch("study.ped", kPedigree) + "\n";
  t += "SNP_DEF_FILE = " + fuzzing::write_scratch("study.snpdef", kSnpDefinition) + "\n";
  t += "SNP_DATA_FILE = " + fuzzing::scratch_path("study.bed") + "\n";
  t += "OUTPUT_FILE = " + fuzzing::scratch_path("run.out") + "\n";
  t += "PLOT_FILE = " + fuzzing::scratch_path("run.csv") + "\n";
  if (phase_file) t += "SNP_PHASE_FILE = " + fuzzing::scratch_path("study.phase") + "\n";
  if (fill) t += "FILL_IN_MISSING_SNPS = YES\n";
  if (subset) t += "FIRST_INCLUDED_SNP = 2\nLAST_INCLUDED_SNP = 2\n";
  return t;
}

// Counts and codes of the SNPs just read, before any filter. Option 24's marginal tests stream
// unphased data, so such a read keeps no array.
void check_read(const data_readers::SnpReplay& replay, int64_t first, int64_t last) {
  const int64_t typed = cfg.total_typed_at_snps;
  if (replay.streamed)
    fuzzing::require(cfg.all_unphased == 1 && !sd.snp_bit.allocated(), "only unphased data are streamed");
  else
    fuzzing::require(sd.snp_bit.size(1) == snp_column_bytes(typed) && sd.snp_bit.size(2) == last - first + 1,
                     "the data array holds the SNPs read");
  for (int64_t k = first; k <= last; ++k) {
    const snp_locus_type& s = sd.snp_locus(static_cast<int32_t>(k));
    const auto& c = s.genotype_count;
    fuzzing::require(c(1) >= 0 && c(2) >= 0 && c(3) >= 0 && c(1) + c(2) + c(3) <= 2 * typed,
                     "allele counts within twice the typed persons");
    fuzzing::require(c(4) >= 0 && c(4) <= typed, "missing genotypes within the typed persons");
    fuzzing::require(s.allele1_frequency >= 0.0 && s.allele1_frequency <= 1.0, "allele frequency in [0, 1]");
  }
  for (int32_t i = 1; i <= cfg.people; ++i)
    fuzzing::require(sd.person(i).missing_snps >= 0 && sd.person(i).missing_snps <= last - first + 1,
                     "missing SNPs of a person within the SNPs read");
}

// Codes after the filters: every value is a genotype code, a male is never heterozygous at the
// X-linked SNP, and fill-in leaves no typed person missing at an unphased genotype.
void check_codes(int64_t first, int64_t last, bool fill) {
  int32_t typed = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) typed += sd.person(i).typed_at_snps == 1 ? 1 : 0;
  fuzzing::require(typed == cfg.total_typed_at_snps, "typed persons counted");
  std::vector<int32_t> g(static_cast<std::size_t>(cfg.people));
  for (int64_t k = first; k <= last; ++k) {
    if (sd.snp_locus(static_cast<int32_t>(k)).excluded != 0) continue;
    analysis_support::fetch_snp_genotypes(static_cast<int32_t>(k), g);
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const int32_t v = g[static_cast<std::size_t>(i - 1)];
      fuzzing::require(v >= -2 && v <= 3, "genotype code in range");
      if (sd.person(i).typed_at_snps != 1) {
        fuzzing::require(v == 3, "an untyped person reads missing");
        continue;
      }
      if (k == 2 && sd.person(i).sex == cfg.male)
        fuzzing::require(v != 1 && v != -1 && v != -2, "no heterozygous male at the X-linked SNP");
      if (fill && cfg.all_unphased == 1) fuzzing::require(v != 3, "fill-in leaves no missing genotype");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const unsigned files = mode & 3u;
  const bool fill = (mode & 4u) != 0;
  const bool subset = (mode & 8u) != 0;
  fuzzing::begin_run();
  fuzzing::read_fixed_study(control_text(files == 1 || files == 2, fill, subset));
  fuzzing::require(cfg.people == kPersons && cfg.binary_snps == kSnps && cfg.total_typed_at_snps == kPersons,
                   "the fixed study has its shape");
  if (files == 2) {
    fuzzing::write_scratch("study.bed", kMixedData, sizeof kMixedData);
    fuzzing::write_scratch("study.phase", data + 1, size - 1);
  } else {
    fuzzing::write_scratch("study.bed", data + 1, size - 1);
    fuzzing::write_scratch("study.phase", kPhase, sizeof kPhase);
  }

  // As the driver reads the SNP data, drawing the fill-ins from a stream on the configured seeds.
  int32_t data_status = 0;
  int32_t phase_status = 0;
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  data_readers::SnpReplay replay =
      data_readers::read_snp_binary_data(stream, cfg.fill_missing, 0, data_status, phase_status);
  if (data_status == 0 && phase_status == 0) {
    const int64_t first = subset ? cfg.first_included_snp : 1;
    const int64_t last = subset ? cfg.last_included_snp : cfg.binary_snps;
    check_read(replay, first, last);
    int32_t persons_excluded = 0;
    int32_t snps_excluded = 0;
    data_readers::filter_on_success_rates(replay, persons_excluded, snps_excluded);
    if (sd.run_status.stop_program == 0) {
      int32_t excluded = 0;
      data_readers::filter_on_missing_phenotypes(excluded);
    }
    if (sd.run_status.stop_program == 0)
      fuzzing::require(data_readers::hold_streamed_snp_genotypes_when_slots_lost(replay), "streamed genotypes held");
    if (sd.run_status.stop_program == 0) input_data::compact_snp_slots();
    // The codes are checked in the array, which a streamed read fills as the whole read would.
    if (sd.run_status.stop_program == 0) fuzzing::require(data_readers::hold_streamed_snp_genotypes(replay), "streamed genotypes held");
    if (sd.run_status.stop_program == 0) check_codes(first, last, fill);
  }
  fuzzing::end_run();
  return 0;
}
