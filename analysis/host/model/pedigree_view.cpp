/*
 * Gathers the person, twin and family bounds of one pedigree from the shared tables, setting
 * last_family to -1 when no family table is allocated.
 */
#include "host/model/pedigree_view.h"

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
    v.last_family = -1;
  }
  return v;
}

}  // namespace parlix
