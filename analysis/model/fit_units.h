// The units a variance-component fit works in, and the values it can hold.
//
// The frame. Every fit measures each trait from its mean in units of its spread, and each variable
// predictor of a trait's mean likewise, before it fits: the arithmetic of the likelihood, its
// derivatives and the least-squares start then meets numbers of size about 1 whatever the origin
// and the units the values are written in (a covariate written as X + 1E+8, a trait in units of
// 1E+60). With several traits the likelihood is evaluated with the traits decorrelated: each trait
// less its least-squares fit on the traits before it, so that one trait recorded in two units, or a
// trait that copies another but for a little noise, enters as what it adds to the others, which
// keeps its digits. That fit is read in the traits' residuals beyond the predictors of their means,
// as the model reads them, so that a trait that copies another once a covariate of its model is
// taken out is decorrelated as one that copies it outright. A trait or predictor is measured from its mean only where its trait's mean has
// the grand mean (otherwise from 0). The decorrelation is fitted in the persons measured for every
// trait, and every person's values are read in it whatever they are measured for and whatever
// predictors each trait has: a person's values are decorrelated among themselves where the person
// lacks a trait that another of theirs leans on, and a trait's mean in the frame carries the
// predictors of the traits it leans on that it lacks (scoring_engine::frame_pattern). So the model
// in the frame is the model as written: its parameters are a linear map of those of the frame plus
// a shift, θ = A θ′ + b, and its log-likelihood is the frame's less Σ ln unit over the values (the
// scoring engine adds that). The estimates, their covariance and the directions the data
// leave undetermined are taken back through that map. A fit of a user's model with parameters of
// its own, or whose hooks supply or change a mean or a covariance (the hooks work in the values as
// written), or one with an INBRED-STRAIN class (whose strain square follows the loadings), reads
// its values as written.
//
// The values a fit can hold. In the frame the likelihood, its derivatives and the information
// meet numbers of size about 1 in any units; only the results taken back carry the units: a
// trait's variances grow as the square of its spread, a predictor's effect as the trait's spread
// over the predictor's, and their covariance as the squares of those. So the covariance of the
// estimates is kept as a well-scaled matrix apart from a power of two for each parameter (its
// units), from which every report forms what it prints, and the fit holds a trait whose values
// differ from their mean by 1e-150 to 1e150 (its variances then lie within the range of doubles)
// and a predictor whose spread lies within 1e-280 to 1e280 times the trait's (so does its effect).
// A fit that reads its values as written (a user's model with parameters of its own or hooks that
// supply a mean or a covariance, an INBRED-STRAIN class) forms its information and covariance in
// those units: the information of a variance grows as the inverse fourth power of the trait's
// spread, that of an effect as the square of the predictor's, and their covariance the other way,
// so there a trait is held from 1e-70 to 1e70 and a predictor from 1e-140 to 1e140. A trait that
// differs from a linear function of the traits before it and of the predictors by more than 0 and
// less than 1e-9 of what the predictors leave of its spread lies past what double arithmetic
// resolves: what it adds to the others would be fitted from its rounding.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "model/optimize.h"

namespace parlix::fit_units {

// The frame of a model's data and the map of its parameters back to the user's units.
class Frame {
 public:
  // The frame of the values of the persons measured for `model`'s traits; with `decorrelating`
  // false each trait is only measured from its mean in units of its spread (a test of each trait's
  // own effects keeps them apart).
  explicit Frame(const scoring_engine::ScoringModel& model, bool decorrelating = true);

  // The model, reading its values in the frame.
  const scoring_engine::ScoringModel& model() const { return model_; }
  // The largest share of a trait's spread at or below which what it adds to the traits before it
  // is a copy's rounding (unbounded_likelihood::causes); 0 when the frame does not decorrelate.
  double copy_share() const { return copy_share_; }
  // Whether the frame decorrelates the traits.
  bool decorrelated() const { return decorrelated_; }
  // Whether the fit reads its values as written (the map is the identity).
  bool as_written() const { return model_.data_frame.empty(); }
  // `other`, a model of the same traits and predictors (the mean model of a least-squares start),
  // reading its values in this frame.
  scoring_engine::ScoringModel applied(scoring_engine::ScoringModel other) const;
  // The parameter vector in the frame: par as A⁻¹(par − b), the constraint rows C as C A with
  // values d − C b (each row over the power of two of its largest coefficient), and the bounds
  // (each of a parameter that the map only scales) divided by the scale. Here and below a model that reads its values as written keeps everything as it is.
  scoring_engine::ParameterVector into(const scoring_engine::ParameterVector& parameters) const;
  // A point of the frame's parameters (the first model().parameters positions of `par`) in the
  // user's units, A par + b.
  void to_user(FArray<double, 1>& par) const;
  // A fit in the frame taken back: its estimates, their covariance (the matrix with each
  // parameter's power of two apart, optimize::FitResult::covariance_scale), and the coordinates
  // of its undetermined directions (those of the covariance's matrix).
  void back(optimize::FitResult& fit) const;

 private:
  scoring_engine::ScoringModel model_;
  bool decorrelated_ = false;
  double copy_share_ = 0.0;
  Eigen::MatrixXd map_;    // A
  Eigen::VectorXd shift_;  // b
  Eigen::MatrixXd inverse_;
  // The power of two of each parameter's units: a trait's, squared for the variance of one trait,
  // for each of its loadings; the size of its row of A for a mean parameter; 1 for the others.
  Eigen::VectorXd covariance_scale_;
};

// The message lines (an error head, then blank-led lines, without the run's end) that refuse every
// trait of the run, and every variable predictor of a trait's mean, whose values (those of the
// persons measured for the trait, and for the predictor) differ from their mean by more than 0 and
// less than the lower bounds of a variance-component fit in its frame, or by more than its upper
// bounds; none when every one holds. A trait or predictor that does not vary at all is left to the
// checks of the likelihood's maximum and of estimability.
std::vector<std::string> variance_component_refusals();

// The lines that refuse every trait of `model` that differs from a linear function of the traits
// before it and of the predictors of their means (in the persons measured for all of them, as the
// frame reads it) by a share of what the predictors leave of it past what double arithmetic
// resolves; none when every one holds. A trait that exactly copies others is left to the check of
// the likelihood's maximum.
std::vector<std::string> precision_refusals(const scoring_engine::ScoringModel& model);

// The lines that refuse, likewise, every trait and variable predictor beyond the bounds of a fit
// that reads its values as written; none when every one holds.
std::vector<std::string> as_written_refusals();

// The lines that refuse the quantitative trait `trait` of the run for a least-squares fit, or none.
std::vector<std::string> least_squares_refusals(int32_t trait);

}  // namespace parlix::fit_units
