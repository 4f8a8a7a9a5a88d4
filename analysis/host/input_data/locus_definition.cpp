/*
 * Reads the locus definition file in two stages and turns it into the locus, factor and variable
 * records of sd. Parser follows the lines as a small state machine and keeps them as plain
 * declarations with their line numbers; Builder then checks names, frequencies, genotypes and
 * bounds and fills sd. Builder indexes by the announced counts, so it may run only on a Definition
 * that was parsed without errors. Both stages collect their faults in one FileFaults object, so
 * several can be reported together. The counts in cfg are set after both stages pass, and the echo
 * relies on them.
 */
#include "host/input_data/locus_definition.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/file_utilities.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/gcc_false_positives.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/variable_bounds.h"
#include "host/input_data/control_parse.h"
#include "host/input_data/token_lines.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// ---- The file as written: records with their lines, before any name is decoded ----

struct TextLine {
  int32_t line = 0;
  std::string text;
};

// The values after the name are kept as written, however many there are. How many are right
// depends on the number of populations, which comes from a factor further down the file, so
// Builder judges them.
struct AlleleDecl {
  int32_t line = 0;
  std::string name;
  std::vector<ld::Value> frequencies;
};

// announced is the number of genotype lines promised by the phenotype line; the record is complete
// when genotypes has grown to that size.
struct PhenotypeDecl {
  int32_t line = 0;
  std::string name;
  int32_t announced = 0;
  std::vector<TextLine> genotypes;
};

// alleles and phenotypes are the counts announced on the locus line. The two line vectors fill up
// to them while the file is read, and a difference at the end of the record is reported as a
// fault.
struct LocusDecl {
  int32_t line = 0;
  std::string name;
  std::string chromosome;
  int32_t alleles = 0;
  int32_t phenotypes = 0;
  // 0 stands for no position: POS=- and an empty POS= leave it so, and the echo prints a position
  // only when it is above 0.
  int32_t position = 0;
  std::string type;  // TYPE= when given
  std::string group;
  int32_t suppressed = 0;
  std::vector<AlleleDecl> allele_lines;
  std::vector<PhenotypeDecl> phenotype_lines;
};

// categories may be 0: no category lines follow then, and the categories come from the data.
struct FactorDecl {
  int32_t line = 0;
  std::string name;
  int32_t categories = 0;
  std::vector<TextLine> category_lines;
};

// The bounds stay text at this stage; Builder::bound converts them and reports those that cannot
// be read.
struct VariableDecl {
  int32_t line = 0;
  std::string name;
  std::string lower;
  std::string upper;
  int32_t suppressed = 0;
};

// The order of the vectors matters: loci and then factors become the entries of sd.locus in this
// order, and a population factor given by number is found by the same count.
struct Definition {
  std::vector<LocusDecl> loci;
  std::vector<FactorDecl> factors;
  std::vector<VariableDecl> variables;
  // Tells a file with an empty [VARIABLES] section, which sets cfg.variables to 0, from a file
  // without the section, which leaves cfg.variables as it was.
  bool has_variables = false;
};

std::string count_text(std::size_t n) { return msg::int_text(static_cast<int64_t>(n)); }

// The numbers of frequencies an allele line may give with `populations` populations: none, one
// for every population, or one per population.
std::string expected_counts(int32_t populations) {
  // With 3 populations the text is "0, 1 OR 3"; with one population the last two cases fall
  // together and it is "0 OR 1".
  return populations == 1 ? std::string("0 OR 1") : "0, 1 OR " + msg::int_text(populations);
}

// A value left out and the configured missing code mean the same thing: the frequency is unknown.
bool is_missing_code(const ld::Value& v) { return v.null || text_equal(v.text, cfg.missing_quantitative_value.view()); }

// Missing codes count as frequencies, because an allele line may hold them; looks_like_locus
// relies on this to keep such a line with its locus.
bool is_frequency(const ld::Value& v) {
  if (is_missing_code(v)) return true;
  int32_t error = 0;
  double x = 0.0;
  tools::convert_string_to_real(error, std::string_view{}, v.text, x);
  return error == 0 && x >= 0.0 && x <= 1.0;
}

// Use n only when the result is true. A null value leaves it untouched, while a negative number is
// converted and then refused.
bool non_negative_integer(const ld::Value& v, int32_t& n) {
  if (v.null) return false;
  int32_t error = 0;
  tools::convert_string_to_integer(error, std::string_view{}, v.text, n);
  return error == 0 && n >= 0;
}

// A "=" anywhere in the value makes it an option, so callers leave out the first value of the
// line, the name, which may hold one.
bool is_flag_or_option(const ld::Value& v) {
  return !v.null && (v.text.find('=') != std::string::npos || is_word(v.text, "SUPPRESSED"));
}

// The positional values of a locus line (its KEY=VALUE tokens and flags left out).
std::vector<ld::Value> positional(const TokenLine& line) {
  std::vector<ld::Value> out;
  for (std::size_t k = 0; k < line.size(); ++k)
    if (k == 0 || !is_flag_or_option(line.values[k])) out.push_back(line.values[k]);
  return out;
}

// The shape of a locus line: an option token, or three or four values ending in two counts.
bool shaped_like_locus(const TokenLine& line) {
  for (std::size_t k = 1; k < line.size(); ++k)
    if (is_flag_or_option(line.values[k])) return true;
  // The last two values must be the counts of alleles and phenotypes. Three values are a locus
  // without a chromosome, such as D1 2 0; four include it, such as D1 7 2 0.
  const std::size_t n = line.size();
  int32_t count = 0;
  return n >= 3 && n <= 4 && non_negative_integer(line.values[n - 2], count) &&
         non_negative_integer(line.values[n - 1], count);
}

// Whether a line met where an allele line was expected starts the next locus instead: it has
// the shape of a locus line and holds a value that no frequency can be (or an option token).
bool looks_like_locus(const TokenLine& line) {
  if (!shaped_like_locus(line)) return false;
  // For example, D2 7 2 0 starts a locus because 7 is outside 0 to 1, while A 0 1 has the same
  // shape but stays an allele line, as 0 and 1 are both possible frequencies. A line that fits
  // both readings is taken as an allele line.
  for (std::size_t k = 1; k < line.size(); ++k)
    if (is_flag_or_option(line.values[k]) || !is_frequency(line.values[k])) return true;
  return false;
}

// ---- First stage: the records of the file ----

class Parser {
 public:
  Parser(FileFaults& faults, Definition& d) : faults_(faults), d_(d) {}

  // Returns false when the file could not be followed to its end.
  bool parse(TokenReader& in) {
    TokenLine line;
    while (in.next(line)) {
      // Markers are tested before anything else, so they end even a record that still expects
      // lines. A line whose first value begins with "[" can therefore never be an allele, genotype
      // or category line.
      if (is_marker(line)) {
        close_pending();
        if (!section_marker(line)) return false;
        continue;
      }
      // When continue_record returns false it has already reported the short record and reset
      // expect_, and the same line goes on to record() as the start of the next one.
      if (expect_ != Expect::Record && continue_record(line)) {
        // The line was taken, but its count could not be read, so the lines below it cannot be
        // assigned to a record.
        if (fatal_) return false;
        continue;
      }
      if (!record(line)) return false;
    }
    // A line that could not be read hides the lines the pending record expected.
    if (in.ended_by_fault()) return false;
    // The end of the file closes the last record as a marker would. The result is true even when
    // faults were reported, so the caller must look at the error count as well.
    close_pending();
    return true;
  }

 private:
  enum class Section { Loci, Factors, Variables };
  enum class Expect { Record, Alleles, Phenotypes, Genotypes, Categories };

  static bool is_marker(const TokenLine& line) {
    return !line.values[0].null && !line.values[0].text.empty() && line.values[0].text[0] == '[';
  }

  bool section_marker(const TokenLine& line) {
    // The comparison ignores case, while the message below quotes the marker as it was written.
    const std::string word = upper_case(line.text(0));
    if (line.size() > 1) faults_.error(line.number, "A SECTION MARKER MUST STAND ALONE ON ITS LINE.");
    if (word == "[FACTORS]") {
      if (factors_seen_) faults_.error(line.number, "[FACTORS] APPEARS A SECOND TIME.");
      // A section that is repeated or out of order is an error but does not stop the parse: the
      // section still changes, so the lines below are read by the right rules and their own faults
      // are found too.
      if (variables_seen_) faults_.error(line.number, "[FACTORS] MUST COME BEFORE [VARIABLES].");
      factors_seen_ = true;
      section_ = Section::Factors;
      return true;
    }
    if (word == "[VARIABLES]") {
      if (variables_seen_) faults_.error(line.number, "[VARIABLES] APPEARS A SECOND TIME.");
      variables_seen_ = true;
      d_.has_variables = true;
      section_ = Section::Variables;
      return true;
    }
    // Without a known section there is no rule for reading the lines that follow, so the parse
    // ends here.
    faults_.error(line.number, "THE SECTION MARKER " + line.text(0) + " IS NOT RECOGNIZED.");
    return false;
  }

  // A line while the current record still expects lines: true when the record took it, false
  // when the record is short and the line begins the next record (reported here).
  bool continue_record(const TokenLine& line) {
    switch (expect_) {
      case Expect::Alleles: {
        // Leaving the switch means the line belongs to the next record: close_pending below
        // reports the missing lines and the caller reads the line again as a new record.
        if (looks_like_locus(line)) break;
        LocusDecl& l = d_.loci.back();
        AlleleDecl a;
        a.line = line.number;
        // An empty name is accepted here; Builder reports it on this line once the whole file has
        // been followed.
        a.name = line.values[0].null ? std::string() : line.text(0);
        a.frequencies.assign(line.values.begin() + 1, line.values.end());
        l.allele_lines.push_back(std::move(a));
        // Equality is enough as the test, since lines are added one at a time and this state is
        // entered only with a count above 0.
        if (static_cast<int32_t>(l.allele_lines.size()) == l.alleles) after_alleles(l);
        return true;
      }
      case Expect::Phenotypes: {
        // A locus line has at least three values and a phenotype line two, so the number of values
        // alone tells them apart.
        if (line.size() >= 3) break;
        LocusDecl& l = d_.loci.back();
        // The line is reported and dropped without counting as a phenotype, so the locus still
        // waits for its full number.
        if (line.size() == 1) {
          faults_.error(line.number, "A PHENOTYPE LINE NEEDS A NAME AND THE NUMBER OF ITS GENOTYPE LINES.");
          return true;
        }
        PhenotypeDecl p;
        p.line = line.number;
        p.name = line.values[0].null ? std::string() : line.text(0);
        if (!non_negative_integer(line.values[1], p.announced) || p.announced < 1) {
          faults_.error(line.number, "THE NUMBER OF GENOTYPE LINES OF PHENOTYPE " + p.name + " OF LOCUS " + l.name +
                                         " MUST BE AN INTEGER OF AT LEAST 1.");
          // Without the count there is no telling where the genotype lines of this phenotype end,
          // so parse() stops instead of reporting every later line as wrong.
          fatal_ = true;
          return true;
        }
        l.phenotype_lines.push_back(std::move(p));
        expect_ = Expect::Genotypes;
        return true;
      }
      case Expect::Genotypes: {
        // A genotype is a single value. Two or more values begin the next phenotype or locus, so
        // the current phenotype is short.
        if (line.size() != 1) break;
        LocusDecl& l = d_.loci.back();
        PhenotypeDecl& p = l.phenotype_lines.back();
        p.genotypes.push_back({line.number, line.values[0].null ? std::string() : line.text(0)});
        // The last genotype line completes the phenotype, and with the last phenotype also the
        // locus. With 2 phenotypes announced, the first one leads back to Phenotypes and the
        // second to Record.
        if (static_cast<int32_t>(p.genotypes.size()) == p.announced)
          expect_ =
              static_cast<int32_t>(l.phenotype_lines.size()) == l.phenotypes ? Expect::Record : Expect::Phenotypes;
        return true;
      }
      case Expect::Categories: {
        // Whatever its number of values, a line counts as a category and only its first value is
        // kept. A category list is thus cut short only by a marker or the end of the file.
        FactorDecl& f = d_.factors.back();
        f.category_lines.push_back({line.number, line.values[0].null ? std::string() : line.text(0)});
        if (static_cast<int32_t>(f.category_lines.size()) == f.categories) expect_ = Expect::Record;
        return true;
      }
      case Expect::Record:
        return false;
    }
    close_pending();
    return false;
  }

  // Also called directly for a locus without alleles, which skips the Alleles state.
  void after_alleles(const LocusDecl& l) { expect_ = l.phenotypes > 0 ? Expect::Phenotypes : Expect::Record; }

  // Reports the record left short by a marker, the next record or the end of the file, on the
  // line that announced the missing lines.
  void close_pending() {
    // The record concerned is the last one in its vector, because a new record is added only after
    // the pending one is complete or closed.
    switch (expect_) {
      case Expect::Alleles: {
        const LocusDecl& l = d_.loci.back();
        faults_.error(l.line, "LOCUS " + l.name + " ANNOUNCES " + count_text(l.alleles) + " ALLELES BUT ONLY " +
                                  count_text(l.allele_lines.size()) + " ALLELE LINES FOLLOW.");
        break;
      }
      case Expect::Phenotypes: {
        const LocusDecl& l = d_.loci.back();
        faults_.error(l.line, "LOCUS " + l.name + " ANNOUNCES " + count_text(l.phenotypes) + " PHENOTYPES BUT ONLY " +
                                  count_text(l.phenotype_lines.size()) + " PHENOTYPE LINES FOLLOW.");
        break;
      }
      case Expect::Genotypes: {
        const LocusDecl& l = d_.loci.back();
        const PhenotypeDecl& p = l.phenotype_lines.back();
        // Only the innermost shortage is reported: a phenotype lacking genotype lines hides the
        // phenotypes that its locus may still lack.
        faults_.error(p.line, "PHENOTYPE " + p.name + " OF LOCUS " + l.name + " ANNOUNCES " + count_text(p.announced) +
                                  " GENOTYPES BUT ONLY " + count_text(p.genotypes.size()) + " GENOTYPE LINES FOLLOW.");
        break;
      }
      case Expect::Categories: {
        const FactorDecl& f = d_.factors.back();
        faults_.error(f.line, "FACTOR " + f.name + " ANNOUNCES " + count_text(f.categories) + " CATEGORIES BUT ONLY " +
                                  count_text(f.category_lines.size()) + " CATEGORY LINES FOLLOW.");
        break;
      }
      case Expect::Record:
        break;
    }
    // The reset keeps a second call from reporting the same record again and makes the next line a
    // new record.
    expect_ = Expect::Record;
  }

  // False stops the parse. It is returned for locus and factor lines whose counts are unknown, as
  // the lines below could not be assigned; a variable line announces no further lines, so a bad
  // one is reported and reading goes on.
  bool record(const TokenLine& line) {
    switch (section_) {
      case Section::Loci:
        return locus_line(line);
      case Section::Factors:
        return factor_line(line);
      case Section::Variables:
        variable_line(line);
        return true;
    }
    return true;
  }

  bool locus_line(const TokenLine& line) {
    const std::vector<ld::Value> pos = positional(line);
    int32_t n = 0;
    // Three values: name, alleles, phenotypes of a locus whose chromosome is blank.
    const bool without_chromosome = pos.size() == 3 && non_negative_integer(pos[1], n);
    // Three values pass only if the second is a count, so D1 2 0 is a locus with 2 alleles, while
    // D1 X 2 is refused because X would be read as the number of alleles.
    if ((pos.size() != 4 && !without_chromosome) || pos[0].null) {
      faults_.error(line.number,
                    "A LOCUS LINE NEEDS A NAME, A CHROMOSOME, THE NUMBER OF ALLELES AND THE NUMBER OF PHENOTYPES.");
      return false;
    }
    LocusDecl l;
    l.line = line.number;
    l.name = pos[0].text;
    // Index of the allele count among the positional values; the phenotype count follows it.
    const std::size_t first_count = without_chromosome ? 1 : 2;
    if (!without_chromosome) l.chromosome = pos[1].text;
    if (!non_negative_integer(pos[first_count], l.alleles)) {
      faults_.error(line.number, "THE NUMBER OF ALLELES OF LOCUS " + l.name + " CANNOT BE READ.");
      return false;
    }
    if (!non_negative_integer(pos[first_count + 1], l.phenotypes)) {
      faults_.error(line.number, "THE NUMBER OF PHENOTYPES OF LOCUS " + l.name + " CANNOT BE READ.");
      return false;
    }
    // The options may stand anywhere after the name, before or after the counts, because
    // positional() has already left them out.
    for (std::size_t k = 1; k < line.size(); ++k) {
      const ld::Value& v = line.values[k];
      if (!is_flag_or_option(v)) continue;
      std::string key, value;
      if (is_word(v.text, "SUPPRESSED")) {
        l.suppressed = 1;
        continue;
      }
      option_token(v.text, key, value);
      if (key == "POS") {
        int32_t p = 0;
        // A dash or nothing after POS= means no position and leaves 0 without a message.
        if (value != "-" && !value.empty() && !non_negative_integer({false, value}, p))
          faults_.error(line.number, "THE POSITION " + value + " OF LOCUS " + l.name + " CANNOT BE READ.");
        l.position = p;
      } else if (key == "TYPE") {
        l.type = upper_case(value);
        if (l.type != "A" && l.type != "X" && l.type != "Z")
          faults_.error(line.number, "TYPE= MUST BE A, X OR Z, NOT " + value + ".");
      } else if (key == "GROUP") {
        l.group = value;
      } else {
        faults_.error(line.number, "THE ENTRY " + v.text + " OF LOCUS " + l.name + " IS NOT RECOGNIZED.");
      }
    }
    // The locus is stored all the same, and its phenotype lines are still read in order, so this
    // one fault does not cause a message for each line below.
    if (l.alleles == 0 && l.phenotypes > 0)
      faults_.error(line.number, "LOCUS " + l.name + " HAS NO ALLELES, SO IT CANNOT DECLARE PHENOTYPES.");
    d_.loci.push_back(std::move(l));
    // l has been moved from, so the stored record is used from here on.
    const LocusDecl& added = d_.loci.back();
    if (added.alleles > 0)
      expect_ = Expect::Alleles;
    else
      after_alleles(added);
    return true;
  }

  bool factor_line(const TokenLine& line) {
    // Tested before the general form, so that a locus in the wrong section gets a message naming
    // that cause rather than one about a bad factor line.
    if (shaped_like_locus(line)) {
      faults_.error(line.number, "A LOCUS CANNOT FOLLOW [FACTORS].");
      return false;
    }
    FactorDecl f;
    f.line = line.number;
    if (line.size() != 2 || line.values[0].null) {
      faults_.error(line.number, "A FACTOR LINE NEEDS A NAME AND THE NUMBER OF CATEGORIES.");
      return false;
    }
    f.name = line.text(0);
    if (!non_negative_integer(line.values[1], f.categories)) {
      faults_.error(line.number, "THE NUMBER OF CATEGORIES OF FACTOR " + f.name + " CANNOT BE READ.");
      return false;
    }
    d_.factors.push_back(std::move(f));
    // With 0 categories no lines are expected, and the next line is a new factor.
    if (d_.factors.back().categories > 0) expect_ = Expect::Categories;
    return true;
  }

  void variable_line(const TokenLine& line) {
    VariableDecl v;
    v.line = line.number;
    std::vector<std::string> bounds;
    // SUPPRESSED may stand anywhere after the name and takes no bound position. A null value does
    // keep its place: a null followed by 10 leaves the lower bound empty and sets the upper one to
    // 10.
    for (std::size_t k = 1; k < line.size(); ++k) {
      const ld::Value& x = line.values[k];
      if (!x.null && is_word(x.text, "SUPPRESSED"))
        v.suppressed = 1;
      else
        bounds.push_back(x.null ? std::string() : x.text);
    }
    if (line.values[0].null || bounds.size() > 2) {
      faults_.error(line.number, "A VARIABLE LINE HOLDS A NAME, AT MOST TWO BOUNDS AND THE WORD SUPPRESSED.");
      return;
    }
    v.name = line.text(0);
    if (!bounds.empty()) v.lower = bounds[0];
    if (bounds.size() > 1) v.upper = bounds[1];
    d_.variables.push_back(std::move(v));
  }

  // Both are references to the caller's objects, which must outlive the parser. Definition is
  // filled as lines are read and may be incomplete when parse() returns false.
  FileFaults& faults_;
  Definition& d_;
  // A file begins with its loci, which need no marker of their own.
  Section section_ = Section::Loci;
  // What the next line must be. Any value but Record means that the last locus or factor in d_
  // still lacks lines.
  Expect expect_ = Expect::Record;
  bool factors_seen_ = false;
  bool variables_seen_ = false;
  // Set by continue_record when it has taken a line but the file cannot be followed beyond it.
  bool fatal_ = false;
};

// ---- Second stage: the records of sd ----

// The most populations: an allele line gives a name and one frequency per population.
constexpr int32_t kMaxPopulations = static_cast<int32_t>(TokenReader::max_line_values) - 1;

// Turns the declarations into sd records. Arrays in sd count from 1 and the declaration vectors
// from 0, hence the "- 1" in the index expressions. Faults do not stop the work on a record, so
// more of them are found in one run; the caller discards the result if there were errors.
class Builder {
 public:
  Builder(FileFaults& faults, const Definition& d) : faults_(faults), d_(d) {}

  void build() {
    // Must be set before population_factor(), which cuts names to the width that csv_ selects.
    csv_ = cfg.list_directed_read(1) != 0;
    const FactorDecl* population = population_factor();
    // Without its factor the frequency lines would be judged against one population, line by
    // line; the one cause is the keyword.
    if (population == nullptr && (!cfg.population_factor.is_blank() || cfg.population_factor_number > 0)) {
      faults_.error(cfg.population_factor.is_blank()
                        ? "THE POPULATION_FACTOR_NUMBER " + msg::int_text(cfg.population_factor_number) +
                              " NAMES NO FACTOR OF THE FILE."
                        : "THE POPULATION_FACTOR " + std::string(cfg.population_factor.trim()) +
                              " NAMES NO FACTOR OF THE FILE.");
      return;
    }
    // Must be known before the first locus is built, as it sets the size of the frequency tables
    // and the number of values expected on an allele line.
    populations_ = population != nullptr && population->categories > 0 ? population->categories : 1;
    // Every locus gets a frequency table per population: a factor of thousands of categories
    // would ask for tables of millions of entries.
    if (populations_ > kMaxPopulations) {
      faults_.error(population->line, "THE POPULATION FACTOR " + population->name + " HAS " +
                                          msg::int_text(populations_) + " CATEGORIES; AT MOST " +
                                          msg::int_text(kMaxPopulations) + " POPULATIONS ARE ALLOWED.");
      return;
    }
    const int32_t loci = static_cast<int32_t>(d_.loci.size());
    const int32_t factors = static_cast<int32_t>(d_.factors.size());
    // Loci and factors share one array, factors last: with 3 loci and 2 factors, the factors are
    // entries 4 and 5.
    sd.locus.allocate(loci + factors);
    for (int32_t i = 1; i <= loci; ++i) build_locus(sd.locus(i), d_.loci[static_cast<std::size_t>(i - 1)]);
    for (int32_t f = 1; f <= factors; ++f)
      build_factor(sd.locus(loci + f), d_.factors[static_cast<std::size_t>(f - 1)]);
    if (!d_.variables.empty()) build_variables();
  }

  int32_t populations() const { return populations_; }

 private:
  // The population factor (null without one): its categories are the populations (1 without
  // it, or when the categories come from the data); the frequency lines give one value per
  // population.
  const FactorDecl* population_factor() const {
    const FactorDecl* found = nullptr;
    if (!cfg.population_factor.is_blank()) {
      for (const FactorDecl& f : d_.factors)
        if (text_equal(name16(f.name), cfg.population_factor.view())) found = &f;
    } else {
      // The number counts loci and factors together: with 3 loci, number 4 gives k = 1, the first
      // factor. A number that falls on a locus, or 0, gives k below 1 and finds nothing.
      const int64_t k = cfg.population_factor_number - static_cast<int64_t>(d_.loci.size());
      if (k >= 1 && k <= static_cast<int64_t>(d_.factors.size())) found = &d_.factors[static_cast<std::size_t>(k - 1)];
    }
    return found;
  }

  // A locus or factor name: 16 characters with comma-separated definition files, else 8.
  std::string name16(const std::string& token) const {
    bool cut = false;
    return csv_ ? std::string(name_of<16>(token, cut).trim()) : std::string(name_of<8>(token, cut).trim());
  }

  FixedText<16> record_name(const std::string& token, int32_t line) {
    bool cut = false;
    FixedText<16> name;
    if (csv_)
      name = name_of<16>(token, cut);
    else
      name = name_of<8>(token, cut);
    if (cut) warn_cut(line, token, csv_ ? 16 : 8);
    // Names are compared after they have been cut, so two long names that differ only beyond the
    // kept width are reported as duplicates. Loci and factors share names_, variables do not.
    if (!names_.emplace(std::string(name.trim()), line).second)
      faults_.error(line, "THE NAME " + name.str() + " IS ALREADY USED BY ANOTHER LOCUS OR FACTOR.");
    return name;
  }

  void warn_cut(int32_t line, const std::string& token, int width) {
    faults_.warning(line, "THE NAME " + token + " WAS SHORTENED TO " + msg::int_text(width) + " CHARACTERS.");
  }

  static FixedText<8> short_name_of(const FixedText<16>& name) {
    FixedText<8> s(name.view());
    s.remove_blanks();
    return s;
  }

  void build_locus(locus_type& l, const LocusDecl& d) {
    l.name = record_name(d.name, d.line);
    l.short_name = short_name_of(l.name);
    bool cut = false;
    l.chromosome = name_of<8>(d.chromosome, cut);
    if (cut) faults_.warning(d.line, "THE CHROMOSOME " + d.chromosome + " WAS SHORTENED TO 8 CHARACTERS.");
    // TYPE= takes precedence; without it the type follows from the chromosome. It must be set
    // before phenotypes(), which orders the genotypes of an X-linked locus by it.
    l.chromosome_type = d.type.empty() ? chromosome_type_of(l.chromosome.view()) : FixedText<1>(d.type);
    l.alleles = d.alleles;
    l.phenotypes = d.phenotypes;
    l.declared_phenotypes = d.phenotypes;
    // A locus that declares no phenotypes is treated as codominant.
    l.codominant = d.phenotypes == 0 ? 1 : 0;
    l.snp = d.alleles >= 1 && d.alleles <= 2 ? 1 : 0;
    // To begin with no alleles are lumped: the count is that of all alleles, and allele_names maps
    // each allele to itself.
    l.lumped_alleles = d.alleles;
    l.position = d.position;
    l.suppressed = d.suppressed;
    l.snp_group_name = name_of<16>(d.group, cut);
    if (cut) warn_cut(d.line, d.group, 16);
    if (d.alleles > 0) {
      // The names must be in place before phenotypes(), which looks up the alleles of each
      // genotype by name.
      allele_names(l, d);
      frequencies(l, d);
    }
    // Also called for a locus without phenotypes or alleles, so that the arrays are allocated with
    // length 0.
    phenotypes(l, d);
  }

  // A repeated name is reported once, on the line that repeats it.
  void allele_names(locus_type& l, const LocusDecl& d) {
    std::set<std::string> seen;
    l.allele_name.allocate(d.alleles);
    l.lumped_allele.allocate(d.alleles);
    for (int32_t a = 1; a <= d.alleles; ++a) {
      const AlleleDecl& line = d.allele_lines[static_cast<std::size_t>(a - 1)];
      bool cut = false;
      l.allele_name(a) = name_of<8>(line.name, cut);
      l.lumped_allele(a) = a;
      if (cut) warn_cut(line.line, line.name, 8);
      if (l.allele_name(a).is_blank()) faults_.error(line.line, "AN ALLELE LINE MUST BEGIN WITH THE ALLELE NAME.");
      // Blank names are left out of the duplicate test, since each has already been reported as
      // missing.
      if (!l.allele_name(a).is_blank() && !seen.insert(l.allele_name(a).str()).second)
        faults_.error(line.line,
                      "THE ALLELE NAME " + l.allele_name(a).str() + " APPEARS TWICE AT LOCUS " + l.name.str() + ".");
    }
  }

  // Frequencies: per allele none, one for every population, or one per population. A
  // population with a missing value, or a locus with an allele without values, has its
  // frequencies estimated later (1/A until then).
  void frequencies(locus_type& l, const LocusDecl& d) {
    const int32_t A = d.alleles;
    const int32_t P = populations_;
    l.frequency.allocate(A, P);
    l.frequency_text.allocate(A, P);
    l.frequency_unknown.allocate(P);
    l.common_allele.allocate(P);
    std::vector<bool> unknown(static_cast<std::size_t>(P), false);
    bool some_without = false;
    bool some_with = false;
    for (int32_t a = 1; a <= A; ++a) {
      const AlleleDecl& line = d.allele_lines[static_cast<std::size_t>(a - 1)];
      const std::size_t k = line.frequencies.size();
      if (k == 0) {
        some_without = true;
        continue;
      }
      some_with = true;
      if (k != 1 && k != static_cast<std::size_t>(P)) {
        faults_.error(line.line, "ALLELE " + line.name + " OF LOCUS " + l.name.str() + " HAS " + count_text(k) +
                                     " FREQUENCIES; " + expected_counts(P) + " ARE EXPECTED.");
        continue;
      }
      for (int32_t p = 1; p <= P; ++p) {
        // A single value serves every population, so a single missing code makes the frequency
        // unknown in all of them.
        const ld::Value& v = line.frequencies[k == 1 ? 0 : static_cast<std::size_t>(p - 1)];
        if (is_missing_code(v)) {
          unknown[static_cast<std::size_t>(p - 1)] = true;
          continue;
        }
        int32_t error = 0;
        double x = 0.0;
        tools::convert_string_to_real(error, std::string_view{}, v.text, x);
        if (error != 0 || x < 0.0 || x > 1.0) {
          faults_.error(line.line, "THE FREQUENCY " + v.text + " OF ALLELE " + line.name + " OF LOCUS " + l.name.str() +
                                       " IS NOT A NUMBER FROM 0 TO 1.");
          continue;
        }
        l.frequency(a, p) = x;
        l.frequency_text(a, p) = v.text;
      }
    }
    if (some_without && some_with)
      faults_.warning(d.line, "SOME ALLELES OF LOCUS " + l.name.str() +
                                  " HAVE NO FREQUENCY; ALL ITS FREQUENCIES WILL BE ESTIMATED.");
    for (int32_t p = 1; p <= P; ++p) {
      // One missing value makes the whole population unknown, not just that allele. With two
      // populations, A 0.3 0.4 and B 0.7 followed by a missing code, population 1 keeps 0.3 and
      // 0.7, while in population 2 both alleles become 0.5 and the 0.4 is dropped.
      const bool estimate = some_without || unknown[static_cast<std::size_t>(p - 1)];
      l.frequency_unknown(p) = estimate;
      double sum = 0.0;
      for (int32_t a = 1; a <= A; ++a) {
        if (estimate) {
          l.frequency(a, p) = 1.0 / A;
          l.frequency_text(a, p).blank();
        }
        sum += l.frequency(a, p);
      }
      // The tolerance lets rounded input pass: three times 0.33333 is 0.99999 and is accepted,
      // while three times 0.333 is 0.999 and gives a warning. The values are kept as given, not
      // rescaled.
      if (!estimate && std::abs(sum - 1.0) > 1.0e-4)
        faults_.warning(d.line, "THE ALLELE FREQUENCIES OF LOCUS " + l.name.str() + " IN POPULATION " +
                                    msg::int_text(p) + " ADD UP TO " + fmt::format("(F10.7)", {sum}) + ".");
      int32_t common = 1;
      // On a tie the lower allele number stays, so with estimated frequencies, all equal here, it
      // is allele 1.
      for (int32_t a = 2; a <= A; ++a)
        if (l.frequency(a, p) > l.frequency(common, p)) common = a;
      l.common_allele(p) = common;
    }
  }

  // Declared phenotypes: each genotype line gives one ordered genotype (ordered separator or a
  // homozygote) or both orders of an unordered heterozygote. At an X-linked locus the homozygous
  // genotypes of every phenotype come first, so that the range of a male can be cut to them.
  void phenotypes(locus_type& l, const LocusDecl& d) {
    std::vector<std::pair<int32_t, int32_t>> columns;
    std::vector<int32_t> first, last;
    for (const PhenotypeDecl& p : d.phenotype_lines) {
      if (d.alleles == 0) break;
      std::vector<std::pair<int32_t, int32_t>> own;
      // Holds the genotypes of this phenotype only; the same genotype under two different
      // phenotypes is not reported.
      std::set<std::pair<int32_t, int32_t>> listed;
      for (const TextLine& g : p.genotypes) {
        int32_t a1 = 0, a2 = 0;
        bool ordered = false;
        if (!decode(l, g, a1, a2, ordered)) continue;
        std::vector<std::pair<int32_t, int32_t>> add{{a1, a2}};
        // Unordered 1/2 gives the columns (1,2) and (2,1); a homozygote has only one order and
        // gives a single column.
        if (!ordered && a1 != a2) add.emplace_back(a2, a1);
        for (const auto& c : add) {
          if (!listed.insert(c).second)
            faults_.error(g.line, "THE GENOTYPE " + g.text + " IS LISTED TWICE FOR PHENOTYPE " + p.name + ".");
          else
            own.push_back(c);
        }
      }
      // The partition is stable, so the order of the file is kept within the homozygotes and
      // within the heterozygotes.
      if (l.chromosome_type == "X")
        std::stable_partition(own.begin(), own.end(), [](const auto& c) { return c.first == c.second; });
      // Ranges count from 1 and include both ends. If phenotype 1 lists 1/1 and unordered 1/2 and
      // phenotype 2 lists 2/2, the columns are (1,1), (1,2), (2,1), (2,2), and the ranges are 1 to
      // 3 and 4 to 4.
      first.push_back(static_cast<int32_t>(columns.size()) + 1);
      columns.insert(columns.end(), own.begin(), own.end());
      last.push_back(static_cast<int32_t>(columns.size()));
    }
    const int32_t h = static_cast<int32_t>(first.size());
    std::set<std::string> seen;
    l.phenotype_name.allocate(h);
    l.first_genotype.allocate(h);
    l.last_genotype.allocate(h);
    l.genotype_allele.allocate(2, static_cast<int64_t>(columns.size()));
    for (int32_t j = 1; j <= h; ++j) {
      const PhenotypeDecl& p = d.phenotype_lines[static_cast<std::size_t>(j - 1)];
      bool cut = false;
      l.phenotype_name(j) = name_of<10>(p.name, cut);
      if (cut) warn_cut(p.line, p.name, 10);
      if (l.phenotype_name(j).is_blank()) faults_.error(p.line, "A PHENOTYPE LINE MUST BEGIN WITH ITS NAME.");
      if (!seen.insert(l.phenotype_name(j).str()).second)
        faults_.error(p.line, "THE PHENOTYPE NAME " + l.phenotype_name(j).str() + " APPEARS TWICE AT LOCUS " +
                                  l.name.str() + ".");
      l.first_genotype(j) = first[static_cast<std::size_t>(j - 1)];
      l.last_genotype(j) = last[static_cast<std::size_t>(j - 1)];
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      l.genotype_allele(1, static_cast<int64_t>(c + 1)) = columns[c].first;
      l.genotype_allele(2, static_cast<int64_t>(c + 1)) = columns[c].second;
    }
  }

  // One genotype line: two allele names of the locus around exactly one separator.
  bool decode(const locus_type& l, const TextLine& g, int32_t& a1, int32_t& a2, bool& ordered) {
    const char s1 = cfg.allele_separator(1)(1);
    const char s2 = cfg.allele_separator(2)(1);
    const char so = cfg.ordered_allele_separator(1);
    std::size_t at = std::string::npos;
    int separators = 0;
    for (std::size_t i = 0; i < g.text.size(); ++i) {
      const char c = g.text[i];
      // A separator set to blank is not in use, so a blank in the text never counts as one.
      if (c != ' ' && (c == s1 || c == s2 || c == so)) {
        ++separators;
        at = i;
      }
    }
    if (separators != 1) {
      faults_.error(g.line, "THE GENOTYPE " + g.text + " DOES NOT HOLD EXACTLY ONE ALLELE SEPARATOR.");
      return false;
    }
    const char sep = g.text[at];
    // A character that is set as both an ordered and an unordered separator is read as unordered,
    // so both orders of a heterozygote are then added.
    ordered = sep == so && sep != s1 && sep != s2;
    const std::string left = g.text.substr(0, at);
    const std::string right = g.text.substr(at + 1);
    if (left.empty() || right.empty()) {
      faults_.error(g.line, "THE GENOTYPE " + g.text + " MUST NAME TWO ALLELES.");
      return false;
    }
    a1 = allele_number(l, left);
    a2 = allele_number(l, right);
    if (a1 == 0 || a2 == 0) {
      faults_.error(g.line,
                    "THE GENOTYPE " + g.text + " NAMES AN ALLELE THAT LOCUS " + l.name.str() + " DOES NOT HAVE.");
      return false;
    }
    return true;
  }

  static int32_t allele_number(const locus_type& l, const std::string& name) {
    // Names are stored with at most 8 characters, so a longer text matches no allele, not even one
    // that was shortened from it. 0 can mean "not found" because alleles count from 1.
    if (name.size() > 8) return 0;
    for (int32_t a = 1; a <= l.alleles; ++a)
      if (l.allele_name(a) == name) return a;
    return 0;
  }

  // A factor uses the same record type as a locus, with its categories stored as alleles. It has
  // no frequencies, and its phenotype and genotype arrays are allocated empty.
  void build_factor(locus_type& l, const FactorDecl& d) {
    l.name = record_name(d.name, d.line);
    l.short_name = short_name_of(l.name);
    l.chromosome_type = "A";
    l.alleles = d.categories;
    if (d.categories > 0) {
      std::set<std::string> seen;
      l.allele_name.allocate(d.categories);
      for (int32_t c = 1; c <= d.categories; ++c) {
        const TextLine& line = d.category_lines[static_cast<std::size_t>(c - 1)];
        bool cut = false;
        l.allele_name(c) = name_of<8>(line.text, cut);
        if (cut) warn_cut(line.line, line.text, 8);
        if (l.allele_name(c).is_blank()) faults_.error(line.line, "A CATEGORY LINE MUST BEGIN WITH THE CATEGORY.");
        if (!l.allele_name(c).is_blank() && !seen.insert(l.allele_name(c).str()).second)
          faults_.error(line.line,
                        "THE CATEGORY " + l.allele_name(c).str() + " APPEARS TWICE AT FACTOR " + l.name.str() + ".");
      }
    }
    l.phenotype_name.allocate(0);
    l.first_genotype.allocate(0);
    l.last_genotype.allocate(0);
    l.genotype_allele.allocate(2, 0);
  }

  void build_variables() {
    const int32_t n = static_cast<int32_t>(d_.variables.size());
    sd.variable.allocate(n);
    // Separate from names_: a variable may have the name of a locus or factor, but not that of
    // another variable. Its names keep 16 characters whatever the form of the file.
    std::map<std::string, int32_t> seen;
    for (int32_t i = 1; i <= n; ++i) {
      const VariableDecl& d = d_.variables[static_cast<std::size_t>(i - 1)];
      variable_type& v = sd.variable(i);
      bool cut = false;
      v.name = name_of<16>(d.name, cut);
      if (cut) warn_cut(d.line, d.name, 16);
      v.short_name = FixedText<8>(v.name.view());
      v.short_name.remove_blanks();
      v.suppressed = d.suppressed;
      if (!seen.emplace(v.name.str(), d.line).second)
        faults_.error(d.line, "THE NAME " + v.name.str() + " IS ALREADY USED BY ANOTHER VARIABLE.");
      // Both calls count in the same bounds_given, which therefore rises by 0, 1 or 2 for each
      // variable.
      bound(d, d.lower, false, v.lower_bound_text, v.lower_bound, v.bounds_given);
      bound(d, d.upper, true, v.upper_bound_text, v.upper_bound, v.bounds_given);
    }
  }

  void bound(const VariableDecl& d, const std::string& text, bool upper_bound, FixedText<16>& bound_text, double& value,
             int32_t& given) {
    switch (variable_bounds::convert_bound(text, upper_bound, bound_text, value)) {
      case variable_bounds::Bound::Given:
        ++given;
        break;
      case variable_bounds::Bound::Absent:
        break;
      case variable_bounds::Bound::Unreadable:
        faults_.error(d.line, std::string(upper_bound ? "THE UPPER" : "THE LOWER") + " BOUND " + text +
                                  " OF VARIABLE " + d.name + " CANNOT BE READ.");
        break;
    }
  }

  FileFaults& faults_;
  const Definition& d_;
  bool csv_ = true;
  int32_t populations_ = 1;
  std::map<std::string, int32_t> names_;
};

// ---- The echo of what was read (echo > 1) ----

std::string genotype_text(const locus_type& l, int64_t column) {
  // Every column is an ordered genotype, so the ordered separator is used, and an unordered
  // heterozygote of the file appears twice, once in each order.
  return msg::cat(l.allele_name(l.genotype_allele(1, column)).trim(), cfg.ordered_allele_separator.view(),
                  l.allele_name(l.genotype_allele(2, column)).trim());
}

// The text shows what was stored, not what was written: shortened names, and UNKNOWN for a
// population whose frequencies are to be estimated, although the table holds 1/A for it.
void echo_locus(const locus_type& l) {
  std::string head = msg::cat(" LOCUS ", l.name.view(), " CHROMOSOME ", l.chromosome.view(), " TYPE ",
                              l.chromosome_type.view(), fmt::format("(I6)", {int64_t{l.alleles}}), " ALLELES",
                              fmt::format("(I6)", {int64_t{l.phenotypes}}), " PHENOTYPES");
  if (l.position > 0) head += " POSITION " + msg::int_text(l.position);
  msg::write(msg::Route::OutputOnly, {head}, "(/,A)");
  for (int32_t a = 1; a <= l.alleles; ++a) {
    std::string line = msg::cat("    ALLELE ", l.allele_name(a).view());
    for (int64_t p = 1; p <= l.frequency.size(2); ++p)
      line += l.frequency_unknown(p) ? std::string("   UNKNOWN") : fmt::format("(F10.7)", {l.frequency(a, p)});
    msg::write(msg::Route::OutputOnly, {line}, "(A)");
  }
  for (int32_t j = 1; j <= l.phenotypes; ++j) {
    std::string line = msg::cat("    PHENOTYPE ", l.phenotype_name(j).view(), " =");
    PARLIX_GCC12_FALSE_POSITIVE("-Wrestrict")  // a text and a temporary string: GCC bug 105651
    for (int32_t c = l.first_genotype(j); c <= l.last_genotype(j); ++c) line += " " + genotype_text(l, c);
    PARLIX_GCC12_FALSE_POSITIVE_END
    msg::write(msg::Route::OutputOnly, {line}, "(A)");
  }
}

void echo_factor(const locus_type& l) {
  std::string line = msg::cat(" FACTOR ", l.name.view());
  if (l.alleles == 0) {
    line += " CATEGORIES FROM THE DATA";
  } else {
    line += " CATEGORIES:";
    for (int32_t c = 1; c <= l.alleles; ++c) line += msg::cat(" ", l.allele_name(c).trim());
  }
  msg::write(msg::Route::OutputOnly, {line}, "(A)");
}

// Uses cfg.loci and cfg.phenotypes as the limits of the loci and the factors in sd.locus, so both
// must be set before the call.
void echo_definition() {
  const std::string mode = cfg.list_directed_read(1) != 0 ? " (COMMA-SEPARATED NAMES OF 16 CHARACTERS):"
                                                          : " (COLUMN NAMES OF 8 CHARACTERS):";
  msg::write(msg::Route::OutputOnly, {msg::cat(" CONTENT OF ", cfg.dl.trim(), " FILE ", cfg.locus_file.trim(), mode)});
  for (int32_t i = 1; i <= cfg.loci; ++i) echo_locus(sd.locus(i));
  if (cfg.phenotypes > cfg.loci) msg::write(msg::Route::OutputOnly, {std::string_view(" ")}, "(A)");
  for (int32_t i = cfg.loci + 1; i <= cfg.phenotypes; ++i) echo_factor(sd.locus(i));
}

void echo_variable(const variable_type& v) {
  msg::write(msg::Route::OutputOnly,
             {msg::cat(" VARIABLE = ", v.name.trim()), msg::cat("    LOWER BOUND = ", v.lower_bound_text.trim()),
              msg::cat("    UPPER BOUND = ", v.upper_bound_text.trim())});
}

}  // namespace

void read_locus_definition_file(int32_t& error) {
  error = 0;
  FileFaults faults(cfg.dl.trim(), cfg.locus_file.trim());
  TokenReader in(faults);
  // A file that cannot be opened has no line to report, so the message is written directly and the
  // run is marked to stop, without going through faults.
  if (in.open(locus_unit, cfg.locus_file.trim()) != 0) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE ", cfg.dl.trim(), " FILE ", cfg.locus_file.trim()),
                                      file_utilities::unusable_reason(cfg.locus_file.trim()), msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  Definition d;
  Parser parser(faults, d);
  const bool followed = parser.parse(in);
  in.close();
  // Builder must not see a short record: it reads as many allele, phenotype and category lines as
  // were announced, without checking that they exist.
  if (!followed || faults.errors() > 0) {
    error = faults.finish();
    return;
  }
  // A file without loci is accepted when SNP binary files are in use. The error does not return at
  // once, so that faults found by the builder are reported together with it.
  if (d.loci.empty() && cfg.snp_binary_files == 0)
    faults.error(msg::cat("THE ", cfg.dl.trim(), " FILE MUST CONTAIN AT LEAST ONE LOCUS."));
  Builder builder(faults, d);
  builder.build();
  if (faults.errors() > 0) {
    // The records may be partly filled at this point; they are released so that no later step
    // meets them. The counts in cfg have not been changed yet.
    sd.locus.deallocate();
    sd.variable.deallocate();
    error = faults.finish();
    return;
  }
  cfg.loci = static_cast<int32_t>(d.loci.size());
  // This count covers loci and factors together, so the factors are entries loci + 1 to phenotypes
  // of sd.locus.
  cfg.phenotypes = cfg.loci + static_cast<int32_t>(d.factors.size());
  cfg.populations = builder.populations();
  if (d.has_variables) cfg.variables = static_cast<int32_t>(d.variables.size());
  if (cfg.echo > 1) echo_definition();
  for (int32_t i = 1; i <= static_cast<int32_t>(d.variables.size()); ++i) {
    variable_type& v = sd.variable(i);
    // The echo comes before the two calls below, which can blank a bound text, so it still shows
    // an infinite bound as it was read.
    if (cfg.echo > 1) echo_variable(v);
    variable_bounds::blank_infinite_bound(v.lower_bound_text);
    variable_bounds::blank_infinite_bound(v.upper_bound_text);
  }
}

}  // namespace parlix::input_data
