// chunker: the binary on small inputs (parts, headers, usage, part files that cannot be created or
// that are the input); without a header its parts against `split -l`.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../support/tool_run.h"

namespace parlix::chunker {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using Files = std::map<std::string, std::string>;

struct CliCase {
  std::string label;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string err;
  Files parts;         // every file the folder holds afterwards
  Files before = {};   // files the folder holds before the run
  std::string input_file = "";  // a file of the folder read as the standard input instead of `input`
};

// The numbered lines first to last, each with its line end.
std::string lines(int first, int last, const std::string& header = "") {
  std::string text = header;
  for (int i = first; i <= last; ++i) text += std::to_string(i) + "\n";
  return text;
}

const std::string usage = "Usage: <basefile> <partsize> <header=1|noheader=0>\n";
const std::string three_parts = "Writing to part1\nWriting to part2\nWriting to part3\n";

TEST(ChunkerRun, Cases) {
  const Files headed = {{"part1", lines(1, 4, "H\n")}, {"part2", lines(5, 8, "H\n")}, {"part3", lines(9, 10, "H\n")}};
  const std::vector<CliCase> cases = {
      {"ten lines in parts of 4 with a header", {"part", "4", "1"}, lines(1, 10, "H\n"), 0, three_parts, headed},
      {"a negative size works as its absolute value", {"part", "-4", "1"}, lines(1, 10, "H\n"), 0, three_parts, headed},
      {"the header alone makes no part", {"part", "4", "1"}, "H\n", 0, "", {}},
      {"an empty input makes no part", {"part", "4", "0"}, "", 0, "", {}},
      {"size 0", {"part", "0", "1"}, lines(1, 3), 0, usage, {}},
      // An argument is read whole and within the range of the usage, or refused before any input.
      {"a size that is not a number", {"part", "abc", "1"}, lines(1, 3), 1,
       "The part size \"abc\" is not a whole number from -2147483648 to 2147483647\n", {}},
      {"a size with a letter", {"part", "4x", "1"}, lines(1, 3), 1,
       "The part size \"4x\" is not a whole number from -2147483648 to 2147483647\n", {}},
      {"a header switch yes", {"part", "4", "yes"}, lines(1, 3), 1, "The header switch \"yes\" is not 0 or 1\n", {}},
      {"a header switch 2", {"part", "4", "2"}, lines(1, 3), 1, "The header switch \"2\" is not 0 or 1\n", {}},
      {"two arguments", {"part", "4"}, lines(1, 3), 0, usage, {}},
      {"a last line without a line end gets one", {"p", "2", "0"}, "a\nb\nc", 0,
       "Writing to p1\nWriting to p2\n", {{"p1", "a\nb\n"}, {"p2", "c\n"}}},
      {"a header without a line end gets one", {"p", "5", "1"}, "H\r\nx", 0, "Writing to p1\n", {{"p1", "H\r\nx\n"}}},
      {"an existing part is truncated", {"p", "5", "0"}, "a\n", 0, "Writing to p1\n", {{"p1", "a\n"}},
       {{"p1", "old\nlines\n"}}},
      {"a part that cannot be created", {"missing/part", "2", "0"}, lines(1, 3), 1, "Cannot create missing/part1\n",
       {}},
      // A base without a file name would write parts named 1, 2, ...; an input file given as a fourth
      // argument would be left unread.
      {"an empty base", {"", "2", "0"}, lines(1, 5), 1,
       "The base name \"\" names no file: the parts would be named 1, 2, ...; give the name the parts begin with "
       "(part, for part1, part2, ...)\n",
       {}},
      {"a base of a folder alone", {"out/", "2", "0"}, lines(1, 5), 1,
       "The base name \"out/\" names no file: the parts would be named out/1, out/2, ...; give the name the parts "
       "begin with (part, for part1, part2, ...)\n",
       {}},
      {"a file as a fourth argument", {"part", "2", "0", "c.txt"}, lines(1, 5), 1,
       "The argument \"c.txt\" is one more than chunker takes: BASE PARTSIZE HEADER, with the lines on the standard "
       "input (chunker BASE PARTSIZE HEADER < FILE)\n",
       {{"c.txt", lines(1, 3)}}, {{"c.txt", lines(1, 3)}}},
      // chunker p 5 0 < p1: the part is the input, and it is left whole.
      {"a part that is the input", {"p", "5", "0"}, "", 1, "Cannot create p1: it is the input\n",
       {{"p1", lines(1, 7)}}, {{"p1", lines(1, 7)}}, "p1"},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir = run_folder("run");
    for (const auto& [name, text] : c.before) write_text(dir / name, text);
    const auto run = run_program(dir, tool_binary("chunker"), c.args, c.input,
                                 c.input_file.empty() ? fs::path() : dir / c.input_file);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    std::vector<std::string> names;
    for (const auto& [name, text] : c.parts) {
      names.push_back(name);
      EXPECT_EQ(file_text(dir / name), text) << name;
    }
    EXPECT_EQ(file_names(dir), names);
  }
}

// Without a header the parts are the chunks of `split -l N`, and together they are the input.
TEST(ChunkerRun, PartsEqualSplitChunks) {
  const std::string input = lines(1, 23);
  const fs::path dir = run_folder("parts");
  const auto run = run_program(dir, tool_binary("chunker"), {"part", "5", "0"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path reference = run_folder("split");
  write_text(reference / "input", input);
  ASSERT_EQ(run_program(reference, "split", {"-l", "5", "input", "chunk."}).status, 0);
  const std::vector<std::string> chunks = {"chunk.aa", "chunk.ab", "chunk.ac", "chunk.ad", "chunk.ae"};
  ASSERT_EQ(file_names(dir), (std::vector<std::string>{"part1", "part2", "part3", "part4", "part5"}));
  std::string joined;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const std::string part = file_text(dir / ("part" + std::to_string(k + 1)));
    EXPECT_EQ(part, file_text(reference / chunks[k])) << k;
    joined += part;
  }
  EXPECT_EQ(joined, input);
}

}  // namespace
}  // namespace parlix::chunker
