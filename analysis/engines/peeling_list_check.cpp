// The conditions a pedigree's instruction list must meet before the engine runs it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/structures.h"

namespace parlix::peeling_engine {
namespace {

constexpr int64_t empty_slot = -1;

// Genotypes of the person over model loci first..last of the sets, -1 when there are no sets or
// the span or the person does not exist; at most 2^62.
int64_t genotypes_over(const GenotypeSets* sets, int32_t person, int32_t first, int32_t last) {
  if (sets == nullptr || !sets->allocated()) return -1;
  if (first < 1 || last < first || last > sets->size(2) || person < 1 || person > sets->size(1)) return -1;
  int64_t n = 1;
  for (int32_t l = first; l <= last; ++l) {
    const int64_t g = (*sets)(person, l).genotypes;
    if (g < 0) return -1;
    n = g == 0 ? 0 : (n > (int64_t{1} << 62) / g ? int64_t{1} << 62 : n * g);
  }
  return n;
}

// Every index that the contraction's walk reaches in an operand of `size` entries lies in
// 1..size. The entry with odometer position c starts at 1 + sum_j (c_j - 1) D_j, where D_j, the
// step of result dimension j, is its increment plus the pivot steps already taken plus the
// wrapped lower dimensions; its products lie t stride apart, t = 0..pivot_range.
bool walk_inside(const peeling_instruction_type& in, int64_t pivot_range, int64_t stride, int32_t increments,
                 int64_t size) {
  const int32_t rank = in.rank;
  int64_t lo = 1;
  int64_t hi = 1;
  auto widen = [&](int64_t span) {
    if (span < 0) lo += span;
    else hi += span;
    return lo >= 1 && hi <= size;
  };
  if (pivot_range > 0 && std::llabs(stride) >= size) return false;
  if (!widen(pivot_range * stride)) return false;
  int64_t wrapped = 0;
  for (int32_t j = 1; j <= rank; ++j) {
    const int64_t extent_j = in.operand(5 + j);
    const int64_t step = in.operand(increments + j) + pivot_range * stride + wrapped;
    if (extent_j > 1 && std::llabs(step) >= size) return false;
    const int64_t span = (extent_j - 1) * step;
    if (!widen(span)) return false;
    wrapped += span;
  }
  return true;
}

}  // namespace

int32_t first_invalid_instruction(const PeelingLists& lists, int32_t s, int32_t f) {
  const FArray<peeling_instruction_type, 1>& instruction = lists.instruction;
  if (f < s) return 0;
  if (s < 1 || f > instruction.size()) return s;
  const int64_t n = int64_t{f} - s + 1;
  std::vector<int64_t> held(static_cast<std::size_t>(n + 1), empty_slot);
  auto slot_in_range = [n](int64_t r) { return r >= 1 && r <= n; };
  // The entries held by a slot in range, empty_slot when it holds nothing.
  auto slot = [&held](int32_t k) -> int64_t& { return held[static_cast<std::size_t>(k)]; };
  for (int32_t i = s; i <= f; ++i) {
    const peeling_instruction_type& in = instruction(i);
    const int64_t ops = in.operand.allocated() ? in.operand.size() : 0;
    const int32_t r = in.result;
    switch (in.kind) {
      case 1:
      case 2: {
        if (ops < (in.kind == 1 ? 3 : 4) || !slot_in_range(r) || slot(r) != empty_slot) return i;
        const int32_t first = in.operand(1);
        const int32_t last = in.operand(2);
        int64_t count = genotypes_over(lists.genotype_sets, in.operand(3), first, last);
        if (in.kind == 2) {
          const int64_t child = genotypes_over(lists.genotype_sets, in.operand(4), first, last);
          if (count < 0 || child < 0) return i;
          count *= child;
        }
        if (count < 0 || count != in.space) return i;
        slot(r) = in.space;
        break;
      }
      case 3:
        if (!slot_in_range(r) || slot(r) == empty_slot) return i;
        slot(r) = empty_slot;
        break;
      case 4:
      case 5: {
        const int32_t rank = in.rank;
        if (rank < 0 || ops != 5 + 3 * int64_t{rank}) return i;
        const int32_t a = in.operand(1);
        const int32_t b = in.operand(2);
        if (!slot_in_range(a) || !slot_in_range(b) || a == b || slot(a) == empty_slot || slot(b) == empty_slot)
          return i;
        if (!slot_in_range(r) || slot(r) != empty_slot) return i;
        const int64_t pivot = in.operand(3);
        int64_t entries = 1;
        for (int32_t j = 1; j <= rank; ++j) {
          const int64_t extent_j = in.operand(5 + j);
          if (extent_j < 1 || entries > in.space) return i;
          entries *= extent_j;
        }
        if (pivot < 0 || entries != in.space) return i;
        if (!walk_inside(in, pivot, in.operand(4), 5 + rank, slot(a)) ||
            !walk_inside(in, pivot, in.operand(5), 5 + 2 * rank, slot(b)))
          return i;
        slot(a) = empty_slot;
        slot(b) = empty_slot;
        slot(r) = in.kind == 4 && rank == 0 ? empty_slot : in.space;
        break;
      }
      case 6:
        return 0;
      default:
        return i;
    }
  }
  return 0;
}

}  // namespace parlix::peeling_engine
