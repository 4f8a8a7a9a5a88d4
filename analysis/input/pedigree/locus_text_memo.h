// What the locus checks of the second pass made of the few texts each locus column holds, kept in
// one short run per locus and the runs in locus order, so that a person line checked locus by
// locus finds its texts in memory read in the same order, instead of in each column's own table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/fixed_text.h"

namespace parlix::data_readers {

class LocusTextMemo {
 public:
  // A text as read and what the checks left: the text as stored (rewritten when it is an
  // unordered genotype) and that text's code in the column table.
  struct Outcome {
    FixedText<10> read;
    FixedText<10> stored;
    int32_t code = 0;
  };
  // The outcome noted for `text` at locus column `locus` (1..loci), or nullptr.
  const Outcome* find(int32_t locus, const FixedText<10>& text) const;
  // Notes an outcome of locus column `locus` (1..loci of cfg at the first note); a column that
  // already holds texts_per_locus outcomes keeps them.
  void note(int32_t locus, const Outcome& outcome);

  static constexpr std::size_t texts_per_locus = 4;

 private:
  std::vector<Outcome> outcomes_;  // (locus - 1) * texts_per_locus + k
  std::vector<uint8_t> held_;      // per locus: the outcomes noted
};

}  // namespace parlix::data_readers
