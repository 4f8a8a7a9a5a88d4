// Option 21 with binary SNP data on a small gene-dropped study (tests/tools/gene_drop.py: 3
// pedigrees of eleven members, 300 unlinked SNPs, no missing genotypes), with an affection factor
// added: in F001 the half sibs C1 and H1 are affected, in F003 the grandfather GF and the
// grandchild D1, in F002 nobody. Model 1 keeps A, SA, SA2, C1 and H1 of F001, a part of F003 and
// nothing of F002. The spouse SA of F001 is not typed at the SNPs, once marked so by a typed factor
// and once because every genotype of hers is missing and the person filter drops her (then the new
// pedigree file gets the added column of marks).
//
// The new SNP data file must hold the kept typed persons in the order of the new pedigree file:
// it equals, byte for byte, plink1.9's --keep/--indiv-sort of the original .bed in that order.
// The new files must read back: option 21 model 3 (everyone kept) on them writes SNP data that
// again follows its own pedigree file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";

// The persons of a new pedigree file in the order written: (pedigree, person, typed mark).
struct Written {
  std::string pedigree, person, mark;
};

std::vector<Written> written_persons(const fs::path& file, std::size_t mark_field) {
  std::vector<Written> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // List-directed fields: a blank text is written as an empty field between commas.
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= line.size(); ++at) {
      if (at < line.size() && line[at] != ',') continue;
      std::string field = line.substr(start, at - start);
      const std::vector<std::string> words = fields_of(field);
      f.push_back(words.empty() ? "" : words.front());
      start = at + 1;
    }
    if (f.size() > mark_field) out.push_back({f[0], f[1], f[mark_field]});
  }
  return out;
}

// The source pedigree of a written pedigree name ("A:F001" -> "F001").
std::string source_of(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

class TrimmingSnpData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(::testing::TempDir()) / ("trimming_snp_data_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    study_ = run_in_folder(dir_, "/usr/bin/python3 '" + tools_dir +
                                     "/gene_drop.py' s --pedigrees 3 --snps 300 --missing 0") == 0;
    if (!study_) return;
    std::ofstream(dir_ / "t.def") << "[FACTORS]\nAFF 0\nTYPED 0\n";
    const std::set<std::pair<std::string, std::string>> affected = {
        {"F001", "C1"}, {"F001", "H1"}, {"F003", "GF"}, {"F003", "D1"}};
    std::ifstream in(dir_ / "s.ped");
    std::ofstream out(dir_ / "t.ped");
    int k = 0;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> f = fields_of(line);
      if (f.size() < 6) continue;
      if (f[0] == "F001" && f[1] == "SA") spouse_ = k;
      ++k;
      out << line << ' ' << (affected.contains({f[0], f[1]}) ? 'Y' : 'N') << ' '
          << (f[0] == "F001" && f[1] == "SA" ? 'N' : 'Y') << '\n';
    }
    people_ = k;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { ASSERT_TRUE(study_) << "gene_drop.py failed: " << slurp(dir_ / "peers.log"); }

  static BinaryOutcome trim(const std::string& stem, const std::string& settings) {
    std::ofstream(dir_ / (stem + ".ctl")) << "OPTION = 21\nVERBOSE = 0\nOUTPUT_FILE = " << stem
                                          << ".out\nSUMMARY_FILE = " << stem << ".sum\n"
                                          << "AFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = Y\n"
                                          << "NEW_DEF_FILE = " << stem << ".def\nNEW_PED_FILE = " << stem
                                          << ".ped\nNEW_SNP_DEF_FILE = " << stem
                                          << ".snpdef\nNEW_SNP_DATA_FILE = " << stem << ".bed\n"
                                          << settings;
    return run_parlix(dir_, stem + ".ctl");
  }

  // The .bed of the original study with every genotype of the spouse SA of F001 missing.
  static void write_bed_with_spouse_missing(const fs::path& to) {
    std::string bed = slurp(dir_ / "s.bed");
    const std::size_t row = static_cast<std::size_t>((people_ + 3) / 4);
    for (std::size_t snp = 0; 3 + (snp + 1) * row <= bed.size(); ++snp) {
      char& byte = bed[3 + snp * row + static_cast<std::size_t>(spouse_ / 4)];
      const int shift = 2 * (spouse_ % 4);
      byte = static_cast<char>((static_cast<unsigned char>(byte) & ~(3u << shift)) | (1u << shift));
    }
    std::ofstream(to, std::ios::binary) << bed;
  }

  // The new .bed of `stem` against plink1.9 putting the typed written persons of the original
  // .bed in the written order.
  static void expect_bed_in_written_order(const std::string& stem, const std::vector<Written>& persons,
                                          const std::string& typed_mark) {
    std::ofstream order(dir_ / (stem + ".order"));
    for (const Written& w : persons)
      if (w.mark == typed_mark) order << source_of(w.pedigree) << ' ' << w.person << '\n';
    order.close();
    ASSERT_EQ(run_in_folder(dir_, "plink1.9 --bfile s --keep " + stem + ".order --indiv-sort f " + stem +
                                      ".order --make-bed --keep-allele-order --threads 1 --out " + stem + "_sorted"),
              0)
        << slurp(dir_ / "peers.log");
    EXPECT_TRUE(slurp(dir_ / (stem + "_sorted.bed")) == slurp(dir_ / (stem + ".bed")))
        << stem << ".bed differs from plink1.9's";
  }

  static inline fs::path dir_;
  static inline bool study_ = false;
  static inline int spouse_ = -1;
  static inline int people_ = 0;
};

}  // namespace

TEST_F(TrimmingSnpData, KeptTypedPersonsKeepTheirGenotypesInTheWrittenOrder) {
  struct Case {
    std::string name, bed, settings;
    std::size_t mark_field;  // the field of the typed mark in the new pedigree file
    std::string typed_mark, read_back;
  };
  const std::vector<Case> cases = {
      {"factor", "without_spouse.bed", "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = Y\n", 7, "Y",
       "SNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = Y\n"},
      {"filtered", "spouse_missing.bed", "MIN_SUCCESS_RATE_PER_PERSON = 0.5\n", 8, "YES_SNPS",
       "SNPS_TYPED_FACTOR = SNPS_TYPED\nSNPS_TYPED_DESIGNATOR = YES_SNPS\n"},
  };
  // With a typed factor the data file holds the typed persons only.
  std::ofstream(dir_ / "spouse.txt") << "F001 SA\n";
  ASSERT_EQ(run_in_folder(dir_, "plink1.9 --bfile s --remove spouse.txt --make-bed --keep-allele-order --threads 1 "
                                "--out without_spouse"),
            0)
      << slurp(dir_ / "peers.log");
  write_bed_with_spouse_missing(dir_ / "spouse_missing.bed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BinaryOutcome r = trim(c.name, "MODEL = 1\nLOCUS_FILE = t.def\nPEDIGREE_FILE = t.ped\n"
                                         "SNP_DEF_FILE = s.snpdef\nSNP_DATA_FILE = " +
                                             c.bed + "\n" + c.settings);
    ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir_ / (c.name + ".out"));

    const std::vector<Written> persons = written_persons(dir_ / (c.name + ".ped"), c.mark_field);
    std::map<std::string, std::set<std::string>> kept;
    for (const Written& w : persons) kept[source_of(w.pedigree)].insert(w.person);
    EXPECT_EQ(kept["F001"], (std::set<std::string>{"A", "SA", "SA2", "C1", "H1"}));
    EXPECT_FALSE(kept.contains("F002"));
    EXPECT_TRUE(kept["F003"].contains("GF") && kept["F003"].contains("D1"));
    for (const Written& w : persons)
      EXPECT_EQ(w.mark, w.pedigree == "F001" && w.person == "SA" ? "" : c.typed_mark) << w.pedigree << " " << w.person;
    expect_bed_in_written_order(c.name, persons, c.typed_mark);

    // The new files read back together.
    const std::string again = c.name + "_again";
    const BinaryOutcome back = trim(again, "MODEL = 3\nLOCUS_FILE = " + c.name + ".def\nPEDIGREE_FILE = " + c.name +
                                               ".ped\nSNP_DEF_FILE = " + c.name + ".snpdef\nSNP_DATA_FILE = " +
                                               c.name + ".bed\n" + c.read_back);
    ASSERT_EQ(back.status, 0) << back.terminal << slurp(dir_ / (again + ".out"));
    const std::vector<Written> again_persons = written_persons(dir_ / (again + ".ped"), c.mark_field);
    EXPECT_EQ(again_persons.size(), persons.size());
    expect_bed_in_written_order(again, again_persons, c.typed_mark);
  }
}
