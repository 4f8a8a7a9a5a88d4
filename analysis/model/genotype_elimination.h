// Genotype elimination: the ordered genotypes each person can still have at each model locus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::genotype_elimination {

// The genotype sets of the persons of one pedigree at one model locus, by the rules of infer
// below, for a caller that works locus by locus and keeps only the locus in work instead of
// sd.genotype_set for every locus. Its storage grows to the largest pedigree and allele count met
// and is reused, so a walk over many loci allocates nothing once it has grown.
class PedigreeLocusSets {
 public:
  // Eliminates at model locus l among the persons of the view; false when some person is left
  // without genotypes.
  bool eliminate(const PedigreeView& view, int32_t l);
  // The first (maternal, paternal) genotype left for a person of the view, in the order of
  // genotype_set_type; (0, 0) when none is left.
  std::array<int32_t, 2> first_genotype(int32_t person) const;
  // Writes the sets into sd.genotype_set(person, l) for the persons of the view.
  void store(const PedigreeView& view, int32_t l) const;

 private:
  std::size_t index(int32_t m, int32_t p) const { return static_cast<std::size_t>((m - 1) * a_ + (p - 1)); }
  uint8_t* set(int32_t i) { return sets_.data() + static_cast<std::size_t>(i - first_person_) * width_; }
  const uint8_t* set(int32_t i) const { return sets_.data() + static_cast<std::size_t>(i - first_person_) * width_; }
  bool valid(int32_t a) const { return a >= 1 && a <= a_; }
  void allow(uint8_t* c, int32_t m, int32_t p) const;
  // The candidates that person i's genotype code allows.
  void initial(int32_t i, const locus_type& locus, int32_t locus_index);
  // The child's ordered genotypes that a mother genotype (mm, mp) and a father genotype (fm, fp)
  // can give it, written into out; returns their number (at most 4).
  int32_t offspring(bool daughter, int32_t mm, int32_t mp, int32_t fm, int32_t fp, std::size_t (&out)[4]) const;
  // One pass over a nuclear family; true when a set lost a genotype.
  bool eliminate(const family_type& family);
  bool restrict_to(uint8_t* s, const uint8_t* keep) const;

  int32_t first_person_ = 0;
  int32_t a_ = 0;
  bool x_linked_ = false;
  std::size_t width_ = 0;            // a_ * a_: possible[(m - 1) A + (p - 1)] per person
  std::vector<uint8_t> sets_;        // the persons' candidates, one run of width_ each
  std::vector<uint8_t> keep_;        // one family's kept genotypes: father, mother, children
  std::vector<int32_t> children_;    // the family's distinct children (primary twins)
  std::vector<int32_t> counts_;
  std::vector<std::array<std::size_t, 4>> found_;
};

// Fills sd.genotype_set(person, l) for the model loci l = 1..model_loci and sd.multi_genotypes
// (allocated over all persons when absent) for the persons of pedigree `pedigree`, or of every
// pedigree when it is 0.
//
// Candidates come from sd.genotype: a known unordered genotype in both orders, an ordered one in
// its order, a declared phenotype as its range of ordered genotypes, one known allele as every
// ordered genotype carrying it (on its side when the genotype is ordered), a missing genotype as
// every ordered pair; a person who is not female has only (m, m) at an X-linked locus. The sets
// of MZ co-twins are intersected. Then every nuclear family keeps a parent's or a child's
// genotype only when some compatible mother-father-child triple exists (at an X-linked locus a
// daughter's paternal allele is her father's, a son's paternal side is free), over all families
// of the pedigree again and again until nothing changes. Sets list (maternal, paternal) pairs
// with the maternal allele ascending, then the paternal one.
//
// A pedigree in which a person is left without genotypes at a locus gets the message
// " *** ERROR *** THE GENOTYPES OF PEDIGREE <name> ARE INCONSISTENT AT LOCUS <name>." (every such
// pedigree and locus is reported) and error = 1; otherwise error = 0. A caller that skips the locus
// and goes on asks for the message as a warning, " *** WARNING *** THE GENOTYPES ...", followed by
// " THE LOCUS IS SKIPPED.". An allocation failure writes the out-of-memory message with the
// termination line, sets cfg.stop_program and error = 1.
enum class Inconsistency { stops_analysis, skips_locus };
void infer(int32_t pedigree, int32_t& error, Inconsistency inconsistency = Inconsistency::stops_analysis);

}  // namespace parlix::genotype_elimination
