// The map-position file named on line 2 of the kinship-coefficient file: one line per map point,
//   label  text  marker-name  averaged-cM  male-cM  female-cM
// checked against the map points of the run.
#include <cmath>
#include <string>

#include "host/core/file_utilities.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"
#include "input/coefficient_input.h"

namespace parlix::data_readers {
namespace {

// This is 0.001 cM in the units of the file, so a position rounded there to three decimals, off by
// at most 0.0005 cM, still matches.
constexpr double position_tolerance = 1e-5;  // Morgans

void say(std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))") {
  msg::write(msg::Route::Standard, items, format);
}

std::string headline(std::string_view text, std::string_view map_file) {
  return msg::cat(msg::error_head, text, map_file);
}

struct MapLine {
  int32_t label = 0;
  FixedText<8> text;
  FixedText<16> marker;
  double averaged = 0.0;
  double male = 0.0;
  double female = 0.0;
  std::string fault;  // a value missing or not a number: the line cannot be used
};

// Never stops the run itself: a bad line comes back with a non-empty fault, and the caller must
// test that before it uses any other member.
MapLine parse(FixedText<256>& line) {
  MapLine m;
  fmt::Target fields[] = {fmt::int_target(&m.label),      fmt::text_target(m.text),
                          fmt::text_target(m.marker),     fmt::real_target(&m.averaged),
                          fmt::real_target(&m.male),      fmt::real_target(&m.female)};
  const std::string_view text = coefficient_input::read_fields(line, fields);
  m.fault = coefficient_input::value_fault(text, fields);
  m.text.remove_blanks();
  m.marker.remove_blanks();
  return m;
}

// Only writes the message; the caller sets stop_program and leaves. Both distances are printed in
// Morgans, so 12.5 cM in the file appears as 0.125000.
void distance_off(std::string_view map_file, int32_t x, std::string_view which, double found, double expected) {
  say({headline("IN THE MAP_POSITION FILE: ", map_file)});
  say({" AT POSITION NUMBER: ", int64_t{x}}, "(A,I4)");
  say({msg::cat(" THE ", which, " DISTANCE IS: "), found}, "(A,F10.6)");
  say({" INSTEAD OF THE EXPECTED DISTANCE: ", expected}, "(A,F10.6)");
}

}  // namespace

// Walks the map points in order and stops at the first disagreement. The outcome is in
// sd.run_status.stop_program, not in status: a wrong label or distance leaves status at 0, while a
// file that passes every check ends with it negative, from the read that met the end of the file.
void check_positions(const FileName& file_name, int32_t& status) {
  const std::string_view map_file = file_name.trim();
  // A failed read of a line: skip_lines has named a fault of the line itself, any other failure is
  // said here.
  auto read_failure = [&] {
    if (!file_utilities::line_fault(status))
      say({headline("THERE WAS A SYSTEM ERROR WHILE READING THE FILE ", map_file)});
    sd.run_status.stop_program = 1;
  };
  status = coefficient_input::open_for_reading(map_position_unit, map_file);
  if (status != 0) {
    say({headline("THE MAP_POSITION FILE ", map_file), file_utilities::unusable_reason(map_file)});
    sd.run_status.stop_program = 1;
    return;
  }
  FixedText<256> line;
  for (int32_t x = 1; x <= cfg.map_points; ++x) {
    file_utilities::skip_lines(file_name, map_position_unit, 1, line, status, file_utilities::Lines::Data);
    // The sign of status sorts the read: negative is the end of the file, positive a failed read,
    // and zero means that `line` holds the next line.
    if (status < 0) {
      say({headline("THE MAP_POSITION FILE: ", map_file)});
      say({" HAS REACHED THE END OF THE FILE BEFORE POSITION NUMBER: ", int64_t{x}}, "(A,I4)");
      say({" INSTEAD OF AFTER THE EXPECTED POSITION NUMBER: ", int64_t{cfg.map_points}}, "(A,I4)");
      sd.run_status.stop_program = 1;
      return;
    }
    if (status > 0) return read_failure();
    const MapLine m = parse(line);
    // Tested before the label because a value that was not read can still be at its default: a
    // label of 0 would be reported as a wrong position number instead of an unreadable line.
    if (!m.fault.empty()) {
      say({headline("IN THE MAP_POSITION FILE: ", map_file),
           msg::cat(" ON LINE ", msg::int_text(io::records_read(map_position_unit)), ": ", m.fault)});
      sd.run_status.stop_program = 1;
      return;
    }
    // Labels must run 1, 2, 3 and so on without gaps or repeats. Labels 1, 3 stop at x = 2 with 3
    // reported as found.
    if (m.label != x) {
      say({headline("THE MAP_POSITION FILE: ", map_file)});
      say({" CONTAINS THE POSITION NUMBER: ", int64_t{m.label}}, "(A,I4)");
      say({" INSTEAD OF THE EXPECTED POSITION NUMBER: ", int64_t{x}}, "(A,I4)");
      sd.run_status.stop_program = 1;
      return;
    }
    // The file gives centimorgans, while sd.map_distance and the tolerance are in Morgans.
    const double male = m.male / 100.0;
    const double female = m.female / 100.0;
    // Written as a negated "less than" so that a NaN on either side counts as a mismatch. With
    // 0.125 expected, 12.5005 cM passes (off by 5e-6) and 12.502 cM fails (off by 2e-5). The first
    // index of sd.map_distance is 1 for male and 2 for female.
    if (!(std::fabs(male - sd.map_distance(1, x)) < position_tolerance)) {
      distance_off(map_file, x, "MALE", male, sd.map_distance(1, x));
      sd.run_status.stop_program = 1;
      return;
    }
    if (!(std::fabs(female - sd.map_distance(2, x)) < position_tolerance)) {
      distance_off(map_file, x, "FEMALE", female, sd.map_distance(2, x));
      sd.run_status.stop_program = 1;
      return;
    }
    if (!(m.marker == sd.map_name(x))) {
      say({headline("IN THE MAP_POSITION FILE: ", map_file)});
      say({" AT POSITION NUMBER: ", int64_t{x}}, "(A,I4)");
      say({msg::cat(" THE MARKER NAME IS: ", m.marker.view()),
           msg::cat(" INSTEAD OF THE EXPECTED NAME: ", sd.map_name(x).view())},
          "(A)");
      sd.run_status.stop_program = 1;
      return;
    }
  }
  // One more read, in which the end of the file is the good outcome, the reverse of the loop
  // above. With no map points the loop is passed over, and a single line found here is already too
  // many.
  file_utilities::skip_lines(file_name, map_position_unit, 1, line, status, file_utilities::Lines::Data);
  if (status == 0) {
    say({headline("THE MAP_POSITION FILE: ", map_file)});
    say({" DOES NOT END IMMEDIATELY AFTER POSITION NUMBER: ", int64_t{cfg.map_points}}, "(A,I4)");
    sd.run_status.stop_program = 1;
    return;
  }
  if (status > 0) return read_failure();
  io::close(map_position_unit);
}

}  // namespace parlix::data_readers
