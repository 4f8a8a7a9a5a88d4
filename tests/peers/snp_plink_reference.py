#!/usr/bin/env python3
"""Builds the PLINK-made SNP study of the binary SNP reader tests and PLINK's own results on it.

Regenerate (from the repository root; needs plink1.9 and python3):
    python3 tests/peers/snp_plink_reference.py

Steps, in a temporary directory:
  1. plink1.9 --dummy 300 2000 0.03 --make-bed --out d (fixed seed);
  2. SNPs 1751-1950 moved to chromosome X and 1951-2000 to XY (pseudo-autosomal, diploid in males),
     every third person (0-based index divisible by 3) female, the others male;
  3. extra missing genotypes written into d.bed: persons 7, 42 and 199 lose about 15% of their
     autosomal genotypes, SNPs 100, 500 and 900 about 8% of theirs, so that the success-rate
     filters have something to drop;
  4. dx = d with male X heterozygotes set missing (--set-hh-missing); every PLINK run keeps
     the allele order of the .bim (--keep-allele-order). On dx:
     --freqx, --missing and --recode A (--recode A on a subset of
     SNPs that covers every chromosome type, to keep the file small);
  5. the success-rate runs: --geno 0.055 on dx gives g, then --mind 0.105 on g (PLINK applies
     --mind before --geno in one run, hence two runs); the thresholds avoid exact ties.
Written to tests/data/snp/plink/: study.bed (d.bed as it is), study.snpdef and study.ped (from
tools/plink_to_parlix.py, from a copy of d.fam without phenotypes), dx.frqx, dx.imiss, dx.lmiss, dx.raw, g.bim (SNPs kept by
--geno) and gm.fam (persons kept by --mind).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "snp", "plink")
PEOPLE, SNPS = 300, 2000
X_SNPS = range(1750, 1950)      # 0-based
XY_SNPS = range(1950, 2000)


def plink(*args, cwd):
    subprocess.run(["plink1.9", "--silent", *args], cwd=cwd, check=True)


def set_missing(bed, snp, person):
    b = 3 + snp * ((PEOPLE + 3) // 4) + person // 4
    shift = 2 * (person % 4)
    bed[b] = (bed[b] & ~(3 << shift)) | (1 << shift)  # the pair (1, 0): missing


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        plink("--dummy", str(PEOPLE), str(SNPS), "0.03", "--seed", "7", "--make-bed", "--out", "d", cwd=tmp)

        bim = [l.split() for l in open(os.path.join(tmp, "d.bim"))]
        for k, fields in enumerate(bim):
            fields[0] = "X" if k in X_SNPS else "XY" if k in XY_SNPS else "1"
        with open(os.path.join(tmp, "d.bim"), "w") as f:
            f.writelines("\t".join(fields) + "\n" for fields in bim)
        fam = [l.split() for l in open(os.path.join(tmp, "d.fam"))]
        for i, fields in enumerate(fam):
            fields[4] = "2" if i % 3 == 0 else "1"
        with open(os.path.join(tmp, "d.fam"), "w") as f:
            f.writelines(" ".join(fields) + "\n" for fields in fam)

        rng = random.Random(13)
        bed = bytearray(open(os.path.join(tmp, "d.bed"), "rb").read())
        for person in (7, 42, 199):
            for snp in range(X_SNPS.start):
                if rng.random() < 0.15:
                    set_missing(bed, snp, person)
        for snp in (100, 500, 900):
            for person in range(PEOPLE):
                if rng.random() < 0.08:
                    set_missing(bed, snp, person)
        open(os.path.join(tmp, "d.bed"), "wb").write(bed)

        plink("--bfile", "d", "--keep-allele-order", "--set-hh-missing", "--make-bed", "--out", "dx", cwd=tmp)
        plink("--bfile", "dx", "--keep-allele-order", "--freqx", "--out", "dx", cwd=tmp)
        plink("--bfile", "dx", "--missing", "--out", "dx", cwd=tmp)
        subset = [bim[k][1] for k in range(SNPS) if k % 8 == 0 or k in range(1750, 1850) or k in XY_SNPS]
        with open(os.path.join(tmp, "subset.txt"), "w") as f:
            f.writelines(name + "\n" for name in subset)
        plink("--bfile", "dx", "--keep-allele-order", "--extract", "subset.txt", "--recode", "A", "--out", "dx",
              cwd=tmp)
        plink("--bfile", "dx", "--keep-allele-order", "--geno", "0.055", "--make-bed", "--out", "g", cwd=tmp)
        plink("--bfile", "g", "--keep-allele-order", "--mind", "0.105", "--make-bed", "--out", "gm", cwd=tmp)

        # The person lines carry no trait: the converter reads a copy whose phenotypes are missing.
        for ext in (".bed", ".bim"):
            shutil.copy(os.path.join(tmp, "d" + ext), os.path.join(tmp, "c" + ext))
        with open(os.path.join(tmp, "c.fam"), "w") as f:
            f.writelines(" ".join(fields[:5] + ["-9"]) + "\n" for fields in fam)
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "plink_to_parlix.py"),
                        os.path.join(tmp, "c"), os.path.join(OUT, "study"), "--overwrite"], check=True)
        os.remove(os.path.join(OUT, "study.def"))
        shutil.copy(os.path.join(tmp, "d.bed"), os.path.join(OUT, "study.bed"))
        for name in ("dx.frqx", "dx.imiss", "dx.lmiss", "dx.raw", "g.bim", "gm.fam"):
            shutil.copy(os.path.join(tmp, name), os.path.join(OUT, name))
    print("wrote", OUT)


if __name__ == "__main__":
    main()
