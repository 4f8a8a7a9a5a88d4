#!/usr/bin/env bash
# Wall time of option 8 on a generated study, with the default threads and with one thread:
#
#     bench/npl_study_timing.sh PARLIX_BINARY [FAMILIES]
#
# In a scratch folder an embedded generator drops genotypes at 40 markers of four alleles (chromosome
# 1, every 4 cM, a tenth of the genotypes missing) through FAMILIES pedigrees (default 400): nuclear
# families of two to five children, half-sib families, three-generation families, a few larger
# three-generation pedigrees of 12 to 18 adjusted meioses and one of 20 (grandparents with four
# children, their spouses and nine grandchildren). Affection has chance 0.3 (at least two affected
# non-founders are forced). parlix runs model 1 by the full enumeration (SAMPLES = 1000) with
# PARLIX_THREADS unset (every core) and with PARLIX_THREADS=1; the script prints both wall times,
# their ratio and the machine's load, checks that the two summary files are identical, and exits 1
# when they differ.
set -euo pipefail
parlix=$(readlink -f "$1")
families=${2:-400}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - "$families" <<'PY'
import random
import sys

families = int(sys.argv[1])
rng = random.Random(81)
markers, spacing, frequencies = 40, 4.0, [0.35, 0.3, 0.2, 0.15]


def strand():
    return [rng.choices(range(1, 5), frequencies)[0] for _ in range(markers)]


def meiosis(parent):
    side, out = rng.randrange(2), []
    for k in range(markers):
        if k > 0 and rng.random() < 0.5 * (1.0 - 2.718281828459045 ** (-2.0 * spacing / 100.0)):
            side = 1 - side
        out.append(parent[side][k])
    return out


def three_generations(grandchildren):
    members = [("GF", None, None, 1), ("GM", None, None, 2)]
    left = grandchildren
    for k in range(1, 5):
        son = k % 2 == 1
        child, spouse = "C%d" % k, "S%d" % k
        members += [(child, "GF", "GM", 1 if son else 2), (spouse, None, None, 2 if son else 1)]
        kids = (left + (4 - k)) // (5 - k)
        left -= kids
        for g in range(1, kids + 1):
            members.append(("%sK%d" % (child, g), child if son else spouse, spouse if son else child, 1 + g % 2))
    return members


def nuclear(children):
    return [("F", None, None, 1), ("M", None, None, 2)] + [("K%d" % k, "F", "M", 1 + k % 2) for k in range(children)]


def half_sibs():
    return [("F", None, None, 1), ("M1", None, None, 2), ("M2", None, None, 2),
            ("H1", "F", "M1", 1), ("H2", "F", "M1", 2), ("H3", "F", "M2", 1)]


designs = [three_generations(9)] + [three_generations(8)] * 3 + [three_generations(g) for g in (5, 6, 7)] * 4
while len(designs) < families:
    pick = rng.random()
    designs.append(nuclear(rng.randint(2, 5)) if pick < 0.6 else half_sibs() if pick < 0.8 else three_generations(3))
rng.shuffle(designs)

lines = []
for f, members in enumerate(designs[:families]):
    genotypes, affected = {}, {}
    for name, father, mother, _ in members:
        genotypes[name] = (strand(), strand()) if father is None else (meiosis(genotypes[mother]), meiosis(genotypes[father]))
        affected[name] = rng.random() < 0.3
    children = [m[0] for m in members if m[1] is not None]
    for name in rng.sample(children, 2):
        affected[name] = True
    for name, father, mother, sex in members:
        g = genotypes[name]
        alleles = " ".join("0 0" if rng.random() < 0.1 else "%d %d" % (g[0][k], g[1][k]) for k in range(markers))
        lines.append("P%03d %s %s %s %d %d %s %.4f" % (f + 1, name, father or "0", mother or "0", sex,
                                                       2 if affected[name] else 1, alleles, rng.gauss(0.0, 1.0)))
with open("study.ped", "w") as out:
    out.write("\n".join(lines) + "\n")
with open("study.map", "w") as out:
    for k in range(markers):
        out.write("M%02d 1 %.1f\n" % (k + 1, spacing * k))
with open("study.def", "w") as out:
    out.write("AFF 1 2 2\nN\nD\n1 1\nN/N\n2 2\nD/D\nN/D\n")
    for k in range(markers):
        out.write("M%02d 1 %d 0\n" % (k + 1, len(frequencies)))
        for a, p in enumerate(frequencies):
            out.write("%d %.2f\n" % (a + 1, p))
    out.write("[VARIABLES]\nTRAIT\n")
PY

cat >study.ctl <<CTL
OPTION                   = 8
MODEL                    = 1
LOCUS_FILE               = study.def
PEDIGREE_FILE            = study.ped
PEDIGREE_LINKAGE_FORMAT  = YES
MISSING_VALUE            = 0
MAP_FILE                 = study.map
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = 2
SAMPLES                  = 1000
VERBOSE                  = NO
OUTPUT_FILE              = study.out
SUMMARY_FILE             = study.sum
CTL

seconds() {  # summary copy, then the environment of the run
  local copy=$1
  shift
  local start end
  start=$(date +%s.%N)
  env "$@" "$parlix" study.ctl >/dev/null
  end=$(date +%s.%N)
  cp study.sum "$copy"
  echo "$end - $start" | bc
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
default=$(seconds default.sum -u PARLIX_THREADS)
one=$(seconds one.sum PARLIX_THREADS=1)
echo "families $families, cores $(nproc), load average before $load"
printf 'option 8 wall: default threads %.1f s, one thread %.1f s, ratio %.3f\n' "$default" "$one" \
  "$(echo "$default / $one" | bc -l)"
if ! cmp -s default.sum one.sum; then
  echo "the summary files of the two runs differ"
  exit 1
fi
