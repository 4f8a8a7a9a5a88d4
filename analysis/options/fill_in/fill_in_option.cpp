// The entry of the imputation option: the run flags, the representation change to mixed data,
// the warnings and the chromosome check before the sweep, and the new SNP files after it.
#include "options/fill_in/fill_in_option.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/snp_data_writer.h"
#include "host/input_data/snp_definition.h"
#include "options/fill_in/fill_in_run.h"
#include "support/notice.h"

namespace parlix::fill_in_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

bool some_pedigree_has_families() {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    if (sd.pedigree_summary(p).nuclear_families > 0) return true;
  return false;
}

// Every typed person marked phased (fill 0xFF) or unphased (0): the data become mixed.
bool change_representation(ImputationRun& run, uint8_t fill) {
  cfg.all_unphased = 0;
  cfg.all_phased = 0;
  run.mixed = true;
  run.unordered_pairs = false;
  if (sd.snp_bit_phase.allocated()) sd.snp_bit_phase.deallocate();
  if (!allocate_or_report(sd.snp_bit_phase, "BINARY SNP PHASE", true,
                          Bounds(1, snp_phase_column_bytes(cfg.total_typed_at_snps)),
                          Bounds(run.first_snp, run.last_snp))) {
    sd.run_status.stop_program = 1;
    return false;
  }
  sd.snp_bit_phase.fill(fill);
  return true;
}

// A warning whose terminal copy ends with a line holding one blank.
void warn(std::string_view first, std::string_view second) {
  msg::write(msg::Route::ScreenIfVerbose, {first, second, " "});
  msg::write(msg::Route::OutputCopy, {first, second});
}

// The first two SNPs of first..last, in the order of the SNP definition file, that stand out of
// map order: a SNP placed before an earlier one of its chromosome (positions 0, unknown, are not
// compared), or a chromosome that comes back after another; none when the SNPs are in map order.
std::optional<std::pair<int32_t, int32_t>> first_snps_out_of_map_order(int32_t first, int32_t last) {
  std::vector<FixedText<8>> left;  // the chromosomes already passed
  int32_t previous = 0;            // the SNP before, in the file
  int32_t placed = 0;              // the last SNP of the current chromosome with a known position
  for (int32_t k = first; k <= last; ++k) {
    const snp_locus_type& snp = sd.snp_locus(k);
    if (previous != 0 && !(snp.chromosome == sd.snp_locus(previous).chromosome)) {
      if (std::find(left.begin(), left.end(), snp.chromosome) != left.end()) return std::pair(previous, k);
      left.push_back(sd.snp_locus(previous).chromosome);
      placed = 0;
    }
    if (snp.position > 0) {
      if (placed != 0 && snp.position < sd.snp_locus(placed).position) return std::pair(placed, k);
      placed = k;
    }
    previous = k;
  }
  return std::nullopt;
}

// The window slides along the SNP file: SNPs out of map order put SNPs far apart on the map into
// one window, and the imputation suffers without any other sign, so the terminal says so.
void warn_of_snps_out_of_map_order(const ImputationRun& run) {
  const auto pair = first_snps_out_of_map_order(run.first_snp, run.last_snp);
  if (!pair) return;
  analysis_support::notice(
      {msg::cat(msg::warning_head, "THE SNPS ", sd.snp_locus(pair->first).name.trim(), " AND ",
                sd.snp_locus(pair->second).name.trim(), " ARE NOT IN MAP ORDER."),
       " THE IMPUTATION WINDOW SLIDES ALONG THE SNPS IN THE ORDER OF THE SNP DEFINITION FILE,",
       " SO IT JOINS SNPS THAT LIE FAR APART AND IMPUTES POORLY: SORT THE SNPS BY CHROMOSOME",
       " AND POSITION FIRST."});
}

// The run flags and the start-up checks; false when the option returns before the sweep.
bool start_up(ImputationRun& run) {
  run.genotype_mode = cfg.model <= 1;
  run.best_pair = cfg.imputation_method == "BEST_HAPLOTYPE_PAIR";
  run.unordered_pairs = run.genotype_mode && cfg.all_unphased == 1;
  run.mixed = cfg.all_phased != 1 && cfg.all_unphased != 1;
  run.first_snp = snps_read().first;
  run.last_snp = snps_read().last;
  // With one SNP fewer than are read on each side every window already holds every SNP; a wider
  // flank would only add closing steps of padding, so the window is clipped to the SNPs read.
  run.flanking = std::min(cfg.flanking_snps, std::max(run.last_snp - run.first_snp, 0));
  run.positions = 2 * run.flanking + 1;
  if (cfg.all_phased != 0) {
    if (cfg.total_typed_at_snps != cfg.people) {
      run.families = some_pedigree_has_families();
      if (!change_representation(run, 0xFF)) return false;
    }
  } else {
    run.families = some_pedigree_has_families();
    if (run.families && cfg.all_unphased != 0 && !change_representation(run, 0)) return false;
  }
  if (run.genotype_mode && cfg.missing_snp_bit_data != 1) {
    warn(" *** WARNING *** SINCE THE INPUT INCLUDED NO MISSING SNP GENOTYPES,",
         " NO SNP GENOTYPE IMPUTATION ANALYSIS WAS PERFORMED.");
    return false;
  }
  if (!run.genotype_mode && cfg.all_phased != 0) {
    warn(" *** WARNING *** SINCE ALL SNP GENOTYPES IN THE INPUT WERE PHASED,",
         " NO SNP HAPLOTYPE IMPUTATION ANALYSIS WAS PERFORMED.");
    return false;
  }
  if (cfg.all_snps_autosomal != 1 && cfg.all_snps_xlinked != 1) {
    msg::write(msg::Route::Standard,
               {" *** ERROR *** FOR THE GENOTYPE IMPUTATION ANALYSIS OPTION",
                " EITHER ALL SNPS MUST BE AUTOSOMAL OR ALL MUST BE X-LINKED.",
                " PLEASE USE THE FILE CONVERSION OPTION TO CREATE TWO BINARY SNP DATA SETS,",
                " ONE WITH THE AUTOSOMAL SNPS, AND ONE WITH THE X-LINKED SNPS.", msg::terminated});
    sd.run_status.stop_program = 1;
    return false;
  }
  if (run.genotype_mode) cfg.zoom_snp = -1;
  warn_of_snps_out_of_map_order(run);
  return true;
}

// The new SNP definition file (its two header lines, then the host's SNP lines), the new SNP
// data file and, for data that stay mixed, the new SNP phase file.
void write_new_snp_files(const ImputationRun& run) {
  input_data::write_new_snp_definition_file();
  io::close(new_snp_def_unit);
  int32_t error = 0;
  input_data::write_binary_snp_arrays_to_data_file(cfg.total_typed_at_snps, sd.snp_bit, sd.snp_bit_phase, error);
  if (error != 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(" *** ERROR *** PROBLEM WRITING THE NEW SNP DATA FILE ", cfg.new_snp_data_file.trim()),
                msg::terminated});
    sd.run_status.stop_program = 1;
    return;
  }
  io::close(new_snp_data_unit);
  if (run.genotype_mode) {
    const bool unmixed = cfg.all_phased != 0 || cfg.all_unphased != 0;
    io::close(new_snp_phase_unit, unmixed);
    if (unmixed) cfg.new_snp_phase_file.blank();
  }
  sd.run_status.finished_program = 1;
}

}  // namespace

void genotype_haplotype_imputation(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (cfg.model == 3) return;
  ImputationRun run;
  if (!start_up(run)) return;
  sweep(run);
  if (!run.genotype_mode) {
    cfg.all_phased = 1;
    cfg.all_unphased = 0;
  }
  cfg.missing_snp_bit_data = 0;
  if (cfg.model == 0) return;
  write_new_snp_files(run);
}

}  // namespace parlix::fill_in_option
