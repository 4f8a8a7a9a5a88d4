#include "input/pedigree/pedigree_reader.h"

#include <algorithm>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_checks.h"
#include "input/pedigree/pedigree_completion.h"
#include "input/pedigree/person_checks.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

void read_pedigree_data(int32_t delete_flag, int32_t& error) {
  PedigreeReading reading;
  read_pedigree_front(reading, error);
  if (error != 0) return;
  // The second pass reads every person record and hands it to the person checks, which store the
  // persons; after the last record of a pedigree come the pedigree's own checks, then its
  // parents-first order.
  read_second_pass(reading, cfg.pedigree, error, [&reading, &error](int32_t k) {
    check_person_line(reading, k, error);
    if (k != reading.person_records) return;
    const int32_t secondary_cotwins = check_pedigree(reading, error);
    order_pedigree(cfg.pedigree, reading.line.pedigree_name, reading.twin_sets, reading.primary_twin, secondary_cotwins, error);
  });
  // A read failure ends the pass before the last pedigree, and the reading with it; errors that the
  // checks recorded still let the completion report the name clashes.
  if (cfg.pedigree <= cfg.pedigrees) return;
  warn_of_cut_names(reading);
  complete_pedigree_data(reading, delete_flag, error);
}

int checked_read(int status) {
  file_utilities::report_line_fault(pedigree_unit, cfg.pedigree_file.trim(), status);
  return status;
}

bool stopped_at_line_fault(int status, int32_t& error) {
  if (!file_utilities::line_fault(status)) return false;
  error = 1;
  return true;
}

void read_pedigree_front(PedigreeReading& reading, int32_t& error) {
  open_pedigree_file(error);
  if (error != 0) return;
  choose_reading_mode(error);
  if (error != 0) return;
  open_scratch_files(error);
  if (error != 0) return;
  if (cfg.list_directed_read(3) != 1) {
    read_format_lines(false, error);
    if (error != 0) return;
  }
  if (cfg.echo > 1) write_echo_heading();
  first_pass(reading, error);
  if (error != 0) return;
  check_data_present(error);
  if (error != 0) return;
  allocate_pedigree_arrays(reading, error);
  if (error != 0) return;
  if (cfg.list_directed_read(3) != 1) {
    read_format_lines(true, error);
    if (error != 0) return;
  }
  if (option_rules::current().writes_new_file_formats) write_new_file_formats();
  read_back_first_pass(reading, error);
}

void open_pedigree_file(int32_t& error) {
  error = 0;
  const std::size_t line_length = static_cast<std::size_t>(std::max(cfg.max_line_len_ped, 1));
  const int32_t status =
      file_utilities::open_text_input(pedigree_unit, cfg.pedigree_file.trim(), line_length, cfg.list_directed_read(3));
  if (status != 0) {
    msg::write(msg::Route::Standard,
               {" *** ERROR *** THE PEDIGREE FILE " + cfg.pedigree_file.str(), file_utilities::unusable_reason(cfg.pedigree_file.trim())});
    error = 1;
    return;
  }
  io::rewind(pedigree_unit);
}

void open_scratch_files(int32_t& error) {
  for (const int unit : {pedigree_scratch_unit, continuation_scratch_unit}) {
    if (unit == continuation_scratch_unit && cfg.list_directed_read(3) == 0) continue;
    if (io::open(unit, "", io::Status::Scratch) == 0) continue;
    // To the terminal when verbose or before the output file is open, and to the output file
    // once it is open.
    msg::write(msg::Route::Standard, {" *** ERROR *** THE OPEN COMMAND FAILED",
                                      " FOR THE SCRATCH FILE ON UNIT " + fmt::format("(I2)", {int64_t{unit}})});
    error = 1;
    return;
  }
}

}  // namespace parlix::data_readers
