/*
 * Builds the parameter vector of a variance-component fit in two passes: model_layout works out
 * positions, bounds and constraint rows without touching the caller's data, then initial moves
 * them into the ParameterVector and fills in starting values. Positions are 1-based while a class
 * offset counts the parameters before it, so a class begins at offset + 1. An inconsistent
 * specification travels as a fault text until initial reports it and raises the stop flag in the
 * shared sd. add_parameters can run only after initial, because it regrows the arrays that initial
 * allocated. The functions from initial on read the global cfg, whereas model_layout gets its
 * constants as an argument.
 */
#include "model/model_setup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/input_data/trait_models.h"
#include "model/fit_units.h"
#include "model/optimize.h"

namespace parlix::genetic_model_routines {
namespace {

using scoring_engine::ClassKind;

constexpr double unbounded = std::numeric_limits<double>::infinity();

// The first number is what the specification sets, the second what the model needs:
// count_fault("MEAN PARAMETERS", 4, 5) says the model has 5 but 4 are set.
std::string count_fault(const char* what, int32_t given, int32_t model) {
  return msg::cat(" THE MODEL HAS ", msg::int_text(model), " ", what, ", BUT ", msg::int_text(given), " ARE SET.");
}

}  // namespace

// Walks the vector from front to back with a running offset, so the order of the steps is the
// order of the parameters. On a mismatch it returns early with fault filled and the later fields
// unset, so a caller must test fault before using them.
ModelLayout model_layout(const Constants& c, const fit_spec::FitSpec& spec) {
  ModelLayout layout;
  const int32_t traits = c.quantitative_traits;
  const int32_t levels = spec.expected_alleles.rows;  // expected allele levels (0 without)
  int32_t predictors = 0;
  // The bound by the table's size keeps the loop inside quantitative_trait when it holds fewer
  // entries than the configured number of traits.
  for (int32_t t = 1; t <= std::min<int64_t>(traits, sd.quantitative_trait.size()); ++t)
    predictors += sd.quantitative_trait(t).predictors;
  const int32_t mean = predictors + traits * levels;
  if (spec.mean_parameters != mean) {
    layout.fault = count_fault("MEAN PARAMETERS", spec.mean_parameters, mean);
    return layout;
  }
  layout.mean_parameters = mean;

  // Covariance classes.
  struct Owned {
    ClassKind kind;
    int32_t factors;
    int32_t offset;
  };
  std::vector<Owned> owned;
  int32_t offset = mean;
  for (int32_t k = 1; k <= c.covariance_classes; ++k) {
    const int32_t b = c.covariance_factors(k);
    const int32_t count = scoring_engine::class_parameter_count(c.covariance_component(k), b, traits);
    // A class without parameters takes no room and skips the factor check below, so it can never
    // raise a fault.
    if (count == 0) continue;
    const ClassKind kind = scoring_engine::class_kind(c.covariance_component(k));
    // An INBRED-STRAIN class needs one factor per trait and population beyond the first: 2 traits
    // and 3 populations need at least 4. Other classes need between 1 and traits factors; the
    // upper limit guarantees that the row of trait m exists when its leading loading is bounded
    // below.
    const int32_t needed = kind == ClassKind::InbredStrain ? traits * (c.populations - 1) : 1;
    if ((kind != ClassKind::InbredStrain && b > traits) || b < needed) {
      layout.fault = msg::cat(" THE COVARIANCE CLASS ", c.covariance_component(k).trim(), " HAS ", msg::int_text(b),
                              " FACTORS, WHICH DOES NOT FIT ", msg::int_text(traits), " TRAITS.");
      return layout;
    }
    owned.push_back({kind, b, offset});
    offset += count;
  }
  // The increment comes before the assignment, so the stored value is the parameter's own 1-based
  // position and offset again equals the last position in use.
  if (c.x_linked_additive_component > 0) layout.xx_additive_parameter = ++offset;
  if (spec.include_x_qtl_component && c.x_linked_qtl_component > 0) layout.xx_qtl_parameter = ++offset;
  const bool t_model = c.multivariate_normal != 1;
  layout.parameters = offset + (t_model ? 1 : 0);
  const int32_t n = layout.parameters;

  layout.par_min.allocate(n);
  layout.par_max.allocate(n);
  layout.par_min.fill(-unbounded);
  layout.par_max.fill(unbounded);
  for (const Owned& k : owned) {
    if (k.kind == ClassKind::InbredStrain) {
      // The loadings are a lower triangle packed by rows: r(r - 1)/2 entries precede row r, so the
      // diagonal of a class with 3 factors lies at offset + 1, + 3 and + 6.
      for (int32_t r = 1; r <= k.factors; ++r) layout.par_min(k.offset + r * (r - 1) / 2 + r) = 0.0;
    } else if (traits == 1) {
      // With one trait the parameter is the variance itself, not a loading, so the bound keeps the
      // variance from going negative.
      layout.par_min(k.offset + 1) = 0.0;
    } else {
      const scoring_engine::CovarianceClass shape{.factors = k.factors, .offset = k.offset};
      // Reversing the sign of all loadings on one factor leaves the covariance unchanged; holding
      // the leading loading at or above 0 picks one of the two equivalent solutions.
      for (int32_t m = 1; m <= k.factors; ++m) layout.par_min(shape.row_start(m) + m) = 0.0;
    }
  }
  for (const int32_t dosage : {layout.xx_additive_parameter, layout.xx_qtl_parameter}) {
    if (dosage == 0) continue;
    layout.par_min(dosage) = 0.0;
    layout.par_max(dosage) = 1.0;
  }
  if (t_model) layout.par_min(n) = smallest_t_parameter;

  // Constraint rows.
  std::vector<std::vector<int32_t>> rows = input_data::predictor_constraint_rows(traits);
  const int32_t base = static_cast<int32_t>(rows.size());
  // With a single level the specification's own count decides whether the rows exist. Any other
  // count leaves them out and is then compared with base alone.
  if (levels > 1 || (levels == 1 && spec.constraints == base + traits)) {
    for (int32_t t = 1; t <= traits; ++t) {
      std::vector<int32_t>& row = rows.emplace_back();
      // Counts back from the end of the mean block, where the allele coefficients lie. With mean =
      // 10, 2 traits and 3 levels, trait 1 has first = 4 and positions 5 to 7, trait 2 has first =
      // 7 and positions 8 to 10.
      const int32_t first = mean - (traits - t + 1) * levels;
      for (int32_t a = 1; a <= levels; ++a) row.push_back(first + a);
    }
  }
  const int32_t k = static_cast<int32_t>(rows.size());
  if (spec.constraints != k) {
    layout.fault = count_fault("LINEAR CONSTRAINTS", spec.constraints, k);
    return layout;
  }
  layout.constraint.allocate(k, n);
  for (int32_t r = 1; r <= k; ++r)
    for (const int32_t j : rows[static_cast<std::size_t>(r - 1)]) layout.constraint(r, j) = 1.0;
  return layout;
}

// The number is written right-aligned in six characters and its first three are then overwritten,
// which leaves three for digits; indices up to 999 are therefore shown whole.
FixedText<8> parameter_name(int32_t i) {
  FixedText<8> name;
  static_cast<void>(fmt::write_internal("(I6.2)", {static_cast<int64_t>(i)}, name));
  name.data()[0] = 'P';
  name.data()[1] = 'A';
  name.data()[2] = 'R';
  return name;
}

namespace {

// The starting values from initial_par (see initial()); false when it does not fit the model.
bool start_from_initial_par(const ModelLayout& layout, const FArray<double, 1>& initial_par, FArray<double, 1>& par) {
  const int64_t given = initial_par.allocated() ? initial_par.size() : 0;
  const int64_t tail = layout.parameters - layout.mean_parameters;
  // What remains after the covariance block and ν must be mean parameters. With 7 values given, a
  // tail of 4 and 5 mean parameters, kept is 3: values 1 to 3 are copied, positions 4 and 5 stay
  // 0, and values 4 to 7 go to positions 6 to 9. A negative kept, or one above the mean count, is
  // refused before par is changed.
  const int64_t kept = given - tail;
  if (kept < 0 || kept > layout.mean_parameters) return false;
  par.fill(0.0);
  for (int64_t j = 1; j <= kept; ++j) par(j) = initial_par(j);
  for (int64_t j = 1; j <= tail; ++j) par(layout.mean_parameters + j) = initial_par(kept + j);
  return true;
}

// The least-squares start (see initial()), formed in the frame of the fit's data (fit_units.h) and
// taken back to the user's units. It fits the built-in mean alone, which no hook of a user's model
// changes: its frame is that of the built-in model (the user's parameters are not there yet).
void start_from_least_squares(const Constants& c, const ModelLayout& layout, const scoring_engine::ModelTerms& terms,
                              scoring_engine::ParameterVector& parameters, scoring_engine::StrainRecords* strain) {
  scoring_engine::ScoringModel built_in = scoring_engine::make_scoring_model(c, terms, strain);
  // Must be cleared before the frame is built from this model, since the frame is to describe the
  // built-in mean only.
  built_in.user_model = false;
  const fit_units::Frame frame(built_in);
  const optimize::FitResult start =
      optimize::least_squares_fit(frame.applied(scoring_engine::make_mean_model(c, terms, strain)), parameters);
  FArray<double, 1>& par = parameters.par;
  const int32_t mean = layout.mean_parameters;
  bool finite = true;
  // One non-finite estimate rejects the whole set, so the mean parameters are never a mixture of
  // estimates and zeros.
  for (int32_t j = 1; finite && j <= mean; ++j) finite = std::isfinite(start.estimates(j));
  par.fill(0.0);
  if (finite) {
    for (int32_t j = 1; j <= mean; ++j) par(j) = start.estimates(j);
  } else if (mean > 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE LEAST-SQUARES START OF THE MEAN PARAMETERS FAILED;"),
                std::string_view(" THE MEAN PARAMETERS START AT 0.")});
  }

  const int32_t traits = c.quantitative_traits;
  // Indexed by trait from 1; element 0 is unused.
  std::vector<double> variance(static_cast<std::size_t>(traits) + 1, 1.0);
  for (int32_t t = 1; t <= traits; ++t) {
    const double scale = sd.variable(sd.quantitative_trait(t).variable).scale;
    variance[static_cast<std::size_t>(t)] = scale * scale;
  }
  const scoring_engine::ScoringModel model = scoring_engine::make_scoring_model(c, terms);
  // Used as a divisor only inside the loop over the classes, so a model without classes never
  // divides by 0.
  const double classes = static_cast<double>(model.classes.size());
  for (const scoring_engine::CovarianceClass& k : model.classes) {
    if (k.kind == ClassKind::InbredStrain) {
      const int32_t pairs = c.populations - 1;
      // Factors run trait by trait in groups of pairs: with 3 populations, r = 1 and 2 take the
      // variance of trait 1, r = 3 and 4 that of trait 2. The loadings off the diagonal keep the 0
      // from the fill above.
      for (int32_t r = 1; r <= traits * pairs; ++r)
        par(k.offset + r * (r - 1) / 2 + r) =
            std::sqrt(variance[static_cast<std::size_t>((r - 1) / pairs + 1)] / classes);
    } else if (traits == 1) {
      par(k.offset + 1) = variance[1] / classes;
    } else if (frame.decorrelated()) {
      // The squared loadings of each trait add up to its share v. A trait with a factor of its own
      // loads on that one alone, so such traits start uncorrelated; a later trait spreads over all
      // factors, for example v = 4 with 2 factors gives two loadings of √2.
      for (int32_t t = 1; t <= traits; ++t) {
        const double v = variance[static_cast<std::size_t>(t)] / classes;
        if (t <= k.factors)
          par(k.row_start(t) + t) = std::sqrt(v);
        else
          for (int32_t m = 1; m <= k.factors; ++m) par(k.row_start(t) + m) = std::sqrt(v / k.factors);
      }
    } else {
      // Trait t loads on its first min(t, factors) factors only, as the rest of the row is not
      // stored. With 2 classes, 2 factors and a variance of 8 each loading is √2, so within one
      // class trait 1 starts at 2 and trait 2 at 4.
      for (int32_t t = 1; t <= traits; ++t)
        for (int32_t m = 1; m <= std::min(t, k.factors); ++m)
          par(k.row_start(t) + m) = std::sqrt(variance[static_cast<std::size_t>(t)] / (classes * k.factors));
    }
  }
  for (const int32_t dosage : {layout.xx_additive_parameter, layout.xx_qtl_parameter})
    if (dosage != 0) par(dosage) = 0.5;
  if (c.multivariate_normal != 1) par(layout.parameters) = starting_t_parameter;
  // Has to come last: it converts the complete vector in place, and the values set above are in
  // the units of the frame.
  frame.to_user(par);
}

// Only reports and raises the flag; control returns, so the caller must leave by itself.
void stop_inconsistent(const std::string& fault) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE VARIANCE-COMPONENT MODEL CANNOT BE SET UP:"), std::string_view(fault),
              msg::terminated});
  sd.run_status.stop_program = 1;
}

}  // namespace

// On a layout fault it returns empty terms and leaves parameters as they were. When given starting
// values do not fit, the arrays are already allocated and the terms are returned complete, so the
// terms alone do not show failure; stop_program does.
scoring_engine::ModelTerms initial(const fit_spec::FitSpec& spec, scoring_engine::ParameterVector& parameters,
                                   const FArray<double, 1>& initial_par, scoring_engine::StrainRecords* strain) {
  ModelLayout layout = model_layout(cfg, spec);
  if (!layout.fault.empty()) {
    stop_inconsistent(layout.fault);
    return {};
  }
  const int32_t n = layout.parameters;
  const scoring_engine::ModelTerms terms{.parameters = n,
                                         .mean_parameters = layout.mean_parameters,
                                         .expected_alleles = spec.expected_alleles,
                                         .xx_additive_parameter = layout.xx_additive_parameter,
                                         .xx_qtl_parameter = layout.xx_qtl_parameter,
                                         .snp_pedigree_association = spec.snp_pedigree_association};

  parameters.par.allocate(n);
  parameters.par_name.allocate(n);
  for (int32_t j = 1; j <= n; ++j) parameters.par_name(j) = parameter_name(j);
  // After these moves only the scalar fields of layout may be used, which is all that the
  // starting-value functions read.
  parameters.par_min = std::move(layout.par_min);
  parameters.par_max = std::move(layout.par_max);
  parameters.constraint = std::move(layout.constraint);
  // model_layout has already checked that this count equals the number of rows of constraint.
  parameters.constraint_value.allocate(spec.constraints);
  parameters.grid.allocate(std::max(cfg.points, 0), n);

  if (spec.start == fit_spec::FitStart::given) {
    if (!start_from_initial_par(layout, initial_par, parameters.par)) {
      stop_inconsistent(msg::cat(" THE ", msg::int_text(initial_par.allocated() ? initial_par.size() : 0),
                                 " STARTING VALUES DO NOT FIT ITS ", msg::int_text(n), " PARAMETERS."));
      return terms;
    }
  } else {
    start_from_least_squares(cfg, layout, terms, parameters, strain);
  }
  // Must follow the starting values, because the square is computed from the loadings in par.
  if (strain != nullptr) update_strain_square(scoring_engine::make_scoring_model(cfg, terms), parameters.par, *strain);
  return terms;
}

// The mean, covariance and dosage positions do not move, so of the terms only the total has to
// change.
void add_parameters(scoring_engine::ModelTerms& terms, scoring_engine::ParameterVector& parameters, int32_t count) {
  if (count <= 0) return;
  const int32_t n = terms.parameters;
  const int32_t grown = n + count;
  // Position j of the grown vector holds old position j up to the built-in parameters, nothing
  // for the added ones, and old position n for ν.
  const int32_t kept = cfg.multivariate_normal != 1 ? n - 1 : n;
  // Returns 0 for an added position. With n = 5 and count = 2 under the t model, kept is 4:
  // positions 1 to 4 stay, 5 and 6 are new, and 7 takes old position 5. Without ν, kept is 5 and
  // the last branch yields just the new positions 6 and 7.
  const auto old_position = [&](int32_t j) { return j <= kept ? j : j > kept + count ? j - count : 0; };
  const auto grow = [&](FArray<double, 1>& v, double added) {
    FArray<double, 1> next(grown);
    for (int32_t j = 1; j <= grown; ++j) next(j) = old_position(j) > 0 ? v(old_position(j)) : added;
    v = std::move(next);
  };
  grow(parameters.par, 0.0);
  grow(parameters.par_min, -std::numeric_limits<double>::infinity());
  grow(parameters.par_max, std::numeric_limits<double>::infinity());
  const int32_t rows = static_cast<int32_t>(parameters.constraint.size(1));
  FArray<double, 2> constraint(rows, grown);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t j = 1; j <= grown; ++j)
      if (old_position(j) > 0) constraint(r, j) = parameters.constraint(r, old_position(j));
  parameters.constraint = std::move(constraint);
  parameters.par_name.allocate(grown);
  for (int32_t j = 1; j <= grown; ++j) parameters.par_name(j) = parameter_name(j);
  // The grid is allocated at the new width without copying, so its earlier contents are not
  // carried over.
  parameters.grid.allocate(std::max(cfg.points, 0), grown);
  terms.parameters = grown;
}

// Leaves out ν and makes no consistency check. Its conditions mirror those in model_layout, and a
// change to one must be made in the other to keep the counts equal.
int32_t covariance_parameters(const fit_spec::FitSpec& spec) {
  int32_t count = 0;
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k)
    count += scoring_engine::class_parameter_count(cfg.covariance_component(k), cfg.covariance_factors(k),
                                                   cfg.quantitative_traits);
  if (cfg.x_linked_additive_component > 0) ++count;
  if (spec.include_x_qtl_component && cfg.x_linked_qtl_component > 0) ++count;
  return count;
}

// Stops after the first INBRED-STRAIN class, as strain holds a single square. It has to be called
// again whenever the loadings in par change.
void update_strain_square(const scoring_engine::ScoringModel& model, const FArray<double, 1>& par,
                          scoring_engine::StrainRecords& strain) {
  for (const scoring_engine::CovarianceClass& k : model.classes) {
    if (k.kind != ClassKind::InbredStrain) continue;
    const int32_t b = k.factors;
    FArray<double, 2>& square = strain.strain_square;
    if (square.size(1) != b || square.size(2) != b) square.allocate(b, b);
    auto loading = [&](int32_t r, int32_t m) { return par(k.offset + r * (r - 1) / 2 + m); };
    for (int32_t r = 1; r <= b; ++r)
      for (int32_t s = 1; s <= b; ++s) {
        double sum = 0.0;
        // Entries right of the diagonal are 0 and not stored, so the sum ends at the shorter row.
        // Packed loadings 2, 1, 3 give the square 4, 2 / 2, 10.
        for (int32_t m = 1; m <= std::min(r, s); ++m) sum += loading(r, m) * loading(s, m);
        square(r, s) = sum;
      }
    return;
  }
}

}  // namespace parlix::genetic_model_routines
