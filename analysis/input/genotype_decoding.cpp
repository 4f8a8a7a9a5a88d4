/*
 * Turns the phenotype texts of the loci into numeric genotype codes for each person. A text is
 * split at its separator and its sides are looked up among the allele names; GenotypeTable and
 * set_genotype both do this once per distinct text. set_genotype must run before
 * check_x_linked_male_genotypes, which reads and may narrow the stored codes. That check also
 * relies on lead_with_homozygotes having put the homozygous genotypes of a phenotype first.
 */
#include "input/genotype_decoding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {

namespace {

// First and last 1-based column of a character in the text; 0 and 0 when it is absent.
struct Occurrence {
  std::size_t first = 0;
  std::size_t last = 0;
  bool present() const { return first != 0; }
  // Also true for an absent character, since 0 equals 0, so present() has to be tested first.
  bool single() const { return first == last; }
};

Occurrence occurrence(std::string_view text, char c) {
  const std::size_t f = text.find(c);
  if (f == std::string_view::npos) return {};
  return {f + 1, text.rfind(c) + 1};
}

// One side of a genotype text with every blank removed; empty for a missing allele.
std::string allele_side(std::string_view side) {
  std::string s(side);
  tools::remove_blanks(s);
  return std::string(parlix::detail::rtrim_blanks(s));
}

// Allele number of a non-blank side at the locus, 0 when no allele name equals it.
int32_t allele_number(const locus_type& locus, std::string_view side) {
  // Allele numbers start at 1, which leaves 0 for "not found". An empty side must be sorted out by
  // the caller, because 0 also stands for a missing allele.
  for (int32_t a = 1; a <= locus.alleles; ++a)
    if (locus.allele_name(a) == side) return a;
  return 0;
}

}  // namespace

// Accepts a text with exactly one separator: with "/" as the first separator, "12/14" gives
// position 3, counted from 1. For "12/14/16" error is 1 and position stays 0, though `separator`
// is still set. The ordered separator must differ from the two unordered ones, or every text
// holding it would be refused.
void locate_separator(std::string_view text, FixedText<1>& separator, int32_t& position, int32_t& error) {
  const char s1 = cfg.allele_separator(1)(1);
  const char s2 = cfg.allele_separator(2)(1);
  const char o = cfg.ordered_allele_separator(1);
  const Occurrence first_sep = occurrence(text, s1);
  const Occurrence second_sep = occurrence(text, s2);
  const Occurrence ordered = occurrence(text, o);

  separator.blank();
  position = 0;
  error = 0;
  std::size_t p = 0;
  if (first_sep.present()) {
    // When both unordered separators are one character, its single occurrence is accepted.
    if (!first_sep.single() || ordered.present() ||
        (second_sep.present() && (second_sep.first != first_sep.first || second_sep.last != first_sep.first)))
      error = 1;
    separator = cfg.allele_separator(1);
    p = first_sep.first;
  } else if (!second_sep.present()) {
    if (ordered.present()) {
      if (!ordered.single()) error = 1;
      separator = cfg.ordered_allele_separator;
      p = ordered.first;
    } else {
      error = 1;
    }
  } else {
    if (!second_sep.single() || ordered.present()) error = 1;
    separator = cfg.allele_separator(2);
    p = second_sep.first;
  }
  if (error == 0) position = static_cast<int32_t>(p);
}

namespace detail {

// Works on the caller's buffer. If "12" is allele 1 and "14" allele 2, "14/12" yields alleles 1
// and 2 and the buffer becomes "12/14". After a separator error or an unknown allele the text is
// left as it was, and an unknown second allele leaves the first one's number in `alleles`.
void convert_genotype(allele_pair& alleles, char* text, std::size_t length, FixedText<1>& separator,
                      int32_t locus_index, int32_t& unknown_allele, int32_t& separator_error) {
  alleles(1) = 0;
  alleles(2) = 0;
  unknown_allele = 0;
  const std::string_view whole(text, length);
  int32_t position = 0;
  locate_separator(whole, separator, position, separator_error);
  if (separator_error != 0) return;

  const std::size_t p = static_cast<std::size_t>(position);
  std::string side[2] = {allele_side(whole.substr(0, p - 1)), allele_side(whole.substr(p))};
  const locus_type& locus = sd.locus(locus_index);
  for (int k = 0; k < 2; ++k) {
    // An empty side keeps allele 0, the mark of a missing allele, and is not an unknown name.
    if (side[k].empty()) continue;
    alleles(k + 1) = allele_number(locus, side[k]);
    if (alleles(k + 1) == 0) {
      unknown_allele = 1;
      return;
    }
  }
  // In an ordered genotype the sequence of the alleles carries meaning, so neither the numbers nor
  // the text may be rearranged.
  if (separator == cfg.ordered_allele_separator) return;

  // A missing allele has the lowest number and moves to the front: "14/" becomes "/14".
  if (alleles(2) < alleles(1)) {
    tools::swap_integers(alleles(1), alleles(2));
    std::swap(side[0], side[1]);
  }
  // The first separator is used even if the text held the second, so both spellings end up as one
  // text.
  const std::string rewritten = side[0] + std::string(cfg.allele_separator(1).trim()) + side[1];
  const std::string padded = pad_to(rewritten, length);
  std::copy_n(padded.data(), length, text);
}

}  // namespace detail

// `code` counts from 1. The reference returned points into a vector that a later call for the same
// locus may enlarge, so it must not be kept across calls.
const GenotypeTable::Decoded& GenotypeTable::decode(int32_t locus_index, int32_t code, const FixedText<10>& text) {
  const auto l = static_cast<std::size_t>(locus_index - 1);
  if (l >= decoded_.size()) decoded_.resize(std::max(l + 1, static_cast<std::size_t>(cfg.loci)));
  std::vector<Decoded>& known = decoded_[l];
  const auto k = static_cast<std::size_t>(code - 1);
  if (k >= known.size()) known.resize(k + 1);
  Decoded& d = known[k];
  // A non-zero code marks an entry already decoded, which is why it is filled in last.
  if (d.code != 0) return d;
  d.text = text;
  convert_genotype(d.alleles, d.text, d.separator, locus_index, d.unknown_allele, d.separator_error);
  // The table may grow here, which moves its texts but not their codes.
  d.code = sd.phenotype_summary(locus_index).texts.code_of(d.text);
  return d;
}

namespace {

// The codes of one text at a locus, as set_genotype stores them; `undecodable` when the text is no
// phenotype name and cannot be decoded (its codes are then what was decoded).
struct TextGenotype {
  int32_t g1 = 0;
  int32_t g2 = 0;
  bool undecodable = false;
};

TextGenotype genotype_of_text(const locus_type& locus, int32_t locus_index, const FixedText<10>& text) {
  TextGenotype g;
  if (text.is_blank()) return g;
  // Phenotype names are tried first, so a name that happens to contain a separator is not split.
  int32_t k = 1;
  while (k <= locus.phenotypes && !(locus.phenotype_name(k) == text)) ++k;
  if (k <= locus.phenotypes) {
    const int32_t f = locus.first_genotype(k);
    const int32_t l = locus.last_genotype(k);
    if (f == l) {
      g.g1 = locus.genotype_allele(1, f);
      g.g2 = locus.genotype_allele(2, f);
      // The minus sign on the second allele marks a heterozygote whose allele order is known:
      // alleles 2 and 5 are stored as 2 and -5.
      if (g.g1 != g.g2) g.g2 = -g.g2;
    } else {
      // A negative first code marks a range of genotype indices instead of alleles: genotypes 4 to
      // 7 are stored as -4 and -7.
      g.g1 = -f;
      g.g2 = -l;
    }
    return g;
  }
  FixedText<10> copy = text;
  allele_pair alleles;
  FixedText<1> separator;
  int32_t unknown_allele = 0;
  int32_t separator_error = 0;
  convert_genotype(alleles, copy, separator, locus_index, unknown_allele, separator_error);
  g.undecodable = unknown_allele != 0 || separator_error != 0;
  g.g1 = alleles(1);
  g.g2 = alleles(2);
  if (g.g1 != g.g2 && separator == cfg.ordered_allele_separator) g.g2 = -g.g2;
  return g;
}

}  // namespace

void set_genotype() {
  // Each distinct text of a locus column is decoded once; the persons then take their text's codes.
  std::vector<std::size_t> base(static_cast<std::size_t>(std::max(cfg.loci, 0)) + 1, 0);
  for (int32_t i = 1; i <= cfg.loci; ++i)
    base[static_cast<std::size_t>(i)] =
        base[static_cast<std::size_t>(i - 1)] + static_cast<std::size_t>(sd.phenotype_summary(i).texts.size());
  std::vector<TextGenotype> decoded(base.back());
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    const phenotype_text_table& texts = sd.phenotype_summary(i).texts;
    for (int32_t c = 1; c <= texts.size(); ++c)
      decoded[base[static_cast<std::size_t>(i - 1)] + static_cast<std::size_t>(c - 1)] =
          genotype_of_text(sd.locus(i), i, texts(c));
  }
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const person_type& who = sd.person(p);
    for (int32_t i = 1; i <= cfg.loci; ++i) {
      const int32_t code = who.phenotype_code(i);
      const TextGenotype& g = decoded[base[static_cast<std::size_t>(i - 1)] + static_cast<std::size_t>(code - 1)];
      // The message is repeated for each person with such a text, and the codes are stored all the
      // same.
      if (g.undecodable) {
        const locus_type& locus = sd.locus(i);
        msg::write(msg::Route::Standard,
                   {msg::cat(" *** ERROR *** IN PEDIGREE NAMED ", who.pedigree_name.trim()),
                    msg::cat(" FOR PERSON NAMED ", who.name.trim()), msg::cat(" AT LOCUS NAMED ", locus.name.trim()),
                    msg::cat(" THE PHENOTYPE ", who.phenotype(i).trim(), " CANNOT BE DECODED IN SET_GENOTYPE."),
                    " THIS SHOULD NOT HAPPEN!?!", " "});
      }
      sd.genotype(1, p, i) = g.g1;
      sd.genotype(2, p, i) = g.g2;
    }
  }
}

void check_x_linked_male_genotypes(int32_t& error) {
  error = 0;
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    const locus_type& locus = sd.locus(i);
    if (!(locus.chromosome_type == "X")) continue;
    for (int32_t j = 1; j <= cfg.people; ++j) {
      const person_type& who = sd.person(j);
      // Whoever is not coded as female is treated as male here.
      if (who.sex == cfg.female) continue;
      const int32_t g1 = sd.genotype(1, j, i);
      const int32_t g2 = sd.genotype(2, j, i);
      bool heterozygous = false;
      if (g1 < 0) {
        const int32_t f = -g1;
        const int32_t l = -g2;
        // Counts past the leading homozygotes. For codes -4 and -7 with genotypes 4 and 5
        // homozygous, k stops at 6 and the second code becomes -5. If genotype 4 is already
        // heterozygous, the male is reported.
        int32_t k = f;
        while (k <= l && locus.genotype_allele(1, k) == locus.genotype_allele(2, k)) ++k;
        if (k == f) {
          heterozygous = true;
        } else if (k <= l) {
          sd.genotype(2, j, i) = -(k - 1);
        }
      } else if (g1 > 0) {
        // An ordered heterozygote has a negative second code, so it differs from the first as
        // well.
        heterozygous = g1 != g2;
      }
      if (heterozygous) {
        msg::write(msg::Route::Standard,
                   {msg::cat(" *** ERROR *** MALE ", who.name.trim(), " IN PEDIGREE ", who.pedigree_name.trim(),
                             " HAS A HETEROZYGOUS GENOTYPE"),
                    msg::cat(" AT THE X-LINKED LOCUS ", locus.short_name.trim(), ".")});
        error = 1;
      }
    }
  }
}

// `a` is the next place for a homozygote: 1/2, 1/1, 2/2 becomes 1/1, 2/2, 1/2. Genotypes move only
// within the phenotype's own range, so stored ranges stay valid, but the index of a single
// genotype may change.
void lead_with_homozygotes(int32_t phenotype_index, int32_t locus_index) {
  locus_type& locus = sd.locus(locus_index);
  int32_t a = locus.first_genotype(phenotype_index);
  for (int32_t g = locus.first_genotype(phenotype_index); g <= locus.last_genotype(phenotype_index); ++g) {
    if (locus.genotype_allele(1, g) != locus.genotype_allele(2, g)) continue;
    tools::swap_integers(locus.genotype_allele(1, a), locus.genotype_allele(1, g));
    tools::swap_integers(locus.genotype_allele(2, a), locus.genotype_allele(2, g));
    ++a;
  }
}

}  // namespace parlix::data_readers
