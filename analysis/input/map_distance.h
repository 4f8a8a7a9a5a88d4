// Conversion of a map distance into a recombination fraction.
#pragma once

namespace parlix::data_readers {

// The recombination fraction of `distance`, given in the unit that cfg.map_distance_units names
// (upper case, trailing blanks ignored):
//   BASES, BP, KB, KILOBASES, MB, MEGABASES  physical units, `mb_per_cm` megabases per
//                                            centimorgan, then the Haldane map function;
//   CENTIMORGANS, CM, M, MORGANS             Haldane: 0.5 (1 - exp(-2m)) for m Morgans;
//   K-CM, KOSAMBI-CENTIMORGANS, K-M,
//   KOSAMBI-MORGANS                          Kosambi: 0.5 tanh(2m);
//   RECOMBINATION-FRACTIONS, RF              the distance itself.
// The control-file reader admits only these sixteen spellings; any other text gives NaN.
double rf_conversion(double mb_per_cm, double distance);

// The recombination fraction of a distance of `morgans` (either sign) by the map function of
// cfg.map_distance_units: Kosambi for its four Kosambi spellings, Haldane for every other unit.
double fraction_of_morgans(double morgans);

}  // namespace parlix::data_readers
