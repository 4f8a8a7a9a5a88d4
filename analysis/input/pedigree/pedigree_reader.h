// The pedigree file reader. read_pedigree_data runs its stages in a fixed order; each stage is
// its own function so that it can be run and tested alone. Every stage that can fail writes its
// message, sets `error` = 1 and leaves the files as they stand; the caller then returns at once.
//
// Units: the pedigree file is read on unit 13 (pedigree_unit), the first-pass table is kept on
// scratch unit 90 and a joined continuation line on scratch unit 91 (list-directed files only).
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "input/column_skips.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/locus_text_memo.h"
#include "input/pedigree/pedigree_lines.h"

namespace parlix::data_readers {

// Working storage of one reading of the pedigree file, passed from stage to stage.
struct PedigreeReading {
  // Texts of one pedigree record. The count and the copies take 16 characters, so that a number
  // too long for 8 is read whole (and refused) instead of being cut to its first 8 digits.
  FixedText<16> count_text;
  PedigreeName record_name;
  FixedText<16> copies_text;
  // The line of the last record read, and its first field whose text would not be read as written.
  int64_t record_line = 0;
  FieldFault record_fault;
  // List-directed: the last record read holds more values than a count, a name and copies, as a
  // person line does.
  bool record_holds_more = false;
  // The pedigree name as written of the last line refused for it: the other lines of its pedigree
  // are not refused again.
  std::string refused_pedigree_name;
  // Texts of one person line in the layout in force, and the logical line it is read from.
  PersonLine line;
  LogicalLine logical;
  // Per pedigree of the second pass: the count of its record (then its member count), the member
  // count written "(I8)" without blanks, the number of person records to read (members and
  // dropped persons) and its MZ twin sets so far (the person checks count them).
  int32_t count = 0;
  FixedText<8> member_count_text;
  int32_t person_records = 0;
  int32_t twin_sets = 0;
  // The members of the pedigrees read so far, each counted once per copy of its pedigree.
  int64_t copied_persons = 0;
  // The index in `person` of the last person stored, over all pedigrees (the person checks raise
  // it; dropped persons take none).
  int32_t person_index = 0;
  // Persons dropped per pedigree (1..pedigrees), from the first pass.
  FArray<int32_t, 1> pedigree_individuals_skipped;
  // The names of the persons of the current pedigree dropped for want of SNP genotypes (option 24):
  // a child naming one of them as a parent is read as a founder.
  std::vector<FixedText<8>> dropped_names;
  // Per MZ twin set of the current pedigree: its first member and its last member so far
  // (1..twins; the person checks fill them).
  FArray<int32_t, 1> primary_twin;
  FArray<int32_t, 1> twin_list;
  // The names of each line of the current pedigree as read (10 characters, cleaned), and its line:
  // a person record keeps 8 characters of a name, so the pedigree stage checks that no two names
  // become one.
  struct NamesAsRead {
    FixedText<10> person, parent_1, parent_2, twin_designator;
    int64_t line = 0;
  };
  std::vector<NamesAsRead> names_as_read;
  // The lines whose names were cut to 8 characters without two becoming one, and the first of
  // them with such a name.
  int32_t cut_name_lines = 0;
  int64_t first_cut_line = 0;
  FixedText<10> first_cut_name;
  // Column-formatted: the person lines whose skipped columns hold text that runs into a number,
  // and the first of them (the first pass notes them for one warning).
  SkippedText skipped_text;
  // The genotype texts of the second pass decoded so far, per locus.
  GenotypeTable genotypes;
  // What the locus checks of the second pass made of each locus's texts met so far.
  LocusTextMemo locus_texts;
};

// The members of all pedigrees, each counted once per copy of its pedigree, may not exceed this:
// tallies and weights are 32-bit counts, and a rank transform keeps one entry per copy.
inline constexpr int64_t max_copied_persons = 100000000;

// ---- Shared by both passes ----

// Passes on the status of a read of the pedigree file (unit 13). A fault of the line itself (longer
// than MAX_LINE_LEN_PED, holding a NUL byte or a byte-order mark past the file's start) is reported
// here, naming its line: the reader then stops at that message (error 1) without one of its own,
// which would only restate it or name a person or line that the fault hid. Any other failed read
// the caller reports.
int checked_read(int status);

// The reader stops at a line fault: error := 1 when `status` is one, which checked_read has
// reported; true then.
bool stopped_at_line_fault(int status, int32_t& error);

// LineFault: a fault of the line itself, reported by checked_read.
enum class RecordRead { Read, End, Failure, LineFault };
// Reads the next pedigree record into count_text, record_name and copies_text (blanks removed),
// skipping lines whose three fields are all blank or missing.
RecordRead read_pedigree_record(PedigreeReading& reading);

// Reads the pedigree file `pedigree_file` into the shared data: the stages before the second
// pass, the second pass with the checks and storing of every person and pedigree and the
// parents-first order of each pedigree, then the completion of the data set. error = 0 on
// success, 1 when the reader stopped after writing its message or recorded a data error. A
// non-zero delete_flag deletes the pedigree file at the end of a reading without errors.
void read_pedigree_data(int32_t delete_flag, int32_t& error);
// The stages before the second pass, from the opening of the file to the read-back of the first
// pass, with the caller's working storage.
void read_pedigree_front(PedigreeReading& reading, int32_t& error);

// ---- The stages, in the order read_pedigree_data runs them ----

// Opens the pedigree file on unit 13, lines of up to MAX_LINE_LEN_PED characters: through a
// cleaned scratch copy when `standard_data_checking` is set, else as it is.
void open_pedigree_file(int32_t& error);

// Fixes `list_directed_read`(3) and `read_pedigree_records`: as the user set them, or from the
// first one or two significant lines of the file, which is then rewound.
void choose_reading_mode(int32_t& error);

// Opens scratch unit 90 and, for a list-directed file, unit 91.
void open_scratch_files(int32_t& error);

// Column-formatted files: reads the pedigree-record format (with records) and the person format
// into `ped_format_1_user` and `ped_format_2_user`. `again` marks the second reading, after the
// first pass, which leaves unit 13 positioned at the first record or person line.
void read_format_lines(bool again, int32_t& error);

// Column-formatted files: a format that reads fewer fields from one line than the layout in force
// takes (`line.fields`, the pedigree record's two or three) would read the others from the next
// line; it is refused, naming its line and the first field it lacks.
void check_format_fields(const PersonLine& line, int32_t& error);

// Writes the heading of the pedigree file's echo to the output file.
void write_echo_heading();

// Counts pedigrees, persons and MZ twins, writes the first-pass table to unit 90 (per pedigree:
// the index of its first person, then its number of dropped persons) and prepares `reading.line`
// for the layout in force.
void first_pass(PedigreeReading& reading, int32_t& error);

// One warning, on the terminal and in the output file, for the lines whose names were cut to the
// 8 characters of a person record (reading.cut_name_lines).
void warn_of_cut_names(const PedigreeReading& reading);

// Rewinds unit 13; a file without any pedigree is an error.
void check_data_present(int32_t& error);

// Allocates the shared person and pedigree arrays and the reader's per-pedigree storage to the
// first pass's counts, with the values a new record takes.
void allocate_pedigree_arrays(PedigreeReading& reading, int32_t& error);

// Options 16 and 17 of a column-formatted file: the format lines of the new pedigree file
// (unit 63).
void write_new_file_formats();

// Fills `pedigree_start`, `pedigree_finish` and `pedigree_individuals_skipped` from the
// first-pass table and closes unit 90.
void read_back_first_pass(PedigreeReading& reading, int32_t& error);

// ---- The second pass ----

// Pedigree `pedigree`: resets its founder, twin and sex counts (the sex counts to minus the run
// totals), reads and checks its pedigree record (the name goes to the pedigree name field of
// reading.line, the copies to `pedigree_copies`), and sets its member count and number of person
// records. Copies that take the members of the file, counted once per copy, past
// max_copied_persons are refused. Option 16 writes the record line of the new pedigree file.
// False after a failure's message (error = 1).
bool start_pedigree(PedigreeReading& reading, int32_t& error);

// Reads person record k of the current pedigree in the layout in force into reading.line and
// cleans it (clean_person_line). False after a failure's message (error = 1).
bool read_person_record(PedigreeReading& reading, int32_t k, int32_t& error);

// Option 16: writes the person line of reading.line to the new pedigree file (unit 63) with
// `ped_format_2_output`: the pedigree name (without pedigree records), the identifying texts,
// option16_phenotype_copy and the variable texts.
void write_new_person_line(const PedigreeReading& reading);

// The reading half of the second pass: for each pedigree its record, then each person record,
// cleaned and handed to person_line_step(k) with reading.line holding it. The checks of the
// persons are that step. Returns at the first read failure, with error = 1; errors that the step
// records do not stop the reading. The number of the pedigree being read goes to `pedigree` (the
// reader passes cfg.pedigree, which the checks read); it ends above cfg.pedigrees when every
// pedigree was read.
template <typename PersonLineStep>
void read_second_pass(PedigreeReading& reading, int32_t& pedigree, int32_t& error, PersonLineStep&& person_line_step) {
  for (pedigree = 1; pedigree <= cfg.pedigrees; ++pedigree) {
    if (!start_pedigree(reading, error)) return;
    for (int32_t k = 1; k <= reading.person_records; ++k) {
      if (!read_person_record(reading, k, error)) return;
      person_line_step(k);
    }
  }
}

}  // namespace parlix::data_readers
