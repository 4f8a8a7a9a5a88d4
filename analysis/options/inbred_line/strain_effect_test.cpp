#include "options/inbred_line/strain_effect_test.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/input_data/trait_models.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/mouse.h"
#include "model/optimize.h"
#include "options/inbred_line/inbred_line_test_option.h"
#include "probability/prob_dists.h"
#include "probability/rng_draws.h"
#include "support/report_cells.h"
#include "support/two_start_fit.h"

namespace parlix::inbred_line_test_option {
namespace {

void stop_with(std::vector<std::string> lines) {
  lines.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, std::vector<fmt::Item>(lines.begin(), lines.end()));
}

int32_t strain_effects(const quantitative_trait_type& trait) {
  int32_t n = 0;
  for (int32_t k = 1; k <= trait.predictors; ++k) n += trait.predictor_name(k) == "STRAIN" ? 1 : 0;
  return n;
}

// The number of strain effects of every trait, or 0 when some trait has none or they differ.
int32_t strain_effects_per_trait() {
  const int32_t traits = cfg.quantitative_traits;
  if (traits < 1 || !sd.quantitative_trait.allocated()) return 0;
  const int32_t n = strain_effects(sd.quantitative_trait(1));
  for (int32_t t = 2; t <= traits; ++t)
    if (strain_effects(sd.quantitative_trait(t)) != n) return 0;
  return n;
}

std::string trait_name(int32_t t) {
  return std::string(sd.variable(sd.quantitative_trait(t).variable).name.trim());
}

// Whether the trait's mean has a level of its own without the strain effects: the grand mean, both
// sexes, or the levels of a factor (whose indicators sum to 1 for every person, like GRAND's).
// Without one the strain effects carry the trait's mean level, and their test would ask whether
// the strain means are 0, not whether the strains differ.
bool has_mean_level(const quantitative_trait_type& trait) {
  bool female = false;
  bool male = false;
  for (int32_t k = 1; k <= trait.predictors; ++k) {
    const FixedText<10>& name = trait.predictor_name(k);
    if (name == "GRAND") return true;
    female = female || name == "FEMALE";
    male = male || name == "MALE";
    if (!name.is_blank() && name != "FEMALE" && name != "MALE" && name != "STRAIN") return true;
  }
  return female && male;
}

// A design whose strain effects cannot be tested, named: a population factor of one strain, a
// trait that names STRAIN twice, a trait whose mean has no level but the strain effects, or a
// tested strain without a member measured for the trait. Empty when the design can be tested.
std::vector<std::string> design_fault() {
  const locus_type& factor = sd.locus(cfg.population_factor_number);
  if (cfg.populations < 2)
    return {msg::cat(msg::error_head, "THE POPULATION FACTOR ", factor.name.trim(),
                     " HAS ONE STRAIN; THE SCORE TEST OF THE STRAIN EFFECTS COMPARES TWO OR MORE.")};
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    std::vector<int32_t> strains;
    for (int32_t k = 1; k <= trait.predictors; ++k) {
      if (trait.predictor_name(k) != "STRAIN") continue;
      if (std::find(strains.begin(), strains.end(), trait.source(k)) != strains.end())
        return {msg::cat(msg::error_head, "THE TRAIT ", trait_name(t), " NAMES STRAIN TWICE.")};
      strains.push_back(trait.source(k));
    }
    if (!has_mean_level(trait))
      return {msg::cat(msg::error_head, "THE TRAIT ", trait_name(t), " HAS NO GRAND MEAN, SO THE SCORE TEST WOULD ASK"),
              " WHETHER ITS STRAIN MEANS ARE 0, NOT WHETHER THE STRAINS DIFFER.",
              msg::cat(" NAME GRAND AMONG ITS PREDICTORS (TRAIT = ", trait_name(t), ", GRAND, STRAIN).")};
    for (const int32_t s : strains) {
      bool measured = false;
      for (int32_t i = 1; i <= cfg.people && !measured; ++i)
        measured = mouse::person_strain(i) == s && sd.person(i).variable_value(trait.variable) < cfg.absent;
      if (!measured)
        return {msg::cat(msg::error_head, "NO PERSON OF THE STRAIN ", factor.allele_name(s).trim(),
                         " HAS A VALUE OF THE TRAIT ", trait_name(t), ": ITS EFFECT CANNOT BE TESTED.")};
    }
  }
  return {};
}

// Puts the strain effects of the trait after its other predictors (each group in its order).
void strain_effects_last(quantitative_trait_type& trait) {
  std::vector<int32_t> order;
  for (const bool strain : {false, true})
    for (int32_t k = 1; k <= trait.predictors; ++k)
      if ((trait.predictor_name(k) == "STRAIN") == strain) order.push_back(k);
  const quantitative_trait_type was = trait;
  for (int32_t k = 1; k <= trait.predictors; ++k) {
    const int32_t from = order[static_cast<std::size_t>(k - 1)];
    trait.predictor_name(k) = was.predictor_name(from);
    trait.predictor_label(k) = was.predictor_label(from);
    trait.source(k) = was.source(from);
  }
}

// Numbers the other predictors of every trait first, then the strain effects trait by trait, and
// returns the number of the other predictors.
int32_t number_strain_effects_last(int32_t per_trait) {
  const int32_t traits = cfg.quantitative_traits;
  int32_t parameter = 0;
  for (int32_t t = 1; t <= traits; ++t) {
    quantitative_trait_type& trait = sd.quantitative_trait(t);
    strain_effects_last(trait);
    for (int32_t k = 1; k <= trait.predictors - per_trait; ++k) trait.parameter(k) = ++parameter;
  }
  const int32_t kept = parameter;
  for (int32_t t = 1; t <= traits; ++t) {
    quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t k = trait.predictors - per_trait + 1; k <= trait.predictors; ++k) trait.parameter(k) = ++parameter;
  }
  return kept;
}

// The model with (true) or without (false) the strain effects of every trait, its mean and
// constraints in `spec`.
void use_strain_effects(bool with, int32_t per_trait, int32_t kept, fit_spec::FitSpec& spec) {
  const int32_t change = with ? per_trait : -per_trait;
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) sd.quantitative_trait(t).predictors += change;
  spec.mean_parameters = kept + (with ? per_trait * cfg.quantitative_traits : 0);
  spec.constraints = input_data::predictor_constraints();
}

void write_result(double statistic, int32_t df) {
  const FixedText<9> p_value_text = analysis_support::short_value_text(prob_dists::chisquare_tail(statistic, df));
  msg::write(msg::Route::OutputOnly,
             {" THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS ", statistic, ".", " THIS CHI-SQUARE STATISTIC HAS ",
              int64_t{df}, " DEGREES OF FREEDOM.", msg::cat(" THIS HAS APPROXIMATE P-VALUE ", p_value_text.view(), ".")},
             fmt::needs_three_exponent_digits(statistic) ? "(/A,E12.4E3,A,/,A,I3,A,/,A)" : "(/A,E11.4,A,/,A,I3,A,/,A)");
}

}  // namespace

void test_strain_effects(rng_draws::WichmannHill& stream) {
  const int32_t per_trait = strain_effects_per_trait();
  if (per_trait == 0) {
    stop_with({msg::cat(msg::error_head, "THE SCORE TEST OF THE STRAIN EFFECTS NEEDS STRAIN IN THE MEAN OF EVERY TRAIT.")});
    return;
  }
  if (std::vector<std::string> fault = design_fault(); !fault.empty()) {
    stop_with(std::move(fault));
    return;
  }
  fit_spec::FitSpec spec = fit_spec::configured(cfg);
  spec.maximum_iterations = std::max(cfg.maximum_iterations, cfg.maximum_iterations_default);
  estimate_polygenic_qtl_option::PolygenicModel model;
  model.strain = mouse::strain_records_for_model();
  const int32_t kept = number_strain_effects_last(per_trait);

  use_strain_effects(false, per_trait, kept, spec);
  const int32_t null_constraints = spec.constraints;
  const optimize::FitResult null = analysis_support::fit_from_two_starts(
      spec, model, "        EFFECT ESTIMATES UNDER THE NULL MODEL WITHOUT STRAIN EFFECTS");
  if (null.status != 0) {
    // A model that could not be set up has said why.
    if (null.status != optimize::fit_not_set_up)
      stop_with({msg::cat(msg::error_head, "PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.")});
    return;
  }
  // The score test holds at the maximum of the null model only.
  if (!null.converged) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "THE NULL MODEL WITHOUT STRAIN EFFECTS DID NOT REACH A MAXIMUM OF ITS"),
                " LIKELIHOOD, SO THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED.", msg::terminated});
    return;
  }
  analysis_support::write_fit_loglikelihood(" LOG-LIKELIHOOD OF THE NULL MODEL WITHOUT STRAIN EFFECTS: ",
                                            null.loglikelihood, null);

  use_strain_effects(true, per_trait, kept, spec);
  spec.start = fit_spec::FitStart::given;
  spec.problem = 2;
  const int32_t df = per_trait * cfg.quantitative_traits - (spec.constraints - null_constraints);
  const StrainScoreTest test = strain_score_test(stream, spec, model, per_trait);
  if (test.error == 2) {
    std::vector<std::string> lines{
        msg::cat(msg::error_head, "THE DATA CANNOT SEPARATE THE STRAIN EFFECTS BELOW FROM THE REST OF THE"),
        " MODEL: THE LOG-LIKELIHOOD STAYS THE SAME ALONG COMBINATIONS OF THEM AND OTHER PARAMETERS,",
        " SO THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED."};
    for (const std::string& effect : test.inseparable) lines.push_back(msg::cat("   ", effect));
    stop_with(std::move(lines));
    return;
  }
  if (test.error != 0) {
    stop_with({msg::cat(msg::error_head, "THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED.")});
    return;
  }
  write_result(test.statistic, df);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::inbred_line_test_option
