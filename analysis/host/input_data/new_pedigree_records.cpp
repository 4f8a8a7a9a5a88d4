/*
 * Writes format lines, pedigree records and person records to new_ped_unit. A record is gathered
 * as a list of items in column order and handed to the format engine, whose status goes back to
 * the caller. Both record writers go by read_pedigree_records: when it is 1 the pedigree name
 * stands in a record of its own, otherwise it opens each person record.
 */
#include "host/input_data/new_pedigree_records.h"

#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::input_data {

FixedText<10> snps_typed_text() {
  return cfg.snps_typed_designator == "EVERYONE" ? FixedText<10>("YES_SNPS") : cfg.snps_typed_designator;
}

bool someone_untyped_at_snps() {
  if (cfg.snp_binary_files == 0) return false;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps != 1) return true;
  return false;
}

void write_new_pedigree_format_lines() {
  if (cfg.list_directed_read(3) == 1) return;
  if (cfg.read_pedigree_records == 1) fmt::write(new_ped_unit, "(A)", {cfg.ped_format_1_input.trim()});
  fmt::write(new_ped_unit, "(A)", {cfg.ped_format_2_input.trim()});
}

int write_new_pedigree_record(int32_t members, std::string_view name, int32_t copies) {
  // Without pedigree records there is nothing to write, and 0 is returned, so callers need not
  // test the layout themselves.
  if (cfg.read_pedigree_records != 1) return 0;
  std::vector<fmt::Item> items{int64_t{members}, name};
  if (cfg.read_pedigree_copies == 1) items.emplace_back(int64_t{copies});
  return fmt::write(new_ped_unit, cfg.ped_format_1_output.trim(), items);
}

int write_new_person_record(int32_t person, const PersonRecordExtras& extras) {
  const person_type& who = sd.person(person);
  std::vector<fmt::Item> items;
  // Besides the phenotypes, variables and appended texts there are at most 7 items: the pedigree
  // name, five personal texts and the typed column. The 8 therefore covers them without regrowth.
  items.reserve(static_cast<std::size_t>(8 + cfg.phenotypes + cfg.variables) + extras.appended_texts.size());
  if (cfg.read_pedigree_records != 1) items.emplace_back(who.pedigree_name.view());
  for (const FixedText<8>* t : {&who.name, &who.father_name, &who.mother_name, &who.sex, &who.twin_designator})
    items.emplace_back(t->view());
  for (int32_t c = 1; c <= cfg.phenotypes; ++c) items.emplace_back(who.phenotype(c).view());
  if (extras.typed_column != nullptr) items.emplace_back(extras.typed_column->view());
  for (int32_t v = 1; v <= cfg.variables; ++v) items.emplace_back(who.variable_text(v).view());
  for (const FixedText<10>& t : extras.appended_texts) items.emplace_back(t.view());
  return fmt::write(new_ped_unit, cfg.ped_format_2_output.trim(), items);
}

}  // namespace parlix::input_data
