// Options that spread their work over the run's threads (the SNPs of 24, 29, 10 and 15 model 4,
// the permutation windows of 7 and 9, the loci of 11, the pedigrees and inheritance vectors of 8)
// give the same files for every thread count: each study runs with PARLIX_THREADS = 1, 2, 3, 7
// and 8 and every file the run writes is compared byte for byte with the one-thread run (the
// output file's clock lines aside).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::run_in_folder;
using parlix::testing_support::run_parlix;
using parlix::testing_support::slurp;
using parlix::testing_support::test_folder;
using parlix::testing_support::without_clock;

namespace {

struct ThreadedRun {
  std::string name;
  std::string source;  // folder of tests/data the study's files come from, or empty
  std::string make;    // shell command writing (more of) the study's files in the folder, or empty
  std::vector<std::string> files;  // copied from `source`
  std::string control;
};

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
const std::string repo_dir = std::string(PARLIX_TEST_DATA) + "/../..";

// The names of the files of a folder.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::map<std::string, std::string> run_with_threads(const ThreadedRun& run, int threads) {
  const fs::path dir = test_folder() / (run.name + "_" + std::to_string(threads));
  fs::create_directories(dir);
  for (const std::string& f : run.files) fs::copy_file(fs::path(PARLIX_TEST_DATA) / run.source / f, dir / f);
  std::ofstream(dir / "run.ctl") << run.control;
  if (!run.make.empty()) {
    EXPECT_EQ(run_in_folder(dir, run.make), 0) << run.name << ": " << slurp((dir / "peers.log").string());
  }
  const std::set<std::string> inputs = names_in(dir);
  setenv("PARLIX_THREADS", std::to_string(threads).c_str(), 1);
  const auto outcome = run_parlix(dir, "run.ctl");
  unsetenv("PARLIX_THREADS");
  EXPECT_EQ(outcome.status, 0) << run.name << " on " << threads << " threads:\n" << outcome.terminal;
  // Every file the run wrote.
  std::map<std::string, std::string> written;
  for (const std::string& name : names_in(dir))
    if (inputs.count(name) == 0) written[name] = without_clock(slurp((dir / name).string()));
  return written;
}

std::string snp_association(int model, int dominance, const std::string& study, const std::string& trait) {
  return "OPTION = 24\nMODEL = " + std::to_string(model) + "\nSNP_DOMINANCE_MODEL = " + std::to_string(dominance) +
         "\nLOCUS_FILE = " + study + ".def\nPEDIGREE_FILE = " + study + ".ped\nSNP_DEF_FILE = " + study +
         ".snpdef\nSNP_DATA_FILE = " + study + ".bed\nTRAIT = " + trait +
         ", GRAND\nOUTPUT_FILE = run.out\nPLOT_FILE = run.csv\nVERBOSE = 0\n";
}

// The PLINK-style study `stem`.ped, `stem`.map converted to LINKAGE style; the converter's control
// stub, naming the study's files, goes before the run's own lines.
std::string linkage_study(const std::string& stem) {
  return "/usr/bin/python3 '" + tools_dir + "/plink_ped_to_linkage.py' " + stem + ".ped " + stem + ".map linkage" +
         " && cat linkage.ctl run.ctl > both.ctl && mv both.ctl run.ctl";
}

// Fixed seeds and a few hundred samples, so that every window draws.
const std::string permutation_lines = "SAMPLES = 200\nSEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\nVERBOSE = NO\n"
                                      "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n";

// The NPL study with a three-generation pedigree of 16 adjusted meioses added: its 2^16 vectors
// are split in pieces over the workers, and the small pedigrees run side by side.
const std::string npl_lines = "OPTION = 8\nMODEL = 1\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                              "PEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\nMAP_FILE = study.map\n"
                              "POINTS_PER_INTERVAL = 1\nAFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = 2\n" +
                              permutation_lines;

TEST(ThreadCount, FilesAreTheSameForEveryThreadCount) {
  const std::vector<ThreadedRun> runs = {
      {"snp_association_linear", "option24_peer", "", {"qt.def", "qt.ped", "qt.snpdef", "qt.bed"},
       snp_association(1, 3, "qt", "Y") + "DESIRED_PREDICTORS = 5\n"},
      {"snp_association_logistic", "option24_peer", "", {"cc.def", "cc.ped", "cc.snpdef", "cc.bed"},
       snp_association(2, 3, "cc", "CASE")},
      // 500 SNPs: eight batches of score tests.
      {"family_scan", "ped_gwas", "", {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"},
       "OPTION = 29\nMODEL = 1\nLOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\n"
       "SNP_DATA_FILE = ped.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"
       "TRAIT = TRAIT, GRAND, SEX\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\n"
       "VERBOSE = 0\n"},
      // One pedigree of 300 persons: the pairs split into several tasks.
      {"snp_kinship", "", "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' kin --one-pedigree 300 --snps 2000",
       {},
       "OPTION = 10\nMODEL = 1\nPEDIGREE_FILE = kin.ped\nSNP_DEF_FILE = kin.snpdef\nSNP_DATA_FILE = kin.bed\n"
       "OUTPUT_FILE = run.out\nVERBOSE = 0\n"},
      // 400 small pedigrees of 2,900 persons at 2,100 SNPs: two sections of pedigrees, each with
      // its planes built across pedigrees and its pairs summed in tasks of whole pedigrees.
      {"snp_kinship_families", "",
       "/usr/bin/python3 '" + tools_dir + "/family_gwas_study.py' fam --pedigrees 400 --persons 2900 "
       "--snps 2100 && /usr/bin/python3 '" + repo_dir + "/tools/plink_to_parlix.py' fam famp > peers.log",
       {},
       "OPTION = 10\nMODEL = 1\nLOCUS_FILE = famp.def\nPEDIGREE_FILE = famp.ped\nSNP_DEF_FILE = famp.snpdef\n"
       "SNP_DATA_FILE = fam.bed\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nVERBOSE = 0\n"},
      // 180 persons: eight panels of the Gram matrix.
      {"snp_components", "",
       "/usr/bin/python3 '" + tools_dir + "/admixture_sim.py' snp --plink 600 --persons 60",
       {},
       "OPTION = 15\nMODEL = 4\nLOCUS_FILE = snp.def\nPEDIGREE_FILE = snp.ped\nSNP_DEF_FILE = snp.snpdef\n"
       "SNP_DATA_FILE = snp.bed\nPOPULATION_FACTOR = POP\nPRINCIPAL_COMPONENTS = 4\n"
       "DESIRED_PREDICTORS = 10, 10, 10, 10, 600\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n"
       "NEW_SNP_DEF_FILE = new.snpdef\nNEW_SNP_DATA_FILE = new.bed\nOUTPUT_FILE = run.out\n"
       "SUMMARY_FILE = run.sum\nVERBOSE = 0\n"},
      // 420 persons at 1,100 SNPs: the tridiagonal iteration on the Gram tiles' products, three blocks of
      // columns and eighteen chunks of the second pass.
      {"snp_components_tridiagonal", "",
       "/usr/bin/python3 '" + tools_dir + "/admixture_sim.py' snp --plink 1100 --persons 140",
       {},
       "OPTION = 15\nMODEL = 4\nLOCUS_FILE = snp.def\nPEDIGREE_FILE = snp.ped\nSNP_DEF_FILE = snp.snpdef\n"
       "SNP_DATA_FILE = snp.bed\nPOPULATION_FACTOR = POP\nPRINCIPAL_COMPONENTS = 6\n"
       "DESIRED_PREDICTORS = 10, 10, 10, 10, 1100\nNEW_DEF_FILE = new.def\nNEW_PED_FILE = new.ped\n"
       "NEW_SNP_DEF_FILE = new.snpdef\nNEW_SNP_DATA_FILE = new.bed\nOUTPUT_FILE = run.out\n"
       "SUMMARY_FILE = run.sum\nVERBOSE = 0\n"},
      // Option 11 on 300 SNPs of trios in LINKAGE style: two blocks of loci in each of the two rounds.
      {"transmission_test", "",
       "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' trios --design trios --trios 60 --one-parent 20 --snps 300 && "
       "/usr/bin/python3 '" + tools_dir + "/plink_ped_to_linkage.py' trios.ped trios.map trios",
       {},
       "OPTION = 11\nLOCUS_FILE = trios.def\nPEDIGREE_FILE = trios.ped\nPEDIGREE_LINKAGE_FORMAT = YES\n"
       "MISSING_VALUE = 0\nAFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = 2\nSAMPLES = 200\n"
       "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nVERBOSE = 0\n"},
      // Option 11 on 600 SNPs converted as model loci for 220 persons in 30 nuclear and
      // three-generation pedigrees, with typing errors: three blocks of loci in each round, and
      // pedigrees left out at the loci where their genotypes are inconsistent.
      {"transmission_test_pedigrees", "",
       "/usr/bin/python3 '" + tools_dir + "/family_gwas_study.py' fam --pedigrees 30 --persons 220 --snps 600 "
       "--distorted 5 --errors 0.002 && /usr/bin/python3 '" + tools_dir + "/../../tools/plink_to_parlix.py' fam fam "
       "--loci >converter.log",
       {},
       "OPTION = 11\nLOCUS_FILE = fam.def\nPEDIGREE_FILE = fam.ped\nAFFECTED_LOCUS_OR_FACTOR = STATUS\n"
       "AFFECTED_DESIGNATOR = CASE\nSAMPLES = 50\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nVERBOSE = 0\n"},
      // Option 7: 1,000 persons, 49 windows of two SNPs; then permutation groups, with a window in
      // which the males of an X-linked locus are missing.
      {"case_control", "case_control", linkage_study("cc"), {"cc.ped", "cc.map"},
       "OPTION = 7\nNUMBER_OF_MARKERS_INCLUDED = 2\n" + permutation_lines},
      {"case_control_groups", "case_control", "", {"small.def", "families.ped"},
       "OPTION = 7\nLOCUS_FILE = small.def\nPEDIGREE_FILE = families.ped\nAFFECTED_LOCUS_OR_FACTOR = AFF\n"
       "MODEL_LOCI = G1, G2, G3\nGROUP_FACTOR = GRP\n" + permutation_lines},
      // Option 9: Hardy-Weinberg tests of 24 SNPs with missing genotypes, the pairs of 19 phased
      // loci, and haplotype windows of three loci with their W_1 tests.
      {"hardy_weinberg", "equilibrium", linkage_study("hw"), {"hw.ped", "hw.map"},
       "OPTION = 9\nMODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\nPSEUDO_ALLELES = 0\n" + permutation_lines},
      {"equilibrium_pairs", "equilibrium", "", {"phased.def", "phased.ped"},
       "OPTION = 9\nMODEL = 2\nLOCUS_FILE = phased.def\nPEDIGREE_FILE = phased.ped\nPSEUDO_ALLELES = 0\n" +
           permutation_lines},
      {"equilibrium_windows", "equilibrium", "", {"phased.def", "phased.ped"},
       "OPTION = 9\nMODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 3\nLOCUS_FILE = phased.def\n"
       "PEDIGREE_FILE = phased.ped\nPSEUDO_ALLELES = 0\nMODEL_LOCI = S1, S2, S3, T3, Q1, Q2, Q3, Q4, U1, U2\n" +
           permutation_lines},
      // Option 8 by the full enumeration with the Kong and Cox rows, and by a replicate pool.
      {"npl_enumeration", "npl", "cat wide.ped >> study.ped", {"study.def", "study.ped", "study.map", "wide.ped"},
       npl_lines + "KONG_AND_COX = YES\n"},
      {"npl_replicates", "npl", "cat wide.ped >> study.ped", {"study.def", "study.ped", "study.map", "wide.ped"},
       npl_lines + "REPETITIONS = 2\n"},
  };
  for (const ThreadedRun& run : runs) {
    const std::map<std::string, std::string> one = run_with_threads(run, 1);
    bool wrote = false;
    for (const auto& [name, text] : one) wrote = wrote || !text.empty();
    EXPECT_TRUE(wrote) << run.name << " wrote nothing";
    for (const int threads : {2, 3, 7, 8}) {
      const std::map<std::string, std::string> many = run_with_threads(run, threads);
      ASSERT_EQ(many.size(), one.size()) << run.name << " on " << threads << " threads";
      for (const auto& [name, text] : one)
        EXPECT_TRUE(many.count(name) == 1 && many.at(name) == text)
            << run.name << ": " << name << " differs on " << threads << " threads";
    }
  }
}

}  // namespace
