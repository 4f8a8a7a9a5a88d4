/*
 * Copies index bounds from sd into views and follows twin links.
 */
#include "host/core/pedigree_view.h"

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix {

PedigreeView make_pedigree_view(int32_t p) {
  PedigreeView v;
  v.pedigree = p;
  v.first_person = sd.pedigree_start(p);
  v.last_person = sd.pedigree_finish(p);
  v.last_twin = sd.pedigree_twin_finish(p);
  if (sd.family_start.allocated()) {
    v.first_family = sd.family_start(p);
    v.last_family = sd.family_finish(p);
  } else {
    // With first_family left at 0, a loop from first to last family runs zero times.
    v.last_family = -1;
  }
  return v;
}

PedigreeRange all_pedigrees() { return PedigreeRange(cfg.pedigrees); }

int32_t primary_twin(int32_t person) {
  if (sd.next_twin(person) == 0) return person;
  // With links 5 to 7 and 7 to -5, both persons give 5.
  int32_t j = person;
  while (sd.next_twin(j) > 0) j = sd.next_twin(j);
  return -sd.next_twin(j);
}

}  // namespace parlix
