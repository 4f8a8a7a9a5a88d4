/*
 * Completes locus records from the genotype texts found in the pedigree, changing sd and cfg in
 * place. get_alleles_from_phenotypes derives the alleles of loci that have none, then brings the
 * persons' texts into the form convert_genotype produces and rebuilds the column summary if a text
 * changed. expand_phenotype_list reads those summaries and alleles, so it has to run second. It
 * turns each text with exactly one missing allele into a phenotype whose range of genotype_allele
 * columns lists the genotypes the text may stand for.
 */
#include "input/locus_completion.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "input/genotype_decoding.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/pedigree/phenotype_summary.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

namespace {

void report_unrecognizable_genotype(const FixedText<10>& text, const locus_type& locus) {
  msg::write(msg::Route::Standard,
             {msg::cat(" *** ERROR *** THE UNRECOGNIZABLE GENOTYPE ", text.trim()),
              msg::cat(" APPEARS AT LOCUS ", locus.short_name.trim(), " IN THE PEDIGREE FILE.")});
  const FixedText<1>& s1 = cfg.allele_separator(1);
  const FixedText<1>& s2 = cfg.allele_separator(2);
  const std::string separators = s1 == s2
                                     ? msg::cat(" THE CURRENT ALLELE SEPARATOR IS ", s1.trim())
                                     : msg::cat(" THE CURRENT ALLELE SEPARATORS ARE ", s1.trim(), " AND ", s2.trim());
  msg::write(msg::Route::Standard,
             {separators, msg::cat(" THE ORDERED ALLELE SEPARATOR IS ", cfg.ordered_allele_separator.trim())});
}

// Collects the allele names written in the genotype texts of locus column i: the text before
// the separator (its first 8 characters) and the 8 characters after it, when not blank. Returns
// false, after reporting, when a text breaks the separator rule.
bool collect_allele_names(int32_t i, std::vector<FixedText<8>>& names) {
  const phenotype_summary_type& summary = sd.phenotype_summary(i);
  names.clear();
  names.reserve(2 * static_cast<std::size_t>(summary.distinct_values));
  for (int32_t b = 1; b <= summary.distinct_values; ++b) {
    if (summary.value(b).is_blank()) continue;
    const FixedText<17> text = summary.value(b);
    FixedText<1> separator;
    int32_t position = 0;
    int32_t error = 0;
    locate_separator(text.view(), separator, position, error);
    if (error != 0) {
      report_unrecognizable_genotype(summary.value(b), sd.locus(i));
      // One bad text abandons the whole column; the names gathered so far are dropped so that no
      // alleles are derived from a partial list.
      names.clear();
      return false;
    }
    // The position is 1-based, so used as a 0-based offset it already points just past the
    // separator. For "12/7", with "/" as the separator, it is 3: left is "12" and right is "7".
    const std::size_t p = static_cast<std::size_t>(position);
    const FixedText<8> left = text.view().substr(0, p - 1);
    const FixedText<8> right = text.view().substr(p);
    if (!left.is_blank()) names.push_back(left);
    if (!right.is_blank()) names.push_back(right);
  }
  return true;
}

// An array that exists but is too small is allocated again as well; one that is large enough is
// left as it is, contents included.
template <typename T>
void allocate_when_missing(FArray<T, 1>& a, int64_t n) {
  if (!a.allocated() || a.size(1) < n) a.allocate(n);
}
template <typename T>
void allocate_when_missing(FArray<T, 2>& a, int64_t rows, int64_t columns) {
  if (!a.allocated() || a.size(1) < rows || a.size(2) < columns) a.allocate(rows, columns);
}

// Gives locus i the sorted distinct names as its alleles, or the dummy allele when there is none.
void set_derived_alleles(locus_type& locus, std::vector<FixedText<8>>& names) {
  std::span<FixedText<8>> list(names.data(), names.size());
  // After the sort and purge the first n entries are the distinct names, and only those are read
  // below. Texts 1/2 and 2/2 collect 1, 2, 2, 2 and leave 1, 2 with n = 2.
  tools::sort_strings(list);
  int32_t n = 0;
  tools::purge_strings(list, n);
  locus.alleles = n;
  locus.codominant = 1;

  const int32_t populations = cfg.populations;
  // The dummy allele needs a name slot even when n is 0, hence the max; the n + 1 rows below
  // likewise give it a frequency row.
  allocate_when_missing(locus.allele_name, std::max(n, 1));
  allocate_when_missing(locus.frequency_text, n + 1, populations);
  allocate_when_missing(locus.frequency, n + 1, populations);
  allocate_when_missing(locus.common_allele, populations);
  allocate_when_missing(locus.frequency_unknown, populations);

  if (n >= 1) {
    for (int32_t a = 1; a <= n; ++a) locus.allele_name(a) = names[static_cast<std::size_t>(a - 1)];
    locus.frequency_text.fill(FixedText<16>());
    locus.frequency_unknown.fill(true);
  } else {
    locus.allele_name(1) = "NA";
    for (int32_t p = 1; p <= populations; ++p) {
      locus.frequency(1, p) = 1.0;
      locus.frequency_text(1, p) = "1.0";
    }
    locus.frequency_unknown.fill(false);
    if (!locus.prior_count.allocated()) locus.prior_count.allocate(1, populations);
    locus.prior_count.fill(1.0);
  }
}

// Rewrites every person's genotype text at locus column i into the form convert_genotype gives
// it (texts naming a phenotype of the locus are left alone), then rebuilds the column's summary
// when a text changed. Each distinct text of the column is rewritten once.
void rewrite_genotype_texts(int32_t i) {
  const locus_type& locus = sd.locus(i);
  phenotype_text_table& texts = sd.phenotype_summary(i).texts;
  // The size is taken before the loop, so a text that code_of might add for a rewritten form is
  // not itself visited, and rewritten_code covers the codes the persons hold on entry.
  const int32_t n = texts.size();
  // Slot 0 keeps its initial 0, so a person whose code is 0 still has 0 after the remapping.
  std::vector<int32_t> rewritten_code(static_cast<std::size_t>(n) + 1);
  bool changed = false;
  for (int32_t c = 1; c <= n; ++c) {
    rewritten_code[static_cast<std::size_t>(c)] = c;
    const FixedText<10> text = texts(c);
    if (text.is_blank()) continue;
    bool phenotype_name = false;
    for (int32_t k = 1; k <= locus.phenotypes && !phenotype_name; ++k)
      phenotype_name = locus.phenotype_name(k) == text;
    if (phenotype_name) continue;
    // The wider copy has room for two 8-character allele names and a separator, 8 + 1 + 8 = 17.
    FixedText<17> copy = text;
    allele_pair alleles;
    FixedText<1> separator;
    int32_t unknown_allele = 0;
    int32_t separator_error = 0;
    convert_genotype(alleles, copy, separator, i, unknown_allele, separator_error);
    // A text that cannot be decoded keeps its own code and is not reported here.
    if (unknown_allele != 0 || separator_error != 0) continue;
    const FixedText<10> rewritten = copy;
    if (rewritten == text) continue;
    // Different spellings of one unordered genotype meet here: with "/" as allele_separator(1) and
    // alleles 1 and 2, "2/1" becomes "1/2" and takes the code of that text.
    rewritten_code[static_cast<std::size_t>(c)] = texts.code_of(rewritten);
    changed = true;
  }
  if (!changed) return;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    // Each person's code is mapped exactly once, from old to new. The summary still describes the
    // old codes at this point, so it must be rebuilt after this loop.
    int32_t& code = sd.person(p).phenotype_code(i);
    code = rewritten_code[static_cast<std::size_t>(code)];
  }
  summarise_phenotype_column(i);
}

// A distinct text of a locus column that decodes to a genotype with exactly one missing allele.
struct PartlyMissing {
  FixedText<10> name;  // the text as convert_genotype rewrote it
  allele_pair alleles;
  bool ordered = false;
};

std::vector<PartlyMissing> partly_missing_genotypes(int32_t i) {
  std::vector<PartlyMissing> found;
  const phenotype_summary_type& summary = sd.phenotype_summary(i);
  for (int32_t b = 1; b <= summary.distinct_values; ++b) {
    FixedText<17> copy = summary.value(b);
    PartlyMissing v;
    FixedText<1> separator;
    int32_t unknown_allele = 0;
    int32_t separator_error = 0;
    convert_genotype(v.alleles, copy, separator, i, unknown_allele, separator_error);
    // Blank texts drop out here too, since a text without a separator sets separator_error.
    if (unknown_allele != 0 || separator_error != 0) continue;
    if ((v.alleles(1) == 0) == (v.alleles(2) == 0)) continue;  // complete, or both missing
    v.name = copy;
    // The alleles alone do not show the order: an unordered text is sorted with the missing allele
    // first, so it can look the same as an ordered one whose first allele is missing.
    v.ordered = separator == cfg.ordered_allele_separator;
    found.push_back(v);
  }
  return found;
}

// A locus without a table counts as 0 columns, which lets grow_genotype_table create its first
// one.
int32_t genotype_columns(const locus_type& locus) {
  return locus.genotype_allele.allocated() ? static_cast<int32_t>(locus.genotype_allele.size(2)) : 0;
}

// Appends `extra` columns to genotype_allele, keeping the existing ones.
void grow_genotype_table(locus_type& locus, int32_t extra) {
  // Old columns keep their numbers, so the first_genotype and last_genotype of existing phenotypes
  // stay valid. The added columns must then be filled by the caller.
  const int32_t old_columns = genotype_columns(locus);
  FArray<int32_t, 2> grown(2, old_columns + extra);
  for (int32_t g = 1; g <= old_columns; ++g) {
    grown(1, g) = locus.genotype_allele(1, g);
    grown(2, g) = locus.genotype_allele(2, g);
  }
  locus.genotype_allele = std::move(grown);
}

}  // namespace

void get_alleles_from_phenotypes(int32_t& error) {
  error = 0;
  cfg.standard_snps = 0;
  std::vector<FixedText<8>> names;
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    locus_type& locus = sd.locus(i);
    if (locus.alleles >= 1) {
      if (locus.snp != 0) ++cfg.standard_snps;
      continue;
    }
    if (!collect_allele_names(i, names)) {
      error = 1;
      continue;
    }
    // The alleles must be in place before rewrite_genotype_texts runs, because convert_genotype
    // looks the names up in the locus.
    set_derived_alleles(locus, names);
    // A locus left with only the dummy allele has alleles = 0, so it is flagged and counted here
    // as well.
    if (locus.alleles < 3) {
      locus.snp = 1;
      ++cfg.standard_snps;
    } else {
      locus.snp = 0;
    }
    rewrite_genotype_texts(i);
  }
}

void expand_phenotype_list() {
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    locus_type& locus = sd.locus(i);
    const int32_t n = locus.alleles;
    const std::vector<PartlyMissing> found = partly_missing_genotypes(i);
    if (found.empty()) continue;

    int32_t new_genotypes = 0;
    // This total must match the number of append calls below, or the columns written would not fit
    // the grown table. With n = 3 an ordered text needs 3 columns and an unordered one 3 + 2 = 5.
    for (const PartlyMissing& v : found) new_genotypes += v.ordered ? n : 2 * n - 1;
    const int32_t old_phenotypes = locus.phenotypes;
    const int32_t old_columns = genotype_columns(locus);
    locus.phenotypes = old_phenotypes + static_cast<int32_t>(found.size());
    locus.phenotype_name.resize_keep(locus.phenotypes);
    locus.first_genotype.resize_keep(locus.phenotypes);
    locus.last_genotype.resize_keep(locus.phenotypes);
    grow_genotype_table(locus, new_genotypes);

    int32_t r = old_phenotypes;
    // s is the last column filled so far. With 6 old columns and an unordered text at n = 3, the
    // new phenotype gets first_genotype 7 and last_genotype 11.
    int32_t s = old_columns;
    auto append = [&locus, &s](int32_t a1, int32_t a2) {
      ++s;
      locus.genotype_allele(1, s) = a1;
      locus.genotype_allele(2, s) = a2;
    };
    for (const PartlyMissing& v : found) {
      ++r;
      locus.first_genotype(r) = s + 1;
      locus.phenotype_name(r) = v.name;
      const int32_t a1 = v.alleles(1);
      const int32_t a2 = v.alleles(2);
      if (v.ordered && a1 == 0) {
        for (int32_t k = 1; k <= n; ++k) append(k, a2);
      } else if (v.ordered) {
        for (int32_t k = 1; k <= n; ++k) append(a1, k);
      } else {
        // m is the known allele. For m = 2 and n = 3 the columns are (1,2), (2,2), (3,2), then
        // (2,1), (2,3); skipping k = m in the second loop keeps (2,2) from appearing twice.
        const int32_t m = a1 == 0 ? a2 : a1;
        for (int32_t k = 1; k <= n; ++k) append(k, m);
        for (int32_t k = 1; k <= n; ++k)
          if (k != m) append(m, k);
      }
      locus.last_genotype(r) = s;
    }

    // check_x_linked_male_genotypes cuts a male's range to its leading homozygotes, so they must
    // come first. The loops above do not ensure that: in the example for m = 2, (2,2) is the
    // second column.
    if (locus.chromosome_type == "X")
      for (int32_t j = 1; j <= locus.phenotypes; ++j) lead_with_homozygotes(j, i);
  }
}

}  // namespace parlix::data_readers
