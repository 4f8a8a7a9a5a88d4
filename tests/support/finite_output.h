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
#include <sstream>
#include <string>
#include <string_view>

namespace parlix::testing_support {

// Whether the line shows "nan", "inf" or "infinity" (in any case, with or without a sign) as a word
// of its own: neither preceded by a letter, digit, '_' or '.' nor followed by a letter, digit or
// '_'. The echo of a variable without a bound is the one line allowed to name an infinity. The
// lines are scanned by hand: the suite reads every file each successful run writes, several
// megabytes at times.
inline bool shows_non_finite_number(const std::string& line) {
  if (line == "    LOWER BOUND =  -INFINITY" || line == "    UPPER BOUND =  +INFINITY") return false;
  const auto word_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  const auto word_at = [&](std::size_t at, std::string_view word) {
    if (line.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if ((line[at + k] | 0x20) != word[k]) return false;
    return at + word.size() == line.size() || !word_char(line[at + word.size()]);
  };
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (at > 0 && (word_char(line[at - 1]) || line[at - 1] == '.')) continue;
    if (word_at(at, "nan") || word_at(at, "inf") || word_at(at, "infinity")) return true;
  }
  return false;
}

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
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      EXPECT_FALSE(shows_non_finite_number(line))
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
