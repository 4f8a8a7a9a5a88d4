// The seeded studies of names beyond ASCII of tests/peers/companion_names.py: the script is run in a
// folder, which then holds s.def, s.ped, s.pen, s.ikef and s.pos, and its kept.txt is read back:
// per person the pedigree name and the name the pedigree file keeps (as Python's UTF-8 decoder
// keeps it in 8 bytes), the parents, the sex and the penetrance of its line; per pair of persons of
// a pedigree their kept names and the kinship coefficient of the file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace parlix::testing_support {

struct NamedPerson {
  std::string pedigree, name, father, mother, sex;  // father and mother "0" for a founder
  double penetrance = 0.0;
};

struct NamedPair {
  std::string pedigree, first, second;
  double kinship = 0.0;
};

struct NamedStudy {
  bool made = false;  // the script ran
  std::vector<NamedPerson> persons;
  std::vector<NamedPair> pairs;
};

// The text of a name written as hexadecimal UTF-8 bytes ("-": no name, "0").
inline std::string unhexed(const std::string& hex) {
  if (hex == "-") return "0";
  std::string text;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    text.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return text;
}

// Runs the script with `seed` for `pedigrees` pedigrees of four in `folder` and reads kept.txt.
inline NamedStudy named_study(const std::filesystem::path& folder, int seed, int pedigrees) {
  NamedStudy study;
  std::filesystem::create_directories(folder);
  const std::string command = "cd '" + folder.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                              "/companion_names.py' " + std::to_string(seed) + " " + std::to_string(pedigrees);
  study.made = std::system(command.c_str()) == 0;
  std::ifstream kept(folder / "kept.txt");
  for (std::string line; std::getline(kept, line);) {
    std::istringstream in(line);
    std::string kind, pedigree, first, second, mother, sex;
    double value = 0.0;
    in >> kind >> pedigree >> first >> second;
    if (kind == "person") {
      in >> mother >> sex >> value;
      study.persons.push_back({unhexed(pedigree), unhexed(first), unhexed(second), unhexed(mother), sex, value});
    } else {
      in >> value;
      study.pairs.push_back({unhexed(pedigree), unhexed(first), unhexed(second), value});
    }
  }
  return study;
}

}  // namespace parlix::testing_support
