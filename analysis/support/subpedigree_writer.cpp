/*
 * Splits a pedigree into its parts and writes each one as a separate pedigree. output_subpedigrees
 * drives the work: it settles the pedigree's name, checks that the labels suffice, then for each
 * part claims a name, writes the pedigree record and writes the members by following the linked
 * list from head through next. Numbering and typed marks go into the shared sd, so reset_new_order
 * has to run before marking or writing starts. Errors set stop_program and return false, and the
 * caller must then stop.
 */
#include "support/subpedigree_writer.h"

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/messages.h"
#include "host/core/units.h"
#include "host/input_data/new_pedigree_records.h"

namespace parlix::analysis_support {
namespace {

char letter(int32_t x) { return static_cast<char>(64 + x); }

}  // namespace

// Labels of one, two and three characters follow each other without gaps: 702 gives ZZ, 703 gives
// A_A, 729 gives AAA and 18954 gives ZZZ.
std::string subpedigree_label(int32_t k) {
  if (k <= 26) return {letter(k)};
  if (k <= 702) {
    // Dividing k - 1 keeps multiples of 26 in the right group: 52 gives q = 1 and last letter 26,
    // so AZ, where k / 26 would give q = 2 and no letter.
    const int32_t q = (k - 1) / 26;
    return {letter(q), letter(k - 26 * q)};
  }
  const int32_t q1 = (k - 1) / 702;
  const int32_t m = k - 702 * q1;
  if (m <= 26) return {letter(q1), '_', letter(m)};
  const int32_t q2 = (m - 1) / 26;
  return {letter(q1), letter(q2), letter(m - 26 * q2)};
}

void normalize_pedigree_name(int32_t p) {
  PedigreeName& name = sd.pedigree_summary(p).name;
  if (name.substr(1, 4) != "PED#") return;
  // Character 8 is never blanked, so "PED#0000" becomes "PED#0" and still has a number.
  for (std::size_t c = 5; c <= 7 && name(c) == '0'; ++c) name(c) = ' ';
  name.remove_blanks();
}

PedigreeName subpedigree_name(std::string_view prefix, const PedigreeName& pedigree_name) {
  // The label stands in front so that the cut to length takes characters off the pedigree name and
  // not off the label.
  return PedigreeName(msg::cat(prefix, ":", pedigree_name.trim()));
}

bool parts_can_be_labelled(int32_t p, int32_t parts) {
  if (parts <= max_subpedigree_parts) return true;
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "PEDIGREE ", sd.pedigree_summary(p).name.trim(), " FALLS INTO ",
                       msg::int_text(parts), " PARTS, MORE THAN THE ", msg::int_text(max_subpedigree_parts)),
              " THAT SUB-PEDIGREE NAMES CAN TELL APART.", msg::terminated});
  sd.run_status.stop_program = 1;
  return false;
}

bool NewPedigreeNames::claim(const PedigreeName& name, int32_t p) {
  // A repeated name leaves the first entry in place, so at->second still tells which pedigree took
  // the name and the message can show both.
  const auto [at, fresh] = source_.try_emplace(name.str(), p);
  if (fresh) return true;
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "TWO PEDIGREES OF THE NEW PEDIGREE FILE WOULD BOTH BE NAMED ", name.trim(),
                       ","),
              msg::cat(" ONE FROM PEDIGREE ", sd.pedigree_summary(at->second).name.trim(), " AND ONE FROM PEDIGREE ",
                       sd.pedigree_summary(p).name.trim(), "."),
              msg::terminated});
  sd.run_status.stop_program = 1;
  return false;
}

// The working copies get their sizes from cfg once; a negative count is taken as 0, since
// converting it to an unsigned size would ask for a huge vector.
SubpedigreeRecords::SubpedigreeRecords(int32_t snps_typed)
    : snps_typed_(snps_typed),
      typed_mark_(cfg.snps_typed_designator == "EVERYONE" ? FixedText<10>("YES_SNPS") : cfg.snps_typed_designator),
      phenotypes_(static_cast<std::size_t>(std::max(cfg.phenotypes, 0))),
      variables_(static_cast<std::size_t>(std::max(cfg.variables, 0))) {}

void SubpedigreeRecords::write_pedigree_record(int32_t members, const PedigreeName& name, int32_t p) const {
  if (cfg.read_pedigree_records == 0) return;
  std::vector<fmt::Item> items = {int64_t{members}, name.view()};
  if (cfg.read_pedigree_copies != 0) items.emplace_back(int64_t{sd.pedigree_copies(p)});
  fmt::write(new_ped_unit, cfg.ped_format_1_output.trim(), items);
}

void SubpedigreeRecords::load(int32_t i) {
  const person_type& who = sd.person(i);
  for (std::size_t c = 0; c < phenotypes_.size(); ++c) phenotypes_[c] = who.phenotype(static_cast<int64_t>(c + 1));
  for (std::size_t v = 0; v < variables_.size(); ++v) variables_[v] = who.variable_text(static_cast<int64_t>(v + 1));
}

void SubpedigreeRecords::write_person(int32_t i, const PedigreeName& name, bool with_parents, int32_t& counter) {
  person_type& who = sd.person(i);
  const bool typed = who.typed_at_snps != 0;
  // The mark needs an extra column only when no factor column exists to hold it.
  const bool column = snps_typed_ == 1 && cfg.snps_typed_number == 0;
  // An untyped person passed over here uses up no number, and the new_order entry keeps what was
  // there before.
  if (snps_typed_ != 1 || typed) sd.new_order(i) = ++counter;
  if (snps_typed_ == 1 && cfg.snps_typed_number != 0) {
    const FixedText<10> text = typed ? typed_mark_ : FixedText<10>();
    // The factor text goes to the working copy, which is printed, and to the person's record, so
    // the file and the rest of the run agree. It replaces whatever load or the caller put in that
    // factor.
    phenotypes_[static_cast<std::size_t>(cfg.snps_typed_number - 1)] = text;
    who.set_phenotype(cfg.snps_typed_number, text);
  }
  const FixedText<8> blank;
  const FixedText<10> no_mark;
  // The items must stand in the order of the fields of ped_format_2_output, with the pedigree name
  // first only when no pedigree record carries it.
  items_.clear();
  if (cfg.read_pedigree_records == 0) items_.emplace_back(name.view());
  items_.emplace_back(who.name.view());
  items_.emplace_back(with_parents ? who.father_name.view() : blank.view());
  items_.emplace_back(with_parents ? who.mother_name.view() : blank.view());
  items_.emplace_back(who.sex.view());
  items_.emplace_back(who.twin_designator.view());
  for (const FixedText<10>& t : phenotypes_) items_.emplace_back(t.view());
  if (column) items_.emplace_back(typed ? typed_mark_.view() : no_mark.view());
  for (const FixedText<16>& t : variables_) items_.emplace_back(t.view());
  fmt::write(new_ped_unit, cfg.ped_format_2_output.trim(), items_);
}

void reset_new_order() {
  if (!sd.new_order.allocated() || sd.new_order.lbound(1) != 0 || sd.new_order.ubound(1) != cfg.people)
    sd.new_order.allocate(Bounds(0, cfg.people));
  sd.new_order.fill(0);
}

// Call this after reset_new_order, whose fill would wipe out the -1 marks.
void mark_persons_without_snp_genotypes(int32_t first, int32_t last) {
  if (cfg.snp_binary_files == 0 || cfg.all_typed_at_snps == 1 || cfg.snps_typed_number == 0) return;
  for (int32_t i = first; i <= last; ++i)
    if (!(sd.person(i).phenotype(cfg.snps_typed_number) == cfg.snps_typed_designator)) sd.new_order(i) = -1;
}

int32_t snps_typed_flag() { return input_data::someone_untyped_at_snps() ? 1 : 0; }

bool output_subpedigrees(int32_t pedigree, int32_t parts, int32_t snps_typed, const FArray<int32_t, 1>& component,
                         const FArray<int32_t, 1>& head, const FArray<int32_t, 1>& next, int32_t& counter,
                         NewPedigreeNames& names) {
  normalize_pedigree_name(pedigree);
  if (!parts_can_be_labelled(pedigree, parts)) return false;
  const int32_t start = sd.pedigree_start(pedigree);
  const PedigreeName& pedigree_name = sd.pedigree_summary(pedigree).name;
  SubpedigreeRecords records(snps_typed);
  for (int32_t j = 1; j <= parts; ++j) {
    const int32_t h = head(j);
    const PedigreeName name = parts < 2 ? pedigree_name : subpedigree_name(subpedigree_label(j), pedigree_name);
    if (!names.claim(name, pedigree)) return false;
    int32_t members = 0;
    // The list is walked twice because the pedigree record, which holds the member count, comes
    // before the person lines.
    for (int32_t v = h; v != 0; v = next(v)) ++members;
    records.write_pedigree_record(members, name, pedigree);
    for (int32_t v = h; v != 0; v = next(v)) {
      const int32_t i = start + v - 1;
      // The father test comes first because a father of 0 would give an index outside component.
      // Component is indexed within the pedigree: with start = 11, father 13 is entry 3. A parent
      // belongs to this part when that entry equals the head h.
      const bool parents = sd.father(i) > 0 && component(sd.father(i) - start + 1) == h &&
                           component(sd.mother(i) - start + 1) == h;
      // Loading must come before each write_person, or the line would carry the texts of the
      // person before.
      records.load(i);
      records.write_person(i, name, parents, counter);
    }
  }
  return true;
}

}  // namespace parlix::analysis_support
