// The front of a run for the targets that end in the pedigree reader: a control file written from
// the target's settings, the output files, then the driver's own steps through the pedigree file,
// and the invariants of a pedigree reading that returned without error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "driver/run.h"
#include "host/input_data/control_file.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::fuzzing {

// The lines of a control file naming the run's files in the scratch folder: the output and
// summary files, the new definition and pedigree files, and `locus_file` and `pedigree_file`
// (scratch file names) when given.
inline std::string scratch_control_lines(std::string_view locus_file, std::string_view pedigree_file) {
  std::string text = "VERBOSE = NO\n";
  const auto name = [&text](std::string_view keyword, std::string_view file) {
    text += std::string(keyword) + " = \"" + scratch_path(file) + "\"\n";
  };
  name("OUTPUT_FILE", "run.out");
  name("SUMMARY_FILE", "run.sum");
  name("NEW_DEF_FILE", "new.def");
  name("NEW_PED_FILE", "new.ped");
  if (!locus_file.empty()) name("LOCUS_FILE", locus_file);
  if (!pedigree_file.empty()) name("PEDIGREE_FILE", pedigree_file);
  return text;
}

// Reads the control text as the driver reads its control file, opens the output files and takes
// the driver's steps through the pedigree file. True when every step returned without error.
inline bool run_through_pedigrees(const std::string& control_text) {
  begin_run(false);
  cfg.control_file = write_scratch("run.ctl", control_text);
  input_data::ControlFileReport report;
  if (input_data::read_control_file(report) != 0) return false;
  cfg.verbose = 0;
  if (io::open(output_unit, cfg.output_file.trim(), io::Status::Replace) != 0 ||
      io::open(summary_unit, cfg.summary_file.trim(), io::Status::Replace) != 0)
    return false;
  cfg.output_file_open = 1;

  return driver::read_study(report);
}

// The pedigree blocks tile the persons in order; every parent is a person of the child's block; every
// genotype code is an allele of its locus, or a range of the locus's genotype columns.
inline void check_pedigree_invariants() {
  require(sd.person.size() == cfg.people && sd.father.size() == cfg.people && sd.mother.size() == cfg.people,
          "person arrays hold the counted persons");
  require(sd.pedigree_start.size() == cfg.pedigrees && sd.pedigree_twin_finish.size() == cfg.pedigrees,
          "pedigree arrays hold the counted pedigrees");
  require(sd.genotype.size(2) == cfg.people && sd.genotype.size(3) == cfg.loci, "genotype array shape");
  int32_t next = 1;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t s = sd.pedigree_start(p);
    const int32_t f = sd.pedigree_twin_finish(p);
    // A pedigree whose persons were all dropped (untyped at the SNPs) has an empty block.
    require(s == next && f >= s - 1 && sd.pedigree_finish(p) >= s - 1 && sd.pedigree_finish(p) <= f,
            "pedigree blocks tile the persons");
    for (int32_t i = s; i <= f; ++i) {
      require(sd.person(i).pedigree == p, "a person belongs to its block's pedigree");
      for (const int32_t parent : {sd.father(i), sd.mother(i)})
        require(parent == 0 || (parent >= s && parent <= f), "parents are in the child's pedigree block");
      require((sd.father(i) == 0) == (sd.mother(i) == 0), "both parents or none");
    }
    next = f + 1;
  }
  require(next == cfg.people + 1, "the last block ends at the last person");
  for (int32_t l = 1; l <= cfg.loci; ++l) {
    const locus_type& locus = sd.locus(l);
    const int64_t columns = locus.genotype_allele.allocated() ? locus.genotype_allele.size(2) : 0;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const int32_t g1 = sd.genotype(1, i, l);
      const int32_t g2 = sd.genotype(2, i, l);
      if (g1 < 0) {
        require(-g1 <= -g2 && -g2 <= columns, "a phenotype's genotype range is inside the locus's columns");
      } else {
        require(g1 <= locus.alleles && g2 >= -locus.alleles && g2 <= locus.alleles,
                "genotype codes are alleles of the locus");
      }
    }
  }
}

}  // namespace parlix::fuzzing
