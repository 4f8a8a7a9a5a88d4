/*
 * Runs one pedigree's instruction list in order and accumulates the log-likelihood as it goes. The
 * list is checked in full before the first array is touched, because the loop then trusts slot
 * numbers, sizes and operands without checking them again. Each instruction fills a slot or
 * consumes earlier ones, so the order of the list is the data flow. Contractions and pure adds
 * update the running sum, and the model's closing callback sees it only after the whole list has
 * succeeded.
 */
#include "engines/peeling_engine.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::peeling_engine {
namespace {

constexpr std::string_view allocation_error = " *** ERROR *** ARRAY ALLOCATION ERROR.  PARLIX TERMINATED!";

void report(std::string_view line) { msg::write(msg::Route::Standard, {line}); }

// A failure that leaves the pedigree inconsistent: its cause kept (and written when the workspace
// asks for it), then the status.
PeelStatus inconsistent(Inconsistency cause, PeelingWorkspace& workspace) {
  workspace.inconsistency = cause;
  if (workspace.writes_inconsistency) write_inconsistency(cause);
  return PeelStatus::inconsistent;
}

// Releases the workspace's work arrays when an evaluation ends, however it ends.
class SlotRelease {
 public:
  // Holds the vector by reference and frees only the arrays in it. The vector keeps its length, so
  // the next evaluation finds empty slots without resizing.
  explicit SlotRelease(std::vector<FArray<double, 1>>& slot) : slot_(slot) {}
  SlotRelease(const SlotRelease&) = delete;
  SlotRelease& operator=(const SlotRelease&) = delete;
  ~SlotRelease() {
    for (FArray<double, 1>& array : slot_) array.deallocate();
  }

 private:
  std::vector<FArray<double, 1>>& slot_;
};

}  // namespace

void write_inconsistency(Inconsistency cause) {
  switch (cause) {
    case Inconsistency::none:
      return;
    case Inconsistency::penetrance_or_prior:
      return report(" *** ERROR *** IN CONSTRUCTING PENETRANCE OR PRIOR ARRAYS.");
    case Inconsistency::transmission:
      return report(" *** ERROR *** IN CONSTRUCTING TRANSMISSION ARRAY.");
    case Inconsistency::pure_add:
      return report(" *** ERROR *** IN A PURE ADD OPERATION.");
    case Inconsistency::contraction:
      return report(" *** ERROR *** IN A MULTIPLY-AND-ADD OR PURE MULTIPLY OPERATION.");
  }
}

// operand(3) counts from 1 but the raw pointer counts from 0, so operand + 5 is operand(6). With
// rank 2 the extents are entries 6 and 7, the first increments 8 and 9, the second 10 and 11.
ContractionShape contraction_shape(const peeling_instruction_type& in) {
  const int32_t* operand = in.operand.data();
  return {.rank = in.rank,
          .pivot_range = in.operand(3),
          .stride_1 = in.operand(4),
          .stride_2 = in.operand(5),
          .extent = operand + 5,
          .increment_1 = operand + 5 + in.rank,
          .increment_2 = operand + 5 + 2 * in.rank};
}

PeelStatus compute_likelihood(const ModelContext& context, const GeneticModel& model, const PeelingLists& lists,
                              PeelingWorkspace& workspace, double& loglikelihood) {
  const int32_t p = context.view.pedigree;
  loglikelihood = 0.0;
  // Cleared first, so that a computed or stopped evaluation does not show the cause of an earlier
  // one.
  workspace.inconsistency = Inconsistency::none;
  const int32_t parameters = context.par != nullptr ? static_cast<int32_t>(context.par->size()) : 0;
  FArray<double, 1>& score = workspace.score;
  // An array of the right size is reused and only zeroed, which spares an allocation when the same
  // workspace serves repeated evaluations.
  if (score.allocated() && score.size() == parameters) {
    score.fill(0.0);
  } else if (!try_allocate(score, parameters)) {
    report(allocation_error);
    return PeelStatus::stopped;
  }
  model.fetch_lumped_allele_frequencies();
  const int32_t s = lists.instruction_start(p);
  const int32_t f = lists.instruction_finish(p);
  if (const int32_t bad = first_invalid_instruction(lists, s, f); bad != 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "PEELING INSTRUCTION ", msg::int_text(bad), " OF PEDIGREE ",
                         sd.pedigree_summary(p).name.trim(), " IS INVALID."),
                msg::terminated});
    return PeelStatus::stopped;
  }
  // Slots 1..n for the n instructions of the list (slot 0 unused).
  std::vector<FArray<double, 1>>& work_arrays = workspace.slot;
  try {
    // One element more than there are instructions, since slot 0 is unused: s = 11 and f = 15 need
    // 6. The maximum keeps the count positive when the finish lies far below the start.
    const auto needed = static_cast<std::size_t>(std::max(f - s + 2, 1));
    // Grows but never shrinks; a shorter list uses the front of the vector.
    if (work_arrays.size() < needed) work_arrays.resize(needed);
  } catch (const std::bad_alloc&) {
    report(allocation_error);
    return PeelStatus::stopped;
  }
  // Must come after the resize and before the first allocation. From here on every return,
  // including the failures inside the loop, empties the slots.
  const SlotRelease release(work_arrays);
  auto slot = [&work_arrays](int32_t k) -> FArray<double, 1>& { return work_arrays[static_cast<std::size_t>(k)]; };

  for (int32_t i = s; i <= f; ++i) {
    const peeling_instruction_type& in = lists.instruction(i);
    if (in.kind == 6) break;
    const int32_t r = in.result;
    // Kind 3 reads an array that an earlier instruction left in its slot, so allocating there
    // would destroy its input.
    if (in.kind != 3 && !try_allocate(slot(r), in.space)) {
      msg::write(msg::Route::Standard,
                 {allocation_error, " TO AVOID LARGE ARRAYS, SIMPLIFY YOUR LOCUS AND/OR PEDIGREE DATA."});
      return PeelStatus::stopped;
    }
    switch (in.kind) {
      case 1:
      case 2: {
        if (in.kind == 1) construct_penetrance_and_prior(slot(r), in, *lists.genotype_sets, model, context);
        else construct_transmission(slot(r), in, *lists.genotype_sets, model, context);
        const InitialArrayCheck check = check_initial_array(slot(r));
        // A leaf without a positive entry makes the whole likelihood zero, so the run ends before
        // a logarithm of zero is needed.
        if (check.negative_entry || check.no_positive_entry)
          return inconsistent(in.kind == 1 ? Inconsistency::penetrance_or_prior : Inconsistency::transmission,
                              workspace);
        break;
      }
      case 3:
        if (!pure_add_operation(slot(r), loglikelihood))
          return inconsistent(Inconsistency::pure_add, workspace);
        slot(r).deallocate();
        break;
      default: {  // 4 and 5; the list check admits no other kind
        const int32_t a = in.operand(1);
        const int32_t b = in.operand(2);
        const bool positive =
            multiply_and_add_operation(contraction_shape(in), slot(a), slot(b), slot(r), loglikelihood, workspace);
        // The operands are freed before the outcome is tested, which keeps few arrays alive at
        // once. The list check guarantees that no later instruction reads them.
        slot(a).deallocate();
        slot(b).deallocate();
        // The single number has already entered the log-likelihood, and the list check likewise
        // counts this slot as empty afterwards.
        if (in.kind == 4 && in.rank == 0) slot(r).deallocate();
        if (!positive) return inconsistent(Inconsistency::contraction, workspace);
        break;
      }
    }
  }
  // Both arguments go by reference, so the model may still change them. An empty list arrives here
  // with a log-likelihood of 0.
  model.new_loglikelihood(loglikelihood, score);
  return PeelStatus::computed;
}

void raise_run_flags(PeelStatus status, const PedigreeView& view) {
  // Stores the pedigree's number, so a later inconsistent pedigree replaces an earlier one.
  if (status == PeelStatus::inconsistent) sd.run_status.inconsistent_pedigree = view.pedigree;
  if (status == PeelStatus::stopped) sd.run_status.stop_program = 1;
}

}  // namespace parlix::peeling_engine
