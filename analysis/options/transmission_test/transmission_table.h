// The transmissions of one model locus that the transmission/disequilibrium test counts: from
// every heterozygous typed parent to every affected typed child, one row per transmission with the
// allele handed on and the allele kept, repeated once per copy of the pedigree.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::transmission_test_option {

// Which parents' transmissions a round records.
enum class Round { maternal, paternal, both };

// One row per transmission, in the order recorded.
struct TransmissionTable {
  std::vector<int32_t> transmitted;
  std::vector<int32_t> kept;
};

// The rows of one round at one locus, and the children left out because their genotype fits no
// genotypes of their typed parents.
struct RoundTransmissions {
  TransmissionTable table;
  std::vector<int32_t> incompatible_children;
};

// The person's affection status: everyone when all_affected is 1, otherwise a phenotype of
// column affected_number equal to either affected designator.
bool is_affected(int32_t person);

// The rows of one round from the typed alleles of one locus (locus_genotypes.h), persons
// 1..people in order. A child (affected, typed, with a father)
// with both parents typed first draws the origin of its alleles, a pair of parental alleles that
// gives its genotype, whatever rows follow; then the father's rows, then the mother's, each when
// that parent is heterozygous and the round takes its transmissions; in the maternal and paternal
// rounds a heterozygous child whose heterozygous parents carry only two distinct alleles between
// them gives no row, since which parent gave which allele is unknown. A
// child with one typed parent gives that parent's row only in its round, and only when the two
// share exactly one allele and differ in the other. A child whose genotype fits no parental pair
// (genotypes that did not come through genotype elimination) is skipped before any draw and listed.
RoundTransmissions collect_transmissions(const FArray<int32_t, 2>& typed_alleles, const std::vector<uint8_t>& affected,
                                         Round round, rng_draws::WichmannHill& stream);

}  // namespace parlix::transmission_test_option
