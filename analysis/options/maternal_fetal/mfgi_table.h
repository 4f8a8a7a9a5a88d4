// The tables of the maternal-fetal genotype incompatibility models: which cell a mother's and her
// affected child's genotypes fall in, and which element of mfg_par weights it. Each model 1-4 has
// a table of cells, each a kind of mother genotype and child genotype (and, in models 1 and 2, the
// child's sex), which weights the mother's transmission to the child by exp(mfg_par(k)) for its
// element k or by 1. "Carries 2" means that one of the two alleles is allele 2.
//   model 1: 1 mother carries 2; 2 mother does not, male child carries 2 (k 1); 3 mother does not,
//            child of another sex carries 2 (k 2); 4 neither carries 2.
//   model 2: mother carries 2 and the child 1 does not, male (k 1), 2 does not, another sex (k 2),
//            3 has one allele 2 (k 3), 4 two (k 4); mother does not carry 2 and the child
//            5 does (k 3), 6 does not.
//   model 3: mother with no allele 2 and child 1 with none (k 1), 2 carrying 2 (k 2); mother with
//            one allele 2 and child 3 with none (k 3), 4 with one (k 4), 5 with two (k 5); mother
//            with two and child 6 with fewer than two (k 6), 7 with two (k 7).
//   model 4: 1 the child has the mother's unordered pair (k 1); otherwise 2 homozygous mother
//            (k 2), 3 heterozygous mother and homozygous child (k 3), 4 both heterozygous (k 4).
#pragma once

#include <cstdint>

#include "engines/peeling_engine.h"
#include "host/core/farray.h"

namespace parlix::maternal_fetal {

// The elements of mfg_par that model uses (2, 4, 7, 4), and the cells of its table (4, 6, 7, 4);
// 0 for any other model.
int32_t mfgi_elements(int32_t model);
int32_t mfgi_cells(int32_t model);

// The cell of a mother and child genotype ((maternal, paternal) alleles of one locus) under
// `model`; 0 for any other model.
int32_t mfgi_cell(int32_t model, const int32_t* mother_genotype, const int32_t* child_genotype, bool male_child);

// The element of mfg_par that weights `cell` of `model`'s table; 0 when the cell's weight is 1.
int32_t mfgi_element(int32_t model, int32_t cell);

// Whether the child's transmission from its mother carries the weight: everybody counts as
// affected under all_affected, else the persons whose phenotype in column affected_number is one
// of the two affected designators.
bool counts_as_affected(int32_t person);

// The maternal-fetal incompatibility weight of a mother and child genotype (alleles at the first
// locus of the span only, as (maternal, paternal) pairs) for the model of cfg.model: exp(weights(k))
// for the element k of their cell, or 1. `weights` holds the trial values of mfg_par's 7 elements.
double mfgi_factor(const FArray<double, 1>& weights, const int32_t* mother_genotype, const int32_t* child_genotype,
                   int32_t first, int32_t last, int32_t child);

// The mother-child weighting of the genetic model: for a mother and a child who counts as
// affected, mfgi_factor at the weights the context's values hold (entries 1..7); 1 for any other
// pair and for a context without values.
double mother_child_weight(const peeling_engine::ModelContext& context, const int32_t* mother_genotype,
                           const int32_t* child_genotype, int32_t last, int32_t mother, int32_t child, int32_t first);

}  // namespace parlix::maternal_fetal
