/*
 * Keeps, for each locus column, a few texts with the outcome of their checks, in one flat vector
 * where every locus owns a run of fixed length. note appends to a run, and find scans only the
 * part that held_ counts as filled.
 */
#include "input/pedigree/locus_text_memo.h"

#include <algorithm>
#include <cstring>

#include "host/core/constants.h"

namespace parlix::data_readers {
namespace {

bool same(const FixedText<10>& a, const FixedText<10>& b) { return std::memcmp(a.data(), b.data(), 10) == 0; }

}  // namespace

const LocusTextMemo::Outcome* LocusTextMemo::find(int32_t locus, const FixedText<10>& text) const {
  const auto l = static_cast<std::size_t>(locus - 1);
  if (l >= held_.size()) return nullptr;
  const Outcome* run = outcomes_.data() + l * texts_per_locus;
  for (std::size_t k = 0; k < held_[l]; ++k)
    if (same(run[k].read, text)) return run + k;
  return nullptr;
}

void LocusTextMemo::note(int32_t locus, const Outcome& outcome) {
  const auto l = static_cast<std::size_t>(locus - 1);
  if (l >= held_.size()) {
    // Growing may move the storage, so a pointer obtained from find must not be used after a later
    // note.
    const std::size_t loci = std::max(l + 1, static_cast<std::size_t>(std::max(cfg.loci, 0)));
    held_.resize(loci, 0);
    outcomes_.resize(loci * texts_per_locus);
  }
  if (held_[l] == texts_per_locus) return;
  // For locus 3 with one outcome held, the slot is 2 * 4 + 1 = 9, and the count then becomes 2.
  outcomes_[l * texts_per_locus + held_[l]++] = outcome;
}

}  // namespace parlix::data_readers
