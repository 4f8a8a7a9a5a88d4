// The lines of a pedigree file as both passes of the reader see them: the fields of one person
// line in the layout in force, list-directed values, and the logical lines that "&" continues
// over several physical lines (joined on the continuation scratch unit, 91).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/structures.h"

namespace parlix::data_readers {

// A logical line spans at most this many physical lines.
inline constexpr int32_t max_continuation_lines = 64;

// True when person lines follow the LINKAGE layout: a list-directed file without pedigree
// records and `pedigree_linkage_format` = 1.
bool linkage_layout();

// The texts of one person line, as read (before the clean-up of the second pass).
struct PersonLine {
  PedigreeName pedigree_name;
  FixedText<10> person;
  FixedText<10> parent_1;
  FixedText<10> parent_2;
  FixedText<10> sex;
  FixedText<10> twin_designator;
  FixedText<10> affection;                 // LINKAGE style: the token at locus `affected_number`
  FArray<FixedText<4>, 2> allele;          // LINKAGE style: (1..2, 1..loci)
  FArray<FixedText<10>, 1> phenotype;      // 1..phenotypes: the loci, then the factors
  // 1..loci: the codes of the locus texts in their column tables, as the person checks leave them.
  FArray<int32_t, 1> locus_code;
  FArray<FixedText<64>, 1> variable_text;  // 1..variables
  FArray<double, 1> variable_value;        // 1..variables: the person checks convert the texts
  // Option 16: the phenotype texts as the new pedigree file receives them (the person checks
  // fill them).
  FArray<FixedText<10>, 1> option16_phenotype_copy;  // 1..phenotypes
  // The fields of the layout in force, in the order the line gives them.
  std::vector<fmt::Target> fields;
  // The same fields as the first pass takes them: only the pedigree name, the twin designator and
  // the texts of the column that tells SNP-typed persons keep their targets; the other values are
  // skipped (null targets).
  std::vector<fmt::Target> counted_fields;
  // The line of the file where the person line begins.
  int64_t file_line = 0;
  // The line was refused for a field whose text would not be read as written; the person checks
  // then say nothing more of it.
  bool refused = false;
  // Column-formatted: the line as read, and where each field stands in it.
  std::string record;
  std::vector<fmt::FieldColumns> where;
};

// The 8 characters a person record keeps of a name, sex or twin designator read in 10: its first 8
// bytes, less the bytes of a UTF-8 letter that the cut would split (FixedText::of_whole_letters).
FixedText<8> kept_name(const FixedText<10>& name);

// What a person line names its field k (an index into PersonLine::fields) in messages: "THE
// PEDIGREE NAME", "THE FIRST PARENT", "THE PHENOTYPE AT LOCUS M1", "THE VALUE OF VARIABLE Y2", ...
std::string field_name(std::size_t k, bool with_pedigree_name, bool linkage);

// A field whose text would not be read as written.
struct FieldFault {
  enum class Kind {
    None,
    TooLong,      // longer than its field: it would be cut
    InnerBlanks,  // a number with blanks between its characters
    PastWidth,    // column-formatted: the line goes on without a blank after the last field
    Tab,          // column-formatted: a tab among the columns read (first_column)
  };
  Kind kind = Kind::None;
  std::size_t field = 0;    // the field's index
  std::size_t width = 0;    // the characters the field holds
  std::string written;      // the text as written
  std::size_t first_column = 0;  // column-formatted: the columns of the text (from 1), else 0
  std::size_t last_column = 0;
};

// The first field of a column-formatted line (`record`, read through `where`) whose text is not
// read as written: a tab among the columns read (which moves every column after it), a field
// wider than its target with a non-blank character dropped, a number (the fields from
// `first_number` on) with blanks inside, or the last field followed at once by more text.
FieldFault column_field_fault(std::string_view record, std::span<const fmt::Target> fields,
                              std::span<const fmt::FieldColumns> where, std::size_t first_number);
// The first field of a list-directed line whose value was longer than its field (`too_long`, with
// `long_value`), or a number (the fields from `first_number` on) with blanks inside.
FieldFault list_field_fault(std::span<const fmt::Target> fields, std::size_t too_long, std::string_view long_value,
                            std::size_t first_number);
// Reads the next line of the pedigree file (unit 13) through `format` into `fields`, keeping the
// line in line.record, where each field stands in line.where and its line number in
// line.file_line. A format whose fields would run on into the next line reads blanks there (the
// reader refuses such a format before it reads a person). Returns 0, -1 at the end of the file,
// > 0 on a failure (a fault of the line itself reported by checked_read).
int read_column_line(PersonLine& line, std::string_view format, std::span<fmt::Target> fields);
// The column after the last field of a column-formatted line (from 0) when the line holds text
// past it that does not adjoin the last field's text; 0 when it holds none.
std::size_t column_surplus(std::string_view record, std::span<const fmt::FieldColumns> where);

// Sizes the texts to `phenotypes`, `loci` and `variables` and sets the field order (and the
// first pass's counted fields): the pedigree name first when `with_pedigree_name`; in LINKAGE style
// (`linkage`) an allele pair per locus (one affection token at locus `affected_number`), the factor
// texts and no twin designator.
void prepare_person_line(PersonLine& line, bool with_pedigree_name, bool linkage);
// Blanks every field except the pedigree name (which a pedigree record may have set).
void blank_person_fields(PersonLine& line);
// Blanks the targets of the counted fields.
void blank_counted_fields(PersonLine& line);
// True when the text, blanks removed, is blank or equal to `missing_value`.
bool blank_or_missing(std::string_view text);
// Column-formatted lines: removes the blanks of the identifying texts (the pedigree name only
// when `with_pedigree_name`) and tells whether they are all blank or missing, so that the line is
// not a person.
bool identifiers_missing(PersonLine& line, bool with_pedigree_name);
// The clean-up of a person line read in any layout: blanks removed; sex in upper case, with
// "1"/"M" turned into `male` and "2"/"F" into `female` unless those codes were changed; names,
// twin designator and phenotypes equal to `missing_value` blank (the sex never); variables equal
// to `missing_quantitative_value` blank. In LINKAGE style (`linkage`) each locus's phenotype is
// then built from its allele pair, the first allele separator between the two alleles, or taken
// from the affection token at locus `affected_number`.
void clean_person_line(PersonLine& line, bool linkage);
// The same clean-up applied only to what the first pass looks at: the pedigree name, the twin
// designator and the phenotype of the column that tells SNP-typed persons.
void clean_counted_fields(PersonLine& line, bool linkage);

// Under an option that drops persons without SNP genotypes (option 24): true when the cleaned
// text of column `snps_typed_number` differs from `snps_typed_designator` (unless everyone is
// typed). Both passes apply it to the same cleaned line, so that they drop the same persons.
bool untyped_at_snps(const PersonLine& line);

// How the values of a line met its fields.
struct ListValues {
  bool complete = false;  // every field got a value or a null, or a lone "/" ended the values
  bool slash = false;     // a lone "/" ended the values
  bool too_many = false;  // the line holds more values than there are fields
  // The first field whose value was longer than the field (fields.size() when none), and that value.
  std::size_t too_long = 0;
  std::string long_value;
};

// Assigns the list-directed values of `text` to the fields in order (null values leave a field as
// it was, and a field without a target takes nothing).
ListValues assign_list_values(std::string_view text, std::span<fmt::Target> fields);

// How gathering a logical line ended.
enum class Gathered {
  Complete,           // a logical line is ready
  EndOfFile,          // the file ended before its first significant line
  ReadFailure,        // a read error, or the end of the file inside the logical line
  LineFault,          // a fault of a physical line itself, reported by checked_read
  PieceWriteFailure,  // a piece could not be written to unit 91
  EndWriteFailure,    // the blank ending the joined record could not be written
  TooManyLines,       // more than max_continuation_lines physical lines
};

// How taking the values of a logical line ended.
enum class ValuesRead {
  Read,
  ReadFailure,     // the joined record did not fill every field, or unit 91 could not be read
  RewriteFailure,  // unit 91 could not be emptied after the read
};

// One logical line being assembled from the pedigree file (unit 13).
class LogicalLine {
 public:
  // Reads physical lines until a logical line is complete. Blank lines before the first
  // significant line are skipped; a line whose last significant character is "&" continues on
  // the next, joined with nothing between; a blank line after such a line ends it.
  Gathered gather();
  // Takes the values of the line just gathered: tolerantly from a single physical line (absent
  // values leave their fields as they were), strictly from a joined record (absent values fail).
  ValuesRead read_values(std::span<fmt::Target> fields);
  // Reads one physical line that is never continued (a pedigree record): its comment removed, its
  // values taken tolerantly. Returns 0, -1 at the end of the file, > 0 on a read error.
  int read_single_line(std::span<fmt::Target> fields);
  // Physical lines of the logical line just gathered.
  int32_t lines() const { return lines_; }
  // The person lines read so far that held more values than there are fields (the surplus is not
  // used), and the first of them: its first physical line, its values and the fields.
  struct Surplus {
    int32_t lines = 0;
    int64_t first_line = 0;
    std::size_t values = 0;
    std::size_t fields = 0;
    std::size_t column = 0;  // column-formatted: the column (from 1) where the first line's surplus begins
  };
  const Surplus& surplus() const { return surplus_; }
  // The line of the file where the logical line just gathered begins.
  int64_t first_line() const;
  // How the values of the line just read met their fields.
  const ListValues& values() const { return found_; }
  // Notes a column-formatted person line, `line`, that holds text past its last field, from
  // `column` (from 1) on.
  void note_column_surplus(int64_t line, std::size_t column);

 private:
  // Reads the next physical line into the buffer, cut to max_line_len_ped, its comment removed.
  int read_physical_line();
  std::string buffer_;  // the current physical line, cut to max_line_len_ped
  int32_t last_ = 0;    // its last significant column
  int32_t lines_ = 0;
  // Notes a line whose values outnumber `fields` (`found` is what assign_list_values found in `text`).
  void note_surplus(std::string_view text, const ListValues& found, std::size_t fields);
  std::string joined_;
  Surplus surplus_;
  ListValues found_;
};

}  // namespace parlix::data_readers
