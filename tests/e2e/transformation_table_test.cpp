// Every result is the same however the data are written. Each analysis that reads quantitative
// traits or covariates runs on its fixture, then again on the same study written another way
// (tests/tools/transformed_study.py): a trait or a covariate in other units or from another
// origin (the offset added to the written digits exactly), values past 1E+20 where ABSENT admits
// them, two traits that nearly copy each other, the TRAIT lines of a multi-trait fit swapped, the
// pedigrees in reverse order (the binary SNP data following them). Every number of the
// output, summary and plot files is compared with the first run's: p-values and statistics equal to
// their printed digits; estimates and standard errors multiplied by the scale of their trait (a
// covariance by the scales of both traits, a covariate's effect divided by the covariate's scale);
// the grand mean and predicted values moved with the origin (a covariate's origin moves the grand
// and group means by its effect, which is not known to their digits: those alone are not compared
// then); log-likelihoods moved by −n ln s for the n values of a trait multiplied by s, Akaike's
// criterion by twice that. A line one run writes
// and the other does not is a difference too. A scale a row marks as beyond the arithmetic may
// instead be refused, by a message naming the changed variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers as printed

// A printed number and half the step of its last digit: every value within that of `value`
// prints the same.
struct Printed {
  double value;
  double half_step;
};

// The number a token prints (a sentence's full stop or a list's comma after it left out), or none.
std::optional<Printed> printed_number(std::string token) {
  static const std::regex number(R"(([+-]?)(\d*)(?:\.(\d*))?(?:[EeDd]([+-]?\d+))?)");
  while (!token.empty() && (token.back() == ',' || token.back() == ':' || token.back() == ';')) token.pop_back();
  if (token.size() > 1 && token.back() == '.' &&
      token.find_first_of(".EeDd") < token.size() - 1)
    token.pop_back();
  std::smatch m;
  if (!std::regex_match(token, m, number) || m[2].length() + m[3].length() == 0) return std::nullopt;
  std::string text = token;
  std::replace(text.begin(), text.end(), 'D', 'E');
  std::replace(text.begin(), text.end(), 'd', 'E');
  const int exponent = m[4].matched ? std::stoi(m[4].str()) : 0;
  const double step = std::pow(10.0, exponent - static_cast<int>(m[3].length()));
  return Printed{std::stod(text), 0.5 * step};
}

// The count of significant digits a number prints ("0.0012" two, "0.1426E-03" four, "0.0000" none).
int significant_digits(const std::string& token) {
  const std::string mantissa = token.substr(0, token.find_first_of("EeDd"));
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  int count = 0;
  for (std::size_t k = first; k < mantissa.size(); ++k) count += std::isdigit(static_cast<unsigned char>(mantissa[k])) ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------------------------
// What each printed number is

// How a number follows a change of the data: not at all; as a trait's location (its mean, a
// predicted value: times the trait's scale plus its offset); as a trait's effect or standard
// deviation (times its scale); as a covariate's effect on a trait (times the trait's scale over the
// covariate's); as a covariance of two traits (times both scales); as a log-likelihood (minus n ln s
// summed over the traits) or Akaike's criterion (plus twice that).
enum class Kind { same, location, effect, covariate_effect, covariance, loglikelihood, aic };

struct Role {
  Kind kind = Kind::same;
  std::string trait;
  std::string other;  // the second trait of a covariance, the covariate of a covariate's effect
  // A grand mean or a group mean, with its standard error: a covariate moved by c moves it by c
  // times the covariate's effect, which the printed effect does not give to its digits.
  bool intercept = false;
};

// The printed items of a run: each number or word of a table cell or report line, by a key that
// names it in any order of the lines.
struct Item {
  std::string text;
  Role role;
  std::string line;  // the line it stands on, for the message of a difference
};
using Reading = std::map<std::string, Item>;

// What the readers know of the analysis: its traits (the first is the trait of rows that name
// none) and covariates.
struct Variables {
  std::vector<std::string> traits;
  std::set<std::string> covariates;
};

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string joined(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k < to && k < w.size(); ++k) s += (s.empty() ? "" : " ") + w[k];
  return s;
}

// The role of an estimate (`estimate` true) or its standard error in the row of `predictor`.
Role predictor_role(const Variables& v, const std::string& trait, const std::string& predictor, bool estimate) {
  const std::string name = upper(predictor);
  if (name == "GRAND MEAN") return {estimate ? Kind::location : Kind::effect, trait, "", true};
  for (const std::string& c : v.covariates)
    if (upper(c) == name) return {Kind::covariate_effect, trait, c};
  return {Kind::effect, trait, ""};
}

// The tables whose numbers follow the data, by the words of their heading line.
enum class Table {
  none,
  means,
  variances,
  covariances,
  totals,
  total_pairs,
  outlier_person,
  loci,
  allele_groups,
  predictors,
  pairs,
  refits
};

Table table_of(const std::string& heading) {
  static const std::vector<std::pair<std::string, Table>> headings = {
      {"TRAIT PARAMETER PREDICTOR ESTIMATE", Table::means},
      {"TRAIT PARAMETER GENOME LEVEL PREDICTOR ESTIMATE", Table::means},
      {"TRAIT PARAMETER VARIANCE ESTIMATE", Table::variances},
      {"TRAIT TRAIT VARIANCE ESTIMATE", Table::covariances},
      {"TRAIT TOTAL VARIANCE", Table::totals},
      {"TRAIT TRAIT TOTAL VARIANCE OR COVARIANCE", Table::total_pairs},
      {"TRAIT OBSERVED PREDICTED STANDARD DEVIATION", Table::outlier_person},
      {"LOCUS CHROM MAP TRAIT MOST NEGATIVE EFFECT", Table::loci},
      {"LOCUS TRAIT ALLELE GROUP ESTIMATE", Table::allele_groups},
      {"PREDICTOR CHROMOSOME POSITION MARGINAL", Table::predictors},
      {"BASE MOST SIGNIFICANT LIKELIHOOD INTERACTION INTERCEPT", Table::pairs},
      {"SNP NAME LOG-LIKELIHOOD 2(L1 - L0)", Table::refits}};
  for (const auto& [words, table] : headings)
    if (heading.rfind(words, 0) == 0) return table;
  return Table::none;
}

// Reads a report (output or summary file) into `into`, each key prefixed by `file`.
class ReportReader {
 public:
  ReportReader(const Variables& v, const std::string& file, Reading& into) : v_(v), file_(file), into_(into) {}

  void read(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(" TIME OF DAY", 0) == 0 || line.rfind(" MONTH/DAY/YEAR", 0) == 0) continue;
      const std::vector<std::string> w = words(line);
      if (w.empty()) {
        if (rows_ > 0) table_ = Table::none;  // a blank line ends a table after its rows
        continue;
      }
      const Table heading = table_of(joined(w, 0, w.size()));
      if (heading != Table::none) {
        table_ = heading;
        group_column_ = line.find("GROUP");
        rows_ = 0;
        continue;
      }
      // The further lines of a table's heading hold no number.
      if (table_ != Table::none && rows_ == 0 && std::none_of(w.begin(), w.end(), [](const std::string& x) {
            return printed_number(x).has_value();
          }))
        continue;
      if (table_ != Table::none && row(line, w)) {
        ++rows_;
        continue;
      }
      if (table_ != Table::none && rows_ > 0) table_ = Table::none;
      plain_line(line, w);
    }
  }

 private:
  void add(const std::string& key, const std::string& text, Role role, const std::string& line) {
    std::string k = file_ + "|" + key;
    for (int copy = 2; into_.count(k) != 0; ++copy) k = file_ + "|" + key + "#" + std::to_string(copy);
    into_[k] = Item{text, std::move(role), line};
  }
  void add_cells(const std::string& key, const std::vector<std::string>& w, std::size_t from,
                 const std::vector<Role>& roles, const std::string& line) {
    for (std::size_t k = from; k < w.size(); ++k)
      add(key + "|" + std::to_string(k - from), w[k], k - from < roles.size() ? roles[k - from] : Role{}, line);
  }
  bool numeric(const std::string& token) const { return printed_number(token).has_value(); }
  const std::string& trait() const { return v_.traits.front(); }

  // A row of the current table; false when the line is not one (a further heading line).
  bool row(const std::string& line, const std::vector<std::string>& w) {
    switch (table_) {
      case Table::means: {
        // trait, parameter number (which follows the order of the traits), predictor words, then
        // the estimate and its error or the words in their place.
        std::size_t k = 2;
        while (k < w.size() && !numeric(w[k]) && w[k] != "NOT") ++k;
        if (w.size() < 3 || k == 2) return false;
        const std::string predictor = joined(w, 2, k);
        add_cells("means|" + w[0] + "|" + predictor, w, k,
                  {predictor_role(v_, w[0], predictor, true), predictor_role(v_, w[0], predictor, false)}, line);
        return true;
      }
      case Table::variances:
        if (w.size() < 4) return false;
        add_cells("variances|" + w[0] + "|" + w[2], w, 3, std::vector<Role>(3, {Kind::covariance, w[0], w[0]}), line);
        return true;
      case Table::covariances: {
        if (w.size() < 4) return false;
        const std::string pair = std::min(w[0], w[1]) + "," + std::max(w[0], w[1]);
        add_cells("covariances|" + pair + "|" + w[2], w, 3, std::vector<Role>(3, {Kind::covariance, w[0], w[1]}), line);
        return true;
      }
      case Table::totals:
        if (w.size() != 2) return false;
        add_cells("totals|" + w[0], w, 1, {{Kind::covariance, w[0], w[0]}}, line);
        return true;
      case Table::total_pairs: {
        if (w.size() != 3) return false;
        const std::string pair = std::min(w[0], w[1]) + "," + std::max(w[0], w[1]);
        add_cells("totals|" + pair, w, 2, {{Kind::covariance, w[0], w[1]}}, line);
        return true;
      }
      case Table::outlier_person:
        if (w.size() != 4 || !numeric(w[1])) return false;
        add_cells("person|" + person_ + "|" + w[0], w, 1,
                  {{Kind::location, w[0], ""}, {Kind::location, w[0], ""}, {Kind::effect, w[0], ""}}, line);
        return true;
      case Table::loci: {
        // locus, chromosome, map position (may be blank), trait, the allele and estimate of the most
        // negative and of the most positive effect, the p-value (and its range).
        const auto t = std::find_if(w.begin() + 1, w.end(), [&](const std::string& x) {
          return std::find(v_.traits.begin(), v_.traits.end(), x) != v_.traits.end();
        });
        if (t == w.end()) return false;
        const std::size_t at = static_cast<std::size_t>(t - w.begin());
        const Role effect{Kind::effect, *t, ""};
        add_cells("loci|" + w[0] + "|" + *t, w, at + 1, {Role{}, effect, Role{}, effect}, line);
        return true;
      }
      case Table::allele_groups: {
        // locus, trait, then an allele and its effect, or a group and its mean.
        if (w.size() != 4) return false;
        const bool group = line.find(w[2], line.find(w[1]) + w[1].size()) + 2 >= group_column_;
        add_cells("groups|" + w[0] + "|" + w[1] + "|" + w[2], w, 3,
                  {{group ? Kind::location : Kind::effect, w[1], "", group}}, line);
        return true;
      }
      case Table::predictors: {
        // One row per predictor: its name (16 characters, may hold a blank), chromosome, position
        // (none for a predictor that is not a SNP), p-value, its -log10, effect, standard error,
        // then the allele columns; with several traits the effects stand on a line of each trait.
        if (w.size() == 3 && std::find(v_.traits.begin(), v_.traits.end(), w[0]) != v_.traits.end()) {
          add_cells("predictors|" + predictor_ + "|" + w[0], w, 1,
                    {predictor_role(v_, w[0], predictor_, true), predictor_role(v_, w[0], predictor_, false)}, line);
          return true;
        }
        if (line.size() < 18) return false;
        predictor_ = words(line.substr(1, 16)).empty() ? "" : joined(words(line.substr(1, 16)), 0, 9);
        const std::vector<std::string> rest = words(line.substr(17));
        const std::size_t effect_at = rest.empty() || rest[0] == "-" ? 3 : 4;
        std::vector<Role> roles(rest.size());
        if (effect_at + 1 < rest.size() && (numeric(rest[effect_at]) || rest[effect_at] == "-")) {
          roles[effect_at] = predictor_role(v_, trait(), predictor_, true);
          roles[effect_at + 1] = predictor_role(v_, trait(), predictor_, false);
        }
        add_cells("predictors|" + predictor_, rest, 0, roles, line);
        return true;
      }
      case Table::pairs: {
        // the two predictors, the p-value of their interaction, its estimate, the intercept and
        // the two slopes. A covariate's effects are in the trait's units over the covariate's; a
        // covariate moved by c moves the intercept and the other predictor's slope by c times the
        // interaction, which the printed interaction does not give to their digits.
        if (w.size() != 7) return false;
        Role slopes[2] = {predictor_role(v_, trait(), w[0], true), predictor_role(v_, trait(), w[1], true)};
        Role interaction{Kind::effect, trait(), ""};
        Role intercept{Kind::location, trait(), ""};
        for (int k = 0; k < 2; ++k)
          if (slopes[k].kind == Kind::covariate_effect) {
            interaction = slopes[k];
            intercept.intercept = true;
            slopes[1 - k].intercept = true;
          }
        add_cells("pairs|" + w[0] + "|" + w[1], w, 2, {Role{}, interaction, intercept, slopes[0], slopes[1]}, line);
        return true;
      }
      case Table::refits:
        if (w.size() != 4) return false;
        add_cells("refits|" + w[0], w, 1, {{Kind::loglikelihood, "", ""}}, line);
        return true;
      case Table::none:
        break;
    }
    return false;
  }

  // Any other line: its words are its key (with the numbers left out), its numbers do not move
  // with the data but for a log-likelihood or Akaike's criterion, the first number after either
  // name.
  void plain_line(const std::string& line, const std::vector<std::string>& w) {
    std::string key;
    for (const std::string& x : w) key += numeric(x) ? " #" : " " + x;
    if (w.size() >= 2 && w[0] == "PEDIGREE" && w[1] == "PERSON") return;
    // The row of a person listed as a possible outlier names the person of the lines that follow.
    if (w.size() == 4 && numeric(w[2]) && numeric(w[3])) person_ = w[0] + " " + w[1];
    // The lasso's tuning constants and penalty terms are in the trait's units.
    const bool tuning = line.find("TUNING CONSTANT") != std::string::npos || line.find("PENALTY TERM") != std::string::npos;
    Kind pending = tuning ? Kind::effect : Kind::same;
    std::size_t number = 0;
    for (const std::string& x : w) {
      if (!numeric(x)) {
        if (x.find("LOG-LIKELIHOOD") != std::string::npos) pending = Kind::loglikelihood;
        if (x == "AIC") pending = Kind::aic;
        continue;
      }
      add("line|" + key + "|" + std::to_string(number++), x, Role{pending, trait(), ""}, line);
      if (!tuning) pending = Kind::same;
    }
    if (number == 0) add("line|" + key, "", Role{}, line);
  }

  const Variables& v_;
  std::string file_;
  Reading& into_;
  Table table_ = Table::none;
  int rows_ = 0;
  std::size_t group_column_ = 0;  // where the heading of a table of allele effects and group means says GROUP
  std::string person_;     // the possible outlier whose trait lines follow
  std::string predictor_;  // the predictor whose trait lines follow
};

// Reads a comma-separated plot file: a heading line of column names, then one row per predictor.
void read_plot_file(const std::string& text, const Variables& v, Reading& into) {
  std::istringstream in(text);
  std::vector<std::string> columns;
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    for (std::string c; std::getline(s, c, ',');) out.push_back(joined(words(c), 0, 99));
    return out;
  };
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> c = cells(line);
    if (columns.empty()) {
      columns = c;
      continue;
    }
    for (std::size_t k = 1; k < c.size() && k < columns.size(); ++k) {
      Role role;
      if (columns[k] == "Effect_Size" || columns[k] == "Std_Error")
        role = predictor_role(v, v.traits.front(), c[0], columns[k] == "Effect_Size");
      into["plot|" + c[0] + "|" + columns[k]] = Item{c[k], role, line};
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The analyses and the ways of writing their data

struct Analysis {
  std::string name;
  std::string folder;               // the fixture folder under tests/data
  std::vector<std::string> files;   // copied from it
  std::string pedigree;             // the pedigree file the control file names
  std::string control;              // the control file: its files run.out, run.sum and run.csv
  Variables variables;
  std::map<std::string, int> columns;  // the pedigree file's field of each trait and covariate
  std::string snp_data;             // the binary SNP data file whose slots follow the persons
  std::string typed;                // "COLUMN VALUE" naming the persons typed at the SNPs
  std::vector<int> needed;          // the fields of the traits' predictors (a value counts when they are given)
  std::string missing;              // a text of a missing value besides "."
};

struct Change {
  std::string label;
  std::string variable;  // the trait or covariate changed
  std::string scale;     // its factor, as decimal text
  std::string shift;     // its offset, as decimal text
  bool swap = false;     // the first two TRAIT lines swapped
  bool reverse = false;  // the pedigrees in reverse order
  bool may_refuse = false;
};

Change times(const std::string& variable, const std::string& factor, bool may_refuse = false) {
  return {.label = variable + " times " + factor, .variable = variable, .scale = factor, .may_refuse = may_refuse};
}
Change plus(const std::string& variable, const std::string& offset) {
  return {.label = variable + " plus " + offset, .variable = variable, .shift = offset};
}
Change swapped() { return {.label = "TRAIT lines swapped", .swap = true}; }
Change reversed() { return {.label = "pedigrees reversed", .reverse = true}; }

// The scale and offset of a variable under a change.
double scale_of(const Change& c, const std::string& variable) {
  return c.variable == variable && !c.scale.empty() ? std::stod(c.scale) : 1.0;
}
double offset_of(const Change& c, const std::string& variable) {
  return c.variable == variable && !c.shift.empty() ? std::stod(c.shift) : 0.0;
}

// The run of an analysis in `dir`: its exit status, terminal text and what its files print.
struct RunReading {
  BinaryOutcome outcome;
  std::string output;
  Reading reading;
  int values = 0;  // the count of values the change moved (among the typed persons)
};

std::string swapped_trait_lines(const std::string& control) {
  std::istringstream in(control);
  std::vector<std::string> lines;
  std::vector<std::size_t> traits;
  static const std::regex trait_line(R"(^\s*TRAIT\s*=.*)", std::regex::icase);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, trait_line)) traits.push_back(lines.size());
    lines.push_back(line);
  }
  if (traits.size() >= 2) std::swap(lines[traits[0]], lines[traits[1]]);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

RunReading run_analysis(const Analysis& a, const Change* change, const fs::path& dir) {
  fs::create_directories(dir);
  for (const std::string& f : a.files) fs::copy_file(fs::path(PARLIX_TEST_DATA) / a.folder / f, dir / f);
  RunReading run;
  std::string control = a.control;
  if (change != nullptr) {
    std::string arguments;
    if (!change->variable.empty()) {
      const std::string column = std::to_string(a.columns.at(change->variable));
      if (!change->scale.empty()) arguments += " --scale " + column + " " + change->scale;
      if (!change->shift.empty()) arguments += " --shift " + column + " " + change->shift;
    }
    if (change->reverse) {
      arguments += " --reverse";
      if (!a.snp_data.empty()) arguments += " --bed " + a.snp_data + " changed.bed";
    }
    if (!a.typed.empty()) arguments += " --typed " + a.typed;
    if (!a.missing.empty()) arguments += " --missing " + a.missing;
    for (const int column : a.needed) arguments += " --needed " + std::to_string(column);
    const int status = run_in_folder(dir, "(/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                              "/../tools/transformed_study.py' " + a.pedigree + " changed.ped" +
                                              arguments + " && mv changed.ped " + a.pedigree +
                                              (change->reverse && !a.snp_data.empty() ? " && mv changed.bed " + a.snp_data : "") +
                                              ")");
    EXPECT_EQ(status, 0) << slurp(dir / "peers.log");
    std::istringstream log(slurp(dir / "peers.log"));
    for (std::string line; std::getline(log, line);) {
      const std::vector<std::string> w = words(line);
      if (w.size() == 3 && w[0] == "values") run.values = std::stoi(w[2]);
    }
    if (change->swap) control = swapped_trait_lines(control);
  }
  run.outcome = run_control(dir, "run.ctl", control);
  run.output = slurp(dir / "run.out");
  for (const char* file : {"run.out", "run.sum"})
    ReportReader(a.variables, file, run.reading).read(slurp(dir / file));
  read_plot_file(slurp(dir / "run.csv"), a.variables, run.reading);
  return run;
}

// Compares the changed run with the first, item by item; the differences, one line each.
std::vector<std::string> differences(const Analysis& a, const Change& c, const RunReading& first, const RunReading& changed) {
  std::vector<std::string> found;
  const bool shifted = !c.shift.empty();
  const bool covariate_shifted = shifted && a.variables.covariates.count(c.variable) != 0;
  double loglikelihood_shift = 0.0;
  for (const std::string& t : a.variables.traits) loglikelihood_shift -= changed.values * std::log(scale_of(c, t));
  for (const auto& [key, item] : first.reading) {
    const auto other = changed.reading.find(key);
    if (other == changed.reading.end()) {
      found.push_back("only the first run prints [" + item.line + "]");
      continue;
    }
    const std::optional<Printed> x = printed_number(item.text);
    const std::optional<Printed> y = printed_number(other->second.text);
    if (!x || !y) {
      if (item.text != other->second.text)
        found.push_back("[" + item.line + "] became [" + other->second.line + "]");
      continue;
    }
    const Role& r = item.role;
    if (r.intercept && covariate_shifted) continue;
    double factor = 1.0;
    double offset = 0.0;
    switch (r.kind) {
      case Kind::same:
        break;
      case Kind::location:
        factor = scale_of(c, r.trait);
        offset = offset_of(c, r.trait);
        break;
      case Kind::effect:
        factor = scale_of(c, r.trait);
        break;
      case Kind::covariate_effect:
        factor = scale_of(c, r.trait) / scale_of(c, r.other);
        break;
      case Kind::covariance:
        factor = scale_of(c, r.trait) * scale_of(c, r.other);
        break;
      case Kind::loglikelihood:
        offset = loglikelihood_shift;
        break;
      case Kind::aic:
        offset = -2.0 * loglikelihood_shift;
        break;
    }
    const double expected = factor * x->value + offset;
    // Values written from another origin lose the digits the offset pushes out of a double's
    // 16, to about 1e-8 of the trait's spread; every other change leaves only the rounding of the
    // arithmetic (a number that is 0 but for rounding shows it in the last digits of its units).
    const double size = std::fabs(factor * x->value) + std::fabs(offset) + factor;
    const double slack = (shifted ? 1e-7 : 1e-9) * size;
    std::ostringstream should;
    should << std::setprecision(8) << expected;
    if (std::fabs(y->value - expected) > y->half_step + factor * x->half_step + slack)
      found.push_back("[" + item.line + "] became [" + other->second.line + "]: " + item.text + " should read " +
                      should.str() + ", not " + other->second.text);
    else if (significant_digits(item.text) >= 2 && significant_digits(other->second.text) < 2 &&
             std::fabs(expected) > slack)
      found.push_back("[" + item.line + "] became [" + other->second.line + "]: " + other->second.text +
                      " shows fewer than two digits of " + should.str());
  }
  for (const auto& [key, item] : changed.reading)
    if (first.reading.count(key) == 0) found.push_back("only the changed run prints [" + item.line + "]");
  return found;
}

// ---------------------------------------------------------------------------------------------
// The table

const std::string run_files = "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\nVERBOSE = NO\n";

struct Row {
  Analysis analysis;
  std::vector<Change> changes;
};

// Option 29 on the covariate study of tests/data/frame_covariate (a covariate X ~ N(0, 1)) with the
// TRAIT lines `traits` of the traits `names`.
Analysis covariate_study(const std::string& name, const std::string& traits, const std::vector<std::string>& names) {
  return {.name = name,
          .folder = "frame_covariate",
          .files = {"s.def", "s.ped", "ped.snpdef", "ped.bed"},
          .pedigree = "s.ped",
          .control = "OPTION = 29\nMODEL = 1\nLOCUS_FILE = s.def\nPEDIGREE_FILE = s.ped\nSNP_DEF_FILE = ped.snpdef\n"
                     "SNP_DATA_FILE = ped.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n" + traits +
                     run_files,
          .variables = {names, {"X"}},
          .columns = {{"TRAIT", 8}, {"TRAIT2", 9}, {"X", 10}},
          .typed = "7 YES",
          .needed = {10}};
}

std::vector<Row> table() {
  const std::string ped_gwas = "LOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\n"
                               "SNP_DATA_FILE = ped_complete.bed\nSNPS_TYPED_FACTOR = TYPED\n"
                               "SNPS_TYPED_DESIGNATOR = YES\n";
  const std::vector<std::string> ped_gwas_files = {"ped.def", "ped.ped", "ped2.def", "ped2.ped", "ped.snpdef",
                                                   "ped_complete.bed"};
  const std::string option24 = "OPTION = 24\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                               "SNP_DEF_FILE = study.snpdef\nSNP_DATA_FILE = study.bed\n";
  const std::vector<std::string> option24_files = {"study.def", "study.ped", "study.snpdef", "study.bed"};
  return {
      {{.name = "option 24, ordinary regression",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 1\nTRAIT = BMI, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 0\n"
                              "DESIRED_PREDICTORS = 8\n" + run_files,
        .variables = {{"BMI"}, {"AGE"}},
        .columns = {{"BMI", 9}, {"AGE", 8}},
        .snp_data = "study.bed"},
       {times("BMI", "1E-6"), times("BMI", "1E+6"), times("BMI", "1E-9"), times("BMI", "1E+9"), plus("BMI", "1E+8"),
        times("AGE", "1E-6"), times("AGE", "1E+6"), times("AGE", "1E-200", true), plus("AGE", "1E+4"),
        plus("AGE", "1E+6"), plus("AGE", "1E+8"), reversed()}},
      {{.name = "option 24, logistic regression",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 2\nTRAIT = CASE, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 3\n" + run_files,
        .variables = {{"CASE"}, {"AGE"}},
        .columns = {{"AGE", 8}},
        .snp_data = "study.bed"},
       {times("AGE", "1E-6"), times("AGE", "1E+6"), times("AGE", "1E-200", true), plus("AGE", "1E+4"),
        plus("AGE", "1E+6"), plus("AGE", "1E+8"), reversed()}},
      {{.name = "option 24, ordinary regression, pairs of a covariate",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 1\nTRAIT = BMI, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 0\n"
                              "PAIRWISE_ANALYSIS = BASE-ALL\nBASE_PREDICTOR = AGE, SNP12\n" + run_files,
        .variables = {{"BMI"}, {"AGE"}},
        .columns = {{"BMI", 9}, {"AGE", 8}},
        .snp_data = "study.bed"},
       {plus("AGE", "1E+4"), plus("AGE", "1E+6"), plus("AGE", "1E+8")}},
      {{.name = "option 24, logistic regression, pairs of a covariate",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 2\nTRAIT = CASE, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 3\n"
                              "PAIRWISE_ANALYSIS = BASEBASE\nBASE_PREDICTOR = AGE, SNP12, SNP31, SEX, SNP01\n" +
                              run_files,
        .variables = {{"CASE"}, {"AGE"}},
        .columns = {{"AGE", 8}},
        .snp_data = "study.bed"},
       {plus("AGE", "1E+4"), plus("AGE", "1E+6"), plus("AGE", "1E+8")}},
      // The lasso keeps AGE (RETAINED_PREDICTOR), so that its products are candidates of the
      // lasso interaction analysis that follows.
      {{.name = "option 24, lasso and lasso interactions with a covariate",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 2\nTRAIT = CASE, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 3\n"
                              "RETAINED_PREDICTOR = AGE\nDESIRED_PREDICTORS(2) = 5\nLASSO_INTERACTION = TRUE\n"
                              "INTERACTION_LEVELS = 2\nDESIRED_PREDICTORS(3) = 6\n" + run_files,
        .variables = {{"CASE"}, {"AGE"}},
        .columns = {{"AGE", 8}},
        .snp_data = "study.bed"},
       {plus("AGE", "1E+4"), plus("AGE", "1E+6"), plus("AGE", "1E+8")}},
      {{.name = "option 24, ordinary lasso and lasso interactions with a covariate",
        .folder = "option24",
        .files = option24_files,
        .pedigree = "study.ped",
        .control = option24 + "MODEL = 1\nTRAIT = BMI, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 0\n"
                              "DESIRED_PREDICTORS(2) = 6\nLASSO_INTERACTION = TRUE\nINTERACTION_LEVELS = 2\n"
                              "DESIRED_PREDICTORS(3) = 6\n" + run_files,
        .variables = {{"BMI"}, {"AGE"}},
        .columns = {{"BMI", 9}, {"AGE", 8}},
        .snp_data = "study.bed"},
       {plus("AGE", "1E+4"), plus("AGE", "1E+6"), plus("AGE", "1E+8")}},
      {{.name = "option 29, score and likelihood-ratio tests",
        .folder = "ped_gwas",
        .files = ped_gwas_files,
        .pedigree = "ped.ped",
        .control = "OPTION = 29\nMODEL = 1\n" + ped_gwas + "LAST_INCLUDED_SNP = 150\nDESIRED_PREDICTORS = 4\n"
                   "TRAIT = TRAIT, GRAND, SEX\nABSENT = 1E+300\n" + run_files,
        .variables = {{"TRAIT"}, {}},
        .columns = {{"TRAIT", 8}},
        .snp_data = "ped_complete.bed",
        .typed = "7 YES"},
       {times("TRAIT", "1E-6"), times("TRAIT", "1E+6"), times("TRAIT", "1E-9"), times("TRAIT", "1E+9"),
        plus("TRAIT", "1E+8"), reversed(), times("TRAIT", "1E-100"), times("TRAIT", "1E+90")}},
      {{.name = "option 29, two traits",
        .folder = "ped_gwas",
        .files = ped_gwas_files,
        .pedigree = "ped2.ped",
        .control = "OPTION = 29\nMODEL = 1\n" + std::regex_replace(ped_gwas, std::regex("ped\\.(ped|def)"), "ped2.$1") +
                   "FIRST_INCLUDED_SNP = 280\nLAST_INCLUDED_SNP = 320\nDESIRED_PREDICTORS = 3\n"
                   "TRAIT = TRAIT, GRAND, SEX\nTRAIT = TRAIT2, GRAND, SEX\nABSENT = 1E+300\n" + run_files,
        .variables = {{"TRAIT", "TRAIT2"}, {}},
        .columns = {{"TRAIT", 8}, {"TRAIT2", 9}},
        .snp_data = "ped_complete.bed",
        .typed = "7 YES"},
       {times("TRAIT2", "1E-6"), times("TRAIT2", "1E+6"), swapped(), times("TRAIT2", "1E+90")}},
      {{.name = "option 24, lasso and pairwise interactions",
        .folder = "option24_pairwise",
        .files = {"study.def", "study.ped", "study.snpdef", "study.bed"},
        .pedigree = "study.ped",
        .control = "OPTION = 24\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                   "SNP_DEF_FILE = study.snpdef\nSNP_DATA_FILE = study.bed\nTRAIT = Y, GRAND, SEX\n"
                   "PAIRWISE_ANALYSIS = BASEBASE\nBASE_SET = LASSO, 4\n" + run_files,
        .variables = {{"Y"}, {}},
        .columns = {{"Y", 7}},
        .snp_data = "study.bed"},
       {times("Y", "1E-6"), times("Y", "1E+6"), plus("Y", "1E+8"), reversed()}},
      {{.name = "option 29, a trait on a covariate",
        .folder = "ped_gwas",
        .files = ped_gwas_files,
        .pedigree = "ped2.ped",
        .control = "OPTION = 29\nMODEL = 1\n" + std::regex_replace(ped_gwas, std::regex("ped\\.(ped|def)"), "ped2.$1") +
                   "LAST_INCLUDED_SNP = 60\nDESIRED_PREDICTORS = 3\nTRAIT = TRAIT, GRAND, SEX, TRAIT2\n" + run_files,
        .variables = {{"TRAIT"}, {"TRAIT2"}},
        .columns = {{"TRAIT", 8}, {"TRAIT2", 9}},
        .snp_data = "ped_complete.bed",
        .typed = "7 YES"},
       {times("TRAIT2", "1E-6"), times("TRAIT2", "1E+6")}},
      {covariate_study("option 29, a trait on a covariate from far origins", "TRAIT = TRAIT, GRAND, SEX, X\n",
                       {"TRAIT"}),
       {plus("X", "1E+4"), plus("X", "1E+6"), plus("X", "1E+8"), plus("TRAIT", "1E+8")}},
      {covariate_study("option 29, two traits on a covariate",
                       "TRAIT = TRAIT, GRAND, SEX, X\nTRAIT = TRAIT2, GRAND, SEX, X\n", {"TRAIT", "TRAIT2"}),
       {plus("TRAIT2", "1E+8"), plus("X", "1E+8")}},
      {{.name = "option 29, SNP-set kernel test",
        .folder = "ped_gwas_kernel",
        .files = {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"},
        .pedigree = "ped.ped",
        .control = "OPTION = 29\nMODEL = 2\nLOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\n"
                   "SNP_DATA_FILE = ped.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"
                   "TRAIT = TRAIT, GRAND, SEX\nIBS_KERNEL = 4\n" + run_files,
        .variables = {{"TRAIT"}, {}},
        .columns = {{"TRAIT", 9}},
        .typed = "7 YES"},
       // The missing genotypes are filled in by draws in person order: reversed pedigrees draw others.
       {times("TRAIT", "1E-6"), times("TRAIT", "1E+6"), plus("TRAIT", "1E+8")}},
      {{.name = "option 31, one trait",
        .folder = "polygenic",
        .files = {"polygenic.def", "polygenic.ped"},
        .pedigree = "polygenic.ped",
        .control = "OPTION = 31\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = polygenic.ped\n"
                   "TRAIT = Y1, GRAND, SEX\nABSENT = 1E+300\n" + run_files,
        .variables = {{"Y1"}, {}},
        .columns = {{"Y1", 8}}},
       // GRAND and SEX together at the origin 1E+11; values past 1E+20, which ABSENT admits, whose
       // variances print with three-digit exponents; a trait past what the range of doubles holds of its
       // variances is refused.
       {times("Y1", "1E-6"), times("Y1", "1E+6"), times("Y1", "1E-9"), times("Y1", "1E+9"), plus("Y1", "1E+8"),
        plus("Y1", "1E+11"), reversed(), times("Y1", "1E-100"), times("Y1", "1E+60"), times("Y1", "1E+80"),
        times("Y1", "1E+85"), times("Y1", "1E+90"), times("Y1", "1E-160", true), times("Y1", "1E+160", true)}},
      {{.name = "option 31, a trait on a covariate",
        .folder = "polygenic",
        .files = {"polygenic.def", "polygenic.ped"},
        .pedigree = "polygenic.ped",
        .control = "OPTION = 31\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = polygenic.ped\n"
                   "TRAIT = Y1, GRAND, SEX, Y3\nABSENT = 1E+300\n" + run_files,
        .variables = {{"Y1"}, {"Y3"}},
        .columns = {{"Y1", 8}, {"Y3", 10}},
        .needed = {10}},
       {times("Y3", "1E-6"), times("Y3", "1E+6"), times("Y1", "1E-6"), times("Y3", "1E-200"),
        plus("Y3", "1E+4"), plus("Y3", "1E+6"), plus("Y3", "1E+8"), plus("Y1", "1E+8"), times("Y3", "1E+120"),
        times("Y3", "1E+160"), times("Y3", "1E+290", true)}},
      {{.name = "option 31, near copies",
        .folder = "near_copies",
        .files = {"two_units.def", "noise4.ped"},
        .pedigree = "noise4.ped",
        .control = "OPTION = 31\nLOCUS_FILE = two_units.def\nPEDIGREE_FILE = noise4.ped\n"
                   "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"
                   "TRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n" + run_files,
        .variables = {{"Y1", "Y2"}, {}},
        .columns = {{"Y1", 10}, {"Y2", 11}}},
       {times("Y2", "1E-6"), times("Y1", "1E+6"), plus("Y2", "1E+4"), swapped()}},
      {{.name = "option 31, two traits",
        .folder = "polygenic",
        .files = {"polygenic.def", "polygenic.ped"},
        .pedigree = "polygenic.ped",
        .control = "OPTION = 31\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = polygenic.ped\n"
                   "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\nABSENT = 1E+300\n" + run_files,
        .variables = {{"Y1", "Y2"}, {}},
        .columns = {{"Y1", 8}, {"Y2", 9}}},
       {times("Y2", "1E-6"), times("Y2", "1E+6"), plus("Y1", "1E+8"), swapped(), reversed(), times("Y2", "1E+90"),
        times("Y1", "1E-100")}},
      {{.name = "option 20 model 1",
        .folder = "qtl_scan",
        .files = {"qtl.def", "qtl.ped", "qtl.aef", "qtl.key"},
        .pedigree = "qtl.ped",
        .control = "OPTION = 20\nMODEL = 1\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\n"
                   "ALLELE_COUNT_FILE = qtl.aef\nTRAIT = Y1, GRAND, SEX\n" + run_files,
        .variables = {{"Y1"}, {}},
        .columns = {{"Y1", 40}}},
       {times("Y1", "1E-6"), times("Y1", "1E+6"), plus("Y1", "1E+8"), reversed(), times("Y1", "1E-100")}},
      {{.name = "option 20 model 1, a trait on a covariate",
        .folder = "qtl_scan",
        .files = {"qtl.def", "qtl.ped", "qtl.aef", "qtl.key"},
        .pedigree = "qtl.ped",
        .control = "OPTION = 20\nMODEL = 1\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\n"
                   "ALLELE_COUNT_FILE = qtl.aef\nTRAIT = Y1, GRAND, SEX, Y2\n" + run_files,
        .variables = {{"Y1"}, {"Y2"}},
        .columns = {{"Y1", 40}, {"Y2", 41}},
        .needed = {41}},
       {plus("Y2", "1E+4"), plus("Y2", "1E+6"), plus("Y2", "1E+8")}},
      {{.name = "option 20 model 2",
        .folder = "qtl_scan",
        .files = {"qtl.def", "qtl.ped", "qtl.aef", "qtl.key"},
        .pedigree = "qtl.ped",
        .control = "OPTION = 20\nMODEL = 2\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\n"
                   "ALLELE_COUNT_FILE = qtl.aef\nGROUP_FACTOR = HOUSE\nSAMPLES = 100\nTRAIT = Y1\n" + run_files,
        .variables = {{"Y1"}, {}},
        .columns = {{"Y1", 40}}},
       // The permutations are drawn in person order: reversed pedigrees draw others.
       {times("Y1", "1E-6"), times("Y1", "1E+6"), plus("Y1", "1E+8"), times("Y1", "1E-200", true)}},
      {{.name = "option 20 model 3",
        .folder = "strain_score",
        .files = {"two_traits.def", "two_traits.ped"},
        .pedigree = "two_traits.ped",
        .control = "OPTION = 20\nMODEL = 3\nLOCUS_FILE = two_traits.def\nPEDIGREE_FILE = two_traits.ped\n"
                   "POPULATION_FACTOR = STRAIN\nCOVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n"
                   "TRAIT = Y1, GRAND, STRAIN\nTRAIT = Y2, GRAND, STRAIN\nABSENT = 1E+300\n" + run_files,
        .variables = {{"Y1", "Y2"}, {}},
        .columns = {{"Y1", 9}, {"Y2", 10}}},
       {times("Y1", "1E-6"), times("Y2", "1E+6"), plus("Y1", "1E+8"), swapped(), reversed(), times("Y2", "1E+90")}},
      {{.name = "option 20 model 3, a trait on a covariate",
        .folder = "strain_score",
        .files = {"covariates.def", "covariates.ped"},
        .pedigree = "covariates.ped",
        .control = "OPTION = 20\nMODEL = 3\nLOCUS_FILE = covariates.def\nPEDIGREE_FILE = covariates.ped\n"
                   "POPULATION_FACTOR = STRAIN\nCOVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND, X, STRAIN\n" +
                   run_files,
        .variables = {{"Y"}, {"X"}},
        .columns = {{"Y", 13}, {"X", 9}},
        .needed = {9}},
       {plus("X", "1E+4"), plus("X", "1E+6"), plus("X", "1E+8"), plus("Y", "1E+8")}},
      {{.name = "option 30 with the built-in genetic model",
        .folder = "maternal_fetal",
        .files = {"linked_families.def", "linked_families.ped", "linked_families.map"},
        .pedigree = "linked_families.ped",
        .control = "OPTION = 30\nLOCUS_FILE = linked_families.def\nPEDIGREE_FILE = linked_families.ped\n"
                   "MAP_FILE = linked_families.map\n" + run_files,
        .variables = {{"STATUS"}, {}}},
       {reversed()}},
      {{.name = "option 8 model 2",
        .folder = "npl",
        .files = {"study.def", "study.ped", "study.map"},
        .pedigree = "study.ped",
        .control = "OPTION = 8\nMODEL = 2\nREPETITIONS = 0\nKONG_AND_COX = YES\nTRAIT = TRAIT\n"
                   "TRANSFORM = STANDARDIZE, TRAIT\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                   "PEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\nMAP_FILE = study.map\n"
                   "POINTS_PER_INTERVAL = 1\nAFFECTED_LOCUS_OR_FACTOR = AFF\n" + run_files,
        .variables = {{"TRAIT"}, {}},
        .columns = {{"TRAIT", 27}},
        .missing = "0"},
       // The p-values are drawn in pedigree order: reversed pedigrees draw others.
       {times("TRAIT", "1E-6"), times("TRAIT", "1E+6"), plus("TRAIT", "1E+8"), times("TRAIT", "1E-200"),
        times("TRAIT", "1E+19")}},
  };
}

// A row is named by its analysis in the test's messages.
void PrintTo(const Row& row, std::ostream* out) { *out << row.analysis.name; }

class TransformationTable : public ::testing::TestWithParam<Row> {};

TEST_P(TransformationTable, EveryResultIsTheSameHoweverTheDataAreWritten) {
  const Analysis& analysis = GetParam().analysis;
  const fs::path dir = test_folder();
  std::ostringstream summary;
  const RunReading first = run_analysis(analysis, nullptr, dir / "first");
  ASSERT_EQ(first.outcome.status, 0) << first.outcome.terminal << first.output;
  int case_number = 0;
  for (const Change& change : GetParam().changes) {
    SCOPED_TRACE(analysis.name + ", " + change.label);
    const RunReading changed = run_analysis(analysis, &change, dir / std::to_string(++case_number));
    summary << analysis.name << ", " << change.label << ": ";
    if (change.may_refuse && changed.outcome.status == 1) {
      EXPECT_NE(changed.output.find(upper(change.variable)), std::string::npos) << changed.output;
      summary << "refused\n";
      continue;
    }
    if (changed.outcome.status != 0) {
      ADD_FAILURE() << "the run stopped:\n" << changed.outcome.terminal;
      summary << "stopped\n";
      continue;
    }
    const std::vector<std::string> found = differences(analysis, change, first, changed);
    std::string shown;
    for (std::size_t k = 0; k < found.size() && k < 12; ++k) shown += "  " + found[k] + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " differences:\n" << shown;
    summary << first.reading.size() << " items, " << found.size() << " differences\n";
  }
  std::cout << summary.str();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Analyses, TransformationTable, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char c : info.param.analysis.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
