// genoconv: the field readers and the GLF conversion as units; the binary run on small PLINK,
// GLF and ZEF sets; its PLINK tables against plink1.9 --recode A on a --dummy and a --simulate set
// in both .bed orders and on a .fam with plink2's header line; its GLF tables against a numpy
// float32 reference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/tool_run.h"
#include "common/log_space.h"
#include "glf_input.h"
#include "marker_records.h"
#include "zef_input.h"

namespace parlix::genoconv {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

TEST(GenoconvFields, ChromosomeNumbers) {
  // As plink1.9 and plink2 read them: the prefix chr (any case) before any name, M for MT, and a
  // leading 0 before a code of one character.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"1", 1},         {"26", 26},          {"X", 23},           {"x", 23},           {"Y", 24},
      {"XY", 25},       {"MT", 26},          {"mt", 26},          {"M", 26},           {"chr1", 1},
      {"CHR2", 2},      {"chrX", 23},        {"chrM", 26},        {"chrMT", 26},       {"chr23", 23},
      {"chr", std::nullopt}, {"chrQ", std::nullopt}, {"chrchr1", std::nullopt}, {"1.5", std::nullopt},
      {"Q", std::nullopt}, {"99999999999", std::nullopt},
      // A code of one character with a leading 0, as plink --output-chr 0M writes it.
      {"0X", 23}, {"0x", 23}, {"0Y", 24}, {"0M", 26}, {"01", 1}, {"09", 9}, {"chr0X", 23}, {"0XY", std::nullopt},
      {"0MT", std::nullopt}, {"00X", std::nullopt}};
  for (const auto& [field, expected] : cases) EXPECT_EQ(chromosome_number(field), expected) << field;
}

TEST(GenoconvFields, ZefChromosomes) {
  const std::vector<std::pair<std::string, int>> cases = {{"X", 23}, {"Y", 0}, {"x", 0}, {"12", 12}, {"7abc", 7},
                                                          {"chr3", 0}, {"-2", -2}};
  for (const auto& [field, expected] : cases) EXPECT_EQ(zef_chromosome(field), expected) << field;
}

// The GLF edges: -30 is exactly the floor (p rounds to the single-precision 0.001, which is not below
// it), -40 is floored, 0 is 0; just above -30 lies above the floor.
TEST(GenoconvFields, GlfLogValues) {
  const float floor = tool_common::log_epsilon;
  EXPECT_EQ(floor, static_cast<float>(std::log(static_cast<double>(0.001f))));
  EXPECT_EQ(glf_log_value(-30.0f), floor);
  EXPECT_EQ(glf_log_value(-40.0f), floor);
  EXPECT_EQ(glf_log_value(-30.01f), floor);
  EXPECT_GT(glf_log_value(-29.99f), floor);
  EXPECT_EQ(glf_log_value(0.0f), 0.0f);
  EXPECT_EQ(glf_log_value(-10.0f), static_cast<float>(std::log(static_cast<double>(0.1f))));
}

// ---------------------------------------------------------------------------------------------
// The binary on small sets.

const std::string E = "-6.90776";  // log_epsilon with six significant digits
const std::string T = "-1.20397";  // the natural logarithm of 0.3
const std::string usage =
    "Inputfiles: [0=plink|1=glf|2=zef] [<plink fam> <plink bim> <plink bed> | <glf info> <glf data>]\n";

// The three cells of a genotype code, as genoconv writes them.
std::string cells(int code) {
  switch (code) {
    case 1: return "0\t" + E + "\t" + E;
    case 2: return E + "\t0\t" + E;
    case 3: return E + "\t" + E + "\t0";
    default: return T + "\t" + T + "\t" + T;
  }
}

std::string row(std::initializer_list<int> codes) {
  std::string line;
  for (int code : codes) line += (line.empty() ? "" : "\t") + cells(code);
  return line + "\n";
}

// A .bed file: the three leading bytes (the third gives the order) and the blocks.
std::string bed(bool snp_major, std::initializer_list<unsigned char> blocks) {
  std::string bytes = {'\x6c', '\x1b', snp_major ? '\x01' : '\x00'};
  for (unsigned char b : blocks) bytes += static_cast<char>(b);
  return bytes;
}

// Three persons, two SNPs. Two-bit values, person by person: SNP 1 0, 1, 2 (codes 1, missing, 2);
// SNP 2 3, 2, 0 (codes 3, 2, 1).
const std::string fam = "f p1 0 0 1 -9\nf p2 0 0 2 -9\nf p3 0 0 1 -9\n";
const std::string bim = "X\trs1\t1.5\t100\tA\tG\nMT\trs2\t-0.4\t200\tC\tT\n";
const std::string snp_major_bed = bed(true, {0x24, 0x0B});
const std::string person_major_bed = bed(false, {0x0C, 0x09, 0x02});
const std::string plink_info = "chr\tid\tgenpos\tphypos\ta1\ta2\n23\trs1\t2\t100\tA\tG\n26\trs2\t0\t200\tC\tT\n";
const std::string plink_data = "3\t2\n" + row({1, 0, 2}) + row({3, 2, 1});
const std::string plink_err_read = "SNPS: 2 persons: 3\nSNP_MAJOR_MODE:\t1\n";  // before the .bim is read
const std::string plink_err_snp_major = plink_err_read + "Records loaded\n";

using Files = std::vector<std::pair<std::string, std::string>>;
const std::vector<std::string> plink_args = {"0", "s.fam", "s.bim", "s.bed"};

Files plink_files(const std::string& fam_text, const std::string& bim_text, const std::string& bed_bytes) {
  return {{"s.fam", fam_text}, {"s.bim", bim_text}, {"s.bed", bed_bytes}};
}

struct CliCase {
  std::string label;
  Files files;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::optional<std::string> info;  // nothing: no tables may be written
  std::optional<std::string> data;
};

void check_run(const CliCase& c) {
  SCOPED_TRACE(c.label);
  const fs::path dir = run_folder(c.label);
  for (const auto& [name, text] : c.files) write_text(dir / name, text);
  const auto run = run_program(dir, tool_binary("genoconv"), c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  if (c.info) {
    EXPECT_EQ(file_text(dir / "out.genotype.info"), *c.info);
    EXPECT_EQ(file_text(dir / "out.genotype.data"), *c.data);
  } else {
    EXPECT_FALSE(fs::exists(dir / "out.genotype.info"));
    EXPECT_FALSE(fs::exists(dir / "out.genotype.data"));
  }
}

TEST(GenoconvRun, ArgumentsAndPlinkSets) {
  const std::vector<CliCase> cases = {
      {"no arguments", {}, {}, 1, usage, "", {}, {}},
      {"PLINK without its .bed", plink_files(fam, bim, snp_major_bed), {"0", "s.fam", "s.bim"}, 1, usage, "", {}, {}},
      {"GLF with one file", {}, {"1", "g.info"}, 1, usage, "", {}, {}},
      {"unrecognised format", {}, {"7", "a", "b", "c"}, 1, "Unrecognized format 7\n", "", {}, {}},
      {"SNP-major", plink_files(fam, bim, snp_major_bed), plink_args, 0, "", plink_err_snp_major, plink_info,
       plink_data},
      // The format is read whole: text, or a number followed by text, is no format.
      {"a format that is not a number", plink_files(fam, bim, snp_major_bed), {"abc", "s.fam", "s.bim", "s.bed"}, 1,
       "Unrecognized format abc\n", "", {}, {}},
      {"a format followed by a letter", plink_files(fam, bim, snp_major_bed), {"1x", "s.fam", "s.bim", "s.bed"}, 1,
       "Unrecognized format 1x\n", "", {}, {}},
      // plink2 starts a .fam with a header line; plink1.9 and plink2 skip # lines before the persons'.
      // 3 persons and 4 take blocks of one byte, so only the header's skip keeps the .bed's padding
      // out of the tables.
      {"a .fam header line", plink_files("#FID IID PAT MAT SEX PHENOTYPE\n" + fam, bim, snp_major_bed), plink_args, 0,
       "", plink_err_snp_major, plink_info, plink_data},
      {"a .fam # line after a person's", plink_files("f p1 0 0 1 -9\n#f p2 0 0 2 -9\nf p3 0 0 1 -9\n", bim,
                                                     snp_major_bed),
       plink_args, 1, "", "s.fam, line 2: a line starting with # after a person's line (header lines come first)\n", {},
       {}},
      {"person-major", plink_files(fam, bim, person_major_bed), plink_args, 0, "",
       "SNPS: 2 persons: 3\nSNP_MAJOR_MODE:\t0\nRecords loaded\n", plink_info, plink_data},
      {"empty .bim", plink_files(fam, "", bed(true, {})), plink_args, 0, "",
       "SNPS: 0 persons: 3\nSNP_MAJOR_MODE:\t1\nRecords loaded\n",
       "chr\tid\tgenpos\tphypos\ta1\ta2\n", "3\t0\n"},
      {"last .bim line without a line end", plink_files(fam, bim.substr(0, bim.size() - 1), snp_major_bed), plink_args,
       0, "", plink_err_snp_major, plink_info, plink_data},
      {"missing .fam", {{"s.bim", bim}, {"s.bed", snp_major_bed}}, plink_args, 1, "", "Cannot open s.fam\n", {}, {}},
      {"missing .bed", {{"s.fam", fam}, {"s.bim", bim}}, plink_args, 1, "", "SNPS: 2 persons: 3\nCannot open s.bed\n",
       {}, {}},
      // A stream opens on a directory and reads nothing from it: the .bim would count 0 SNPs.
      {"a directory as the .bim", {{"s.fam", fam}, {"s.bed", snp_major_bed}}, {"0", "s.fam", ".", "s.bed"}, 1, "",
       "Cannot open .\n", {}, {}},
      {"blank .bim line", plink_files(fam, "1 a 0 1 A G\n\n1 b 0 2 A G\n", snp_major_bed), plink_args, 1, "",
       "s.bim, line 2: the line is blank\n", {}, {}},
      {"blank .fam line", plink_files("f p1 0 0 1 -9\n \nf p3 0 0 1 -9\n", bim, snp_major_bed), plink_args, 1, "",
       "s.fam, line 2: the line is blank\n", {}, {}},
      {".bed one byte short", plink_files(fam, bim, bed(true, {0x24})), plink_args, 1, "",
       "SNPS: 2 persons: 3\ns.bed holds 4 bytes where 2 SNPs and 3 persons in SNP-major order "
       "need 5\n",
       {}, {}},
      {".bed one byte long, person-major", plink_files(fam, bim, bed(false, {0x0C, 0x09, 0x02, 0})), plink_args, 1, "",
       "SNPS: 2 persons: 3\ns.bed holds 7 bytes where 2 SNPs and 3 persons in person-major "
       "order need 6\n",
       {}, {}},
      // A .fam (or .bim) one line short of the .bed: the blocks are as long, but the bits past the
      // last person (or SNP) hold genotypes that differ from block to block.
      {".fam one line short", plink_files("f p1 0 0 1 -9\nf p2 0 0 2 -9\n", bim, snp_major_bed), plink_args, 1, "",
       "SNPS: 2 persons: 2\nSNP_MAJOR_MODE:\t1\ns.bed holds at least 3 persons where the .fam has 2: the bits past "
       "the last of them differ from the writer's fill in 1 of its 2 SNP blocks\n",
       {}, {}},
      {".bim one line short, person-major", plink_files(fam, "X\trs1\t1.5\t100\tA\tG\n", person_major_bed), plink_args,
       1, "",
       "SNPS: 1 persons: 3\nSNP_MAJOR_MODE:\t0\ns.bed holds at least 2 SNPs where the .bim has 1: the bits past the "
       "last of them differ from the writer's fill in 2 of its 3 person blocks\n",
       {}, {}},
      // Only the last block holds a genotype past the last person: refused all the same.
      {"a person past the last in the last block only", plink_files(fam, bim, bed(true, {0x24, 0x8B})), plink_args, 1,
       "",
       "SNPS: 2 persons: 3\nSNP_MAJOR_MODE:\t1\ns.bed holds at least 4 persons where the .fam has 3: the bits past "
       "the last of them differ from the writer's fill in 1 of its 2 SNP blocks\n",
       {}, {}},
      // A writer that fills its matrix with the missing code before packing leaves it past the last
      // person (or SNP) of every block: the same tables as the .bed padded with 0.
      {"the missing code past the last person", plink_files(fam, bim, bed(true, {0x64, 0x4B})), plink_args, 0, "",
       plink_err_snp_major, plink_info, plink_data},
      {"the missing code past the last SNP, person-major", plink_files(fam, bim, bed(false, {0x5C, 0x59, 0x52})),
       plink_args, 0, "", "SNPS: 2 persons: 3\nSNP_MAJOR_MODE:\t0\nRecords loaded\n", plink_info, plink_data},
      {".bed without its leading bytes", plink_files(fam, bim, "\x6c\x1b"), plink_args, 1, "",
       "SNPS: 2 persons: 3\ns.bed holds 2 bytes, fewer than its 3 leading bytes\n", {}, {}},
      {".bim chromosome not a number", plink_files(fam, "1 a 0 1 A G\nQ b 0 2 A G\n", snp_major_bed), plink_args, 1,
       "", plink_err_read +
               "s.bim, line 2: chromosome \"Q\" is not a number, X, Y, XY, MT or M (chr before any of them allowed)\n",
       {}, {}},
      {".bim line of five fields after one of six", plink_files(fam, "1 a 0 1 A G\n1 b 0 2 A\n", snp_major_bed),
       plink_args, 1, "", plink_err_read + "s.bim, line 2: 5 fields where the layout has 6 or more\n", {}, {}},
      // The .bim as plink1.9 and plink2 read it: header lines before the SNPs' skipped, a first line
      // of 5 fields giving the layout without the genetic position, fields past the sixth unread.
      {"a .bim header line", plink_files(fam, "#CHROM ID CM POS ALT REF\n" + bim, snp_major_bed), plink_args, 0, "",
       plink_err_snp_major, plink_info, plink_data},
      {"a .bim # line after a SNP's", plink_files(fam, "X\trs1\t1.5\t100\tA\tG\n#MT\trs2\t-0.4\t200\tC\tT\n",
                                                  snp_major_bed),
       plink_args, 1, "", "s.bim, line 2: a line starting with # after a SNP's line (header lines come first)\n", {}, {}},
      {"a .bim of 5 fields", plink_files(fam, "X rs1 100 A G\nMT rs2 200 C T\n", snp_major_bed), plink_args, 0, "",
       plink_err_snp_major, "chr\tid\tgenpos\tphypos\ta1\ta2\n23\trs1\t0\t100\tA\tG\n26\trs2\t0\t200\tC\tT\n",
       plink_data},
      {"a .bim of 5 fields, then 6", plink_files(fam, "X rs1 100 A G\nMT rs2 0 200 C T\n", snp_major_bed),
       plink_args, 1, "", plink_err_read + "s.bim, line 2: 6 fields where the layout has 5\n", {}, {}},
      {"a .bim of 7 fields", plink_files(fam, "X rs1 1.5 100 A G x\nMT rs2 -0.4 200 C T y\n", snp_major_bed),
       plink_args, 0, "", plink_err_snp_major, plink_info, plink_data},
      {"chromosome names of current references",
       plink_files(fam, "chrX rs1 1.5 100 A G\nM rs2 -0.4 200 C T\n", snp_major_bed), plink_args, 0, "",
       plink_err_snp_major, plink_info, plink_data},
      // The peers read a genetic position of 1e300; the table writes it as a whole number, which it
      // cannot be.
      {".bim genetic position beyond the table's numbers", plink_files(fam, "1 a 1e300 1 A G\n1 b 0 2 A G\n",
                                                                     snp_major_bed),
       plink_args, 1, "",
       plink_err_read + "s.bim, line 1: genetic position \"1e300\" lies beyond -9e18 to 9e18, the whole numbers the "
                        "info table holds\n",
       {}, {}},
      {"a file past the format's", plink_files(fam, bim, snp_major_bed), {"0", "s.fam", "s.bim", "s.bed", "extra.txt"},
       1, "", "The argument \"extra.txt\" is one more than genoconv takes: format 0 and the PLINK .fam, .bim and .bed\n",
       {}, {}},
      {".bim physical position not an integer", plink_files(fam, "1 a 0 1.5 A G\n1 b 0 2 A G\n", snp_major_bed),
       plink_args, 1, "",
       plink_err_read +
           "s.bim, line 1: physical position \"1.5\" is not an integer\n",
       {}, {}},
      {".bim genetic position not a number", plink_files(fam, "1 a nan 1 A G\n1 b 0 2 A G\n", snp_major_bed),
       plink_args, 1, "",
       plink_err_read +
           "s.bim, line 1: genetic position \"nan\" is not a number\n",
       {}, {}},
  };
  for (const CliCase& c : cases) check_run(c);
}

const std::string glf_info = "1\t100\trs1\tA\tG\nX\t200\trs2\tC\tT\n";
const std::vector<std::string> glf_args = {"1", "g.info", "g.data"};

TEST(GenoconvRun, GlfSets) {
  const std::vector<CliCase> cases = {
      {"GLF edges", {{"g.info", glf_info}, {"g.data", "-30 -40 0 0 -30 -40\n-0 -30.01 -29.99 -10 -10 -10\n"}},
       glf_args, 0, "", "SNPS: 2 persons: 2\nRecords loaded\n",
       "chr\tid\tgenpos\tphypos\ta1\ta2\n1\trs1\t0\t100\tA\tG\n23\trs2\t0\t200\tC\tT\n",
       "2\t2\n" + E + "\t" + E + "\t0\t0\t" + E + "\t" + E + "\n0\t" + E +
           "\t-6.90545\t-2.30259\t-2.30259\t-2.30259\n"},
      // A GLF value is 10 log10(p), 0 or below: one above 0 (as a PL field given by mistake) or nan
      // is refused; -inf (p = 0) is floored like any value below -30.
      {"-inf is floored", {{"g.info", "1 100 rs1 A G\n"}, {"g.data", "-inf -0 -10\n"}}, glf_args, 0, "",
       "SNPS: 1 persons: 1\nRecords loaded\n", "chr\tid\tgenpos\tphypos\ta1\ta2\n1\trs1\t0\t100\tA\tG\n",
       "1\t1\n" + E + "\t0\t-2.30259\n"},
      {"values above 0", {{"g.info", glf_info}, {"g.data", "-1 -2 -3\n0 30 255\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 1\ng.data, line 2: \"30\" is above 0: a GLF value is 10 log10(p) of a probability p, 0 or "
       "below (a PL value is its negative)\n",
       {}, {}},
      {"a value just above 0", {{"g.info", glf_info}, {"g.data", "-1 -2 -3\n-1 0.25 -6\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 1\ng.data, line 2: \"0.25\" is above 0: a GLF value is 10 log10(p) of a probability p, 0 or "
       "below (a PL value is its negative)\n",
       {}, {}},
      {"nan", {{"g.info", glf_info}, {"g.data", "-1 -2 -3\nnan -3 -6\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 1\ng.data, line 2: \"nan\" is not a number\n", {}, {}},
      {"inf", {{"g.info", glf_info}, {"g.data", "-1 -2 -3\n-3 inf -6\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 1\ng.data, line 2: \"inf\" is above 0: a GLF value is 10 log10(p) of a probability p, 0 or "
       "below (a PL value is its negative)\n",
       {}, {}},
      {"seven items on the first data line", {{"g.info", glf_info}, {"g.data", "0 0 0 0 0 0 0\n"}}, glf_args, 1, "",
       "The number of cols in the glf data file needs to be multiple of 3\n", {}, {}},
      {"short data line", {{"g.info", glf_info}, {"g.data", "0 0 0 0 0 0\n0 0 0 0 0\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 2\ng.data, line 2: 5 fields where the layout has 6\n", {}, {}},
      {"data line not a number", {{"g.info", glf_info}, {"g.data", "0 0 0 0 0 0\n0 0 0 0 x 0\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 2\ng.data, line 2: \"x\" is not a number\n", {}, {}},
      {"fewer data lines than info lines", {{"g.info", glf_info}, {"g.data", "0 0 0 0 0 0\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 2\ng.data holds 1 lines where 2 SNPs were counted\n", {}, {}},
      {"more data lines than info lines", {{"g.info", glf_info}, {"g.data", "0 0 0\n0 0 0\n0 0 0\n"}}, glf_args, 1, "",
       "SNPS: 2 persons: 1\ng.data, line 3: more lines than the 2 SNPs counted\n", {}, {}},
      {"blank info line", {{"g.info", "1 100 rs1 A G\n\n"}, {"g.data", "0 0 0\n"}}, glf_args, 1, "",
       "g.info, line 2: the line is blank\n", {}, {}},
      {"info position not an integer", {{"g.info", "1 1e5 rs1 A G\n"}, {"g.data", "0 0 0\n"}}, glf_args, 1, "",
       "SNPS: 1 persons: 1\ng.info, line 1: physical position \"1e5\" is not an integer\n", {}, {}},
      {"missing data file", {{"g.info", glf_info}}, glf_args, 1, "", "Cannot open g.data\n", {}, {}},
      // What bcftools query prints for a GRCh38 VCF.
      {"chromosome names of current references", {{"g.info", "chr1 100 rs1 A G\nchrX 200 rs2 C T\nchrM 300 rs3 A C\n"},
                                                  {"g.data", "0 -10 -30\n-10 0 -30\n-30 -10 0\n"}},
       glf_args, 0, "", "SNPS: 3 persons: 1\nRecords loaded\n",
       "chr\tid\tgenpos\tphypos\ta1\ta2\n1\trs1\t0\t100\tA\tG\n23\trs2\t0\t200\tC\tT\n26\trs3\t0\t300\tA\tC\n",
       "1\t3\n0\t-2.30259\t" + E + "\n-2.30259\t0\t" + E + "\n" + E + "\t-2.30259\t0\n"},
      {"a file past the format's", {{"g.info", glf_info}}, {"1", "g.info", "g.data", "extra.txt"}, 1, "",
       "The argument \"extra.txt\" is one more than genoconv takes: format 1 and the GLF info and data files\n", {}, {}},
  };
  for (const CliCase& c : cases) check_run(c);
}

const std::vector<std::string> zef_args = {"2", "z.txt"};

TEST(GenoconvRun, ZefSets) {
  const std::vector<CliCase> cases = {
      {"ZEF chromosomes and codes", {{"z.txt", "X 100 z1 1239\nY 200 z2 3210\n5abc 300 z3 0a23\n"}}, zef_args, 0, "",
       "SNPS: 3 persons: 4\n",
       "chr\tid\tgenpos\tphypos\ta1\ta2\n23\tz1\t0\t100\ta1\ta2\n0\tz2\t0\t200\ta1\ta2\n5\tz3\t0\t300\ta1\ta2\n",
       "4\t3\n" + row({1, 2, 3, 9}) + row({3, 2, 1, 0}) + row({0, 0, 2, 3})},
      {"empty ZEF file", {{"z.txt", ""}}, zef_args, 0, "", "SNPS: 0 persons: 0\n", "chr\tid\tgenpos\tphypos\ta1\ta2\n",
       "0\t0\n"},
      {"short genotype string", {{"z.txt", "1 100 z1 1231\n1 200 z2 123\n"}}, zef_args, 1, "",
       "SNPS: 2 persons: 4\nz.txt, line 2: a genotype string of 3 characters where the first line's has 4\n", {}, {}},
      {"long genotype string", {{"z.txt", "1 100 z1 1231\n1 200 z2 12312\n"}}, zef_args, 1, "",
       "SNPS: 2 persons: 4\nz.txt, line 2: a genotype string of 5 characters where the first line's has 4\n", {}, {}},
      {"first line of three fields", {{"z.txt", "1 100 1231\n"}}, zef_args, 1, "",
       "z.txt, line 1: 3 fields where the layout has 4\n", {}, {}},
      {"blank line", {{"z.txt", "1 100 z1 1231\n\t\n"}}, zef_args, 1, "", "z.txt, line 2: the line is blank\n", {},
       {}},
      {"position not an integer", {{"z.txt", "1 100 z1 1231\n1 2x z2 1231\n"}}, zef_args, 1, "",
       "SNPS: 2 persons: 4\nz.txt, line 2: physical position \"2x\" is not an integer\n", {}, {}},
      {"missing ZEF file", {}, zef_args, 1, "", "Cannot find filename for zef data\n", {}, {}},
  };
  for (const CliCase& c : cases) check_run(c);
}

// An input that is one of the tables genoconv writes in the working folder, under its name, another
// spelling or a link, is refused before anything is read or written, and left as it was.
TEST(GenoconvRun, InputsAreNeverWrittenOver) {
  const std::string glf_data = "0 0 0 0 0 0\n0 0 0 0 0 0\n";
  const auto refusal = [](const std::string& input, const std::string& table) {
    return input + " is the table " + table +
           " that genoconv writes in the working folder: run it in another folder, or give the input another name\n";
  };
  struct Case {
    std::string label;
    Files files;
    std::vector<std::string> args;
    std::string err;
    std::pair<std::string, std::string> link = {};  // a link of the folder: name, target
  };
  const std::vector<Case> cases = {
      {"the GLF info file", {{"out.genotype.info", glf_info}, {"g.data", glf_data}},
       {"1", "out.genotype.info", "g.data"}, refusal("out.genotype.info", "out.genotype.info")},
      {"the GLF data file", {{"g.info", glf_info}, {"out.genotype.data", glf_data}},
       {"1", "g.info", "./out.genotype.data"}, refusal("./out.genotype.data", "out.genotype.data")},
      {"a link to the GLF info file", {{"out.genotype.info", glf_info}, {"g.data", glf_data}}, {"1", "g.info", "g.data"},
       refusal("g.info", "out.genotype.info"), {"g.info", "out.genotype.info"}},
      {"the .bim", {{"s.fam", fam}, {"out.genotype.data", bim}, {"s.bed", snp_major_bed}},
       {"0", "s.fam", "out.genotype.data", "s.bed"}, refusal("out.genotype.data", "out.genotype.data")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir = run_folder("own_tables");
    for (const auto& [name, text] : c.files) write_text(dir / name, text);
    if (!c.link.first.empty()) fs::create_symlink(c.link.second, dir / c.link.first);
    const auto run = run_program(dir, tool_binary("genoconv"), c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, text] : c.files) EXPECT_EQ(file_text(dir / name), text) << name;
  }
}

// The largest resident set, in kilobytes, of `program` run with `args` in `dir` (its output dropped).
long peak_kilobytes(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

// 4,000 persons and 20,000 SNPs with a .bed of its 3 leading bytes: the size is checked before the
// 320 MB of their genotypes are taken, so the run stays small.
TEST(GenoconvRun, BedSizeCheckedBeforeTheGenotypesAreHeld) {
  const fs::path dir = run_folder("bed_size_first");
  std::string fam_text;
  for (int p = 0; p < 4000; ++p) fam_text += "f p" + std::to_string(p) + " 0 0 1 -9\n";
  std::string bim_text;
  for (int s = 0; s < 20000; ++s) bim_text += "1 rs" + std::to_string(s) + " 0 " + std::to_string(s + 1) + " A G\n";
  write_text(dir / "s.fam", fam_text);
  write_text(dir / "s.bim", bim_text);
  write_text(dir / "s.bed", bed(true, {}));
  const auto run = run_program(dir, tool_binary("genoconv"), plink_args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "SNPS: 20000 persons: 4000\ns.bed holds 3 bytes where 20000 SNPs and 4000 persons in SNP-major "
                     "order need 20000003\n");
  EXPECT_LT(peak_kilobytes(dir, tool_binary("genoconv"), plink_args), 160 * 1024);
}

TEST(GenoconvRun, GlfMatchesNumpyReference) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/tools/genoconv/";
  const fs::path dir = run_folder("glf");
  const auto run = run_program(dir, tool_binary("genoconv"), {"1", data + "glf.info", data + "glf.data"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_text(dir / "out.genotype.info"), file_text(data + "glf_expected.info"));
  EXPECT_EQ(file_text(dir / "out.genotype.data"), file_text(data + "glf_expected.data"));
}

// ---------------------------------------------------------------------------------------------
// PLINK peers: every data triple against the A1 counts of plink1.9 --recode A.

std::vector<std::vector<std::string>> table_lines(const fs::path& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    lines.emplace_back(std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>());
  }
  return lines;
}

// Compares the two tables of `dir` with the .bim and the .raw of the PLINK set `prefix`: each data
// line with the line the A1 counts of the .raw give (2: 0 e e, 1: e 0 e, 0: e e 0, NA: t t t).
void expect_recode_a(const fs::path& dir, const fs::path& prefix) {
  const auto bim_lines = table_lines(prefix.string() + ".bim");
  const auto raw = table_lines(prefix.string() + ".raw");
  const std::size_t snps = bim_lines.size();
  const std::size_t persons = raw.size() - 1;
  const std::string triple[4] = {cells(3), cells(2), cells(1), cells(0)};  // by A1 count 0, 1, 2, NA
  std::string info = "chr\tid\tgenpos\tphypos\ta1\ta2\n";
  std::string data = std::to_string(persons) + "\t" + std::to_string(snps) + "\n";
  for (std::size_t s = 0; s < snps; ++s) {
    const auto& b = bim_lines[s];
    info += b[0] + "\t" + b[1] + "\t" + b[2] + "\t" + b[3] + "\t" + b[4] + "\t" + b[5] + "\n";
    // The .raw column names the counted allele: it must be the .bim's allele 1.
    EXPECT_EQ(raw[0][6 + s], b[1] + "_" + b[4]);
    for (std::size_t p = 0; p < persons; ++p) {
      const std::string& count = raw[p + 1][6 + s];
      if (p > 0) data += '\t';
      data += triple[count == "NA" ? 3 : count[0] - '0'];
    }
    data += "\n";
  }
  EXPECT_EQ(file_text(dir / "out.genotype.info"), info);
  const std::string written = file_text(dir / "out.genotype.data");
  EXPECT_TRUE(written == data) << "first difference at byte "
                               << std::mismatch(written.begin(), written.end(), data.begin(), data.end()).first -
                                      written.begin();
}

void run_checked(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  const auto run = run_program(dir, program, args);
  ASSERT_EQ(run.status, 0) << program << " failed (scripts/install_deps.sh installs the peers):\n" << run.err;
}

// Makes the PLINK set `prefix` with `make` in a folder, converts it in both .bed orders and checks
// both tables against --recode A.
void check_against_plink(const std::vector<std::string>& make) {
  const fs::path dir = run_folder("plink");
  run_checked(dir, "plink1.9", make);
  run_checked(dir, "plink1.9", {"--bfile", "d", "--keep-allele-order", "--recode", "A", "--out", "d"});
  run_checked(dir, tool_binary("genoconv"), {"0", "d.fam", "d.bim", "d.bed"});
  expect_recode_a(dir, dir / "d");

  const fs::path person_major = run_folder("person_major");
  run_checked(dir, "/usr/bin/python3",
              {std::string(PARLIX_PEERS) + "/bed_to_person_major.py", "d", (person_major / "d.bed").string()});
  for (const char* file : {"d.fam", "d.bim"}) fs::copy_file(dir / file, person_major / file);
  const auto run = run_program(person_major, tool_binary("genoconv"), {"0", "d.fam", "d.bim", "d.bed"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("SNP_MAJOR_MODE:\t0\n"), std::string::npos);
  EXPECT_EQ(file_text(person_major / "out.genotype.info"), file_text(dir / "out.genotype.info"));
  EXPECT_EQ(file_text(person_major / "out.genotype.data"), file_text(dir / "out.genotype.data"));
}

// A .fam that starts with plink2's header line: plink1.9 --recode A reads the same 3 persons as
// genoconv from the same files, and plink2 rewrites the set with those 3 persons and the same .bed.
TEST(GenoconvPlinkPeer, FamHeaderLine) {
  const fs::path dir = run_folder("header");
  run_checked(dir, "plink1.9", {"--dummy", "3", "40", "0.1", "acgt", "--seed", "7", "--make-bed", "--out", "d"});
  write_text(dir / "d.fam", "#FID IID PAT MAT SEX PHENOTYPE\n" + file_text(dir / "d.fam"));
  run_checked(dir, "plink1.9", {"--bfile", "d", "--keep-allele-order", "--recode", "A", "--out", "d"});
  run_checked(dir, tool_binary("genoconv"), {"0", "d.fam", "d.bim", "d.bed"});
  expect_recode_a(dir, dir / "d");
  run_checked(dir, "plink2", {"--bfile", "d", "--make-bed", "--out", "p2"});
  EXPECT_EQ(table_lines(dir / "p2.fam").size(), 3u);
  EXPECT_EQ(file_text(dir / "p2.bed"), file_text(dir / "d.bed"));
}

// A .bim with a header line, one of 5 fields (no genetic position), one of 7 and one whose
// chromosomes are named chr1: plink1.9 --recode A reads each as the plain .bim and plink2 rewrites it
// as the plain one, and genoconv writes the plain set's tables from each.
TEST(GenoconvPlinkPeer, BimLayoutsThePeersRead) {
  const fs::path dir = run_folder("bim_layouts");
  run_checked(dir, "plink1.9", {"--dummy", "5", "30", "0.1", "acgt", "--seed", "3", "--make-bed", "--out", "d"});
  run_checked(dir, "plink1.9", {"--bfile", "d", "--keep-allele-order", "--recode", "A", "--out", "d"});
  run_checked(dir, tool_binary("genoconv"), {"0", "d.fam", "d.bim", "d.bed"});
  const auto plain = table_lines(dir / "d.bim");
  std::map<std::string, std::string> variants;
  for (const auto& f : plain) {
    variants["header"] += f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t" + f[5] + "\n";
    variants["five"] += f[0] + " " + f[1] + " " + f[3] + " " + f[4] + " " + f[5] + "\n";
    variants["seven"] += f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5] + " x\n";
    variants["chr"] += "chr" + f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5] + "\n";
  }
  variants["header"] = "#CHROM\tID\tCM\tPOS\tALT\tREF\n" + variants["header"];
  for (const auto& [name, text] : variants) {
    SCOPED_TRACE(name);
    const fs::path v = run_folder("bim_" + name);
    for (const char* file : {"d.fam", "d.bed"}) fs::copy_file(dir / file, v / file);
    write_text(v / "d.bim", text);
    run_checked(v, "plink1.9", {"--bfile", "d", "--keep-allele-order", "--recode", "A", "--out", "d"});
    EXPECT_EQ(file_text(v / "d.raw"), file_text(dir / "d.raw"));
    run_checked(v, "plink2", {"--bfile", "d", "--make-bed", "--out", "p2"});
    EXPECT_EQ(table_lines(v / "p2.bim"), plain);
    run_checked(v, tool_binary("genoconv"), {"0", "d.fam", "d.bim", "d.bed"});
    EXPECT_EQ(file_text(v / "out.genotype.info"), file_text(dir / "out.genotype.info"));
    EXPECT_EQ(file_text(v / "out.genotype.data"), file_text(dir / "out.genotype.data"));
  }
}

// Every spelling of the chromosomes that plink1.9 --output-chr writes (26, M, MT, 0M with its 01,
// 0X, 0Y and 0M, and the chr-prefixed ones): genoconv writes the tables of the study written with
// numbers, whose chromosome column is that of plink1.9's .bim.
TEST(GenoconvPlinkPeer, ChromosomeSpellingsOfThePeers) {
  const fs::path dir = run_folder("spellings");
  run_checked(dir, "plink1.9", {"--dummy", "6", "10", "0.1", "acgt", "--seed", "3", "--make-bed", "--out", "d"});
  // Chromosomes 1, 9, 22, 23 (X), 24 (Y), 25 (XY) and 26 (MT).
  const char* numbers[] = {"1", "9", "22", "23", "24", "25", "26", "23", "1", "26"};
  std::string bim;
  int line = 0;
  for (auto f : table_lines(dir / "d.bim")) {
    f[0] = numbers[line++];
    bim += f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t" + f[5] + "\n";
  }
  write_text(dir / "d.bim", bim);
  run_checked(dir, "plink1.9", {"--bfile", "d", "--output-chr", "26", "--make-bed", "--out", "n"});
  run_checked(dir, tool_binary("genoconv"), {"0", "n.fam", "n.bim", "n.bed"});
  const std::string info = file_text(dir / "out.genotype.info");
  const std::string data = file_text(dir / "out.genotype.data");
  std::vector<std::string> chromosomes;
  for (const auto& f : table_lines(dir / "out.genotype.info")) chromosomes.push_back(f[0]);
  // plink1.9 writes the SNPs in the order of their chromosomes.
  EXPECT_EQ(chromosomes, (std::vector<std::string>{"chr", "1", "1", "9", "22", "23", "23", "24", "25", "26", "26"}));
  for (const char* spelling : {"M", "MT", "0M", "chr26", "chrM", "chrMT"}) {
    SCOPED_TRACE(spelling);
    const fs::path v = run_folder(std::string("spelling_") + spelling);
    run_checked(dir, "plink1.9", {"--bfile", "d", "--output-chr", spelling, "--make-bed", "--out", (v / "s").string()});
    if (std::string(spelling) == "0M") EXPECT_NE(file_text(v / "s.bim").find("0X\t"), std::string::npos);
    run_checked(v, tool_binary("genoconv"), {"0", "s.fam", "s.bim", "s.bed"});
    EXPECT_EQ(file_text(v / "out.genotype.info"), info);
    EXPECT_EQ(file_text(v / "out.genotype.data"), data);
  }
}

TEST(GenoconvPlinkPeer, DummySet) {
  check_against_plink({"--dummy", "200", "5000", "0.02", "acgt", "--seed", "69", "--make-bed", "--out", "d"});
}

TEST(GenoconvPlinkPeer, SimulatedSet) {
  const fs::path sim = run_folder("simulation") / "sim.txt";
  write_text(sim, "300 null 0.02 0.98 1.0 1.0\n10 disease 0.1 0.4 2.0 mult\n");
  check_against_plink({"--simulate", sim.string(), "acgt", "--simulate-ncases", "60", "--simulate-ncontrols", "63",
                       "--simulate-missing", "0.03", "--seed", "69", "--make-bed", "--out", "d"});
}

}  // namespace
}  // namespace parlix::genoconv
