// The pedigree table of the descent-graph tests (tests/data/descent_graph/cases.txt, whose header
// describes it) and the studies built from it: one pedigree per case, one locus per marker with
// its allele frequencies, then the factor AFFECTION (A affected, U unaffected; the affection
// status, with designator A) and the variable TRAIT (the one quantitative trait); the genotypes
// decoded by the pedigree reader's own routine, every marker a model locus, and the map points
// built by the map reader from a map file of the markers' positions.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/map_file.h"
#include "input/genotype_decoding.h"
#include "study_builder.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::testing_support {

#ifdef PARLIX_TEST_DATA
inline const std::string descent_graph_data = std::string(PARLIX_TEST_DATA) + "/descent_graph/";
#endif

struct GraphMarker {
  std::string name;
  std::string chromosome;
  bool xlinked = false;
  double male_cm = 0.0;
  double female_cm = 0.0;
  std::vector<double> frequencies;
};

struct GraphPerson {
  std::string name, father, mother, sex, twin, affection, trait;
  std::vector<std::string> genotypes;
};

struct GraphCase {
  std::string name;
  int32_t interval = 0;
  std::string map_units = "CENTIMORGANS";  // the map distance units of the map file
  std::vector<GraphMarker> markers{};
  std::vector<GraphPerson> persons{};
};

inline std::vector<GraphCase> read_graph_cases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("no case file " + path);
  std::vector<GraphCase> cases;
  GraphCase current;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string key;
    if (!(fields >> key)) continue;
    if (key == "case") {
      current = GraphCase{};
      fields >> current.name;
    } else if (key == "interval") {
      fields >> current.interval;
    } else if (key == "map") {
      fields >> current.map_units;
    } else if (key == "marker") {
      GraphMarker m;
      std::string type;
      fields >> m.name >> m.chromosome >> type >> m.male_cm >> m.female_cm;
      m.xlinked = type == "X";
      for (double f; fields >> f;) m.frequencies.push_back(f);
      current.markers.push_back(m);
    } else if (key == "person") {
      GraphPerson p;
      fields >> p.name >> p.father >> p.mother >> p.sex >> p.twin >> p.affection >> p.trait;
      for (std::string g; fields >> g;) p.genotypes.push_back(g);
      current.persons.push_back(p);
    } else if (key == "end") {
      cases.push_back(current);
    }
  }
  return cases;
}

inline const GraphCase& graph_case(const std::vector<GraphCase>& cases, const std::string& name) {
  for (const GraphCase& c : cases)
    if (c.name == name) return c;
  throw std::invalid_argument("no case " + name);
}

// The loci of the markers (alleles "1", "2", ...), the affection factor, the trait variable and
// the persons of the case; the study's pedigree is named after the case.
inline Study graph_study(const GraphCase& c, Stage stage) {
  Study s;
  s.stage = stage;
  s.factors = {{.name = "AFFECTION", .alleles = {"A", "U"}}};
  s.variables = {{.name = "TRAIT"}};
  for (const GraphMarker& m : c.markers) {
    Column col{.name = m.name, .chromosome_type = m.xlinked ? "X" : "A", .frequencies = m.frequencies};
    for (std::size_t a = 1; a <= m.frequencies.size(); ++a) col.alleles.push_back(std::to_string(a));
    s.loci.push_back(col);
  }
  for (const GraphPerson& p : c.persons) {
    Person line{.pedigree = c.name, .person = p.name, .father = p.father, .mother = p.mother, .sex = p.sex,
                .twin = p.twin == "-" ? "" : p.twin};
    for (const std::string& g : p.genotypes) line.phenotypes.push_back(g == "." ? "" : g);
    line.phenotypes.push_back(p.affection == "." ? "" : p.affection);
    line.values.push_back(p.trait == "." ? cfg.absent : std::stod(p.trait));
    s.persons.push_back(line);
  }
  return s;
}

// Every marker a model locus, in order; the map points from a map file written at map_path.
inline void set_graph_map(const GraphCase& c, const std::string& map_path) {
  cfg.model_loci = static_cast<int32_t>(c.markers.size());
  cfg.model_locus.allocate(cfg.model_loci);
  for (int32_t k = 1; k <= cfg.model_loci; ++k) cfg.model_locus(k) = k;
  {
    std::ofstream map(map_path);
    for (const GraphMarker& m : c.markers)
      map << m.name << ' ' << m.chromosome << " 0 " << m.male_cm << ' ' << m.female_cm << '\n';
  }
  cfg.map_file = map_path;
  cfg.map_distance_units = c.map_units;
  cfg.points_per_interval = c.interval;
  int32_t error = -1;
  input_data::read_map_file(error);
  if (error == 0) input_data::build_map_points(error);
  std::remove(map_path.c_str());
  if (error != 0) throw std::invalid_argument("map of case " + c.name);
}

// The study of several cases with the markers of the first, one pedigree per case in the order
// given, with their genotypes, affection status, trait and the first case's map (see above).
inline void build_graph_cases(const std::vector<GraphCase>& cases, Stage stage, const std::string& map_path) {
  Study s = graph_study(cases.at(0), stage);
  for (std::size_t k = 1; k < cases.size(); ++k) {
    const Study t = graph_study(cases[k], stage);
    s.persons.insert(s.persons.end(), t.persons.begin(), t.persons.end());
  }
  build_study(s);
  data_readers::set_genotype();
  cfg.affected_number = cfg.loci + 1;
  cfg.affected_designator(1) = "A";
  cfg.affected_designator(2) = "A";
  add_traits({Trait{}});
  set_graph_map(cases[0], map_path);
}

// The case's study with its genotypes, affection status, trait and map (see above).
inline void build_graph_case(const GraphCase& c, Stage stage, const std::string& map_path) {
  build_graph_cases({c}, stage, map_path);
}

}  // namespace parlix::testing_support
