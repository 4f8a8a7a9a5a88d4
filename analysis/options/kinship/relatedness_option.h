// The kinship option (option 10): kinship coefficients of the pairs of persons of each pedigree.
#pragma once

namespace parlix::relatedness_option {

// With binary SNP data the whole option is the SNP kinship analysis; the analyses of pedigree
// data without SNP files are not part of this build and stop the run with a message.
void kinship_coefficients();

}  // namespace parlix::relatedness_option
