// The kinship-coefficient file with its map-position file. The first input byte chooses which
// of the two the rest of the input is (see two_file_support.h); the other is the fixture
// kinship/good.ikef (naming run.map) or kinship/good.map. The study: pedigree FAM1 of four and
// pedigree TWINS with an MZ pair, read through the pedigree reader; three map points; classes
// additive 1, dominance 2, QTL 3, X-linked additive 4 and environmental 5. The reader is called
// for every map point in order, as the driver calls it, until it fails.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/coefficient_file.h"
#include "two_file_support.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

constexpr int32_t map_points = 3;
constexpr int32_t classes = 4;  // the five less the environmental one

const char* const study_pedigree =
    "FAM1 F . . M .\nFAM1 M . . F .\nFAM1 A F M M .\nFAM1 B F M F .\n"
    "TWINS P . . M .\nTWINS Q . . F .\nTWINS T1 P Q M X\nTWINS S P Q F .\nTWINS T2 P Q M X\n";

// The map points of kinship/good.map: positions in Morgans.
struct MapPoint {
  const char* marker;
  double male, female;
};
constexpr MapPoint points[map_points] = {{"M1", 0.0, 0.0}, {"M2", 0.1, 0.12}, {"M3", 0.25, 0.3}};

void set_map_points() {
  cfg.map_points = map_points;
  sd.map_name.allocate(map_points);
  sd.map_distance.allocate(3, map_points);
  for (int32_t x = 1; x <= map_points; ++x) {
    const MapPoint& m = points[x - 1];
    sd.map_name(x) = m.marker;
    sd.map_distance(1, x) = m.male;
    sd.map_distance(2, x) = m.female;
    sd.map_distance(3, x) = (m.male + m.female) / 2;
  }
}

void check_coefficients() {
  using fuzzing::require;
  require(sd.coefficient.allocated() && sd.coefficient.size(1) == cfg.pedigrees && sd.coefficient.size(2) == classes,
          "coefficient has a column per class for every pedigree");
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
    for (int32_t c = 1; c <= classes; ++c) {
      const FArray<double, 1>& v = sd.coefficient(p, c).values;
      require(v.size() == n * (n + 1) / 2, "a vector holds every pair of its pedigree");
      for (int64_t k = 1; k <= v.size(); ++k) require(std::isfinite(v(k)), "coefficients are finite");
    }
    // The MZ twins share the coefficient of their set's listed member, whose diagonal is above 0.
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
      if (!sd.person(i).twin_designator.is_blank())
        require(sd.coefficient(p, 3).values(tools::locate_vector_index(i, i, sd.pedigree_start(p) - 1)) > 0.0,
                "an MZ twin's QTL coefficient with himself is above 0");
  }
  require(!io::is_open(coefficient_unit) && !io::is_open(map_position_unit), "both files are closed at the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string fixed_ikef = fuzzing::fixture_naming("kinship/good.ikef", "run.map");
  static const std::string fixed_map = fuzzing::fixture_text("kinship/good.map");
  fuzzing::TwoFileRun run(data, size, study_pedigree, {"run.ikef", fixed_ikef, "run.map", fixed_map});
  set_map_points();
  cfg.covariance_classes = 5;
  cfg.additive_component = 1;
  cfg.dominance_component = 2;
  cfg.qtl_component = 3;
  cfg.x_linked_additive_component = 4;
  cfg.environmental_component = 5;
  cfg.coefficient_file = "run.ikef";
  for (int32_t point = 1; point <= map_points && run.error == 0; ++point)
    data_readers::read_coefficient_data(point, point == map_points ? 1 : 0, run.error);
  if (run.error == 0) check_coefficients();
  run.finish();
  return 0;
}
