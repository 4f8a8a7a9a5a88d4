/*
 * Combines short runs of marker loci into superloci and writes the data set again with one extra
 * column per superlocus. define_superloci settles which loci are joined and has the current loci
 * copied to the new definition file; pedigree_pass then rewrites the pedigrees person by person
 * and gathers the superlocus texts it meets. The superlocus definitions come after that pass
 * because their phenotype lists are built from the gathered texts. The helpers that can fail write
 * their own message and hand back 0 or false, on which define_superloci returns.
 */
#include "options/superloci/marker_merge_option.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/pedigree_reader.h"
#include "options/superloci/superlocus_writer.h"

namespace parlix::marker_merge_option {
namespace {

// Five components at two characters each fill the ten characters of a phenotype text.
constexpr int32_t most_components = 5;
// An allele takes one character, '0' plus its number, so 9 is the highest that stays a digit.
constexpr int32_t most_alleles = 9;

void error_message(std::initializer_list<fmt::Item> lines) { msg::write(msg::Route::Standard, lines); }

bool autosomal_type(const FixedText<1>& type) { return type == "A" || type == "Z"; }

// Windows of markers_included consecutive model loci, all X-linked or all autosomal, as the
// superloci; their number, 0 after the message when none is possible.
int32_t build_windows() {
  const int32_t width = cfg.markers_included;
  if (width <= 1) {
    error_message({" *** ERROR *** FOR A SLIDING WINDOW OF SUPERLOCI,", " THE KEYWORD NUMBER_OF_MARKERS_INCLUDED MUST BE > 1."});
    return 0;
  }
  if (width > most_components) {
    const std::initializer_list<fmt::Item> items = {" *** ERROR *** THE NUMBER OF LOCI TO BE COMBINED CANNOT EXCEED",
                                                    int64_t{most_components}, "."};
    // The count needs a numeric format, three wide on one route and four on the other, so this
    // message does not go through error_message.
    msg::write(msg::Route::ScreenIfVerbose, items, "(/,A,I3,A)");
    msg::write(msg::Route::OutputCopy, items, "(/,A,I4,A)");
    return 0;
  }
  // Ten model loci and a width of 3 give 8 windows, the last starting at locus 8. The result is
  // negative when there are fewer loci than the width; the allocation is then empty and the loop
  // does not run.
  const int32_t windows = cfg.model_loci - width + 1;
  sd.superlocus.allocate(std::max(windows, 0));
  int32_t kept = 0;
  for (int32_t w = 1; w <= windows; ++w) {
    bool x = false;
    bool autosomal = false;
    for (int32_t j = 0; j < width; ++j) {
      const FixedText<1>& type = sd.locus(cfg.model_locus(w + j)).chromosome_type;
      x = x || type == "X";
      autosomal = autosomal || autosomal_type(type);
    }
    if (x == autosomal) continue;  // mixed, or of neither kind
    // Kept windows are packed at the front as 1..kept. Records behind them stay unused, so callers
    // must go by the returned number and not by the size of sd.superlocus.
    superlocus_record_type& s = sd.superlocus(++kept);
    s.components = width;
    s.component_locus.allocate(width);
    for (int32_t j = 1; j <= width; ++j) s.component_locus(j) = cfg.model_locus(w + j - 1);
  }
  if (kept == 0) error_message({" *** ERROR *** NO VALID SUPERLOCI ARE POSSIBLE."});
  return kept;
}

// The alleles of a phenotype text at locus s, or false when the phenotype is forbidden: a declared
// name stands for one homozygote or for the two orders of one heterozygote; any other text is an
// unordered genotype.
bool decode(const FixedText<10>& text, int32_t s, int32_t& a, int32_t& b) {
  const locus_type& l = sd.locus(s);
  // Declared names are tried first, so a text that is both a declared name and readable as a
  // genotype follows its declaration.
  for (int32_t j = 1; j <= l.phenotypes; ++j) {
    if (!(l.phenotype_name(j) == text)) continue;
    const int32_t f = l.first_genotype(j);
    const int32_t last = l.last_genotype(j);
    a = l.genotype_allele(1, f);
    b = l.genotype_allele(2, f);
    // A lone genotype must be a homozygote: a name that stands for 1/2 in that order only is
    // refused.
    if (last == f) return a == b;
    // Two genotypes must mirror each other: 1/2 with 2/1 passes, 1/1 with 1/2 does not. Three or
    // more are refused.
    return last == f + 1 && l.genotype_allele(1, last) == b && l.genotype_allele(2, last) == a;
  }
  data_readers::allele_pair alleles{};
  // The conversion gets a copy, so the person's stored text stays as it is whatever the call does
  // to its argument.
  FixedText<10> copy = text;
  FixedText<1> separator;
  int32_t unknown_allele = 0;
  int32_t separator_error = 0;
  data_readers::convert_genotype(alleles, copy, separator, s, unknown_allele, separator_error);
  a = alleles(1);
  b = alleles(2);
  return unknown_allele == 0 && separator_error == 0 && !(separator == cfg.ordered_allele_separator);
}

// The person's phenotype text at superlocus q, or false after the message of a component with too
// many alleles or a forbidden phenotype.
bool superlocus_text(int32_t person, const superlocus_record_type& q, FixedText<10>& out) {
  const person_type& who = sd.person(person);
  // The buffer is reused from person to person, so old characters must go. The blanks also carry
  // meaning: write_phenotype recognises a hemizygous text by the blank right after its one
  // character per component.
  out.blank();
  char* text = out.data();
  for (int32_t r = 1; r <= q.components; ++r) {
    const int32_t s = q.component_locus(r);
    const locus_type& l = sd.locus(s);
    if (l.alleles > most_alleles) {
      error_message({" *** ERROR *** TOO MANY ALLELES AT LOCUS-TO-COMBINE " + l.short_name.str()});
      return false;
    }
    const bool hemizygous = l.chromosome_type == "X" && who.sex == cfg.male;
    const FixedText<10>& p = who.phenotype(s);
    int32_t a = 0;
    int32_t b = 0;
    if (!p.is_blank() && !decode(p, s, a, b)) {
      error_message({" *** ERROR *** FORBIDDEN PHENOTYPE AT LOCUS-TO-COMBINE " + l.short_name.str(),
                     " FOR PERSON NAMED " + who.name.str(),
                     " OF PEDIGREE NAMED " + std::string(pedigree_name_field(who.pedigree_name))});
      return false;
    }
    // A blank text, or a genotype with a missing allele, leaves the component unknown.
    const bool known = a > 0 && b > 0;
    if (hemizygous) {
      text[r - 1] = known ? static_cast<char>('0' + a) : '?';
    } else {
      text[2 * r - 2] = known ? static_cast<char>('0' + a) : '?';
      text[2 * r - 1] = known ? static_cast<char>('0' + b) : '?';
    }
  }
  return true;
}

// A text of blanks and "?" only is a missing phenotype.
bool unknown_text(const FixedText<10>& text) {
  return text.view().find_first_not_of(" ?") == std::string_view::npos;
}

void write_pedigree_record(int32_t p, int32_t members) {
  std::vector<fmt::Item> items{int64_t{members}, sd.pedigree_summary(p).name.view()};
  if (cfg.read_pedigree_copies != 0) items.emplace_back(int64_t{sd.pedigree_copies(p)});
  (void)fmt::write(new_ped_unit, cfg.ped_format_1_output.trim(), items);
}

void write_person_record(const person_type& who, const FArray<FixedText<10>, 1>& new_phenotype) {
  std::vector<fmt::Item> items;
  // The pedigree name goes into each person's record only when there are no pedigree records to
  // carry it.
  if (cfg.read_pedigree_records == 0) items.emplace_back(who.pedigree_name.view());
  for (const FixedText<8>* t : {&who.name, &who.father_name, &who.mother_name, &who.sex, &who.twin_designator})
    items.emplace_back(t->view());
  for (const FixedText<10>& t : new_phenotype) items.emplace_back(t.view());
  for (int32_t v = 1; v <= cfg.variables; ++v) items.emplace_back(who.variable_text(v).view());
  (void)fmt::write(new_ped_unit, cfg.ped_format_2_output.trim(), items);
}

// Every person's record with the superlocus columns, collecting the non-missing texts.
bool pedigree_pass(CollectedTexts& collected) {
  // The size of the count array is the number of superloci in use; sd.superlocus may hold more
  // records than that after build_windows.
  const auto superloci = static_cast<int32_t>(collected.count.size());
  FArray<FixedText<10>, 1> new_phenotype(cfg.phenotypes + superloci);
  FixedText<10> text;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t members = sd.pedigree_summary(p).females + sd.pedigree_summary(p).males;
    if (cfg.read_pedigree_records != 0) write_pedigree_record(p, members);
    // The persons of a pedigree lie side by side in sd.person, starting at pedigree_start(p).
    for (int32_t i = sd.pedigree_start(p); i < sd.pedigree_start(p) + members; ++i) {
      const person_type& who = sd.person(i);
      for (int32_t c = 1; c <= cfg.loci; ++c) new_phenotype(c) = who.phenotype(c);
      // The superlocus columns go between the loci and the remaining phenotype columns. With 6
      // loci, 8 phenotypes and 2 superloci, the new columns are 7 and 8, and the old 7 and 8 move
      // to 9 and 10.
      for (int32_t c = cfg.loci + 1; c <= cfg.phenotypes; ++c) new_phenotype(c + superloci) = who.phenotype(c);
      for (int32_t q = 1; q <= superloci; ++q) {
        if (!superlocus_text(i, sd.superlocus(q), text)) return false;
        if (unknown_text(text)) {
          new_phenotype(cfg.loci + q).blank();
          continue;
        }
        // Counting up before storing keeps column q packed from row 1. A person adds at most one
        // text per superlocus, so cfg.people rows are enough.
        collected.text(++collected.count(q), q) = text;
        new_phenotype(cfg.loci + q) = text;
      }
      write_person_record(who, new_phenotype);
    }
  }
  return true;
}

}  // namespace

void define_superloci(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  data_readers::write_new_file_formats();
  // The superloci of the SUPERLOCUS lines, else the windows.
  const int32_t superloci = cfg.superloci > 0 ? cfg.superloci : build_windows();
  // A zero comes from build_windows, which has already written the reason.
  if (superloci == 0) return;
  input_data::write_old_loci_to_new_def_file(cfg.list_directed_read(1), 0, 0);
  CollectedTexts collected;
  collected.text.allocate(cfg.people, superloci);
  collected.count.allocate(superloci);
  if (!pedigree_pass(collected)) return;
  write_superloci_to_new_def_file(collected);
  input_data::write_factors_vars_superloci(cfg.list_directed_read(1), 0);
  io::close(new_def_unit);
  io::close(new_ped_unit);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::marker_merge_option
