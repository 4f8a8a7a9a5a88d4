// The covariance of two simulated trait values of one pedigree: the sum over the covariance
// classes of the class's covariance of the two traits (simulation_covariance, read from the
// trait-simulation parameter file) times the class's coefficient of the two persons.
#pragma once

#include <array>
#include <cstdint>

#include "engines/strain_records.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::cov_build_option {

// The true covariance of one class for trait simulation: (trait, trait), or for an
// "INBRED-STRAIN" class indexed by (trait − 1)·populations + strain level; both triangles set.
struct covariance_block_type {
  FArray<double, 2> matrix;
};

// What the covariance of simulated trait values reads, owned by the trait simulation: the
// simulation's parameter values (the X-ADDITIVE dosage parameter at xx_additive_parameter), the
// classes' true covariances read from the trait-simulation parameter file, and the run's
// inbred-strain records.
struct SimulationCovariance {
  FArray<double, 1> par;
  int32_t xx_additive_parameter = 0;
  FArray<covariance_block_type, 1> simulation_covariance;  // (covariance_classes)
  const scoring_engine::StrainRecords* strain = nullptr;
};

// The covariance of trait traits[0] of person persons[0] and trait traits[1] of person
// persons[1], both persons of `pedigree`; `pair` is the pair's position in the pedigree's packed
// coefficient vectors (locate_vector_index(persons[0], persons[1], first_person − 1)). Over the
// classes j = 1..covariance_classes, with V = model.simulation_covariance(j).matrix:
// - "ENVIRONMENTAL": V(t1, t2) for a person with itself, else nothing;
// - "HOUSEHOLD": V(t1, t2) for a person with itself or two persons with the same non-blank text in
//   the group factor's phenotype column; without a group factor only a person with itself;
// - "X-ADDITIVE": V(t1, t2) times the class's coefficient c of the pair, on the diagonal
//   c + (1 − c)·par(model.xx_additive_parameter);
// - "INBRED-STRAIN": Σ over strains s1, s2 = 1..populations of
//   V((t1 − 1)·populations + s1, (t2 − 1)·populations + s2) · strain(pedigree).sharing(s1, s2, p1, p2)
//   of model.strain, so the host's strain records must cover every strain, the last one included;
// - any other class ("ADDITIVE", "DOMINANCE", "X-QTL", ...): V(t1, t2) times the class's
//   coefficient of the pair, also on the diagonal.
// Reads `model`, sd.coefficient and sd.person; writes nothing.
[[nodiscard]] double assemble_covariance(const Constants& c, const SimulationCovariance& model,
                                         const PedigreeView& pedigree, const std::array<int32_t, 2>& persons,
                                         const std::array<int32_t, 2>& traits, int64_t pair);

}  // namespace parlix::cov_build_option
