// The categories of a window of marker loci: the distinct rows of codes that the complete entries
// of the window show, in ascending order (the first locus decides first, codes compare as
// numbers), each entry labelled with the number of its category.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::analysis_support {

// rows holds m rows of `width` codes each, row i at rows[i * width .. i * width + width - 1].
// Writes the category (1..K) of each row into category[0 .. m - 1] and returns K (0 when m is 0).
// order needs room for m positions; it is left holding the rows in ascending order.
int32_t categorise_rows(std::span<const int32_t> rows, int32_t width, std::span<int32_t> order,
                        std::span<int32_t> category);

}  // namespace parlix::analysis_support
