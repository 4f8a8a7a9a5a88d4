#!/usr/bin/python3
"""A pedigree file written another way, as a user might record the same study: trait or covariate
columns in other units or from another origin, or the pedigrees in reverse order (with the binary
SNP data file's person slots following them).

  /usr/bin/python3 tests/tools/transformed_study.py IN OUT [--scale COLUMN FACTOR] [--shift COLUMN OFFSET]
      [--missing TEXT] [--reverse] [--bed IN OUT] [--typed COLUMN VALUE] [--needed COLUMN]

COLUMN counts the fields of a person's line from 1 (pedigree, person, father, mother, ...). Values
are changed in decimal arithmetic on the text as written, so a value times 1E-6 or plus 1E+8 is
exactly the written value moved, with every digit kept; a missing value ("." or the text of
--missing) stays missing. --reverse writes the pedigrees (runs of lines with the same first field)
in reverse order, each pedigree's lines in their own order, comment lines before the first person
first. --bed rewrites a SNP-major binary SNP data file for the new order of the persons: its slots
are the persons typed at the SNPs in pedigree-file order, those whose field --typed COLUMN reads
VALUE (every person without --typed). The script prints, for each changed column, the count of
values it changed among the typed persons whose fields --needed (the predictors of the trait) are
not missing: "values COLUMN COUNT".
"""
import argparse
import decimal
import sys

decimal.getcontext().prec = 60


def changed(text, factor, offset):
    value = decimal.Decimal(text)
    if factor is not None:
        value *= decimal.Decimal(factor)
    if offset is not None:
        value += decimal.Decimal(offset)
    # Plain positional text for ordinary magnitudes, the exponent form for the others.
    if value != 0 and not (decimal.Decimal("1E-12") <= abs(value) < decimal.Decimal("1E+15")):
        return "{:E}".format(value.normalize())
    return format(value.normalize(), "f")


def reorder_bed(source, target, old_slots, new_slots):
    data = open(source, "rb").read()
    n = len(old_slots)
    block = (2 * n + 7) // 8
    if len(data) < 3 or (len(data) - 3) % block != 0:
        sys.exit("the SNP data file does not hold whole blocks of %d persons" % n)
    position = {person: slot for slot, person in enumerate(old_slots)}
    order = [position[p] for p in new_slots]
    out = bytearray(data[:3])
    for start in range(3, len(data), block):
        old = data[start:start + block]
        new = bytearray(block)
        for slot, source_slot in enumerate(order):
            bits = (old[source_slot // 4] >> (2 * (source_slot % 4))) & 3
            new[slot // 4] |= bits << (2 * (slot % 4))
        out += new
    open(target, "wb").write(bytes(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--scale", nargs=2, action="append", default=[], metavar=("COLUMN", "FACTOR"))
    parser.add_argument("--shift", nargs=2, action="append", default=[], metavar=("COLUMN", "OFFSET"))
    parser.add_argument("--missing", action="append", default=["."])
    parser.add_argument("--reverse", action="store_true")
    parser.add_argument("--bed", nargs=2, metavar=("IN", "OUT"))
    parser.add_argument("--typed", nargs=2, metavar=("COLUMN", "VALUE"))
    parser.add_argument("--needed", type=int, action="append", default=[])
    args = parser.parse_args()

    columns = {}
    for column, factor in args.scale:
        columns.setdefault(int(column), [None, None])[0] = factor
    for column, offset in args.shift:
        columns.setdefault(int(column), [None, None])[1] = offset

    head, pedigrees = [], []
    for line in open(args.source).read().splitlines():
        fields = line.split()
        if not fields or line.lstrip().startswith("!"):
            if pedigrees:
                pedigrees[-1][1].append(line)
            else:
                head.append(line)
            continue
        if not pedigrees or pedigrees[-1][0] != fields[0]:
            pedigrees.append((fields[0], []))
        pedigrees[-1][1].append(line)

    def typed(fields):
        return args.typed is None or fields[int(args.typed[0]) - 1] == args.typed[1]

    counts = dict.fromkeys(columns, 0)
    rewritten = []
    for name, lines in pedigrees:
        new_lines = []
        for line in lines:
            fields = line.split()
            if fields and not line.lstrip().startswith("!"):
                for column, (factor, offset) in columns.items():
                    if fields[column - 1] in args.missing:
                        continue
                    fields[column - 1] = changed(fields[column - 1], factor, offset)
                    if typed(fields) and all(fields[k - 1] not in args.missing for k in args.needed):
                        counts[column] += 1
                line = " ".join(fields)
            new_lines.append(line)
        rewritten.append((name, new_lines))

    order = list(reversed(rewritten)) if args.reverse else rewritten
    with open(args.out, "w") as out:
        for line in head:
            out.write(line + "\n")
        for _, lines in order:
            for line in lines:
                out.write(line + "\n")

    if args.bed:
        def slots(blocks):
            return [(f[0], f[1]) for _, lines in blocks for f in (l.split() for l in lines)
                    if f and not f[0].startswith("!") and typed(f)]
        reorder_bed(args.bed[0], args.bed[1], slots(rewritten), slots(order))

    for column in sorted(counts):
        print("values", column, counts[column])


if __name__ == "__main__":
    main()
