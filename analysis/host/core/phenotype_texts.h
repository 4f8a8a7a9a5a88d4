// The texts of one phenotype column, each held once, so that a person keeps only the position of
// its text (its phenotype code) instead of the text itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixed_text.h"

namespace parlix {

// A person's phenotype_code at a column is the position (1-based) of its text in the column's
// table. Texts are added as persons receive them, in the order met; summarising the column
// replaces the table by the texts still held, in ascending order. A reference to a text holds
// until the table next changes.
class phenotype_text_table {
 public:
  int32_t size() const { return static_cast<int32_t>(texts_.size()); }
  const FixedText<10>& operator()(int32_t code) const { return texts_[static_cast<std::size_t>(code - 1)]; }
  // The position of `text`, added at the end when the table does not hold it yet.
  int32_t code_of(const FixedText<10>& text);
  // Takes `texts`, which must be distinct, as the table in their order.
  void assign(std::vector<FixedText<10>> texts);

 private:
  // The position of `text`, 0 when absent.
  int32_t find(const FixedText<10>& text) const;
  void rebuild_index();
  std::vector<FixedText<10>> texts_;
  // Beyond a few texts: positions by hash, open addressing with linear probing (0 = empty); a
  // power of two at least twice the number of texts.
  std::vector<int32_t> slots_;
};

}  // namespace parlix
