// Test helpers: the output and summary units on temporary files, whole-file reads, and reference
// tables read line by line.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/units.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Calls row(key, fields) for each line of the text file at `path` but empty lines and comments
// (lines starting with '#'): key is the line's first word, fields a stream on the rest of it.
template <class Row>
void for_each_keyed_line(const std::string& path, Row&& row) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    row(key, fields);
  }
}

// The blank-separated words of a line.
inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// What an output file holds after its time and date lines.
inline std::string after_date(const std::string& output) {
  const std::size_t at = output.find(" MONTH/DAY/YEAR:");
  return at == std::string::npos ? "" : output.substr(output.find('\n', at) + 1);
}

// The lines of `text` that hold `fields` blank-separated words, the first of them an unsigned
// integer (the rows of a summary table), each split into its words.
inline std::vector<std::vector<std::string>> table_rows(const std::string& text, std::size_t fields) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == fields && w[0].find_first_not_of("0123456789") == std::string::npos) rows.push_back(w);
  }
  return rows;
}

// Opens units 50 and 51 on temporary files as the driver would and reads them back.
class RunFiles {
 public:
  // The names carry the process id, so parallel test processes never share a file.
  explicit RunFiles(const std::string& stem)
      : output_path_(unique_stem(stem) + ".out"), summary_path_(unique_stem(stem) + ".sum") {
    io::open(output_unit, output_path_, io::Status::Replace);
    io::open(summary_unit, summary_path_, io::Status::Replace);
    cfg.output_file_open = 1;
  }
  ~RunFiles() {
    io::close(output_unit, true);
    io::close(summary_unit, true);
    cfg.output_file_open = 0;
  }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  std::string output() const {
    io::flush(output_unit);
    return slurp(output_path_);
  }
  std::string summary() const {
    io::flush(summary_unit);
    return slurp(summary_path_);
  }

 private:
  static std::string unique_stem(const std::string& stem) {
    return ::testing::TempDir() + stem + "_" + std::to_string(::getpid());
  }

  std::string output_path_;
  std::string summary_path_;
};

}  // namespace parlix::testing_support
