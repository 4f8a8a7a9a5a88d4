#include "input/variable_file.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/core/variable_bounds.h"
#include "input/column_skips.h"
#include "input/unique_names.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

using BoundText = FixedText<64>;

bool list_directed() { return cfg.list_directed_read(5) != 0; }

// The lines of a column-formatted file whose columns skipped by the format hold text that runs
// into a bound, for one warning, with the field of the first.
struct SkippedBounds {
  SkippedText lines;
  std::string first_field;  // "THE LOWER BOUND OF VARIABLE BMI"
};

// Reads the next line of the variable file into the name and the two bound texts. Returns the
// status of the line: 0, -1 at the end of the file, > 0 when the line cannot be read.
// List-directed, the line (up to 256 characters) is cut at its comment and the values it lacks
// stay blank; in column format the status is that of the read through cfg.var_format, and
// `skipped` (when given) notes the line if skipped text runs into a bound. A value holding a
// semicolon, a bound written with a decimal comma (12,5 would read as 12) and a line of
// comma-separated values that holds more than three (ld::separator_fault) are refused, naming the
// file, the line and the text: the status is then separator_status.
constexpr int separator_status = 1000;

int read_variable_line(FixedText<16>& name, BoundText& lower, BoundText& upper, SkippedBounds* skipped = nullptr) {
  fmt::Target targets[] = {fmt::text_target(name), fmt::text_target(lower), fmt::text_target(upper)};
  if (!list_directed()) {
    static thread_local std::string record;
    static thread_local std::vector<fmt::FieldColumns> where;
    const int status = read_line_through_format(variable_unit, cfg.var_format.trim(), targets, record, where);
    if (status == 0 && skipped != nullptr &&
        skipped->lines.note(io::records_read(variable_unit), skipped_into_number(record, where, 1))) {
      FixedText<16> variable = name;
      variable.remove_blanks();
      skipped->first_field = msg::cat("THE ", skipped->lines.first().field == 1 ? "LOWER" : "UPPER",
                                      " BOUND OF VARIABLE ", variable.trim());
    }
    return status;
  }
  std::string record;
  const int status = io::read_record(variable_unit, record);
  if (status != 0) return status;
  FixedText<256> line(record);
  int32_t last = 0;
  tools::delete_comments(line, last);
  const std::string_view text = line.view().substr(0, static_cast<std::size_t>(std::max(last, 0)));
  ld::read(text, targets);
  constexpr std::size_t bounds[] = {1, 2};
  if (const std::string fault = ld::separator_fault(text, 3, bounds); !fault.empty()) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "IN LINE ", msg::int_text(io::records_read(variable_unit)),
                         " OF THE VARIABLE FILE ", cfg.variable_file.trim()),
                msg::cat(" ", fault)});
    return separator_status;
  }
  return 0;
}

void unreadable_line(int32_t number) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "IN THE VARIABLE FILE ", cfg.variable_file.trim()),
              " THE DATA LINE CANNOT BE READ FOR VARIABLE NUMBER ", int64_t{number}, "."},
             "(/,A,/,A,I4,A)");
}

// Converts one bound into the record; a bound that is not a number is reported and the reading
// goes on.
void take_bound(const BoundText& given, bool upper, variable_type& v, int32_t& error) {
  FixedText<16>& text = upper ? v.upper_bound_text : v.lower_bound_text;
  double& value = upper ? v.upper_bound : v.lower_bound;
  switch (variable_bounds::convert_bound(given.view(), upper, text, value)) {
    case variable_bounds::Bound::Given:
      v.bounds_given += 1;
      break;
    case variable_bounds::Bound::Absent:
      break;
    case variable_bounds::Bound::Unreadable:
      msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "ERROR IN ", upper ? "UPPER" : "LOWER",
                                                   " BOUND FOR VARIABLE", v.name.trim()),
                                          " IN THE VARIABLE FILE."});
      error = 1;
      break;
  }
}

}  // namespace

void read_variable_data(int32_t& error) {
  if (cfg.echo > 1) {
    msg::write(msg::Route::OutputOnly, {msg::cat(" CONTENT OF VARIABLE FILE ", cfg.variable_file.trim())});
    msg::write(msg::Route::OutputOnly,
               {list_directed() ? " READ AS LIST-DIRECTED FILE:" : " READ AS COLUMN FORMATTED FILE:"}, "(A)");
  }
  msg::write(msg::Route::Standard, {" *** WARNING *** USE OF VARIABLE FILE IS A DEPRECATED FEATURE.",
                                      " IN FUTURE, PLEASE PUT VARIABLE SPECIFICATIONS IN THE DEFINITION FILE."});
  error = 0;
  const int32_t status = file_utilities::open_text_input(variable_unit, cfg.variable_file.trim(),
                                                         file_utilities::text_line_length, cfg.list_directed_read(5));
  if (status != 0) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE VARIABLE FILE ", cfg.variable_file.trim()),
                                      file_utilities::unusable_reason(cfg.variable_file.trim())});
    error = 1;
    return;
  }

  // First pass: count the variables.
  io::rewind(variable_unit);
  cfg.variables = 0;
  FixedText<16> name;
  BoundText lower, upper;
  SkippedBounds skipped;
  for (;;) {
    name.blank();
    lower.blank();
    upper.blank();
    const int line_status = read_variable_line(name, lower, upper, &skipped);
    name.remove_blanks();
    // A line that cannot be read is an error even when it yielded no name.
    if (line_status > 0) {
      if (line_status != separator_status &&
          !file_utilities::report_line_fault(variable_unit, cfg.variable_file.trim(), line_status))
        unreadable_line(cfg.variables + 1);
      error = 1;
      return;
    }
    if (line_status < 0 || name.is_blank()) break;
    cfg.variables += 1;
  }
  // One warning for the lines whose skipped columns hold text that runs into a bound, on the
  // terminal whatever VERBOSE says: the bound is read without it.
  if (skipped.lines.lines() > 0) {
    const std::vector<std::string> warning = skipped.lines.warning("VARIABLE FILE", cfg.variable_file.trim(),
                                                                   "VARIABLE FORMAT", skipped.first_field);
    msg::write(msg::Route::Notice, std::vector<fmt::Item>(warning.begin(), warning.end()));
  }
  if (cfg.variables == 0) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "THE VARIABLE FILE ", cfg.variable_file.trim(), " IS EMPTY.")});
    error = 1;
    return;
  }

  // Second pass: the records.
  io::rewind(variable_unit);
  // The caller ends the run with the termination line.
  if (!allocate_or_report(sd.variable, "VARIABLE", false, cfg.variables)) {
    error = 1;
    return;
  }
  for (int32_t i = 1; i <= cfg.variables; ++i) {
    variable_type& v = sd.variable(i);
    v.name.blank();
    v.bounds_given = 0;
    lower.blank();
    upper.blank();
    const int line_status = read_variable_line(v.name, lower, upper);
    v.name.remove_blanks();
    if (line_status != 0 || v.name.is_blank()) {
      unreadable_line(i);
      error = 1;
      return;
    }
    v.short_name = v.name;
    v.short_name.remove_blanks();
    take_bound(lower, false, v, error);
    take_bound(upper, true, v, error);
    if (cfg.echo > 1)
      msg::write(msg::Route::OutputOnly, {msg::cat(" VARIABLE = ", v.name.trim()),
                                          msg::cat("    LOWER BOUND = ", v.lower_bound_text.trim()),
                                          msg::cat("    UPPER BOUND = ", v.upper_bound_text.trim())});
    variable_bounds::blank_infinite_bound(v.lower_bound_text);
    variable_bounds::blank_infinite_bound(v.upper_bound_text);
  }

  if (cfg.standard_data_checking != 0 && cfg.variables > 1) {
    int32_t names_error = 0;
    unique_variable_names(names_error);
    if (names_error != 0) error = 1;
  }
  io::close(variable_unit);
}

}  // namespace parlix::data_readers
