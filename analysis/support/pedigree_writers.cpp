#include "support/pedigree_writers.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::analysis_support {
namespace {

// Parts named by a letter: codes 65 ("A") to 126 ("~"); code 127 and beyond are not printable.
constexpr int32_t lettered_parts = 62;

// The state one writer call shares across pedigrees: the SNP-typing rule, the running position
// count and the part names handed out so far.
class NewPedigreeFile {
 public:
  NewPedigreeFile() {
    typed_text_ = cfg.snps_typed_designator == "EVERYONE" ? FixedText<10>("YES_SNPS") : cfg.snps_typed_designator;
    if (cfg.snp_binary_files != 0)
      for (int32_t i = 1; i <= cfg.people && !marks_needed_; ++i) marks_needed_ = sd.person(i).typed_at_snps != 1;
    data_readers::write_new_file_formats();
    if (!sd.new_order.allocated() || sd.new_order.ubound(1) != cfg.people) sd.new_order.allocate(Bounds(0, cfg.people));
    sd.new_order.fill(0);
  }

  // Persons of pedigree p whose typed-at-SNPs factor is not the designator are marked -1.
  void mark_missing_snps(int32_t p) const {
    if (cfg.snp_binary_files == 0 || cfg.all_typed_at_snps == 1 || cfg.snps_typed_number == 0) return;
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
      if (!(sd.person(i).phenotype(cfg.snps_typed_number) == cfg.snps_typed_designator)) sd.new_order(i) = -1;
  }

  // The name of part n of pedigree p; `own` when the pedigree yields exactly one part.
  FixedText<8> part_name(int32_t p, int32_t n, bool own) {
    const FixedText<8>& pedigree_name = sd.pedigree_summary(p).name;
    FixedText<8> name = pedigree_name;
    if (!own) {
      if (n == lettered_parts + 1) {
        msg::write(msg::Route::Standard, {msg::cat(msg::warning_head, "PEDIGREE ", pedigree_name.trim(),
                                                   " HAS MORE THAN 62 PARTS; LATER PARTS ARE NAMED BY NUMBER.")});
      }
      const std::string prefix = n <= lettered_parts ? std::string(1, static_cast<char>(64 + n)) : std::to_string(n);
      name = prefix + ":" + pedigree_name.str();
    }
    const auto [at, fresh] = owner_.try_emplace(name.str(), p);
    if (!fresh && at->second != p && warned_.insert({at->second, p}).second) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::warning_head, "PEDIGREES ", sd.pedigree_summary(at->second).name.trim(), " AND ",
                           pedigree_name.trim(), " BOTH GIVE A PEDIGREE NAMED ", name.trim(), ".")});
    }
    return name;
  }

  void write_record(const FixedText<8>& name, int32_t count, int32_t p) const {
    if (cfg.read_pedigree_records != 1) return;
    std::vector<fmt::Item> items = {int64_t{count}, name.view()};
    if (cfg.read_pedigree_copies == 1) items.emplace_back(int64_t{sd.pedigree_copies(p)});
    fmt::write(new_ped_unit, cfg.ped_format_1_output.trim(), items);
  }

  // The line of person q in the part `name`, with the given parent names (blank: a founder). A
  // person written without its MZ co-twins (`twin_set_written` false) loses its twin designator:
  // a set needs two members in one pedigree.
  void write_person(int32_t q, const FixedText<8>& name, const FixedText<8>& father = {},
                    const FixedText<8>& mother = {}, bool twin_set_written = true) {
    person_type& who = sd.person(q);
    const bool typed = who.typed_at_snps != 0;
    const bool column = marks_needed_ && cfg.snps_typed_number == 0;
    if (!marks_needed_ || typed) take_position(q);
    if (marks_needed_ && cfg.snps_typed_number != 0)
      who.set_phenotype(cfg.snps_typed_number, typed ? typed_text_ : FixedText<10>());
    const FixedText<8> blank;
    items_.clear();
    if (cfg.read_pedigree_records != 1) items_.emplace_back(name.view());
    items_.emplace_back(who.name.view());
    items_.emplace_back(father.view());
    items_.emplace_back(mother.view());
    items_.emplace_back(who.sex.view());
    items_.emplace_back(twin_set_written ? who.twin_designator.view() : blank.view());
    for (int32_t c = 1; c <= cfg.phenotypes; ++c) items_.emplace_back(who.phenotype(c).view());
    const FixedText<10> no_mark;
    if (column) items_.emplace_back(typed ? typed_text_.view() : no_mark.view());
    for (int32_t v = 1; v <= cfg.variables; ++v) items_.emplace_back(who.variable_text(v).view());
    fmt::write(new_ped_unit, cfg.ped_format_2_output.trim(), items_);
  }

  // Entry 0 of new_order and the person of every position.
  void finish() {
    const auto positions = static_cast<int32_t>(position_person_.size());
    sd.new_order(0) = positions;
    sd.new_order_person.allocate(positions);
    for (int32_t k = 1; k <= positions; ++k) sd.new_order_person(k) = position_person_[static_cast<std::size_t>(k - 1)];
  }

 private:
  void take_position(int32_t q) {
    position_person_.push_back(q);
    sd.new_order(q) = static_cast<int32_t>(position_person_.size());
  }

  FixedText<10> typed_text_;
  bool marks_needed_ = false;
  std::vector<int32_t> position_person_;
  std::unordered_map<std::string, int32_t> owner_;
  std::set<std::pair<int32_t, int32_t>> warned_;  // pairs of pedigrees warned about
  std::vector<fmt::Item> items_;
};

bool selected(PartCriterion criterion, int32_t i, int32_t v) {
  switch (criterion) {
    case PartCriterion::Child:
      return sd.mother(i) > 0;
    case PartCriterion::Founder:
      return sd.mother(i) == 0;
    case PartCriterion::Parent:
      return sd.offspring(i).count > 0;
    case PartCriterion::QuantitativeTrait:
      return sd.person(i).variable_value(v) < cfg.absent;
  }
  return false;
}

// The members that follow person i in its MZ chain (none when i is not a twin or is the last).
template <typename Visit>
void follow_chain(int32_t i, Visit&& visit) {
  for (int32_t j = sd.next_twin(i); j > 0; j = sd.next_twin(j)) visit(j);
}

// A parent of a nuclear family as its pedigree writes it. The stored parent links of the children
// lead to the primary member of an MZ twin set, while the children name the co-twin who is their
// parent: the family pedigree holds the member that its first child names, and every child names
// that member (co-twins are one genetic person), so that the file reads back with the persons it
// holds.
class FamilyParent {
 public:
  FamilyParent(int32_t linked, int32_t first_child) : members_{linked}, person_(linked) {
    follow_chain(linked, [&](int32_t j) { members_.push_back(j); });
    const person_type& child = sd.person(first_child);
    for (int32_t j : members_)
      if (sd.person(j).name == child.father_name || sd.person(j).name == child.mother_name) person_ = j;
  }

  int32_t person() const { return person_; }

  // The name a child's line gives for the stored parent name `named`.
  const FixedText<8>& name_for(const FixedText<8>& named) const {
    for (int32_t j : members_)
      if (sd.person(j).name == named) return sd.person(person_).name;
    return named;
  }

 private:
  std::vector<int32_t> members_;  // the linked member and those that follow it in its MZ chain
  int32_t person_;
};

}  // namespace

void print_pedigree_parts(PartCriterion criterion) {
  NewPedigreeFile file;
  const int32_t v = criterion == PartCriterion::QuantitativeTrait ? sd.quantitative_trait(1).variable : 0;
  // Secondary members of the MZ twin sets: the chain from each primary, the primary itself excluded.
  std::vector<bool> co_twin(static_cast<std::size_t>(cfg.people) + 1, false);
  std::vector<int32_t> part;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    file.mark_missing_snps(p);
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
      if (sd.next_twin(i) == 0 || co_twin[static_cast<std::size_t>(i)]) continue;
      co_twin[static_cast<std::size_t>(i)] = true;
      int32_t j = sd.next_twin(i);
      for (; j > 0; j = sd.next_twin(j)) co_twin[static_cast<std::size_t>(j)] = true;
      co_twin[static_cast<std::size_t>(-j)] = false;  // the chain ends on minus its primary
    }
    int32_t k = 0;
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_finish(p); ++i)
      if (!co_twin[static_cast<std::size_t>(i)] && selected(criterion, i, v)) ++k;
    int32_t n = 0;
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_finish(p); ++i) {
      if (co_twin[static_cast<std::size_t>(i)] || !selected(criterion, i, v)) continue;
      part.assign(1, i);
      follow_chain(i, [&](int32_t j) { part.push_back(j); });
      const FixedText<8> name = file.part_name(p, ++n, k == 1);
      file.write_record(name, static_cast<int32_t>(part.size()), p);
      for (int32_t q : part) file.write_person(q, name);
    }
  }
  file.finish();
}

void print_nuclear_families() {
  NewPedigreeFile file;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    file.mark_missing_snps(p);
    const int32_t families = sd.family_finish(p) - sd.family_start(p) + 1;
    for (int32_t f = sd.family_finish(p); f >= sd.family_start(p); --f) {
      const family_type& family = sd.family(f);
      const FixedText<8> name = file.part_name(p, sd.family_finish(p) - f + 1, families == 1);
      int32_t count = family.child_count + 2;
      if (cfg.individuals_permuted != 0)
        for (int32_t c = 1; c <= family.child_count; ++c) follow_chain(family.child(c), [&](int32_t) { ++count; });
      file.write_record(name, count, p);
      const FamilyParent mother(family.mother, family.child(1));
      const FamilyParent father(family.father, family.child(1));
      file.write_person(mother.person(), name, {}, {}, false);
      file.write_person(father.person(), name, {}, {}, false);
      const auto write_child = [&](int32_t j) {
        const person_type& child = sd.person(j);
        file.write_person(j, name, father.name_for(mother.name_for(child.father_name)),
                          father.name_for(mother.name_for(child.mother_name)));
      };
      for (int32_t c = 1; c <= family.child_count; ++c) {
        write_child(family.child(c));
        if (cfg.individuals_permuted != 0) follow_chain(family.child(c), write_child);
      }
    }
  }
  file.finish();
}

}  // namespace parlix::analysis_support
