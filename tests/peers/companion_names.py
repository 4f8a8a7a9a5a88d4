#!/usr/bin/python3
"""Studies whose pedigree and person names are random UTF-8 text, for the tests that the readers of
the penetrance and kinship-coefficient files keep a name as the pedigree file keeps it, and the
names kept, computed here by Python's own UTF-8 decoder: the first N bytes of a name, less the
bytes of a letter they cut, are name.encode()[:N].decode("utf-8", "ignore").

    /usr/bin/python3 tests/peers/companion_names.py SEED PEDIGREES

writes into the current folder
  s.def     the locus D1 (alleles 1 and 2)
  s.ped     PEDIGREES pedigrees of four persons, two founders and their two children: pedigree
            names of 1 to 11 bytes, person names of 1 to 10, of letters of 1 to 4 bytes, the four
            persons of a pedigree keeping four names in 8 bytes
  s.pen     one line per person at D1: the pedigree and the person as written in s.ped, the
            genotype 1/2 and a penetrance of its own, k/1000 for the k-th line
  s.ikef    the kinship-coefficient file of one map point (map-position file s.pos, marker M1):
            every pair of each pedigree, the persons numbered in the reverse of their order in
            s.ped and named as written there, the coefficients drawn
  s.pos     its map-position file
  kept.txt  one line per person and per pair, names as hexadecimal UTF-8 bytes:
              person  PEDIGREE  NAME_KEPT_IN_8  FATHER  MOTHER  SEX  PENETRANCE
              pair    PEDIGREE  NAME_A  NAME_B  KINSHIP
            (pedigree names kept in 11 bytes, which keep them whole; "-" for no parent)
"""
import random
import sys

ASCII = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz0123456789_"
# Letters of 2, 3 and 4 bytes in UTF-8.
WIDE = ["\u00e5", "\u00d8", "\u00df", "\u015f", "\u0436", "\u03bb", "\u00c5", "\u00d6",
        "\u20ac", "\u30fc", "\ud55c", "\u0e01", "\U0001d518", "\U00010348"]
PERSON_BYTES = 10
PEDIGREE_BYTES = 11
KEPT = 8


def kept(name, width):
    """A name as a field of `width` bytes keeps it: whole letters only."""
    return name.encode("utf-8")[:width].decode("utf-8", "ignore")


def draw_name(rng, most):
    """A name of 1 to `most` bytes, often of more than 8 so that the cut matters; not 0, which a
    test's study builder takes for no parent."""
    name = ""
    while name in ("", "0"):
        target = rng.randint(1, most)
        name = ""
        while len(name.encode("utf-8")) < target:
            letter = rng.choice(ASCII) if rng.random() < 0.5 else rng.choice(WIDE)
            if len((name + letter).encode("utf-8")) > most:
                break
            name += letter
    return name


def hexed(name):
    return name.encode("utf-8").hex()


def main(seed, pedigrees):
    rng = random.Random(seed)
    ped, pen, kinship, kept_lines = [], [], [], []
    pedigree_names = set()
    for p in range(pedigrees):
        pedigree = draw_name(rng, PEDIGREE_BYTES)
        while pedigree in pedigree_names:
            pedigree = draw_name(rng, PEDIGREE_BYTES)
        pedigree_names.add(pedigree)
        names = []
        while len(names) < 4:
            name = draw_name(rng, PERSON_BYTES)
            if kept(name, KEPT) not in {kept(n, KEPT) for n in names}:
                names.append(name)
        father, mother, first, second = names
        persons = [(father, ".", ".", "M"), (mother, ".", ".", "F"), (first, father, mother, rng.choice("MF")),
                   (second, father, mother, rng.choice("MF"))]
        for name, dad, mom, sex in persons:
            ped.append("%s %s %s %s %s . 1/2" % (pedigree, name, dad, mom, sex))
            value = (len(pen) + 1) / 1000.0
            pen.append("%s %s D1 1/2 %.3f" % (pedigree, name, value))
            parents = [kept(n, KEPT) if n != "." else "-" for n in (dad, mom)]
            kept_lines.append("person %s %s %s %s %s %.3f" % (hexed(pedigree), hexed(kept(name, KEPT)),
                                                               *(hexed(n) if n != "-" else "-" for n in parents), sex,
                                                               value))
        number = {name: 4 - k for k, name in enumerate(names)}
        for a in range(4):
            for b in range(a + 1):
                value = rng.randint(1, 999) / 2000.0 if a != b else 0.5 + rng.randint(0, 99) / 1000.0
                kinship.append("%s %s %s %d %d 1 0.0 1.0 %s" % (pedigree, names[a], names[b], number[names[a]],
                                                              number[names[b]], repr(value)))
                kept_lines.append("pair %s %s %s %s" % (hexed(pedigree), hexed(kept(names[a], KEPT)),
                                                       hexed(kept(names[b], KEPT)), repr(value)))
    files = {
        "s.def": ["D1 1 2 0", "1 0.5", "2 0.5"],
        "s.ped": ped,
        "s.pen": pen,
        "s.ikef": ["IKEFversion1.1.1", "s.pos"] + kinship,
        "s.pos": ["1 CHR1 M1 0.0 0.0 0.0"],
        "kept.txt": kept_lines,
    }
    for name, lines in files.items():
        with open(name, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
