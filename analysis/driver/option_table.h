// The option table: one row per analysis option, the one list of options of the program. A row
// holds the option's entry, the host steps the driver takes before and after it, and the rules
// (new files, what the option needs read, reader branches) that the host consults through
// host/core/option_rules.h. Adding an option is one row here plus its module.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/option_rules.h"
#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::driver {

struct OptionRow {
  OptionRules rules;
  // The option's entry; null for an option whose rules the host knows but that this program
  // does not offer (a control file naming it is refused). It is handed the run's random stream,
  // which the driver built from the control file's seeds and the SNP reader's fill-ins may have
  // advanced, and what the binary SNP read returned for a later pass over the data file (not
  // streamed when the read held the genotypes or there was none). Every draw of the option comes
  // from that stream; an entry that draws nothing, or reads no SNP columns again, leaves the
  // parameter unnamed.
  void (*entry)(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps) = nullptr;
  // A host step before the entry; false when it stopped the run.
  bool (*before)() = nullptr;
  // A host step after the entry, taken whatever the entry did.
  void (*after)() = nullptr;
};

// Every row, in option order.
std::span<const OptionRow> option_table();

// The row of `option`, or nullptr.
const OptionRow* find_option_row(int32_t option);

// Installs the rules of every row for the host (option_rules::install), each marked offered
// when its row has an entry. The driver calls it at the start of every run.
void install_option_rules();

}  // namespace parlix::driver
