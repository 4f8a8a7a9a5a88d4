// Option 25 run whole through the binary:
// - on the standard pedigree study (tests/data/pedigree: MZ twins, children before parents, copies,
//   a factor and variables) its new pedigree and definition files are those option 16 writes, they
//   read back through option 16 into the same files, and without names the files take their
//   default names;
// - on the PLINK fixture tests/data/plink/fx.ped read in LINKAGE style, MAKE_BSD turns the text
//   genotypes of the five SNPs into a .bed byte-identical to plink1.9 --make-bed of the same .ped
//   (A1 set to allele 1), with SNP names and alleles equal to plink's .bim; the new binary files
//   read back (option 25 on them writes the same files again); MAKE_CSV writes the map of the
//   model loci as the map file gave it;
// - on the option-24 study (binary SNP data) the new .bed equals the .bed read byte for byte, and
//   the new pedigree file read back with the new SNP files writes the same files again.
// - one table of cases where the new files must agree with what was read: an MZ co-twin without
//   text genotypes stays missing in the new .bed as in the new .ped; a TRAIT line whose values are
//   missing for some persons takes no person's genotypes from the new .bed; MAKE_CSV on binary data
//   without a map file needs NEW_MAP_FILE.
// The peer (plink1.9) comes from scripts/install_deps.sh.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA);

// The data lines of a SNP definition file (after its two header lines), as words.
std::vector<std::vector<std::string>> snp_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::string>> out;
  std::string line;
  for (int header = 0; header < 2 && std::getline(in, line); ++header) {
  }
  while (std::getline(in, line)) out.push_back(words(line));
  return out;
}

// The unphased pairs (PLINK's: 1 = missing) of an unphased .bed of `persons` persons, per SNP.
std::vector<std::vector<int>> bed_pairs(const fs::path& file, int persons) {
  const std::string bytes = slurp(file);
  const std::size_t per_snp = static_cast<std::size_t>((2 * persons + 7) / 8);
  std::vector<std::vector<int>> out;
  for (std::size_t at = 3; at + per_snp <= bytes.size(); at += per_snp) {
    std::vector<int>& column = out.emplace_back();
    for (int i = 0; i < persons; ++i)
      column.push_back((static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i / 4)]) >> (2 * (i % 4))) & 3);
  }
  return out;
}

// Runs option 25 with MAKE_BSD on the files `from`.def, .ped, .snpdef and .bed, writing `to`.def,
// .ped, .snpdef, .bed and .phase (output file `to`.out), with the keywords of `extra`.
BinaryOutcome convert_binary(const fs::path& dir, const std::string& from, const std::string& to,
                             const std::string& extra = "") {
  return run_control(dir, to + ".ctl",
                     "OPTION = 25\nVERBOSE = NO\nMAKE_BSD = YES\nLOCUS_FILE = " + from + ".def\nPEDIGREE_FILE = " +
                         from + ".ped\nSNP_DEF_FILE = " + from + ".snpdef\nSNP_DATA_FILE = " + from +
                         ".bed\nOUTPUT_FILE = " + to + ".out\nNEW_PED_FILE = " + to + ".ped\nNEW_DEF_FILE = " + to +
                         ".def\nNEW_SNP_DEF_FILE = " + to + ".snpdef\nNEW_SNP_DATA_FILE = " + to +
                         ".bed\nNEW_SNP_PHASE_FILE = " + to + ".phase\n" + extra);
}

}  // namespace

TEST(DataConversion, NewPedigreeAndDefinitionFilesAreOption16s) {
  const fs::path dir = scratch_folder(data + "/pedigree", {"standard.ctl", "standard.def", "standard.ped"});
  ASSERT_EQ(run_parlix(dir, "standard.ctl").status, 0);
  const std::string keywords =
      "ECHO = 2\nVERBOSE = NO\nLOCUS_FILE = standard.def\nPEDIGREE_FILE = standard.ped\nREAD_PEDIGREE_COPIES = YES\n";
  const BinaryOutcome converted = run_control(
      dir, "convert.ctl",
      "OPTION = 25\nOUTPUT_FILE = convert.out\nNEW_PED_FILE = conv.ped\nNEW_DEF_FILE = conv.def\n" + keywords);
  ASSERT_EQ(converted.status, 0) << slurp(dir / "convert.out");
  EXPECT_EQ(slurp(dir / "conv.ped"), slurp(dir / "standard_new.ped"));
  EXPECT_EQ(slurp(dir / "conv.def"), slurp(dir / "standard_new.def"));

  // Read back through option 16, the new files write themselves again.
  const BinaryOutcome back = run_control(dir, "back.ctl",
                                         "OPTION = 16\nVERBOSE = NO\nLOCUS_FILE = conv.def\nPEDIGREE_FILE = conv.ped\n"
                                         "READ_PEDIGREE_COPIES = YES\nOUTPUT_FILE = back.out\n"
                                         "NEW_PED_FILE = back.ped\nNEW_DEF_FILE = back.def\n");
  ASSERT_EQ(back.status, 0) << slurp(dir / "back.out");
  EXPECT_EQ(slurp(dir / "back.ped"), slurp(dir / "conv.ped"));
  EXPECT_EQ(slurp(dir / "back.def"), slurp(dir / "conv.def"));

  // Without names: the input's name, a stamp and ".out".
  const BinaryOutcome named = run_control(dir, "named.ctl", "OPTION = 25\nOUTPUT_FILE = named.out\n" + keywords);
  ASSERT_EQ(named.status, 0) << slurp(dir / "named.out");
  std::vector<std::string> made;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".out") && (name.starts_with("standard.ped_") || name.starts_with("standard.def_")))
      made.push_back(name);
  }
  ASSERT_EQ(made.size(), 2u);
  for (const std::string& name : made)
    EXPECT_EQ(slurp(dir / name), slurp(dir / (name.starts_with("standard.ped_") ? "conv.ped" : "conv.def"))) << name;
  fs::remove_all(dir);
}

TEST(DataConversion, TextSnpGenotypesBecomePlinksBed) {
  const fs::path dir = scratch_folder(data + "/plink", {"fx.def", "fx.ped", "fx.map"});
  // Positions of the model loci: one position, or the sex-averaged, male and female ones; a line
  // of no model locus.
  std::ofstream(dir / "study.map") << "rs101 1 10.5\nrs102 1 12.25\nrs103 1 20 19.5 20.5\nrs104 1 1E-5\n"
                                   << "rs105 1 33.375\nelse 2 7\n";
  const BinaryOutcome run = run_control(dir, "convert.ctl",
                                        "OPTION = 25\nMAKE_BSD = YES\nMAKE_CSV = YES\nMAP_FILE = study.map\n"
                                        "OUTPUT_FILE = convert.out\nNEW_PED_FILE = new.ped\nNEW_DEF_FILE = new.def\n"
                                        "NEW_MAP_FILE = new.map\nNEW_SNP_DEF_FILE = new.snpdef\n"
                                        "NEW_SNP_DATA_FILE = new.bed\nNEW_SNP_PHASE_FILE = new.phase\n"
                                        "VERBOSE = NO\nLOCUS_FILE = fx.def\nPEDIGREE_FILE = fx.ped\n"
                                        "PEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\n"
                                        "AFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = 2\n");
  ASSERT_EQ(run.status, 0) << slurp(dir / "convert.out");
  EXPECT_EQ(slurp(dir / "new.map"),
            "rs101 1 10.5\nrs102 1 12.25\nrs103 1 20 19.5 20.5\nrs104 1 1E-05\nrs105 1 33.375\n");

  std::ofstream(dir / "a1.txt") << "rs101 1\nrs102 1\nrs103 1\nrs104 1\nrs105 1\n";
  ASSERT_EQ(run_in_folder(dir, "plink1.9 --file fx --a1-allele a1.txt 2 1 --allow-no-sex --make-bed --out peer"), 0)
      << slurp(dir / "peers.log");
  EXPECT_EQ(slurp(dir / "new.bed"), slurp(dir / "peer.bed"));
  const std::vector<std::vector<std::string>> ours = snp_lines(dir / "new.snpdef");
  std::ifstream bim(dir / "peer.bim");
  std::size_t k = 0;
  for (std::string line; std::getline(bim, line); ++k) {
    const std::vector<std::string> w = words(line);
    ASSERT_LT(k, ours.size());
    EXPECT_EQ(ours[k][0], w[1]);
    EXPECT_EQ(ours[k][3], w[4]);
    EXPECT_EQ(ours[k][4], w[5]);
  }
  EXPECT_EQ(k, ours.size());
  EXPECT_EQ(slurp(dir / "new.phase"), "");

  // The new files read back together (the new pedigree file is in the standard layout): converted
  // again they give the same files.
  const BinaryOutcome again = convert_binary(dir, "new", "again", "AFFECTED_LOCUS_OR_FACTOR = AFF\n");
  ASSERT_EQ(again.status, 0) << slurp(dir / "again.out");
  for (const std::string ext : {".ped", ".def", ".snpdef", ".bed"})
    EXPECT_EQ(slurp(dir / ("again" + ext)), slurp(dir / ("new" + ext))) << ext;
  fs::remove_all(dir);
}

TEST(DataConversion, BinarySnpDataReadBackUnchanged) {
  const fs::path dir =
      scratch_folder(data + "/option24", {"study.def", "study.ped", "study.snpdef", "study.bed"});
  const BinaryOutcome run = convert_binary(dir, "study", "new");
  ASSERT_EQ(run.status, 0) << slurp(dir / "new.out");
  EXPECT_EQ(slurp(dir / "new.bed"), slurp(dir / "study.bed"));
  EXPECT_EQ(snp_lines(dir / "new.snpdef"), snp_lines(dir / "study.snpdef"));

  const BinaryOutcome back = convert_binary(dir, "new", "back");
  ASSERT_EQ(back.status, 0) << slurp(dir / "back.out");
  for (const std::string ext : {".ped", ".def", ".snpdef", ".bed"})
    EXPECT_EQ(slurp(dir / ("back" + ext)), slurp(dir / ("new" + ext))) << ext;
  fs::remove_all(dir);
}

// The success-rate filters drop SNPs and persons: the new SNP files leave out the SNPs, and every
// person keeps the slot that the new pedigree file gives it, with missing genotypes for the persons
// dropped; everyone else keeps the genotypes read.
TEST(DataConversion, PersonsTheFiltersDropKeepSlotsOfMissingGenotypes) {
  const fs::path dir =
      scratch_folder(data + "/option24", {"study.def", "study.ped", "study.snpdef", "study.bed"});
  const BinaryOutcome run = convert_binary(dir, "study", "new",
                                           "MIN_SUCCESS_RATE_PER_PERSON = 0.99\nMIN_SUCCESS_RATE_PER_SNP = 0.97\n");
  ASSERT_EQ(run.status, 0) << slurp(dir / "new.out");
  // The persons dropped, as the output file lists them (P001 is person 0).
  std::vector<bool> dropped(60, false);
  std::istringstream listing(from_marker(slurp(dir / "new.out"), " PEDIGREE    INDIVIDUAL    GENOTYPING"));
  std::size_t count = 0;
  for (std::string line; std::getline(listing, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 3 && w[0].size() == 4 && w[0][0] == 'P' && w[0] == w[1]) {
      dropped[static_cast<std::size_t>(std::stoi(w[0].substr(1)) - 1)] = true;
      ++count;
    }
  }
  ASSERT_GT(count, 0u);
  const auto read = bed_pairs(dir / "study.bed", 60);
  const auto written = bed_pairs(dir / "new.bed", 60);
  const auto read_snps = snp_lines(dir / "study.snpdef");
  const auto written_snps = snp_lines(dir / "new.snpdef");
  ASSERT_EQ(written.size(), written_snps.size());
  ASSERT_LT(written.size(), read.size());
  for (std::size_t k = 0; k < written.size(); ++k) {
    std::size_t j = 0;
    while (j < read_snps.size() && read_snps[j][0] != written_snps[k][0]) ++j;
    ASSERT_LT(j, read_snps.size());
    for (std::size_t i = 0; i < 60; ++i)
      EXPECT_EQ(written[k][i], dropped[i] ? 1 : read[j][i]) << written_snps[k][0] << " person " << i + 1;
  }
  fs::remove_all(dir);
}

TEST(DataConversion, NewFilesAgreeWithWhatWasRead) {
  struct Case {
    std::string name;
    std::string source;                       // fixture folder; empty: the case writes its own files
    std::vector<std::string> files;           // copied from it
    std::function<void(const fs::path&)> setup;
    std::string control;
    std::function<void(const fs::path&, const BinaryOutcome&)> check;
  };
  // Two SNPs; the MZ twins T1 and T2 each lack the genotype the other has.
  const auto twins = [](const fs::path& dir) {
    std::ofstream(dir / "twins.def") << "S1 1 2 0\n1\n2\nS2 1 2 0\n1\n2\n[VARIABLES]\nY\n";
    std::ofstream(dir / "twins.ped") << "F1 F . . M . 1/2 1/1 1.0\nF1 M . . F . 2/2 1/2 .\nF1 T1 F M F A 1/2 . 0.5\n"
                                        "F1 T2 F M F A . 2/2 .\nF1 C F M M . 1/1 1/2 2.0\n";
  };
  const auto twins_agree = [](const fs::path& dir, const BinaryOutcome& r) {
    ASSERT_EQ(r.status, 0) << slurp(dir / "new.out");
    std::vector<std::vector<std::string>> people;
    std::istringstream ped(slurp(dir / "new.ped"));
    for (std::string line; std::getline(ped, line);) {
      std::vector<std::string>& person = people.emplace_back();
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, ',');) person.push_back(words(f).empty() ? "" : words(f)[0]);
    }
    ASSERT_EQ(people.size(), 5u);
    const auto bed = bed_pairs(dir / "new.bed", 5);
    ASSERT_EQ(bed.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
      for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(people[i][6 + k].empty(), bed[k][i] == 1) << people[i][1] << " SNP " << k + 1;
    EXPECT_EQ(bed[0][3], 1) << "T2 at S1";
    EXPECT_EQ(bed[1][2], 1) << "T1 at S2";
  };
  // Every seventh person's BMI missing.
  const auto some_bmi_missing = [](const fs::path& dir) {
    std::istringstream in(slurp(dir / "study.ped"));
    std::string text;
    int k = 0;
    for (std::string line; std::getline(in, line); ++k) {
      std::vector<std::string> w = words(line);
      if (k % 7 == 3) w[8] = ".";
      for (const std::string& f : w) text += f + " ";
      text += "\n";
    }
    std::ofstream(dir / "study.ped") << text;
  };
  const std::string binary_study = "LOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nSNP_DEF_FILE = study.snpdef\n"
                                   "SNP_DATA_FILE = study.bed\nNEW_PED_FILE = new.ped\nNEW_DEF_FILE = new.def\n";
  const std::vector<Case> cases = {
      {"MZ co-twins of text genotypes", "", {}, twins,
       "MAKE_BSD = YES\nLOCUS_FILE = twins.def\nPEDIGREE_FILE = twins.ped\nNEW_PED_FILE = new.ped\n"
       "NEW_DEF_FILE = new.def\nNEW_SNP_DEF_FILE = new.snpdef\nNEW_SNP_DATA_FILE = new.bed\n"
       "NEW_SNP_PHASE_FILE = new.phase\n",
       twins_agree},
      {"a trait missing for some persons", data + "/option24", {"study.def", "study.ped", "study.snpdef", "study.bed"},
       some_bmi_missing,
       binary_study + "MAKE_BSD = YES\nTRAIT = BMI, GRAND, AGE\nNEW_SNP_DEF_FILE = new.snpdef\n"
                      "NEW_SNP_DATA_FILE = new.bed\nNEW_SNP_PHASE_FILE = new.phase\n",
       [](const fs::path& dir, const BinaryOutcome& r) {
         ASSERT_EQ(r.status, 0) << slurp(dir / "new.out");
         EXPECT_TRUE(slurp(dir / "new.bed") == slurp(dir / "study.bed"));
         EXPECT_EQ(slurp(dir / "new.out").find("MISSING VALUES AT ALL QUANTITATIVE TRAITS"), std::string::npos);
       }},
      {"MAKE_CSV on binary data without a map file", data + "/option24",
       {"study.def", "study.ped", "study.snpdef", "study.bed"}, nullptr, binary_study + "MAKE_CSV = YES\n",
       [](const fs::path& dir, const BinaryOutcome& r) {
         EXPECT_EQ(r.status, 1);
         EXPECT_NE(slurp(dir / "new.out").find(" *** ERROR *** THE CURRENT OPTION REQUIRES A NEW MAP FILE NAME\n"
                                               " TO BE SPECIFIED IN THE CONTROL FILE."),
                   std::string::npos)
             << slurp(dir / "new.out");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = test_folder();
    for (const std::string& f : c.files) fs::copy_file(fs::path(c.source) / f, dir / f);
    if (c.setup) c.setup(dir);
    const BinaryOutcome r = run_control(dir, "new.ctl", "OPTION = 25\nVERBOSE = NO\nOUTPUT_FILE = new.out\n" + c.control);
    c.check(dir, r);
    fs::remove_all(dir);
  }
}
