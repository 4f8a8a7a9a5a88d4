#!/usr/bin/env bash
# Makes the PLINK peer references of the option-24 marginal tests (run once; the outputs are
# checked in under tests/data/option24_peer/, so the tests need neither PLINK nor R):
#
#     tests/peers/option24_plink.sh
#
# Needs plink1.9 (Debian package plink1.9), R (r-base-core) and /usr/bin/python3.
#
# Two simulated studies of 2,000 persons and 1,000 SNPs with 2% of the genotypes blanked:
#   qt  plink1.9 --simulate-qt (990 null SNPs, 10 causal), the trait Y;
#   cc  plink1.9 --simulate with 1,000 cases and 1,000 controls, the trait CASE (1 case, 0 control).
# Each is converted with tools/plink_to_parlix.py, the .fam phenotype becoming the trait.
# References, one line per SNP (reference.tsv of each study):
#   qt  BETA, SE and P of `plink1.9 --linear` additive, dominant and recessive (--keep-allele-order,
#       so A1 is the SNP definition's allele 1), the A1A1/A1A2/A2A2 counts of --hardy and the
#       missing count of --missing;
#   cc  BETA and SE of `plink1.9 --logistic beta`, the score (Rao) and likelihood-ratio p-values of
#       R's anova on glm(CASE ~ x, binomial), additive coding, the --hardy counts among the
#       controls (--filter-controls) and the missing count.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out="$repo/tests/data/option24_peer"
work=$(mktemp -d "${TMPDIR:-/tmp}/option24_peer.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

printf '990 null 0.05 0.95 0 0\n10 causal 0.05 0.95 0.05 0\n' > qt.sim
plink1.9 --simulate-qt qt.sim --simulate-n 2000 --simulate-missing 0.02 --seed 2401 --make-bed --out qt >/dev/null
printf '990 null 0.05 0.95 1 1\n10 causal 0.05 0.95 1.4 mult\n' > cc.sim
plink1.9 --simulate cc.sim --simulate-ncases 1000 --simulate-ncontrols 1000 --simulate-missing 0.02 \
  --seed 2402 --make-bed --out cc >/dev/null

common=(--keep-allele-order --allow-no-sex --ci 0.95)
for modifier in "" dominant recessive; do
  plink1.9 --bfile qt "${common[@]}" --linear $modifier --out "qt_${modifier:-additive}" >/dev/null
done
plink1.9 --bfile qt --keep-allele-order --hardy --out qt >/dev/null
plink1.9 --bfile qt --missing --out qt >/dev/null
plink1.9 --bfile cc "${common[@]}" --logistic beta --out cc >/dev/null
plink1.9 --bfile cc --keep-allele-order --hardy --filter-controls --out cc >/dev/null
plink1.9 --bfile cc --missing --out cc >/dev/null
plink1.9 --bfile cc --keep-allele-order --recode A --out cc >/dev/null

Rscript - <<'REOF'
raw <- read.table("cc.raw", header = TRUE)
y <- raw$PHENOTYPE - 1
snps <- colnames(raw)[7:ncol(raw)]
rows <- sapply(snps, function(s) {
  x <- raw[[s]]
  keep <- !is.na(x)
  d <- data.frame(y = y[keep], x = x[keep])
  null <- glm(y ~ 1, binomial, data = d)
  full <- glm(y ~ x, binomial, data = d)
  c(anova(null, full, test = "Rao")[2, "Pr(>Chi)"], anova(null, full, test = "LRT")[2, "Pr(>Chi)"])
})
write.table(data.frame(snp = sub("_[^_]*$", "", snps), rao = sprintf("%.17g", rows[1, ]),
                       lrt = sprintf("%.17g", rows[2, ])),
            "cc_anova.tsv", quote = FALSE, row.names = FALSE, sep = "\t")
REOF

/usr/bin/python3 - "$out" <<'PYEOF'
import sys

out = sys.argv[1]


def table(path, test=None):
    rows = {}
    with open(path) as f:
        head = f.readline().split()
        for line in f:
            r = dict(zip(head, line.split()))
            if test is None or r["TEST"] == test:
                rows[r["SNP"]] = r
    return rows


def snps(prefix):
    return [line.split()[1] for line in open(prefix + ".bim")]


hwe_qt, miss_qt = table("qt.hwe"), table("qt.lmiss")
fits = {m: table("qt_%s.assoc.linear" % m, t) for m, t in
        (("additive", "ADD"), ("dominant", "DOM"), ("recessive", "REC"))}
with open(out + "/qt_reference.tsv", "w") as f:
    f.write("snp\tbeta_add\tse_add\tp_add\tbeta_dom\tse_dom\tp_dom\tbeta_rec\tse_rec\tp_rec\tgeno\tn_miss\n")
    for s in snps("qt"):
        cells = [s]
        for m in ("additive", "dominant", "recessive"):
            cells += [fits[m][s]["BETA"], fits[m][s]["SE"], fits[m][s]["P"]]
        cells += [hwe_qt[s]["GENO"], miss_qt[s]["N_MISS"]]
        f.write("\t".join(cells) + "\n")

logistic, hwe_cc, miss_cc = table("cc.assoc.logistic", "ADD"), table("cc.hwe"), table("cc.lmiss")
anova = {}
with open("cc_anova.tsv") as f:
    f.readline()
    for line in f:
        s, rao, lrt = line.split()
        anova[s] = (rao, lrt)
with open(out + "/cc_reference.tsv", "w") as f:
    f.write("snp\tbeta\tse\tp_rao\tp_lrt\tgeno_controls\tn_miss\n")
    for s in snps("cc"):
        f.write("\t".join([s, logistic[s]["BETA"], logistic[s]["SE"], anova[s][0], anova[s][1],
                           hwe_cc[s]["GENO"], miss_cc[s]["N_MISS"]]) + "\n")
PYEOF

# The studies as this program reads them.
for study in qt cc; do
  # The trait after the person fields: Y as simulated, CASE 1 for a case and 0 for a control.
  /usr/bin/python3 "$repo/tools/plink_to_parlix.py" "$study" "$out/$study" --overwrite \
    --trait-name "$([ "$study" = qt ] && echo Y || echo CASE)"
  cp "$study.bed" "$out/$study.bed"
done
printf '! The simulated PLINK study: one quantitative trait.\n[VARIABLES]\nY\n' > "$out/qt.def"
printf '! The simulated PLINK case-control study: CASE is 1 for a case, 0 for a control.\n[VARIABLES]\nCASE, 0, 1\n' \
  > "$out/cc.def"
echo "references written to $out"
