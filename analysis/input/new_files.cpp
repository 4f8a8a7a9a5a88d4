/*
 * Reconnects output files that an earlier pass has written, so that the next pass adds to their
 * ends. A table pairs each flag with a name, a unit and the kind of connection, and one loop opens
 * the flagged rows in table order. Nothing is returned, so a caller learns of a failure from
 * sd.run_status.stop_program.
 */
#include "input/new_files.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/messages.h"
#include "host/core/units.h"

namespace parlix::data_readers {
namespace {

struct Reconnection {
  int32_t flag;
  // Refers to the name held in cfg, so the table must not outlive the call that builds it with the
  // current names.
  const FileName& name;
  int unit;
  io::Action action;
  bool stream;  // binary byte stream (SNP data and phase files)
};

}  // namespace

void reconnect_new_files(int32_t def, int32_t ped, int32_t pen, int32_t snp_def, int32_t snp_data,
                         int32_t snp_phase) {
  const Reconnection files[] = {
      {def, cfg.new_def_file, new_def_unit, io::Action::Write, false},
      {ped, cfg.new_ped_file, new_ped_unit, io::Action::Write, false},
      {pen, cfg.new_pen_file, new_pen_unit, io::Action::Write, false},
      {snp_def, cfg.new_snp_def_file, new_snp_def_unit, io::Action::ReadWrite, false},
      {snp_data, cfg.new_snp_data_file, new_snp_data_unit, io::Action::ReadWrite, true},
      {snp_phase, cfg.new_snp_phase_file, new_snp_phase_unit, io::Action::ReadWrite, true},
  };
  for (const Reconnection& f : files) {
    if (f.flag == 0) continue;
    // Old with Append keeps what is already in the file; Replace, with which open_new_files
    // creates these files, would empty it.
    const int status =
        io::open(f.unit, f.name.trim(), io::Status::Old, f.stream ? io::Access::Stream : io::Access::Sequential,
                 f.stream ? io::Form::Unformatted : io::Form::Formatted, io::Position::Append, f.action);
    if (status != 0) {
      const std::string what = f.stream ? " *** ERROR *** THE REOPEN COMMAND FAILED FOR FILE "
                                        : " *** ERROR *** THE OPEN COMMAND FAILED FOR FILE ";
      msg::write(msg::Route::Standard, {what + f.name.str(), msg::terminated});
      sd.run_status.stop_program = 1;
      // Files reopened before this one stay connected.
      return;
    }
  }
}

}  // namespace parlix::data_readers
