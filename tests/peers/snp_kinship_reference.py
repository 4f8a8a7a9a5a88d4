#!/usr/bin/env python3
"""Reference global SNP kinships of every pair of members of each pedigree, straight from the
estimator's definition, for the tests of option 10 with binary SNP data.

    snp_kinship_reference.py PREFIX ESTIMATES SUMMARY

reads PREFIX.bed/.bim/.fam (PLINK SNP-major; parents in the .fam; pedigrees contiguous and every
person after its parents; all SNPs autosomal) and writes
  ESTIMATES  one line per pair, members i in order and j up to i: "FID IID_I IID_J NUM DEN PHI"
             with the sums and the estimate to 17 significant digits;
  SUMMARY    the summary file that option 10 model 1 writes for these files.

Definition, over the SNPs where both persons have a genotype:
  p = allele-1 frequency over all typed alleles of the data; homo = 4((1 - p)^2 + p^2);
  het = 4 - homo; matches = g1 g2 + (2 - g1)(2 - g2) (g = copies of allele 2);
  NUM = sum(matches - homo), DEN = sum(het).
The estimate: DEN <= 0 -> the pedigree kinship; NUM > 0 -> NUM/DEN (self pairs at least 0.5);
a self pair otherwise 0.5; another pair otherwise 0. Pedigree kinships by the usual recursion
over parents (founders 0.5 with themselves, 0 with each other).
"""
import sys

import numpy as np


def read_fam(path):
    return [line.split() for line in open(path) if line.strip()]


def read_bed(path, n, snps):
    """Allele-2 counts, persons x SNPs, 3 for missing."""
    raw = np.fromfile(path, dtype=np.uint8)
    assert list(raw[:3]) == [0x6C, 0x1B, 0x01], "SNP-major .bed expected"
    per_snp = (n + 3) // 4
    data = raw[3:].reshape(snps, per_snp)
    fields = np.stack([(data >> (2 * k)) & 3 for k in range(4)], axis=2).reshape(snps, per_snp * 4)[:, :n]
    to_code = np.array([0, 3, 1, 2], dtype=np.int8)  # PLINK field 00 hom A1, 01 missing, 10 het, 11 hom A2
    return to_code[fields].T


def pedigree_kinship(members, fam_rows):
    """Kinship matrix of one pedigree's members (indices into fam_rows, parents first)."""
    local = {fam_rows[i][1]: k for k, i in enumerate(members)}
    m = len(members)
    phi = np.zeros((m, m))
    for k, i in enumerate(members):
        father, mother = fam_rows[i][2], fam_rows[i][3]
        if father == "0":
            phi[k, k] = 0.5
            continue
        f, g = local[father], local[mother]
        for q in range(k):
            phi[k, q] = phi[q, k] = (phi[f, q] + phi[g, q]) / 2
        phi[k, k] = 0.5 + 0.5 * phi[f, g]
    return phi


def main(prefix, estimates_path, summary_path):
    fam = read_fam(prefix + ".fam")
    snps = sum(1 for line in open(prefix + ".bim") if line.strip())
    codes = read_bed(prefix + ".bed", len(fam), snps)
    typed = codes != 3
    hom1 = ((codes == 0) & typed).sum(axis=0)
    het_count = (codes == 1).sum(axis=0)
    alleles = 2 * typed.sum(axis=0)
    p = np.where(alleles > 0, (2 * hom1 + het_count) / np.maximum(alleles, 1), 0.0)
    homo = 4.0 * ((1.0 - p) * (1.0 - p) + p * p)
    het = 4.0 - homo
    # matches of two codes; 0 where either is missing, as those SNPs are left out of the sums
    matches = np.array([[4, 2, 0, 0], [2, 2, 2, 0], [0, 2, 4, 0], [0, 0, 0, 0]], dtype=np.float64)

    pedigrees = []
    for i, row in enumerate(fam):
        if not pedigrees or pedigrees[-1][0] != row[0]:
            pedigrees.append((row[0], []))
        pedigrees[-1][1].append(i)

    est_lines = []
    out = ["", "              SNP-BASED GLOBAL KINSHIP ESTIMATES FOR EACH PEDIGREE",
           "                   AT ALL PAIRS OF INDIVIDUALS WITH SNP DATA."]
    for number, (fid, members) in enumerate(pedigrees, start=1):
        phi0 = pedigree_kinship(members, fam)
        m = len(members)
        num = np.zeros((m, m))
        den = np.zeros((m, m))
        for a in range(m):
            for b in range(a + 1):
                both = typed[members[a]] & typed[members[b]]
                pairs = np.bincount(4 * codes[members[a]].astype(np.int16) + codes[members[b]], minlength=16)
                num[a, b] = (pairs * matches.ravel()).sum() - homo[both].sum()
                den[a, b] = het[both].sum()
        out += ["", "     PEDIGREE          INDIVIDUALS         GLOBAL KINSHIPS   ",
                "  NUMBER   NAME      FIRST     SECOND    PED-BASED  SNP-BASED", " "]
        inbreeding = 0.0
        for a in range(m):
            for b in range(a + 1):
                if not den[a, b] > 0:
                    value = phi0[a, b]
                elif num[a, b] > 0:
                    value = num[a, b] / den[a, b]
                    if a == b and not value >= 0.5:
                        value = 0.5
                else:
                    value = 0.5 if a == b else 0.0
                if a == b:
                    inbreeding += 2 * value - 1
                est_lines.append("%s %s %s %.17g %.17g %.17g" % (fid, fam[members[a]][1], fam[members[b]][1],
                                                                 num[a, b], den[a, b], value))
                out.append("%8d  %-8s   %-8s  %-8s  %8.5f   %8.5f" % (number, fid, fam[members[a]][1],
                                                                      fam[members[b]][1], phi0[a, b], value))
        out += ["", " PEDIGREE %s HAS AVERAGE INBREEDING COEFFICIENT%8.5f." % (fid, inbreeding / m), ""]
    with open(estimates_path, "w") as f:
        f.write("\n".join(est_lines) + "\n")
    with open(summary_path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
