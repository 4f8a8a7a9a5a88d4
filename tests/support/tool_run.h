// Test helpers of the stand-alone tools: a program run inside a folder without a shell, its
// standard input taken from a text, its standard output and standard error kept apart; files
// written and read whole. Standard library and POSIX only, like the tools themselves.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace parlix::testing_support {

struct ToolRun {
  int status = -1;  // exit status, -1 when the program did not end normally
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A built tool of the bin folder.
inline std::string tool_binary(const std::string& tool) { return std::string(PARLIX_BIN_DIR) + "/" + tool; }

// Runs `program` (a path, or a name looked up on PATH) with `args` in `folder`, `input` on its
// standard input, or the file `input_file` when it is given. The streams pass through files beside
// the folder, so the folder holds only what the program writes.
inline ToolRun run_program(const std::filesystem::path& folder, const std::string& program,
                           const std::vector<std::string>& args, const std::string& input = "",
                           const std::filesystem::path& input_file = {}) {
  const std::filesystem::path streams = folder.string() + ".streams";
  std::filesystem::create_directories(streams);
  write_text(streams / "in", input);
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int in = ::open((input_file.empty() ? streams / "in" : input_file).c_str(), O_RDONLY);
    const int out = ::open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(127);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ToolRun run;
  if (child > 0 && ::waitpid(child, &raw, 0) == child && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.out = file_text(streams / "out");
  run.err = file_text(streams / "err");
  std::filesystem::remove_all(streams);
  return run;
}

// A fresh, empty folder for one run of the running test: <temporary folder>/<test>/<label>.
inline std::filesystem::path run_folder(const std::string& label) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name() / label;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The names of the files in `folder`, sorted.
inline std::vector<std::string> file_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One run of a filter tool: its arguments and standard input, and the exit status and the two
// streams it must give back.
struct FilterCase {
  std::string label;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

inline void check_filter_run(const std::string& tool, const FilterCase& c) {
  SCOPED_TRACE(c.label);
  const ToolRun run = run_program(run_folder("run"), tool_binary(tool), c.args, c.input);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

}  // namespace parlix::testing_support
