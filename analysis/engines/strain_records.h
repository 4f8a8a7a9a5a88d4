// The inbred-strain records that the "STRAIN" mean predictors and the "INBRED-STRAIN" covariance
// class read: built by the host (mouse::build_strain_records) for the option whose model reads
// them, owned by that option and handed to the scoring model (ScoringModel::strain).
#pragma once

#include "host/core/farray.h"

namespace parlix::scoring_engine {

// The records of one pedigree. Persons are indexed by their person numbers, strain levels from 1.
struct strain_pedigree_type {
  FArray<double, 2> proportion;  // (strain level, person): the value of a "STRAIN" mean predictor
  FArray<double, 4> sharing;     // (level, level, person, person): strain sharing of two persons
};

struct StrainRecords {
  FArray<strain_pedigree_type, 1> strain;  // (pedigrees)
  // Covariance coefficient of the "INBRED-STRAIN" class between trait-strain pairs
  // (trait − 1)(populations − 1) + level: L L′ of the class's loadings at the fit's current par
  // (genetic_model_routines::update_strain_square).
  FArray<double, 2> strain_square;
};

}  // namespace parlix::scoring_engine
