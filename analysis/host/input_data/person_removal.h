// Removal of persons from the data set after the pedigree file has been read.
#pragma once

namespace parlix::input_data {

// Removes every person whose typed_at_snps is not 1, as the pedigree reader leaves out persons
// not typed at the SNPs in an option-24 run: later persons move up, each pedigree block shrinks
// (it may become empty: finish = start - 1), links and list entries that name a removed person
// become 0 or leave their lists, and people = the persons kept. Covered: the person records,
// father, mother, next_twin (twin sets relinked among their kept members), perm_people,
// perm_proband, offspring, mate, genotype, genotype_set, multi_genotypes, new_order, the pedigree blocks, the
// name keys of keychain, the families' parents and children, founder_list, and the sex and
// founder counts (males, females, pedigree_summary%males and %females, male_founders,
// female_founders).
void remove_persons_without_slots();

}  // namespace parlix::input_data
