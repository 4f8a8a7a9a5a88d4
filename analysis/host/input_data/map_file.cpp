/*
 * Turns the map file into the ordered analysis points and can write the map back out. The three
 * entry points share map_entries, indexed by a locus's place in the model list, so read_map_file
 * has to run before the other two for a map to take effect. build_map_points sorts those entries,
 * counts the points of each interval, sizes the sd arrays and then fills them in one walk along
 * the map. Both later steps take a map as present when map_file is set and map_entries has exactly
 * model_loci entries; otherwise they use their mapless form.
 */
#include "host/input_data/map_file.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/file_utilities.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/token_lines.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// The map line of one model locus: its chromosome and its positions (rows male, female,
// averaged) in the file's units.
struct MapEntry {
  // 0 means that no line has been accepted for this locus yet; the duplicate and missing-locus
  // checks both rest on it.
  int32_t line = 0;
  FixedText<8> chromosome;
  double position[3] = {0.0, 0.0, 0.0};
};

// What read_map_file found, one entry per model locus, for build_map_points.
std::vector<MapEntry> map_entries;

// File units per Morgan, 0 for a unit that is no map distance.
double units_per_morgan() {
  const std::string u = cfg.map_distance_units.str();
  if (u == "CENTIMORGANS" || u == "CM" || u == "KOSAMBI-CENTIMORGANS" || u == "K-CM") return 100.0;
  if (u == "MORGANS" || u == "M" || u == "KOSAMBI-MORGANS" || u == "K-M") return 1.0;
  // mb_per_cm scales physical units: a Morgan is 100 centimorgans, so with mb_per_cm = 1 it spans
  // 100 megabases, 1E5 kilobases or 1E8 bases.
  if (u == "BASES" || u == "BP") return cfg.mb_per_cm * 1.0e8;
  if (u == "KB" || u == "KILOBASES") return cfg.mb_per_cm * 1.0e5;
  if (u == "MB" || u == "MEGABASES") return cfg.mb_per_cm * 100.0;
  return 0.0;
}

// The largest size of a position in any unit: far beyond any map (a genome in bases is some 1E10),
// and small enough that averages and the points between two positions stay finite.
constexpr double kMaxPosition = 1.0e15;

// A null value counts as unreadable. The conversion's error stays local, so the caller words the
// fault with its own line number and locus.
bool real_of(const ld::Value& v, double& x) {
  if (v.null) return false;
  int32_t error = 0;
  tools::convert_string_to_real(error, std::string_view{}, v.text, x);
  return error == 0;
}

// name chromosome position [male female]; false after a fault.
bool map_line(const TokenLine& line, const locus_type& locus, MapEntry& e, FileFaults& faults) {
  if (line.size() != 3 && line.size() != 5) {
    faults.error(line.number, "A MAP LINE HOLDS A NAME, A CHROMOSOME AND ONE OR THREE POSITIONS.");
    return false;
  }
  // Set before the positions are parsed, so a line with a bad position still counts as this
  // locus's line and the locus is not also reported as missing.
  e.line = line.number;
  bool cut = false;
  // A null chromosome field falls back on the chromosome the locus already carries.
  e.chromosome = line.values[1].null ? locus.chromosome : name_of<8>(line.text(1), cut);
  double x[3] = {0.0, 0.0, 0.0};
  for (std::size_t k = 2; k < line.size(); ++k) {
    if (!real_of(line.values[k], x[k - 2])) {
      faults.error(line.number, "THE POSITION " + line.text(k) + " OF " + locus.name.str() + " CANNOT BE READ.");
      return false;
    }
    if (std::fabs(x[k - 2]) > kMaxPosition) {
      faults.error(line.number, "THE POSITION " + line.text(k) + " OF " + locus.name.str() +
                                    " IS OUTSIDE -1E15 TO 1E15.");
      return false;
    }
  }
  if (line.size() == 3) {
    e.position[0] = e.position[1] = e.position[2] = x[0];
  } else {
    // With three positions the first must be readable and in range, but the averaged row is
    // computed from the other two: "12 10 16" gives male 10, female 16 and average 13.
    e.position[0] = x[1];
    e.position[1] = x[2];
    e.position[2] = (x[1] + x[2]) / 2.0;
  }
  return true;
}

// map_distance is in Morgans, so the factor 100 prints centimorgans whatever unit the map file
// uses.
void echo_map_points() {
  msg::write(msg::Route::OutputOnly,
             {std::string_view(" MAP POINTS (POSITIONS IN CENTIMORGANS):"),
              std::string_view("  POINT  NAME             CHR        MALE    FEMALE   AVERAGE")});
  for (int32_t p = 1; p <= cfg.map_points; ++p)
    msg::write(msg::Route::OutputOnly,
               {int64_t{p}, sd.map_name(p).view(), sd.map_chrom_name(p).view(), 100.0 * sd.map_distance(1, p),
                100.0 * sd.map_distance(2, p), 100.0 * sd.map_distance(3, p)},
               "(I7,2X,A16,1X,A4,3F10.4)");
}

// The name of interior point j of the interval that starts at a locus: "<short name>+<j>".
FixedText<16> interior_name(const locus_type& l, int32_t j) {
  return FixedText<16>(l.short_name.str() + "+" + std::to_string(j));
}

// The model loci in map order: the chromosomes in the order of their first model locus in the
// list, the loci of each by their sex-averaged positions, equal positions in the list's order.
// Without a map, the list's order.
std::vector<int32_t> loci_in_map_order(bool mapped) {
  const auto m = static_cast<std::size_t>(cfg.model_loci);
  std::vector<int32_t> order(m);
  for (std::size_t k = 0; k < m; ++k) order[k] = static_cast<int32_t>(k + 1);
  if (!mapped) return order;
  std::vector<FixedText<8>> chromosomes;
  // rank[k] numbers the chromosomes by first appearance. Chromosomes 2, 1, 2 get ranks 0, 1, 0;
  // with positions 30, 5, 10 the resulting order is 3, 1, 2.
  std::vector<std::size_t> rank(m);
  for (std::size_t k = 0; k < m; ++k) {
    const auto seen = std::find(chromosomes.begin(), chromosomes.end(), map_entries[k].chromosome);
    // For a chromosome not seen before, this distance equals the current size, which is the index
    // it gets when appended below. It has to be taken before push_back, which can invalidate the
    // iterator.
    rank[k] = static_cast<std::size_t>(seen - chromosomes.begin());
    if (seen == chromosomes.end()) chromosomes.push_back(map_entries[k].chromosome);
  }
  // The sort must be stable: the comparison treats equal positions as ties, and only stability
  // keeps them in list order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const auto i = static_cast<std::size_t>(a - 1);
    const auto j = static_cast<std::size_t>(b - 1);
    if (rank[i] != rank[j]) return rank[i] < rank[j];
    return map_entries[i].position[2] < map_entries[j].position[2];
  });
  return order;
}

}  // namespace

void read_map_file(int32_t& error) {
  error = 0;
  // Starts every model locus with an empty entry, which also drops what an earlier read left.
  map_entries.assign(static_cast<std::size_t>(cfg.model_loci), MapEntry{});
  FileFaults faults("MAP", cfg.map_file.trim());
  const double per_morgan = units_per_morgan();
  if (per_morgan <= 0.0) {
    faults.error("MAP POSITIONS CANNOT BE GIVEN IN THE MAP_DISTANCE_UNITS " + cfg.map_distance_units.str() + ".");
    error = faults.finish();
    return;
  }
  TokenReader in(faults);
  if (in.open(map_unit, cfg.map_file.trim(), file_utilities::text_line_length) != 0) {
    msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "THE MAP FILE ", cfg.map_file.trim()),
                                      file_utilities::unusable_reason(cfg.map_file.trim()), msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  // Maps a locus name to its 1-based place in the model list, the same numbering that map_entries
  // uses with an offset of one.
  std::unordered_map<std::string, int32_t> model;
  for (int32_t k = 1; k <= cfg.model_loci; ++k) model.emplace(sd.locus(cfg.model_locus(k)).name.str(), k);
  TokenLine line;
  while (in.next(line)) {
    if (line.values[0].null) continue;
    const auto it = model.find(line.text(0));
    if (it == model.end()) continue;
    MapEntry& e = map_entries[static_cast<std::size_t>(it->second - 1)];
    const locus_type& locus = sd.locus(cfg.model_locus(it->second));
    if (e.line != 0) {
      faults.error(line.number, "THE MODEL LOCUS " + locus.name.str() + " HAS A SECOND LINE (THE FIRST IS LINE " +
                                    msg::int_text(e.line) + ").");
      continue;
    }
    // The result can be ignored because the fault is already recorded in faults; reading goes on
    // so that one run can report further faults.
    map_line(line, locus, e, faults);
  }
  in.close();
  // After a line that could not be read the loci's lines may lie beyond it.
  if (!in.ended_by_fault())
    for (int32_t k = 1; k <= cfg.model_loci; ++k)
      if (map_entries[static_cast<std::size_t>(k - 1)].line == 0)
        faults.error("THE MODEL LOCUS " + sd.locus(cfg.model_locus(k)).name.str() + " HAS NO LINE IN THE MAP FILE.");
  // Emptying the entries makes their number differ from a nonzero model_loci, so the later steps
  // do not take a partly read map for a complete one.
  if (faults.errors() > 0) {
    map_entries.clear();
    error = faults.finish();
    return;
  }
  // Compares neighbours of the model list, not of the sorted map. Equal positions and a change of
  // chromosome pass without a warning.
  for (int32_t k = 1; k < cfg.model_loci; ++k) {
    const MapEntry& a = map_entries[static_cast<std::size_t>(k - 1)];
    const MapEntry& b = map_entries[static_cast<std::size_t>(k)];
    if (a.chromosome == b.chromosome && b.position[2] < a.position[2])
      faults.warning(b.line, "THE MODEL LOCI " + sd.locus(cfg.model_locus(k)).name.str() + " AND " +
                                 sd.locus(cfg.model_locus(k + 1)).name.str() + " ARE NOT IN MAP ORDER.");
  }
}

void build_map_points(int32_t& error) {
  error = 0;
  const int32_t m = cfg.model_loci;
  const bool mapped = !cfg.map_file.is_blank() && static_cast<int32_t>(map_entries.size()) == m;
  // A negative points_per_interval counts as 0, and without a map there are no positions to place
  // interior points between.
  const int32_t k = mapped ? std::max(cfg.points_per_interval, 0) : 0;
  const std::vector<int32_t> order = loci_in_map_order(mapped);
  // The map line of the i-th model locus in map order.
  const auto entry = [&](int32_t i) {
    return &map_entries[static_cast<std::size_t>(order[static_cast<std::size_t>(i - 1)] - 1)];
  };
  sd.map_order.allocate(m);
  sd.model_locus_point.allocate(m);
  sd.interval_specific_points.allocate(std::max(m - 1, 0));
  // Counts first, because the arrays below are allocated to the final size. Three loci on
  // chromosomes 1, 1, 2 with 4 points per interval give intervals of 4 and 0, hence 7 points.
  int32_t points = m;
  for (int32_t i = 1; i < m; ++i) {
    const bool same = mapped && entry(i)->chromosome == entry(i + 1)->chromosome;
    sd.interval_specific_points(i) = same ? k : 0;
    points += sd.interval_specific_points(i);
  }
  cfg.map_points = points;
  sd.map_name.allocate(points);
  sd.map_chrom_name.allocate(points);
  sd.map_distance.allocate(3, points);
  sd.map_position.allocate(3, points);
  // Without a map all positions are 0, so the divisor 1 merely keeps the distances at 0.
  const double per_morgan = mapped ? units_per_morgan() : 1.0;
  int32_t p = 0;
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t l = order[static_cast<std::size_t>(i - 1)];
    const locus_type& locus = sd.locus(cfg.model_locus(l));
    const MapEntry* e = mapped ? entry(i) : nullptr;
    ++p;
    // The two indexes run in opposite directions: map_order goes from map place to list number,
    // model_locus_point from list number to point.
    sd.map_order(i) = l;
    sd.model_locus_point(l) = p;
    sd.map_name(p) = locus.name;
    sd.map_chrom_name(p) = e != nullptr ? e->chromosome : locus.chromosome;
    for (int r = 1; r <= 3; ++r) {
      sd.map_position(r, p) = e != nullptr ? e->position[r - 1] : 0.0;
      sd.map_distance(r, p) = sd.map_position(r, p) / per_morgan;
    }
    // The last locus starts no interval, and interval_specific_points has no element for it.
    if (i == m) break;
    const int32_t inner = sd.interval_specific_points(i);
    const MapEntry* next = inner > 0 ? entry(i + 1) : nullptr;
    for (int32_t j = 1; j <= inner; ++j) {
      ++p;
      sd.map_name(p) = interior_name(locus, j);
      // p - j is the point of the locus that starts the interval, so interior points take over its
      // chromosome.
      sd.map_chrom_name(p) = sd.map_chrom_name(p - j);
      // Dividing by inner + 1 spaces the points evenly and keeps them off both loci: 4 points
      // between 10 and 20 fall at 12, 14, 16 and 18.
      const double t = static_cast<double>(j) / (inner + 1);
      for (int r = 1; r <= 3; ++r) {
        // Each row is interpolated on its own. e and next are both set here, since inner is above
        // 0 only with a map.
        sd.map_position(r, p) = e->position[r - 1] + t * (next->position[r - 1] - e->position[r - 1]);
        sd.map_distance(r, p) = sd.map_position(r, p) / per_morgan;
      }
    }
  }
  if (cfg.echo > 1 && points > 0) echo_map_points();
}

int write_new_map_file() {
  const auto real = [](double x) { return fmt::shortest_real_text(x, fmt::ShortestForm::Compact); };
  int status = 0;
  if (!cfg.map_file.is_blank() && static_cast<int32_t>(map_entries.size()) == cfg.model_loci) {
    // Writes in list order, not map order, so the lines stay matched to the model list.
    for (int32_t k = 1; k <= cfg.model_loci; ++k) {
      const MapEntry& e = map_entries[static_cast<std::size_t>(k - 1)];
      std::string line = sd.locus(cfg.model_locus(k)).name.str() + " " + e.chromosome.str() + " ";
      // A line of one position gave every row that position.
      line += e.position[0] == e.position[1] && e.position[2] == e.position[0]
                  ? real(e.position[2])
                  : real(e.position[2]) + " " + real(e.position[0]) + " " + real(e.position[1]);
      // Keeps the largest status of the writes, so a later successful line does not hide an
      // earlier positive one.
      status = std::max(status, fmt::write(new_map_unit, "(A)", {std::string_view(line)}));
    }
    return status;
  }
  status = fmt::write(new_map_unit, "(A)", {std::string_view("! BASE-PAIR POSITIONS: READ WITH MAP_DISTANCE_UNITS = BASES")});
  for (const int32_t k : snps_read()) {
    const snp_locus_type& s = sd.snp_locus(k);
    // Excluded SNPs are left out of the new map.
    if (s.excluded != 0) continue;
    status = std::max(status, fmt::write(new_map_unit, "(A,1X,A,1X,I10)",
                                         {s.name.trim(), s.chromosome.trim(), int64_t{s.position}}));
  }
  return status;
}

}  // namespace parlix::input_data
