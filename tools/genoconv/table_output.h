// The two tables genoconv writes: out.genotype.info (one line per SNP: chromosome, id, genetic
// position, physical position, alleles) and out.genotype.data (one line per SNP: three log-scale
// values per person), tab-separated.
#pragma once

#include <ostream>

#include "study_record.h"

namespace parlix::genoconv {

// Writes the first lines ("<persons>\t<snps>" and the info header) and one line per record to each
// table. A record with genotype codes gives per person 0, e, e (code 1), e, 0, e (code 2),
// e, e, 0 (code 3) or t, t, t (any other code), with e = log_epsilon and t = the natural
// logarithm of 0.3; a record with log-scale values gives its three values per person.
void write_output(const Study& study, std::ostream& info, std::ostream& data);

}  // namespace parlix::genoconv
