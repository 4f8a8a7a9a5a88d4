/*
 * Finds people whose trait values fit badly with those of their relatives. For each measured
 * non-proband, the person's rows of the shared matrix are swept to obtain a prediction, its
 * variance and a quadratic form, and are then swept the opposite way before the next person is
 * handled. The matrix must therefore arrive already prepared for this pedigree, with its rows in
 * the order of this walk, and one workspace cannot serve two calls at once. The printing routine
 * takes the finished records and lists those whose p-value does not exceed the cutoff.
 */
#include "engines/person_residual_test.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engines/frame_values.h"
#include "engines/mean_model.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/structures.h"
#include "probability/prob_dists.h"

namespace parlix::scoring_engine {

std::vector<PersonResidual> person_residuals(const ScoringModel& model, const PedigreeView& pedigree,
                                             const FArray<double, 1>& par, FisherWorkspace& work) {
  std::vector<PersonResidual> out;
  const int32_t traits = model.traits;
  const int32_t border = work.border;
  FArray<double, 1> dmu(model.parameters);
  // A deque keeps references to its elements valid when it grows at an end, which suits the
  // pattern references taken below.
  std::deque<FramePattern> patterns;
  // A frame whose patterns are all plain reads each value as y′ of its trait, with the frame's
  // scale over the traits measured.
  const Eigen::MatrixXd scale_of_frame = model.data_frame.empty() || !model.data_frame.plain
                                            ? Eigen::MatrixXd()
                                            : frame_scale(model.data_frame, traits);
  // The last matrix row passed so far; only measured traits have rows. If three people are
  // measured for 2, 1 and 2 traits, their rows are 1 to 2, 3, and 4 to 5.
  int32_t k = 0;
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    const int32_t person = std::abs(sd.perm_proband(i));
    // The sign of the entry marks a proband and its absolute value is the person's index.
    const bool proband = sd.perm_proband(i) < 0;
    const person_type& who = sd.person(person);
    PersonResidual r;
    r.person = person;
    r.measured.assign(static_cast<std::size_t>(traits), false);
    r.observed.assign(static_cast<std::size_t>(traits), 0.0);
    r.predicted.assign(static_cast<std::size_t>(traits), 0.0);
    r.variance.assign(static_cast<std::size_t>(traits), 0.0);
    for (int32_t t = 1; t <= traits; ++t) {
      const double y = who.variable_value(sd.quantitative_trait(t).variable);
      double mu = 0.0;
      bool missing = false;
      // Called here for its missing flag, which excludes the trait even when the trait value
      // itself is present.
      mean_routine(model, pedigree, par, mu, dmu, person, t, missing);
      const bool typed = !model.snp_pedigree_association || who.typed_at_snps == 1;
      // Values at or above model.absent count as not measured. Traits are numbered from 1 and the
      // vectors from 0, hence t - 1.
      r.measured[static_cast<std::size_t>(t - 1)] = y < model.absent && !missing && typed;
      r.observed[static_cast<std::size_t>(t - 1)] = y;
      if (r.measured[static_cast<std::size_t>(t - 1)]) ++r.degrees_of_freedom;
    }
    // Such a person has no rows in the matrix, so k stays where it is.
    if (r.degrees_of_freedom == 0) continue;
    const int32_t k0 = k;
    // A proband gets no prediction but does occupy rows. Without this step, everyone after the
    // proband would read the wrong rows.
    if (proband) {
      k += r.degrees_of_freedom;
      continue;
    }
    // The quadratic form is the change in the border's corner entry caused by the person's sweeps.
    // If the corner goes from -12.5 to -9.5, q starts at 12.5 and ends at 3.
    double q = -work.omega(border, border);
    for (int32_t j = 0; j < r.degrees_of_freedom; ++j) linear_algebra::half_sweep(work.omega, ++k, true);
    q += work.omega(border, border);
    // Back to the row before the person's first, since the sweeps moved k to the last one.
    k = k0;
    if (model.data_frame.empty()) {
      for (int32_t t = 0; t < traits; ++t) {
        if (!r.measured[static_cast<std::size_t>(t)]) continue;
        ++k;
        // After the sweeps the border column holds observed minus predicted, so subtracting it
        // from the observed value leaves the prediction.
        r.predicted[static_cast<std::size_t>(t)] = r.observed[static_cast<std::size_t>(t)] - work.omega(k, border);
        r.variance[static_cast<std::size_t>(t)] = work.omega(k, k);
      }
    } else {
      // The prediction and its covariance in the frame, taken back to the values as written:
      // y_O = origin_O + scale·z over the traits O the person is measured for.
      uint64_t measured = 0;
      // One bit per measured trait, so trait indices must stay below 64. Traits 1 and 3 give
      // binary 101, which is 5, and the list of traits becomes 1, 3.
      for (int32_t t = 0; t < traits; ++t)
        if (r.measured[static_cast<std::size_t>(t)]) measured |= uint64_t{1} << t;
      // A null pattern means the common scale of a plain frame applies, and the loop below picks
      // its rows and columns for the measured traits.
      const FramePattern* pattern = scale_of_frame.size() > 0 ? nullptr : &pattern_of(model, measured, patterns);
      std::vector<int32_t> of;  // the trait of each value
      for (int32_t t = 1; t <= traits; ++t)
        if (r.measured[static_cast<std::size_t>(t - 1)]) of.push_back(t);
      const auto n = static_cast<Eigen::Index>(of.size());
      Eigen::MatrixXd scale(n, n);
      Eigen::VectorXd predicted(n);
      Eigen::MatrixXd covariance(n, n);
      for (Eigen::Index a = 0; a < n; ++a) {
        const auto at = static_cast<std::size_t>(a);
        double z = 0.0;
        if (pattern == nullptr) {
          z = trait_value(model, person, of[at]);
          for (Eigen::Index b = 0; b < n; ++b)
            scale(a, b) = scale_of_frame(of[at] - 1, of[static_cast<std::size_t>(b)] - 1);
        } else {
          const FrameValue& value = pattern->values[at];
          z = pattern->plain ? trait_value(model, person, value.trait) : frame_value(model, person, value);
          scale.row(a) = pattern->scale.row(a);
        }
        predicted(a) = z - work.omega(k + 1 + static_cast<int32_t>(a), border);
        // Reads only entries whose row does not exceed their column; the other half of the
        // covariance follows by symmetry.
        for (Eigen::Index b = 0; b < n; ++b)
          covariance(a, b) = work.omega(k + 1 + static_cast<int32_t>(std::min(a, b)), k + 1 + static_cast<int32_t>(std::max(a, b)));
      }
      // Means transform by the scale and covariances by the scale on both sides. With one trait,
      // scale 2, origin 10, frame prediction 1.5 and frame variance 0.25, the results are 13 and
      // 1.
      const Eigen::VectorXd back = scale * predicted;
      const Eigen::MatrixXd spread = scale * covariance * scale.transpose();
      for (Eigen::Index a = 0; a < n; ++a) {
        const auto t = static_cast<std::size_t>(of[static_cast<std::size_t>(a)] - 1);
        r.predicted[t] = model.data_frame.origin[t] + back(a);
        r.variance[t] = spread(a, a);
      }
    }
    r.quadratic_form = q;
    const int32_t d = r.degrees_of_freedom;
    // The t model divides q by its degrees of freedom and takes the upper tail of an F
    // distribution whose second degrees of freedom are the last parameter. For q = 6 and d = 2 the
    // ratio is 3.
    r.p_value = !model.t_model ? prob_dists::chisquare_tail(q, d) : 1.0 - prob_dists::fdist(d, par(model.parameters), q / d);
    // The two branches leave k in different places, so it is reset before the reverse sweeps.
    // Those sweeps also leave k on the person's last row, ready for the next person.
    k = k0;
    for (int32_t j = 0; j < d; ++j) linear_algebra::half_sweep(work.omega, ++k, false);
    out.push_back(std::move(r));
  }
  return out;
}

void residual(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
              FisherWorkspace& work, bool introduction) {
  const int unit = output_unit;
  const bool t_model = model.t_model;
  const double nu = t_model ? par(model.parameters) : 0.0;
  // Turns the scale of a t distribution into a standard deviation: nu = 4 gives the square root of
  // 2, about 1.414. At nu of 2 or less no finite variance exists, so the factor stays 1 and is not
  // printed.
  const double spread = t_model && nu > 2.0 ? std::sqrt(nu / (nu - 2.0)) : 1.0;
  if (introduction)
    fmt::write(unit, "(/(A))",
               {" ", "                POSSIBLE OUTLIER INDIVIDUALS", " ", " ",
                " FOR EACH NON-PROBAND IT IS POSSIBLE TO PREDICT HIS/HER TRAIT",
                " VALUES GIVEN THE TRAIT VALUES OF OTHER PEDIGREE MEMBERS.  THESE",
                " PREDICTED VALUES CAN BE COMPARED TO THE OBSERVED VALUES BY",
                " COMPUTING AN APPROPRIATE QUADRATIC FORM.  THOSE INDIVIDUALS",
                " WITH P-VALUES FOR THE QUADRATIC FORM LESS THAN THE CUTOFF MAY", " BE OUTLIERS AND ARE LISTED BELOW."});
  for (const PersonResidual& r : person_residuals(model, pedigree, par, work)) {
    // A p-value equal to the cutoff is still listed.
    if (r.p_value > cfg.person_cut_point) continue;
    fmt::write(unit, "(/(A))", {" PEDIGREE    PERSON     QUADRATIC FORM     P-VALUE"});
    const person_type& who = sd.person(r.person);
    // A number that needs an exponent of three digits keeps its letter, in the same columns.
    const std::string_view large = fmt::needs_three_exponent_digits(r.quadratic_form) ? "(1X,A,4X,A,2X,G12.4E3,7X,F8.5)"
                                                                                      : "(1X,A,4X,A,3X,G11.4,7X,F8.5)";
    fmt::write(unit, r.quadratic_form <= 1000.0 ? "(1X,A,4X,A,3X,F9.2,9X,F8.5)" : large,
               {pedigree_name_field(sd.pedigree_summary(pedigree.pedigree).name), who.name.view(), r.quadratic_form, r.p_value});
    fmt::write(unit, "(A)", {" TRAIT       OBSERVED     PREDICTED    STANDARD DEVIATION"});
    for (int32_t t = 1; t <= model.traits; ++t) {
      const std::size_t j = static_cast<std::size_t>(t - 1);
      if (!r.measured[j]) continue;
      const FixedText<8>& name = sd.variable(sd.quantitative_trait(t).variable).short_name;
      const double deviation = std::sqrt(r.variance[j]) * spread;
      // One wide number switches the whole row. Both layouts take the same width per column, for
      // example 2 + 12 and 3 + 11 characters, so the columns stay aligned.
      const bool wide = fmt::needs_three_exponent_digits(r.observed[j]) ||
                        fmt::needs_three_exponent_digits(r.predicted[j]) || fmt::needs_three_exponent_digits(deviation);
      // Without a finite variance, dashes stand in for the standard deviation.
      if (t_model && nu <= 2.0)
        fmt::write(unit, wide ? "(1X,A,2X,G12.4E3,2X,G12.4E3,9X,A)" : "(1X,A,3X,G11.4,3X,G11.4,9X,A)",
                   {name.view(), r.observed[j], r.predicted[j], " -- "});
      else
        fmt::write(unit, wide ? "(1X,A,2X,G12.4E3,2X,G12.4E3,4X,G12.4E3)" : "(1X,A,3X,G11.4,3X,G11.4,5X,G11.4)",
                   {name.view(), r.observed[j], r.predicted[j], deviation});
    }
  }
}

}  // namespace parlix::scoring_engine
