/*
 * Turns the typed alleles of one locus into rows of allele handed on and allele kept. Each
 * affected, typed child with a father is checked against its typed parents, then the parental
 * origin of its alleles is drawn at random among the fitting ones, and heterozygous parents yield
 * rows. The fit checks must come before the draws, which repeat until they succeed. Rows and
 * random draws both follow person order, so the result depends on the state of the stream passed
 * in.
 */
#include "options/transmission_test/transmission_table.h"

#include <array>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::transmission_test_option {
namespace {

// The two alleles of a typed person, allele k at index k - 1.
using Alleles = std::array<int32_t, 2>;

Alleles alleles_of(const FArray<int32_t, 2>& typed_alleles, int32_t person) {
  return {typed_alleles(1, person), typed_alleles(2, person)};
}

// An untyped person is stored as (0, 0), so the first allele alone decides.
bool typed(const Alleles& g) { return g[0] != 0; }
bool heterozygous(const Alleles& g) { return g[0] != g[1]; }
int32_t allele(const Alleles& g, int32_t k) { return g[static_cast<std::size_t>(k - 1)]; }

int32_t distinct_alleles(const Alleles& x, const Alleles& y) {
  std::array<int32_t, 4> list{x[0], x[1], y[0], y[1]};
  tools::sort_integers(list);
  int32_t n = 0;
  tools::purge_integers(list, n);
  return n;
}

// Some allele of the child is the father's and the other the mother's.
bool fits_parents(const Alleles& child, const Alleles& father, const Alleles& mother) {
  // The child's allele a is tried against the father and 3 - a, its other one, against the mother;
  // a child 1/1 of parents 1/2 and 2/3 therefore fails although it shares an allele with the
  // father.
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b)
      for (int32_t c = 1; c <= 2; ++c)
        if (allele(child, a) == allele(father, b) && allele(child, 3 - a) == allele(mother, c)) return true;
  return false;
}

bool fits_parent(const Alleles& child, const Alleles& parent) {
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b)
      if (allele(child, a) == allele(parent, b)) return true;
  return false;
}

// With parent 4/7 and handed_on 2, each copy adds 7 to transmitted and 4 to kept; the two vectors
// grow together, so an index names the same row in both.
void add_rows(TransmissionTable& table, const Alleles& parent, int32_t handed_on, int32_t copies) {
  for (int32_t k = 0; k < copies; ++k) {
    table.transmitted.push_back(allele(parent, handed_on));
    table.kept.push_back(allele(parent, 3 - handed_on));
  }
}

// The parental alleles the child's genotype came from: the child's allele a is the father's
// allele b, its other allele the mother's allele c. Redraws from a until the pair fits, so the
// trio must fit.
struct Origin {
  int32_t father = 0;  // b
  int32_t mother = 0;  // c
};

Origin draw_origin(const Alleles& child, const Alleles& father, const Alleles& mother, rng_draws::WichmannHill& stream) {
  for (;;) {
    const int32_t a = rng_draws::random_integer(stream, 2);
    const int32_t b = rng_draws::random_integer(stream, 2);
    if (allele(child, a) != allele(father, b)) continue;
    const int32_t c = rng_draws::random_integer(stream, 2);
    // Starting over from a makes every fitting (a, b, c) equally likely. Redrawing c alone could
    // loop forever: for child 1/2, father 1/2 and mother 1/3, giving the father's 1 leaves a 2 the
    // mother lacks.
    if (allele(child, 3 - a) != allele(mother, c)) continue;
    return {b, c};
  }
}

// The parent's allele the child received (the child and parent must share one).
int32_t draw_single_origin(const Alleles& child, const Alleles& parent, rng_draws::WichmannHill& stream) {
  for (;;) {
    const int32_t a = rng_draws::random_integer(stream, 2);
    const int32_t b = rng_draws::random_integer(stream, 2);
    if (allele(child, a) == allele(parent, b)) return b;
  }
}

}  // namespace

bool is_affected(int32_t person) {
  if (cfg.all_affected == 1) return true;
  // Without an affection column nobody is affected, and the column number is never used as an
  // index.
  if (cfg.affected_number < 1) return false;
  const FixedText<10>& status = sd.person(person).phenotype(cfg.affected_number);
  return status == cfg.affected_designator(1) || status == cfg.affected_designator(2);
}

RoundTransmissions collect_transmissions(const FArray<int32_t, 2>& typed_alleles, const std::vector<uint8_t>& affected,
                                         Round round, rng_draws::WichmannHill& stream) {
  RoundTransmissions out;
  const bool one_round = round == Round::both;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const Alleles child = alleles_of(typed_alleles, p);
    if (affected[static_cast<std::size_t>(p - 1)] == 0 || !typed(child) || sd.father(p) == 0) continue;
    const Alleles father = alleles_of(typed_alleles, sd.father(p));
    const Alleles mother = alleles_of(typed_alleles, sd.mother(p));
    const int32_t copies = sd.pedigree_copies(sd.person(p).pedigree);
    if (typed(father) && typed(mother)) {
      if (!fits_parents(child, father, mother)) {
        out.incompatible_children.push_back(p);
        continue;
      }
      // With both parents 1/2 and a child 1/2, either parent may have given the 1. When both
      // parents are counted together this does not matter: one 1 and one 2 are handed on either
      // way.
      const bool ambiguous = !one_round && heterozygous(child) && heterozygous(father) && heterozygous(mother) &&
                             distinct_alleles(father, mother) == 2;
      const Origin origin = draw_origin(child, father, mother, stream);
      if (heterozygous(father) && (one_round || (round == Round::paternal && !ambiguous)))
        add_rows(out.table, father, origin.father, copies);
      if (heterozygous(mother) && (one_round || (round == Round::maternal && !ambiguous)))
        add_rows(out.table, mother, origin.mother, copies);
    } else if (typed(father) || typed(mother)) {
      const bool by_father = typed(father);
      if (!one_round && round != (by_father ? Round::paternal : Round::maternal)) continue;
      const Alleles& parent = by_father ? father : mother;
      // Among pairs sharing an allele, three distinct ones mean child 1/2 with parent 1/3, where 1
      // was surely handed on and 3 kept. Child 1/1 with parent 1/2 has two and gives no row.
      if (distinct_alleles(child, parent) != 3) continue;
      if (!fits_parent(child, parent)) {
        out.incompatible_children.push_back(p);
        continue;
      }
      add_rows(out.table, parent, draw_single_origin(child, parent, stream), copies);
    }
  }
  return out;
}

}  // namespace parlix::transmission_test_option
