// The check of every file a run writes against the files it reads and against each other, made
// before anything is opened.
#include "driver/written_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
namespace fs = std::filesystem;

namespace {

// Gives each test a private folder as working directory, so the relative names in the cases
// resolve to files made here. SetUp fills the folder, study() sets a run's names that do not
// clash, a test then changes one of them, and check() runs the check and captures its output.
struct WrittenFilesTest : ::testing::Test {
  // Read when the fixture is constructed, before SetUp changes the working directory, so TearDown
  // has a folder to return to.
  fs::path home = fs::current_path();
  // The process id and the test name keep tests that run at the same time in separate folders.
  fs::path dir = fs::path(::testing::TempDir()) / ("written_files_" + std::to_string(::getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // Leftovers of an interrupted run with the same process id would make the link creation below
    // fail.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    fs::current_path(dir);
    for (const char* f : {"run.ctl", "study.def", "study.ped", "study.snp", "study.bin"})
      std::ofstream(f) << "input data\n";
    // This name shares its inode with study.ped and the next one resolves to study.def, so
    // comparing the text of the paths would find neither clash.
    fs::create_hard_link("study.ped", "hard.ped");
    fs::create_symlink("study.def", "link.def");
  }
  void TearDown() override {
    reset_constants();
    // The working directory is left before it is deleted; otherwise the next fixture would ask for
    // a current path that no longer exists.
    fs::current_path(home);
    fs::remove_all(dir);
  }

  // A run of option 16 (new definition and pedigree files) or 24 (plot file) on the study.
  static void study(int32_t option) {
    // The reset comes before the assignments because one test calls this for many cases in the
    // same process.
    reset_constants();
    cfg.option = option;
    cfg.control_file = "run.ctl";
    cfg.locus_file = "study.def";
    cfg.pedigree_file = "study.ped";
    cfg.output_file = "run.out";
    cfg.summary_file = "run.sum";
    if (option == 16) {
      cfg.new_def_file = "new.def";
      cfg.new_ped_file = "new.ped";
    } else {
      cfg.snp_def_file = "study.snp";
      cfg.snp_data_file = "study.bin";
      cfg.plot_file = "run.csv";
    }
  }

  // The check's result and what it wrote (to the terminal: no output file is open).
  static std::pair<bool, std::string> check() {
    ::testing::internal::CaptureStdout();
    // The capture spans this call alone, so the returned text is what the check itself printed.
    const bool passed = driver::check_written_files();
    return {passed, ::testing::internal::GetCapturedStdout()};
  }
};

// Opens the clash messages, except those for a new file that replaces its own input, which have
// their own wording.
const std::string head = "\n *** ERROR *** IN THE CONTROL FILE run.ctl\n";

}  // namespace

TEST_F(WrittenFilesTest, AClashNamesBothKeywordsAndTheFileAndOpensNothing) {
  struct Case {
    int32_t option;
    // Runs after study(), so it overrides one default name, and any current_path() in it is
    // evaluated inside the test folder.
    std::function<void()> names;
    std::string message;
  };
  // The inputs are reached by plain name, dotted path, symbolic link, hard link and absolute path.
  // sub/../study.bin resolves because SetUp creates sub. For ./new.def against new.def neither
  // file exists, so there is no inode to compare and the paths themselves must be recognised as
  // equal. The messages quote each name as it was given, not as resolved.
  const std::vector<Case> cases = {
      {24, [] { cfg.plot_file = "study.ped"; },
       head + " THE FILE NAMED BY THE KEYWORD PLOT_FILE: study.ped\n"
              " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD PEDIGREE_FILE: study.ped\n"},
      {24, [] { cfg.plot_file = "sub/../study.bin"; },
       head + " THE FILE NAMED BY THE KEYWORD PLOT_FILE: sub/../study.bin\n"
              " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD SNP_DATA_FILE: study.bin\n"},
      {16, [] { cfg.new_ped_file = "link.def"; },
       head + " THE FILE NAMED BY THE KEYWORD NEW_PED_FILE: link.def\n"
              " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD LOCUS_FILE: study.def\n"},
      // A new file that is its own input keeps the message of the new-file rules.
      {16, [] { cfg.new_ped_file = (fs::current_path() / "hard.ped").string(); },
       "\n *** ERROR *** THE OUTPUT NEW PEDIGREE FILE IS NOT ALLOWED TO BE\n"
       " THE SAME FILE AS THE INPUT PEDIGREE FILE: study.ped\n"},
      {16, [] { cfg.new_def_file = "./study.def"; },
       "\n *** ERROR *** THE OUTPUT NEW DEFINITION FILE IS NOT ALLOWED TO BE\n"
       " THE SAME FILE AS THE INPUT DEFINITION FILE: study.def\n"},
      {16, [] { cfg.output_file = "hard.ped"; },
       head + " THE FILE NAMED BY THE KEYWORD OUTPUT_FILE: hard.ped\n"
              " IS THE SAME FILE AS THE INPUT NAMED BY THE KEYWORD PEDIGREE_FILE: study.ped\n"},
      {16, [] { cfg.summary_file = "sub/../run.ctl"; },
       head + " THE FILE NAMED BY THE KEYWORD SUMMARY_FILE: sub/../run.ctl\n IS THE CONTROL FILE ITSELF.\n"},
      // Outputs among themselves, whether or not the file exists yet.
      {16, [] { cfg.new_ped_file = "run.out"; },
       head + " THE FILE NAMED BY THE KEYWORD NEW_PED_FILE: run.out\n"
              " IS THE SAME FILE AS THE OUTPUT NAMED BY THE KEYWORD OUTPUT_FILE: run.out\n"},
      {16, [] { cfg.new_ped_file = "./new.def"; },
       head + " THE FILE NAMED BY THE KEYWORD NEW_PED_FILE: ./new.def\n"
              " IS THE SAME FILE AS THE OUTPUT NAMED BY THE KEYWORD NEW_DEF_FILE: new.def\n"},
      {24, [] { cfg.plot_file = "run.sum"; },
       head + " THE FILE NAMED BY THE KEYWORD PLOT_FILE: run.sum\n"
              " IS THE SAME FILE AS THE OUTPUT NAMED BY THE KEYWORD SUMMARY_FILE: run.sum\n"},
  };
  for (const Case& c : cases) {
    study(c.option);
    c.names();
    SCOPED_TRACE(c.message);
    const auto [passed, terminal] = check();
    EXPECT_FALSE(passed);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    // Equality rather than a search: a second message, or any other output, would fail the case.
    EXPECT_EQ(terminal, c.message + " PARLIX TERMINATED!\n");
    // All cases share one folder, so the inputs are read again after each one; an output opened on
    // an input would have truncated it.
    EXPECT_EQ(testing_support::slurp("study.ped"), "input data\n");
    EXPECT_EQ(testing_support::slurp("study.def"), "input data\n");
    for (const char* written : {"run.out", "run.sum", "run.csv", "new.def", "new.ped"})
      EXPECT_FALSE(fs::exists(written)) << written;
  }
}

TEST_F(WrittenFilesTest, NamesTheOptionDoesNotUseAreDroppedBeforeTheCheck) {
  // Option 24 writes no new pedigree file and option 16 no plot file: their names go unchecked.
  study(24);
  // This name would clash with the pedigree input if option 24 used it, so passing shows that it
  // was dropped.
  cfg.new_ped_file = "study.ped";
  auto [passed, terminal] = check();
  EXPECT_TRUE(passed) << terminal;
  // The name is removed from the record itself, not merely skipped by the check.
  EXPECT_TRUE(cfg.new_ped_file.is_blank());
  study(16);
  cfg.plot_file = "study.ped";
  std::tie(passed, terminal) = check();
  EXPECT_TRUE(passed) << terminal;
  EXPECT_EQ(terminal, "");
  EXPECT_TRUE(cfg.plot_file.is_blank());
  // Another folder, another file.
  study(16);
  // The last component equals that of the input, so a comparison of bare file names would wrongly
  // report a clash.
  cfg.new_ped_file = "sub/study.ped";
  std::tie(passed, terminal) = check();
  EXPECT_TRUE(passed) << terminal;
  // A check that passes must not create the file either.
  EXPECT_FALSE(fs::exists("sub/study.ped"));
}
