// Pedigrees whose maternal-fetal likelihood terms are equal: a study of a thousand case-parent
// trios has only a few dozen kinds of trio, and each kind is peeled once per evaluation.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/peeling_engine.h"

namespace parlix::maternal_fetal {

// For each pedigree p (entry p - 1), the first pedigree whose list over `sets` gives the same
// log-likelihood at any values: the same persons in the same order with the same parents (by
// position), MZ twin links, sexes, affection (counts_as_affected) and populations, and the same
// genotype sets at every locus of `sets`. A peeled locus with penetrances (which may be the
// person's own) makes every pedigree its own.
std::vector<int32_t> alike_pedigrees(const peeling_engine::GenotypeSets& sets);

}  // namespace parlix::maternal_fetal
