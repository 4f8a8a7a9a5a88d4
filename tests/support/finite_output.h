// The standing check of every successful run: no file it wrote, nor its terminal text, holds a
// number that is not finite ("NaN", "Inf", "Infinity", in any case and with any sign), nor a
// field that its number overflowed (a run of four or more asterisks: a number too wide for its
// field must take a form that fits). A run that ends well must never report such a value. The one
// word allowed is the echo of a variable without a bound, "    LOWER BOUND =  -INFINITY" (and
// "+INFINITY" for the upper one); the asterisks of the messages (" *** ERROR *** ") and markers are
// runs of two or three. The folder is listed before the run; after it, every text file that is new
// or changed is read (binary files, which hold control bytes, are left out).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace parlix::testing_support {

// The regular files of the folder with their size and time of last writing.
class FolderListing {
 public:
  explicit FolderListing(const std::filesystem::path& folder) : folder_(folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) seen_[entry.path()] = {entry.file_size(), entry.last_write_time()};
  }

  // Fails the running test for every line of a written file (and of `terminal`) that shows a
  // number that is not finite or overflowed its field.
  void expect_finite_numbers_written(const std::string& terminal) const {
    expect_finite(terminal, "the terminal");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
      if (!entry.is_regular_file()) continue;
      const auto before = seen_.find(entry.path());
      if (before != seen_.end() && before->second.size == entry.file_size() &&
          before->second.written == entry.last_write_time())
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!is_text(text.str())) continue;
      expect_finite(text.str(), entry.path().filename().string());
    }
  }

 private:
  struct Seen {
    std::uintmax_t size;
    std::filesystem::file_time_type written;
  };

  static bool is_text(const std::string& s) {
    for (const unsigned char c : s)
      if (c < 0x09 || (c > 0x0d && c < 0x20)) return false;
    return true;
  }

  static void expect_finite(const std::string& text, const std::string& where) {
    static const std::regex not_finite(R"((^|[^A-Za-z0-9_.])[-+]?(nan|inf|infinity)([^A-Za-z0-9_]|$))",
                                       std::regex::icase);
    // The echo of a variable without a bound names the missing bound so; no number stands there.
    static const std::regex absent_bound(R"(^    (LOWER BOUND =  -|UPPER BOUND =  \+)INFINITY$)");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      if (std::regex_match(line, absent_bound)) continue;
      EXPECT_FALSE(std::regex_search(line, not_finite))
          << "a run that ended well wrote a number that is not finite, " << where << " line " << number << ":\n"
          << line;
      EXPECT_EQ(line.find("****"), std::string::npos)
          << "a run that ended well wrote a number too wide for its field, " << where << " line " << number << ":\n"
          << line;
    }
  }

  std::filesystem::path folder_;
  std::map<std::filesystem::path, Seen> seen_;
};

}  // namespace parlix::testing_support
