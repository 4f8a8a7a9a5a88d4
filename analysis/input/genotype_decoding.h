// Genotype texts and their decoding into allele numbers.
//
// A person's entry in a locus column is a phenotype text of 10 characters: either the name of a
// phenotype declared for the locus, or a genotype written as two allele names around exactly one
// separator. The separator is cfg.allele_separator(1) or cfg.allele_separator(2) for an unordered
// genotype and cfg.ordered_allele_separator for an ordered one. Each side, with every blank
// removed, is an allele name of the locus (compared exactly, case included); an empty side is a
// missing allele. A text that is a separator alone (both alleles missing) decodes to (0, 0)
// without any error and is treated everywhere as a missing phenotype.
//
// Codes stored in sd.genotype(1:2, person, locus):
//   (0, 0)                nothing known (blank text, or both alleles missing)
//   (a1, a2), a1 <= a2    unordered genotype
//   (a1, -a2), a1 != a2   ordered genotype, a1 written first
//   (a, a)                homozygote, ordered or not
//   (-f, -l)              a declared (or added) phenotype compatible with the ordered genotypes
//                         in columns f..l of the locus's genotype_allele
//   (0, a), (a, 0), (0, -a)  one allele missing, the text matching no phenotype name
//
// Nothing here writes a message except set_genotype and check_x_linked_male_genotypes, whose
// messages go to the output file only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::data_readers {

// The two allele numbers of a decoded genotype text: (1) the left allele, (2) the right one.
using allele_pair = Fixed1<int32_t, 2>;

// Finds the one separator of a genotype text (its full length, trailing blanks included).
// separator: the separator character found (blank when none), returned also after an error;
// position: its 1-based column, 0 after an error; error: 1 when the text has no separator, a
// second separator of any kind, or both an unordered and the ordered separator.
void locate_separator(std::string_view text, FixedText<1>& separator, int32_t& position, int32_t& error);

namespace detail {
void convert_genotype(allele_pair& alleles, char* text, std::size_t length, FixedText<1>& separator,
                      int32_t locus_index, int32_t& unknown_allele, int32_t& separator_error);
}  // namespace detail

// Decodes a genotype text at locus `locus_index` (1..loci of sd.locus).
// - separator_error = 1: the text breaks the separator rule; alleles (0, 0), text unchanged.
// - unknown_allele = 1: a non-blank side names no allele of the locus; the sides are examined left
//   then right and decoding stops at the first unknown side (so the right side of a text whose
//   left side failed is not examined); the alleles decoded so far are returned, text unchanged.
// - Otherwise the alleles (0 for an empty side). An ordered genotype keeps the written order and
//   text. An unordered one is sorted (a missing allele first) and the text rewritten as
//   left + allele_separator(1) + right, without blanks, padded to the text's length.
// Callers pass 17-character texts (pedigree checks, allele completion, penetrance file) or
// 10-character ones (set_genotype, superlocus definition).
template <std::size_t N>
void convert_genotype(allele_pair& alleles, FixedText<N>& text, FixedText<1>& separator, int32_t locus_index,
                      int32_t& unknown_allele, int32_t& separator_error) {
  detail::convert_genotype(alleles, text.data(), N, separator, locus_index, unknown_allele, separator_error);
}

// The decodings of the genotype texts met at each locus, by the texts' codes in the locus's column
// table (sd.phenotype_summary(locus).texts), so that a text met again is not decoded again. A
// result is convert_genotype's on the 10-character text: its alleles, separator and error flags,
// the text it leaves (rewritten when unordered and decoded) and that text's code in the table.
// Results hold while the loci's allele names, the separators and the tables' codes stay as they
// are; a table lives for one pass over the persons.
class GenotypeTable {
 public:
  struct Decoded {
    FixedText<10> text;
    int32_t code = 0;
    allele_pair alleles;
    FixedText<1> separator;
    int32_t unknown_allele = 0;
    int32_t separator_error = 0;
  };
  // The decoding of `text`, whose code is `code`, at locus `locus_index` (1..loci of sd.locus).
  const Decoded& decode(int32_t locus_index, int32_t code, const FixedText<10>& text);

 private:
  std::vector<std::vector<Decoded>> decoded_;  // (locus - 1)(code - 1); code 0 = not decoded yet
};

// Fills sd.genotype for persons 1..people and loci 1..loci from the persons' phenotype texts.
// A text equal to a phenotype name of the locus is decoded through that phenotype's genotype
// range, even when it would also read as a genotype: a range of one column gives that column's
// two alleles (the second negated when they differ), a longer range gives (-first, -last).
// Other non-blank texts are decoded with convert_genotype; one that cannot be decoded is
// reported (it should have been rejected by the pedigree checks) and keeps what was decoded.
void set_genotype();

// Males (every sex but cfg.female) are hemizygous at loci whose chromosome_type is "X": a
// heterozygous genotype is reported and sets error to 1; every offender is reported. A range
// (-f, -l) is cut to its leading homozygous genotypes, up to the column before the first
// heterozygous one; a range whose first column is heterozygous is reported.
void check_x_linked_male_genotypes(int32_t& error);

// Moves the homozygous genotypes of phenotype `phenotype_index` of locus `locus_index` to the
// front of its range of genotype_allele columns, keeping their order; only columns inside the
// range move (the order of the heterozygous ones may change).
void lead_with_homozygotes(int32_t phenotype_index, int32_t locus_index);

}  // namespace parlix::data_readers
