// The peeling engine: the log-likelihood of one pedigree, computed by running the pedigree's
// prepared list of array instructions. Instructions build genotype-indexed arrays (penetrance
// times prior of one person, transmission from a parent to a child), contract pairs of arrays by
// multiplying and summing over shared genotype indices, and sum the last array. Every contraction
// result is rescaled by its largest entry and the logarithm of that entry is added to the
// log-likelihood, so that the likelihood of a large pedigree never underflows.
//
// The host's builder (create_summation_sequence) writes the lists; the engine only reads them.
// Work arrays live in numbered slots 1..n of the caller's workspace for the n instructions of one
// pedigree and are released as soon as they are consumed. The engine keeps no state of its own:
// evaluations with different workspaces may run at the same time. Whom an evaluation serves (the
// pedigree, a weighted target person, the values of the evaluating scan or search) is the caller's
// ModelContext, which reaches every callback of the genetic model as an argument.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::peeling_engine {

// One instruction. `operand` by kind:
//   1 penetrance-and-prior array of a person: first model locus, last model locus, person;
//   2 transmission array from a parent to a child: first locus, last locus, parent, child;
//   3 pure add: the array `result` is summed into the log-likelihood (no operands);
//   4, 5 multiply-and-add of two arrays into `result`: first operand slot, second operand slot,
//     pivot_range, stride_1, stride_2, extent(1..rank), increment_1(1..rank),
//     increment_2(1..rank); a kind-4 result of rank 0 is released once its logarithm is taken,
//     a kind-5 result stays;
//   6 end of the pedigree's list (no operands).
// A pure multiply is a kind 4 or 5 with pivot_range 0. `space` is the number of entries of the
// result of kinds 1, 2, 4 and 5.
struct peeling_instruction_type {
  int32_t kind = 0;
  int32_t result = 0;
  int32_t rank = 0;
  int32_t space = 0;
  FArray<int32_t, 1> operand;
};

// The genotypes each person may have at each model locus: (person, l) for l = 1..size(2), the
// first model loci.
using GenotypeSets = FArray<genotype_set_type, 2>;

// The instructions of all pedigrees; pedigree p owns instruction_start(p)..instruction_finish(p)
// (none when the finish is below the start). The genotype sets the lists were built from are the
// ones the engine reads when it runs them; the lists' owner keeps them alive and unchanged.
struct PeelingLists {
  FArray<peeling_instruction_type, 1> instruction;
  FArray<int32_t, 1> instruction_start;
  FArray<int32_t, 1> instruction_finish;
  const GenotypeSets* genotype_sets = nullptr;
};

// The shape of one contraction, read from the operands of its kind-4 or kind-5 instruction.
struct ContractionShape {
  int32_t rank = 0;                      // result dimensions (0 = one number)
  int32_t pivot_range = 0;               // further products summed into each result entry after the first
  int32_t stride_1 = 0;                  // step in the first operand between the products of one entry
  int32_t stride_2 = 0;                  // the same in the second operand
  const int32_t* extent = nullptr;       // rank values: values of each result dimension, the first fastest
  const int32_t* increment_1 = nullptr;  // rank values: jump in the first operand when dimension j advances
  const int32_t* increment_2 = nullptr;  // rank values: the same in the second operand
};

// The shape of contraction instruction `in` (kind 4 or 5); it points into the instruction.
ContractionShape contraction_shape(const peeling_instruction_type& in);

// What made an evaluation inconsistent: a leaf array (a person's penetrance-and-prior array, or a
// transmission array) with a negative or invalid entry or no positive one, or a pure add or a
// contraction without a positive finite value.
enum class Inconsistency { none, penetrance_or_prior, transmission, pure_add, contraction };

// The error line of an inconsistency (" *** ERROR *** IN CONSTRUCTING TRANSMISSION ARRAY.", ...);
// nothing for none.
void write_inconsistency(Inconsistency cause);

// The working arrays of one evaluation at a time, kept between evaluations so that they are sized
// once per run; each thread owns its own. The workspace also tells what made the last evaluation
// inconsistent, and whether compute_likelihood writes that line itself: a caller that backs off
// from a trial value, or names the cause in its own message, turns writes_inconsistency off and
// reports what it decides.
struct PeelingWorkspace {
  std::vector<FArray<double, 1>> slot;  // 1..n: the work arrays of the current list (0 unused)
  std::vector<int32_t> counter;         // the odometer of the current contraction
  FArray<double, 1> score;              // one entry per value of the context: handed to new_loglikelihood
  Inconsistency inconsistency = Inconsistency::none;  // of the last evaluation
  bool writes_inconsistency = true;
};

// What became of one evaluation of compute_likelihood.
enum class PeelStatus {
  computed,      // the log-likelihood is complete and new_loglikelihood was called
  inconsistent,  // a leaf array, a sum or a contraction had no positive finite value (or a negative
                 // one): the pedigree's genotypes are impossible under the model
  stopped,       // out of memory, or a malformed list: the run cannot go on
};

// Whom one evaluation serves: the pedigree being peeled, the person whose allele copies the model
// weights (the tested person of the QTL scan's finite differences; 0 for none) and the values of
// the scan or search that evaluates, which those weights, the admixed founders' proportions and
// the mother-child weights of the model are read from (none when the model reads no values);
// the score handed to new_loglikelihood has one entry per value. The engine hands the context to
// every penetrance, prior and transmission callback, so the model keeps no state of its own
// between evaluations. A pedigree view alone is the context of an evaluation with neither a
// target nor values.
struct ModelContext {
  ModelContext(const PedigreeView& view, int32_t target_person = 0, const FArray<double, 1>* par = nullptr)
      : view(view), target_person(target_person), par(par) {}
  PedigreeView view;
  int32_t target_person = 0;
  const FArray<double, 1>* par = nullptr;
};

// The genetic model the engine evaluates: the host's routines (genetic_model_routines::peeling_model),
// an analysis's own model built on them, or test doubles of them. Each callback receives the
// context of the evaluation that calls it. The optional mother_child_weight multiplies each
// transmission from a mother to a child by a weight of the two genotypes (the mother's and the
// child's over the span, as (maternal, paternal) pairs); without it transmissions are unweighted.
struct GeneticModel {
  void (*fetch_lumped_allele_frequencies)();
  double (*penetrance)(const ModelContext& context, const int32_t* genotype, int32_t last, int32_t person,
                       int32_t first);
  double (*prior)(const ModelContext& context, const int32_t* genotype, int32_t last, int32_t person, int32_t first);
  double (*transmission)(const ModelContext& context, const int32_t* gamete, const int32_t* parent_genotype,
                         int32_t last, int32_t parent, int32_t child, int32_t first);
  void (*new_loglikelihood)(double& loglikelihood, FArray<double, 1>& score);
  double (*mother_child_weight)(const ModelContext& context, const int32_t* mother_genotype,
                                const int32_t* child_genotype, int32_t last, int32_t mother, int32_t child,
                                int32_t first) = nullptr;
};

// The first of instructions s..f of the lists (a pedigree's list) that breaks the conditions
// under which the engine's arrays stay in bounds, 0 when there is none: every result slot lies in
// 1..f-s+1 and is empty when written; operands of kinds 3, 4 and 5 were written and not yet
// consumed, and no slot is consumed twice; loci and persons exist; every space equals the entries
// the instruction writes (the genotype counts of genotype_set over the span for kinds 1 and 2, the
// product of the extents for kinds 4 and 5); operand vectors have their lengths; every index a
// contraction reaches lies inside its operand arrays. A kind-6 instruction ends the check.
[[nodiscard]] int32_t first_invalid_instruction(const PeelingLists& lists, int32_t s, int32_t f);

// The natural log-likelihood of the pedigree of the context's view under the given model, by its
// list in `lists` over the lists' genotype sets; the model's callbacks receive the context. Every
// failure returns without calling new_loglikelihood: inconsistent on an invalid leaf array, sum
// or contraction (its cause kept in the workspace, and its line written when the workspace says
// so), stopped on an allocation failure or a malformed list (with its message). The run's flags
// are not touched (raise_run_flags does that for callers that report through them).
[[nodiscard]] PeelStatus compute_likelihood(const ModelContext& context, const GeneticModel& model,
                                            const PeelingLists& lists, PeelingWorkspace& workspace,
                                            double& loglikelihood);

// The run's flags as the status of the view's pedigree says: sd.run_status.inconsistent_pedigree is set to
// the pedigree when it is inconsistent, sd.run_status.stop_program when the run stopped; neither is reset.
void raise_run_flags(PeelStatus status, const PedigreeView& view);

// ---- Leaf arrays ----

// Fills the array of kind-1 instruction `in`: for each multi-locus genotype g of the person over
// the span (first locus fastest; the genotypes of `sets`), the penetrance of g for the person and
// every co-twin on its next_twin chain, times the prior of g for a founder. A single locus of
// penetrance source 0 contributes 1. A negative penetrance or prior is reported and kept.
void construct_penetrance_and_prior(FArray<double, 1>& array, const peeling_instruction_type& in,
                                    const GenotypeSets& sets, const GeneticModel& model, const ModelContext& context);

// Fills the array of kind-2 instruction `in`: entry (c - 1) n_parent + p holds the probability
// that parent genotype p transmits to the child the alleles of child genotype c that came from
// this parent (maternal alleles from a mother, paternal ones from a father), times the model's
// mother_child_weight of the two genotypes when the parent is a mother and the model has one. A
// negative value is reported and kept.
void construct_transmission(FArray<double, 1>& array, const peeling_instruction_type& in, const GenotypeSets& sets,
                            const GeneticModel& model, const ModelContext& context);
// multi_genotype(1:2, first:last, 1:n): the maternal (1) and paternal (2) allele at each locus of
// the person's genotypes g = 1..n in mixed-radix order (first locus fastest, radix the locus's
// count in `sets`).
void construct_multi_genotypes(const GenotypeSets& sets, FArray<int32_t, 3>& multi_genotype, int32_t last, int32_t n,
                               int32_t person, int32_t first);

// gamete(first:last, 1:n): for the child's genotypes in the same order, the allele from the
// mother (from_mother) or from the father at each locus.
void construct_gametes(const GenotypeSets& sets, FArray<int32_t, 2>& gamete, int32_t last, int32_t n, int32_t child,
                       int32_t first, bool from_mother);

// ---- Contractions ----

// result(k) = sum over t = 0..pivot_range of array_1(i1 + t stride_1) array_2(i2 + t stride_2),
// the indices walking the result dimensions of the shape by the odometer of extent with the
// increments; then every entry is divided by the largest one m and ln(m) is added to the
// log-likelihood. False when m is not positive or an entry is not finite: the result then holds
// the sums unscaled and the log-likelihood does not change. The odometer is the workspace's.
[[nodiscard]] bool multiply_and_add_operation(const ContractionShape& shape, const FArray<double, 1>& array_1,
                                              const FArray<double, 1>& array_2, FArray<double, 1>& result,
                                              double& loglikelihood, PeelingWorkspace& workspace);

// Adds the logarithm of the sum of the array to the log-likelihood; false (and no change) when
// the sum is not positive and finite.
[[nodiscard]] bool pure_add_operation(const FArray<double, 1>& array, double& loglikelihood);

// What check_initial_array finds in a fresh leaf array.
struct InitialArrayCheck {
  bool negative_entry = false;     // some entry is negative, not a number or infinite
  bool no_positive_entry = false;  // no entry is positive (also for an empty array)
};
[[nodiscard]] InitialArrayCheck check_initial_array(const FArray<double, 1>& array);

}  // namespace parlix::peeling_engine
