#include "host/input_data/snp_files_in_new_order.h"

#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/snp_data_writer.h"
#include "host/input_data/snp_definition.h"
#include "host/input_data/snp_slot_gather.h"

namespace parlix::input_data {
namespace {

// The person of every position 1..new_order(0); empty when some position has none.
std::vector<int32_t> position_persons() {
  const int32_t positions = sd.new_order(0);
  if (sd.new_order_person.allocated() && sd.new_order_person.size() == positions)
    return {sd.new_order_person.begin(), sd.new_order_person.end()};
  std::vector<int32_t> person(static_cast<std::size_t>(positions), 0);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const int32_t k = sd.new_order(i);
    if (k < 1) continue;
    if (k > positions || person[static_cast<std::size_t>(k - 1)] != 0) return {};
    person[static_cast<std::size_t>(k - 1)] = i;
  }
  for (int32_t i : person)
    if (i == 0) return {};
  return person;
}

// The slots (1-based, of the data in memory) of the given persons; empty when one has none.
std::vector<int64_t> slots_of(const std::vector<int32_t>& persons) {
  std::vector<int64_t> slot_of_person(static_cast<std::size_t>(cfg.people) + 1, 0);
  for (int64_t s = 1; s <= sd.snp_slot_person.size(); ++s) {
    const int32_t p = sd.snp_slot_person(s);
    if (p >= 1 && p <= cfg.people) slot_of_person[static_cast<std::size_t>(p)] = s;
  }
  std::vector<int64_t> slots;
  slots.reserve(persons.size());
  for (int32_t p : persons) {
    if (p < 1 || p > cfg.people || slot_of_person[static_cast<std::size_t>(p)] == 0) return {};
    slots.push_back(slot_of_person[static_cast<std::size_t>(p)]);
  }
  return slots;
}

}  // namespace

void write_snp_data_with_new_order(int32_t& error) {
  error = 1;
  if (!sd.new_order.allocated() || !sd.snp_bit.allocated() || !sd.snp_slot_person.allocated() ||
      !io::is_open(new_snp_def_unit))
    return;
  const std::vector<int32_t> persons = position_persons();
  const std::vector<int64_t> slots = slots_of(persons);
  if (slots.size() != static_cast<std::size_t>(sd.new_order(0))) return;
  const bool mixed = cfg.all_phased == 0 && cfg.all_unphased == 0;
  // The slots are put in their new order column by column as the data file is written.
  const SnpSlotGather genotypes(slots, 2);
  const SnpSlotGather phases(mixed ? slots : std::vector<int64_t>{}, 1);
  write_new_snp_definition_file();
  write_binary_snp_arrays_to_data_file(static_cast<int32_t>(slots.size()), sd.snp_bit, sd.snp_bit_phase, error,
                                       {&genotypes, mixed ? &phases : nullptr});
}

}  // namespace parlix::input_data
