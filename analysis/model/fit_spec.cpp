/*
 * Fills a FitSpec from the configuration record; fields left unassigned, such as start and
 * problem, keep their member initialisers.
 */
#include "model/fit_spec.h"

namespace parlix::fit_spec {

FitSpec configured(const Constants& c) {
  FitSpec spec;
  spec.mean_parameters = c.mean_parameters;
  spec.constraints = c.constraints;
  spec.expected_alleles = scoring_engine::configured_terms(c).expected_alleles;
  spec.include_x_qtl_component = c.include_x_qtl_component != 0;
  spec.maximum_iterations = c.maximum_iterations;
  // Element 1 is read only once the array is known to hold it.
  spec.tested_locus = c.model_locus.allocated() && c.model_locus.size() >= 1 ? c.model_locus(1) : 0;
  spec.report = c.echo == 0 ? FitReport::quiet : FitReport::full;
  return spec;
}

}  // namespace parlix::fit_spec
