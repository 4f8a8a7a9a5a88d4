#include "input/variable_transforms.h"

#include <cmath>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {
namespace {

bool present(double x) { return x < cfg.absent; }

double& value_of(int32_t i, int32_t v) { return sd.person(i).variable_value(v); }

int32_t copies_of(int32_t i) { return sd.pedigree_copies(sd.person(i).pedigree); }

void report_out_of_range(int32_t i, int32_t v) {
  const person_type& who = sd.person(i);
  msg::write(msg::Route::Standard,
             {msg::cat(" *** ERROR *** PERSON ", who.name.trim(), " IN PEDIGREE ", who.pedigree_name.trim()),
              " HAS AN OUT OF RANGE VALUE",
              msg::cat(" IN TRANSFORMING QUANTITATIVE VARIABLE ", sd.variable(v).name.trim()), "."});
}

// ABOVE_THRESHOLD (above = true) and BELOW_THRESHOLD. A value equal to the threshold gives 1
// under both; a missing value stays missing whatever the threshold.
void threshold(int32_t v, bool above) {
  const double t = cfg.indicator_threshold;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    double& x = value_of(i, v);
    if (!present(x)) continue;
    if (above)
      x = x < t ? 0.0 : 1.0;
    else
      x = x <= t ? 1.0 : 0.0;
  }
}

// LOG (log = true) and POWER with exponent p.
void log_or_power(int32_t v, bool log, double p, int32_t& error) {
  for (int32_t i = 1; i <= cfg.people; ++i) {
    double& x = value_of(i, v);
    if (!present(x)) continue;
    if (x > 0.0) {
      x = log ? std::log(x) : std::pow(x, p);
    } else {
      report_out_of_range(i, v);
      error = 1;
    }
  }
}

// Centres the present values of the persons of one sex (of everyone when sex is null) on their
// copy-weighted mean and divides them by their standard deviation when it is positive.
void standardise(int32_t v, const FixedText<8>* sex) {
  FArray<int32_t, 1> weight(cfg.people);
  FArray<double, 1> x(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const bool member = sex == nullptr || sd.person(i).sex == *sex;
    weight(i) = member ? copies_of(i) : 0;
    x(i) = value_of(i, v);
  }
  FixedText<12> t1, t2, t3, t4, t5, t6, t7;
  double kurtosis, maximum, mean, median, minimum, skewness, deviation;
  int32_t missing, present_count;
  tools::stats(weight, x, t1, t2, t3, t4, t5, t6, t7, kurtosis, maximum, mean, median, minimum, skewness, deviation,
               missing, present_count);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    if (sex != nullptr && !(sd.person(i).sex == *sex)) continue;
    double& y = value_of(i, v);
    if (!present(y)) continue;
    y -= mean;
    if (deviation > 0.0) y /= deviation;
  }
}

// INDICATOR: the affection status as 1 (affected), 0 (unaffected) or missing (blank).
void indicator(int32_t v, int32_t& error) {
  if (cfg.affected_number == 0 && cfg.all_affected == 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(" *** ERROR *** YOU CANNOT TRANSFORM ", sd.variable(v).name.trim()),
                " TO AN INDICATOR VARIABLE WITHOUT DEFINING AFFECTION STATUS."});
    error = 1;
    return;
  }
  for (int32_t i = 1; i <= cfg.people; ++i) {
    double& x = value_of(i, v);
    if (cfg.all_affected != 0) {
      x = 1.0;
      continue;
    }
    const FixedText<10>& status = sd.person(i).phenotype(cfg.affected_number);
    if (status.is_blank())
      x = cfg.absent;
    else if (status == cfg.affected_designator(1) || status == cfg.affected_designator(2))
      x = 1.0;
    else
      x = 0.0;
  }
}

// RANK: every present value is entered once per copy of its pedigree, the entries are ranked
// (ties in entry order) and each person takes the rank of its first entry. A person of a pedigree
// with 0 copies has no entry and so no rank: its value becomes missing.
void rank(int32_t v) {
  int64_t n = 0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (present(value_of(i, v))) n += copies_of(i) > 0 ? copies_of(i) : 0;
  FArray<double, 1> list(n);
  FArray<int32_t, 1> permutation(n);
  FArray<int32_t, 1> ranks(n);
  int64_t m = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const double x = value_of(i, v);
    if (!present(x)) continue;
    for (int32_t c = 0; c < copies_of(i); ++c) list(++m) = x;
  }
  tools::key_sort_reals(list, permutation);
  tools::rank_reals(list, permutation, ranks);
  m = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    double& x = value_of(i, v);
    if (!present(x)) continue;
    if (copies_of(i) <= 0) {
      x = cfg.absent;
      continue;
    }
    x = ranks(m + 1);
    m += copies_of(i);
  }
}

}  // namespace

void transform_variables(int32_t& error) {
  for (int32_t t = 1; t <= cfg.variable_transforms; ++t) {
    const variable_transform_type& entry = sd.variable_transform(t);
    const int32_t v = entry.variable;
    const std::string_view keyword = entry.keyword.trim();
    if (keyword == "ABOVE_THRESHOLD")
      threshold(v, true);
    else if (keyword == "BELOW_THRESHOLD")
      threshold(v, false);
    else if (keyword == "LOG")
      log_or_power(v, true, 0.0, error);
    else if (keyword == "POWER")
      log_or_power(v, false, entry.parameter, error);
    else if (keyword == "STANDARDIZE")
      standardise(v, nullptr);
    else if (keyword == "DEGENDER") {
      standardise(v, &cfg.female);
      standardise(v, &cfg.male);
    } else if (keyword == "INDICATOR")
      indicator(v, error);
    else if (keyword == "RANK")
      rank(v);
  }
}

}  // namespace parlix::data_readers
