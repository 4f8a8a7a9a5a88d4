// Writers of a new pedigree file that break every pedigree into smaller ones: single persons
// (with their MZ co-twins) that meet a criterion, or the nuclear families.
//
// Both write to the new pedigree file (unit 63, opened by the caller; neither opens, rewinds or
// closes it) in the scheme of the pedigree file: the format lines of a column-formatted file,
// then per part a pedigree record (when the file has records) and its person lines, through the
// runtime formats `ped_format_1_output` and `ped_format_2_output`. Both renumber the written
// persons that carry SNP genotypes for the host's writer of the new SNP data file:
//   sd.new_order(i)        the position of person i's last line (1, 2, ...), 0 when the person
//                          was not counted, -1 when marked as lacking SNP genotypes; entry 0 is
//                          the number of positions;
//   sd.new_order_person(k) the person of position k (1..new_order(0)), so that a person written
//                          twice (a child in one family and a parent in another) keeps both.
// A part keeps its pedigree's name when the pedigree yields exactly one part; otherwise part n is
// named by the letter of code 64 + n ("A", "B", ...), a colon and the pedigree name, cut to 8
// characters. Letters stop at the 62nd part ("~"): later parts are named by their number
// ("63:NAME"), with a warning once per pedigree. A warning also names two pedigrees whose parts
// get the same name.
#pragma once

namespace parlix::analysis_support {

// Who forms a part of its own: a person with a mother in the pedigree, a founder, a person with
// children, or a person with a value of the first analysed quantitative trait. Only the primary
// member of an MZ twin set is tested; its co-twins join its part whatever their own data.
enum class PartCriterion { Child, Founder, Parent, QuantitativeTrait };

// Writes every person who meets the criterion, with its co-twins, as a pedigree of its own with
// blank parents. QuantitativeTrait needs at least one entry in sd.quantitative_trait.
void print_pedigree_parts(PartCriterion criterion);

// Writes every nuclear family as a pedigree of its own: the mother and the father as founders,
// then the children with their parent names (and, when individuals_permuted is set, each child's
// co-twins right after it). A parent who is an MZ twin is written as the co-twin that the first
// child names, without its twin designator, and every child of the family names that co-twin. A
// childless founder belongs to no family and is not written.
void print_nuclear_families();

}  // namespace parlix::analysis_support
