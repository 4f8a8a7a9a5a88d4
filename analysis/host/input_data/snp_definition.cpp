/*
 * Turns the SNP definition file into SNP records and groups, and writes such a file back.
 * SnpReader parses the two header lines and the SNP lines, collecting faults so that one run can
 * report several, and keeps the group names aside because groups are numbered after all names are
 * known. read_snp_definition_file then marks the chromosome starts, settles the included range,
 * numbers the groups and counts SNP types, in that order. Records made from loci pass through the
 * same group numbering. The writer adds an option to a line only where the record differs from
 * what the reader would assume without it.
 */
#include "host/input_data/snp_definition.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "host/core/configuration_record.h"
#include "host/core/file_utilities.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/input_data/control_parse.h"
#include "host/input_data/name_lookup.h"
#include "host/input_data/token_lines.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Reading stops after this many faulty SNP lines: a file of a wrong layout would otherwise
// report every one of its lines.
constexpr int32_t kMaxListedErrors = 20;

// Texts cut to their field, counted and reported once for the whole file.
struct Cuts {
  int32_t count = 0;
  int32_t first_line = 0;
  // Remembers the line of the first cut, so that a single warning can point to it.
  void note(bool cut, int32_t line) {
    if (!cut) return;
    if (count++ == 0) first_line = line;
  }
};

// Reads one file once. The group names and the count are meant for use after read() has returned
// true; group_names_[k - 1] then belongs to SNP k.
class SnpReader {
 public:
  explicit SnpReader(FileFaults& faults) : faults_(faults) {}

  // Returns false after a fault.
  bool read(TokenReader& in) {
    TokenViewLine line;
    // A line that is present but wrong has already been reported by version() or count();
    // missing_header() adds its message only when no error was counted before.
    if (!in.next(line) || !version(line)) return missing_header(1);
    if (!in.next(line) || !count(line)) return missing_header(2);
    // The records are allocated once the count is known and the file is long enough to hold that
    // many SNP lines (a line of five values such as 5*1 takes at least four bytes with its end).
    // A count the file cannot hold costs no memory: its lines are read into one scratch record
    // for their faults, and the file's early end is reported.
    std::error_code size_unknown;
    const std::uintmax_t bytes = std::filesystem::file_size(std::string(cfg.snp_def_file.trim()), size_unknown);
    // A file of 40 bytes is taken to hold at most 10 SNP lines. When its size cannot be found, the
    // allocation is tried anyway.
    const bool held = size_unknown || static_cast<std::uintmax_t>(n_) <= bytes / 4;
    const bool allocated = held && try_allocate(sd.snp_locus, n_);
    if (allocated) group_names_.reserve(static_cast<std::size_t>(n_));
    snp_locus_type scratch;
    int32_t k = 0;
    while (k < n_ && in.next(line)) {
      ++k;
      // The scratch record is reset for each line, so that nothing carries over from one SNP to
      // the next.
      snp_locus_type& s = allocated ? sd.snp_locus(k) : (scratch = snp_locus_type{});
      // Added before the line is parsed, so that the names stay in step with k even for a faulty
      // line or one without GROUP=.
      group_names_.emplace_back();
      // A faulty line does not end the reading by itself. The limit is compared with the count of
      // errors, and one line can add several, such as a bad position and a bad weight.
      if (!snp_line(line, s, group_names_.back()) && faults_.errors() >= kMaxListedErrors) return false;
    }
    // The reader stopped on a fault of its own, so the message about too few lines would be
    // misleading here.
    if (in.ended_by_fault()) return false;
    if (k < n_)
      faults_.error("THE FILE ENDS AFTER " + msg::int_text(k) + " SNP LINES INSTEAD OF " + msg::int_text(n_) + ".");
    else if (in.next(line))
      faults_.error(line.number, "MORE THAN THE " + msg::int_text(n_) + " ANNOUNCED SNP LINES FOLLOW.");
    if (faults_.errors() > 0) return false;
    // Reached only when the file itself gave no error, so a lack of memory is not reported on top
    // of faulty lines.
    if (!allocated) {
      report_out_of_memory("SNP LOCUS", false);
      faults_.error("THE SNP RECORDS DO NOT FIT IN MEMORY.");
      return false;
    }
    // The warnings about shortened names come after the checks and so appear only for a file that
    // is accepted.
    if (name_cuts_.count > 0)
      faults_.warning(
          name_cuts_.first_line,
          msg::int_text(name_cuts_.count) + " SNP OR GROUP NAMES WERE SHORTENED TO 16 CHARACTERS (THE FIRST HERE).");
    if (allele_cuts_.count > 0)
      faults_.warning(allele_cuts_.first_line, msg::int_text(allele_cuts_.count) +
                                                   " ALLELE NAMES WERE SHORTENED TO 4 CHARACTERS (THE FIRST HERE).");
    return true;
  }

  const std::vector<FixedText<16>>& group_names() const { return group_names_; }
  int32_t snps() const { return n_; }

 private:
  bool missing_header(int32_t which) {
    if (faults_.errors() == 0)
      faults_.error(which == 1 ? "THE FILE FORMAT VERSION LINE IS MISSING." : "THE NUMBER OF SNPS LINE IS MISSING.");
    return false;
  }

  bool version(const TokenViewLine& line) {
    int32_t error = 0;
    double v = 0.0;
    if (!line.values[0].null) tools::convert_string_to_real(error, std::string_view{}, line.text(0), v);
    // The margin of 1e-9 keeps the limits themselves valid, since 2.4 has no exact binary value.
    // Values in between, such as 2.05, pass as well.
    if (line.values[0].null || error != 0 || v < 2.0 - 1e-9 || v > 2.4 + 1e-9) {
      faults_.error(line.number,
                    msg::cat("THE FILE FORMAT VERSION ", line.text(0), " IS NOT ONE THAT THIS PROGRAM READS (2.0 TO 2.4)."));
      return false;
    }
    return true;
  }

  bool count(const TokenViewLine& line) {
    int32_t error = 0;
    if (!line.values[0].null) tools::convert_string_to_integer(error, std::string_view{}, line.text(0), n_);
    if (line.values[0].null || error != 0 || n_ < 0) {
      faults_.error(line.number, msg::cat("THE NUMBER OF SNPS ", line.text(0), " CANNOT BE READ."));
      return false;
    }
    // The file describes the SNP blocks of the data file: a study of no SNP has no such file.
    if (n_ == 0) {
      faults_.error(line.number, msg::cat("THE NUMBER OF SNPS IS ", line.text(0), "; THE FILE MUST LIST AT LEAST ONE SNP."));
      return false;
    }
    return true;
  }

  // name chromosome position allele1 allele2 [GROUP=name] [WEIGHT=real] [RETAINED] [TYPE=A|X|Z]
  bool snp_line(const TokenViewLine& line, snp_locus_type& s, FixedText<16>& group) {
    // The line is judged by the change in the error count: checking goes on after a bad field so
    // that its other faults are reported too, and a warning, as for a shortened chromosome, does
    // not make the line fail.
    const int32_t before = faults_.errors();
    if (line.size() < 5 || line.values[0].null || line.values[1].null || line.values[2].null || line.values[3].null ||
        line.values[4].null) {
      faults_.error(line.number, "A SNP LINE NEEDS A NAME, A CHROMOSOME, A POSITION AND TWO ALLELES.");
      return false;
    }
    bool cut = false;
    s.name = name_of<16>(line.text(0), cut);
    name_cuts_.note(cut, line.number);
    s.chromosome = name_of<8>(line.text(1), cut);
    if (cut) faults_.warning(line.number, msg::cat("THE CHROMOSOME ", line.text(1), " WAS SHORTENED TO 8 CHARACTERS."));
    const std::string_view position = line.text(2);
    int32_t error = 0;
    // A position of "-" skips the conversion and leaves the field as the record started.
    if (position != "-") tools::convert_string_to_integer(error, std::string_view{}, position, s.position);
    if (error != 0 || s.position < 0)
      faults_.error(line.number, msg::cat("THE POSITION ", position, " OF SNP ", s.name.trim(), " CANNOT BE READ."));
    s.allele1_name = name_of<4>(line.text(3), cut);
    allele_cuts_.note(cut, line.number);
    s.allele2_name = name_of<4>(line.text(4), cut);
    allele_cuts_.note(cut, line.number);
    // The type derived from the chromosome and the weight of 1 are defaults; they must be set
    // before the options are read, because TYPE= and WEIGHT= replace them.
    s.chromosome_type = chromosome_type_of(s.chromosome.view());
    s.weight = 1.0;
    for (std::size_t k = 5; k < line.size(); ++k) option(line, line.values[k], s, group);
    return faults_.errors() == before;
  }

  // Applies one entry after the fifth value of a line. Options may come in any order, and when a
  // key is repeated the later entry wins. A null entry, an unknown word or GROUP= without a name
  // falls through to the last branch and is an error.
  void option(const TokenViewLine& line, const TokenView& v, snp_locus_type& s, FixedText<16>& group) {
    if (!v.null && is_word(v.text, "RETAINED")) {
      s.retained = 1;
      return;
    }
    // KEY=VALUE, the key in any case; anything else has an empty key.
    const std::size_t eq = v.null ? std::string_view::npos : v.text.find('=');
    const std::string_view key = eq == std::string_view::npos ? std::string_view() : v.text.substr(0, eq);
    const std::string_view value = key.empty() ? std::string_view() : v.text.substr(eq + 1);
    bool cut = false;
    if (is_word(key, "GROUP") && !value.empty()) {
      group = name_of<16>(value, cut);
      name_cuts_.note(cut, line.number);
    } else if (is_word(key, "WEIGHT")) {
      int32_t error = 0;
      double w = 0.0;
      tools::convert_string_to_real(error, std::string_view{}, value, w);
      if (error != 0 || w < 0.0) {
        faults_.error(line.number,
                      msg::cat("THE WEIGHT ", value, " OF SNP ", s.name.trim(), " IS NOT A NUMBER OF AT LEAST 0."));
        return;
      }
      s.weight = w;
      // Marks a weight given in the file, even one equal to the default, so that the writer puts
      // WEIGHT= back.
      s.weight_fixed = 1;
    } else if (is_word(key, "TYPE")) {
      if (is_word(value, "A") || is_word(value, "X") || is_word(value, "Z")) {
        // Stored as a capital, since the later comparisons are with "A", "X" and "Z".
        const char t = value[0] >= 'a' ? static_cast<char>(value[0] - 'a' + 'A') : value[0];
        s.chromosome_type = std::string_view(&t, 1);
      } else
        faults_.error(line.number, msg::cat("TYPE= MUST BE A, X OR Z, NOT ", value, "."));
    } else {
      faults_.error(line.number, msg::cat("THE ENTRY ", v.text, " OF SNP ", s.name.trim(), " IS NOT RECOGNIZED."));
    }
  }

  FileFaults& faults_;
  int32_t n_ = 0;
  std::vector<FixedText<16>> group_names_;
  Cuts name_cuts_;
  Cuts allele_cuts_;
};

// FIRST_INCLUDED_SNP and LAST_INCLUDED_SNP given as names, then the range they describe.
bool included_range(const NameIndex& index, int32_t n) {
  // Both names are looked up before returning, so two unknown names are reported in one run.
  bool known = true;
  for (auto [name, value] : {std::pair{&cfg.first_included_snp_name, &cfg.first_included_snp},
                             std::pair{&cfg.last_included_snp_name, &cfg.last_included_snp}}) {
    // A blank name leaves the number given in the control file in force.
    if (name->is_blank()) continue;
    *value = index.find(name->trim());
    if (*value == 0) {
      report_unknown_name("SNP", name->trim(), "SNP DEFINITION");
      known = false;
    }
  }
  if (!known) return false;
  if (cfg.included_snps_defined == 0) {
    cfg.first_included_snp = 1;
    cfg.last_included_snp = n;
    return true;
  }
  // A last SNP of 0 means up to the end. With 100 SNPs, 20 and 0 become the range 20 to 100, while
  // 20 and 10 are refused below.
  if (cfg.last_included_snp == 0) cfg.last_included_snp = n;
  const int32_t first = cfg.first_included_snp;
  const int32_t last = cfg.last_included_snp;
  if (first >= 1 && first <= last && last <= n) return true;
  msg::write(
      msg::Route::Standard,
      {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()),
       msg::cat(" FIRST_INCLUDED_SNP = ", msg::int_text(first), " AND LAST_INCLUDED_SNP = ", msg::int_text(last)),
       msg::cat(" DO NOT DESCRIBE A RANGE OF THE ", msg::int_text(n), " SNPS OF THE SNP DEFINITION FILE.")});
  return false;
}

// Counts over the whole included range, without regard to the excluded mark. Type Z counts as
// autosomal here, and a range that mixes X with other types sets neither of the two flags.
void range_counts() {
  cfg.snps_to_analyze = cfg.last_included_snp - cfg.first_included_snp + 1;
  cfg.xlinked_snps = 0;
  int32_t autosomal = 0;
  for (int32_t k = cfg.first_included_snp; k <= cfg.last_included_snp; ++k) {
    const FixedText<1>& t = sd.snp_locus(k).chromosome_type;
    if (t == "X") ++cfg.xlinked_snps;
    if (t == "A" || t == "Z") ++autosomal;
  }
  // Without this test an empty range would set both flags, because 0 equals 0.
  const bool any = cfg.snps_to_analyze > 0;
  cfg.all_snps_autosomal = any && autosomal == cfg.snps_to_analyze ? 1 : 0;
  cfg.all_snps_xlinked = any && cfg.xlinked_snps == cfg.snps_to_analyze ? 1 : 0;
}

void echo_snps() {
  msg::write(msg::Route::OutputOnly,
             {msg::cat(" CONTENT OF SNP DEFINITION FILE ", cfg.snp_def_file.trim(), ":"),
              msg::cat(" NUMBER OF SNPS = ", msg::int_text(cfg.binary_snps)),
              msg::cat(" SNPS ANALYZED = ", msg::int_text(cfg.first_included_snp), " TO ",
                       msg::int_text(cfg.last_included_snp), " (", msg::int_text(cfg.snps_to_analyze), ")"),
              msg::cat(" X-LINKED SNPS = ", msg::int_text(cfg.xlinked_snps)),
              msg::cat(" SNP GROUPS = ", msg::int_text(cfg.snp_groups), ", OF WHICH ",
                       msg::int_text(cfg.unassigned_snps), " WITHOUT A NAME")});
  // Groups up to unassigned_snps belong to single SNPs without a group name, so the list starts
  // after them.
  for (int32_t g = cfg.unassigned_snps + 1; g <= cfg.snp_groups; ++g)
    msg::write(msg::Route::OutputOnly, {sd.snp_group(g).name.view(), int64_t{sd.snp_group(g).size}},
               "(1X,'GROUP ',A16,' SIZE ',I8)");
}

}  // namespace

// Works in two steps, because the first named group can be numbered only once the unnamed SNPs are
// counted. For the names blank, B, blank, A, B there are 2 unnamed SNPs, the groups of the SNPs
// are 1, 3, 2, 4, 3, and snp_groups is 4. With all five kept, the chain of group 3 runs from SNP 2
// to SNP 5.
void number_snp_groups(const std::vector<FixedText<16>>& group_names, SnpRange kept) {
  const int32_t n = static_cast<int32_t>(group_names.size());
  int32_t unnamed = 0;
  for (const FixedText<16>& g : group_names)
    if (g.is_blank()) ++unnamed;
  std::unordered_map<std::string, int32_t> named;
  std::vector<int32_t> order;  // group of each SNP
  order.reserve(static_cast<std::size_t>(n));
  int32_t next_unnamed = 0;
  int32_t groups = unnamed;
  for (const FixedText<16>& g : group_names) {
    if (g.is_blank()) {
      order.push_back(++next_unnamed);
      continue;
    }
    // The number offered is used only for a new name; for a known one emplace returns the existing
    // entry and the count stays as it is.
    auto [it, added] = named.emplace(g.str(), groups + 1);
    if (added) ++groups;
    order.push_back(it->second);
  }
  cfg.unassigned_snps = unnamed;
  cfg.snp_groups = groups;
  // The loop below relies on new groups starting with size 0 and a blank name.
  sd.snp_group.allocate(groups);
  // The latest member of each group, indexed by group number; entry 0 is unused.
  std::vector<int32_t> last(static_cast<std::size_t>(groups) + 1, 0);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t g = order[static_cast<std::size_t>(k - 1)];
    snp_locus_type& s = sd.snp_locus(k);
    predictor_group_type& group = sd.snp_group(g);
    s.group = g;
    s.next_in_group = 0;
    if (group.name.is_blank()) group.name = group_names[static_cast<std::size_t>(k - 1)];
    // Tested after the group number and name are set: a SNP outside the range still has its group,
    // and a group with no kept SNP has a name but size 0.
    if (!kept.contains(k)) continue;
    if (group.size == 0) {
      group.first_member = k;
    } else {
      // Members are added at the tail, so a chain runs in ascending SNP order and ends at a
      // next_in_group of 0.
      sd.snp_locus(last[static_cast<std::size_t>(g)]).next_in_group = k;
    }
    ++group.size;
    last[static_cast<std::size_t>(g)] = k;
  }
}

void read_snp_definition_file(int32_t& error) {
  error = 0;
  FileFaults faults("SNP DEFINITION", cfg.snp_def_file.trim());
  TokenReader in(faults);
  if (in.open(snp_def_unit, cfg.snp_def_file.trim()) != 0) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE SNP DEFINITION FILE ", cfg.snp_def_file.trim()),
                                      file_utilities::unusable_reason(cfg.snp_def_file.trim()), msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  SnpReader reader(faults);
  const bool read = reader.read(in);
  // Closed before the result is looked at, so the unit is released after a fault as well.
  in.close();
  if (!read) {
    // Records filled before the fault was found are given up, so no half-read table remains.
    sd.snp_locus.deallocate();
    error = faults.finish();
    return;
  }
  const int32_t n = reader.snps();
  cfg.binary_snps = n;
  // Compares each SNP with the one before it: chromosomes 1, 1, 2, 2 give 1, 0, 1, 0. A chromosome
  // that returns later in the file starts anew.
  for (int32_t k = 1; k <= n; ++k)
    sd.snp_locus(k).chromosome_start =
        k == 1 || !(sd.snp_locus(k).chromosome == sd.snp_locus(k - 1).chromosome) ? 1 : 0;
  NameIndex index;
  index.build(sd.snp_locus, &snp_locus_type::name);
  FixedText<16> repeated;
  if (const int32_t r = index.repeats(repeated); r > 0)
    faults.warning(msg::int_text(r) + " SNP NAMES REPEAT AN EARLIER ONE (FOR EXAMPLE " + repeated.str() +
                   "); A NAME IN THE CONTROL FILE MEANS ITS FIRST SNP.");
  // The range must be settled before the groups are numbered and the SNPs counted, as both work on
  // it.
  if (!included_range(index, n)) {
    msg::write(msg::Route::Standard, {msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  number_snp_groups(reader.group_names(), snps_read());
  range_counts();
  if (cfg.echo > 1) echo_snps();
}

// A locus with fewer than two alleles leaves the remaining allele names as they are in the new
// record. The entries of `loci` are numbers in sd.locus and need not be consecutive.
void snp_records_from_loci(std::span<const int32_t> loci) {
  const int32_t n = static_cast<int32_t>(loci.size());
  sd.snp_locus.allocate(n);
  std::vector<FixedText<16>> groups;
  for (int32_t k = 1; k <= n; ++k) {
    const locus_type& l = sd.locus(loci[static_cast<std::size_t>(k - 1)]);
    snp_locus_type& s = sd.snp_locus(k);
    s.name = l.name;
    s.chromosome = l.chromosome;
    s.position = l.position;
    s.chromosome_type = l.chromosome_type;
    if (l.alleles >= 1) s.allele1_name = l.allele_name(1);
    if (l.alleles >= 2) s.allele2_name = l.allele_name(2);
    s.chromosome_start = k == 1 || !(l.chromosome == sd.snp_locus(k - 1).chromosome) ? 1 : 0;
    groups.push_back(l.snp_group_name);
  }
  // All n records are members of their groups here; no included range is applied.
  number_snp_groups(groups, SnpRange{1, n});
}

void write_binary_snps_to_snp_def() {
  for (int32_t k = cfg.first_included_snp; k <= cfg.last_included_snp; ++k) {
    const snp_locus_type& s = sd.snp_locus(k);
    if (s.excluded != 0) continue;
    std::vector<std::string> options;
    if (s.group > cfg.unassigned_snps) options.push_back("GROUP=" + sd.snp_group(s.group).name.str());
    if (s.weight_fixed == 1) options.push_back("WEIGHT=" + fmt::shortest_real_text(s.weight, fmt::ShortestForm::Fixed));
    if (s.retained == 1) options.push_back("RETAINED");
    // Written only when the type differs from the one the reader would derive from the chromosome
    // name, as after a TYPE= entry.
    if (!(chromosome_type_of(s.chromosome.view()) == s.chromosome_type))
      options.push_back("TYPE=" + s.chromosome_type.str());
    std::vector<fmt::Item> items{s.name.view(), s.chromosome.view(), int64_t{s.position}, s.allele1_name.view(),
                                 s.allele2_name.view()};
    // The items are views of the strings in `options`, which must therefore not change or grow
    // from here until the line is written.
    for (const std::string& o : options) items.emplace_back(std::string_view(o));
    fmt::write(new_snp_def_unit, "(A16,1X,A8,1X,I10,1X,A4,1X,A4,9999(1X,A))", items);
  }
}

void write_new_snp_definition_file() {
  // 2.4 is the highest version that SnpReader accepts.
  fmt::write(new_snp_def_unit, "(F8.2,A)", {2.4, std::string_view("  = FILE FORMAT VERSION NUMBER.")});
  fmt::write(new_snp_def_unit, "(I8,A)",
             {int64_t{cfg.snps_to_analyze}, std::string_view("  = NUMBER OF SNPS LISTED HERE.")});
  write_binary_snps_to_snp_def();
}

}  // namespace parlix::input_data
