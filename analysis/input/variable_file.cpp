#include "input/variable_file.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/unique_names.h"

namespace parlix::data_readers {
namespace {

using Bound = FixedText<64>;

bool list_directed() { return cfg.list_directed_read(5) != 0; }

// Reads the next line of the variable file into the name and the two bound texts. Returns the
// status of the line: 0, -1 at the end of the file, > 0 when the line cannot be read.
// List-directed, the line (up to 256 characters) is cut at its comment and the values it lacks
// stay blank; in column format the status is that of the read through cfg.var_format.
int read_variable_line(FixedText<16>& name, Bound& lower, Bound& upper) {
  fmt::Target targets[] = {fmt::text_target(name), fmt::text_target(lower), fmt::text_target(upper)};
  if (!list_directed()) return fmt::read(variable_unit, cfg.var_format.trim(), targets);
  std::string record;
  const int status = io::read_record(variable_unit, record);
  if (status != 0) return status;
  FixedText<256> line(record);
  int32_t last = 0;
  tools::delete_comments(line, last);
  ld::read(line.view().substr(0, static_cast<std::size_t>(last)), targets);
  return 0;
}

void unreadable_line(int32_t number) {
  msg::write(msg::Route::OutputOnly,
             {msg::cat(msg::error_head, "IN THE VARIABLE FILE ", cfg.variable_file.trim()),
              " THE DATA LINE CANNOT BE READ FOR VARIABLE NUMBER ", int64_t{number}, "."},
             "(/,A,/,A,I4,A)");
}

// The bound written back from its value, in the first 8 of its 16 characters.
FixedText<16> bound_text(double value) {
  const double magnitude = std::fabs(value);
  std::string_view format = "(E8.1)";
  if (magnitude >= 10000.0)
    format = "(F8.0)";
  else if (magnitude >= 1.0)
    format = "(F8.3)";
  else if (magnitude >= 1.0e-4 || magnitude < 1.0e-14)
    format = "(F8.5)";
  FixedText<16> text;
  fmt::write_internal(format, {value}, text);
  return text;
}

// Converts one bound. `sign` is -1 for the lower and +1 for the upper bound, which is infinite
// when its text is blank or the missing-value code. Returns false when the text is not a number.
bool read_bound(Bound text, int sign, variable_type& v, FixedText<16>& bound_text_field, double& bound) {
  text.remove_blanks();
  if (text.is_blank() || text == cfg.missing_quantitative_value) {
    bound_text_field = sign < 0 ? " -INFINITY" : " +INFINITY";
    bound = sign * std::numeric_limits<double>::max();
    return true;
  }
  double value = 0.0;
  int32_t failed = 0;
  tools::convert_string_to_real(failed, cfg.variable_file, text, value);
  if (failed != 0) {
    bound_text_field = text;  // as given, for whoever looks at the record before the run ends
    return false;
  }
  bound = value;
  v.bounds_given += 1;
  bound_text_field = bound_text(value);
  return true;
}

}  // namespace

void read_variable_data(int32_t& error) {
  if (cfg.echo > 1) {
    msg::write(msg::Route::OutputOnly, {msg::cat(" CONTENT OF VARIABLE FILE ", cfg.variable_file.trim())});
    msg::write(msg::Route::OutputOnly,
               {list_directed() ? " READ AS LIST-DIRECTED FILE:" : " READ AS COLUMN FORMATTED FILE:"}, "(A)");
  }
  msg::write(msg::Route::OutputOnly, {" *** WARNING *** USE OF VARIABLE FILE IS A DEPRECATED FEATURE.",
                                      " IN FUTURE, PLEASE PUT VARIABLE SPECIFICATIONS IN THE DEFINITION FILE."});
  error = 0;
  int32_t status = 0;
  if (cfg.standard_data_checking != 0) {
    file_utilities::open_scratch_copy(variable_unit, cfg.variable_file, status, cfg.list_directed_read(5), 0);
  } else {
    status = io::open(variable_unit, cfg.variable_file.trim(), io::Status::Old, io::Access::Sequential,
                      io::Form::Formatted, io::Position::Rewind, io::Action::Read);
  }
  if (status != 0) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE VARIABLE FILE ", cfg.variable_file.trim()),
                                      " DOES NOT EXIST OR IS EMPTY."});
    error = 1;
    return;
  }

  // First pass: count the variables.
  io::rewind(variable_unit);
  cfg.variables = 0;
  FixedText<16> name;
  Bound lower, upper;
  for (;;) {
    name.blank();
    lower.blank();
    upper.blank();
    const int line_status = read_variable_line(name, lower, upper);
    name.remove_blanks();
    if (line_status < 0 || name.is_blank()) break;
    if (line_status > 0) {
      unreadable_line(cfg.variables + 1);
      error = 1;
      return;
    }
    cfg.variables += 1;
  }
  if (cfg.variables == 0) {
    msg::write(msg::Route::OutputOnly,
               {msg::cat(msg::error_head, "THE VARIABLE FILE ", cfg.variable_file.trim(), " IS EMPTY.")});
    error = 1;
    return;
  }

  // Second pass: the records.
  io::rewind(variable_unit);
  if (!allocate_or_report(sd.variable, "VARIABLE", true, cfg.variables)) {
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
    if (!read_bound(lower, -1, v, v.lower_bound_text, v.lower_bound)) {
      msg::write(msg::Route::OutputOnly, {msg::cat(msg::error_head, "ERROR IN LOWER BOUND FOR VARIABLE", v.name.trim()),
                                          " IN THE VARIABLE FILE."});
      error = 1;
    }
    if (!read_bound(upper, +1, v, v.upper_bound_text, v.upper_bound)) {
      msg::write(msg::Route::OutputOnly, {msg::cat(msg::error_head, "ERROR IN UPPER BOUND FOR VARIABLE", v.name.trim()),
                                          " IN THE VARIABLE FILE."});
      error = 1;
    }
    if (cfg.echo > 1)
      msg::write(msg::Route::OutputOnly, {msg::cat(" VARIABLE = ", v.name.trim()),
                                          msg::cat("    LOWER BOUND = ", v.lower_bound_text.trim()),
                                          msg::cat("    UPPER BOUND = ", v.upper_bound_text.trim())});
    if (v.lower_bound_text == " -INFINITY") v.lower_bound_text.blank();
    if (v.upper_bound_text == " +INFINITY") v.upper_bound_text.blank();
  }

  if (cfg.standard_data_checking != 0 && cfg.variables > 1) {
    int32_t names_error = 0;
    unique_variable_names(names_error);
    if (names_error != 0) error = 1;
  }
  io::close(variable_unit);
}

}  // namespace parlix::data_readers
