// The mean and covariance models of a variance-component fit as the scoring engine evaluates
// them: the settings read once per model from the configuration, and the place of every
// covariance class's parameters in `par`.
//
// Parameter layout of the covariance classes: a running offset starts at mean_parameters; each
// class with b = covariance_factors(k) ≥ 1 owns the next class_parameter_count positions and the
// offset grows by that count; a class with b < 1 owns nothing. For a class of any kind but
// "INBRED-STRAIN", trait t has min(t, b) loadings packed by rows: row t starts after
// offset + (t − 1)t/2 when t ≤ b and after offset + b(b + 1)/2 + (t − b − 1)b when t > b. With one
// trait the class's single parameter is its variance. An "INBRED-STRAIN" class holds a lower
// triangular loading matrix over the trait-strain pairs, packed by rows.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engines/strain_records.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::scoring_engine {

// How a class finds the coefficient κ of two persons.
enum class ClassKind {
  Environmental,  // 1 for the same person
  Household,      // 1 for the same person or two persons of one non-blank group text
  InbredStrain,   // through the strain sharing and strain_square
  XAdditive,      // the class's coefficient vector, with the dosage parameter on the diagonal
  XQtl,           // likewise with the X-linked QTL dosage parameter
  Coefficient,    // the class's coefficient vector
};

ClassKind class_kind(const FixedText<20>& kind);

// Number of parameters of a class of `kind` with `factors` factors among `traits` traits: 0 for
// fewer than one factor; b(b + 1)/2 for "INBRED-STRAIN"; b(b + 1)/2 + (traits − b)b otherwise.
int32_t class_parameter_count(const FixedText<20>& kind, int32_t factors, int32_t traits);

// One class that owns parameters.
struct CovarianceClass {
  int32_t number = 0;  // k: the class's column of `coefficient`
  ClassKind kind = ClassKind::Coefficient;
  int32_t factors = 0;  // b ≥ 1
  int32_t offset = 0;   // the class owns par(offset + 1 .. offset + count)
  int32_t count = 0;

  // Position after which the loadings of trait t start (several traits, not INBRED-STRAIN).
  int32_t row_start(int32_t t) const {
    return t <= factors ? offset + (t - 1) * t / 2 : offset + factors * (factors + 1) / 2 + (t - factors - 1) * factors;
  }
};

// What a mean predictor of a trait is, by its name: blank a variable, "FEMALE", "MALE", "GRAND",
// "STRAIN", any other text a level of a factor.
enum class PredictorKind { Variable, Female, Male, Grand, Strain, Level };

// One predictor of a trait's mean: its kind, the position of its parameter, its source (the
// variable, the strain level or the factor's phenotype column) and, for a level, its name. A
// variable x enters the mean as (x − origin)/unit: the fit's frame (model/fit_units) measures it
// from its mean in units of its spread; 0 and 1 read it as written.
struct MeanTerm {
  PredictorKind kind = PredictorKind::Grand;
  int32_t parameter = 0;
  int32_t source = 0;
  FixedText<10> level;
  double origin = 0.0;
  double unit = 1.0;
};

// One value of a person as the frame reads it (see DataFrame): with e_u = y_u − origin(u) over the
// traits the person is measured for,
//   z = (e_trait − Σ lean·e_u) / unit,
// whose mean is Σ weight·par(term)·x(term) over `mean` (x as mean_routine reads the term) plus, for
// each (u, g) of `along`, g times trait u's expected allele effects, and whose covariance with
// another value is Σ g_a g_b cov′(u_a, u_b) over the `along` of both, cov′ the frame's covariance
// of two traits. The density of z is that of the values as written times e^log_unit.
struct FrameValue {
  int32_t trait = 0;
  std::vector<std::pair<int32_t, double>> lean;
  double unit = 1.0;
  double log_unit = 0.0;
  std::vector<std::pair<int32_t, double>> along;
  std::vector<std::pair<MeanTerm, double>> mean;
};

// The values of a person measured for the traits of `traits` (bit t − 1 for trait t), one per
// trait in order. A pattern is plain when each of its values is y′_t of its own trait, as below,
// with trait t's own mean and covariance. y_O − origin_O = scale·z over the pattern's traits.
struct FramePattern {
  uint64_t traits = 0;
  bool plain = true;
  std::vector<FrameValue> values;
  Eigen::MatrixXd scale;
};

// The frame in which a fit reads its traits (model/fit_units builds it; empty: as written). The
// value y_t of trait t enters as
//   y′_t = (e_t − Σ_{u<t} lean(t, u) e_u) / unit(t),   e_u = y_u − origin(u),
// so that a trait far from its origin, in units far from 1, or nearly a linear function of the
// traits before it, is held as a value of size about 1 (what a near copy adds to the traits it
// copies keeps its digits), with the mean μ′ = T⁻¹(μ − origin) (T = frame_scale). A person not
// measured for a trait that another of theirs leans on, or a trait whose predictors differ from
// those of a trait it leans on, makes a pattern that is not plain: the person's values are then
// decorrelated among themselves (FramePattern), each a combination of the frame's traits. The
// engine adds each value's log_unit to the log-determinant: the log-likelihood is that of the
// values as written.
struct DataFrame {
  std::vector<double> origin;    // (traits)
  std::vector<double> unit;      // (traits), each > 0
  std::vector<double> log_unit;  // (traits): ln unit(t)
  std::vector<double> lean;      // (traits × traits), row t − 1 holding lean(t, ·); 0 from the diagonal on
  // The patterns of the persons' measured traits, by `traits`; plain when every one is (the
  // engine then reads y′ and the traits' own means alone).
  std::vector<FramePattern> patterns;
  bool plain = true;
  bool empty() const { return unit.empty(); }
};

// The expected allele counts whose effects a mean holds: `rows` values per person, person after
// person (the storage of an (allele, person) array, or a single dosage column). The caller keeps
// the values alive while a model reads them.
struct ExpectedAlleles {
  std::span<const double> values;
  int32_t rows = 0;

  // The counts of every person in `counts` (allele, person).
  static ExpectedAlleles of(const FArray<double, 2>& counts) {
    return {.values = std::span<const double>(counts.data(), static_cast<std::size_t>(counts.size())),
            .rows = static_cast<int32_t>(counts.size(1))};
  }
  double operator()(int32_t allele, int32_t person) const {
    return values[static_cast<std::size_t>(person - 1) * static_cast<std::size_t>(rows) +
                  static_cast<std::size_t>(allele - 1)];
  }
};

// The genetic model's hook on a finished likelihood: it may change the log-likelihood and the
// score, and both are taken back.
using NewLoglikelihood = void (*)(double& loglikelihood, FArray<double, 1>& score);

struct ScoringModel {
  int32_t parameters = 0;
  int32_t mean_parameters = 0;
  int32_t traits = 0;                   // quantitative_traits
  int32_t strain_levels = 0;            // populations − 1
  int32_t group_factor_number = 0;      // phenotype column of the household groups; < 1 none
  int32_t xx_additive_parameter = 0;
  int32_t xx_qtl_parameter = 0;
  bool user_model = false;              // the option's rules ask for the user hooks: they come first
  bool inbred_strain_association = false;
  ExpectedAlleles expected_alleles;     // none: the mean holds no expected-allele effects
  int32_t expected_allele_rows = 0;     // L: expected_alleles.rows
  bool snp_pedigree_association = false;  // a value counts only when its person is typed at the SNPs
  bool t_model = false;                 // multivariate t: ν is par(parameters)
  int32_t echo = 0;
  double absent = 1.0e20;
  FixedText<8> female;
  FixedText<8> male;
  std::vector<CovarianceClass> classes;  // the classes with at least one factor, in class order
  std::vector<std::vector<MeanTerm>> mean_terms;  // the predictors of each trait, in its order
  NewLoglikelihood new_loglikelihood = nullptr;   // the user model's hook, none for the built-in ones
  // The inbred-strain records of the option's persons, which the "STRAIN" predictors and the
  // "INBRED-STRAIN" class read; null when the model reads none. Their strain_square follows the
  // fit's par (the fit updates it before it evaluates).
  StrainRecords* strain = nullptr;
  DataFrame data_frame;  // the frame of a fit; empty for a model that reads its values as written

  // Positions where a mean derivative and a covariance derivative can be non-zero. Under the user
  // model both cover every parameter, since the hooks may write anywhere.
  int32_t mean_first = 1;
  int32_t mean_last = 0;
  int32_t covariance_first = 1;
  int32_t covariance_last = 0;

  // The first expected-allele coefficient of trait t is par(expected_allele_offset(t) + 1).
  int32_t expected_allele_offset(int32_t t) const {
    return mean_parameters - (traits - t + 1) * expected_allele_rows;
  }
};

// The value of trait t of `person` as `model` reads it (in its data frame), or model.absent when
// the person is not measured for it.
double trait_value(const ScoringModel& model, int32_t person, int32_t t);

// The scale of a non-empty frame's traits: y − origin = T y′ with T = (I − lean)⁻¹ diag(unit),
// lower triangular (traits × traits).
Eigen::MatrixXd frame_scale(const DataFrame& frame, int32_t traits);

// What a fit decides about its model beyond the configuration's traits and classes: the parameter
// counts, the expected allele counts whose effects the mean holds, the positions of the X-linked
// dosage parameters (0 for none), and whether only the persons typed at the SNPs count.
struct ModelTerms {
  int32_t parameters = 0;
  int32_t mean_parameters = 0;
  ExpectedAlleles expected_alleles{};
  int32_t xx_additive_parameter = 0;
  int32_t xx_qtl_parameter = 0;
  bool snp_pedigree_association = false;
};

// The terms as the configuration gives them (under use_expected_alleles the rows of
// sd.expected_alleles, when it is allocated).
ModelTerms configured_terms(const Constants& c);

// The model of the configuration with `terms` (the traits' predictors and the effects of the
// terms' expected allele counts), reading `strain`. The user model is taken
// when the rules of c.option ask for it (OptionRules::user_model); its hook hands a finished
// likelihood to the user's user_new_loglikelihood.
ScoringModel make_scoring_model(const Constants& c, const ModelTerms& terms, StrainRecords* strain = nullptr);
// The same with the configured terms.
ScoringModel make_scoring_model(const Constants& c, StrainRecords* strain = nullptr);

// The model of the least-squares start: the mean model alone (parameters = mean_parameters),
// without the user model's hooks.
ScoringModel make_mean_model(const Constants& c, const ModelTerms& terms, StrainRecords* strain = nullptr);
ScoringModel make_mean_model(const Constants& c, StrainRecords* strain = nullptr);

}  // namespace parlix::scoring_engine
