/*
 * Turns the superlocus requests of the configuration into records whose components are locus
 * numbers. The records are built and checked in a local array, so that one pass reports the faults
 * of all requests; they are moved to sd.superlocus, and the count is set, only when none failed.
 * The loci must be in place before, because names are looked up and chromosome types read from
 * them.
 */
#include "host/input_data/superlocus_records.h"

#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/input_data/name_lookup.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

constexpr int32_t most_components = 5;

bool xlinked(int32_t locus) { return sd.locus(locus).chromosome_type == "X"; }

}  // namespace

void build_superlocus_records(int32_t& error) {
  error = 0;
  const auto count = static_cast<int32_t>(cfg.superlocus_requests.size());
  FArray<superlocus_record_type, 1> records(count);
  for (int32_t q = 1; q <= count; ++q) {
    const SuperlocusRequest& request = cfg.superlocus_requests[static_cast<std::size_t>(q - 1)];
    superlocus_record_type& record = records(q);
    record.name = request.name;
    record.short_name = request.name;
    record.components = static_cast<int32_t>(request.loci.size());
    record.component_locus.allocate(record.components);
    bool known = true;
    for (int32_t r = 1; r <= record.components; ++r) {
      const FixedText<16>& name = request.loci[static_cast<std::size_t>(r - 1)];
      record.component_locus(r) = find_locus_or_factor(name.trim(), 1, cfg.loci);
      if (record.component_locus(r) != 0) continue;
      report_unknown_name("LOCUS", name.trim(), "DEFINITION");
      known = false;
    }
    if (!known) {
      error = 1;
      // A component left at 0 must not reach the chromosome check below, which uses it as an index
      // into sd.locus.
      continue;
    }
    if (record.components > most_components) {
      msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "SUPERLOCUS ", request.name.trim(), " COMBINES ",
                                                 msg::int_text(record.components), " LOCI;"),
                                        " A SUPERLOCUS CAN COMBINE AT MOST 5 LOCI."});
      error = 1;
    }
    bool some_x = false;
    bool some_autosomal = false;
    // The conditional picks the flag to set, so both end up true only for a mix. Any type other
    // than "X" counts as autosomal here, "Z" included.
    for (int32_t r = 1; r <= record.components; ++r) (xlinked(record.component_locus(r)) ? some_x : some_autosomal) = true;
    if (some_x && some_autosomal) {
      msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "SUPERLOCUS ", request.name.trim(),
                                                 " COMBINES X-LINKED AND AUTOSOMAL LOCI.")});
      error = 1;
    }
  }
  if (error != 0) return;
  sd.superlocus = std::move(records);
  cfg.superloci = count;
}

}  // namespace parlix::input_data
