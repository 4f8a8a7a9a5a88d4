// The peeling instruction lists: for every pedigree, the program of array instructions whose run
// by the peeling engine gives the pedigree's likelihood at the model loci.
#pragma once

#include "engines/peeling_engine.h"

namespace parlix::create_summation_sequence {

// The instruction lists of every pedigree, built from the genotype sets of genotype elimination
// (which must have run), sd.genotype_set; fills sd.peeling_engine_count for every pedigree.
//
// Each primary person (secondary MZ co-twins are folded into their primary's penetrance) is one
// variable over its multi-locus genotypes. A pedigree's list starts with one kind-1 instruction
// per primary person over model loci 1..model_loci; then persons are eliminated one at a time,
// always the one whose elimination makes the smallest result array (ties: the lower person
// number). An elimination multiplies the arrays holding the person by a chain of kind-5 pure
// multiplies, smallest arrays first, and ends in one contraction that sums over the person's
// genotypes; a transmission array (kind 2, one per parent-child pair) is built just before its
// first use. The last person of a connected part ends in a kind-4 contraction of rank 0, or in a
// kind-3 sum when the part is a single person; a kind-6 instruction closes the list. Marriage
// loops need no special case. Under free_recombination every model locus gets such a plan of its
// own over the span l..l, the plans one after the other in one list: the loci are unlinked, so the
// likelihood is the product of theirs, and no array spans two loci.
//
// peeling_engine_count(p) is the number of multiply-adds of the pedigree's contractions (the sum
// over the contractions of all its plans of the product of the extents they touch); it does not change between
// evaluations at the same loci. A pedigree whose status is "SKIPPED" gets an empty list; under
// likelihood_algorithm 2 or 3 so does one whose count exceeds complexity_threshold, which is then
// marked "SKIPPED" with pedigrees_skipped = 1. A pedigree with a person left without genotypes
// gets only the kind-1 instruction of that person, which the engine reports as inconsistent.
// Failures (no genotype sets, an array beyond 2^31 - 1 entries in a pedigree that is not
// skipped, out of memory) write a message with the termination line and set sd.run_status.stop_program;
// the lists returned then are not to be run.
[[nodiscard]] peeling_engine::PeelingLists prepare_peeling_engine();

// The same lists over the given genotype sets (persons by model loci 1..size(2), at most
// model_loci): the lists span those loci and hand the engine these sets, which the caller keeps
// alive and unchanged while it runs the lists.
[[nodiscard]] peeling_engine::PeelingLists prepare_peeling_engine(const peeling_engine::GenotypeSets& sets);

// Releases the genotype sets and multi_genotypes.
void clean_up_computation();

}  // namespace parlix::create_summation_sequence
