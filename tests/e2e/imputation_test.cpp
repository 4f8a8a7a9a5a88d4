// Option 23 run whole through the binary on the studies of tests/tools/haplotype_mosaic.py (1,000
// unrelated persons, 200 nuclear families, 2,000 SNPs with LD, 2% of the genotypes masked), scored
// by tests/peers/imputation_concordance.py and compared with Beagle's figures on the same studies
// (tests/data/fill_in/beagle_figures.txt, made by tests/peers/imputation_vs_beagle.sh); the new
// files read back through our readers; SNPs out of map order are named on the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_control;
using parlix::testing_support::slurp;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";

// Runs a command in `folder`; its standard output goes to `out` there.
int run_in(const fs::path& folder, const std::string& command, const std::string& out = "command.txt") {
  return std::system(("cd '" + folder.string() + "' && " + command + " >'" + out + "' 2>&1").c_str());
}

// "measure value" lines of the scorer, or "study measure value" lines of the figures file.
std::map<std::string, double> figures(const std::string& text, const std::string& study = "") {
  std::map<std::string, double> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string first, second;
    double value = 0.0;
    if (study.empty()) {
      f >> first >> value;
      out[first] = value;
    } else if (f >> first >> second >> value && first == study) {
      out[second] = value;
    }
  }
  return out;
}

const std::map<std::string, double>& beagle(const std::string& study) {
  static std::map<std::string, std::map<std::string, double>> cache;
  if (!cache.count(study))
    cache[study] = figures(slurp(std::string(PARLIX_TEST_DATA) + "/fill_in/beagle_figures.txt"), study);
  return cache[study];
}

std::string control(const std::string& study, int model, const std::string& out, const std::string& extra = "") {
  std::string text = "OPTION = 23\nMODEL = " + std::to_string(model) + "\nPEDIGREE_FILE = " + study +
                     ".ped\nSNP_DEF_FILE = " + study + ".snpdef\nSNP_DATA_FILE = " + study +
                     ".bed\nNEW_SNP_DEF_FILE = " + out + ".snpdef\nNEW_SNP_DATA_FILE = " + out +
                     ".bin\nNEW_DEF_FILE = " + out + ".def\nNEW_PED_FILE = " + out + ".ped\nOUTPUT_FILE = " + out +
                     ".out\nSUMMARY_FILE = " + out + ".sum\nVERBOSE = 0\n";
  if (model == 1) text += "NEW_SNP_PHASE_FILE = " + out + ".phase\n";
  return text + extra;
}

// Each test makes the studies in its own folder (tests may run in parallel processes).
class Imputation : public ::testing::Test {
 protected:
  void make_studies(const std::string& arguments = "") {
    ASSERT_EQ(run_in(dir, "/usr/bin/python3 '" + tools_dir + "/haplotype_mosaic.py' . " + arguments), 0)
        << slurp((dir / "command.txt").string()) << " (scripts/install_deps.sh installs python3-numpy)";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs option 23 on a study and scores the new SNP data file.
  std::map<std::string, double> impute(const std::string& study, int model, const std::string& out,
                                       const std::string& extra = "") {
    const auto run = run_control(dir, out + ".ctl", control(study, model, out, extra));
    EXPECT_EQ(run.status, 0) << run.terminal << slurp((dir / (out + ".out")).string());
    const std::string phase = fs::exists(dir / (out + ".phase")) ? " " + out + ".phase" : "";
    EXPECT_EQ(run_in(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) + "/imputation_concordance.py' " + study +
                              " " + out + ".bin" + phase,
                     out + ".score"),
              0);
    return figures(slurp((dir / (out + ".score")).string()));
  }

  const fs::path dir = parlix::testing_support::test_folder();
};

// The windows of 17 SNPs (FLANKING_SNPS = 8) suit the length of the LD of the studies.
const std::string window = "FLANKING_SNPS = 8\n";

TEST_F(Imputation, UnrelatedPersonsNearBeagle) {
  make_studies();
  const auto ours = impute("unrelated", 1, "u1", window);
  const auto& peer = beagle("unrelated");
  std::cout << "unrelated: concordance " << ours.at("concordance") << " (Beagle " << peer.at("concordance")
            << ", allele-frequency guess " << ours.at("frequency_guess") << ")\n";
  EXPECT_NEAR(ours.at("concordance"), peer.at("concordance"), 0.05);
  EXPECT_GT(ours.at("concordance"), ours.at("frequency_guess") + 0.25);
  EXPECT_EQ(slurp((dir / "u1.bin").string()).substr(0, 3), "\x6C\x1B\x01") << "no family: the data stay unphased";
  EXPECT_FALSE(fs::exists(dir / "u1.phase")) << "the unused phase file is deleted";
}

TEST_F(Imputation, FamiliesAtLeastNearBeagle) {
  make_studies();
  const auto ours = impute("families", 1, "f1", window);
  const auto& peer = beagle("families");
  std::cout << "families: concordance " << ours.at("concordance") << " (Beagle " << peer.at("concordance") << ")\n";
  EXPECT_GE(ours.at("concordance"), peer.at("concordance") - 0.05);
  EXPECT_GT(ours.at("concordance"), ours.at("frequency_guess") + 0.25);
  EXPECT_EQ(slurp((dir / "f1.bin").string()).substr(0, 3), "\x49\x50\x05") << "families phase what they force";
}

TEST_F(Imputation, HaplotypeModePhasesTrioChildren) {
  make_studies();
  const auto ours = impute("families", 2, "f2", window);
  const auto& peer = beagle("families");
  std::cout << "families, haplotype mode: switch error " << ours.at("switch_error") << " per heterozygous pair (Beagle "
            << peer.at("switch_error") << "), concordance " << ours.at("concordance") << "\n";
  EXPECT_LT(ours.at("switch_error"), 0.05);
  EXPECT_GE(ours.at("concordance"), peer.at("concordance") - 0.05);
  EXPECT_EQ(slurp((dir / "f2.bin").string()).substr(0, 3), "\x49\x50\x03") << "every genotype phased";
}

// The new files as the input of a second run: they read back, the typed persons keep their slots
// (persons dropped by the success filter are marked in an added SNPS_TYPED column), and nothing is
// missing any more.
TEST_F(Imputation, NewFilesReadBack) {
  make_studies("--unrelated 20 --families 20 --snps 300");
  const auto first = run_control(dir, "r1.ctl",
                                 control("families", 1, "r1", "MIN_SUCCESS_RATE_PER_PERSON = 0.985\n" + window));
  ASSERT_EQ(first.status, 0) << first.terminal;
  const std::string ped = slurp((dir / "r1.ped").string());
  EXPECT_NE(ped.find("YES_SNPS"), std::string::npos);
  EXPECT_NE(slurp((dir / "r1.def").string()).find("SNPS_TYPED"), std::string::npos);
  const std::string second =
      "OPTION = 23\nMODEL = 1\nLOCUS_FILE = r1.def\nPEDIGREE_FILE = r1.ped\nSNP_DEF_FILE = r1.snpdef\n"
      "SNP_DATA_FILE = r1.bin\nSNP_PHASE_FILE = r1.phase\nSNPS_TYPED_FACTOR = SNPS_TYPED\n"
      "SNPS_TYPED_DESIGNATOR = YES_SNPS\nNEW_SNP_DEF_FILE = r2.snpdef\nNEW_SNP_DATA_FILE = r2.bin\n"
      "NEW_SNP_PHASE_FILE = r2.phase\nNEW_DEF_FILE = r2.def\nNEW_PED_FILE = r2.ped\nOUTPUT_FILE = r2.out\n"
      "VERBOSE = 0\n";
  run_control(dir, "r2.ctl", second);
  const std::string out = slurp((dir / "r2.out").string());
  EXPECT_EQ(out.find("*** ERROR ***"), std::string::npos) << out;
  EXPECT_NE(out.find(" *** WARNING *** SINCE THE INPUT INCLUDED NO MISSING SNP GENOTYPES,"), std::string::npos) << out;
}

// The study `study` of the folder written again as `name` with its SNPs in the order `order`
// (numbers of the original SNPs, from 1), the chromosome or the position of some of them (by
// original number) replaced.
void reorder_snps(const fs::path& dir, const std::string& study, const std::string& name, const std::vector<int>& order,
                  const std::map<int, std::string>& chromosome, const std::map<int, std::string>& position) {
  std::istringstream lines(slurp((dir / (study + ".snpdef")).string()));
  std::string header[2];
  std::getline(lines, header[0]);
  std::getline(lines, header[1]);
  std::vector<std::vector<std::string>> snps;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string>& snp = snps.emplace_back();
    for (std::string field; fields >> field;) snp.push_back(field);
  }
  const std::string bed = slurp((dir / (study + ".bed")).string());
  const std::size_t block = (bed.size() - 3) / snps.size();
  std::ofstream snpdef(dir / (name + ".snpdef"));
  std::ofstream data(dir / (name + ".bed"), std::ios::binary);
  snpdef << header[0] << '\n' << header[1] << '\n';
  data << bed.substr(0, 3);
  for (const int k : order) {
    std::vector<std::string> snp = snps[static_cast<std::size_t>(k - 1)];
    if (chromosome.count(k)) snp[1] = chromosome.at(k);
    if (position.count(k)) snp[2] = position.at(k);
    for (const std::string& field : snp) snpdef << field << ' ';
    snpdef << '\n';
    data << bed.substr(3 + static_cast<std::size_t>(k - 1) * block, block);
  }
  fs::copy_file(dir / (study + ".ped"), dir / (name + ".ped"));
}

// The window slides along the SNP file, so SNPs out of map order (one moved, a chromosome that
// comes back after another, the file reversed) draw a warning on the terminal of a quiet run
// naming the first two of them; SNPs in map order, or out of it only by unknown positions (0), none.
TEST_F(Imputation, SnpsOutOfMapOrderAreNamedOnTheTerminal) {
  make_studies("--unrelated 20 --families 5 --snps 50");
  std::vector<int> sorted, moved = {1, 2, 3, 4, 30}, reversed;
  for (int k = 1; k <= 50; ++k) sorted.push_back(k);
  reversed.assign(sorted.rbegin(), sorted.rend());
  for (int k = 5; k <= 50; ++k)
    if (k != 30) moved.push_back(k);
  std::map<int, std::string> chromosome_2;
  for (int k = 11; k <= 20; ++k) chromosome_2[k] = "2";
  // Two chromosomes, each sorted by position, the second starting far below the first one's end:
  // the order is judged afresh on each chromosome.
  std::map<int, std::string> second_half, low_positions;
  for (int k = 26; k <= 50; ++k) {
    second_half[k] = "2";
    low_positions[k] = std::to_string(k - 25);
  }
  struct Case {
    std::string name;
    std::vector<int> order;
    std::map<int, std::string> chromosome, position;
    std::string named;  // the two SNPs the warning names, "" for no warning
  };
  const std::vector<Case> cases = {{"sorted", sorted, {}, {}, ""},
                                   {"moved", moved, {}, {}, "S00030 AND S00005"},
                                   {"back", sorted, chromosome_2, {}, "S00020 AND S00021"},
                                   {"reversed", reversed, {}, {}, "S00050 AND S00049"},
                                   {"unknown", moved, {}, {{30, "0"}}, ""},
                                   {"two_chromosomes", sorted, second_half, low_positions, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reorder_snps(dir, "unrelated", c.name, c.order, c.chromosome, c.position);
    const auto run = run_control(dir, c.name + ".ctl", control(c.name, 1, c.name + "_run", window));
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::string warning = " *** WARNING *** THE SNPS " + c.named + " ARE NOT IN MAP ORDER.\n";
    const std::string out = slurp((dir / (c.name + "_run.out")).string());
    if (c.named.empty()) {
      EXPECT_EQ(run.terminal.find("MAP ORDER"), std::string::npos) << run.terminal;
      EXPECT_EQ(out.find("MAP ORDER"), std::string::npos) << out;
    } else {
      EXPECT_NE(run.terminal.find(warning), std::string::npos) << run.terminal;
      EXPECT_NE(out.find(warning), std::string::npos) << out;
    }
  }
}

TEST_F(Imputation, ModelZeroWritesNothing) {
  make_studies("--unrelated 20 --families 5 --snps 50");
  const auto run = run_control(dir, "z.ctl", control("families", 0, "z", window));
  EXPECT_EQ(slurp((dir / "z.out").string()).find("*** ERROR ***"), std::string::npos);
  for (const char* file : {"z.snpdef", "z.bin", "z.def", "z.ped"})
    EXPECT_EQ(fs::exists(dir / file) ? fs::file_size(dir / file) : 0u, 0u) << file;
}

}  // namespace
