// The records of a new pedigree file (unit 63) in the scheme of the pedigree file, for every
// writer of new pedigree files: the format lines (a column-formatted pedigree file only), the
// pedigree records (with pedigree records only) and the person records, through the output
// formats ped_format_1_output and ped_format_2_output. A new pedigree file written so reads back
// through the pedigree reader under the same layout keywords.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/core/fixed_text.h"

namespace parlix::input_data {

// The text that marks a person typed at SNPs in a typed-at-SNPs column or phenotype:
// snps_typed_designator, or "YES_SNPS" when that is "EVERYONE".
FixedText<10> snps_typed_text();

// Whether the run reads binary SNP data and some person is not typed at the SNPs (after the
// success filters): then a new pedigree file marks the typed persons.
bool someone_untyped_at_snps();

// Unless list_directed_read(3) is 1: trim(ped_format_1_input) when read_pedigree_records is set,
// then trim(ped_format_2_input), each with "(A)".
void write_new_pedigree_format_lines();

// When read_pedigree_records is set: the member count, the pedigree name and, when
// read_pedigree_copies is set, the copy count. Returns the format engine's status.
[[nodiscard]] int write_new_pedigree_record(int32_t members, std::string_view name, int32_t copies);

// What a person record carries besides the person's own texts.
struct PersonRecordExtras {
  const FixedText<10>* typed_column = nullptr;      // a typed-at-SNPs column after the phenotype texts
  std::span<const FixedText<10>> appended_texts{};  // texts after the variable texts
};

// Person i: the pedigree name (without pedigree records), the name, the father's and the
// mother's names, sex, twin designator, every phenotype text, the typed column when given, every
// variable text and the appended texts. Returns the format engine's status.
[[nodiscard]] int write_new_person_record(int32_t person, const PersonRecordExtras& extras = {});

}  // namespace parlix::input_data
