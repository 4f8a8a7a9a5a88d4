#!/usr/bin/env python3
"""Writes a person-major copy of a SNP-major PLINK .bed file.

    bed_to_person_major.py PREFIX OUT_BED

reads PREFIX.bed (SNP-major: 3 leading bytes, then one block of ceil(persons / 4) bytes per SNP),
counting the SNPs and persons by the lines of PREFIX.bim and PREFIX.fam, and writes OUT_BED with
the same two-bit values in person-major order: the leading bytes 0x6c 0x1b 0x00, then one block of
ceil(snps / 4) bytes per person, entry j at bits 2 (j mod 4) and 2 (j mod 4) + 1 of byte j div 4.
"""
import sys


def transpose(prefix, out_bed):
    with open(prefix + ".bim") as f:
        snps = sum(1 for _ in f)
    with open(prefix + ".fam") as f:
        persons = sum(1 for _ in f)
    with open(prefix + ".bed", "rb") as f:
        data = f.read()
    snp_block = (persons + 3) // 4
    person_block = (snps + 3) // 4
    if len(data) != 3 + snps * snp_block or data[2] != 1:
        sys.exit("%s.bed is not a SNP-major file of %d SNPs and %d persons" % (prefix, snps, persons))
    out = bytearray(3 + persons * person_block)
    out[0:3] = b"\x6c\x1b\x00"
    for s in range(snps):
        block = data[3 + s * snp_block: 3 + (s + 1) * snp_block]
        byte, shift = 3 + (s >> 2), 2 * (s & 3)
        for p in range(persons):
            value = (block[p >> 2] >> (2 * (p & 3))) & 3
            out[byte + p * person_block] |= value << shift
    with open(out_bed, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    transpose(sys.argv[1], sys.argv[2])
