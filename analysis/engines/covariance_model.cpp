/*
 * Computes one covariance element and its parameter derivatives by adding up the covariance
 * classes. covariance_routine lets the user hook go first, checks both persons, then finds κ for
 * each class and has trait_covariance form V and write κ times its derivatives into dcov.
 * Inbred-strain classes go to inbred_strain_covariance instead, which sums over pairs of strain
 * levels. dcov is shared by these steps and kept between calls, so each class has to clear or
 * overwrite its own positions.
 */
#include "engines/covariance_model.h"

#include <algorithm>

#include "engines/user_hooks.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {
namespace {

bool in_pedigree(const PedigreeView& pedigree, int32_t person) {
  return person >= pedigree.first_person && person <= pedigree.last_twin;
}

void report_person_outside(const PedigreeView& pedigree, int32_t person) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "INTERNAL ERROR: PERSON ", msg::int_text(person), " IS NOT IN PEDIGREE ",
                       sd.pedigree_summary(pedigree.pedigree).name.trim(), "."),
              msg::terminated});
  sd.run_status.stop_program = 1;
}

// The "INBRED-STRAIN" class: Σ over strain levels a, s of strain_square(R, S) × sharing, with
// R = (traits[0] − 1)P + s and S = (traits[1] − 1)P + a; the loadings L(R, m) are packed by rows.
double inbred_strain_covariance(const ScoringModel& model, const CovarianceClass& k, const PedigreeView& pedigree,
                                const FArray<double, 1>& par, FArray<double, 1>& dcov,
                                const std::array<int32_t, 2>& persons, const std::array<int32_t, 2>& traits) {
  const int32_t levels = model.strain_levels;
  // With 3 levels and traits {2, 1}, t1 = 3 and t2 = 0, so R runs over 4 to 6 and S over 1 to 3.
  const int32_t t1 = (traits[0] - 1) * levels;
  const int32_t t2 = (traits[1] - 1) * levels;
  const FArray<double, 4>& sharing = model.strain->strain(pedigree.pedigree).sharing;
  double cov = 0.0;
  for (int32_t a = 1; a <= levels; ++a) {
    for (int32_t s = 1; s <= levels; ++s) {
      const double g = sharing(s, a, persons[0], persons[1]);
      const int32_t r_pair = t1 + s;
      const int32_t s_pair = t2 + a;
      cov += model.strain->strain_square(r_pair, s_pair) * g;
      // Row R follows 1 + 2 + … + (R − 1) packed loadings: row 4 starts after 6 of them, at offset
      // + 7 for m = 1.
      const int32_t row_r = k.offset + r_pair * (r_pair - 1) / 2;
      const int32_t row_s = k.offset + s_pair * (s_pair - 1) / 2;
      for (int32_t m = 1; m <= std::min(r_pair, s_pair); ++m) {
        // A loading takes part in several level pairs, hence the adding, which needs the class's
        // positions cleared beforehand. When R = S both lines hit the same element and give the
        // 2·L·g of a square.
        dcov(row_r + m) += par(row_s + m) * g;
        dcov(row_s + m) += par(row_r + m) * g;
      }
    }
  }
  return cov;
}

// The class's covariance V of the two traits, with its loadings' derivatives times κ set in dcov.
double trait_covariance(const ScoringModel& model, const CovarianceClass& k, const FArray<double, 1>& par, double kappa,
                        FArray<double, 1>& dcov, const std::array<int32_t, 2>& traits) {
  // With one trait the parameter is the variance itself, not a loading, so it is not squared and
  // its derivative is just κ.
  if (model.traits == 1) {
    dcov(k.offset + 1) = kappa;
    return par(k.offset + 1);
  }
  const int32_t t_lo = std::min(traits[0], traits[1]);
  const int32_t t_hi = std::max(traits[0], traits[1]);
  const int32_t lo = k.row_start(t_lo);
  const int32_t hi = k.row_start(t_hi);
  double v = 0.0;
  // Row t has no loadings beyond column t, so the shorter row ends the sum: traits 1 and 3 share
  // only m = 1.
  for (int32_t m = 1; m <= std::min(t_lo, k.factors); ++m) {
    const double x = par(lo + m);
    const double y = par(hi + m);
    v += x * y;
    // For one trait lo equals hi, and the two assignments would overwrite each other; the
    // derivative of x² needs the factor 2.
    if (t_lo != t_hi) {
      dcov(hi + m) = x * kappa;
      dcov(lo + m) = y * kappa;
    } else {
      dcov(lo + m) = 2.0 * x * kappa;
    }
  }
  return v;
}

}  // namespace

bool covariance_routine(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                        double& cov, FArray<double, 1>& dcov, const std::array<int32_t, 2>& persons, int64_t pair,
                        const std::array<int32_t, 2>& traits, bool twin) {
  cov = 0.0;
  // This stands before the check of the persons, so a hook that sets done returns without it.
  if (model.user_model) {
    std::fill_n(dcov.data(), model.parameters, 0.0);
    int32_t done = 0;
    user_hooks::user_covariance(cov, dcov, persons, pair, traits, twin, done);
    if (done != 0) return true;
  }
  for (const int32_t person : persons) {
    if (in_pedigree(pedigree, person)) continue;
    report_person_outside(pedigree, person);
    return false;
  }
  const bool same = persons[0] == persons[1];
  for (const CovarianceClass& k : model.classes) {
    // Under the user model dcov was zeroed above, and clearing again here would wipe out what the
    // hook has set.
    if (!model.user_model)
      for (double *d = dcov.data() + k.offset, *end = d + k.count; d != end; ++d) *d = 0.0;
    if (k.kind == ClassKind::InbredStrain) {
      cov += inbred_strain_covariance(model, k, pedigree, par, dcov, persons, traits);
      continue;
    }
    double kappa = same ? 1.0 : 0.0;
    double c0 = 0.0;
    int32_t dosage = 0;
    switch (k.kind) {
      case ClassKind::Environmental:
        break;
      case ClassKind::Household:
        // Without a group factor κ stays 0 between different persons, and the class acts like the
        // environmental one.
        if (!same && model.group_factor_number >= 1) {
          const FixedText<10>& group = sd.person(persons[0]).phenotype(model.group_factor_number);
          kappa = !group.is_blank() && group == sd.person(persons[1]).phenotype(model.group_factor_number) ? 1.0 : 0.0;
        }
        break;
      case ClassKind::XAdditive:
      case ClassKind::XQtl:
        dosage = k.kind == ClassKind::XAdditive ? model.xx_additive_parameter : model.xx_qtl_parameter;
        c0 = sd.coefficient(pedigree.pedigree, k.number).values(pair);
        // With c0 = 0.5 and a dosage parameter of 0.8, the diagonal κ is 0.5 + 0.5 × 0.8 = 0.9.
        kappa = same ? c0 + (1.0 - c0) * par(dosage) : c0;
        break;
      default:
        kappa = sd.coefficient(pedigree.pedigree, k.number).values(pair);
        break;
    }
    const double v = trait_covariance(model, k, par, kappa, dcov, traits);
    cov += v * kappa;
    if (dosage == 0) continue;
    // κ depends on the dosage parameter only on the diagonal, with slope 1 − c0. Off it, the value
    // left by an earlier diagonal call has to be zeroed, while under the user model the hook's
    // value stays.
    if (same)
      dcov(dosage) = (1.0 - c0) * v;
    else if (!model.user_model)
      dcov(dosage) = 0.0;
  }
  return true;
}

bool twin_pair(const ScoringModel& model, int32_t a, int32_t b) {
  if (!model.user_model) return false;
  const FixedText<8>& designator = sd.person(a).twin_designator;
  // Without the blank test, two persons with no designator would count as twins.
  return !designator.is_blank() && designator == sd.person(b).twin_designator;
}

}  // namespace parlix::scoring_engine
