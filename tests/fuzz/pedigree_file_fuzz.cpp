// The pedigree file: the first input byte chooses the reading settings (layout detection, pedigree
// copies, LINKAGE style, forced list-directed or column reading, the SNP association option that
// drops untyped persons, standard data checking, the shortest line buffer allowed); the other bytes are the
// pedigree file. A fixed definition file is read through its reader first, as in a run.
#include <array>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "pedigree_run.h"

using namespace parlix;

namespace {

// A marker with declared alleles, an affection locus with declared phenotypes, a locus whose
// alleles come from the data, an X-linked marker, two factors and two variables.
constexpr const char* definition = R"(M1      1   3   0
1   0.5
2   0.3
3   0.2
AFF     1   2   2
N
D
1   1
N/N
2   2
D/D
N/D
D7      7   0   0
XM      X   2   0
A   0.5
B   0.5
[FACTORS]
TYPED   2
NO
YES
STUDY   0
[VARIABLES]
AGE, 0, 120
BMI
)";

constexpr const char* snp_definition = R"(    2.40  = FILE FORMAT VERSION NUMBER.
       2  = NUMBER OF SNPS LISTED HERE.
rs1              1            1000 A    G
rs2              1            2000 C    T
)";

// The settings of each reading mode, beside the file names.
constexpr std::array<const char*, 8> modes = {
    "OPTION = 16\nECHO = 2\n",
    "OPTION = 16\nECHO = 2\nREAD_PEDIGREE_COPIES = YES\n",
    "OPTION = 16\nECHO = 2\nPEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\nAFFECTED_LOCUS_OR_FACTOR = AFF\n"
    "AFFECTED_DESIGNATOR = 2\n",
    "OPTION = 9\nLIST_DIRECTED_READ(3) = YES\nREAD_PEDIGREE_RECORDS = YES\n",
    "OPTION = 24\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\nALL_TYPED_AT_SNPS = NO\n",
    "OPTION = 16\nECHO = 2\nSTANDARD_DATA_CHECKING = YES\n",
    "OPTION = 16\nLIST_DIRECTED_READ(3) = NO\nREAD_PEDIGREE_RECORDS = NO\n",
    "OPTION = 7\nMAX_LINE_LEN_PED = 256\nAFFECTED_LOCUS_OR_FACTOR = AFF\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t mode = data[0] % modes.size();
  fuzzing::write_scratch("ped.def", definition);
  std::string control = fuzzing::scratch_control_lines("ped.def", "run.ped") + modes[mode];
  if (mode == 4) {
    fuzzing::write_scratch("run.snpdef", snp_definition);
    for (const auto& [keyword, file] : {std::pair{"SNP_DEF_FILE", "run.snpdef"}, std::pair{"SNP_DATA_FILE", "run.bed"},
                                        std::pair{"PLOT_FILE", "run.plot"}})
      control += std::string(keyword) + " = \"" + fuzzing::scratch_path(file) + "\"\n";
  }
  fuzzing::write_scratch("run.ped", data + 1, size - 1);
  if (fuzzing::run_through_pedigrees(control)) fuzzing::check_pedigree_invariants();
  fuzzing::end_run();
  return 0;
}
