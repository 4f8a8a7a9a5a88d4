#include "engines/peeling_engine.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/model/genetic_model_routines.h"

namespace parlix::peeling_engine {
namespace {

constexpr std::string_view allocation_error = " *** ERROR *** ARRAY ALLOCATION ERROR.  PARLIX TERMINATED!";

void report(std::string_view line) { msg::write(msg::Route::Standard, {line}); }

// The shape of contraction instruction in, from its operand vector into the engine's state.
bool set_contraction_shape(const peeling_instruction_type& in) {
  pivot_range = in.operand(3);
  stride_1 = in.operand(4);
  stride_2 = in.operand(5);
  if (rank == 0) return true;
  if (!try_allocate(extent, rank) || !try_allocate(increment_1, rank) || !try_allocate(increment_2, rank))
    return false;
  for (int32_t j = 1; j <= rank; ++j) {
    extent(j) = in.operand(5 + j);
    increment_1(j) = in.operand(5 + rank + j);
    increment_2(j) = in.operand(5 + 2 * rank + j);
  }
  return true;
}

void release_contraction_shape() {
  extent.deallocate();
  increment_1.deallocate();
  increment_2.deallocate();
}

}  // namespace

const GeneticModel& host_genetic_model() {
  static const GeneticModel model{locus_and_pedigree_structures::fetch_lumped_allele_frequencies,
                                  genetic_model_routines::penetrance, genetic_model_routines::prior,
                                  genetic_model_routines::transmission, genetic_model_routines::new_loglikelihood};
  return model;
}

void compute_likelihood(double& loglikelihood) {
  compute_likelihood(make_pedigree_view(cfg.pedigree), host_genetic_model(), loglikelihood);
}

void compute_likelihood(const PedigreeView& view, const GeneticModel& model, double& loglikelihood) {
  const int32_t p = view.pedigree;
  FArray<double, 1> score;
  loglikelihood = 0.0;
  if (!try_allocate(score, std::max(cfg.parameters, 0))) {
    report(allocation_error);
    cfg.stop_program = 1;
    return;
  }
  model.fetch_lumped_allele_frequencies();
  const int32_t s = instruction_start(p);
  const int32_t f = instruction_finish(p);
  if (const int32_t bad = first_invalid_instruction(s, f); bad != 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "PEELING INSTRUCTION ", msg::int_text(bad), " OF PEDIGREE ",
                         sd.pedigree_summary(p).name.trim(), " IS INVALID."),
                msg::terminated});
    cfg.stop_program = 1;
    return;
  }
  // Slots 1..n for the n instructions of the list (slot 0 unused).
  std::vector<FArray<double, 1>> work_arrays;
  try {
    work_arrays.resize(static_cast<std::size_t>(std::max(f - s + 2, 1)));
  } catch (const std::bad_alloc&) {
    report(allocation_error);
    cfg.stop_program = 1;
    return;
  }
  auto slot = [&work_arrays](int32_t k) -> FArray<double, 1>& { return work_arrays[static_cast<std::size_t>(k)]; };
  auto fail = [&](std::string_view line) {
    cfg.inconsistent_pedigree = p;
    report(line);
  };

  for (int32_t i = s; i <= f; ++i) {
    const peeling_instruction_type& in = instruction(i);
    if (in.kind == 6) break;
    const int32_t r = in.result;
    if (in.kind != 3) {
      rank = in.rank;
      space = in.space;
      if (!try_allocate(slot(r), space)) {
        msg::write(msg::Route::Standard,
                   {allocation_error, " TO AVOID LARGE ARRAYS, SIMPLIFY YOUR LOCUS AND/OR PEDIGREE DATA."});
        cfg.stop_program = 1;
        return;
      }
    }
    switch (in.kind) {
      case 1:
      case 2:
        if (in.kind == 1) construct_penetrance_and_prior(slot(r), i, model);
        else construct_transmission(slot(r), i, model);
        check_initial_array(slot(r));
        if (negative_entry == 1 || no_positive_entry == 1) {
          fail(in.kind == 1 ? " *** ERROR *** IN CONSTRUCTING PENETRANCE OR PRIOR ARRAYS."
                            : " *** ERROR *** IN CONSTRUCTING TRANSMISSION ARRAY.");
          return;
        }
        break;
      case 3:
        pure_add_operation(slot(r), loglikelihood);
        if (zero_likelihood == 1) {
          fail(" *** ERROR *** IN A PURE ADD OPERATION.");
          return;
        }
        slot(r).deallocate();
        break;
      default: {  // 4 and 5; the list check admits no other kind
        const int32_t a = in.operand(1);
        const int32_t b = in.operand(2);
        if (!set_contraction_shape(in)) {
          report(allocation_error);
          cfg.stop_program = 1;
          return;
        }
        multiply_and_add_operation(slot(a), slot(b), slot(r), loglikelihood);
        if (rank > 0) release_contraction_shape();
        slot(a).deallocate();
        slot(b).deallocate();
        if (in.kind == 4 && rank == 0) slot(r).deallocate();
        if (zero_likelihood == 1) {
          fail(" *** ERROR *** IN A MULTIPLY-AND-ADD OR PURE MULTIPLY OPERATION.");
          return;
        }
        break;
      }
    }
  }
  model.new_loglikelihood(loglikelihood, score);
}

}  // namespace parlix::peeling_engine
