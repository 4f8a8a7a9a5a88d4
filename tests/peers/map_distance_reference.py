#!/usr/bin/python3
"""Recombination fractions of map distances from the Haldane and Kosambi closed forms,
evaluated in 40-digit decimal arithmetic, for tests/unit/map_distance_test.cpp.

Run from the repository root:
    /usr/bin/python3 tests/peers/map_distance_reference.py > tests/data/map_distance/rf_reference.tsv
"""
from decimal import Decimal, getcontext

getcontext().prec = 40

# spelling -> (map function, units per Morgan, physical unit scaled by megabases per cM)
UNITS = {
    "BASES": ("haldane", Decimal("1e8"), True),
    "BP": ("haldane", Decimal("1e8"), True),
    "KB": ("haldane", Decimal("1e5"), True),
    "KILOBASES": ("haldane", Decimal("1e5"), True),
    "MB": ("haldane", Decimal(100), True),
    "MEGABASES": ("haldane", Decimal(100), True),
    "CENTIMORGANS": ("haldane", Decimal(100), False),
    "CM": ("haldane", Decimal(100), False),
    "M": ("haldane", Decimal(1), False),
    "MORGANS": ("haldane", Decimal(1), False),
    "K-CM": ("kosambi", Decimal(100), False),
    "KOSAMBI-CENTIMORGANS": ("kosambi", Decimal(100), False),
    "K-M": ("kosambi", Decimal(1), False),
    "KOSAMBI-MORGANS": ("kosambi", Decimal(1), False),
    "RECOMBINATION-FRACTIONS": ("none", Decimal(1), False),
    "RF": ("none", Decimal(1), False),
}

# Distances per unit that span short, typical and long intervals.
DISTANCES = {
    "BASES": ["0", "1000000", "25000000", "300000000"],
    "BP": ["0", "1000000", "25000000", "300000000"],
    "KB": ["0", "1000", "25000", "300000"],
    "KILOBASES": ["0", "1000", "25000", "300000"],
    "MB": ["0", "1", "25", "300"],
    "MEGABASES": ["0", "1", "25", "300"],
    "CENTIMORGANS": ["0", "1", "50", "137.5", "1000"],
    "CM": ["0", "1", "50", "137.5", "1000"],
    "M": ["0", "0.01", "0.5", "1.375", "10"],
    "MORGANS": ["0", "0.01", "0.5", "1.375", "10"],
    "K-CM": ["0", "1", "50", "137.5", "1000"],
    "KOSAMBI-CENTIMORGANS": ["0", "1", "50", "137.5", "1000"],
    "K-M": ["0", "0.01", "0.5", "1.375", "10"],
    "KOSAMBI-MORGANS": ["0", "0.01", "0.5", "1.375", "10"],
    "RECOMBINATION-FRACTIONS": ["0", "0.25", "0.7"],
    "RF": ["0", "0.25", "0.7"],
}


def rf(unit, mb_per_cm, d):
    function, per_morgan, physical = UNITS[unit]
    if function == "none":
        return d
    u = per_morgan * mb_per_cm if physical else per_morgan
    m = d / u
    if function == "haldane":
        return (1 - (-2 * m).exp()) / 2
    e = (4 * m).exp()
    return (e - 1) / (2 * (e + 1))


print("units\tmb_per_cm\tdistance\trf")
for unit, distances in DISTANCES.items():
    scales = ["1", "0.7"] if UNITS[unit][2] else ["1"]
    for s in scales:
        for d in distances:
            value = rf(unit, Decimal(s), Decimal(d))
            print(f"{unit}\t{s}\t{d}\t{float(value):.17g}")
