/*
 * Runs two passes over shared state in cfg and sd, first over SNPs, then over typed persons. The
 * SNP pass sets excluded flags and lowers cfg.snps_to_analyze, which the person pass uses to
 * choose its denominator and to decide whether the missing counts must be taken again. The packed
 * genotypes are only read, either from memory or block by block through the replay. The order
 * matters, as a person's rate covers just the SNPs that survived the first pass.
 */
#include "input/snp_filters.h"

#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "input/snp_binary_reader.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// A limit written "(F8.4)": 0.95 is "  0.9500".
std::string rate_text(double rate) { return fmt::format("(F8.4)", {rate}); }

void output_lines(std::initializer_list<fmt::Item> lines) { msg::write(msg::Route::OutputOnly, lines); }

// Drops the SNPs below the limit; notes whether the zoom and major-locus SNPs were among them.
int32_t filter_snps(bool& zoom_dropped, bool& major_dropped) {
  int32_t dropped = 0;
  const int32_t n = cfg.total_typed_at_snps;
  // Written as a negated comparison, so a NaN limit turns the filter off like 0 does. With no
  // typed persons the rate below would divide by zero.
  if (!(cfg.min_success_rate_per_snp > 0.0) || n <= 0) return 0;
  const std::string limit = rate_text(cfg.min_success_rate_per_snp);
  const SnpRange range = snps_read();
  for (const int32_t k : range) {
    snp_locus_type& snp = sd.snp_locus(k);
    // A SNP excluded earlier is passed over, so the counters are not lowered for it twice.
    if (snp.excluded != 0) continue;
    // With 200 typed persons and 12 missing the rate is 188/200 = 0.94, which a limit of 0.95
    // drops; a rate equal to the limit is kept.
    const double rate = static_cast<double>(n - snp.genotype_count(4)) / n;
    if (!(rate < cfg.min_success_rate_per_snp)) continue;
    snp.excluded = 1;
    if (snp.chromosome_type == "X") --cfg.xlinked_snps;
    if (dropped == 0)
      output_lines({" MINIMUM ALLOWED GENOTYPE SUCCESS RATE PER SNP IS CURRENTLY: " + limit,
                    " THE FOLLOWING SNPS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES.",
                    "                           GENOTYPING ", " SNP NAME                 SUCCESS RATE"});
    ++dropped;
    msg::write(msg::Route::OutputOnly, {snp.name.view(), rate}, "(1X,A16,10X,F8.4)");
    // Clearing the index loses the fact that a zoom SNP was set, so the flag carries it to
    // warn_once.
    if (cfg.zoom_snp == k) {
      zoom_dropped = true;
      cfg.zoom_snp = 0;
    }
    if (cfg.major_snp == k) {
      major_dropped = true;
      cfg.major_snp = 0;
    }
  }
  if (dropped > 0) cfg.snps_to_analyze -= dropped;
  else output_lines({" NONE OF THE INPUT SNPS  HAVE A GENOTYPE SUCCESS RATE LESS THAN " + limit});
  return dropped;
}

// The warned marks live in cfg and so outlast the call: a later call that drops such a SNP stays
// silent.
void warn_once(bool zoom_dropped, bool major_dropped) {
  const OptionRules& rules = option_rules::current();
  const bool zoom_used = option_rules::holds(rules.uses_zoom_snp, cfg);
  if (zoom_used && zoom_dropped && cfg.zoom_warned != 1) {
    cfg.zoom_warned = 1;
    msg::write(msg::Route::Standard, {msg::cat(msg::warning_head, "THE ZOOM SNP NAMED: ", cfg.zoom_snp_name.trim()),
                                      " WAS NOT ANALYZED DUE TO LOW GENOTYPE SUCCESS RATE."});
  }
  if (rules.uses_major_locus && major_dropped && cfg.major_warned != 1) {
    cfg.major_warned = 1;
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE MAJOR LOCUS NAMED: ", cfg.major_locus_name.trim()),
                " WAS FILTERED DUE TO LOW GENOTYPE SUCCESS RATE."});
  }
}

// Counts again, per person, the missing codes at the SNPs still analysed: in unphased data every
// code 3, in mixed data the codes 3 of unphased slots; all-phased data have none.
void recount_missing_genotypes(const SnpReplay& replay) {
  // Everyone is reset first, so the early returns below leave counts of 0 and untyped persons keep
  // no old count.
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).missing_snps = 0;
  if (cfg.all_unphased == 0 && cfg.all_phased == 1) return;
  const bool mixed = cfg.all_unphased == 0;
  // Slots go to typed persons in person order, so entry s holds the person of slot s + 1.
  std::vector<int32_t> slot_person;
  for (int32_t i = 1; i <= cfg.people && static_cast<int64_t>(slot_person.size()) < cfg.total_typed_at_snps; ++i)
    if (sd.person(i).typed_at_snps == 1) slot_person.push_back(i);
  const int64_t slots = static_cast<int64_t>(slot_person.size());
  if (slots == 0) return;
  const int64_t bytes = snp_column_bytes(slots);
  std::vector<int32_t> missing(slot_person.size(), 0);
  const auto count = [&](int32_t k, const uint8_t* column) {
    const uint8_t* phases = mixed ? sd.snp_bit_phase.ptr(1, k) : nullptr;
    for (int64_t j = 0; j < bytes; ++j) {
      const unsigned b = column[j];
      // Leaves the low bit of each two-bit field set only where both bits are 1. For b = 0xC7
      // (fields 3, 1, 0, 3 from the low end) it gives 0x41, marking the first and fourth slots of
      // the byte.
      unsigned code3 = b & (b >> 1) & 0x55u;
      if (code3 == 0) continue;
      for (int t = 0; t < 4; ++t) {
        const int64_t slot = 4 * j + t + 1;
        // The last byte may have fields beyond the last slot; these belong to nobody and would
        // index past the end of missing.
        if (slot > slots || !((code3 >> (2 * t)) & 1u)) continue;
        // In a phased slot both bits set mean the genotype 2|2, not a missing one.
        if (mixed && snp_phase_bit(phases, slot)) continue;
        ++missing[slot - 1];
      }
    }
  };
  const SnpRange range = snps_read();
  if (replay.streamed) {
    // Streamed genotypes are counted block by block as they are read again.
    const bool read = for_each_snp_block(replay, 1024, [&](const SnpBlock& block) {
      for (int64_t k = block.first; k <= block.last; ++k)
        if (sd.snp_locus(k).excluded == 0) count(static_cast<int32_t>(k), block.column(k));
    });
    // A failed read flags the run to stop and leaves all counts at the 0 set above, not at partial
    // sums.
    if (!read) {
      sd.run_status.stop_program = 1;
      return;
    }
  } else {
    for (const int32_t k : range)
      if (sd.snp_locus(k).excluded == 0) count(k, sd.snp_bit.ptr(1, k));
  }
  for (int64_t s = 0; s < slots; ++s) sd.person(slot_person[s]).missing_snps = missing[s];
}

// Must follow filter_snps. The recount has to finish before the loop clears any typed_at_snps,
// because it derives the slots from that flag.
int32_t filter_persons(const SnpReplay& replay) {
  int32_t dropped = 0;
  if (!(cfg.min_success_rate_per_person > 0.0) || cfg.snps_to_analyze <= 0) return 0;
  const std::string limit = rate_text(cfg.min_success_rate_per_person);
  const int64_t in_range = snps_read().count();
  int64_t denominator = in_range;
  // Equal numbers mean no SNP of the range is left out, so the existing missing counts still fit.
  // If 950 of 1000 remain, those counts could include misses at dropped SNPs, so they are taken
  // again over the 950.
  if (cfg.snps_to_analyze != in_range) {
    recount_missing_genotypes(replay);
    denominator = cfg.snps_to_analyze;
  }
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& p = sd.person(i);
    if (p.typed_at_snps != 1) continue;
    // With 950 SNPs and 60 missing the rate is 890/950, about 0.937, below a limit of 0.95.
    const double rate = static_cast<double>(denominator - p.missing_snps) / static_cast<double>(denominator);
    if (!(rate < cfg.min_success_rate_per_person)) continue;
    p.typed_at_snps = 0;
    if (dropped == 0)
      output_lines({" MINIMUM ALLOWED GENOTYPE SUCCESS RATE PER PERSON IS CURRENTLY: " + limit,
                    " THE FOLLOWING INDIVIDUALS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES.",
                    " PEDIGREE    INDIVIDUAL    GENOTYPING ", "   NAME         NAME      SUCCESS RATE"});
    ++dropped;
    msg::write(msg::Route::OutputOnly, {p.pedigree_name.view(), p.name.view(), rate}, "(1X,A8,5X,A8,5X,F8.4)");
  }
  if (dropped == 0) output_lines({" NONE OF THE INDIVIDUALS HAVE A GENOTYPE SUCCESS RATE LESS THAN " + limit});
  return dropped;
}

}  // namespace

// Both output counts are assigned on every call, and are 0 when the matching filter is off.
void filter_on_success_rates(const SnpReplay& replay, int32_t& persons_excluded, int32_t& snps_excluded) {
  bool zoom_dropped = false;
  bool major_dropped = false;
  snps_excluded = filter_snps(zoom_dropped, major_dropped);
  warn_once(zoom_dropped, major_dropped);
  persons_excluded = filter_persons(replay);
}

}  // namespace parlix::data_readers
