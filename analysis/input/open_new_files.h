// Naming and opening of the plot file and of the new output files of a run.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// By the rules of the current option (option_rules::current()) under the rest of the
// configuration, decides file by file whether the run must have, may have or must not have the
// plot file (unit 52) and the new definition (61), map (62), pedigree (63), penetrance (64), SNP
// definition (71), SNP data (73) and SNP phase (72) files. Blank names that the option needs get
// default names built from the input names and one stamp of the local clock ("_" + minute,
// second, millisecond); names the option does not use are blanked; a new file that is the same
// file as its input is refused; every remaining file is created (emptied) and left open at its
// start. Some options (15 and 20) need both or neither of the new pedigree and definition files. The first failure writes its message (ending " PARLIX
// TERMINATED!"), sets error to 1 and ends the call; names and files set up before it remain.
void open_new_files(int32_t& error);

}  // namespace parlix::data_readers
