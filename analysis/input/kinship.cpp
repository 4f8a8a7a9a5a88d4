/*
 * Fills the packed kinship vector of one pedigree block and, on request, derives delta-7 from it.
 * The vector is zeroed, founders get their self values, then the block is swept until everyone is
 * completed. A person's row is averaged from the parents' rows, or taken from the mother's for an
 * X-linked male, so both parents must be completed first; Block keeps those flags and writes
 * straight into the caller's vector. MZ co-twins are copied as soon as one of their set is done.
 * Delta-7 reads finished kinships, so it runs only after compute_kinship returns true.
 */
#include "input/kinship.h"

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {
namespace {

// One call's view of the pedigree block and its kinship vector.
class Block {
 public:
  Block(int32_t xlinked, int32_t first, int32_t last, FArray<double, 1>& kinship)
      : xlinked_(xlinked != 0), first_(first), last_(last), kinship_(kinship),
        completed_(static_cast<std::size_t>(last >= first ? last - first + 1 : 0), 0) {}

  // Returns a reference to the one cell shared by (a, b) and (b, a), so one write serves both
  // orders. With first_ = 11, persons 12 and 11 are local 2 and 1 and use position 2.
  double& k(int32_t a, int32_t b) { return kinship_(tools::locate_vector_index(a, b, first_ - 1)); }

  bool in_block(int32_t j) const { return j >= first_ && j <= last_; }
  // The block test must come first: it keeps a parent number outside the block from indexing
  // completed_.
  bool completed(int32_t j) const { return in_block(j) && completed_[static_cast<std::size_t>(j - first_)] != 0; }
  bool x_male(int32_t j) const { return xlinked_ && sd.person(j).sex == cfg.male; }
  double founder_self(int32_t j) const { return x_male(j) ? 1.0 : 0.5; }

  void complete(int32_t j) {
    completed_[static_cast<std::size_t>(j - first_)] = 1;
    ++count_;
  }
  int32_t count() const { return count_; }

  // Every other member of j's MZ twin set not yet completed becomes a copy of j.
  void copy_to_co_twins(int32_t j) {
    const FixedText<8>& designator = sd.person(j).twin_designator;
    if (designator.is_blank()) return;
    for (int32_t t = first_; t <= last_; ++t) {
      if (t == j || completed(t) || !(sd.person(t).twin_designator == designator)) continue;
      // Twins copied earlier are among the q. With a set j, t, u, the copy for u takes k(u, t)
      // from k(j, t), which became k(j, j) when t was copied.
      for (int32_t q = first_; q <= last_; ++q)
        if (q != t && q != j && completed(q)) k(t, q) = k(j, q);
      k(t, t) = k(j, j);
      k(t, j) = k(j, j);
      complete(t);
    }
  }

  // Kinship of j with every completed person, then with itself.
  void complete_from_parents(int32_t j) {
    const int32_t f = sd.father(j);
    const int32_t m = sd.mother(j);
    const bool male = x_male(j);
    for (int32_t q = first_; q <= last_; ++q)
      if (completed(q)) k(j, q) = male ? k(m, q) : (k(f, q) + k(m, q)) / 2.0;
    // Unrelated parents give an autosomal self kinship of 0.5; parents with k(f, m) = 0.25 give
    // 0.625.
    k(j, j) = male ? 1.0 : 0.5 + 0.5 * k(f, m);
    complete(j);
    copy_to_co_twins(j);
  }

 private:
  bool xlinked_;
  int32_t first_;
  int32_t last_;
  FArray<double, 1>& kinship_;
  std::vector<char> completed_;
  int32_t count_ = 0;
};

bool same_mz_set(int32_t a, int32_t b) {
  const FixedText<8>& designator = sd.person(a).twin_designator;
  return !designator.is_blank() && sd.person(b).twin_designator == designator;
}

// Fills the kinship vector; false (after the message) when some person cannot be completed.
bool compute_kinship(int32_t xlinked, int32_t last, int32_t first, FArray<double, 1>& kinship) {
  kinship.fill(0.0);
  if (last < first) return true;
  const int32_t n = last - first + 1;
  Block block(xlinked, first, last, kinship);
  // Founders; the members of a founder MZ set share their founder's values.
  for (int32_t j = first; j <= last; ++j) {
    // A twin already copied must be skipped: completing it again would raise the count twice and
    // could end the passes below too early.
    if (sd.father(j) != 0 || block.completed(j)) continue;
    block.k(j, j) = block.founder_self(j);
    block.complete(j);
    block.copy_to_co_twins(j);
  }
  // Persons completed earlier in a pass already serve as parents later in it, so one pass is
  // enough when parents precede their children.
  while (block.count() < n) {
    const int32_t before = block.count();
    for (int32_t j = first; j <= last; ++j)
      if (!block.completed(j) && block.completed(sd.father(j)) && block.completed(sd.mother(j)))
        block.complete_from_parents(j);
    if (block.count() == before) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "KINSHIP COEFFICIENTS CANNOT BE COMPLETED IN PEDIGREE ",
                           sd.person(first).pedigree_name.trim(), "."),
                  msg::terminated});
      sd.run_status.stop_program = 1;
      return false;
    }
  }
  return true;
}

void compute_delta7(int32_t last, int32_t first, const FArray<double, 1>& kinship, FArray<double, 1>& delta7) {
  const int32_t shift = first - 1;
  auto k = [&](int32_t a, int32_t b) { return kinship(tools::locate_vector_index(a, b, shift)); };
  for (int32_t j = first; j <= last; ++j) {
    for (int32_t q = first; q <= j; ++q) {
      double d = 0.0;
      if (q == j || same_mz_set(j, q)) {
        d = 1.0;
      } else if (sd.father(j) != 0 && sd.father(q) != 0) {
        const int32_t fj = sd.father(j), mj = sd.mother(j), fq = sd.father(q), mq = sd.mother(q);
        // Autosomal full sibs of unrelated, non-inbred parents get 0.5 * 0.5 + 0 * 0 = 0.25.
        d = k(fj, fq) * k(mj, mq) + k(fj, mq) * k(mj, fq);
      }
      delta7(tools::locate_vector_index(j, q, shift)) = d;
    }
  }
}

}  // namespace

void kin_and_delta7(int32_t xlinked, int32_t last, int32_t first, FArray<double, 1>& kinship) {
  compute_kinship(xlinked, last, first, kinship);
}

void kin_and_delta7(int32_t xlinked, int32_t last, int32_t first, FArray<double, 1>& kinship,
                    FArray<double, 1>& delta7) {
  if (compute_kinship(xlinked, last, first, kinship)) compute_delta7(last, first, kinship, delta7);
}

}  // namespace parlix::data_readers
