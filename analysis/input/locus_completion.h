// Completion of the locus records from the pedigree data: the alleles of loci declared without
// any, and one added phenotype for each distinct partly missing genotype. The pedigree reader
// calls get_alleles_from_phenotypes and then expand_phenotype_list, once, after the phenotype
// summaries are built and before set_genotype decodes the persons' genotypes.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// For every locus 1..loci declared without alleles: the distinct allele names of its genotype
// texts (sd.phenotype_summary values) become its alleles, in character order (so names 1, 2, 10
// become alleles 1, 10, 2); codominant := 1; allele_name, frequency_text and frequency (alleles + 1
// rows by populations), common_allele and frequency_unknown are allocated when missing;
// frequency_text is blank and frequency_unknown true, the frequencies being left to gene counting.
// A locus whose texts name no allele gets the single dummy allele "NA" with frequency 1.0 in every
// population (prior_count 1.0, frequency_unknown false) and keeps alleles = 0. snp := 1 when the
// locus has fewer than 3 alleles, else 0.
//
// The persons' genotype texts at such a locus are then rewritten as convert_genotype returns them
// (as the pedigree checks do at loci with declared alleles), so that one genotype has one text,
// and that column's phenotype summary and codes are rebuilt (nothing is printed).
//
// A text breaking the separator rule is reported (output file only), error := 1, and that locus is
// left without alleles; the other loci are still completed. cfg.standard_snps := the number of
// loci whose snp flag is set, declared or derived.
void get_alleles_from_phenotypes(int32_t& error);

// For every locus 1..loci with n alleles: each distinct text of its column that decodes to a
// genotype with exactly one missing allele becomes a new phenotype of that name, compatible with
// the n (ordered separator) or 2n - 1 (unordered) genotypes it may stand for, appended as new
// genotype_allele columns: ordered with the first allele missing (k, a2), with the second missing
// (a1, k), k = 1..n; unordered with the known allele m (k, m) for k = 1..n, then (m, k) for k != m.
// At an X-linked locus that received phenotypes, every phenotype's range then leads with its
// homozygous genotypes. A locus without partly missing texts is left unchanged. A text with both
// alleles missing adds nothing (it stands for a missing phenotype).
void expand_phenotype_list();

}  // namespace parlix::data_readers
