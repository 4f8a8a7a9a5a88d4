/*
 * Checks that definition files written in the comma and the column variant carry the same study as
 * the file they came from. Reader and writers communicate through the global records sd and cfg: a
 * read fills them, a write prints what they hold at that moment, and a second read has to restore
 * them. The tests compare either the records after such a cycle or the exact text written. A
 * written file must be closed before it is read, and the old records copied before they are reset.
 */
#include "host/input_data/definition_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"
#include "host/core/fortran_format.h"
#include "host/input_data/locus_definition.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::data_path;
using parlix::testing_support::slurp;

namespace {

// The shapes are compared before the elements because the loop walks both storages with a's
// element count. A failed ASSERT leaves only this helper, so the caller goes on to its next field.
// Lower bounds are not compared, only extents and the values in storage order.
template <typename T, int R>
void expect_same(const FArray<T, R>& a, const FArray<T, R>& b, const std::string& what) {
  ASSERT_EQ(a.allocated(), b.allocated()) << what;
  ASSERT_EQ(a.size(), b.size()) << what;
  for (int d = 1; d <= R; ++d) ASSERT_EQ(a.size(d), b.size(d)) << what;
  for (int64_t k = 0; k < a.size(); ++k) EXPECT_TRUE(a.data()[k] == b.data()[k]) << what << " element " << k;
}

// Frequencies, counts and positions are compared without tolerance, so a digit lost in writing
// shows up as a failure. The locus name labels each message.
void expect_same(const locus_type& a, const locus_type& b) {
  const std::string w = a.name.str();
  EXPECT_TRUE(a.short_name == b.short_name) << w;
  EXPECT_TRUE(a.name == b.name) << w;
  EXPECT_TRUE(a.chromosome == b.chromosome) << w;
  EXPECT_TRUE(a.chromosome_type == b.chromosome_type) << w;
  EXPECT_EQ(a.alleles, b.alleles) << w;
  EXPECT_EQ(a.phenotypes, b.phenotypes) << w;
  EXPECT_EQ(a.declared_phenotypes, b.declared_phenotypes) << w;
  EXPECT_EQ(a.pen_matrix_index, b.pen_matrix_index) << w;
  EXPECT_EQ(a.penetrance_source, b.penetrance_source) << w;
  EXPECT_EQ(a.lumped_alleles, b.lumped_alleles) << w;
  EXPECT_EQ(a.position, b.position) << w;
  EXPECT_EQ(a.codominant, b.codominant) << w;
  EXPECT_EQ(a.suppressed, b.suppressed) << w;
  EXPECT_EQ(a.snp, b.snp) << w;
  EXPECT_TRUE(a.snp_group_name == b.snp_group_name) << w;
  expect_same(a.allele_name, b.allele_name, w + " allele_name");
  expect_same(a.frequency_text, b.frequency_text, w + " frequency_text");
  expect_same(a.phenotype_name, b.phenotype_name, w + " phenotype_name");
  expect_same(a.lumped_allele, b.lumped_allele, w + " lumped_allele");
  expect_same(a.first_genotype, b.first_genotype, w + " first_genotype");
  expect_same(a.last_genotype, b.last_genotype, w + " last_genotype");
  expect_same(a.genotype_allele, b.genotype_allele, w + " genotype_allele");
  expect_same(a.common_allele, b.common_allele, w + " common_allele");
  expect_same(a.frequency_unknown, b.frequency_unknown, w + " frequency_unknown");
  expect_same(a.frequency, b.frequency, w + " frequency");
  expect_same(a.prior_count, b.prior_count, w + " prior_count");
}

// The bounds are compared both as text and as numbers, again without tolerance.
void expect_same(const variable_type& a, const variable_type& b) {
  const std::string w = a.name.str();
  EXPECT_TRUE(a.short_name == b.short_name) << w;
  EXPECT_TRUE(a.name == b.name) << w;
  EXPECT_TRUE(a.lower_bound_text == b.lower_bound_text) << w;
  EXPECT_TRUE(a.upper_bound_text == b.upper_bound_text) << w;
  EXPECT_TRUE(a.transform == b.transform) << w;
  EXPECT_EQ(a.bounds_given, b.bounds_given) << w;
  EXPECT_EQ(a.suppressed, b.suppressed) << w;
  EXPECT_EQ(a.lower_bound, b.lower_bound) << w;
  EXPECT_EQ(a.upper_bound, b.upper_bound) << w;
}

class DefinitionWriter : public testing_support::DefinitionTest {
 protected:
  // The error code starts at -1, so a reader that returned without setting it would not pass for
  // the 0 that callers expect.
  int32_t read(const std::string& file) {
    cfg.locus_file = file;
    int32_t error = -1;
    input_data::read_locus_definition_file(error);
    return error;
  }

  // Writes the current definition with both writers and returns the file's path.
  std::string write(int32_t csv, const std::string& name) {
    const std::string path = scratch_path(name);
    // A fatal ASSERT cannot be used here, since GoogleTest allows it only in functions returning
    // void.
    EXPECT_EQ(io::open(new_def_unit, path, io::Status::Replace), 0);
    // Both writers append to the same open unit, so their order is the order of the file: loci
    // first, then factors and variables. The count 0 with an empty name array adds no new
    // variables.
    input_data::write_old_loci_to_new_def_file(csv, 0, 0);
    FArray<locus_type, 1> reserved(1);
    input_data::write_factors_vars_superloci(csv, 0, 0, reserved, 0, FArray<FixedText<16>, 1>(0));
    io::close(new_def_unit);
    return path;
  }

  // Reads `original`, writes it in both variants, reads each back and compares every record.
  void round_trip(const std::string& original) {
    ASSERT_EQ(read(original), 0) << output();
    // Copies are needed because each pass resets sd and reads into it again. Both passes are
    // compared with these first records, but the column pass writes from the records that the
    // comma pass read back.
    const SharedData first = sd;
    const Constants counts = cfg;
    for (int32_t csv : {1, 0}) {
      // The flag has to match the variant of the file when it is read back: 1 for commas, 0 for
      // columns.
      cfg.list_directed_read(1) = csv;
      const std::string written = write(csv, csv ? "new_csv.def" : "new_col.def");
      reset_shared_data();
      // Zeroed so that matching counts below come from the new read and are not left over from the
      // previous one.
      cfg.loci = cfg.phenotypes = cfg.variables = 0;
      ASSERT_EQ(read(written), 0) << slurp(written) << output();
      EXPECT_EQ(cfg.loci, counts.loci);
      EXPECT_EQ(cfg.phenotypes, counts.phenotypes);
      EXPECT_EQ(cfg.variables, counts.variables);
      EXPECT_EQ(cfg.populations, counts.populations);
      for (int32_t i = 1; i <= cfg.phenotypes; ++i) expect_same(first.locus(i), sd.locus(i));
      for (int32_t i = 1; i <= cfg.variables; ++i) expect_same(first.variable(i), sd.variable(i));
      // Stops before the column pass, which would otherwise start from records already known to
      // differ, and shows the written file for diagnosis.
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "written with csv = " << csv << ":\n" << slurp(written);
        return;
      }
    }
  }
};

TEST_F(DefinitionWriter, StudyReadsBackIntoTheSameRecords) { round_trip(data_path("definition/study.def")); }

TEST_F(DefinitionWriter, PopulationsPositionsTypesAndExactBoundsReadBack) {
  // Set before the first read and left alone by the resets in round_trip, so it holds for the
  // later reads too. ETHNIC has the two levels EUR and AFR, and the allele lines of M1 and M2
  // carry one frequency for each; the dot in M2 covers a frequency that is not given.
  cfg.population_factor = "ETHNIC";
  round_trip(write_file("pops.def",
                        "M1, 3, 2, 0, POS=500\n"
                        "A, 0.4, 0.7\n"
                        "B, 0.6, 0.3\n"
                        "M2, 3, 2, 0\n"
                        "A, 0.2, .\n"
                        "B, 0.8, 0.5\n"
                        "M3, 23, 2, 0, TYPE=A\n"  // a label the rule reads as X, declared autosomal
                        "A\n"
                        "B\n"
                        "M4, , 1, 0\n"  // no chromosome
                        "A, 1\n"
                        "[FACTORS]\n"
                        "ETHNIC, 2\nEUR\nAFR\n"
                        "[VARIABLES]\n"
                        "TG, 0.123456, 1e6\n"  // 0.123456 shows as 0.12346 but is written in full
                        "HDL, ., 3.5, SUPPRESSED\n"));
}

TEST_F(DefinitionWriter, LayoutOfBothVariants) {
  // The unordered genotype A/O comes back as the two ordered ones A|O and O|A, so A_PHEN is
  // declared with 2 genotypes here but written with 3. BMI has no bounds and is written with two
  // dots.
  ASSERT_EQ(read(write_file("small.def",
                            "ABO 9 3 1 GROUP=G1\nA 0.3\nB 0.1\nO 0.6\nA_PHEN 2\nA/A\nA/O\n"
                            "[FACTORS]\nSEX 2\nM\nF\n[VARIABLES]\nAGE 0 120\nBMI\n")),
            0);
  EXPECT_EQ(slurp(write(1, "csv.def")),
            "ABO             ,9       ,   3,   1 GROUP=G1\n"
            "A       ,0.3             \n"
            "B       ,0.1             \n"
            "O       ,0.6             \n"
            "A_PHEN    ,     3\n"
            "A|A\nA|O\nO|A\n"
            "[FACTORS]\n"
            "SEX             ,   2\nM\nF\n"
            "[VARIABLES]\n"
            "AGE             ,0.00000,120.000\n"
            "BMI             ,.,.\n");
  // Written from the same records as the comma file, with no read in between. Here the frequency
  // texts lose the trailing blanks that the comma variant keeps.
  EXPECT_EQ(slurp(write(0, "col.def")),
            "ABO      9           3    1 GROUP=G1\n"
            "A        0.3\nB        0.1\nO        0.6\n"
            "A_PHEN          3\n"
            "A|A\nA|O\nO|A\n"
            "[FACTORS]\n"
            "SEX         2\nM\nF\n"
            "[VARIABLES]\n"
            "AGE              0.00000 120.000\n"
            "BMI              . .\n");
}

TEST_F(DefinitionWriter, NewVariablesFollowTheOldOnes) {
  ASSERT_EQ(read(write_file("v.def", "M 1 1 0\nA\n[VARIABLES]\nAGE 0 120\n")), 0);
  const std::string path = scratch_path("new.def");
  ASSERT_EQ(io::open(new_def_unit, path, io::Status::Replace), 0);
  input_data::write_old_loci_to_new_def_file(1);
  FArray<FixedText<16>, 1> names(2);
  names(1) = "PC1";
  names(2) = "POP:EUR";
  // The count 2 goes with the two names. They follow AGE, so PC1 becomes variable 2 and POP:EUR
  // variable 3, both without bounds.
  input_data::write_factors_vars_superloci(1, 1, 0, FArray<locus_type, 1>(1), 2, names);
  io::close(new_def_unit);
  reset_shared_data();
  ASSERT_EQ(read(path), 0) << slurp(path);
  ASSERT_EQ(cfg.variables, 3);
  EXPECT_TRUE(sd.variable(3).name == "POP:EUR");
  EXPECT_EQ(sd.variable(3).bounds_given, 0);
}

// Superlocus records as the superlocus option writes them in column mode (real frequencies,
// a blank chromosome, compound allele names) read like any locus.
TEST_F(DefinitionWriter, SuperlocusRecordsInColumnModeRead) {
  const std::string path = scratch_path("superlocus.def");
  ASSERT_EQ(io::open(new_def_unit, path, io::Status::Replace), 0);
  fmt::write(new_def_unit, cfg.def_format_1_output.str(),
             {std::string_view("SL001   "), std::string_view("        "), int64_t{4}, int64_t{1}});
  // The order of these lines numbers the alleles: 1+1 is 1, 2+1 is 2, 1+2 is 3 and 2+2 is 4. The
  // checks at the end rely on it.
  for (const char* name : {"1+1", "2+1", "1+2", "2+2"})
    fmt::write(new_def_unit, cfg.def_format_2_output.str(), {std::string_view(name), 0.25});
  // The 2 announces the two genotype lines that follow; it must change if lines are added or
  // removed.
  fmt::write(new_def_unit, cfg.def_format_3_output.str(), {std::string_view("1122      "), int64_t{2}});
  fmt::write(new_def_unit, "(A)", {std::string_view("1+1|2+2")});
  fmt::write(new_def_unit, "(A)", {std::string_view("2+1|1+2")});
  io::close(new_def_unit);
  // The file was written in columns, so the reader must be switched to that mode first.
  cfg.list_directed_read(1) = 0;
  ASSERT_EQ(read(path), 0) << slurp(path) << output();
  const locus_type& l = sd.locus(1);
  EXPECT_TRUE(l.name == "SL001" && l.chromosome.is_blank());
  EXPECT_EQ(l.alleles, 4);
  EXPECT_TRUE(l.allele_name(3) == "1+2");
  EXPECT_DOUBLE_EQ(l.frequency(4, 1), 0.25);
  // The first index is the side of the genotype, the second its number. Genotype 2 is 2+1|1+2,
  // hence alleles 2 and 3.
  EXPECT_EQ(l.genotype_allele(1, 2), 2);
  EXPECT_EQ(l.genotype_allele(2, 2), 3);
}

}  // namespace
