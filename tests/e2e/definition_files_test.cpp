// Runs the parlix binary on the definition-file fixtures of tests/data/definition.
#include <gtest/gtest.h>

#include <string>

#include "../support/binary_run.h"

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/definition/";

struct DefinitionRun : ScratchFolderTest {
  // Runs parlix on the control file in the scratch folder, after copying the fixtures; returns
  // the exit status.
  int parlix(const std::string& control, std::initializer_list<std::string> copied) {
    copy_files(fixtures, dir, copied);
    return run_parlix(dir, control).status;
  }
};

}  // namespace

TEST_F(DefinitionRun, AFaultInTheDefinitionFileStopsTheRun) {
  EXPECT_EQ(parlix("faulty_run.ctl", {"faulty_run.ctl", "faulty.def"}), 1);
  const std::string output = slurp(dir / "run.out");
  EXPECT_NE(output.find("\n *** ERROR *** IN THE DEFINITION FILE faulty.def\n"
                        " ON LINE 8: THE GENOTYPE A/Q NAMES AN ALLELE THAT LOCUS ABO DOES NOT HAVE.\n\n"
                        " PARLIX TERMINATED!\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("NOT AVAILABLE"), std::string::npos);  // nothing after the fault ran
}

TEST_F(DefinitionRun, EchoListsTheDefinitionSnpsAndMapPoints) {
  parlix("echo_run.ctl", {"echo_run.ctl", "study.def", "study.snpdef", "study.map"});
  const std::string output = slurp(dir / "run.out");
  for (const char* text :
       {" CONTENT OF DEFINITION FILE study.def", "    PHENOTYPE OA_PHASED  = O|A",
        " FACTOR SMOKER           CATEGORIES: NO YES", " VARIABLE = LDL",
        " CONTENT OF SNP DEFINITION FILE study.snpdef:", " NUMBER OF SNPS = 9",
        " MAP POINTS (POSITIONS IN CENTIMORGANS):", "      1  ABO              9      48.0000   52.4000   50.2000"})
    EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
}
