// The pedigree likelihood of a genetic model of the user's own (option 30): the likelihood of every
// pedigree at the model loci by peeling, with the penetrances, priors and transmission
// probabilities that the user's hooks (engines/user_hooks.cpp) supply and the built-in model
// elsewhere, maximised over the parameters that the hooks declare, or evaluated when they declare
// none. docs/user-hooks.md describes the analysis, the hooks' part in it and its report.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::user_likelihood_option {

// Needs genotype_set filled for every person at the model loci (genotype elimination) and the
// allele frequencies of the model loci. Builds the peeling lists; the pedigrees not "SKIPPED" by
// their cost become "PEELING_ENGINE". user_set_dimensions declares the number n of parameters;
// the parameters par(1..n), lent to the hooks (user_model_parameters.h), start at 0 and, with
// n > 0, user_initial may set the starting values there and the fit (optimize::peeling_search)
// maximises the log-likelihood over them. Stores every
// pedigree's copy-weighted log-likelihood in its pedigree_summary, writes the table of pedigree
// log-likelihoods with their total to the summary file, then hands the fit to user_output (unit
// of the summary file); when that leaves done at 0 and n > 0, the table of estimates and standard
// errors follows. The standard errors come from the inverse of the search's observed information
// on the directions its differences resolve (optimize::difference_covariance); a parameter that
// changes along a direction they cannot tell from flat reads NOT ESTIMABLE in the table, and the
// output file names it (optimize::warn_inseparable). Sets finished_program. A pedigree whose likelihood is zero under the model, a
// run without model loci or an n outside 0..most_user_parameters (support/user_dimensions.h) is an
// error that stops the run.
void user_model_likelihood(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::user_likelihood_option
