// One pedigree of the shared data as the engines, the optimiser and the options take it: its
// index and the index ranges of its persons and nuclear families, instead of the global cursor
// cfg.pedigree; and all_pedigrees(), the range that walks them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parlix {

struct PedigreeView {
  int32_t pedigree = 0;      // index p in 1..pedigrees
  int32_t first_person = 0;  // pedigree_start(p)
  int32_t last_person = 0;   // pedigree_finish(p): the last person before the secondary MZ co-twins
  int32_t last_twin = 0;     // pedigree_twin_finish(p): the last person, secondary co-twins included
  int32_t first_family = 0;  // family_start(p)
  int32_t last_family = 0;   // family_finish(p); first_family - 1 when the pedigree has no family

  // Persons first_person..last_twin.
  int32_t persons() const { return last_twin - first_person + 1; }
  // The pedigree has secondary MZ co-twins.
  bool has_secondary_twins() const { return last_twin != last_person; }
};

// The view of pedigree p of sd. The family range is left empty (0, -1) while the families are
// not built.
PedigreeView make_pedigree_view(int32_t p);

// The pedigrees 1..count in order, each as its view (made when the loop reaches it). Walking it
// leaves the cursor cfg.pedigree alone.
class PedigreeRange {
 public:
  class iterator {
   public:
    using value_type = PedigreeView;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    explicit iterator(int32_t p) : p_(p) {}
    PedigreeView operator*() const { return make_pedigree_view(p_); }
    iterator& operator++() {
      ++p_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++p_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    int32_t p_ = 1;
  };

  explicit PedigreeRange(int32_t count) : count_(count < 0 ? 0 : count) {}
  iterator begin() const { return iterator(1); }
  iterator end() const { return iterator(count_ + 1); }

 private:
  int32_t count_ = 0;
};

// Every pedigree of the run: 1..cfg.pedigrees.
PedigreeRange all_pedigrees();

// The primary member of the person's MZ twin set, or the person when not a twin: the next_twin
// chain runs from the primary through the other members and ends at minus the primary.
int32_t primary_twin(int32_t person);

}  // namespace parlix
