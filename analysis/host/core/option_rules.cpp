/*
 * Keeps a view of the installed table and searches it by option number at each call, so a changed
 * cfg.option takes effect at once.
 */
#include "host/core/option_rules.h"

#include "host/core/constants.h"

namespace parlix::option_rules {
namespace {

std::span<const OptionRules> installed;

}  // namespace

void install(std::span<const OptionRules> table) { installed = table; }

const OptionRules* find(int32_t option) {
  for (const OptionRules& r : installed)
    if (r.option == option) return &r;
  return nullptr;
}

const OptionRules& current() {
  // Its defaults, false flags and null conditions, stand for no rules.
  static const OptionRules none;
  const OptionRules* r = find(cfg.option);
  return r != nullptr ? *r : none;
}

bool free_recombination() { return cfg.free_recombination == 1 || holds(current().unlinked_model_loci, cfg); }

}  // namespace parlix::option_rules
