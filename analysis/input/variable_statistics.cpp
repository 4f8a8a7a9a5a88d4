/*
 * Applies the requested transformations, then runs tools::stats once per variable over a working
 * array of the persons' values, weighted by the copies of each person's pedigree. The
 * transformations come first because the statistics must describe the changed values. The overall
 * results go into the sd.variable records and outlive the call, whereas the by-sex results and the
 * printable texts are local and serve the tables only. One printing routine serves the overall and
 * the by-sex tables, taking records and texts that describe the same variables in the same order.
 */
#include "input/variable_statistics.h"

#include <array>
#include <string_view>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/pedigree/pedigree_echo.h"
#include "input/variable_transforms.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// The seven printable statistics of one variable, in the order tools::stats returns them:
// kurtosis, maximum, mean, median, minimum, skewness, standard deviation.
using statistic_texts = std::array<FixedText<12>, 7>;

// Overwrites the seven statistics and the two counts of the record and leaves its names,
// transformation and scale alone. The numbers are passed in the same order as the texts, so the
// two stay in step.
void compute(const FArray<int32_t, 1>& copies, const FArray<double, 1>& x, variable_type& record,
             statistic_texts& texts) {
  tools::stats(copies, x, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], record.kurtosis,
               record.maximum, record.mean, record.median, record.minimum, record.skewness,
               record.standard_deviation, record.missing, record.present);
}

// One row of the table: the 15-character label, then one item per variable, five to a line.
void write_row(std::string_view label, const std::vector<fmt::Item>& values, std::string_view format) {
  std::vector<fmt::Item> items;
  items.reserve(values.size() + 1);
  items.emplace_back(label);
  items.insert(items.end(), values.begin(), values.end());
  msg::write(msg::Route::OutputOnly, items, format);
}

void print_table(const FArray<variable_type, 1>& records, const std::vector<statistic_texts>& texts) {
  const int32_t n = cfg.variables;
  std::vector<fmt::Item> values;
  // After five values the format falls back to its inner group, which starts a new line at column
  // 16. Seven variables thus give a line of five beside the label and a line of two without it.
  auto text_row = [&](std::string_view label, auto field) {
    values.clear();
    for (int32_t e = 1; e <= n; ++e) values.emplace_back(field(e));
    write_row(label, values, "(A15,(T16,5A13))");
  };
  auto count_row = [&](std::string_view label, auto field) {
    values.clear();
    for (int32_t e = 1; e <= n; ++e) values.emplace_back(static_cast<int64_t>(field(e)));
    write_row(label, values, "(A15,(T16,5I13))");
  };
  // Statistic k of variable e, k in the order of statistic_texts.
  auto statistic = [&](int k) { return [&, k](int32_t e) { return texts[e - 1][k].view(); }; };

  text_row(" VARIABLE      ", [&](int32_t e) { return records(e).short_name.view(); });
  msg::write(msg::Route::OutputOnly, {" "}, "(A)");
  // The rows follow the table's own order, not that of the array, hence the indices 2, 6, 5, 0, 4,
  // 3, 1.
  text_row(" MEAN          ", statistic(2));
  text_row(" STD DEVIATION ", statistic(6));
  text_row(" SKEWNESS      ", statistic(5));
  text_row(" KURTOSIS      ", statistic(0));
  text_row(" MINIMUM       ", statistic(4));
  text_row(" MEDIAN        ", statistic(3));
  text_row(" MAXIMUM       ", statistic(1));
  count_row(" VALUES PRESENT", [&](int32_t e) { return records(e).present; });
  count_row(" VALUES MISSING", [&](int32_t e) { return records(e).missing; });
  // Twelve characters leave a blank between the 13-column fields; ABOVE_THRESHOLD would show as
  // ABOVE_THRESH.
  text_row(" TRANSFORM     ", [&](int32_t e) { return records(e).transform.view().substr(0, 12); });
}

}  // namespace

void describe_variables(int32_t& error) {
  if (cfg.variables <= 0) return;
  const bool echo = cfg.echo > 1;
  if (echo)
    msg::write(msg::Route::OutputOnly, {" ", " DESCRIPTIVE STATISTICS FOR THE QUANTITATIVE VARIABLES:", " "});

  int32_t transform_error = 0;
  transform_variables(transform_error);
  // The error is only raised here, never cleared, so one that the caller brings in survives.
  if (transform_error == 1) error = 1;

  // The by-sex results are used only in the printed tables, so without echo their work is skipped.
  cfg.stats_by_sex = cfg.stats_by_sex != 0 && echo ? 1 : 0;
  const bool by_sex = cfg.stats_by_sex == 1;

  const int32_t people = cfg.people;
  const int32_t n = cfg.variables;
  FArray<int32_t, 1> copies(people);
  for (int32_t i = 1; i <= people; ++i) copies(i) = sd.pedigree_copies(sd.person(i).pedigree);
  FArray<double, 1> var(people);
  std::vector<statistic_texts> texts(static_cast<std::size_t>(n));

  // By sex: every person stands in one of the two arrays with its value and in the other as
  // missing, so the other sex's persons are taken out of each missing count again.
  FArray<double, 1> var_xx, var_xy;
  FArray<variable_type, 1> variable_xx, variable_xy;
  std::vector<statistic_texts> xx_texts, xy_texts;
  data_set_totals totals;
  if (by_sex) {
    var_xx.allocate(people);
    var_xy.allocate(people);
    // One fill serves all variables: a person's sex is the same for each of them, so its entry in
    // the other sex's array is never written and remains missing.
    var_xx.fill(cfg.absent);
    var_xy.fill(cfg.absent);
    variable_xx.allocate(n);
    variable_xy.allocate(n);
    for (int32_t e = 1; e <= n; ++e) {
      variable_xx(e).short_name = variable_xy(e).short_name = sd.variable(e).short_name;
      variable_xx(e).transform = variable_xy(e).transform = sd.variable(e).transform;
    }
    xx_texts.resize(static_cast<std::size_t>(n));
    xy_texts.resize(static_cast<std::size_t>(n));
    totals = count_totals();
  }

  for (int32_t e = 1; e <= n; ++e) {
    for (int32_t i = 1; i <= people; ++i) {
      const double x = sd.person(i).variable_value(e);
      var(i) = x;
      if (!by_sex) continue;
      if (sd.person(i).sex == cfg.female)
        var_xx(i) = x;
      else
        var_xy(i) = x;
    }
    variable_type& record = sd.variable(e);
    compute(copies, var, record, texts[e - 1]);
    record.scale = record.standard_deviation;
    if (!by_sex) continue;
    compute(copies, var_xx, variable_xx(e), xx_texts[e - 1]);
    // With 100 females, 80 males, one copy each and 5 females without a value, 85 entries of
    // var_xx are missing, and taking off the 80 males leaves 5.
    variable_xx(e).missing -= static_cast<int32_t>(totals.males);
    compute(copies, var_xy, variable_xy(e), xy_texts[e - 1]);
    variable_xy(e).missing -= static_cast<int32_t>(totals.females);
  }

  if (!echo) return;
  print_table(sd.variable, texts);
  if (!by_sex) return;
  msg::write(msg::Route::OutputOnly, {"   RESTRICTED TO FEMALES:", " "});
  print_table(variable_xx, xx_texts);
  msg::write(msg::Route::OutputOnly, {"   RESTRICTED TO MALES:", " "});
  print_table(variable_xy, xy_texts);
}

}  // namespace parlix::data_readers
