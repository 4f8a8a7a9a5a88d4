// The output stage of the trimming options: the kept parts of every pedigree written to the new
// pedigree file (unit 63) as pedigrees of their own, each written person followed by its
// penetrances that differ from the default in the new penetrance file (unit 64), and the written
// persons numbered in new_order for the host's writer of new SNP files.
//
// Part names: option 21 keeps the pedigree's name for a pedigree of one kept part and labels the
// parts A:name, B:name, ... otherwise; option 32 always labels, PA:name, PB:name, ... or P:name
// for one part. Labels count the kept parts only. Each person is followed by its MZ co-twins
// (those after it in the twin chain) and written once; its parents are written when its father is
// kept. Option 32 writes no format lines and blanks the texts of the copy it writes: every
// phenotype and variable of an unaffected person, and those of suppressed loci and variables of
// an affected one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/pedigree_view.h"
#include "options/trimming/pedigree_pruning.h"
#include "support/subpedigree_writer.h"

namespace parlix::trim_families_option {

class TrimmedOutput {
 public:
  // Opening: the typed-at-SNPs flag, the format lines (not for option 32) and new_order, all 0.
  TrimmedOutput();

  // Writes the kept parts of the pedigree. False, with stop_program set after the message, when
  // a part name repeats one already in the file, the pedigree has too many parts, or a penetrance
  // cannot be written; what was written stays in the files.
  [[nodiscard]] bool write_pedigree(const PedigreeView& view, const PersonFlags& kept, const PedigreeParts& parts);

  // Closing: new_order(0) is the number of persons numbered.
  void close() const;

 private:
  [[nodiscard]] bool write_part(const PedigreeView& view, const PersonFlags& kept, const std::vector<int32_t>& persons,
                                const PedigreeName& name);
  void blank_texts(int32_t i);
  [[nodiscard]] bool write_penetrances(int32_t i, const PedigreeName& name) const;

  int32_t snps_typed_ = 0;
  bool penetrance_file_open_ = false;
  int32_t counter_ = 0;
  analysis_support::SubpedigreeRecords records_;
  analysis_support::NewPedigreeNames names_;
  PersonFlags listed_;
  std::vector<int32_t> persons_;
};

}  // namespace parlix::trim_families_option
