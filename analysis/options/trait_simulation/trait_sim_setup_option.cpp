#include "options/trait_simulation/trait_sim_setup_option.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/trait_simulation/trait_sim_messages.h"

namespace parlix::trait_sim_setup_option {
namespace {

using M = SimulationMessage;
using Name = FixedText<64>;   // names and values
using Number = FixedText<4>;  // counts and allele numbers

enum class LineStatus { Read, End, Failed };

// The lines of the parameter file on unit 16. Each line is cut at its comment and split
// list-directed into fields that were blanked before the line was read; a line may be split
// again into another set of fields.
class ParameterLines {
 public:
  explicit ParameterLines(std::string_view file) : file_(file) {}

  LineStatus next(std::span<fmt::Target> fields) {
    blank(fields);
    const int status = io::read_record(simulation_unit, record_);
    if (status < 0) return LineStatus::End;
    if (status > 0) {
      faulted_ = file_utilities::report_line_fault(simulation_unit, file_, status);
      return LineStatus::Failed;
    }
    line_ = FixedText<256>(record_);
    tools::delete_comments(line_, last_);
    split(fields);
    return LineStatus::Read;
  }

  // Whether a line failed by a fault of its own (too long, a NUL byte, a byte-order mark inside
  // the file), which has been reported.
  bool faulted() const { return faulted_; }

  // The current line into the fields; a line that cannot be split completely leaves the fields
  // it did not reach blank.
  void split(std::span<fmt::Target> fields) const {
    blank(fields);
    if (last_ > 0) static_cast<void>(ld::read(line_.view().substr(0, static_cast<std::size_t>(last_)), fields));
  }

 private:
  static void blank(std::span<fmt::Target> fields) {
    for (const fmt::Target& f : fields) std::memset(f.p, ' ', f.len);
  }

  std::string_view file_;
  std::string record_;
  FixedText<256> line_;
  int32_t last_ = 0;
  bool faulted_ = false;
};

SimulationFields count_field(std::string_view count) {
  SimulationFields f;
  f.count = count;
  return f;
}
SimulationFields strain_field(std::string_view strain) {
  SimulationFields f;
  f.strain = strain;
  return f;
}

template <std::size_t... N>
void remove_blanks(FixedText<N>&... fields) {
  (fields.remove_blanks(), ...);
}

// A text that stands for "nothing given": blank or the missing-value text.
template <std::size_t N>
bool not_given(const FixedText<N>& text, const Constants& c) {
  return text.is_blank() || text == c.missing_quantitative_value;
}

class Reader {
 public:
  Reader(const Constants& c, int32_t alleles, FArray<double, 3>& genotype_effect, FArray<double, 1>& par,
         FArray<cov_build_option::covariance_block_type, 1>& covariance)
      : c_(c),
        file_(c.simulation_file.trim()),
        lines_(file_),
        alleles_(alleles),
        genotype_effect_(genotype_effect),
        par_(par),
        covariance_(covariance) {}

  int32_t read() {
    if (genotype_effect_.allocated()) genotype_effect_.fill(0.0);
    int32_t status = 0;
    file_utilities::open_scratch_copy(simulation_unit, file_, status);
    if (status != 0) {
      fail(M::Open);
      return 1;
    }
    io::rewind(simulation_unit);
    if (!mean_effects()) return 1;
    bool more = true;
    if (!genotype_effects(more)) return 1;
    if (!more || c_.model == 1) return 0;
    return covariance_effects() ? 0 : 1;
  }

 private:
  // Writes the message; the reading stops. A line fault is its own message: a read that failed by
  // it is not reported again.
  bool fail(M id, const SimulationFields& fields = {}) {
    if (!lines_.faulted()) write_simulation_message(id, file_, fields, c_.major_locus_name.trim(), alleles_);
    return false;
  }

  std::string_view trait_name(int32_t t) const { return sd.variable(sd.quantitative_trait(t).variable).name.view(); }

  // The first (or last) trait whose name the typed name matches; 0 when none does.
  int32_t match_trait(const Name& typed, bool last) const {
    int32_t found = 0;
    for (int32_t t = 1; t <= c_.quantitative_traits; ++t) {
      if (!tools::flexible_string_match(typed, trait_name(t))) continue;
      found = t;
      if (!last) break;
    }
    return found;
  }

  // The last strain (category of the population factor) that the typed name matches; 0 when none
  // does or there is no population factor.
  int32_t match_strain(const Name& typed) const {
    if (c_.population_factor_number <= 0) return 0;
    const locus_type& factor = sd.locus(c_.population_factor_number);
    int32_t found = 0;
    for (int32_t s = 1; s <= c_.populations; ++s)
      if (tools::flexible_string_match(typed, factor.allele_name(s))) found = s;
    return found;
  }

  // The parameter of the first predictor of trait t that the typed name matches; 0 when none does.
  // A strain name found at the first of a run of "STRAIN" predictors selects the predictor s − 1
  // places further on, provided the run reaches that far: a trait with fewer "STRAIN" predictors
  // than strains has no parameter of its own for the later strains.
  int32_t match_predictor(const Name& typed, int32_t t) const {
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t p = 1; p <= trait.predictors; ++p) {
      const FixedText<10>& name = trait.predictor_name(p);
      if (name == "STRAIN") {
        if (c_.population_factor_number <= 0) continue;
        const locus_type& factor = sd.locus(c_.population_factor_number);
        int32_t run = 0;
        while (p + run <= trait.predictors && trait.predictor_name(p + run) == "STRAIN") ++run;
        for (int32_t s = 1; s <= std::min(c_.populations, run); ++s)
          if (tools::flexible_string_match(typed, factor.allele_name(s))) return trait.parameter(p + s - 1);
        continue;
      }
      const bool matched = name.is_blank()
                               ? tools::flexible_string_match(typed, sd.variable(trait.source(p)).short_name)
                               : tools::flexible_string_match(typed, name);
      if (matched) return trait.parameter(p);
    }
    return 0;
  }

  // An effect value (double) or a count or allele number (int32_t): blank or the missing-value
  // text is 0. False when the text is not a number of that kind.
  template <std::size_t N, typename T>
  bool value_of(const FixedText<N>& text, T& value) const {
    value = T{0};
    if (not_given(text, c_)) return true;
    int32_t status = 0;
    if constexpr (std::is_same_v<T, double>)
      tools::convert_string_to_real(status, file_, text, value);
    else
      tools::convert_string_to_integer(status, file_, text, value);
    return status == 0;
  }

  // The count line of the genotype or covariance section. False after a message; `more` false
  // when the file ended where the count was due.
  bool section_count(M unreadable, M not_integer, Number& text, int32_t& count, bool& more) {
    std::array<fmt::Target, 1> fields{fmt::text_target(text)};
    count = 0;
    const LineStatus status = lines_.next(fields);
    more = status != LineStatus::End;
    if (status == LineStatus::End) return true;
    if (status == LineStatus::Failed) return fail(unreadable);
    text.remove_blanks();
    if (!value_of(text, count)) return fail(not_integer, count_field(text.view()));
    return true;
  }

  bool mean_effects() {
    Number text;
    std::array<fmt::Target, 1> count_target{fmt::text_target(text)};
    const LineStatus status = lines_.next(count_target);
    if (status == LineStatus::Failed) return fail(M::FirstLineUnreadable);
    if (status == LineStatus::End || not_given(text, c_)) return fail(M::FirstLineEmpty);
    text.remove_blanks();
    if (text == c_.missing_quantitative_value) return fail(M::MeanCountMissing);
    int32_t n = 0;
    if (!value_of(text, n)) return fail(M::MeanCountNotInteger, count_field(text.view()));
    if (n <= 0) return fail(M::MeanCountNotPositive, count_field(text.view()));

    Name trait, predictor, value_text;
    std::array<fmt::Target, 3> fields{fmt::text_target(trait), fmt::text_target(predictor),
                                      fmt::text_target(value_text)};
    for (int32_t line = 1; line <= n; ++line) {
      if (lines_.next(fields) != LineStatus::Read) return fail(M::MeanLineUnreadable);
      remove_blanks(trait, predictor, value_text);
      SimulationFields quoted;
      quoted.trait = trait.view();
      quoted.predictor = predictor.view();
      quoted.value = value_text.view();
      const int32_t t = match_trait(trait, false);
      if (t == 0) return fail(M::MeanTraitUnknown, quoted);
      double value = 0.0;
      if (!value_of(value_text, value)) return fail(M::MeanValueNotReal, quoted);
      const int32_t k = match_predictor(predictor, t);
      if (k == 0) return fail(M::MeanPredictorUnknown, quoted);
      par_(k) = value;
    }
    return true;
  }

  bool genotype_effects(bool& more) {
    int32_t g = 0;
    Number count;
    if (!section_count(M::GenotypeCountUnreadable, M::GenotypeCountNotInteger, count, g, more)) return false;
    if (g > 0 && c_.major_locus <= 0 && c_.major_snp <= 0)
      return fail(M::GenotypeWithoutMajorLocus, count_field(count.view()));
    Name trait, value_text;
    Number allele1, allele2;
    std::array<fmt::Target, 4> fields{fmt::text_target(trait), fmt::text_target(allele1), fmt::text_target(allele2),
                                      fmt::text_target(value_text)};
    for (int32_t line = 1; line <= g; ++line) {
      if (lines_.next(fields) != LineStatus::Read) return fail(M::GenotypeLineUnreadable);
      remove_blanks(trait, allele1, allele2, value_text);
      SimulationFields quoted;
      quoted.trait = trait.view();
      quoted.value = value_text.view();
      quoted.allele = allele1.view();
      const int32_t t = match_trait(trait, false);
      if (t == 0) return fail(M::GenotypeTraitUnknown, quoted);
      int32_t a1 = 0, a2 = 0;
      if (!value_of(allele1, a1)) return fail(M::AlleleNotInteger, quoted);
      quoted.allele = allele2.view();
      if (!value_of(allele2, a2)) return fail(M::AlleleNotInteger, quoted);
      quoted.allele = allele1.view();
      if (a1 < 1) return fail(M::AlleleNotPositive, quoted);
      if (a1 > alleles_) return fail(M::AlleleAboveCount, quoted);
      quoted.allele = allele2.view();
      if (a2 < 1) return fail(M::AlleleNotPositive, quoted);
      if (a2 > alleles_) return fail(M::AlleleAboveCount, quoted);
      double value = 0.0;
      if (!value_of(value_text, value)) return fail(M::GenotypeValueNotReal, quoted);
      genotype_effect_(t, a1, a2) = value;
    }
    return true;
  }

  bool covariance_effects() {
    int32_t m = 0;
    bool more = true;
    Number count;
    if (!section_count(M::CovarianceCountUnreadable, M::CovarianceCountNotInteger, count, m, more)) return false;
    Name component, trait1, strain1, trait2, strain2, value_text;
    std::array<fmt::Target, 1> component_field{fmt::text_target(component)};
    std::array<fmt::Target, 6> strain_form{fmt::text_target(component), fmt::text_target(trait1),
                                           fmt::text_target(strain1),   fmt::text_target(trait2),
                                           fmt::text_target(strain2),   fmt::text_target(value_text)};
    std::array<fmt::Target, 4> plain_form{fmt::text_target(component), fmt::text_target(trait1),
                                          fmt::text_target(trait2), fmt::text_target(value_text)};
    for (int32_t line = 1; line <= m; ++line) {
      if (lines_.next(component_field) != LineStatus::Read) return fail(M::CovarianceLineUnreadable);
      strain1.blank();
      strain2.blank();
      if (tools::flexible_string_match(component, "INBRED-STRAIN"))
        lines_.split(strain_form);
      else
        lines_.split(plain_form);
      remove_blanks(component, trait1, strain1, trait2, strain2, value_text);
      SimulationFields quoted;
      quoted.trait = trait1.view();
      quoted.value = value_text.view();
      quoted.component = component.view();
      const int32_t t1 = match_trait(trait1, true);
      const int32_t t2 = match_trait(trait2, true);
      if (t1 == 0) return fail(M::CovarianceTraitUnknown, quoted);
      quoted.trait = trait2.view();
      if (t2 == 0) return fail(M::CovarianceTraitUnknown, quoted);
      int32_t j = 0;
      for (int32_t k = 1; k <= c_.covariance_classes && j == 0; ++k)
        if (tools::flexible_string_match(component, c_.covariance_component(k))) j = k;
      if (j == 0) return fail(M::ComponentUnknown, quoted);
      int32_t row = t1, column = t2;
      if (c_.covariance_component(j) == "INBRED-STRAIN") {
        const int32_t s1 = match_strain(strain1);
        if (s1 == 0) return fail(M::StrainUnknown, strain_field(strain1.view()));
        const int32_t s2 = match_strain(strain2);
        if (s2 == 0) return fail(M::StrainUnknown, strain_field(strain2.view()));
        row = (t1 - 1) * c_.populations + s1;
        column = (t2 - 1) * c_.populations + s2;
      }
      double value = 0.0;
      if (!value_of(value_text, value)) return fail(M::CovarianceValueNotReal, quoted);
      FArray<double, 2>& matrix = covariance_(j).matrix;
      matrix(row, column) = value;
      matrix(column, row) = value;
    }
    return true;
  }

  const Constants& c_;
  std::string_view file_;
  ParameterLines lines_;
  int32_t alleles_;
  FArray<double, 3>& genotype_effect_;
  FArray<double, 1>& par_;
  FArray<cov_build_option::covariance_block_type, 1>& covariance_;
};

}  // namespace

int32_t read_simulation_parameters(const Constants& c, int32_t alleles, FArray<double, 3>& genotype_effect,
                                   FArray<double, 1>& par,
                                   FArray<cov_build_option::covariance_block_type, 1>& simulation_covariance) {
  return Reader(c, alleles, genotype_effect, par, simulation_covariance).read();
}

}  // namespace parlix::trait_sim_setup_option
