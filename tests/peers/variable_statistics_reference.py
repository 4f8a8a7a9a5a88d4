#!/usr/bin/python3
"""Reference values for the descriptive statistics of the quantitative variables and for the
STANDARDIZE, DEGENDER and RANK transforms, computed by numpy/scipy on the values repeated by the
copies of their pedigrees (np.repeat(values, copies)); values at or above 1e20 are missing.

Writes tests/data/variables/reference.txt:
  person NAME PEDIGREE COPIES SEX VALUE          the fixture, one line per person in order
  stats GROUP PRESENT MISSING MEAN SD SKEWNESS KURTOSIS MINIMUM MEDIAN MAXIMUM
                                                 GROUP all, female or male; the by-sex missing
                                                 counts take only the persons of that sex
  standardize|degender|rank V1 V2 ...            each person's value after the transform
Run: /usr/bin/python3 tests/peers/variable_statistics_reference.py > tests/data/variables/reference.txt
"""
import numpy as np
from scipy import stats

ABSENT = 1e20

# name, pedigree, copies of the pedigree, sex, value. Pedigree P4 has 0 copies: its person adds
# nothing to any statistic and gets no rank, but is standardised with everyone else.
PERSONS = [
    ("11", "P1", 1, "F", 5.25),
    ("12", "P1", 1, "M", 3.5),
    ("13", "P1", 1, "F", ABSENT),
    ("14", "P1", 1, "M", 0.3),
    ("21", "P2", 2, "M", 3.5),
    ("22", "P2", 2, "F", 7.125),
    ("23", "P2", 2, "M", -1.75),
    ("24", "P2", 2, "F", 12.9),
    ("31", "P3", 3, "F", 2.0),
    ("32", "P3", 3, "M", 10.5),
    ("33", "P3", 3, "F", 5.25),
    ("34", "P3", 3, "M", ABSENT),
    ("41", "P4", 0, "M", 4.0),
]

x = np.array([p[4] for p in PERSONS])
w = np.array([p[2] for p in PERSONS])
sex = np.array([p[3] for p in PERSONS])
present = x < ABSENT


def summary(mask):
    take = mask & present
    v = np.repeat(x[take], w[take])
    missing = int(w[mask & ~present].sum())
    return [int(w[take].sum()), missing, np.mean(v), np.std(v, ddof=1),
            stats.skew(v, bias=True), stats.kurtosis(v, fisher=True, bias=True),
            np.min(v), np.sort(v)[(len(v) - 1) // 2], np.max(v)]


def standardised(mask):
    take = mask & present
    v = np.repeat(x[take], w[take])
    m, s = np.mean(v), np.std(v, ddof=1)
    return np.where(mask & present, (x - m) / s, x)


def ranks():
    take = present & (w > 0)
    r = stats.rankdata(np.repeat(x[take], w[take]), method="ordinal")
    first = np.concatenate(([0], np.cumsum(w[take])[:-1]))
    out = np.full(len(x), ABSENT)
    out[take] = r[first]
    return out


def show(v):
    return repr(float(v))


for name, ped, copies, s, value in PERSONS:
    print("person", name, ped, copies, s, show(value))
everyone = np.ones(len(x), dtype=bool)
for group, mask in (("all", everyone), ("female", sex == "F"), ("male", sex == "M")):
    row = summary(mask)
    print("stats", group, row[0], row[1], " ".join(show(r) for r in row[2:]))
print("standardize", " ".join(show(v) for v in standardised(everyone)))
degendered = np.where(sex == "F", standardised(sex == "F"), standardised(sex == "M"))
print("degender", " ".join(show(v) for v in degendered))
print("rank", " ".join(show(v) for v in ranks()))
