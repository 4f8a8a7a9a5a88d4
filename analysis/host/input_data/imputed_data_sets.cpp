#include "host/input_data/imputed_data_sets.h"

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/new_pedigree_records.h"

namespace parlix::input_data {

void write_imputed_data_sets(int32_t& error) {
  error = 0;
  const bool added_column = write_definition_with_typed_marks();
  const bool marks = someone_untyped_at_snps();
  const FixedText<10> typed = snps_typed_text();
  const FixedText<10> untyped;
  write_new_pedigree_format_lines();
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const pedigree_summary_type& summary = sd.pedigree_summary(p);
    if (write_new_pedigree_record(summary.females + summary.males, summary.name.view(), sd.pedigree_copies(p)) != 0)
      error = 1;
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
      person_type& who = sd.person(i);
      const FixedText<10>& mark = who.typed_at_snps == 1 ? typed : untyped;
      if (marks && cfg.snps_typed_number != 0) who.set_phenotype(cfg.snps_typed_number, mark);
      if (write_new_person_record(i, {.typed_column = added_column ? &mark : nullptr}) != 0) error = 1;
    }
  }
}

}  // namespace parlix::input_data
