// New output files that the host writes in more than one pass.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Reopens, for appending, each new output file whose flag is non-zero, in the order definition
// (unit 61), pedigree (63), penetrance (64), SNP definition (71), SNP data (73) and SNP phase
// (72) file. The files must exist. The first failure writes its message, sets
// sd.run_status.stop_program to 1 and leaves the later files alone.
void reconnect_new_files(int32_t def, int32_t ped, int32_t pen, int32_t snp_def, int32_t snp_data,
                         int32_t snp_phase);

}  // namespace parlix::data_readers
