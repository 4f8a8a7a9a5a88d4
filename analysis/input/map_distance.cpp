/*
 * Finds the configured unit in one table of spellings, which gives both the map function and the
 * scale that turns a distance into Morgans. Both public functions repeat the lookup at each call,
 * so a changed cfg.map_distance_units takes effect at once. They part ways when the unit is
 * unknown: rf_conversion gives NaN, fraction_of_morgans falls back to Haldane.
 */
#include "input/map_distance.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "host/core/constants.h"

namespace parlix::data_readers {
namespace {

enum class MapFunction { Haldane, Kosambi, None };

struct Spelling {
  std::string_view name;
  MapFunction function;
  // With mb_per_cm = 1, KB comes to 1.0e5 kilobases per Morgan, so a distance of 1000 KB is 0.01
  // Morgan.
  double units_per_morgan;  // the product with mb_per_cm for physical units
  bool physical;
};

constexpr Spelling spellings[] = {
    {"BASES", MapFunction::Haldane, 1.0e8, true},
    {"BP", MapFunction::Haldane, 1.0e8, true},
    {"KB", MapFunction::Haldane, 1.0e5, true},
    {"KILOBASES", MapFunction::Haldane, 1.0e5, true},
    {"MB", MapFunction::Haldane, 100.0, true},
    {"MEGABASES", MapFunction::Haldane, 100.0, true},
    {"CENTIMORGANS", MapFunction::Haldane, 100.0, false},
    {"CM", MapFunction::Haldane, 100.0, false},
    {"M", MapFunction::Haldane, 1.0, false},
    {"MORGANS", MapFunction::Haldane, 1.0, false},
    {"K-CM", MapFunction::Kosambi, 100.0, false},
    {"KOSAMBI-CENTIMORGANS", MapFunction::Kosambi, 100.0, false},
    {"K-M", MapFunction::Kosambi, 1.0, false},
    {"KOSAMBI-MORGANS", MapFunction::Kosambi, 1.0, false},
    {"RECOMBINATION-FRACTIONS", MapFunction::None, 1.0, false},
    {"RF", MapFunction::None, 1.0, false},
};

const Spelling* spelling_of_units() {
  for (const Spelling& s : spellings)
    if (cfg.map_distance_units == s.name) return &s;
  return nullptr;
}

}  // namespace

double fraction_of_morgans(double morgans) {
  const Spelling* s = spelling_of_units();
  if (s != nullptr && s->function == MapFunction::Kosambi) return 0.5 * std::tanh(2.0 * std::fabs(morgans));
  // Also reached for RF and for a unit not in the table, since only the Kosambi spellings are
  // singled out above.
  return 0.5 * (1.0 - std::exp(-2.0 * std::fabs(morgans)));
}

double rf_conversion(double mb_per_cm, double distance) {
  if (const Spelling* found = spelling_of_units()) {
    const Spelling& s = *found;
    const double u = s.physical ? mb_per_cm * s.units_per_morgan : s.units_per_morgan;
    switch (s.function) {
      case MapFunction::Haldane:
        // For 10 CM, u is 100 and the result is (1 - exp(-0.2)) / 2, about 0.0906.
        return (1.0 - std::exp(-2.0 * distance / u)) * 0.5;
      case MapFunction::Kosambi:
        // Equal to 0.5 (exp(4m) - 1) / (exp(4m) + 1), and 0.5 where exp(4m) would overflow.
        return 0.5 * std::tanh(2.0 * (distance / u));
      case MapFunction::None:
        return distance;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace parlix::data_readers
