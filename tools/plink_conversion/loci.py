"""Chosen SNPs of the study as codominant model loci: their names, their definition lines, the
genotype texts of the persons, the map and key files and the check of inheritance."""
from plink_conversion.bed import NO_CALL
from plink_conversion.bim import GENERATED, generated_name
from plink_conversion.files import MISSING, Refused, fits, read_rows, size

LOCUS_NAME_LENGTH = 8
ALLELE_NAME_LENGTH = 8
# The pedigree file keeps 10 bytes of a genotype text (allele/allele).
GENOTYPE_LENGTH = 10
HETEROZYGOTE = 2
# The chromosome labels the program reads as X-linked (upper-cased, blanks removed).
X_LABELS = ("X", "23", "CHRX", "CHR23")


def chosen_snps(bim, extract, snps):
    """The .bim lines (0-based, in .bim order) of the SNPs named by an --extract file (first column) or
    an --snps list of names and name1-name2 ranges; every SNP when neither is given. A name on
    several .bim lines chooses each of them, as plink1.9 --extract and plink2 --snps do (the locus
    names tell them apart); a range needs a first and a last SNP named once, as plink2 does."""
    lines_of = {}
    for k, row in enumerate(bim):
        lines_of.setdefault(row[1], []).append(k)

    def find(name, where):
        if name not in lines_of:
            raise Refused("%s names the SNP %s, which is not in the .bim" % (where, name))
        return lines_of[name]

    def end_of_range(name, item, end):
        if not name:
            raise Refused("--snps range %s names no SNP where it %s: a range is first-last, two SNPs of the .bim"
                          % (item, end))
        lines = find(name, "--snps range %s" % item)
        if len(lines) > 1:
            raise Refused("--snps range %s %s at SNP %s, which is on .bim lines %s: a range runs between SNPs named "
                          "once (name each SNP of the range instead)"
                          % (item, end, name, ", ".join(str(k + 1) for k in lines[:-1]) + " and %d" % (lines[-1] + 1)))
        return lines[0]

    if extract is not None:
        rows = read_rows(extract)
        if not rows:
            raise Refused("%s names no SNP: an --extract file lists the SNPs written, one name per line" % extract)
        return sorted({k for _, fields in rows for k in find(fields[0], extract)})
    if snps is not None:
        chosen = set()
        for item in snps.split(","):
            if not item:
                raise Refused("--snps %s holds an empty name: names and first-last ranges, separated by single "
                              "commas" % snps)
            if item in lines_of or "-" not in item:
                chosen.update(find(item, "--snps"))
                continue
            first, last = item.split("-", 1)
            a, b = end_of_range(first, item, "starts"), end_of_range(last, item, "ends")
            if a > b:
                raise Refused("--snps range %s runs backwards in the .bim (%s comes after %s)" % (item, first, last))
            chosen.update(range(a, b + 1))
        return sorted(chosen)
    return list(range(len(bim)))


def locus_names(bim, chosen, taken):
    """A unique name of at most 8 characters per chosen SNP: the SNP's name when it fits, is a name of
    the program and is not yet taken (by an earlier SNP or by the names in `taken`); otherwise S and
    the SNP's number in the .bim (S0000042), the same in every run of the same .bim."""
    names = []
    used = set(taken)
    for k in chosen:
        name = bim[k][1]
        if not fits(name, LOCUS_NAME_LENGTH) or name in used or GENERATED.match(name):
            name = generated_name(k)
        if size(name) > LOCUS_NAME_LENGTH or name in used:
            raise Refused("SNP %s on line %d of the .bim gets no locus name of 8 characters" % (bim[k][1], k + 1))
        used.add(name)
        names.append(name)
    return names


def alleles_of(row):
    """The alleles of a .bim line (allele 0 of a SNP without a second allele left out)."""
    alleles = [a for a in row[4:6] if a != "0"]
    for a in alleles:
        if not fits(a, ALLELE_NAME_LENGTH):
            raise Refused("allele %r of SNP %s cannot be an allele of a model locus: at most %d bytes, no "
                          "blank, comma, quote or '!'; leave the SNP out (--extract, --snps)"
                          % (a, row[1], ALLELE_NAME_LENGTH))
    return alleles


def definition_lines(bim, chosen, names):
    """Per locus: name, chromosome, its alleles, no declared phenotype (codominant), its position; the
    allele lines carry no frequencies, so the options estimate them by gene counting."""
    lines = []
    for k, name in zip(chosen, names):
        chrom, _snp, _cm, bp = bim[k][:4]
        alleles = alleles_of(bim[k])
        lines.append("%-8s %-8s %d 0 POS=%s" % (name, chrom, len(alleles), bp))
        lines += alleles
    return lines


def x_linked(chrom):
    return chrom.replace(" ", "").upper() in X_LABELS


def genotype_texts(bed, bim, chosen, fam, sex):
    """Per chosen SNP, the genotype text of every .fam person (a1/a1, a1/a2, a2/a2, or missing). A
    text longer than the pedigree file keeps, and a heterozygous male at an X-linked SNP, which the
    program refuses, are refused."""
    columns = []
    for k in chosen:
        a1, a2 = bim[k][4], bim[k][5]
        text = {0: "%s/%s" % (a1, a1), 2: "%s/%s" % (a1, a2), 3: "%s/%s" % (a2, a2), NO_CALL: MISSING}
        codes = bed.codes(k)
        for code in set(codes):
            if size(text[code]) > GENOTYPE_LENGTH:
                raise Refused("SNP %s has the genotype %s of %d bytes; the pedigree file keeps %d of a genotype, so "
                              "its alleles cannot be those of a model locus: leave the SNP out (--extract, --snps)"
                              % (bim[k][1], text[code], size(text[code]), GENOTYPE_LENGTH))
        if x_linked(bim[k][0]):
            check_male_homozygotes(bim[k], codes, fam, sex)
        columns.append([text[c] for c in codes])
    return columns


def check_male_homozygotes(row, codes, fam, sex):
    males = [p for p, code in enumerate(codes) if code == HETEROZYGOTE and sex[p] == "M"]
    if males:
        first = fam[males[0]]
        raise Refused("SNP %s lies on chromosome %s, which the program reads as X-linked, and %d males are "
                      "heterozygous there (the first is %s of family %s); a male carries one allele there, so set "
                      "such calls missing first (plink1.9 --set-hh-missing --make-bed) or leave the SNP out"
                      % (row[1], row[0], len(males), first[1], first[0]))


def map_lines(bim, chosen, names):
    return ["! locus    chromosome   base-pair position (MAP_DISTANCE_UNITS = BASES)"] + [
        "%-8s %-8s %s" % (name, bim[k][0], bim[k][3]) for k, name in zip(chosen, names)]


def key_lines(bim, chosen, names, bed_named):
    """One line per locus; a SNP whose alleles were named from the .bed (`bed_named`) says so."""
    note = "   ! alleles 1 and 2 named by the .bed codes 00 and 11 (.bim: 0 0)"
    return ["! locus    SNP              chromosome  base-pair position"] + [
        "%-8s %-16s %-8s %s%s" % (name, bim[k][1], bim[k][0], bim[k][3], note if k in bed_named else "")
        for k, name in zip(chosen, names)]


def inheritance_errors(bed, bim, fam, sex, chosen, names):
    """The families with an inheritance error at each chosen SNP: a child whose genotype no child of
    its typed parents can have (a parent-child pair sharing no allele, or a trio whose parents cannot
    give the child's genotype). At an X-linked SNP a son has his mother's allele alone, so only she
    is compared with him. Returns the lines 'locus SNP family child', one per child in error, and the
    families in error per locus name."""
    place = {(row[0], row[1]): k for k, row in enumerate(fam)}
    lines = []
    families = {}
    for k_snp, name in zip(chosen, names):
        codes = bed.codes(k_snp)
        x = x_linked(bim[k_snp][0])
        for k, (fid, iid, father, mother, *_rest) in enumerate(fam):
            child = codes[k]
            if child == NO_CALL or father == "0":
                continue
            passing = (mother,) if x and sex[k] == "M" else (father, mother)
            parents = [codes[place[(fid, p)]] for p in passing if (fid, p) in place]
            parents = [p for p in parents if p != NO_CALL]
            if not parents or _possible(child, parents):
                continue
            lines.append("%-8s %-16s %-8s %s" % (name, bim[k_snp][1], fid, iid))
            families.setdefault(name, set()).add(fid)
    return lines, families


# The alleles a genotype code can pass on: 0 allele 1 only, 2 either, 3 allele 2 only.
_PASSED = {0: {1}, 2: {1, 2}, 3: {2}}
_CHILD = {0: (1, 1), 2: (1, 2), 3: (2, 2)}


def _possible(child, parents):
    a, b = _CHILD[child]
    if len(parents) == 1:
        return bool({a, b} & _PASSED[parents[0]])
    first, second = (_PASSED[p] for p in parents)
    return (a in first and b in second) or (b in first and a in second)
