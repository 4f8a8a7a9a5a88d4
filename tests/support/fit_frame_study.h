// Test helpers of the variance-component fit checks against independent maxima: numbers read from
// a fit's output file, a reference file of those maxima, and a pedigree file with a column
// rewritten.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_files.h"

namespace parlix::testing_support {

// The number after `marker` in `text`, or NaN.
inline double number_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nan("");
  std::istringstream in(text.substr(at + marker.size()));
  double x = std::nan("");
  in >> x;
  return x;
}

// Half the step of the last digit of a printed number ("0.2000", "1.316E+12", ".3956E-05"): every
// value within that of the number prints the same.
inline double printed_half_step(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::size_t exponent = text.find_first_of("EeDd");
  const std::size_t end = exponent == std::string::npos ? text.size() : exponent;
  const int decimals = point == std::string::npos || point > end ? 0 : static_cast<int>(end - point - 1);
  const int power = exponent == std::string::npos ? 0 : std::stoi(text.substr(exponent + 1));
  return 0.5 * std::pow(10.0, power - decimals);
}

// The numbers of a row of the estimate summary as printed (see summary_row).
inline std::vector<std::string> summary_texts(const std::string& output, const std::vector<std::string>& head) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() < head.size() + 1 || !std::equal(head.begin(), head.end(), w.begin())) continue;
    return {w.begin() + static_cast<std::ptrdiff_t>(head.size()), w.end()};
  }
  return {};
}

// The estimate and standard error of a row of the estimate summary: the first line whose words
// begin with `head` (the trait, the parameter's number and its name).
inline std::vector<double> summary_row(const std::string& output, const std::vector<std::string>& head) {
  std::vector<double> numbers;
  for (const std::string& text : summary_texts(output, head)) numbers.push_back(std::stod(text));
  return numbers;
}

// The lines of a reference file by their first words ("loglik", "G", or "two_units G").
inline std::map<std::string, std::vector<double>> reference_rows(const std::string& path, std::size_t key_words) {
  std::map<std::string, std::vector<double>> rows;
  std::istringstream in(slurp(path));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() <= key_words) continue;
    std::string key;
    for (std::size_t k = 0; k < key_words; ++k) key += (k > 0 ? " " : "") + w[k];
    std::vector<double>& values = rows[key];
    for (std::size_t k = key_words; k < w.size(); ++k) values.push_back(std::stod(w[k]));
  }
  return rows;
}

// The output, summary and plot files of a run, and no echo.
inline const std::string run_files = "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\nVERBOSE = NO\n";

// The pedigree file `source` with field `column` (from 1) of every person's line replaced by
// `value(old text)`.
inline void rewrite_column(const std::filesystem::path& source, const std::filesystem::path& target, std::size_t column,
                           const std::function<std::string(const std::vector<std::string>&)>& value) {
  std::istringstream in(slurp(source));
  std::ofstream out(target);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '!') continue;
    w[column - 1] = value(w);
    for (std::size_t k = 0; k < w.size(); ++k) out << (k > 0 ? " " : "") << w[k];
    out << "\n";
  }
}

}  // namespace parlix::testing_support
