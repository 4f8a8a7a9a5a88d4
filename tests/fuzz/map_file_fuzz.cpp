// The map file: the input bytes are the whole file. A fixed locus definition file (loci M1, M2
// on chromosome 1, M3 on chromosome 2, OTHER on chromosome 1) is read first through its reader,
// with MODEL_LOCI = M1 M2 M3, two points per interval and ECHO = 2, and the driver's steps
// between the two files run as in a run.
#include <cmath>
#include <vector>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/map_file.h"
#include "host/input_data/name_resolution.h"
#include "input/unique_names.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

constexpr const char* kLoci =
    "M1 1 2 0\nA\nB\n"
    "M2 1 2 0\nA\nB\n"
    "M3 2 2 0\nA\nB\n"
    "OTHER 1 2 0\nA\nB\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::begin_run();
  cfg.echo = 2;
  cfg.locus_file = fuzzing::write_scratch("run.def", kLoci);
  cfg.map_file = fuzzing::write_scratch("run.map", data, size);
  cfg.model_loci_names = {"M1", "M2", "M3"};
  cfg.points_per_interval = 2;
  int32_t error = 0;
  input_data::read_locus_definition_file(error);
  if (error == 0) input_data::resolve_definition_names(error);
  fuzzing::require(error == 0 && cfg.model_loci == 3, "the fixed definition is read");
  data_readers::unique_locus_names(error);
  fuzzing::require(error == 0, "the fixed locus names are unique");
  input_data::read_map_file(error);
  if (error == 0) {
    input_data::build_map_points(error);
    fuzzing::require(error == 0, "the map points are built");
    int32_t points = cfg.model_loci;
    for (int32_t l = 1; l < cfg.model_loci; ++l) {
      const int32_t inner = sd.interval_specific_points(l);
      fuzzing::require(inner == 0 || inner == cfg.points_per_interval, "interior points only as asked");
      points += inner;
    }
    fuzzing::require(cfg.map_points == points && sd.map_distance.size(2) == points, "one record per map point");
    std::vector<bool> placed(static_cast<std::size_t>(cfg.model_loci) + 1, false);
    for (int32_t i = 1; i <= cfg.model_loci; ++i) {
      const int32_t l = sd.map_order(i);
      fuzzing::require(l >= 1 && l <= cfg.model_loci && !placed[static_cast<std::size_t>(l)],
                       "the map order is a permutation");
      placed[static_cast<std::size_t>(l)] = true;
      fuzzing::require(sd.map_name(sd.model_locus_point(l)) == sd.locus(cfg.model_locus(l)).name,
                       "each model locus has its own point");
    }
    for (int32_t p = 1; p <= points; ++p)
      for (int r = 1; r <= 3; ++r)
        fuzzing::require(std::isfinite(sd.map_position(r, p)) && std::isfinite(sd.map_distance(r, p)),
                         "map positions are numbers");
  }
  fuzzing::end_run();
  return 0;
}
