// Naming and opening of the plot file and of the new output files of a run.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// The names of the plot file and of the new files as the run will use them, without opening
// anything: blank names that the option needs get their default names, and names the option does
// not use are blanked. open_new_files does this first; the driver calls it earlier, to check every
// file the run will write against the files it reads before any file is opened. Calling it again
// changes nothing.
void name_new_files();

// By the rules of the current option (option_rules::current()) under the rest of the
// configuration, decides file by file whether the run must have, may have or must not have the
// plot file (unit 52) and the new definition (61), map (62), pedigree (63), penetrance (64), SNP
// definition (71), SNP data (73) and SNP phase (72) files. Blank names that the option needs get
// default names built from the input names and one stamp of the local clock ("_" + minute,
// second, millisecond); names the option does not use are blanked; every remaining file is
// created (emptied) and left open at its start. Some options (15 and 20) need both or neither of
// the new pedigree and definition files. The first failure writes its message (ending " PARLIX
// TERMINATED!"), sets error to 1 and ends the call; names and files set up before it remain.
// That no new file is an input file, nor another output, the driver has checked before.
void open_new_files(int32_t& error);

}  // namespace parlix::data_readers
