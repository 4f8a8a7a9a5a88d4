#include "host/input_data/definition_writer.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/tools.h"
#include "host/input_data/new_pedigree_records.h"
#include "host/input_data/token_lines.h"

namespace parlix::input_data {
namespace {

std::string trimmed_format(const FormatText& f) { return f.str(); }

// A record format extended by the optional text tokens of the line.
std::string with_tokens(const FormatText& f) {
  std::string s = trimmed_format(f);
  if (!s.empty() && s.back() == ')') s.pop_back();
  return s + ",9999(1X,A))";
}

std::string without_blanks(std::string_view s) {
  std::string t(s);
  std::erase(t, ' ');
  return t;
}

// The options of a locus line that its positional values do not carry.
std::vector<std::string> locus_options(const locus_type& l) {
  std::vector<std::string> out;
  if (l.position > 0) out.push_back("POS=" + std::to_string(l.position));
  if (!(chromosome_type_of(l.chromosome.view()) == l.chromosome_type)) out.push_back("TYPE=" + l.chromosome_type.str());
  if (!l.snp_group_name.is_blank()) out.push_back("GROUP=" + l.snp_group_name.str());
  if (l.suppressed != 0) out.push_back("SUPPRESSED");
  return out;
}

// The frequency of one allele in one population as the definition file gives it: the text read,
// or the value when it has none (frequencies estimated or derived).
std::string frequency_text(const locus_type& l, int32_t a, int32_t p) {
  if (!l.frequency_text(a, p).is_blank()) return without_blanks(l.frequency_text(a, p).view());
  const double f = l.frequency(a, p);
  return without_blanks(fmt::format(f >= 1.0e-5 || f < 1.0e-14 ? "(F10.7)" : "(E10.3)", {f}));
}

void write_allele_lines(const locus_type& l, bool csv) {
  const int64_t populations = l.frequency.allocated() ? l.frequency.size(2) : 0;
  bool any_known = false;
  for (int64_t p = 1; p <= populations; ++p)
    if (!l.frequency_unknown(p)) any_known = true;
  const std::string missing = cfg.missing_quantitative_value.str();
  for (int32_t a = 1; a <= l.alleles; ++a) {
    std::vector<std::string> texts;
    if (any_known)
      for (int32_t p = 1; p <= populations; ++p)
        texts.push_back(l.frequency_unknown(p) ? missing : frequency_text(l, a, p));
    std::vector<fmt::Item> items{l.allele_name(a).view()};
    std::vector<FixedText<16>> wide;
    wide.reserve(texts.size());
    for (const std::string& t : texts) {
      if (csv) {
        wide.emplace_back(t);
        items.emplace_back(wide.back().view());
      } else {
        items.emplace_back(std::string_view(t));
      }
    }
    fmt::write(new_def_unit, csv ? trimmed_format(cfg.def_format_2_output_csv) : "(A8,9999(:,1X,A))", items);
  }
}

void write_phenotypes(const locus_type& l, bool csv) {
  const std::string separator = cfg.ordered_allele_separator.str();
  for (int32_t j = 1; j <= l.declared_phenotypes; ++j) {
    const int64_t g = l.last_genotype(j) - l.first_genotype(j) + 1;
    fmt::write(new_def_unit, trimmed_format(csv ? cfg.def_format_3_output_csv : cfg.def_format_3_output),
               {l.phenotype_name(j).view(), g});
    for (int32_t c = l.first_genotype(j); c <= l.last_genotype(j); ++c) {
      const std::string genotype =
          l.allele_name(l.genotype_allele(1, c)).str() + separator + l.allele_name(l.genotype_allele(2, c)).str();
      fmt::write(new_def_unit, trimmed_format(csv ? cfg.def_format_4_csv : cfg.def_format_4), {genotype});
    }
  }
}

// A bound as it reads back to the same value: its text when that suffices, else the value.
std::string bound_text(const FixedText<16>& text, double value) {
  if (text.is_blank()) return cfg.missing_quantitative_value.str();
  const std::string t = without_blanks(text.view());
  int32_t error = 0;
  double back = 0.0;
  tools::convert_string_to_real(error, std::string_view{}, t, back);
  if (error == 0 && back == value) return t;
  return fmt::shortest_real_text(value, fmt::ShortestForm::Fixed);
}

}  // namespace

void write_old_loci_to_new_def_file(int32_t csv, int32_t, int32_t) {
  const bool comma = csv != 0;
  const std::string format = with_tokens(comma ? cfg.def_format_1_output_csv : cfg.def_format_1_output);
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    const locus_type& l = sd.locus(i);
    const std::vector<std::string> options = locus_options(l);
    std::vector<fmt::Item> items{comma ? l.name.view() : l.short_name.view(), l.chromosome.view(), int64_t{l.alleles},
                                 int64_t{l.declared_phenotypes}};
    for (const std::string& o : options) items.emplace_back(std::string_view(o));
    fmt::write(new_def_unit, format, items);
    write_allele_lines(l, comma);
    write_phenotypes(l, comma);
  }
}

void write_factors_vars_superloci(int32_t csv, int32_t with_new, int32_t, const FArray<locus_type, 1>&, int32_t n_new,
                                  const FArray<FixedText<16>, 1>& new_names, std::span<const FixedText<16>> added_factors) {
  const bool comma = csv != 0;
  if (cfg.phenotypes > cfg.loci || !added_factors.empty())
    fmt::write(new_def_unit, "(A)", {std::string_view("[FACTORS]")});
  for (int32_t i = cfg.loci + 1; i <= cfg.phenotypes; ++i) {
    const locus_type& f = sd.locus(i);
    fmt::write(new_def_unit, comma ? "(A16,',',I4)" : "(A8,1X,I4)",
               {comma ? f.name.view() : f.short_name.view(), int64_t{f.alleles}});
    for (int32_t c = 1; c <= f.alleles; ++c) fmt::write(new_def_unit, "(A)", {f.allele_name(c).trim()});
  }
  for (const FixedText<16>& name : added_factors)
    fmt::write(new_def_unit, comma ? "(A16,',',I4)" : "(A8,1X,I4)", {name.view(), int64_t{0}});
  const int32_t extra = with_new == 1 ? n_new : 0;
  if (cfg.variables + extra > 0) fmt::write(new_def_unit, "(A)", {std::string_view("[VARIABLES]")});
  for (int32_t i = 1; i <= cfg.variables; ++i) {
    const variable_type& v = sd.variable(i);
    const std::string lower = bound_text(v.lower_bound_text, v.lower_bound);
    const std::string upper = bound_text(v.upper_bound_text, v.upper_bound);
    std::vector<fmt::Item> items{v.name.view(), std::string_view(lower), std::string_view(upper)};
    if (v.suppressed != 0) items.emplace_back(std::string_view("SUPPRESSED"));
    fmt::write(new_def_unit, comma ? "(A16,9999(:,',',A))" : "(A16,9999(:,1X,A))", items);
  }
  for (int32_t k = 1; k <= extra; ++k) fmt::write(new_def_unit, "(A16)", {new_names(k).view()});
}

void write_new_definition_file() {
  write_old_loci_to_new_def_file(1);
  write_factors_vars_superloci(1, 0);
}

bool write_definition_with_typed_marks() {
  // The name of the factor added for the typed marks.
  static const FixedText<16> typed_factor_name{"SNPS_TYPED"};
  const bool added_column = someone_untyped_at_snps() && cfg.snps_typed_number == 0;
  const std::array<FixedText<16>, 1> added{typed_factor_name};
  write_old_loci_to_new_def_file(1);
  write_factors_vars_superloci(1, 0, 0, FArray<locus_type, 1>(), 0, FArray<FixedText<16>, 1>(),
                               added_column ? std::span<const FixedText<16>>(added) : std::span<const FixedText<16>>());
  return added_column;
}

}  // namespace parlix::input_data
