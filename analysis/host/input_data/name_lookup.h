// Finding loci, factors, variables and SNPs by the names the control file gives, and the
// message for a name that the files do not define.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::input_data {

// A sorted index of a list of 16-character names (a SNP set may hold millions): find() gives
// the position of the first entry equal to the name, in list order, or 0.
class NameIndex {
 public:
  template <typename Record, typename Field>
  void build(const FArray<Record, 1>& records, Field field) {
    const int64_t n = records.allocated() ? records.size() : 0;
    names_.allocate(n);
    for (int64_t k = 1; k <= n; ++k) names_(k) = records(k).*field;
    build_key();
  }
  int32_t find(std::string_view name) const;
  // How many entries repeat an earlier name, and in `first` the lowest such name in sorted order
  // (blank when none).
  int32_t repeats(FixedText<16>& first) const;

 private:
  void build_key();
  FArray<FixedText<16>, 1> names_;
  FArray<int32_t, 1> key_;
};

// A locus (1..loci) or factor (loci+1..phenotypes) whose `name` is the given one, or 0.
int32_t find_locus_or_factor(std::string_view name, int32_t first, int32_t last);

// A variable 1..variables whose `name` is the given one, or 0.
int32_t find_variable(std::string_view name);

// " *** ERROR *** THE <kind> NAMED <name>" / " IS NOT DEFINED IN THE <where> FILE." (without the
// termination line: callers list every unknown name first).
void report_unknown_name(std::string_view kind, std::string_view name, std::string_view where);

}  // namespace parlix::input_data
