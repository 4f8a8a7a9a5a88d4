// Binary SNP data checked against the pedigree file, through the parlix binary on the pedigree GWAS
// study (tests/data/ped_gwas, option 29, 592 typed persons) edited as users edit it between runs,
// and on its MZ-twin variant (tests/data/twins). The data file gives each typed person a slot by
// rank in the pedigree file: a person marked untyped, or a line cut after its twin column, leaves
// the blocks as long but a person past the last slot, and the run stops on the padding; a family
// moved to the end or a sorted file hands persons the genotypes of others, and the run stops on
// the parent-child pairs; two samples swapped, or twins that are brothers, draw a warning. The
// simulated family studies of tests/data/genotype_checks show the rest: a writer's fill of missing
// codes past the last person is accepted by the program, the converter and a run; mitochondrial SNPs
// compare only mothers and children; a study reordered stops with 40 SNPs (all pairs judged
// together) and with X-linked SNPs alone (mothers and children). Every count is that of
// tests/peers/snp_pedigree_reference.py on the same files (numpy and scipy).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/tool_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string gwas = std::string(PARLIX_TEST_DATA) + "/ped_gwas";
const std::string checks = std::string(PARLIX_TEST_DATA) + "/genotype_checks";
const std::string reference = std::string(PARLIX_PEERS) + "/snp_pedigree_reference.py";
const std::string converter = std::string(PARLIX_TEST_DATA) + "/../../tools/plink_to_parlix.py";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The reference's lines on the files of `dir`, each split into its words.
std::vector<std::vector<std::string>> reference_lines(const fs::path& dir, const std::string& pedigree,
                                                      const std::vector<std::string>& data = {"ped.bed", "500"}) {
  std::vector<std::string> args = {reference, data.at(0), data.at(1), pedigree};
  args.insert(args.end(), data.begin() + 2, data.end());
  const ToolRun run = run_program(dir, "/usr/bin/python3", args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& l : lines_of(run.out)) rows.push_back(fields_of(l));
  return rows;
}

std::vector<std::string> row_of(const std::vector<std::vector<std::string>>& rows, const std::string& key) {
  for (const auto& r : rows)
    if (r.at(0) == key) return r;
  return {};
}

std::string pair_line(const std::vector<std::string>& r) {
  return " IN PEDIGREE NAMED " + r[1] + ": PARENT " + r[2] + " AND CHILD " + r[3] + ", AT " + r[4] + " OF " + r[5] +
         " SNPS.";
}

// The pedigree GWAS study in a scratch folder, its pedigree file made by `edit` from ped.ped's lines.
fs::path study(const std::function<void(std::vector<std::string>&)>& edit) {
  const fs::path dir = scratch_folder(gwas, {"null.ctl", "ped.def", "ped.snpdef", "ped.bed"});
  std::vector<std::string> lines = lines_of(slurp(gwas + "/ped.ped"));
  edit(lines);
  std::ofstream(dir / "ped.ped") << joined(lines);
  return dir;
}

const std::string rule =
    " THE FILE HOLDS THE PERSONS WHOSE FACTOR TYPED IS YES\n (SNPS_TYPED_FACTOR AND SNPS_TYPED_DESIGNATOR), IN "
    "PEDIGREE-FILE ORDER.\n";

// Line 5 (N001 C3) marked untyped, or ending after its twin column: 591 persons typed in blocks
// of 148 bytes, which hold 592.
TEST(SnpPedigreeCheck, APersonMarkedUntypedLeavesAPersonPastTheLastSlot) {
  const std::vector<std::pair<const char*, std::string>> edits = {
      {"TYPED changed to NO", "N001     C3       FA MO M . NO 8.465463"},
      {"the line ends after its twin column", "N001     C3       FA MO M ."}};
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.first);
    const fs::path dir = study([&](std::vector<std::string>& lines) { lines.at(4) = edit.second; });
    const BinaryOutcome run = run_parlix(dir, "null.ctl");
    EXPECT_EQ(run.status, 1);
    const auto padding = row_of(reference_lines(dir, "ped.ped"), "padding");
    ASSERT_EQ(padding.size(), 3u);
    EXPECT_NE(slurp(dir / "null.out")
                  .find("\n *** ERROR *** THE SNP DATA FILE ped.bed\n HOLDS GENOTYPES OF AT LEAST " + padding[1] +
                        " PERSONS; 591 PERSONS ARE TYPED AT THE SNPS:\n THE BITS PAST THE LAST TYPED PERSON ARE NOT "
                        "THE SAME FILL AT EVERY SNP:\n THEY DIFFER FROM THE WRITER'S FILL AT " +
                        padding[2] + " OF THE 500 SNPS READ.\n" + rule +
                        " THE PEDIGREE FILE MAY HAVE BEEN EDITED AFTER THE SNP FILES WERE WRITTEN.\n\n PARLIX "
                        "TERMINATED!\n"),
              std::string::npos)
        << slurp(dir / "null.out");
    EXPECT_EQ(padding[1], "592");
    EXPECT_EQ(padding[2], "241");  // the count of the blocks
  }
}

// Family N001 moved to the end of the file, or the file sorted: the run stops, naming the count of
// disagreeing pairs and the first of them.
TEST(SnpPedigreeCheck, APedigreeFileReorderedStopsTheRun) {
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::string>&)>>> edits = {
      {"N001 moved to the end", [](std::vector<std::string>& l) { std::rotate(l.begin(), l.begin() + 5, l.end()); }},
      {"sorted", [](std::vector<std::string>& l) { std::sort(l.begin(), l.end()); }}};
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    const fs::path dir = study(edit);
    const BinaryOutcome run = run_parlix(dir, "null.ctl");
    EXPECT_EQ(run.status, 1);
    const auto rows = reference_lines(dir, "ped.ped");
    const auto pairs = row_of(rows, "pairs");
    const auto first = row_of(rows, "pair");
    ASSERT_EQ(pairs.size(), 3u);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_NE(slurp(dir / "null.out")
                  .find("\n *** ERROR *** THE SNP DATA FILE ped.bed\n DISAGREES WITH THE PEDIGREE FILE ped.ped:\n " +
                        pairs[1] + " OF THE " + pairs[2] +
                        " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES\n AT FAR MORE SNPS THAN "
                        "GENOTYPING ERRORS GIVE, THE FIRST IN THE PEDIGREE FILE\n" +
                        pair_line(first) +
                        "\n THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE\n FILE WAS "
                        "LIKELY REORDERED OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN.\n\n PARLIX TERMINATED!\n"),
              std::string::npos)
        << slurp(dir / "null.out");
    EXPECT_GT(std::stoi(pairs[1]) * 20, std::stoi(pairs[2]));
  }
}

// The samples of N001 C1 and N002 C1 swapped in the data file (slots 3 and 8): a warning names the
// four pairs of the two children, and the run goes on.
TEST(SnpPedigreeCheck, TwoSamplesSwappedAreNamed) {
  const fs::path dir = study([](std::vector<std::string>&) {});
  std::string bed = slurp(dir / "ped.bed");
  const std::size_t block = 148;
  for (std::size_t k = 0; k < 500; ++k) {
    char* b = bed.data() + 3 + k * block;
    // Slot 3: byte 0, bits 4-5; slot 8: byte 1, bits 6-7.
    const unsigned third = (static_cast<unsigned char>(b[0]) >> 4) & 3u;
    const unsigned eighth = (static_cast<unsigned char>(b[1]) >> 6) & 3u;
    b[0] = static_cast<char>((static_cast<unsigned char>(b[0]) & ~0x30u) | eighth << 4);
    b[1] = static_cast<char>((static_cast<unsigned char>(b[1]) & ~0xC0u) | third << 6);
  }
  std::ofstream(dir / "ped.bed", std::ios::binary) << bed;
  const BinaryOutcome run = run_parlix(dir, "null.ctl");
  EXPECT_EQ(run.status, 0);
  const auto rows = reference_lines(dir, "ped.ped");
  std::string expected = " *** WARNING *** 4 PARENT-CHILD PAIRS ARE OPPOSITE HOMOZYGOTES AT FAR MORE SNPS\n THAN "
                         "GENOTYPING ERRORS GIVE (A SAMPLE SWAP OR A WRONG PARENT IS LIKELY):\n";
  int named = 0;
  for (const auto& r : rows)
    if (r.at(0) == "pair") expected += pair_line(r) + "\n", ++named;
  EXPECT_EQ(named, 4);
  EXPECT_NE(slurp(dir / "null.out").find(expected), std::string::npos) << slurp(dir / "null.out");
  EXPECT_NE(run.terminal.find(expected), std::string::npos) << run.terminal;
}

// The brothers C1 and C3 of N001 marked as the MZ pair MZ1 (tests/data/twins): a warning, on the
// terminal of a quiet run and in the output file, names them with the SNPs at which they differ.
TEST(SnpPedigreeCheck, MzTwinsWhoseGenotypesDifferAreNamed) {
  const fs::path dir = scratch_folder(gwas, {"ped.def", "ped.snpdef", "ped.bed"});
  copy_files(std::string(PARLIX_TEST_DATA) + "/twins", dir, {"twins.ped"});
  copy_files(std::string(PARLIX_TEST_DATA) + "/twins", dir, {"o29.ctl"});
  ASSERT_NE(slurp(dir / "o29.ctl").find("VERBOSE               = 0"), std::string::npos);
  const BinaryOutcome run = run_parlix(dir, "o29.ctl");
  EXPECT_EQ(run.status, 0);
  const auto twins = row_of(reference_lines(dir, "twins.ped"), "twins");
  ASSERT_EQ(twins.size(), 5u);
  EXPECT_EQ(twins[2], "C1,C3");
  const std::string warning = " *** WARNING *** MZ TWINS NAMED C1 AND C3\n IN PEDIGREE NAMED N001\n HAVE DIFFERENT SNP "
                              "GENOTYPES AT " +
                              twins[3] + " OF THE " + twins[4] +
                              " SNPS COMPARED,\n FAR MORE THAN GENOTYPING ERRORS GIVE.\n";
  EXPECT_NE(slurp(dir / "o29.out").find(warning), std::string::npos) << slurp(dir / "o29.out");
  EXPECT_NE(run.terminal.find(warning), std::string::npos) << run.terminal;
}

// A writer that fills its matrix with the missing code before packing leaves it past the last
// person of every block (padded_missing.*, as plink1.9 and plink2 read them): the SNP data file
// padded so runs as the one padded with 0 does, and the PLINK set converts and runs as the set that
// plink1.9 --make-bed rewrites (padded with 0).
TEST(SnpPedigreeCheck, AWritersFillOfMissingCodesIsAccepted) {
  const fs::path dir = scratch_folder(checks, {"nuc.ctl", "nuc.def", "nuc.ped", "nuc.snpdef", "nuc.bed",
                                               "padded_missing.ctl", "padded_missing.parlix.bed", "padded_missing.bed",
                                               "padded_missing.bim", "padded_missing.fam"});
  const auto padding = row_of(reference_lines(dir, "nuc.ped", {"padded_missing.parlix.bed", "480"}), "padding");
  EXPECT_EQ(padding, (std::vector<std::string>{"padding", "0", "0"}));
  ASSERT_EQ(run_parlix(dir, "nuc.ctl").status, 0);
  ASSERT_EQ(run_parlix(dir, "padded_missing.ctl").status, 0);
  EXPECT_EQ(slurp(dir / "padded.sum"), slurp(dir / "nuc.sum"));
  const std::string out = without_clock(slurp(dir / "padded.out"));
  EXPECT_EQ(out.find("***"), std::string::npos) << out;

  ASSERT_EQ(run_program(dir, "plink1.9", {"--bfile", "padded_missing", "--make-bed", "--out", "rewritten"}).status, 0);
  for (const std::string set : {"padded_missing", "rewritten"}) {
    const ToolRun converted = run_program(dir, "/usr/bin/python3", {converter, set, set + "_out"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const BinaryOutcome run =
        run_control(dir, set + ".ctl",
                    "OPTION = 10\nMODEL = 1\nLOCUS_FILE = " + set + "_out.def\nPEDIGREE_FILE = " + set +
                        "_out.ped\nSNP_DEF_FILE = " + set + "_out.snpdef\nSNP_DATA_FILE = " + set +
                        ".bed\nOUTPUT_FILE = " + set + ".out\nSUMMARY_FILE = " + set + ".sum\nVERBOSE = 0\n");
    ASSERT_EQ(run.status, 0) << run.terminal;
  }
  EXPECT_EQ(slurp(dir / "padded_missing.sum"), slurp(dir / "rewritten.sum"));
}

// Studies of 40 SNPs (few.*) and of 500 X-linked SNPs (xo.*), as written and with family F0001 moved
// to the end of the pedigree file: the studies in step run without a word on the pairs, the
// reordered ones stop, by all pairs together at 40 SNPs and by the pairs of mothers and children
// at X. The parent-child pairs of mt_family.* (its last 80 SNPs on MT) differ at MT SNPs by descent:
// the converted study runs without a word.
TEST(SnpPedigreeCheck, StudiesReorderedStopAtFewSnpsAndAtXLinkedSnpsAlone) {
  const fs::path dir = scratch_folder(
      checks, {"few.ctl", "few.def", "few.ped", "few.snpdef", "few.bed", "few_moved.ctl", "few_moved.ped", "xo.ctl",
               "xo.def", "xo.ped", "xo.snpdef", "xo.bed", "xo_moved.ctl", "xo_moved.ped", "mt_family.bed",
               "mt_family.bim", "mt_family.fam"});
  const std::string stop = " *** ERROR *** THE SNP DATA FILE ";
  const std::string tail =
      " THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE\n FILE WAS LIKELY REORDERED "
      "OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN.\n";
  for (const std::string study : {"few", "xo"}) {
    SCOPED_TRACE(study);
    EXPECT_EQ(run_parlix(dir, study + ".ctl").status, 0);
    EXPECT_EQ(slurp(dir / (study + ".out")).find("PARENT-CHILD"), std::string::npos) << slurp(dir / (study + ".out"));
    EXPECT_EQ(run_parlix(dir, study + "_moved.ctl").status, 1);
  }

  const auto few = reference_lines(dir, "few_moved.ped", {"few.bed", "40", "few.snpdef"});
  const auto together = row_of(few, "together");
  const auto first = row_of(few, "first");
  ASSERT_EQ(together.size(), 4u);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(together[1], "246");  // of 464 pairs: the counts
  EXPECT_NE(slurp(dir / "few_moved.out")
                .find(stop + "few.bed\n DISAGREES WITH THE PEDIGREE FILE few_moved.ped:\n " + together[1] +
                      " OF THE " + together[2] +
                      " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES\n AT ONE SNP OR MORE, WHERE "
                      "GENOTYPING ERRORS GIVE AT MOST " +
                      together[3] + ", THE FIRST\n IN THE PEDIGREE FILE\n" + pair_line(first) + "\n" + tail),
            std::string::npos)
      << slurp(dir / "few_moved.out");

  const auto xo = reference_lines(dir, "xo_moved.ped", {"xo.bed", "500", "xo.snpdef"});
  const auto pairs = row_of(xo, "pairs");
  const auto flagged = row_of(xo, "pair");
  ASSERT_EQ(pairs.size(), 3u);
  ASSERT_EQ(flagged.size(), 6u);
  EXPECT_NE(slurp(dir / "xo_moved.out")
                .find(stop + "xo.bed\n DISAGREES WITH THE PEDIGREE FILE xo_moved.ped:\n " + pairs[1] + " OF THE " +
                      pairs[2] +
                      " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES\n AT FAR MORE SNPS THAN "
                      "GENOTYPING ERRORS GIVE, THE FIRST IN THE PEDIGREE FILE\n" +
                      pair_line(flagged) + "\n" + tail),
            std::string::npos)
      << slurp(dir / "xo_moved.out");

  ASSERT_EQ(run_program(dir, "/usr/bin/python3", {converter, "mt_family", "mt"}).status, 0);
  const BinaryOutcome mt = run_control(dir, "mt.ctl",
                                       "OPTION = 10\nMODEL = 1\nLOCUS_FILE = mt.def\nPEDIGREE_FILE = mt.ped\n"
                                       "SNP_DEF_FILE = mt.snpdef\nSNP_DATA_FILE = mt_family.bed\nOUTPUT_FILE = "
                                       "mt.out\nSUMMARY_FILE = mt.sum\nVERBOSE = 0\n");
  EXPECT_EQ(mt.status, 0);
  EXPECT_EQ(without_clock(slurp(dir / "mt.out")).find("***"), std::string::npos) << slurp(dir / "mt.out");
  // The pairs as the reference counts them (nuc.ped: the same persons, with the TYPED column): none
  // flagged where they share the SNPs by descent, half of them were every pair compared at MT.
  copy_files(checks, dir, {"nuc.ped"});
  EXPECT_EQ(row_of(reference_lines(dir, "nuc.ped", {"mt_family.bed", "480", "mt_family.bim"}), "pairs"),
            (std::vector<std::string>{"pairs", "0", "310"}));
  EXPECT_EQ(row_of(reference_lines(dir, "nuc.ped", {"mt_family.bed", "480"}), "pairs"),
            (std::vector<std::string>{"pairs", "155", "310"}));
}

// A --snps range of the converter is named as typed when an end of it names no SNP of the .bim.
TEST(SnpPedigreeCheck, TheConverterNamesASnpsRangeAsTyped) {
  const fs::path dir = scratch_folder(checks, {"mt_family.bed", "mt_family.bim", "mt_family.fam"});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"S1-", "--snps range S1- names no SNP where it ends: a range is first-last, two SNPs of the .bim"},
      {"-S2", "--snps range -S2 names no SNP where it starts"},
      {"S1-S999", "--snps range S1-S999 names the SNP S999, which is not in the .bim"}};
  for (const auto& [range, message] : cases) {
    const ToolRun run = run_program(dir, "/usr/bin/python3", {converter, "mt_family", "out", "--loci", "--snps=" + range});
    EXPECT_EQ(run.status, 1) << range;
    EXPECT_NE(run.err.find(message), std::string::npos) << range << ": " << run.err;
  }
}

}  // namespace
