#!/usr/bin/python3
"""The clean LINKAGE-layout fixture tests/data/plink/fx.ped and fx.map, and PLINK's counts of it.

Four families of founders and children with both parents in the file; five biallelic SNPs with
alleles 1 and 2, children's alleles drawn from their parents' (so every family is Mendelian), about
one genotype in ten shown missing (0 0); affection 1 (unaffected) or 2 (affected); sex 1 or 2.
Then runs, in tests/data/plink:
  plink1.9 --file fx --allow-no-sex --nonfounders --freq counts --hardy --assoc --out fx
whose fx.log (people, sexes, founders, cases), fx.hwe (GENO of the ALL rows), fx.frq.counts (C1, C2,
G0) and fx.assoc are checked in as the reference of the totals and genotype tallies.
Run: /usr/bin/python3 tests/peers/plink_fixture.py
"""
import os
import subprocess

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "plink"))
import random
random.seed(20261214)
fams = [
  ("FAM1", [("1","0","0",1),("2","0","0",2),("3","1","2",1),("4","1","2",2),("5","1","2",2)]),
  ("FAM2", [("11","0","0",1),("12","0","0",2),("13","11","12",2),("14","0","0",1),("15","14","13",1),("16","14","13",2)]),
  ("FAM3", [("21","0","0",2),("22","0","0",1),("23","22","21",1)]),
  ("FAM4", [("31","0","0",1),("32","0","0",2),("33","31","32",2),("34","31","32",1),("35","0","0",2),("36","34","35",2)]),
]
freqs = [0.3, 0.5, 0.15, 0.42, 0.08]
snps = ["rs101","rs102","rs103","rs104","rs105"]
lines = []
for fid, persons in fams:
    geno = {}
    for iid, pat, mat, sex in persons:
        aff = random.choice([1, 2])
        g = []
        for k, p in enumerate(freqs):
            if pat == "0":
                pair = ["2" if random.random() < p else "1" for _ in range(2)]
            else:
                pair = [random.choice(geno[pat][k]), random.choice(geno[mat][k])]
            g.append(pair)
        geno[iid] = g
        shown = []
        for pair in g:
            shown += ["0", "0"] if random.random() < 0.1 else pair
        lines.append(" ".join([fid, iid, pat, mat, str(sex), str(aff)] + shown))
open("fx.ped","w").write("\n".join(lines) + "\n")
open("fx.map","w").write("".join(f"1 {s} 0 {1000*(i+1)}\n" for i, s in enumerate(snps)))
subprocess.run(["plink1.9", "--file", "fx", "--allow-no-sex", "--nonfounders", "--freq", "counts", "--hardy",
                "--assoc", "--out", "fx"], check=True, stdout=subprocess.DEVNULL)
