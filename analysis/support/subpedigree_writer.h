// The sub-pedigree writer: the parts of a pedigree written to the new pedigree file (unit 63,
// opened by the caller, who also writes its format lines), each part as a pedigree of its own,
// under a name made of a part label, ":" and the pedigree's name. The cluster model of the SNP
// kinship option calls output_subpedigrees for every pedigree; the trimming options write their
// kept parts with the same names and records (SubpedigreeRecords) and rules of their own.
//
// Names: part k of a pedigree is labelled A..Z (1..26), AA..ZZ (27..702), then A_A..A_Z, AAA..AZZ,
// B_A, ..., ZZZ (703..18,954); the sub-pedigree name is the label, ":" and the pedigree name,
// cut to 11 characters. A pedigree of one part keeps its own name. A generated name "PED#0012"
// loses the leading zeros of its number first ("PED#12"), in the pedigree's record for the rest
// of the run. Two parts that would get the same name in one file (A_A:FAMILY1 from both FAMILY12
// and FAMILY13), and a pedigree of more parts than there are labels, stop the writer with an
// error: a file must never hold two pedigrees of one name.
//
// Records: a pedigree record (the number of persons and the name) when the pedigree file has
// them, then a person line per member, with the parents only when both are in the part. Under
// binary SNP data some of whose persons are not typed (`snps_typed` = 1), the typed persons are
// marked with SNPS_TYPED_DESIGNATOR ("YES_SNPS" for "EVERYONE"), in an extra column or in the
// typed-at-SNPs factor column, and only they are numbered in new_order; otherwise every written
// person is numbered. new_order(p) is the person's position among the persons numbered so far,
// kept in the caller's counter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {

// Parts 1..max_subpedigree_parts of one pedigree have distinct labels.
inline constexpr int32_t max_subpedigree_parts = 18954;

// The label of part k, 1 <= k <= max_subpedigree_parts.
std::string subpedigree_label(int32_t k);

// The "PED#" rule on the name of pedigree p: the zeros in characters 5, 6 and 7 are blanked one
// after another (stopping at the first other character), then the blanks are removed. Other
// names are left alone.
void normalize_pedigree_name(int32_t p);

// The prefix, ":" and the name without trailing blanks, cut to 11 characters.
PedigreeName subpedigree_name(std::string_view prefix, const PedigreeName& pedigree_name);

// False, after the error message, when pedigree p has more parts than there are labels.
[[nodiscard]] bool parts_can_be_labelled(int32_t p, int32_t parts);

// The names given to the pedigrees of one new pedigree file.
class NewPedigreeNames {
 public:
  // Records `name` as given to a pedigree made from pedigree p. False, after the error message,
  // when the file already has a pedigree of that name.
  [[nodiscard]] bool claim(const PedigreeName& name, int32_t p);

 private:
  std::unordered_map<std::string, int32_t> source_;  // name -> the pedigree it came from
};

// The records of the sub-pedigrees, with the working copies of the texts of the person being
// written (phenotypes and variables), which the caller may change between load and write_person.
class SubpedigreeRecords {
 public:
  explicit SubpedigreeRecords(int32_t snps_typed);

  // The pedigree record, when the pedigree file has records: `members`, the name and, when the
  // file has copies, pedigree_copies(p).
  void write_pedigree_record(int32_t members, const PedigreeName& name, int32_t p) const;

  // Copies the phenotype and variable texts of person i into the working copies.
  void load(int32_t i);
  std::span<FixedText<10>> phenotypes() { return phenotypes_; }
  std::span<FixedText<16>> variables() { return variables_; }

  // The typed-at-SNPs handling and numbering of person i, then its line with the working copies,
  // under `name` (written first when the file has no pedigree records), with its parents' names
  // or blank parents.
  void write_person(int32_t i, const PedigreeName& name, bool with_parents, int32_t& counter);

 private:
  int32_t snps_typed_;
  FixedText<10> typed_mark_;
  std::vector<FixedText<10>> phenotypes_;
  std::vector<FixedText<16>> variables_;
  std::vector<fmt::Item> items_;
};

// The numbering of written persons starts afresh: new_order(0..people) allocated when it is not,
// and every entry 0.
void reset_new_order();

// When the data have binary SNP genotypes not held by everyone (all_typed_at_snps not 1) and a
// typed-at-SNPs factor column, every person first..last whose text there is not
// snps_typed_designator has new_order -1: it has no SNP genotypes.
void mark_persons_without_snp_genotypes(int32_t first, int32_t last);

// 1 when the data have binary SNP files and some person is not typed at the SNPs (typed_at_snps
// not 1), else 0.
int32_t snps_typed_flag();

// Writes parts 1..parts of pedigree `pedigree` (the PED# rule applied first, also when parts is
// 0). For part j, head(j) is the local index (person - pedigree_start + 1) of its first member,
// next(v) the member after v (0 after the last) and component(v) the head of v's part. A pedigree
// of fewer than two parts keeps its name; parts are named by subpedigree_name(label of j, name).
// False, after the error message and with stop_program set, when a name is repeated in the file
// (`names`) or there are too many parts; the parts written before stay in the file.
[[nodiscard]] bool output_subpedigrees(int32_t pedigree, int32_t parts, int32_t snps_typed,
                                       const FArray<int32_t, 1>& component, const FArray<int32_t, 1>& head,
                                       const FArray<int32_t, 1>& next, int32_t& counter, NewPedigreeNames& names);

}  // namespace parlix::analysis_support
