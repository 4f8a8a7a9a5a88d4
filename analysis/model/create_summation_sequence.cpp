#include "model/create_summation_sequence.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::create_summation_sequence {
namespace {

using peeling_engine::peeling_instruction_type;

constexpr int64_t int32_limit = std::numeric_limits<int32_t>::max();
// Sizes are held at or below this bound, so that products of two of them never overflow.
constexpr int64_t size_cap = int64_t{1} << 62;

int64_t capped_product(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > size_cap / b ? size_cap : a * b;
}

// An array of the plan: its persons (dimensions, the first fastest) with their genotype counts.
struct Factor {
  std::vector<int32_t> persons;
  std::vector<int64_t> extents;
  int32_t slot = 0;    // 0 while a transmission array is not built yet
  int32_t parent = 0;  // a transmission array: from parent to child
  int32_t child = 0;
  bool alive = true;

  int64_t size() const {
    int64_t n = 1;
    for (const int64_t e : extents) n = capped_product(n, e);
    return n;
  }
  int64_t stride(int32_t person) const {
    int64_t s = 1;
    for (std::size_t d = 0; d < persons.size(); ++d) {
      if (persons[d] == person) return s;
      s = capped_product(s, extents[d]);
    }
    return 0;
  }
  bool holds(int32_t person) const { return std::find(persons.begin(), persons.end(), person) != persons.end(); }
};

// The list of one pedigree, written as the plan goes.
class PedigreeList {
 public:
  // The list over model loci first..last of the genotype sets.
  PedigreeList(const PedigreeView& view, const peeling_engine::GenotypeSets& sets, int32_t first, int32_t last)
      : view_(view),
        sets_(sets),
        first_(first),
        last_(last),
        genotypes_(static_cast<std::size_t>(std::max(view.persons(), 0))),
        holders_(genotypes_.size()) {}

  // Plans and writes the list without its closing instruction; count is the pedigree's
  // multiply-adds, too_large whether some array needs more than 2^31 - 1 entries (the list is then
  // incomplete). False when a person has no genotypes: the list is then that person's kind-1
  // instruction alone, which the engine reports as inconsistent.
  bool build() {
    std::vector<int32_t> primaries;
    for (int32_t i = view_.first_person; i <= view_.last_twin; ++i)
      if (primary_twin(i) == i) primaries.push_back(i);
    for (const int32_t i : primaries) genotypes(i) = genotype_count(i);
    for (const int32_t i : primaries) {
      if (genotypes(i) != 0) continue;
      leaf_penetrance(i);
      return false;
    }
    for (const int32_t i : primaries) add(leaf_penetrance(i));
    for (const int32_t c : primaries) {
      if (sd.mother(c) == 0) continue;
      for (const int32_t parent : {primary_twin(sd.mother(c)), primary_twin(sd.father(c))}) {
        Factor t;
        t.persons = {parent, c};
        t.extents = {genotypes(parent), genotypes(c)};
        t.parent = parent;
        t.child = c;
        add(std::move(t));
      }
    }
    std::vector<int32_t> remaining = primaries;
    // The size of each person's elimination, renewed only for the persons that shared an array
    // with the last one eliminated. remaining stays in person order, so the first smallest is the
    // lowest person number.
    std::vector<int64_t> sizes(genotypes_.size());
    for (const int32_t q : remaining) size_of(sizes, q) = elimination_size(q);
    while (!remaining.empty()) {
      std::size_t best = 0;
      for (std::size_t k = 1; k < remaining.size(); ++k)
        if (size_of(sizes, remaining[k]) < size_of(sizes, remaining[best])) best = k;
      const int32_t v = remaining[best];
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
      for (const int32_t q : eliminate(v)) size_of(sizes, q) = elimination_size(q);
    }
    return true;
  }

  std::vector<peeling_instruction_type>& list() { return list_; }
  double count() const { return count_; }
  bool too_large() const { return too_large_; }

 private:
  int64_t& size_of(std::vector<int64_t>& sizes, int32_t i) const {
    return sizes[static_cast<std::size_t>(i - view_.first_person)];
  }
  int64_t& genotypes(int32_t i) { return genotypes_[static_cast<std::size_t>(i - view_.first_person)]; }
  int64_t genotypes(int32_t i) const { return genotypes_[static_cast<std::size_t>(i - view_.first_person)]; }

  void add(Factor f) {
    for (const int32_t q : f.persons) holders_[static_cast<std::size_t>(q - view_.first_person)].push_back(factors_.size());
    factors_.push_back(std::move(f));
  }

  int64_t genotype_count(int32_t i) const {
    int64_t n = 1;
    for (int32_t l = first_; l <= last_; ++l) n = capped_product(n, sets_(i, l).genotypes);
    return n;
  }

  int32_t take_slot() {
    if (free_slots_.empty()) return ++slots_;
    const int32_t s = *free_slots_.begin();
    free_slots_.erase(free_slots_.begin());
    return s;
  }
  void release_slot(int32_t s) { free_slots_.insert(s); }

  int32_t narrow(int64_t v) {
    if (v > int32_limit || v < -int32_limit) {
      too_large_ = true;
      return 0;
    }
    return static_cast<int32_t>(v);
  }

  void emit(int32_t kind, int32_t result, int32_t rank, int64_t space, const std::vector<int64_t>& operands) {
    peeling_instruction_type& in = list_.emplace_back();
    in.kind = kind;
    in.result = result;
    in.rank = rank;
    in.space = narrow(space);
    in.operand.allocate(static_cast<int64_t>(operands.size()));
    for (std::size_t k = 0; k < operands.size(); ++k) in.operand(static_cast<int64_t>(k + 1)) = narrow(operands[k]);
  }

  Factor leaf_penetrance(int32_t i) {
    Factor f;
    f.persons = {i};
    f.extents = {genotypes(i)};
    f.slot = take_slot();
    emit(1, f.slot, 0, genotypes(i), {first_, last_, i});
    return f;
  }

  void build_transmission(Factor& t) {
    t.slot = take_slot();
    emit(2, t.slot, 0, t.size(), {first_, last_, t.parent, t.child});
  }

  // The live arrays that hold person v.
  std::vector<std::size_t> arrays_of(int32_t v) const {
    std::vector<std::size_t> out;
    for (const std::size_t k : holders_[static_cast<std::size_t>(v - view_.first_person)])
      if (factors_[k].alive) out.push_back(k);
    return out;
  }

  // Entries of the array that eliminating v leaves: the product over the other persons of the
  // arrays that hold v.
  int64_t elimination_size(int32_t v) const {
    std::vector<int32_t> seen;
    int64_t n = 1;
    for (const std::size_t k : arrays_of(v)) {
      const Factor& f = factors_[k];
      for (std::size_t d = 0; d < f.persons.size(); ++d) {
        const int32_t q = f.persons[d];
        if (q == v || std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
        seen.push_back(q);
        n = capped_product(n, f.extents[d]);
      }
    }
    return n;
  }

  // Eliminates v; returns the other persons of the arrays that held v.
  std::vector<int32_t> eliminate(int32_t v) {
    std::vector<std::size_t> arrays = arrays_of(v);
    std::stable_sort(arrays.begin(), arrays.end(),
                     [this](std::size_t a, std::size_t b) { return factors_[a].size() < factors_[b].size(); });
    for (const std::size_t k : arrays) {
      factors_[k].alive = false;
      if (factors_[k].slot == 0) build_transmission(factors_[k]);
    }
    if (arrays.size() == 1) {
      emit(3, factors_[arrays[0]].slot, 0, 0, {});
      release_slot(factors_[arrays[0]].slot);
      return {};
    }
    Factor product = factors_[arrays[0]];
    for (std::size_t k = 1; k < arrays.size(); ++k)
      product = contract(product, factors_[arrays[k]], k + 1 == arrays.size() ? v : 0);
    std::vector<int32_t> neighbours = product.persons;
    if (!product.persons.empty()) add(std::move(product));
    return neighbours;
  }

  // The contraction of a and b into a new array over the persons of a, then those of b, with
  // `pivot` (0 = none, a pure multiply) summed out.
  Factor contract(const Factor& a, const Factor& b, int32_t pivot) {
    Factor r;
    for (const Factor* f : {&a, &b})
      for (std::size_t d = 0; d < f->persons.size(); ++d)
        if (f->persons[d] != pivot && !r.holds(f->persons[d])) {
          r.persons.push_back(f->persons[d]);
          r.extents.push_back(f->extents[d]);
        }
    const int64_t range = pivot == 0 ? 0 : genotypes(pivot) - 1;
    const int64_t space = r.size();
    count_ += static_cast<double>(space) * static_cast<double>(range + 1);
    if (a.size() > int32_limit || b.size() > int32_limit || space > int32_limit) {
      too_large_ = true;
      return r;
    }
    const int64_t s1 = pivot == 0 ? 0 : a.stride(pivot);
    const int64_t s2 = pivot == 0 ? 0 : b.stride(pivot);
    const std::size_t rank = r.persons.size();
    std::vector<int64_t> operands = {a.slot, b.slot, range, s1, s2};
    operands.insert(operands.end(), r.extents.begin(), r.extents.end());
    // Increment of dimension j: its own stride, less the wrapped lower dimensions and the pivot
    // steps the entry has already taken.
    for (const Factor* f : {&a, &b}) {
      const int64_t pivot_steps = range * (f == &a ? s1 : s2);
      int64_t wrapped = 0;
      for (std::size_t j = 0; j < rank; ++j) {
        const int64_t own = f->stride(r.persons[j]);
        operands.push_back(own - wrapped - pivot_steps);
        wrapped += (r.extents[j] - 1) * own;
      }
    }
    r.slot = take_slot();
    emit(rank == 0 ? 4 : 5, r.slot, static_cast<int32_t>(rank), space, operands);
    release_slot(a.slot);
    release_slot(b.slot);
    if (rank == 0) release_slot(r.slot);
    return r;
  }

  const PedigreeView view_;
  const peeling_engine::GenotypeSets& sets_;
  const int32_t first_;
  const int32_t last_;
  std::vector<peeling_instruction_type> list_;
  std::vector<Factor> factors_;
  std::vector<int64_t> genotypes_;                  // by person, from the pedigree's first
  std::vector<std::vector<std::size_t>> holders_;  // by person: the arrays that ever held the person
  std::set<int32_t> free_slots_;
  int32_t slots_ = 0;
  double count_ = 0.0;
  bool too_large_ = false;
};

bool skipped(int32_t p) { return sd.pedigree_summary(p).status == "SKIPPED"; }

// The list of one pedigree. Unlinked loci (free_recombination) whose model functions are products
// over the loci give a likelihood that is the product of the loci's own likelihoods, so each locus
// gets a list of its own, one after the other, and the arrays never span more than one locus.
struct PlannedList {
  std::vector<peeling_instruction_type> list;
  double count = 0.0;
  bool too_large = false;
};

PlannedList plan(const PedigreeView& view, const peeling_engine::GenotypeSets& sets) {
  PlannedList out;
  const bool by_locus = option_rules::free_recombination();
  const int32_t loci = static_cast<int32_t>(sets.size(2));
  if (loci < 1) return out;
  const int32_t spans = by_locus ? loci : 1;
  for (int32_t s = 1; s <= spans; ++s) {
    PedigreeList list(view, sets, by_locus ? s : 1, by_locus ? s : loci);
    const bool complete = list.build();
    out.count += list.count();
    out.too_large = out.too_large || list.too_large();
    if (!complete) out.list.clear();
    for (peeling_instruction_type& in : list.list()) out.list.push_back(std::move(in));
    if (!complete) break;
  }
  peeling_instruction_type& end = out.list.emplace_back();
  end.kind = 6;
  end.operand.allocate(0);
  return out;
}

void stop(std::string_view line) {
  msg::write(msg::Route::Standard, {line, msg::terminated});
  sd.run_status.stop_program = 1;
}

}  // namespace

peeling_engine::PeelingLists prepare_peeling_engine() { return prepare_peeling_engine(sd.genotype_set); }

peeling_engine::PeelingLists prepare_peeling_engine(const peeling_engine::GenotypeSets& sets) {
  peeling_engine::PeelingLists lists;
  if (!sets.allocated() || sets.size(1) != cfg.people || sets.size(2) > cfg.model_loci) {
    stop(" *** ERROR *** THE PEELING INSTRUCTIONS NEED THE GENOTYPE SETS OF GENOTYPE ELIMINATION.");
    return lists;
  }
  lists.genotype_sets = &sets;
  FArray<int32_t, 1>& instruction_start = lists.instruction_start;
  FArray<int32_t, 1>& instruction_finish = lists.instruction_finish;
  try {
    if (!sd.peeling_engine_count.allocated()) sd.peeling_engine_count.allocate(cfg.pedigrees);
    instruction_start.allocate(cfg.pedigrees);
    instruction_finish.allocate(cfg.pedigrees);
    std::vector<peeling_instruction_type> all;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      PlannedList list = plan(make_pedigree_view(p), sets);
      sd.peeling_engine_count(p) = list.count;
      const bool over = (cfg.likelihood_algorithm == 2 || cfg.likelihood_algorithm == 3) &&
                        list.count > cfg.complexity_threshold;
      if (over && !skipped(p)) {
        sd.pedigree_summary(p).status = "SKIPPED";
        sd.run_status.pedigrees_skipped = 1;
      }
      instruction_start(p) = static_cast<int32_t>(all.size()) + 1;
      if (!skipped(p)) {
        if (list.too_large) {
          stop(msg::cat(msg::error_head, "PEDIGREE ", sd.pedigree_summary(p).name.trim(),
                        " NEEDS A PEELING ARRAY OF MORE THAN 2147483647 ENTRIES."));
          return lists;
        }
        for (peeling_instruction_type& in : list.list) all.push_back(std::move(in));
      }
      instruction_finish(p) = static_cast<int32_t>(all.size());
    }
    lists.instruction.allocate(static_cast<int64_t>(all.size()));
    for (std::size_t k = 0; k < all.size(); ++k) lists.instruction(static_cast<int64_t>(k + 1)) = std::move(all[k]);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PEELING INSTRUCTION", true);
    sd.run_status.stop_program = 1;
  }
  return lists;
}

void clean_up_computation() {
  sd.genotype_set.deallocate();
  sd.multi_genotypes.deallocate();
}

}  // namespace parlix::create_summation_sequence
