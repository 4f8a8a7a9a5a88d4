// Report pieces that the kinship analyses of pedigree data and of SNP data write alike: a
// pedigree's average inbreeding line and the three rankings of the most deviant relative pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/core/farray.h"

namespace parlix::relatedness_option {

// The line " PEDIGREE <name> HAS AVERAGE INBREEDING COEFFICIENT <F8.5>." (an empty line before
// and after) for pedigree p, from the self pairs of its packed pair vector `kinship`: the mean of
// 2 x kinship(i, i) - 1 over its members, or, when `xlinked`, over its females only ("HAS AVERAGE
// FEMALE INBREEDING COEFFICIENT"; no line for a pedigree without females). The second form takes
// kinship(i, i) of person i from `self_kinship`.
void write_average_inbreeding(int32_t p, const FArray<double, 1>& kinship, bool xlinked);
void write_average_inbreeding(int32_t p, const std::function<double(int32_t person)>& self_kinship, bool xlinked);

// A statistic of a deviant pair as its rows show it: "(F8.4)", or the exponent form of eight
// characters where that does not fit (a ratio to a pedigree kinship near 0 passes 1000).
std::string deviation_text(double statistic);

// Writes the three rankings of the pairs 1..T whose statistics are the columns of
// `statistic` (T, 3) to the summary file: the title "MOST DEVIANT RELATIVE PAIRS:", then for
// s = 1, 2, 3 the line " STATISTIC NUMBER s" after two empty lines, the `header` lines and
// row(q, s) for the pairs q at ranks 1..min(T, maximum_kinship_pairs) by decreasing absolute
// value of statistic s (a stable sort, so ties keep the order of the pairs). row() writes the
// pair's line or, where its analysis says so, nothing. False, after the out-of-memory message,
// when the ranking cannot be allocated.
[[nodiscard]] bool write_deviant_pair_rankings(const FArray<double, 2>& statistic,
                                               std::initializer_list<std::string_view> header,
                                               const std::function<void(int32_t q, int32_t s)>& row);

}  // namespace parlix::relatedness_option
