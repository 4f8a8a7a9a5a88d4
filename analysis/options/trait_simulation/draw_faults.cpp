/*
 * Turns a failed draw of simulated trait values into error lines that point to the input
 * responsible. A covariance matrix that is not positive definite is reported for the pedigree as a
 * whole. For the other faults draw_fault_lines decides whether the mean or the covariance is to
 * blame, and mean_cause or covariance_cause then searches that part for its largest term. Both
 * searches replace the current cause only on a strictly larger size, so the first of equal terms
 * is the one named.
 */
#include "options/trait_simulation/draw_faults.h"

#include <algorithm>
#include <cmath>

#include "engines/mean_model.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "options/trait_simulation/simulated_records.h"

namespace parlix::simulate_traits_option {
namespace {

using Fault = DrawOutcome::Fault;

// The size of a term, a term that is not a number counting as the largest.
double size_of(double term) { return std::isnan(term) ? HUGE_VAL : std::fabs(term); }

std::string value_text(double value) {
  FixedText<16> text;
  // A value that cannot be put into the text still leaves a readable sentence.
  if (!simulated_value_text(value, text)) return "A NUMBER";
  return text.str();
}

// The largest term of the mean of trait t of person i.
std::string mean_cause(const SimulationModel& model, const PedigreeView& pedigree, int32_t i, int32_t t) {
  // At least one element, so the array is not empty for a model without mean parameters.
  FArray<double, 1> dmu(std::max(model.mean_model.parameters, 1));
  double mu = 0.0;
  bool missing = false;
  // Called again just for dmu, the factors that the parameters are multiplied by below; mu and
  // missing are not used.
  scoring_engine::mean_routine(model.mean_model, pedigree, model.covariance.par, mu, dmu, i, t, missing);
  std::string cause;
  // Below any possible size, so even a term of size zero is taken and gives a cause.
  double largest = -1.0;
  if (model.major_locus > 0) {
    // The smaller allele number is named first, whichever order the person's genotype is stored
    // in.
    const int32_t a1 = std::min(sd.genotype(1, i, model.major_locus), sd.genotype(2, i, model.major_locus));
    const int32_t a2 = std::max(sd.genotype(1, i, model.major_locus), sd.genotype(2, i, model.major_locus));
    largest = size_of(genotype_effect_of(model, i, t));
    cause = msg::cat("THE GENOTYPE EFFECT OF THE ALLELES ", msg::int_text(a1), " AND ", msg::int_text(a2));
  }
  const quantitative_trait_type& trait = sd.quantitative_trait(t);
  for (int32_t p = 1; p <= trait.predictors; ++p) {
    const int32_t k = trait.parameter(p);
    // What counts is the contribution to this person's mean, not the parameter alone: a parameter
    // of 0.5 with a factor of 40 has size 20 and outranks one of 3 with a factor of 5.
    const double size = size_of(model.covariance.par(k) * dmu(k));
    if (size <= largest) continue;
    largest = size;
    cause = msg::cat("THE MEAN EFFECT OF ", trait.predictor_label(p).trim());
  }
  return cause;
}

// The class whose matrix holds the largest effect of trait t (any trait or strain beside it).
std::string covariance_cause(const Constants& c, const SimulationModel& model, int32_t t) {
  std::string cause;
  double largest = -1.0;
  for (int32_t j = 1; j <= c.covariance_classes; ++j) {
    const FArray<double, 2>& v = model.covariance.simulation_covariance(j).matrix;
    const bool strains = c.covariance_component(j) == "INBRED-STRAIN";
    // An inbred-strain matrix has one row per strain for each trait: with 3 populations, trait 2
    // covers rows 4 to 6. Other classes have the single row t. Every column is searched, so
    // covariances with other traits count too.
    const int32_t levels = strains ? std::max(c.populations, 1) : 1;
    for (int32_t row = (t - 1) * levels + 1; row <= t * levels; ++row)
      for (int64_t col = 1; col <= v.size(2); ++col) {
        const double size = size_of(v(row, col));
        if (size <= largest) continue;
        largest = size;
        cause = msg::cat("THE ", c.covariance_component(j).trim(), " COVARIANCE EFFECTS");
      }
  }
  return cause;
}

}  // namespace

std::vector<std::string> draw_fault_lines(const Constants& c, const SimulationModel& model,
                                          const PedigreeView& pedigree, const DrawOutcome& outcome) {
  const std::string_view pedigree_name = sd.pedigree_summary(pedigree.pedigree).name.trim();
  const std::string file = std::string(c.simulation_file.trim());
  // Returns before outcome.trait and outcome.person are read, since the matrix concerns the whole
  // pedigree and no single value.
  if (outcome.fault == Fault::NotPositiveDefinite)
    return {msg::cat(msg::error_head, "THE COVARIANCE MATRIX OF THE SIMULATED TRAIT VALUES OF PEDIGREE ", pedigree_name),
            " IS NOT POSITIVE DEFINITE. THE COVARIANCE EFFECTS OF THE SIMULATION INPUT FILE",
            msg::cat(" ", file, " DO NOT DEFINE A VALID COVARIANCE.")};
  const std::string_view what = outcome.fault == Fault::MeanNotFinite         ? "MEAN"
                                : outcome.fault == Fault::CovarianceNotFinite ? "COVARIANCE"
                                                                              : "SIMULATED VALUE";
  const std::string_view trait = sd.variable(sd.quantitative_trait(outcome.trait).variable).name.trim();
  // Separates a finite value that is too large for the pedigree file from one that is infinite or
  // not a number; the two need different wording.
  const bool finite_value = outcome.fault == Fault::ValueNotWritable && std::isfinite(outcome.value);
  const std::string wrong = finite_value ? msg::cat(" IS ", value_text(outcome.value), ", AT OR ABOVE ",
                                                    value_text(c.absent), ", WHICH A PEDIGREE FILE CANNOT HOLD.")
                                         : std::string(" IS NOT A FINITE NUMBER.");
  // An unwritable value is blamed on the mean when the mean alone already reaches the limit. If
  // c.absent were 1000, a mean of 1200 would blame the mean, while a mean of 400 with a value of
  // 1100 would blame the covariance. The negated comparison also sends a mean that is not a number
  // to the mean side.
  const bool from_mean = outcome.fault == Fault::MeanNotFinite ||
                         (outcome.fault == Fault::ValueNotWritable && !(outcome.mean < c.absent));
  const std::string cause = from_mean ? mean_cause(model, pedigree, outcome.person, outcome.trait)
                                      : covariance_cause(c, model, outcome.trait);
  return {msg::cat(msg::error_head, "THE ", what, " OF THE TRAIT ", trait, " OF PERSON ",
                   sd.person(outcome.person).name.trim(), " OF PEDIGREE ", pedigree_name),
          wrong, msg::cat(" IT COMES FROM ", cause, " ON THE TRAIT ", trait),
          msg::cat(" IN THE SIMULATION INPUT FILE ", file, ".")};
}

}  // namespace parlix::simulate_traits_option
