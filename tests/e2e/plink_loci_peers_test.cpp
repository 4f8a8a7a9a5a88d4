// PLINK studies as model loci (tools/plink_to_parlix.py --loci) against plink1.9 on the same .bed:
// - option 7 on a simulated case-control study (300 cases, 300 controls, 12 SNPs, 3 of them rare,
//   every SNP name too long for a locus): with 20,000 samples the Fisher p-value of genotype mode
//   agrees with plink --model fisher --cell 0 (GENO) within 4 sqrt(P (1 - P) / samples) + 1 / samples,
//   the loci matched to the SNPs through the key file;
// - option 11 on trios of tests/tools/gene_drop.py --design trios (500 trios, 100 families with one
//   parent without calls, 200 SNPs) made binary by plink1.9: PASSED and NOT PASSED of allele 1 equal
//   plink --tdt's T and U at every SNP, and --check-inheritance finds no error in them; the same
//   when the .bim's allele columns are 0 0 and the converter names the alleles 1 and 2.
// The peers (plink1.9, python3-numpy) come from scripts/install_deps.sh.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
const std::string converter = "/usr/bin/python3 '" + std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py' ";

// The first column of each line of a file mapped to its `column`-th field (lines starting with `skip`
// left out).
std::map<std::string, std::vector<std::string>> keyed_lines(const fs::path& file, const std::string& skip) {
  std::map<std::string, std::vector<std::string>> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (!w.empty() && w[0] != skip) out[w[0]] = w;
  }
  return out;
}

// Runs parlix on the control file `name`.ctl made of the converter's files and `keywords`.
void run_option(const fs::path& dir, const std::string& name, const std::string& stem, const std::string& keywords) {
  std::ofstream(dir / (name + ".ctl")) << "LOCUS_FILE = " << stem << ".def\nPEDIGREE_FILE = " << stem << ".ped\n"
                                       << "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = CASE\n"
                                       << "VERBOSE = NO\nOUTPUT_FILE = " << name << ".out\nSUMMARY_FILE = " << name
                                       << ".sum\n"
                                       << keywords;
  const BinaryOutcome run = run_parlix(dir, name + ".ctl");
  EXPECT_EQ(run.status, 0) << slurp(dir / (name + ".out"));
}

}  // namespace

TEST(PlinkLociPeers, CaseControlGenotypeModeAgreesWithPlinkFisher) {
  const fs::path dir = test_folder();
  std::ofstream(dir / "cc.sim") << "6 nullsnp_long 0.05 0.5 1 1\n3 raresnp_long 0.005 0.03 1 1\n"
                                << "3 assocsnp_long 0.1 0.4 1.6 mult\n";
  ASSERT_EQ(run_in_folder(dir, "plink1.9 --simulate cc.sim --simulate-ncases 300 --simulate-ncontrols 300 "
                               "--simulate-missing 0.01 --seed 707 --make-bed --out cc"), 0) << slurp(dir / "peers.log");
  ASSERT_EQ(run_in_folder(dir, "plink1.9 --bfile cc --allow-no-sex --model fisher --cell 0 --out cc"), 0);
  ASSERT_EQ(run_in_folder(dir, converter + "cc study --loci --unknown-sex-as female"), 0) << slurp(dir / "peers.log");
  const int samples = 20000;
  run_option(dir, "run7", "study", "OPTION = 7\nSAMPLES = 20000\nSEED1 = 4711\nSEED2 = 815\nSEED3 = 2024\n");

  std::map<std::string, double> plink;
  std::ifstream model(dir / "cc.model");
  for (std::string line; std::getline(model, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() > 7 && w[4] == "GENO") plink[w[1]] = std::stod(w[7]);
  }
  ASSERT_EQ(plink.size(), 12u);
  const auto key = keyed_lines(dir / "study.key", "!");
  std::ifstream summary(dir / "run7.sum");
  std::string locus;
  std::size_t checked = 0;
  for (std::string line; std::getline(summary, line);) {
    const std::vector<std::string> w = words(line);
    if (line.rfind(" LOCUS NAME", 0) == 0) locus = w.back();
    if (line.rfind(" FISHER P-VALUE", 0) != 0) continue;
    const std::string snp = key.at(locus).at(1);
    EXPECT_NE(snp, locus) << "every SNP name is longer than a locus name";
    const double p = plink.at(snp);
    EXPECT_NEAR(std::stod(w[3]), p, 4.0 * std::sqrt(p * (1.0 - p) / samples) + 1.0 / samples) << snp << ": " << line;
    ++checked;
  }
  EXPECT_EQ(checked, 12u);
  fs::remove_all(dir);
}

// Trios of gene_drop.py made binary by plink1.9 (with `unnamed_alleles` the .bim's allele columns
// then set to 0 0, as exported studies often have them), plink --tdt and option 11 on the loci the
// converter writes: the counts agree at every SNP.
namespace {

void expect_transmissions_of_plink_tdt(bool unnamed_alleles) {
  const fs::path dir = test_folder();
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + tools_dir + "/gene_drop.py' trios --design trios"), 0)
      << slurp(dir / "peers.log");
  ASSERT_EQ(run_in_folder(dir, "plink1.9 --file trios --keep-allele-order --make-bed --out trios"), 0);
  if (unnamed_alleles) {
    std::ifstream in(dir / "trios.bim");
    std::string bim;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> w = words(line);
      bim += w[0] + "\t" + w[1] + "\t" + w[2] + "\t" + w[3] + "\t0\t0\n";
    }
    in.close();
    std::ofstream(dir / "trios.bim") << bim;
  }
  ASSERT_EQ(run_in_folder(dir, "plink1.9 --bfile trios --keep-allele-order --tdt --out trios"), 0);
  ASSERT_EQ(run_in_folder(dir, converter + "trios study --loci --check-inheritance"), 0) << slurp(dir / "peers.log");
  const std::string report = slurp(dir / "peers.log");
  EXPECT_NE(report.find("inheritance errors: 0 children in 0 families at 0 loci"), std::string::npos) << report;
  if (unnamed_alleles) {
    EXPECT_NE(report.find("200 SNPs without allele names in the .bim (0 0) take the alleles 1"), std::string::npos)
        << report;
    EXPECT_NE(slurp(dir / "study.def").find("S001     1        2 0 POS=1000\n1\n2\n"), std::string::npos);
  }
  run_option(dir, "run11", "study", "OPTION = 11\nGENDER_NEUTRAL = YES\nSAMPLES = 1\n");

  std::map<std::string, std::pair<int64_t, int64_t>> plink;
  std::ifstream tdt(dir / "trios.tdt");
  for (std::string line; std::getline(tdt, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() > 6 && w[0] != "CHR") plink[w[1]] = {std::stoll(w[5]), std::stoll(w[6])};
  }
  ASSERT_EQ(plink.size(), 200u);
  // Per locus: "RESULTS ... name:" then "PASSED n1 n2" and "NOT PASSED n1 n2" (allele 1 = .bim column 5,
  // plink's A1 with --keep-allele-order; for 0 0 the allele of the .bed's first homozygote).
  std::map<std::string, std::pair<int64_t, int64_t>> ours;
  std::ifstream out(dir / "run11.out");
  std::string locus;
  for (std::string line; std::getline(out, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 4 && w[0] == "RESULTS") locus = w[3].substr(0, w[3].size() - 1);
    if (w.size() == 3 && w[0] == "PASSED") ours[locus].first = std::stoll(w[1]);
    if (w.size() == 4 && w[0] == "NOT") ours[locus].second = std::stoll(w[2]);
  }
  EXPECT_EQ(ours, plink);
  fs::remove_all(dir);
}

}  // namespace

TEST(PlinkLociPeers, TransmissionCountsEqualPlinkTdt) { expect_transmissions_of_plink_tdt(false); }

TEST(PlinkLociPeers, TransmissionCountsEqualPlinkTdtWhenTheBimNamesNoAlleles) {
  expect_transmissions_of_plink_tdt(true);
}
