// Runs the parlix binary on the definition-file fixtures of tests/data/definition.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/definition/";
const std::string binary = std::string(PARLIX_BIN_DIR) + "/parlix";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct DefinitionRun : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) /
                 (std::string("definition_run_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs parlix on the control file in the scratch folder, after copying the fixtures; returns
  // the exit status.
  int parlix(const std::string& control, std::initializer_list<std::string> copied) {
    for (const std::string& f : copied) fs::copy_file(fixtures + f, dir / f);
    const std::string command = "cd '" + dir.string() + "' && '" + binary + "' " + control + " >terminal.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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
