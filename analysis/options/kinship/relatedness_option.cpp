#include "options/kinship/relatedness_option.h"

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "options/kinship/dense_relatedness_option.h"

namespace parlix::relatedness_option {
namespace {

// The kinships of pedigree data without SNP files are not built yet.
void pedigree_kinship_coefficients() {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** KINSHIP COEFFICIENTS WITHOUT BINARY SNP DATA ARE NOT AVAILABLE IN THIS BUILD.",
              msg::terminated});
  cfg.stop_program = 1;
}

}  // namespace

void kinship_coefficients() {
  if (cfg.snp_binary_files != 0) {
    dense_relatedness_option::snp_kinship_coefficients();
    return;
  }
  pedigree_kinship_coefficients();
}

}  // namespace parlix::relatedness_option
