// The study builder against the pedigree reader: the same person lines, built into the shared
// data or read from a pedigree file, leave the same persons, pedigrees, twin chains, families,
// founder lists and name keys, whether the run orders the pedigrees or keeps the file order.
#include "../support/study_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// FAM lists children before their parents; its MZ set of three has a member who is a father,
// and its father is listed after the mother. SOLO has one founder, PAIR two founders only.
const std::vector<Person> lines = {
    {"FAM", "K1", "T2", "W", "F"},        {"FAM", "T1", "F", "M", "M", "A"}, {"FAM", "W", "0", "0", "F"},
    {"FAM", "T2", "F", "M", "M", "A"},   {"FAM", "M", "0", "0", "F"},       {"FAM", "F", "0", "0", "M"},
    {"FAM", "T3", "F", "M", "M", "A"},   {"FAM", "S", "F", "M", "F"},       {"SOLO", "ONLY", "0", "0", "M"},
    {"PAIR", "H", "0", "0", "M"},        {"PAIR", "G", "0", "0", "F"},
};

// The structure the reader and the builder leave, as text.
std::string structure() {
  std::ostringstream out;
  out << "people " << cfg.people << " pedigrees " << cfg.pedigrees << " females " << cfg.females << " males "
      << cfg.males << " families " << cfg.nuclear_families << " permuted " << cfg.individuals_permuted << "\n";
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    out << i << ' ' << who.pedigree << ' ' << who.name.str() << ' ' << who.father_name.str() << ' '
        << who.mother_name.str() << ' ' << who.sex.str() << ' ' << who.twin_designator.str() << " parents "
        << sd.father(i) << ' ' << sd.mother(i) << " twin " << sd.next_twin(i) << " offspring";
    for (int32_t c : entries(sd.offspring(i))) out << ' ' << c;
    out << " mates";
    for (int32_t m : entries(sd.mate(i))) out << ' ' << m;
    out << "\n";
  }
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const pedigree_summary_type& s = sd.pedigree_summary(p);
    out << s.name.str() << " block " << sd.pedigree_start(p) << ' ' << sd.pedigree_finish(p) << ' '
        << sd.pedigree_twin_finish(p) << " founders " << sd.female_founders(p) << ' ' << sd.male_founders(p)
        << " sexes " << s.females << ' ' << s.males << " twins " << s.twins << " families " << s.nuclear_families
        << " meioses " << sd.female_meioses(p) << ' ' << sd.male_meioses(p) << " founder list";
    for (int32_t f : entries(sd.founder_list(p))) out << ' ' << f;
    out << " keys " << sd.keychain(p).pedigree_key;
    for (int32_t k : range(sd.keychain(p).individual_key, sd.pedigree_start(p), sd.pedigree_twin_finish(p)))
      out << ' ' << k;
    out << "\n";
  }
  for (int32_t f = 1; f <= cfg.nuclear_families; ++f) {
    const family_type& family = sd.family(f);
    out << "family " << family.mother << ' ' << family.father;
    for (int32_t c = 1; c <= family.child_count; ++c) out << ' ' << family.child(c);
    out << "\n";
  }
  return out.str();
}

// The lines as a list-directed pedigree file without pedigree records, read by the reader.
std::string read_by_the_reader(int32_t option) {
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  cfg.option = option;
  RunFiles out("study_builder");
  const std::string path = ::testing::TempDir() + "study_builder_" + std::to_string(::getpid()) + ".ped";
  EXPECT_EQ(read_with_pedigree_reader(path, lines), 0) << out.output();
  return structure();
}

std::string built(int32_t option) {
  reset_constants();
  cfg.verbose = 0;
  cfg.option = option;
  build_study({.persons = lines, .stage = Stage::Structured});
  return structure();
}

}  // namespace

TEST(StudyBuilder, LeavesTheStructureThePedigreeReaderLeaves) {
  for (const int32_t option : {0, 25}) {
    SCOPED_TRACE(option);
    const std::string expected = read_by_the_reader(option);
    EXPECT_EQ(built(option), expected);
  }
  // The reader ordered FAM: its MZ secondaries stand last and the primary stands for them.
  built(0);
  const int32_t fam = pedigree_index("FAM");
  EXPECT_EQ(sd.pedigree_twin_finish(fam) - sd.pedigree_finish(fam), 2);
  EXPECT_EQ(sd.father(person_index("FAM", "K1")), person_index("FAM", "T1"));
  reset_shared_data();
  reset_constants();
}

TEST(StudyBuilder, DescriptionFaultsAreRefused) {
  reset_constants();
  cfg.verbose = 0;
  RunFiles out("study_builder_faults");  // the reader's message on the cycle goes there
  EXPECT_THROW(build_study({.persons = {{"A", "X", "NOBODY", "0"}}}), std::invalid_argument);
  EXPECT_THROW(build_study({.persons = {{"A", "X"}, {"B", "Y"}, {"A", "Z"}}, .pedigrees = {{"A"}, {"B"}}}),
               std::invalid_argument);
  EXPECT_THROW(build_study({.persons = {{"A", "P", "Q", "M"}, {"A", "Q", "P", "M"}, {"A", "M", "0", "0", "F"}},
                            .stage = Stage::Ordered}),
               std::invalid_argument);
  EXPECT_NE(out.output().find(" IS HIS/HER OWN ANCESTOR."), std::string::npos);
  reset_shared_data();
}
