// phaseprob PERSONS SNPS LOG CONFIDENCE: rescales lines of genotype probabilities read from the
// standard input into allele probabilities on the standard output (see rescale.h). The SNP count
// is required but not used: every input line is processed. Exit status 0 at the end of the input,
// 1 on a usage error, a fifth argument, an argument that is not a number of its range, a faulty
// line or a failed write.
#include <climits>
#include <iostream>
#include <string>

#include "common/tool_exit.h"
#include "common/tool_text.h"
#include "rescale.h"

namespace {

using parlix::tool_common::Fault;

// The arguments, each read whole within the range the usage states.
Fault read_arguments(char** argv, parlix::phaseprob::Settings& settings) {
  using namespace parlix::tool_common;
  long long snps = 0;
  long long to_log = 0;
  if (Fault f = integer_argument(argv[1], "number of persons", 0, INT_MAX, settings.persons)) return f;
  if (Fault f = integer_argument(argv[2], "number of SNPs", 0, INT_MAX, snps)) return f;
  if (Fault f = integer_argument(argv[3], "log switch", 0, 1, to_log)) return f;
  settings.to_log = to_log == 1;
  return real_argument(argv[4], "confidence", 0.0f, 1.0f, settings.confidence);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  if (tool_common::lacks_arguments(argc, 4, "<persons><snps><convert to log?[0|1]><confidence (range 0-1)>\n",
                                   std::cerr))
    return 1;
  phaseprob::Settings settings;
  Fault fault = tool_common::surplus_argument(argc, argv, 4,
                                              "phaseprob takes: PERSONS SNPS LOG CONFIDENCE, with the probabilities on "
                                              "the standard input (phaseprob PERSONS SNPS LOG CONFIDENCE < FILE)");
  if (!fault) fault = read_arguments(argv, settings);
  if (Fault f = fault) {
    std::cerr << *f;
    return 1;
  }
  std::string confidence;
  tool_common::append_real(confidence, settings.confidence);
  std::cerr << "Confidence is " << confidence << "\n";
  if (settings.to_log) std::cerr << "INFO: converting output to log space\n";
  return tool_common::filter_exit(phaseprob::rescale_lines(std::cin, std::cout, settings), std::cout, std::cerr);
}
