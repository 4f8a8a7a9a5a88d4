/*
 * Gives each distinct ten-byte text a 1-based code by its place in texts_. Small tables are
 * searched in order; larger ones go through slots_, which holds codes and must be kept in step
 * whenever texts_ changes. Both code_of and assign see to that.
 */
#include "phenotype_texts.h"

#include <cstring>
#include <utility>

namespace parlix {
namespace {

// Up to this many texts a table is searched from the start; a column rarely holds more.
constexpr std::size_t few_texts = 8;

bool same(const FixedText<10>& a, const FixedText<10>& b) { return std::memcmp(a.data(), b.data(), 10) == 0; }

std::size_t hash_of(const FixedText<10>& text) {
  uint64_t head = 0;
  uint16_t tail = 0;
  std::memcpy(&head, text.data(), 8);
  std::memcpy(&tail, text.data() + 8, 2);
  const uint64_t h = (head ^ (uint64_t{tail} << 48) ^ (uint64_t{tail} >> 5)) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

int32_t phenotype_text_table::find(const FixedText<10>& text) const {
  if (slots_.empty()) {
    for (std::size_t k = 0; k < texts_.size(); ++k)
      if (same(texts_[k], text)) return static_cast<int32_t>(k) + 1;
    return 0;
  }
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because at least half the slots are empty; a 0 met on the way means the text is
  // absent.
  for (std::size_t s = hash_of(text) & mask;; s = (s + 1) & mask) {
    const int32_t code = slots_[s];
    if (code == 0 || same(texts_[static_cast<std::size_t>(code - 1)], text)) return code;
  }
}

void phenotype_text_table::rebuild_index() {
  // An empty index is what sends find to the plain search, so a table that shrank must not keep
  // its old slots.
  slots_.clear();
  if (texts_.size() <= few_texts) return;
  std::size_t n = 32;
  while (n < 2 * texts_.size()) n *= 2;
  slots_.assign(n, 0);
  const std::size_t mask = n - 1;
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    std::size_t s = hash_of(texts_[k]) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<int32_t>(k) + 1;
  }
}

int32_t phenotype_text_table::code_of(const FixedText<10>& text) {
  const int32_t found = find(text);
  if (found != 0) return found;
  texts_.push_back(text);
  const auto code = static_cast<int32_t>(texts_.size());
  // The ninth text finds no slots yet and builds 32; the seventeenth would need 34, so the index
  // is rebuilt with 64.
  if (texts_.size() > few_texts && 2 * texts_.size() <= slots_.size()) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash_of(text) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = code;
  } else if (texts_.size() > few_texts) {
    rebuild_index();
  }
  return code;
}

void phenotype_text_table::assign(std::vector<FixedText<10>> texts) {
  texts_ = std::move(texts);
  rebuild_index();
}

}  // namespace parlix
