// The variable file: the first input byte chooses list-directed or column reading, with or without
// standard data checking; the other bytes are the variable file. A fixed definition file without
// variables is read first and a fixed pedigree file after, as in a run, so that the persons'
// values meet the bounds the file gave.
#include <array>
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "pedigree_run.h"

using namespace parlix;

namespace {

constexpr const char* definition = R"(M1      1   2   0
1   0.5
2   0.5
)";

// Three values per person: a variable file of fewer variables leaves the rest unread.
constexpr const char* pedigree = R"(F1 1 . . M . 1/2 12.5 40   -3
F1 2 . . F . 2/2 13    .    1E3
F1 3 1 2 M . 1/2 .     0.5  7
)";

constexpr std::array<const char*, 4> modes = {
    "",
    "STANDARD_DATA_CHECKING = YES\nECHO = 2\n",
    "LIST_DIRECTED_READ(5) = NO\nECHO = 2\n",
    "LIST_DIRECTED_READ(5) = NO\nSTANDARD_DATA_CHECKING = YES\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::write_scratch("var.def", definition);
  fuzzing::write_scratch("run.ped", pedigree);
  fuzzing::write_scratch("run.var", data + 1, size - 1);
  const std::string control = fuzzing::scratch_control_lines("var.def", "run.ped") + "OPTION = 16\nVARIABLE_FILE = \"" +
                              fuzzing::scratch_path("run.var") + "\"\n" + modes[data[0] % modes.size()];
  const bool clean = fuzzing::run_through_pedigrees(control);
  if (clean || sd.variable.allocated()) {
    fuzzing::require(sd.variable.size() == cfg.variables, "the variable records are the counted variables");
    for (const variable_type& v : sd.variable) {
      fuzzing::require(!std::isnan(v.lower_bound) && !std::isnan(v.upper_bound), "bounds are numbers");
      fuzzing::require(v.bounds_given >= 0 && v.bounds_given <= 2, "at most two bounds");
    }
  }
  if (clean) fuzzing::check_pedigree_invariants();
  fuzzing::end_run();
  return 0;
}
