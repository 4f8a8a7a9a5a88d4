/*
 * Writes the definition of each superlocus: its locus line, its alleles and the phenotypes that
 * occur in the data. Alleles and genotypes are both enumerated by splitting a running number into
 * one digit per component, the first component changing fastest. Both kinds of line build their
 * allele names through name_buffer and slot, so the names in the genotype lines match those in the
 * allele lines. The collected texts are sorted and stripped of repeats before the locus line is
 * written, because that line states how many phenotypes follow.
 */
#include "options/superloci/superlocus_writer.h"

#include <span>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/token_lines.h"

namespace parlix::marker_merge_option {
namespace {

// Beyond four components the allele names are digits only; up to four, digits joined by "+".
bool compact(const superlocus_record_type& s) { return s.components > 4; }

int32_t alleles_of(const superlocus_record_type& s, int32_t w) { return sd.locus(s.component_locus(w)).alleles; }

// Position (0-based) of component w's character in an allele name.
std::size_t slot(bool compact_names, int32_t w) { return static_cast<std::size_t>(compact_names ? w - 1 : 2 * w - 2); }

// An allele-name buffer of 8 blanks with the "+" separators of a c-component name.
FixedText<8> name_buffer(bool compact_names, int32_t c) {
  FixedText<8> name;
  // Four components with separators take 7 of the 8 characters, as in "1+2+1+3"; five would need
  // 9, hence the compact form.
  if (!compact_names)
    for (int32_t w = 1; w < c; ++w) name.data()[2 * w - 1] = '+';
  return name;
}

// Gives a digit for 0 to 9 only, which is why components with more than nine alleles are refused
// when the phenotype texts are built.
char digit(int64_t allele) { return static_cast<char>('0' + allele); }

// The returned reference is to out itself, so the caller's string must live as long as the format
// is used.
const std::string& format_of(const FormatText& column, const FormatText& csv, std::string& out) {
  out = (cfg.list_directed_read(1) != 0 ? csv : column).str();
  return out;
}

void name_superlocus(superlocus_record_type& s) {
  if (!s.name.is_blank()) return;
  // First component locus 7 gives "SL007", locus 1234 gives "SL001234".
  const int32_t first = s.component_locus(1);
  (void)fmt::write_internal(first <= 999 ? "(A2,I3.3)" : "(A2,I6.6)", {std::string_view("SL"), int64_t{first}},
                            s.name);
  s.short_name = s.name;
}

// The locus line: name, the first component's chromosome, alleles and phenotypes. The reader takes
// the chromosome type from the label; when the label does not give the components' type (a TYPE=
// option of the definition file) the line says it the same way, so that the superlocus reads back
// with its type.
void write_locus_line(const superlocus_record_type& s, const std::string& format, int64_t alleles, int32_t h) {
  const locus_type& first = sd.locus(s.component_locus(1));
  std::vector<fmt::Item> items{cfg.list_directed_read(1) != 0 ? s.name.view() : s.short_name.view(),
                               first.chromosome.view(), alleles, int64_t{h}};
  const std::string type = "TYPE=" + first.chromosome_type.str();
  if (input_data::chromosome_type_of(first.chromosome.view()) == first.chromosome_type) {
    (void)fmt::write(new_def_unit, format, items);
    return;
  }
  // The last parenthesis of the format is cut off and one more text field appended, so "(A8,I3)"
  // would become "(A8,I3,1X,A)". The item only views the string type, which must therefore outlive
  // the write.
  items.emplace_back(std::string_view(type));
  (void)fmt::write(new_def_unit, format.substr(0, format.rfind(')')) + ",1X,A)", items);
}

void write_summary_line(const superlocus_record_type& s) {
  // Kept in a named string because the item below is a view of it.
  const std::string head = std::string(s.short_name.view()) + " : ";
  std::vector<fmt::Item> items{std::string_view(head)};
  for (int32_t w = 1; w <= s.components; ++w) items.emplace_back(sd.locus(s.component_locus(w)).name.view());
  (void)fmt::write(summary_unit, "(1X,A11,(T13,4(1X,A16)))", items);
}

// One allele line per superlocus allele, the first component's allele varying fastest.
void write_allele_lines(const superlocus_record_type& s, int64_t alleles) {
  const bool csv = cfg.list_directed_read(1) != 0;
  const bool frequencies = cfg.equilibrium_frequencies != 0;
  const bool compact_names = compact(s);
  std::string format;
  format_of(cfg.def_format_2_output, cfg.def_format_2_output_csv, format);
  std::vector<double> product(static_cast<std::size_t>(cfg.populations));
  // One text per population, sized before the loop and never resized: the items hold views of
  // these texts until the allele line is written.
  std::vector<FixedText<16>> texts(product.size());
  std::vector<fmt::Item> items;
  for (int64_t k = 1; k <= alleles; ++k) {
    FixedText<8> name = name_buffer(compact_names, s.components);
    std::fill(product.begin(), product.end(), 1.0);
    int64_t rest = k - 1;
    for (int32_t w = 1; w <= s.components; ++w) {
      const locus_type& l = sd.locus(s.component_locus(w));
      // With components of 2 and 3 alleles, k = 4 starts with rest 3: the first allele is 3 % 2 +
      // 1 = 2, rest becomes 1, the second is 1 % 3 + 1 = 2, and the name is "2+2".
      const int64_t i = rest % l.alleles + 1;
      rest /= l.alleles;
      name.data()[slot(compact_names, w)] = digit(i);
      // Multiplying treats the components as independent within a population: frequencies 0.2 and
      // 0.5 give 0.1.
      if (frequencies)
        for (int32_t p = 1; p <= cfg.populations; ++p) product[static_cast<std::size_t>(p - 1)] *= l.frequency(i, p);
    }
    items.assign({name.view()});
    for (std::size_t p = 0; frequencies && p < product.size(); ++p) {
      if (!csv) {
        items.emplace_back(product[p]);
        continue;
      }
      const double f = product[p];
      // Seven decimals leave fewer than three significant digits below 1.0e-5, so such values
      // switch to exponent form; those under 1.0e-14 go back to the fixed form and print as zero.
      texts[p].blank();
      (void)fmt::write_internal(f >= 1.0e-5 || f < 1.0e-14 ? "(F10.7)" : "(E10.3)", {f}, texts[p]);
      items.emplace_back(texts[p].view());
    }
    (void)fmt::write(new_def_unit, format, items);
  }
}

// The ordered genotypes of component w that a phenotype text stands for.
struct ComponentGenotypes {
  bool hemizygous;
  int64_t count;
};

// For a component with 3 alleles, an unknown genotype stands for 9 ordered genotypes and an
// unknown hemizygous one for 3. A known "12" stands for 2, its two orders, and "33" or a known
// hemizygous allele for 1.
ComponentGenotypes component_genotypes(const FixedText<10>& t, int32_t n, int32_t w, bool hemizygous) {
  const char* c = t.data();
  if (hemizygous) return {true, c[w - 1] == '?' ? n : 1};
  if (c[2 * w - 1] == '?') return {false, int64_t{n} * n};
  return {false, c[2 * w - 2] == c[2 * w - 1] ? 1 : 2};
}

void write_phenotype(const superlocus_record_type& s, const FixedText<10>& t) {
  const int32_t c = s.components;
  // A hemizygous text has c characters and any other 2c, so the character after the first c is
  // blank only in the hemizygous case.
  const bool hemizygous = t.data()[c] == ' ';
  const bool compact_names = compact(s);
  std::vector<ComponentGenotypes> per(static_cast<std::size_t>(c));
  int64_t g = 1;
  for (int32_t w = 1; w <= c; ++w) {
    per[static_cast<std::size_t>(w - 1)] = component_genotypes(t, alleles_of(s, w), w, hemizygous);
    // The components combine freely, so the counts multiply: an unknown two-allele component (4)
    // beside "12" (2) gives 8 genotype lines.
    g *= per[static_cast<std::size_t>(w - 1)].count;
  }
  std::string format;
  (void)fmt::write(new_def_unit, format_of(cfg.def_format_3_output, cfg.def_format_3_output_csv, format),
                   {t.view(), g});
  format_of(cfg.def_format_4, cfg.def_format_4_csv, format);
  const std::string separator = cfg.ordered_allele_separator.str();
  const char* text = t.data();
  std::string line;
  for (int64_t k = 1; k <= g; ++k) {
    FixedText<8> first = name_buffer(compact_names, c);
    FixedText<8> second = first;
    int64_t rest = k - 1;
    for (int32_t w = 1; w <= c; ++w) {
      const int64_t count = per[static_cast<std::size_t>(w - 1)].count;
      // The same splitting as for the alleles, but with each component's genotype count as the
      // base; j picks one of its genotypes.
      const int64_t j = rest % count + 1;
      rest /= count;
      char& a = first.data()[slot(compact_names, w)];
      char& b = second.data()[slot(compact_names, w)];
      const int32_t n = alleles_of(s, w);
      if (hemizygous) {
        // The single allele goes into both names, so a hemizygous phenotype is listed as
        // homozygotes.
        a = b = text[w - 1] == '?' ? digit(j) : text[w - 1];
      } else if (text[2 * w - 1] == '?') {
        // j runs through all n * n ordered pairs with b changing fastest: for n = 3, j = 4 gives a
        // = 2 and b = 1.
        a = digit((j - 1) / n + 1);
        b = digit((j - 1) % n + 1);
      } else {
        // The first genotype keeps the order of the text and the second swaps it. A homozygote has
        // a count of 1 and so is not listed twice.
        a = text[j == 1 ? 2 * w - 2 : 2 * w - 1];
        b = text[j == 1 ? 2 * w - 1 : 2 * w - 2];
      }
    }
    line.assign(first.trim()).append(separator).append(second.trim());
    (void)fmt::write(new_def_unit, format, {std::string_view(line)});
  }
}

}  // namespace

void write_superloci_to_new_def_file(CollectedTexts& collected) {
  msg::write(msg::Route::SummaryOnly, {"SUPERLOCUS:  COMPONENT LOCI", " "});
  std::string format;
  format_of(cfg.def_format_1_output, cfg.def_format_1_output_csv, format);
  for (int32_t o = 1; o <= collected.count.size(); ++o) {
    superlocus_record_type& s = sd.superlocus(o);
    // A superlocus with no known text gets an empty span; it is still defined, with 0 phenotypes.
    const std::span<FixedText<10>> texts = collected.count(o) > 0
                                               ? std::span(collected.text.ptr(1, o), static_cast<std::size_t>(collected.count(o)))
                                               : std::span<FixedText<10>>();
    // Sorting comes first so that equal texts lie side by side for the purge, after which the
    // first h entries are the ones written.
    tools::sort_strings(texts);
    int32_t h = 0;
    tools::purge_strings(texts, h);
    // Must precede the summary and locus lines, which both print the name.
    name_superlocus(s);
    write_summary_line(s);
    int64_t alleles = 1;
    for (int32_t w = 1; w <= s.components; ++w) alleles *= alleles_of(s, w);
    write_locus_line(s, format, alleles, h);
    write_allele_lines(s, alleles);
    for (int32_t t = 0; t < h; ++t) write_phenotype(s, texts[static_cast<std::size_t>(t)]);
  }
}

}  // namespace parlix::marker_merge_option
