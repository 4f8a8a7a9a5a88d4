// The files a run writes, checked against the files it reads before anything is opened for
// writing, and the new files of a failed run removed at its end.
#pragma once

#include <string>
#include <vector>

namespace parlix::driver {

// Settles the names of the plot and new files (data_readers::name_new_files) and compares every
// file the run will write (output, summary, plot and new files) with every file it reads (the
// control file and the input files named in it) and with every other file it writes, by file
// identity (file_utilities::same_file). A clash is written as an error naming both keywords and
// the file, with the termination line, and sets sd.run_status.stop_program. Returns whether the run may go
// on. Nothing is opened.
[[nodiscard]] bool check_written_files();

// The new data files and the plot file that are open now, by name: right after
// data_readers::open_new_files (also after a failure) these are the files this run created.
std::vector<std::string> open_new_file_names();

// Removes the files named (the files of a run that stopped with an error).
void remove_files(const std::vector<std::string>& names);

}  // namespace parlix::driver
