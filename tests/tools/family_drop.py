"""Family designs of gene_drop.py (--design trios) written as PLINK text filesets.

trio_study: affected children with their parents at unlinked biallelic SNPs, for the
transmission/disequilibrium test. Alleles are coded 1 and 2; the founders draw allele 2 with a
frequency uniform on (0.03, 0.5) per SNP; a heterozygous parent hands allele 2 to the child with
chance 1/2, or with chance 0.75 at the distorted SNPs. Files:
  OUT.ped        FID IID FATHER MOTHER SEX AFFECTION then two alleles per SNP (0 0 missing);
                 parents unaffected (1), children affected (2);
  OUT.map        chromosome 1, SNPs S001, S002, ... 1000 bp apart;
  OUT.distorted  the names of the distorted SNPs, one a line.
The first TRIOS families have both parents typed; ONE_PARENT more have one parent, the father and
the mother in turn, untyped at every SNP. With mask_ambiguous the child of two
heterozygous parents who is heterozygous too is written untyped at that SNP (the trios whose
parental origin is unknown), everything else staying as without it.
"""
import numpy as np


def _alleles(row):
    return " ".join("%d %d" % (a + 1, b + 1) if a >= 0 else "0 0" for a, b in zip(row[0], row[1]))


def trio_study(out, trios, one_parent, snps, distorted, mask_ambiguous, seed):
    rng = np.random.default_rng(seed)
    frequency = rng.uniform(0.03, 0.5, snps)  # of allele 2
    handed_on = np.full(snps, 0.5)  # chance that a heterozygous parent hands on allele 2
    skewed = np.sort(rng.choice(snps, distorted, replace=False))
    handed_on[skewed] = 0.75

    def founder():
        return (rng.random((2, snps)) < frequency).astype(np.int64)  # 1 = allele 2

    def transmit(parent):
        heterozygous = parent[0] != parent[1]
        return np.where(heterozygous, (rng.random(snps) < handed_on).astype(np.int64), parent[0])

    lines = []
    for f in range(trios + one_parent):
        fid = "T%04d" % (f + 1)
        dad, mom = founder(), founder()
        kid = np.stack([transmit(dad), transmit(mom)])
        sex = 1 + int(rng.integers(0, 2))
        if mask_ambiguous:
            ambiguous = (dad[0] != dad[1]) & (mom[0] != mom[1]) & (kid[0] != kid[1])
            kid[:, ambiguous] = -1
        if f >= trios:
            (dad if f % 2 == 0 else mom)[:] = -1
        lines.append("%s DAD 0 0 1 1 %s" % (fid, _alleles(dad)))
        lines.append("%s MOM 0 0 2 1 %s" % (fid, _alleles(mom)))
        lines.append("%s KID DAD MOM %d 2 %s" % (fid, sex, _alleles(kid)))
    with open(out + ".ped", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(out + ".map", "w") as f:
        for k in range(snps):
            f.write("1 S%03d 0 %d\n" % (k + 1, 1000 * (k + 1)))
    with open(out + ".distorted", "w") as f:
        for k in skewed:
            f.write("S%03d\n" % (k + 1))


# ---- Pedigrees for the allele-sharing (NPL) analyses ----

SHARING_MARKERS = 10
MARKER_SPACING_CM = 10.0
MARKER_FREQUENCIES = (0.35, 0.3, 0.2, 0.15)
DISEASE_CM = 30.0
DISEASE_FREQUENCY = 0.2
PENETRANCE = (0.03, 0.4, 0.9)  # affected, by copies of the disease allele
NULL_PREVALENCE = 0.3

# name, father, mother, sex, typed; parents first
SHARING_DESIGNS = {
    "asp": [("DAD", None, None, 1, True), ("MOM", None, None, 2, True),
            ("S1", "DAD", "MOM", 1, True), ("S2", "DAD", "MOM", 2, True)],
    "sibship": [("DAD", None, None, 1, True), ("MOM", None, None, 2, True),
                ("S1", "DAD", "MOM", 1, True), ("S2", "DAD", "MOM", 2, True),
                ("S3", "DAD", "MOM", 2, True), ("S4", "DAD", "MOM", 1, True)],
    "three": [("GF", None, None, 1, False), ("GM", None, None, 2, False),
              ("A", "GF", "GM", 1, True), ("B", "GF", "GM", 2, True),
              ("SA", None, None, 2, True), ("SB", None, None, 1, True),
              ("C1", "A", "SA", 1, True), ("C2", "A", "SA", 2, True),
              ("D1", "SB", "B", 1, True), ("D2", "SB", "B", 2, True)],
}


def sharing_study(out, families, linked, seed):
    """Pedigrees at 10 linked markers for the NPL option, read in LINKAGE style with our own
    definition and map files.

    families maps a design ("asp" affected sib pairs with their parents, "sibship" four sibs with
    their parents, "three" three generations with untyped grandparents) to its number of pedigrees.
    The markers M01..M10 lie on chromosome 1 every 10 cM (both sexes), with four alleles of
    frequencies 0.35, 0.3, 0.2, 0.15; a disease locus at 30 cM has allele D of frequency 0.2. Every
    meiosis hands on a parental strand chosen at random and switches strand at crossovers placed
    as a Poisson process of rate 1 per Morgan over 0..90 cM (the Haldane map). With `linked`,
    affection follows the disease genotype (penetrances 0.03, 0.4, 0.9 for 0, 1, 2 copies of D)
    and the trait is the number of D alleles plus N(0, 1); without it, affection has chance 0.3
    and the trait is N(0, 1), both independent of the genotypes. A pedigree is kept when at least
    two of its non-founders are affected (affected sib pairs: both sibs). Files:
      OUT.ped         FID IID FATHER MOTHER SEX AFFECTION (2 affected, 1 not), two alleles per
                      marker (0 0 untyped), TRAIT;
      OUT.def         the locus definition file: AFF, the ten markers, [VARIABLES] TRAIT;
      OUT.map         the map file (centimorgans);
      OUT.crossovers  per meiosis "FID CHILD PARENT cM ..." the crossover positions.
    """
    rng = np.random.default_rng(seed)
    positions = np.append(np.arange(SHARING_MARKERS) * MARKER_SPACING_CM, DISEASE_CM)
    cumulative = np.cumsum(MARKER_FREQUENCIES)

    def founder_strand():
        markers = np.searchsorted(cumulative, rng.random(SHARING_MARKERS), side="right")
        disease = int(rng.random() < DISEASE_FREQUENCY)
        return np.append(np.minimum(markers, len(MARKER_FREQUENCIES) - 1), disease)

    def meiosis(parent):
        count = rng.poisson(0.9)
        cuts = np.sort(rng.uniform(0.0, 90.0, count))
        start = int(rng.integers(0, 2))
        strand = (start + np.searchsorted(cuts, positions, side="right")) % 2
        return parent[strand, np.arange(len(positions))], cuts

    ped_lines, crossover_lines = [], []
    for design, count in families.items():
        members = SHARING_DESIGNS[design]
        kept = 0
        while kept < count:
            strands, cuts_of = {}, {}
            for name, father, mother, _sex, _typed in members:
                if father is None:
                    strands[name] = np.stack([founder_strand(), founder_strand()])
                else:
                    m, cm = meiosis(strands[mother])
                    f, cf = meiosis(strands[father])
                    strands[name] = np.stack([m, f])
                    cuts_of[name] = (cm, cf)
            disease = {name: int(s[:, -1].sum()) for name, s in strands.items()}
            if linked:
                affected = {n: rng.random() < PENETRANCE[d] for n, d in disease.items()}
                trait = {n: d + rng.normal() for n, d in disease.items()}
            else:
                affected = {n: rng.random() < NULL_PREVALENCE for n in disease}
                trait = {n: rng.normal() for n in disease}
            children = [m[0] for m in members if m[1] is not None]
            if design == "asp":
                if not all(affected[c] for c in children):
                    continue
            elif sum(affected[c] for c in children) < 2:
                continue
            kept += 1
            fid = "%s%03d" % (design[0].upper(), kept)
            for name, father, mother, sex, typed in members:
                alleles = " ".join("%d %d" % (strands[name][0, k] + 1, strands[name][1, k] + 1) if typed else "0 0"
                                   for k in range(SHARING_MARKERS))
                ped_lines.append("%s %s %s %s %d %d %s %.4f" % (fid, name, father or "0", mother or "0", sex,
                                                                2 if affected[name] else 1, alleles, trait[name]))
                if father is not None:
                    for parent, cuts in zip((mother, father), cuts_of[name]):
                        crossover_lines.append(" ".join([fid, name, parent] + ["%.3f" % c for c in cuts]))
    with open(out + ".ped", "w") as f:
        f.write("\n".join(ped_lines) + "\n")
    with open(out + ".crossovers", "w") as f:
        f.write("\n".join(crossover_lines) + "\n")
    with open(out + ".map", "w") as f:
        for k in range(SHARING_MARKERS):
            f.write("M%02d 1 %.1f\n" % (k + 1, positions[k]))
    with open(out + ".def", "w") as f:
        f.write("AFF 1 2 2\nN\nD\n1 1\nN/N\n2 2\nD/D\nN/D\n")
        for k in range(SHARING_MARKERS):
            f.write("M%02d 1 %d 0\n" % (k + 1, len(MARKER_FREQUENCIES)))
            for a, p in enumerate(MARKER_FREQUENCIES):
                f.write("%d %.2f\n" % (a + 1, p))
        f.write("[VARIABLES]\nTRAIT\n")
