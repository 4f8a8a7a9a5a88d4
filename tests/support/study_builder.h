// The study builder: hand-made studies written into the shared data the way the readers leave
// them, for the unit tests and the benchmarks (it needs nothing but the library).
//
// A study is described as its files would give it, and build_study fills cfg and sd from it:
//
//   build_study({.loci = {{"ABO", "A", {"A", "B", "O"}}},   // locus columns, then factor columns
//                .factors = {{"SMOKER"}},
//                .variables = {{"BMI"}},
//                .persons = {{"F1", "dad", "0", "0", "M", "", {"A/B", "Y"}, {24.5}},
//                            {"F1", "mom", "0", "0", "F"},
//                            {"F1", "kid", "dad", "mom", "F", "T"},
//                            {"F1", "kid2", "dad", "mom", "F", "T"}},
//                .pedigrees = {{"F1", 2}},
//                .stage = Stage::Structured});
//
// - persons: pedigree file lines (pedigree, person, father, mother, sex, twin designator,
//   phenotype texts, variable values). "0", "." or "" stand for no parent and no twin; missing
//   texts are blank and missing values cfg.absent. The persons of a pedigree come together.
// - pedigrees: the pedigrees in order with their copies (a pedigree may have no person); when
//   none are given, the pedigrees of the persons in order of appearance, one copy each.
// - Stage::Stored leaves them as the second pass of the pedigree reader stores them, in file
//   order: parents resolved by name (a female father swaps with the mother, a parent in an MZ set
//   points to its primary), twin chains, founder (blank father) and sex counts, the pedigree
//   blocks with pedigree_finish = pedigree_twin_finish. Stage::Ordered then orders every pedigree
//   parents first through the reader's own step (loop and permute_people: secondary co-twins
//   last, offspring, mates, meioses); Stage::Structured adds the name keys, the nuclear families
//   and the founder lists through the reader's routines (name_keys adds the name keys alone). A
//   cycle of descent or a shared name throws std::invalid_argument.
// - loci and factors: columns declared with the given alleles (or categories) and no phenotypes
//   (declare_phenotype adds them); names LOCUSk and FACTORk when blank, short names the names
//   without blanks cut to 8 characters; a locus's frequencies in one population when given.
//   variables: names Vk when blank, transform NONE.
// - traits: quantitative traits, each on a variable (1 by default) with its predictor list
//   ("GRAND", the default; "SEX", "FEMALE", "MALE"; a variable: blank name, source v; a factor
//   category: its name, source the column), labels as given or the names; mean_parameters counts
//   their predictors.
// - perm_proband: the proband order of the pedigree reader under the flags in cfg (fisher_option,
//   all_probands, proband_factor_number); without them every position holds its own person.
// - snps, snp_types, typed: typed SNP slots. One chromosome type per SNP ("A", "X", "Z" on
//   chromosome XY; all "A" when only code texts are given), named SNP1, SNP2, ...; one code text
//   per SNP with a character per typed person ('0' homozygote 1, '1' heterozygote, '2'
//   homozygote 2, '3' missing), packed into sd.snp_bit with sd.snp_slot_person (data unphased);
//   `typed` one '1' or '0' per person (empty: everyone typed, as the reader's default
//   ALL_TYPED_AT_SNPS leaves them).
// Everything else of cfg stays as it was: set options and flags before or after building.
//
// The SNP studies of the binary-file tests take the same steps one at a time: make_persons
// (unrelated persons with sexes and typed flags), make_snps (SNP records) and set_snp_columns
// (packed columns, also from file texts, with phases, at any first SNP).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/input_data/trait_models.h"
#include "input/pedigree/pedigree_completion.h"
#include "input/pedigree/pedigree_reader.h"
#include "input/pedigree/pedigree_structure.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

struct Person {
  std::string pedigree = "";
  std::string person = "";
  std::string father = "0";
  std::string mother = "0";
  std::string sex = "M";
  std::string twin = "";
  std::vector<std::string> phenotypes = {};
  std::vector<double> values = {};
};

struct Column {
  std::string name = "";
  std::string chromosome_type = "A";
  std::vector<std::string> alleles = {};
  std::string short_name = "";
  std::vector<double> frequencies = {};  // one per allele, one population; none: no frequency arrays
};

// A marker locus with alleles named "1" .. "alleles".
inline Column marker(const std::string& name, int32_t alleles, const std::string& type = "A") {
  Column c{.name = name, .chromosome_type = type};
  for (int32_t a = 1; a <= alleles; ++a) c.alleles.push_back(std::to_string(a));
  return c;
}

struct Variable {
  std::string name = "";
  std::string transform = "NONE";
};

// A predictor of a trait; a blank label is the name, or the name of variable `source` when the
// name is blank.
struct Predictor {
  std::string name = "";
  int32_t source = 0;
  std::string label = "";
};

struct Trait {
  int32_t variable = 1;
  std::vector<Predictor> predictors{{"GRAND"}};
};

struct Pedigree {
  std::string name = "";
  int32_t copies = 1;
};

enum class Stage { Stored, Ordered, Structured };

struct Study {
  std::vector<Column> loci = {};
  std::vector<Column> factors = {};
  std::vector<Variable> variables = {};
  std::vector<Person> persons = {};
  std::vector<Pedigree> pedigrees = {};  // in order, with their copies; empty: those of the persons, one copy each
  Stage stage = Stage::Stored;
  bool name_keys = false;  // the sorted-name keys of pedigrees and persons (always with Stage::Structured)
  std::vector<Trait> traits = {};
  std::string snp_types = "";
  std::vector<std::string> snps = {};
  std::string typed = "";
};

// n columns with the default names.
inline std::vector<Column> columns(int32_t n) { return std::vector<Column>(static_cast<std::size_t>(n)); }
inline std::vector<Variable> variables(int32_t n) { return std::vector<Variable>(static_cast<std::size_t>(n)); }

// Unrelated persons PED1/ID1, PED2/ID2, ..., each its own pedigree, sexes from `sexes` ('M' male
// (cfg.male), anything else female (cfg.female)).
inline std::vector<Person> unrelated(std::string_view sexes) {
  std::vector<Person> lines;
  for (std::size_t i = 1; i <= sexes.size(); ++i)
    lines.push_back({"PED" + std::to_string(i), "ID" + std::to_string(i), "0", "0",
                     sexes[i - 1] == 'M' ? cfg.male.str() : cfg.female.str()});
  return lines;
}

// Sexes for unrelated(): the odd-numbered persons male, the others female ("MFMF...").
inline std::string alternating_sexes(int32_t n) {
  std::string sexes;
  for (int32_t i = 1; i <= n; ++i) sexes += i % 2 != 0 ? 'M' : 'F';
  return sexes;
}

// The person lines of a text file: "pedigree person father mother sex [twin]" per line, '#' starts
// a comment, "-" also stands for no twin.
inline std::vector<Person> read_person_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("no person file " + path);
  std::vector<Person> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    Person p;
    if (!(fields >> p.pedigree >> p.person >> p.father >> p.mother >> p.sex)) continue;
    fields >> p.twin;
    lines.push_back(p);
  }
  return lines;
}

// The MZ twin sets of one pedigree as the person checks hand them on to the ordering: their
// primaries (the first member met) and the number of secondary co-twins.
struct TwinSets {
  int32_t sets = 0;
  FArray<int32_t, 1> primary_twin;
  int32_t secondary = 0;
};

// Writes the person lines as a list-directed pedigree file without pedigree records (pedigree,
// person, father, mother, sex, twin designator, then the phenotype texts and variable values;
// "." for a missing field), for the pedigree reader.
inline void write_pedigree_file(const std::string& path, const std::vector<Person>& persons) {
  std::ofstream file(path);
  auto field = [](const std::string& s) { return s.empty() ? std::string(".") : s; };
  auto link = [&field](const std::string& s) { return field(s == "0" || s == "-" ? "" : s); };
  for (const Person& p : persons) {
    file << p.pedigree << ' ' << p.person << ' ' << link(p.father) << ' ' << link(p.mother) << ' ' << p.sex << ' '
         << link(p.twin);
    for (const std::string& text : p.phenotypes) file << ' ' << field(text);
    for (double value : p.values) file << ' ' << fmt::shortest_real_text(value, fmt::ShortestForm::General);
    file << '\n';
  }
}

// Reads the person lines through the pedigree reader itself, from a pedigree file written at
// `path` (removed afterwards), under the configuration as it stands (loci, factors and variables
// already defined); returns the reader's error flag.
inline int32_t read_with_pedigree_reader(const std::string& path, const std::vector<Person>& persons) {
  write_pedigree_file(path, persons);
  cfg.pedigree_file = path;
  int32_t error = -1;
  data_readers::read_pedigree_data(0, error);
  std::remove(path.c_str());
  return error;
}

namespace study_detail {

inline bool none(const std::string& field) { return field.empty() || field == "0" || field == "." || field == "-"; }

inline FixedText<8> short_name_of(const std::string& name) {
  FixedText<8> s(name);
  s.remove_blanks();
  return s;
}

// A locus (or factor) declared with the given alleles (categories) and no phenotypes.
inline void store_column(locus_type& l, const Column& c, const std::string& default_name, bool factor) {
  l.name = c.name.empty() ? default_name : c.name;
  l.short_name = c.short_name.empty() ? short_name_of(l.name.str()) : FixedText<8>(c.short_name);
  l.chromosome_type = factor ? "A" : c.chromosome_type;
  l.alleles = static_cast<int32_t>(c.alleles.size());
  if (l.alleles > 0) l.allele_name.allocate(l.alleles);
  for (int32_t a = 1; a <= l.alleles; ++a) l.allele_name(a) = c.alleles[static_cast<std::size_t>(a - 1)];
  if (factor) return;
  if (!c.frequencies.empty()) {
    if (c.frequencies.size() != c.alleles.size()) throw std::invalid_argument("frequencies of " + l.name.str());
    l.frequency.allocate(l.alleles, 1);
    l.frequency_text.allocate(l.alleles, 1);
    l.frequency_unknown.allocate(1);
    l.common_allele.allocate(1);
    l.common_allele(1) = 1;
    for (int32_t a = 1; a <= l.alleles; ++a) {
      l.frequency(a, 1) = c.frequencies[static_cast<std::size_t>(a - 1)];
      if (l.frequency(a, 1) > l.frequency(l.common_allele(1), 1)) l.common_allele(1) = a;
    }
  }
  l.phenotype_name.allocate(0);
  l.first_genotype.allocate(0);
  l.last_genotype.allocate(0);
  l.genotype_allele.allocate(2, 0);
}

inline void store_columns(const Study& s) {
  cfg.loci = static_cast<int32_t>(s.loci.size());
  cfg.phenotypes = cfg.loci + static_cast<int32_t>(s.factors.size());
  cfg.variables = static_cast<int32_t>(s.variables.size());
  sd.locus.allocate(cfg.phenotypes);
  for (int32_t j = 1; j <= cfg.phenotypes; ++j) {
    const bool locus = j <= cfg.loci;
    const Column& c =
        locus ? s.loci[static_cast<std::size_t>(j - 1)] : s.factors[static_cast<std::size_t>(j - cfg.loci - 1)];
    store_column(sd.locus(j), c, locus ? "LOCUS" + std::to_string(j) : "FACTOR" + std::to_string(j - cfg.loci), !locus);
  }
  sd.phenotype_summary.allocate(cfg.phenotypes);
  sd.variable.allocate(cfg.variables);
  for (int32_t e = 1; e <= cfg.variables; ++e) {
    const Variable& v = s.variables[static_cast<std::size_t>(e - 1)];
    variable_type& record = sd.variable(e);
    record.name = v.name.empty() ? "V" + std::to_string(e) : v.name;
    record.short_name = short_name_of(record.name.str());
    record.transform = v.transform;
  }
}

inline void allocate_pedigree_arrays(int32_t pedigrees, int32_t people) {
  for (auto* a : {&sd.female_founders, &sd.male_founders, &sd.pedigree_copies, &sd.pedigree_start, &sd.pedigree_finish,
                  &sd.pedigree_twin_finish, &sd.female_meioses, &sd.male_meioses})
    a->allocate(pedigrees);
  sd.peeling_engine_count.allocate(pedigrees);
  sd.graph_method_log_count.allocate(pedigrees);
  sd.pedigree_summary.allocate(pedigrees);
  for (auto* a : {&sd.father, &sd.mother, &sd.perm_people, &sd.perm_proband, &sd.next_twin}) a->allocate(people);
  sd.person.allocate(people);
  sd.offspring.allocate(people);
  sd.mate.allocate(people);
  sd.genotype.allocate(2, people, cfg.loci);
}

// Person i of pedigree p from its line, with the sex and founder (blank father) counts.
inline void store_person(const Person& line, int32_t i, int32_t p) {
  person_type& who = sd.person(i);
  who.pedigree = p;
  who.pedigree_name = sd.pedigree_summary(p).name;
  who.name = line.person;
  who.father_name = none(line.father) ? "" : line.father;
  who.mother_name = none(line.mother) ? "" : line.mother;
  who.sex = line.sex;
  who.twin_designator = none(line.twin) ? "" : line.twin;
  who.phenotype_code.allocate(cfg.phenotypes);
  for (int32_t c = 1; c <= cfg.phenotypes; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    who.set_phenotype(c, k < line.phenotypes.size() ? FixedText<10>(line.phenotypes[k]) : FixedText<10>());
  }
  who.variable_text.allocate(cfg.variables);
  who.variable_value.allocate(cfg.variables);
  who.variable_value.fill(cfg.absent);
  for (std::size_t e = 0; e < line.values.size(); ++e) who.variable_value(static_cast<int64_t>(e + 1)) = line.values[e];
  pedigree_summary_type& summary = sd.pedigree_summary(p);
  const bool female = who.sex == cfg.female;
  if (female) ++summary.females, ++cfg.females;
  if (who.sex == cfg.male) ++summary.males, ++cfg.males;
  if (who.father_name.is_blank()) ++(female ? sd.female_founders(p) : sd.male_founders(p));
}

// Person i joins the MZ set of its designator in its pedigree, or opens one; the chain runs from
// the primary through the members in file order and ends at minus the primary.
inline void chain_twin(int32_t i, std::vector<int32_t>& last_members, TwinSets& twins) {
  const FixedText<8>& designator = sd.person(i).twin_designator;
  if (designator.is_blank()) return;
  ++sd.pedigree_summary(sd.person(i).pedigree).twins;
  for (int32_t k = 1; k <= twins.sets; ++k) {
    if (!(sd.person(twins.primary_twin(k)).twin_designator == designator)) continue;
    int32_t& last = last_members[static_cast<std::size_t>(k - 1)];
    sd.next_twin(last) = i;
    sd.next_twin(i) = -twins.primary_twin(k);
    last = i;
    ++twins.secondary;
    return;
  }
  twins.primary_twin.resize_keep(++twins.sets);
  twins.primary_twin(twins.sets) = i;
  last_members.push_back(i);
  sd.next_twin(i) = -i;
}

// The parents of persons first..last by name (the last person of the name), the female one in the
// mother slot, a parent in an MZ set as its primary.
inline void resolve_parents(int32_t first, int32_t last, const TwinSets& twins) {
  auto index_of = [&](const FixedText<8>& parent) {
    if (parent.is_blank()) return 0;
    int32_t found = 0;
    for (int32_t b = first; b <= last; ++b)
      if (sd.person(b).name == parent) found = b;
    if (found == 0)
      throw std::invalid_argument("no parent " + parent.str() + " of " + sd.person(first).pedigree_name.str());
    const FixedText<8>& designator = sd.person(found).twin_designator;
    for (int32_t k = 1; k <= twins.sets; ++k)
      if (!designator.is_blank() && sd.person(twins.primary_twin(k)).twin_designator == designator)
        return twins.primary_twin(k);
    return found;
  };
  for (int32_t i = first; i <= last; ++i) {
    person_type& child = sd.person(i);
    sd.father(i) = index_of(child.father_name);
    sd.mother(i) = index_of(child.mother_name);
    if (sd.father(i) != 0 && sd.person(sd.father(i)).sex == cfg.female) {
      std::swap(child.father_name, child.mother_name);
      std::swap(sd.father(i), sd.mother(i));
    }
  }
}

// The persons and pedigrees as the second pass stores them; the twin sets of every pedigree.
inline std::vector<TwinSets> store_persons(const Study& s) {
  std::vector<Pedigree> pedigrees = s.pedigrees;
  for (const Person& line : s.persons)
    if (s.pedigrees.empty() && (pedigrees.empty() || pedigrees.back().name != line.pedigree))
      pedigrees.push_back({line.pedigree});
  cfg.pedigrees = static_cast<int32_t>(pedigrees.size());
  cfg.people = static_cast<int32_t>(s.persons.size());
  cfg.females = 0;
  cfg.males = 0;
  allocate_pedigree_arrays(cfg.pedigrees, cfg.people);
  std::vector<TwinSets> twins(pedigrees.size());
  int32_t i = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const Pedigree& pedigree = pedigrees[static_cast<std::size_t>(p - 1)];
    sd.pedigree_summary(p).name = pedigree.name;
    sd.pedigree_copies(p) = pedigree.copies;
    TwinSets& sets = twins[static_cast<std::size_t>(p - 1)];
    sets.primary_twin.allocate(1);
    std::vector<int32_t> last_members;
    const int32_t first = i + 1;
    for (; i < cfg.people && s.persons[static_cast<std::size_t>(i)].pedigree == pedigree.name; ++i) {
      store_person(s.persons[static_cast<std::size_t>(i)], i + 1, p);
      chain_twin(i + 1, last_members, sets);
    }
    sd.pedigree_start(p) = first;
    sd.pedigree_finish(p) = i;
    sd.pedigree_twin_finish(p) = i;
    resolve_parents(first, i, sets);
  }
  if (i < cfg.people)
    throw std::invalid_argument("person " + s.persons[static_cast<std::size_t>(i)].person + " out of pedigree order");
  return twins;
}

inline void order_pedigrees(const std::vector<TwinSets>& twins) {
  cfg.order_changed = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const TwinSets& t = twins[static_cast<std::size_t>(p - 1)];
    int32_t error = 0;
    data_readers::order_pedigree(p, sd.pedigree_summary(p).name.str(), t.sets, t.primary_twin, t.secondary, error);
    if (error != 0) throw std::invalid_argument("a cycle of descent in pedigree " + sd.pedigree_summary(p).name.str());
  }
}

}  // namespace study_detail

// The quantitative traits (replacing any), as the trait models leave them.
inline void add_traits(const std::vector<Trait>& traits) {
  cfg.quantitative_traits = static_cast<int32_t>(traits.size());
  sd.quantitative_trait.allocate(cfg.quantitative_traits);
  int32_t parameter = 0;
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    const Trait& trait = traits[static_cast<std::size_t>(t - 1)];
    std::vector<input_data::TraitPredictor> list;
    for (const Predictor& p : trait.predictors) {
      input_data::TraitPredictor& entry = list.emplace_back();
      entry.name = p.name;
      entry.source = p.source;
      if (!p.label.empty() || !p.name.empty())
        entry.label = !p.label.empty() ? p.label : p.name;
      else if (p.source >= 1 && p.source <= cfg.variables)
        entry.label = sd.variable(p.source).name;
    }
    sd.quantitative_trait(t).variable = trait.variable;
    input_data::store_trait_predictors(sd.quantitative_trait(t), list, parameter);
  }
  cfg.mean_parameters = parameter;
}

// ---- Typed SNP slots ----

using Bytes = std::vector<uint8_t>;

// The 2-bit field (L + 2H) of one character of a file text ('0' (0,0), '1' (0,1) heterozygote,
// '2' (1,1), '.' (1,0) missing: unphased file pairs) or of a code text ('0'..'3': memory codes
// 2L + H, and phased codes, which the files hold as they are).
inline unsigned file_field(char c) {
  switch (c) {
    case '0': return 0;
    case '1': return 2;
    case '2': return 3;
    case '.': return 1;
  }
  throw std::invalid_argument("file genotype text");
}
inline unsigned code_field(char c) { return swap_pair_bits(static_cast<unsigned>(c - '0')); }

// Packs one column; the pairs after the last slot take `padding` (a field value repeated).
inline Bytes pack(std::string_view text, bool file_text, unsigned padding = 0) {
  Bytes col(static_cast<std::size_t>(snp_column_bytes(static_cast<int64_t>(text.size()))), 0);
  for (std::size_t s = 0; s < col.size() * 4; ++s) {
    const unsigned f = s < text.size() ? (file_text ? file_field(text[s]) : code_field(text[s])) : padding;
    col[s / 4] = static_cast<uint8_t>(col[s / 4] | (f << (2 * (s % 4))));
  }
  return col;
}
inline Bytes pack_file(std::string_view text, unsigned padding = 0) { return pack(text, true, padding); }
inline Bytes pack_codes(std::string_view text, unsigned padding = 0) { return pack(text, false, padding); }

// Packs phase bits ('1' phased) of one column; unused bits 0.
inline Bytes pack_phases(std::string_view bits) {
  Bytes col(static_cast<std::size_t>(snp_phase_column_bytes(static_cast<int64_t>(bits.size()))), 0);
  for (std::size_t s = 0; s < bits.size(); ++s)
    if (bits[s] == '1') col[s / 8] = static_cast<uint8_t>(col[s / 8] | (1u << (s % 8)));
  return col;
}

// SNPs 1..n with chromosome types from `types` (one letter each: "A", "X", "Z" or any other);
// names SNP1, SNP2, ... Sets binary_snps, snps_to_analyze and xlinked_snps to the whole set.
inline void make_snps(std::string_view types) {
  const int32_t n = static_cast<int32_t>(types.size());
  cfg.binary_snps = n;
  cfg.snps_to_analyze = n;
  cfg.xlinked_snps = 0;
  sd.snp_locus.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    snp_locus_type& s = sd.snp_locus(k);
    s.name = "SNP" + std::to_string(k);
    s.chromosome_type = std::string(1, types[k - 1]);
    s.chromosome = types[k - 1] == 'X' ? "X" : types[k - 1] == 'Z' ? "XY" : "1";
    if (types[k - 1] == 'X') ++cfg.xlinked_snps;
  }
}

// Allocates sd.snp_bit (and sd.snp_bit_phase when phases are given) over SNPs first..first+n-1
// and copies the packed columns into them, and records the person of each slot, as the reader
// would have left them.
inline void set_snp_columns(const std::vector<Bytes>& columns, const std::vector<Bytes>& phases = {},
                            int64_t first = 1) {
  const int64_t last = first + static_cast<int64_t>(columns.size()) - 1;
  sd.snp_slot_person.allocate(cfg.total_typed_at_snps);
  for (int32_t i = 1, s = 0; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) sd.snp_slot_person(++s) = i;
  const int64_t b = snp_column_bytes(cfg.total_typed_at_snps);
  sd.snp_bit.allocate(Bounds(1, b), Bounds(first, last));
  for (std::size_t k = 0; k < columns.size(); ++k)
    for (int64_t j = 0; j < b; ++j) sd.snp_bit(j + 1, first + static_cast<int64_t>(k)) = columns[k].at(j);
  if (phases.empty()) return;
  const int64_t p = snp_phase_column_bytes(cfg.total_typed_at_snps);
  sd.snp_bit_phase.allocate(Bounds(1, p), Bounds(first, last));
  for (std::size_t k = 0; k < phases.size(); ++k)
    for (int64_t j = 0; j < p; ++j) sd.snp_bit_phase(j + 1, first + static_cast<int64_t>(k)) = phases[k].at(j);
}

// Marks the persons typed at the SNPs ('1' typed, '0' not; empty: everyone) and counts them.
inline void set_typed(std::string_view typed) {
  cfg.total_typed_at_snps = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& p = sd.person(i);
    p.typed_at_snps = typed.empty() || typed[static_cast<std::size_t>(i - 1)] == '1' ? 1 : 0;
    cfg.total_typed_at_snps += p.typed_at_snps;
  }
}

// ---- The builder ----

// Returns the twin sets of every pedigree as the person checks found them in file order.
inline std::vector<TwinSets> build_study(const Study& s) {
  reset_shared_data();
  study_detail::store_columns(s);
  std::vector<TwinSets> twins = study_detail::store_persons(s);
  if (s.stage != Stage::Stored) study_detail::order_pedigrees(twins);
  if (s.name_keys || s.stage == Stage::Structured) {
    int32_t error = 0;
    if (!data_readers::build_name_keys(error) || error != 0) throw std::invalid_argument("names shared");
  }
  if (s.stage == Stage::Structured) {
    data_readers::construct_nuclear_families();
    data_readers::construct_founder_list();
  }
  data_readers::set_perm_proband();
  if (!s.traits.empty()) add_traits(s.traits);
  set_typed(s.typed);
  if (s.snp_types.empty() && s.snps.empty()) return twins;
  make_snps(s.snp_types.empty() ? std::string(s.snps.size(), 'A') : s.snp_types);
  if (s.snps.empty()) return twins;
  std::vector<Bytes> packed;
  for (const std::string& codes : s.snps) packed.push_back(pack_codes(codes));
  set_snp_columns(packed);
  cfg.all_unphased = 1;
  cfg.all_phased = 0;
  return twins;
}

// A study of unrelated persons (see unrelated) typed at the SNPs as `typed` says (empty: all).
inline void make_persons(std::string_view sexes, std::string_view typed = {}) {
  build_study({.persons = unrelated(sexes), .typed = std::string(typed)});
}

// Appends a declared phenotype to locus i, compatible with the given ordered genotypes (new
// columns of its genotype table), as a phenotype line of the definition file.
inline void declare_phenotype(int32_t i, const std::string& name, const std::vector<std::pair<int, int>>& genotypes) {
  locus_type& locus = sd.locus(i);
  const int32_t old_columns = static_cast<int32_t>(locus.genotype_allele.size(2));
  FArray<int32_t, 2> grown(2, old_columns + static_cast<int32_t>(genotypes.size()));
  for (int32_t g = 1; g <= old_columns; ++g) {
    grown(1, g) = locus.genotype_allele(1, g);
    grown(2, g) = locus.genotype_allele(2, g);
  }
  int32_t s = old_columns;
  for (const auto& [a1, a2] : genotypes) {
    ++s;
    grown(1, s) = a1;
    grown(2, s) = a2;
  }
  locus.genotype_allele = std::move(grown);
  const int32_t k = ++locus.phenotypes;
  locus.phenotype_name.resize_keep(k);
  locus.first_genotype.resize_keep(k);
  locus.last_genotype.resize_keep(k);
  locus.phenotype_name(k) = name;
  locus.first_genotype(k) = old_columns + 1;
  locus.last_genotype(k) = s;
}

// Appends a transform of a variable, as the TRANSFORM keyword of the control file records it.
inline void add_transform(const std::string& keyword, int32_t variable, double parameter = 0.0) {
  const int32_t t = ++cfg.variable_transforms;
  sd.variable_transform.resize_keep(t);
  sd.variable_transform(t).keyword = keyword;
  sd.variable_transform(t).variable = variable;
  sd.variable_transform(t).parameter = parameter;
}

// The model loci in analysis order (locus indices), as MODEL_LOCI leaves them.
inline void set_model_loci(const std::vector<int32_t>& loci) {
  cfg.model_loci = static_cast<int32_t>(loci.size());
  cfg.model_locus.allocate(cfg.model_loci);
  for (int32_t l = 1; l <= cfg.model_loci; ++l) cfg.model_locus(l) = loci[static_cast<std::size_t>(l - 1)];
}

// A fresh configuration for the next study of a test: the output file stays open (as RunFiles
// opened it) and messages stay off the terminal.
inline void fresh_configuration() {
  const int32_t output_file_open = cfg.output_file_open;
  reset_constants();
  cfg.output_file_open = output_file_open;
  cfg.verbose = 0;
}

// ---- Lookups ----

// The values of a variable over all persons.
inline std::vector<double> values_of(int32_t variable) {
  std::vector<double> out;
  for (int32_t i = 1; i <= cfg.people; ++i) out.push_back(sd.person(i).variable_value(variable));
  return out;
}

inline int32_t pedigree_index(const std::string& name) {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    if (sd.pedigree_summary(p).name == name) return p;
  throw std::invalid_argument("no pedigree " + name);
}

// The person named `name` in pedigree p (secondary co-twins included).
inline int32_t person_index(int32_t p, const std::string& name) {
  for (int32_t j = sd.pedigree_start(p); j <= sd.pedigree_twin_finish(p); ++j)
    if (sd.person(j).name == name) return j;
  throw std::invalid_argument("no person " + name);
}
inline int32_t person_index(const std::string& pedigree, const std::string& name) {
  return person_index(pedigree_index(pedigree), name);
}

// The columns first..last of a locus's genotype table, and a person's genotype at a locus.
inline std::vector<std::pair<int, int>> genotype_columns(int32_t i, int32_t first, int32_t last) {
  std::vector<std::pair<int, int>> out;
  const FArray<int32_t, 2>& table = sd.locus(i).genotype_allele;
  for (int32_t g = first; g <= last; ++g) out.emplace_back(table(1, g), table(2, g));
  return out;
}
inline std::pair<int, int> genotype_of(int32_t person, int32_t i) {
  return {sd.genotype(1, person, i), sd.genotype(2, person, i)};
}

// Elements first..last of an index array, and the entries of a counted list.
inline std::vector<int32_t> range(const FArray<int32_t, 1>& a, int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(a(i));
  return v;
}
inline std::vector<int32_t> entries(const list_type& l) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(l.list(i));
  return v;
}

// The position of the pair of named persons of pedigree p in its packed pair vectors, and the
// length of those vectors.
inline int64_t pair_position(int32_t p, const std::string& a, const std::string& b) {
  return tools::locate_vector_index(person_index(p, a), person_index(p, b), sd.pedigree_start(p) - 1);
}
inline int64_t pairs(int32_t p) {
  const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
  return n * (n + 1) / 2;
}

}  // namespace parlix::testing_support
