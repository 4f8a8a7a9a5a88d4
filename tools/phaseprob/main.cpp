// phaseprob PERSONS SNPS LOG CONFIDENCE: rescales lines of genotype probabilities read from the
// standard input into allele probabilities on the standard output (see rescale.h). The SNP count
// is required but not used: every input line is processed. Exit status 0 at the end of the input,
// 1 on a usage error, a faulty line or a failed write.
#include <iostream>
#include <string>

#include "common/tool_exit.h"
#include "common/tool_text.h"
#include "rescale.h"

int main(int argc, char** argv) {
  using namespace parlix;
  std::ios::sync_with_stdio(false);
  if (tool_common::lacks_arguments(argc, 4, "<persons><snps><convert to log?[0|1]><confidence (range 0-1)>\n",
                                   std::cerr))
    return 1;
  phaseprob::Settings settings;
  settings.persons = tool_common::leading_integer(argv[1]);
  settings.to_log = tool_common::leading_integer(argv[3]) != 0;
  settings.confidence = tool_common::leading_real(argv[4]);
  std::string confidence;
  tool_common::append_real(confidence, settings.confidence);
  std::cerr << "Confidence is " << confidence << "\n";
  if (settings.to_log) std::cerr << "INFO: converting output to log space\n";
  return tool_common::filter_exit(phaseprob::rescale_lines(std::cin, std::cout, settings), std::cout, std::cerr);
}
