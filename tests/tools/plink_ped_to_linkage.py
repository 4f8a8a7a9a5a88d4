#!/usr/bin/python3
"""Reads a PLINK .ped/.map pair (alleles coded 1 and 2, as `plink1.9 --recode 12` writes them) in
parlix's LINKAGE style.

    plink_ped_to_linkage.py PED MAP STEM [--phased SEED]

Writes STEM.def, the locus definition file: the affection locus AFF first (labels 1 and 2, the
PLINK codes of unaffected and affected, each also the name of its phenotype), then one two-allele
locus per .map line (alleles 1 and 2, chromosome from the .map, X-linked for X or 23). Writes
STEM.ctl, a control-file stub naming the files (LINKAGE style, MISSING_VALUE = 0, affection
locus AFF); a test appends OPTION, MODEL, OUTPUT_FILE and its other keywords.

With --phased SEED the genotypes become ordered: STEM.ped is written as a list-directed pedigree
file whose SNP texts are `a|b`, a heterozygote's order drawn at random from SEED (the simulated
phase), a missing genotype `.`; STEM.ctl then names that file instead of PED.
"""
import os
import random
import sys


def read_map(path):
    loci = []
    for line in open(path):
        fields = line.split()
        if fields:
            loci.append((fields[1], fields[0]))
    return loci


def write_definition(path, loci):
    lines = ["! The affection status first (labels 1 and 2), then one locus per SNP of the .map file.",
             "AFF     1   2   2", "1", "2", "1   1", "1/1", "2   1", "2/2"]
    for name, chromosome in loci:
        x = chromosome.upper() in ("X", "23")
        lines.append(f"{name}   {'X' if x else chromosome}   2   0")
        lines += ["1", "2"]
    open(path, "w").write("\n".join(lines) + "\n")


def write_phased(ped, out, seed, snps):
    rng = random.Random(seed)
    missing = lambda text: "." if text in ("0", "-9") else text
    with open(out, "w") as f:
        for line in open(ped):
            fields = line.split()
            if not fields:
                continue
            head = [fields[0], fields[1], missing(fields[2]), missing(fields[3]), missing(fields[4]), ".",
                    missing(fields[5])]
            alleles = fields[6:]
            if len(alleles) != 2 * snps:
                sys.exit(f"{ped}: person {fields[1]} has {len(alleles)} alleles for {snps} SNPs")
            texts = []
            for k in range(snps):
                a, b = alleles[2 * k], alleles[2 * k + 1]
                if a == "0" or b == "0":
                    texts.append(".")
                    continue
                if a != b and rng.random() < 0.5:
                    a, b = b, a
                texts.append(f"{a}|{b}")
            f.write(" ".join(head + texts) + "\n")


def main():
    args = sys.argv[1:]
    seed = None
    if "--phased" in args:
        at = args.index("--phased")
        seed = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 3:
        sys.exit(__doc__)
    ped, map_file, stem = args
    loci = read_map(map_file)
    write_definition(stem + ".def", loci)
    base = os.path.basename(stem)
    control = [f"! Made by plink_ped_to_linkage.py from {os.path.basename(ped)} and {os.path.basename(map_file)}.",
               f"LOCUS_FILE               = {base}.def"]
    if seed is None:
        control += [f"PEDIGREE_FILE            = {os.path.basename(ped)}", "PEDIGREE_LINKAGE_FORMAT  = YES",
                    "MISSING_VALUE            = 0"]
    else:
        write_phased(ped, stem + ".ped", seed, len(loci))
        control += [f"PEDIGREE_FILE            = {base}.ped"]
    control += ["AFFECTED_LOCUS_OR_FACTOR = AFF"]
    open(stem + ".ctl", "w").write("\n".join(control) + "\n")


if __name__ == "__main__":
    main()
