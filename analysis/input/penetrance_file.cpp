// The penetrance file (unit 14): one entry a line, pedigree person locus genotype penetrance,
// read free-format or through pen_format_input (list_directed_read(4)). The first pass numbers the
// loci in order of first appearance; the second finds every pedigree, person and genotype and
// fills the matrices. See docs/penetrance-file.md.
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/list_directed.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/column_skips.h"
#include "input/genotype_decoding.h"
#include "input/penetrance.h"
#include "input/penetrance_file.h"
#include "input/penetrance_messages.h"

namespace parlix::data_readers {

// The text is written to a local copy first, so on failure the caller's text stays blank.
int32_t penetrance_value_text(double v, FixedText<16>& text) {
  text.blank();
  const double a = std::abs(v);
  // Zero falls under the a < 1e-14 test and prints in the plain F11.7 form. For example 0.25 takes
  // F11.7, 0.00005 takes F16.12 because F11.7 would keep only three of its digits, and 2e-12 takes
  // E15.7.
  const char* format = (a > 9.994999999999999e-05 || a < 1e-14) ? "(F11.7)" : a > 9.995e-10 ? "(F16.12)" : "(E15.7)";
  FixedText<16> written;
  const int status = fmt::write_internal(format, {v}, written);
  if (status != 0) return status;
  // write_internal fills the text from its first column; the form is at most 16 wide.
  text = written;
  return 0;
}

namespace {

using M = PenetranceMessage;

// End covers both the end of the file and a line without pedigree and person; Failed means that
// the message has been written already.
enum class LineStatus { Entry, End, Failed };

// The first pass lets through only "A", "Z" and "X", so after it a locus that fails this test is
// X-linked; finish_matrices depends on that.
bool autosomal(const locus_type& l) { return l.chromosome_type == "A" || l.chromosome_type == "Z"; }

// Turns the missing-value text into blanks, so that later checks have one form of "missing" to
// test. Both sides are trimmed because the field and the missing text may differ in width.
template <std::size_t N>
void clean(FixedText<N>& field, const FixedText<4>& missing) {
  field.remove_blanks();
  if (field.trim() == missing.trim()) field.blank();
}

// Holds the state of one read of the file. The current_ members keep the place reached from line
// to line, so a file in the order of the study is matched with few searches. Each step writes its
// own message through fail and returns false, and run stops at the first false.
class PenetranceReader {
 public:
  explicit PenetranceReader(int32_t delete_flag) : delete_flag_(delete_flag) {}
  bool run();

 private:
  // Quotes the fields of the line last read together with its record number. It returns false so
  // that a check can end with "return fail(...)".
  bool fail(M id) const {
    write_penetrance_message(id, {pedigree_name_field(pedigree_), person_.view(), locus_.view(), genotype_.view(),
                                  value_.view(), io::records_read(penetrance_unit)});
    return false;
  }
  void echo_heading() const;
  bool open_file() const;
  void build_keys();
  LineStatus read_line();
  bool find_locus();
  bool first_pass();
  bool second_pass();
  bool find_pedigree();
  bool find_person();
  bool enter_line();
  bool echo_entry(const allele_pair& alleles, const FixedText<1>& separator, double v) const;
  void finish_matrices() const;
  void warn_of_skipped_text() const;

  int32_t delete_flag_;
  // These five texts are refilled by read_line for each line; the find functions and fail read
  // them from here.
  PedigreeName pedigree_;
  FixedText<8> person_;
  FixedText<16> locus_;
  FixedText<17> genotype_;
  FixedText<64> value_;
  std::string record_;
  std::vector<fmt::FieldColumns> where_;  // column format: where the fields of the line stand
  // True until run has finished the first pass. Both passes read the same lines, and this keeps a
  // line with skipped text from being noted twice.
  bool first_pass_ = true;
  SkippedText skipped_;

  int32_t current_locus_ = 1;
  // Locus of the first entry, from which the second pass starts its search again.
  int32_t first_locus_ = 0;
  // Count of loci met so far, which is also the last matrix number given out.
  int32_t matrices_ = 0;
  int32_t current_pedigree_ = 1;
  // Index into sd.person over the whole study, not within the pedigree; it must lie in the block
  // of current_pedigree_.
  int32_t current_person_ = 1;

  FArray<FixedText<16>, 1> locus_names_;
  FArray<int32_t, 1> locus_key_;
  FArray<PedigreeName, 1> pedigree_names_;
  FArray<int32_t, 1> pedigree_key_;
  FArray<FixedText<8>, 1> person_names_;
};

void PenetranceReader::echo_heading() const {
  // The same echo level governs the entry lines in enter_line, so heading and entries appear
  // together.
  if (cfg.echo <= 1) return;
  const std::string title = msg::cat(" CONTENT OF PENETRANCE FILE ", cfg.penetrance_file.trim());
  const std::string_view layout =
      cfg.list_directed_read(4) != 0 ? " READ AS LIST-DIRECTED FILE:" : " READ AS COLUMN FORMATTED FILE:";
  fmt::write(output_unit, "(/,A,/,A,/,/,A,/,A,/,A)",
             {std::string_view(title), layout,
              std::string_view(" PEDIGREE  PERSON  LOCUS            GENOTYPE          PENETRANCE      OBSERVED "),
              std::string_view("   NAME     NAME   NAME                                 VALUE         PHENOTYPE"),
              std::string_view(" ")});
}

bool PenetranceReader::open_file() const {
  const int32_t status = file_utilities::open_text_input(penetrance_unit, cfg.penetrance_file.trim(),
                                                         file_utilities::text_line_length, cfg.list_directed_read(4));
  return status == 0 || fail(M::Open);
}

// Sorted keys of the locus names (all locus records) and of the pedigree names, and the person
// names in one list so that a pedigree's block can be bisected with its individual key.
void PenetranceReader::build_keys() {
  // Records past cfg.loci are included on purpose: find_locus can then tell the name of a factor
  // from an unknown name.
  const int32_t records = static_cast<int32_t>(sd.locus.size());
  locus_names_.allocate(records);
  for (int32_t l = 1; l <= records; ++l) locus_names_(l) = sd.locus(l).name;
  tools::key_sort_strings(locus_names_, locus_key_);
  pedigree_names_.allocate(cfg.pedigrees);
  pedigree_key_.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    pedigree_names_(p) = sd.pedigree_summary(p).name;
    // The pedigree order exists already in the keychain and is only copied, whereas the locus
    // names are sorted here.
    pedigree_key_(p) = sd.keychain(p).pedigree_key;
  }
  person_names_.allocate(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) person_names_(i) = sd.person(i).name;
}

LineStatus PenetranceReader::read_line() {
  // The fields are blanked first because a short line may leave some of them unread; old text
  // would otherwise pass as data of this line.
  pedigree_.blank();
  person_.blank();
  locus_.blank();
  genotype_.blank();
  value_.blank();
  fmt::Target fields[] = {fmt::text_target(pedigree_), fmt::text_target(person_), fmt::text_target(locus_),
                          fmt::text_target(genotype_), fmt::text_target(value_)};
  int status = 0;
  if (cfg.list_directed_read(4) != 0) {
    status = io::read_record(penetrance_unit, record_);
    if (status == 0) {
      // Only the first 256 characters of a free-format line are used.
      FixedText<256> line(std::string_view(record_).substr(0, 256));
      int32_t last = 0;
      tools::delete_comments(line, last);
      // A failed read of the values leaves blank whatever was not read.
      const std::string_view text = line.view().substr(0, static_cast<std::size_t>(std::max(last, 0)));
      if (last > 0) ld::read(text, fields);
      // Five values are read; a sixth, the phenotype the writer of penetrance files adds, is not.
      constexpr std::size_t penetrance_value[] = {4};
      // Index 4, counted from 0, is the penetrance, the one field of the five that is a number.
      if (const std::string fault = ld::separator_fault(text, 5, penetrance_value, true); !fault.empty()) {
        write_penetrance_message(M::SeparatorFault, {.line = io::records_read(penetrance_unit), .fault = fault});
        return LineStatus::Failed;
      }
    }
  } else {
    status = read_line_through_format(penetrance_unit, cfg.pen_format_input.trim(), fields, record_, where_);
    // The first pass notes a line whose skipped columns hold text that runs into the penetrance.
    constexpr std::size_t penetrance_value = 4;
    if (status == 0 && first_pass_)
      skipped_.note(io::records_read(penetrance_unit), skipped_into_number(record_, where_, penetrance_value));
  }
  // A negative status is the end of the file, a positive one an error.
  if (status < 0) return LineStatus::End;
  if (status > 0) {
    // A fault of the line itself is its one message.
    if (!file_utilities::report_line_fault(penetrance_unit, cfg.penetrance_file.trim(), status)) fail(M::Read);
    return LineStatus::Failed;
  }
  // The penetrance is left out here because it has its own missing text, which enter_line applies.
  clean(pedigree_, cfg.missing_value);
  clean(person_, cfg.missing_value);
  clean(locus_, cfg.missing_value);
  clean(genotype_, cfg.missing_value);
  // Such a line ends the pass just as the end of the file does, so entries below it are not read.
  // Both passes stop at the same line.
  if (pedigree_.is_blank() && person_.is_blank()) return LineStatus::End;
  // A blank penetrance is no fault at this point; enter_line gives it the default.
  if (locus_.is_blank() || genotype_.is_blank() || pedigree_.is_blank() || person_.is_blank()) {
    fail(M::MissingField);
    return LineStatus::Failed;
  }
  return LineStatus::Entry;
}

// The locus of the line becomes current: the current one, one of the next loci (the rest with
// COMMON_LOCUS_ORDER, else at most 10), or by bisection.
bool PenetranceReader::find_locus() {
  if (sd.locus(current_locus_).name == locus_) return true;
  const bool ordered = cfg.common_locus_order != 0;
  // Without the common order, at locus 5 of 100 the loci 6 to 15 are tried before the bisection;
  // at locus 5 of 8 only 6 to 8.
  const int32_t limit = ordered ? cfg.loci : std::min(current_locus_ + 10, cfg.loci);
  for (int32_t l = current_locus_ + 1; l <= limit; ++l)
    if (sd.locus(l).name == locus_) {
      current_locus_ = l;
      return true;
    }
  // The search only goes forward, so with the common order all lines of a locus must stand before
  // those of a later one. A name that belongs to an earlier locus, to a factor or to nothing ends
  // here alike.
  if (ordered) return fail(M::LocusOrder);
  current_locus_ = tools::bisect_string_list(locus_names_, locus_key_, locus_);
  // The bisection may end on another name or outside the list, so both are checked. A true match
  // beyond cfg.loci is a factor and is refused.
  if (current_locus_ >= 1 && locus_names_(current_locus_) == locus_)
    return current_locus_ <= cfg.loci || fail(M::Factor);
  return fail(M::UnknownLocus);
}

// Settles only which loci need a matrix; pedigrees, persons, genotypes and values wait for the
// second pass. Entries for loci 7, 3, 7 give locus 7 the number 1 and locus 3 the number 2, with
// first_locus_ 7 and matrices_ 2.
bool PenetranceReader::first_pass() {
  for (;;) {
    const LineStatus status = read_line();
    if (status == LineStatus::End) return true;
    if (status == LineStatus::Failed || !find_locus()) return false;
    locus_type& locus = sd.locus(current_locus_);
    if (!autosomal(locus) && !(locus.chromosome_type == "X")) return fail(M::ChromosomeType);
    // Index 0 means not met yet, which holds only because run clears every index first.
    if (locus.pen_matrix_index == 0) {
      locus.penetrance_source = 1;
      if (matrices_ == 0) first_locus_ = current_locus_;
      locus.pen_matrix_index = ++matrices_;
    }
  }
}

// Whenever the pedigree changes, current_person_ moves to the start of the new block; find_person
// reads that person first and must not see one of the old pedigree.
bool PenetranceReader::find_pedigree() {
  if (sd.pedigree_summary(current_pedigree_).name == pedigree_) return true;
  if (current_pedigree_ < cfg.pedigrees && sd.pedigree_summary(current_pedigree_ + 1).name == pedigree_) {
    current_person_ = sd.pedigree_start(++current_pedigree_);
    return true;
  }
  current_pedigree_ = tools::bisect_string_list(pedigree_names_, pedigree_key_, pedigree_);
  if (!(pedigree_names_(current_pedigree_) == pedigree_)) return fail(M::UnknownPedigree);
  current_person_ = sd.pedigree_start(current_pedigree_);
  return true;
}

// Tries the current person, then the next, then bisects within the block of the pedigree. The
// search stays inside the block, so the same name in another pedigree is not taken.
bool PenetranceReader::find_person() {
  const int32_t p = current_pedigree_;
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  if (sd.person(current_person_).name == person_) return true;
  if (current_person_ < last && sd.person(current_person_ + 1).name == person_) {
    ++current_person_;
    return true;
  }
  const auto size = static_cast<std::size_t>(last - first + 1);
  const std::span<const FixedText<8>> names(&person_names_(first), size);
  const std::span<const int32_t> key(&sd.keychain(p).individual_key(first), size);
  // The bisection counts from 1 within the block: with a block starting at person 101, position 3
  // is person 101 + 3 - 1 = 103.
  current_person_ = first + tools::bisect_string_list(names, key, person_) - 1;
  return sd.person(current_person_).name == person_ || fail(M::UnknownPerson);
}

bool PenetranceReader::echo_entry(const allele_pair& alleles, const FixedText<1>& separator, double v) const {
  FixedText<16> value_text;
  if (penetrance_value_text(v, value_text) != 0) return fail(M::ValueText);
  const locus_type& locus = sd.locus(current_locus_);
  // The genotype is put together from the allele names that were found, so the list shows how the
  // entry was understood.
  const FixedText<17> genotype_text(msg::cat(locus.allele_name(alleles(1)).trim(), separator.trim(),
                                             locus.allele_name(alleles(2)).trim()));
  const person_type& who = sd.person(current_person_);
  fmt::write(output_unit, "(1X,2(A8,1X),A16,1X,A16,A16,2X,A10)",
             {sd.pedigree_summary(current_pedigree_).name.view(), who.name.view(), locus.name.view(),
              genotype_text.view().substr(0, 16), value_text.view(), who.phenotype(current_locus_).view()});
  return true;
}

// Pass 2 for one entry line: finds its pedigree, person, locus and genotype and sets the cells.
bool PenetranceReader::enter_line() {
  // The order matters: the person is looked up in the block of the pedigree just found.
  if (!find_pedigree() || !find_person() || !find_locus()) return false;
  const int32_t l = current_locus_;
  const int32_t k = sd.locus(l).pen_matrix_index;
  // The first pass numbered every locus it read, so 0 means that the two reads of the file
  // differed.
  if (k == 0) return fail(M::SecondPass);
  pen_matrix_type& matrix = sd.pen_matrix(k);
  // The arrays are made at the first entry of a locus. Persons with a blank phenotype there start
  // with 1 in all n x n cells instead of the default; this must happen before any entry is stored,
  // or it would overwrite it.
  if (!matrix.penetrance.allocated()) {
    if (!allocate_pen_matrix(matrix, l)) return fail(M::MatrixComponent);
    const int32_t n = sd.locus(l).alleles;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      if (!sd.person(i).phenotype(l).is_blank()) continue;
      for (int32_t a = 1; a <= n; ++a)
        for (int32_t b = 1; b <= n; ++b) matrix.penetrance(a, b, i) = 1.0;
      matrix.zero_default(i) = false;
      matrix.informative(i) = false;
    }
  }
  allele_pair alleles;
  alleles(1) = 0;
  alleles(2) = 0;
  FixedText<1> separator;
  int32_t unknown_allele = 0;
  int32_t separator_error = 0;
  convert_genotype(alleles, genotype_, separator, l, unknown_allele, separator_error);
  if (separator_error != 0) return fail(M::Separator);
  // The alleles were set to 0 before the conversion, so a 0 left here also counts as unrecognized.
  if (unknown_allele != 0 || alleles(1) == 0 || alleles(2) == 0) return fail(M::UnrecognizedAllele);
  clean(value_, cfg.missing_quantitative_value);
  // Stays in force when the value field is blank or holds the missing text.
  double v = cfg.default_penetrance;
  if (!value_.is_blank()) {
    int32_t status = 0;
    tools::convert_string_to_real(status, cfg.penetrance_file, value_, v);
    if (status != 0) return fail(M::Value);
  }
  // Zero is accepted, and there is no upper limit.
  if (v < 0.0) return fail(M::NegativeValue);
  // A repeated entry for the same cell replaces the earlier one, so the last line counts.
  matrix.penetrance(alleles(1), alleles(2), current_person_) = v;
  if (cfg.echo > 1 && !echo_entry(alleles, separator, v)) return false;
  // For alleles 1 and 2 with 0.8, an ordinary separator sets cells (1,2) and (2,1), the ordered
  // one only (1,2). A homozygous genotype has one cell.
  if (!(separator == cfg.ordered_allele_separator) && alleles(1) != alleles(2))
    matrix.penetrance(alleles(2), alleles(1), current_person_) = v;
  return true;
}

bool PenetranceReader::second_pass() {
  for (;;) {
    const LineStatus status = read_line();
    if (status == LineStatus::End) return true;
    if (status == LineStatus::Failed || !enter_line()) return false;
  }
}

// Hemizygous persons (any sex but female) at X-linked loci cannot be heterozygous; then the flags.
void PenetranceReader::finish_matrices() const {
  for (int32_t k = 1; k <= matrices_; ++k) {
    pen_matrix_type& matrix = sd.pen_matrix(k);
    const bool x_linked = !autosomal(sd.locus(matrix.locus));
    for (int32_t i = 1; i <= cfg.people; ++i) {
      // The zeros must come before the scan, or a heterozygous cell that is about to vanish could
      // serve as its reference value.
      if (x_linked && !(sd.person(i).sex == cfg.female)) zero_heterozygous_cells(matrix, i);
      scan_penetrance_flags(matrix, i);
    }
  }
}

// One warning for the column-formatted lines whose skipped columns hold text that runs into the
// penetrance, on the terminal whatever VERBOSE says: the penetrance is read without it.
void PenetranceReader::warn_of_skipped_text() const {
  if (skipped_.lines() == 0) return;
  const std::vector<std::string> warning =
      skipped_.warning("PENETRANCE FILE", cfg.penetrance_file.trim(), "PENETRANCE FORMAT", "THE PENETRANCE");
  msg::write(msg::Route::Notice, std::vector<fmt::Item>(warning.begin(), warning.end()));
}

bool PenetranceReader::run() {
  echo_heading();
  // Results of an earlier read are cleared before the file is opened, so a failed open leaves no
  // locus pointing to a matrix. Sources other than 1 are kept.
  for (locus_type& locus : sd.locus) {
    locus.pen_matrix_index = 0;
    if (locus.penetrance_source == 1) locus.penetrance_source = 0;
  }
  if (!open_file()) return false;
  build_keys();
  io::rewind(penetrance_unit);
  if (!first_pass()) return false;
  first_pass_ = false;
  warn_of_skipped_text();
  // No entry is a warning and counts as success; no matrix set is made.
  if (matrices_ == 0) {
    write_penetrance_message(M::EmptyFile);
    return true;
  }
  if (!allocate_pen_matrix_set(matrices_)) return fail(M::MatrixSet);
  io::rewind(penetrance_unit);
  // Back to the first entry's locus: had the first pass gone from locus 2 to 5, a forward search
  // from 5 would refuse locus 2 under COMMON_LOCUS_ORDER.
  current_locus_ = first_locus_;
  current_pedigree_ = 1;
  current_person_ = sd.pedigree_start(1);
  if (!second_pass()) return false;
  // The input is deleted only now that it was read whole.
  file_utilities::close_input(penetrance_unit, cfg.penetrance_file.trim(), delete_flag_);
  finish_matrices();
  return true;
}

}  // namespace

// A new reader for each call, so names, keys and counts are taken afresh from the study data.
void read_penetrance_data(int32_t delete_flag, int32_t& error) {
  PenetranceReader reader(delete_flag);
  error = reader.run() ? 0 : 1;
}

}  // namespace parlix::data_readers
