#!/usr/bin/env python3
"""Scores an imputed SNP study against the truth kept by tests/tools/haplotype_mosaic.py.

    imputation_concordance.py PREFIX IMPUTED [PHASE_FILE]

PREFIX names the study (PREFIX.truth.bed, the masked PREFIX.bed, PREFIX.bim, PREFIX.fam, and for
the families PREFIX.phase). IMPUTED is either a Beagle VCF (*.vcf.gz, phased GT, allele 2 = the
.bim column 6 letter) or our new SNP data file (header 6C 1B 01: PLINK pairs; 49 50 03: phased,
first allele in the low bit; 49 50 05/07: mixed, with PHASE_FILE giving the phase bits).

Prints, one per line:
  concordance F        share of the masked genotypes imputed as the truth
  frequency_guess F    the same share for the best guess from the SNP's allele frequency
  switch_error F       (families) switches per pair of consecutive sites at which a first child is
                       heterozygous in truth and as imputed, over all first children
"""
import gzip
import sys

import numpy as np


def read_fields(path, persons, snps, header=True):
    """2-bit fields (persons x snps) of a SNP-major file, L + 2H per slot."""
    data = np.fromfile(path, dtype=np.uint8)
    head = data[:3] if header else None
    body = data[3:] if header else data
    block = (persons + 3) // 4
    body = body[: block * snps].reshape(snps, block)
    fields = np.stack([(body >> (2 * k)) & 3 for k in range(4)], axis=2).reshape(snps, -1)[:, :persons]
    return head, fields.T.astype(np.int16)


PLINK_COUNT = np.array([0, -1, 1, 2])  # field L + 2H of an unphased pair -> copies of allele 2


def read_plink_counts(path, persons, snps):
    _, fields = read_fields(path, persons, snps)
    return PLINK_COUNT[fields]


def read_ours(path, persons, snps, phase_path=None):
    """(copies of allele 2, first allele or -1, second allele or -1) per person and SNP."""
    head, fields = read_fields(path, persons, snps)
    low, high = fields & 1, fields >> 1
    if bytes(head) == bytes([0x6C, 0x1B, 0x01]):
        counts = PLINK_COUNT[fields]
        return counts, np.full_like(counts, -1), np.full_like(counts, -1)
    if bytes(head) == bytes([0x49, 0x50, 0x03]):
        return low + high, low, high
    phased = np.zeros_like(fields, dtype=bool)
    if phase_path:
        raw = np.fromfile(phase_path, dtype=np.uint8).reshape(snps, -1)
        bits = np.unpackbits(raw, axis=1, bitorder="little")[:, :persons]
        phased = bits.T.astype(bool)
    counts = np.where(phased, low + high, PLINK_COUNT[fields])
    return counts, np.where(phased, low, -1), np.where(phased, high, -1)


def read_vcf(path, allele2):
    counts, first, second = [], [], []
    with gzip.open(path, "rt") as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            ref, alt = cells[3], cells[4]
            a = [1 if x == allele2 else 0 for x in (ref, alt)]  # VCF allele index -> our allele (0/1)
            gts = [c.split(":")[0].replace("/", "|").split("|") for c in cells[9:]]
            one = np.array([a[int(g[0])] for g in gts])
            two = np.array([a[int(g[1])] for g in gts])
            first.append(one)
            second.append(two)
            counts.append(one + two)
    return np.array(counts).T, np.array(first).T, np.array(second).T


def main():
    prefix, imputed = sys.argv[1], sys.argv[2]
    phase_path = sys.argv[3] if len(sys.argv) > 3 else None
    fam = [line.split() for line in open(prefix + ".fam") if line.strip()]
    bim = [line.split() for line in open(prefix + ".bim") if line.strip()]
    n, snps = len(fam), len(bim)
    truth = read_plink_counts(prefix + ".truth.bed", n, snps)
    masked = read_plink_counts(prefix + ".bed", n, snps)
    if imputed.endswith(".vcf.gz"):
        counts, first, second = read_vcf(imputed, bim[0][5])
    else:
        counts, first, second = read_ours(imputed, n, snps, phase_path)

    hidden = masked < 0
    print("concordance %.6f" % np.mean(counts[hidden] == truth[hidden]))
    seen = np.where(masked >= 0, masked, 0)
    p = seen.sum(axis=0) / (2.0 * (masked >= 0).sum(axis=0))
    guess = np.argmax(np.stack([(1 - p) ** 2, 2 * p * (1 - p), p ** 2]), axis=0)
    print("frequency_guess %.6f" % np.mean(np.broadcast_to(guess, truth.shape)[hidden] == truth[hidden]))

    try:
        lines = [line.split() for line in open(prefix + ".phase") if line.strip()]
    except FileNotFoundError:
        return
    row = {(f[0], f[1]): k for k, f in enumerate(fam)}
    switches = pairs = 0
    for fid, iid, maternal, paternal in lines:
        k = row[(fid, iid)]
        mat = np.frombuffer(maternal.encode(), dtype=np.uint8) - ord("0")
        pat = np.frombuffer(paternal.encode(), dtype=np.uint8) - ord("0")
        sites = np.where((mat != pat) & (first[k] >= 0) & (first[k] != second[k]))[0]
        orientation = first[k][sites] == mat[sites]
        switches += int(np.sum(orientation[1:] != orientation[:-1]))
        pairs += max(len(sites) - 1, 0)
    print("switch_error %.6f" % (switches / pairs if pairs else float("nan")))


if __name__ == "__main__":
    main()
