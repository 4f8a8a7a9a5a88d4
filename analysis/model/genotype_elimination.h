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
  // A nuclear family as elimination walks it: its parents and distinct children as primary MZ
  // twins, each child's sex; found once per family and kept.
  struct Members {
    bool found = false;
    int32_t father = 0;
    int32_t mother = 0;
    std::vector<int32_t> children;
    std::vector<uint8_t> daughters;  // 1 for a female child
  };
  const Members& members(int32_t f);
  std::size_t index(int32_t m, int32_t p) const { return static_cast<std::size_t>((m - 1) * a_ + (p - 1)); }
  uint8_t* set(int32_t i) { return sets_.data() + static_cast<std::size_t>(i - first_person_) * width_; }
  const uint8_t* set(int32_t i) const { return sets_.data() + static_cast<std::size_t>(i - first_person_) * width_; }
  uint64_t& mask(int32_t i) { return masks_[static_cast<std::size_t>(i - first_person_)]; }
  uint64_t mask(int32_t i) const { return masks_[static_cast<std::size_t>(i - first_person_)]; }
  bool valid(int32_t a) const { return a >= 1 && a <= a_; }
  // Calls allow(g) for each candidate g = (m - 1) A + (p - 1) that person i's genotype code allows.
  template <typename Allow>
  void initial(int32_t i, const locus_type& locus, int32_t locus_index, Allow&& allow) const;
  // The child's ordered genotypes that a mother genotype (mm, mp) and a father genotype (fm, fp)
  // can give it, written into out; returns their number (at most 4).
  int32_t offspring(bool daughter, int32_t mm, int32_t mp, int32_t fm, int32_t fp, std::size_t (&out)[4]) const;
  // One pass over a nuclear family; true when a set lost a genotype. The byte form serves any
  // number of alleles, the mask form loci of at most 64 ordered genotypes.
  bool eliminate(const Members& family);
  bool eliminate_masks(const Members& family);
  bool restrict_to(uint8_t* s, const uint8_t* keep) const;
  // offspring_masks_ for the locus in work, when its alleles or chromosome type differ from the
  // table's.
  void prepare_offspring_masks();

  int32_t first_person_ = 0;
  int32_t a_ = 0;
  bool x_linked_ = false;
  std::size_t width_ = 0;            // a_ * a_: possible[(m - 1) A + (p - 1)] per person
  bool use_masks_ = false;           // width_ <= 64: one bit per ordered genotype
  std::vector<uint8_t> sets_;        // byte form: the persons' candidates, one run of width_ each
  std::vector<uint64_t> masks_;      // mask form: the persons' candidates, bit (m - 1) A + (p - 1)
  // Mask form: the child genotypes of a father genotype gf and a mother genotype gm, at
  // 2 (gf width_ + gm) for a son and one further for a daughter.
  std::vector<uint64_t> offspring_masks_;
  int32_t table_alleles_ = -1;
  bool table_x_linked_ = false;
  std::vector<Members> families_;    // by family number, found as met
  std::vector<uint8_t> keep_;        // one family's kept genotypes: father, mother, children
  std::vector<uint64_t> kept_masks_; // mask form: the children's kept genotypes
  std::vector<uint64_t> found_masks_;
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
// termination line, sets sd.run_status.stop_program and error = 1.
enum class Inconsistency { stops_analysis, skips_locus };
void infer(int32_t pedigree, int32_t& error, Inconsistency inconsistency = Inconsistency::stops_analysis);

}  // namespace parlix::genotype_elimination
