/*
 * Writes the converted study to whichever output units are open, so an open unit is what requests
 * its file. convert_data_files handles the definition, then the map, then the SNP set, for which
 * write_snp_files picks the source arrays. A reported failure goes through stop_with and ends the
 * conversion before finished_program is set. The SNP step comes last and may change the SNP
 * settings in cfg.
 */
#include "options/data_conversion/convert_data_option.h"

#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/map_file.h"
#include "host/input_data/snp_data_writer.h"
#include "host/input_data/snp_definition.h"
#include "options/data_conversion/new_snp_slots.h"

namespace parlix::data_conversion {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Only writes the message and raises the stop flag; control comes back, so the caller must return
// by itself.
void stop_with(std::string_view first, std::string_view second = {}) {
  std::vector<fmt::Item> items{first};
  if (!second.empty()) items.emplace_back(second);
  items.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, items);
  sd.run_status.stop_program = 1;
}

// The text SNP loci become the SNPs 1..n of the new SNP definition file. Allele names longer than
// the 4 characters of a SNP allele are cut, with a warning.
bool text_snps_as_binary(const std::vector<int32_t>& loci) {
  if (loci.empty()) {
    stop_with(msg::cat(msg::error_head, "MAKE_BSD FINDS NO SNPS: NO LOCUS OF THE ", cfg.dl.trim(),
                       " FILE IS A CODOMINANT LOCUS OF ONE OR TWO ALLELES,"),
              " AND NO BINARY SNP DATA ARE READ.");
    return false;
  }
  // The check runs per allele, so a locus with two long names is warned about twice.
  for (const int32_t i : loci) {
    const locus_type& l = sd.locus(i);
    for (int32_t a = 1; a <= l.alleles; ++a)
      if (l.allele_name(a).len_trim() > 4)
        msg::write(msg::Route::Standard,
                   {msg::cat(msg::warning_head, "THE ALLELE NAMES OF LOCUS ", l.name.trim(),
                             " ARE CUT TO 4 CHARACTERS IN THE NEW SNP DEFINITION FILE.")});
  }
  // The new SNPs are numbered by their position in loci, the numbering pack_text_genotypes also
  // uses for its columns. The included range therefore has to be 1..n with nothing filtered out.
  const int32_t n = static_cast<int32_t>(loci.size());
  input_data::snp_records_from_loci(loci);
  cfg.binary_snps = n;
  cfg.first_included_snp = 1;
  cfg.last_included_snp = n;
  cfg.snps_to_analyze = n;
  return true;
}

// The new SNP definition, SNP data and SNP phase files.
bool write_snp_files() {
  PackedSnps packed;
  // True means that packed holds the data to write. It turns false only when the binary data read
  // need no padding, and then the arrays in sd are written directly.
  bool own_slots = true;
  if (cfg.snp_binary_files != 0) {
    own_slots = pad_slots_of_dropped_persons(packed);
  } else {
    // The same list feeds both the SNP records and the packing, which keeps definition and data in
    // the same order. An empty list stops here, before anything is packed.
    const std::vector<int32_t> loci = text_snp_loci();
    if (!text_snps_as_binary(loci)) return false;
    packed = pack_text_genotypes(loci);
  }
  input_data::write_new_snp_definition_file();
  int32_t error = 0;
  if (own_slots)
    input_data::write_binary_snp_arrays_to_data_file(packed.slots, packed.bits, packed.phases, error);
  else
    input_data::write_binary_snp_arrays_to_data_file(cfg.total_typed_at_snps, sd.snp_bit, sd.snp_bit_phase, error);
  if (error != 0) {
    stop_with(msg::cat(msg::error_head, "THE NEW SNP DATA FILE ", cfg.new_snp_data_file.trim(),
                       " CANNOT BE WRITTEN."));
    return false;
  }
  return true;
}

// The check lets the caller pass units that were never opened, since only the SNP definition unit
// is known to be open.
void close_if_open(int unit) {
  if (io::is_open(unit)) io::close(unit);
}

}  // namespace

void convert_data_files(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (io::is_open(new_def_unit)) {
    input_data::write_new_definition_file();
    io::close(new_def_unit);
  }
  if (io::is_open(new_map_unit)) {
    // A nonzero result is a failure: the SNP files are then not attempted and the run is not
    // marked finished.
    if (input_data::write_new_map_file() != 0) {
      stop_with(msg::cat(msg::error_head, "THE NEW MAP FILE ", cfg.new_map_file.trim(), " CANNOT BE WRITTEN."));
      return;
    }
    io::close(new_map_unit);
  }
  if (io::is_open(new_snp_def_unit)) {
    if (!write_snp_files()) return;
    for (const int unit : {new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit}) close_if_open(unit);
  }
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::data_conversion
