// phaseprob: rescale and convert as units; the binary on small inputs (messages, exit statuses,
// faulty lines); its output against a numpy float32 reference, value for value as text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/tool_run.h"
#include "common/log_space.h"
#include "rescale.h"

namespace parlix::phaseprob {
namespace {

using namespace testing_support;

TEST(PhaseprobUnits, RescaleAndConvert) {
  EXPECT_EQ(rescale(0.3f, 1.0f), 0.3f);  // confidence 1 keeps the value
  EXPECT_EQ(rescale(0.3f, 0.0f), 0.5f);  // confidence 0 gives 0.5
  EXPECT_EQ(rescale(0.9f, 0.5f), static_cast<float>(0.5 + (static_cast<double>(0.9f) - 0.5) * 0.5));
  EXPECT_EQ(convert(0.0f), tool_common::log_epsilon);
  EXPECT_EQ(convert(0.000999f), tool_common::log_epsilon);
  EXPECT_EQ(convert(0.001f), tool_common::log_epsilon);  // not below the floor: its own logarithm
  EXPECT_EQ(convert(0.5f), static_cast<float>(std::log(0.5)));
}

const std::string usage = "<persons><snps><convert to log?[0|1]><confidence (range 0-1)>\n";
const std::string log_note = "INFO: converting output to log space\n";

TEST(PhaseprobRun, Cases) {
  const std::vector<FilterCase> cases = {
      {"three arguments", {"1", "1", "0"}, "", 1, "", usage},
      {"confidence 1 keeps the sums", {"1", "1", "0", "1"}, "a 0.1 0.2 0.3 0.4\n", 0, "0.3\t0.7\t0.4\t0.6\n",
       "Confidence is 1\n"},
      {"confidence 0 gives one half", {"2", "1", "0", "0"}, "a 0.1 0.2 0.3 0.4 1 0 0 0\n", 0,
       "0.5\t0.5\t0.5\t0.5\t0.5\t0.5\t0.5\t0.5\n", "Confidence is 0\n"},
      {"confidence 0 in log space", {"1", "1", "1", "0"}, "a 0.1 0.2 0.3 0.4\n", 0,
       "-0.693147\t-0.693147\t-0.693147\t-0.693147\n", "Confidence is 0\n" + log_note},
      {"a zero sum in log space", {"1", "1", "1", "1"}, "a 0 0 0.5 0.5\n", 0, "-6.90776\t0\t-0.693147\t-0.693147\n",
       "Confidence is 1\n" + log_note},
      // An argument is read whole and within the range of the usage, or refused before any input.
      {"a confidence with a decimal comma", {"1", "1", "0", "0,9"}, "a 0.1 0.2 0.3 0.4\n", 1, "",
       "The confidence \"0,9\" is not a number from 0 to 1\n"},
      {"a confidence in percent", {"1", "1", "0", "90"}, "a 0.1 0.2 0.3 0.4\n", 1, "",
       "The confidence \"90\" is not a number from 0 to 1\n"},
      {"a log switch of 2", {"1", "1", "2", "1"}, "a 0.1 0.2 0.3 0.4\n", 1, "", "The log switch \"2\" is not 0 or 1\n"},
      {"a person count with a letter", {"2x", "1", "0", "1"}, "a 0.1 0.2 0.3 0.4\n", 1, "",
       "The number of persons \"2x\" is not a whole number from 0 to 2147483647\n"},
      {"a negative SNP count", {"1", "-7", "0", "1"}, "a 0.1 0.2 0.3 0.4\n", 1, "",
       "The number of SNPs \"-7\" is not a whole number from 0 to 2147483647\n"},
      {"the SNP count is not used", {"1", "7", "0", "1"}, "a 1 0 0 0\nb 0 1 0 0\nc 0 0 1 0\n", 0,
       "1\t0\t1\t0\n1\t0\t0\t1\n0\t1\t1\t0\n", "Confidence is 1\n"},
      {"items beyond the persons are not read", {"1", "1", "0", "1"}, "a 1 0 0 0 x y\n", 0, "1\t0\t1\t0\n",
       "Confidence is 1\n"},
      {"last line without a line end", {"1", "1", "0", "1"}, "a 1 0 0 0", 0, "1\t0\t1\t0\n", "Confidence is 1\n"},
      {"short line", {"1", "1", "0", "1"}, "a 1 0 0 0\nb 0 1 0\n", 1, "1\t0\t1\t0\n",
       "Confidence is 1\ninput, line 2: 4 items where 1 + 4 per person need 5\n"},
      {"blank line", {"1", "1", "0", "1"}, "a 1 0 0 0\n\nb 1 0 0 0\n", 1, "1\t0\t1\t0\n",
       "Confidence is 1\ninput, line 2: 0 items where 1 + 4 per person need 5\n"},
      {"item that is not a number", {"2", "1", "0", "1"}, "a 1 0 0 0 0 1 x 0\n", 1, "",
       "Confidence is 1\ninput, line 1: \"x\" is not a number\n"},
      // A value is a probability, and a person's four are those of the genotypes he has one of: their
      // sum is 1, or 1.02 at most for values rounded to two decimals.
      {"values rounded to two decimals", {"1", "1", "0", "1"}, "a 0.34 0.34 0.34 0\n", 0, "0.68\t0.34\t0.68\t0.34\n",
       "Confidence is 1\n"},
      {"a sum above 1.02", {"1", "1", "0", "1"}, "a 0.34 0.34 0.35 0\n", 1, "",
       "Confidence is 1\ninput, line 1: the four probabilities of person 1 sum to 1.03; the probabilities of a "
       "person's four genotypes sum to 1\n"},
      {"four values of 0.7", {"2", "1", "0", "1"}, "a 1 0 0 0 0 0 0 1\nb 1 0 0 0 0.7 0.7 0.7 0.7\n", 1, "1\t0\t1\t0\t0\t1\t0\t1\n",
       "Confidence is 1\ninput, line 2: the four probabilities of person 2 sum to 2.8; the probabilities of a "
       "person's four genotypes sum to 1\n"},
  };
  for (const FilterCase& c : cases) check_filter_run("phaseprob", c);
}

// A value outside 0 to 1 or not finite is no probability: refused, naming the line, before its line
// is written. A file given as a fifth argument (the input is the standard input) is refused, never
// waited on.
TEST(PhaseprobRun, ImpossibleValuesAndSurplusArguments) {
  const std::vector<std::string> args = {"1", "1", "0", "1"};
  std::vector<FilterCase> cases;
  for (const char* value : {"5", "-0.5", "1.0001", "nan", "-nan", "inf", "-inf"})
    cases.push_back({std::string("the value ") + value, args, "a 1 0 0 0\nb 0 " + std::string(value) + " 0 0\n", 1,
                     "1\t0\t1\t0\n",
                     "Confidence is 1\ninput, line 2: \"" + std::string(value) + "\" is not a probability from 0 to 1\n"});
  cases.push_back({"a file as an argument", {"1", "1", "0", "1", "p.txt"}, "a 1 0 0 0\n", 1, "",
                   "The argument \"p.txt\" is one more than phaseprob takes: PERSONS SNPS LOG CONFIDENCE, with the "
                   "probabilities on the standard input (phaseprob PERSONS SNPS LOG CONFIDENCE < FILE)\n"});
  for (const FilterCase& c : cases) check_filter_run("phaseprob", c);
}

// The reference output of each log switch and confidence (tests/peers/phaseprob_reference.py).
TEST(PhaseprobRun, MatchesNumpyReference) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/tools/phaseprob/";
  const std::string input = file_text(data + "probs.txt");
  for (const auto& [log, confidence] : std::vector<std::pair<std::string, std::string>>{
           {"0", "0.9"}, {"1", "0.9"}, {"0", "1"}, {"1", "1"}, {"0", "0.25"}}) {
    SCOPED_TRACE("log " + log + ", confidence " + confidence);
    const auto run =
        run_program(run_folder("reference"), tool_binary("phaseprob"), {"6", "12", log, confidence}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, file_text(data + "expected_log" + log + "_c" + confidence + ".txt"));
  }
}

}  // namespace
}  // namespace parlix::phaseprob
