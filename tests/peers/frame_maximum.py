#!/usr/bin/python3
"""An independent maximum of the polygenic likelihood (ADDITIVE and ENVIRONMENTAL, every trait on
GRAND, a sex effect and the covariates given), fitted in the data's own frame.

The values are read as the decimal text of the pedigree file and moved into the frame in exact
rational arithmetic: each covariate less its mean over the persons measured for it, in units of
its standard deviation; the traits less their means over the persons measured for all of them,
decorrelated there (each less its exact least-squares fit on the traits before it, D the
combination) and each in units of the standard deviation of that residual. A person measured for
some of the traits only has those decorrelated among themselves in the same way (the fit over the
persons measured for all, restricted to that person's traits). Only then are the values rounded to
doubles. Each value z is thus an exact combination c of the person's trait values less their
origins, whose covariance is w'G'w K + w'E'w [same person] with w = c T (T = D^-1, the frame's
scale: y - origin = T y') and G', E' the frame's covariances, and whose mean is c applied to the
traits' means; the mean is profiled out by generalised least squares over coefficients that the
frame keeps well scaled (those of one predictor over the traits S it predicts, taken as T_SS times
the fitted ones), G' and E' by BFGS from several starts, polished by Newton steps
(multitrait_maximum.Study). A trait that copies another but for noise of 1e-6 of its spread, or a
covariate written as X + 1E+8, thus reaches the arithmetic as numbers of size about 1 with all
their digits. The log-likelihood is taken back to the values as written, less ln |det c| over
the persons; G = T G' T', E likewise, and the mean coefficients in the units as written.

  /usr/bin/python3 tests/peers/frame_maximum.py PEDIGREE_FILE --traits COLUMN [COLUMN ...]
      [--covariates COLUMN[@TRAIT,...] ...] [--grand] [--snps BED]

with the 0-based columns of the pedigree file (pedigree, person, father, mother, sex first; "."
a missing value); a covariate predicts every trait, or with @ the traits given by their places
(from 1) among --traits. A trait's value counts where the person is measured for it and for every
covariate that predicts it. --grand leaves out the sex effect. Prints the log-likelihood (without
the term -(n/2) ln 2 pi), the lower triangles of G and E, and per trait the intercept, the sex
effect (+1 male, -1 female) and the effects of the covariates that predict it, in the units as
written. With --snps, a SNP-major .bed of every person of the pedigree file in its order, also per
SNP "score SNP X2 P" of its joint score test on every trait at the null maximum, followed by X2 P
of its test on each trait alone (score_tests).

A trait that copies others once predictors of its mean or of theirs are taken out is first moved by
those predictors (predictor_shifts), so that the copy is one between the traits alone.
"""
import argparse
import math
import os
import sys
from fractions import Fraction

import numpy as np
from scipy import stats

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from multitrait_maximum import Study, twice_kinship  # noqa: E402


def exact_sqrt(x):
    """The square root of a non-negative Fraction to about 30 digits, as a Fraction."""
    if x == 0:
        return Fraction(0)
    r = Fraction(math.sqrt(float(x)))
    for _ in range(4):
        r = (r + x / r) / 2
    return r


def mean(values):
    return sum(values, Fraction(0)) / len(values)


def standard_deviation(values):
    mu = mean(values)
    return exact_sqrt(sum(((v - mu) ** 2 for v in values), Fraction(0)) / len(values))


def decorrelation(columns, traits):
    """The exact decorrelation of the traits `traits` (in order) over the columns of deviations:
    per trait, its combination of the traits (a dict) over the standard deviation of its residual,
    and that standard deviation."""
    residuals = []  # (residual column, combination)
    for t in traits:
        column = list(columns[t])
        combination = {t: Fraction(1)}
        for earlier, its in residuals:
            c = sum((a * b for a, b in zip(column, earlier)), Fraction(0)) / sum((a * a for a in earlier), Fraction(0))
            column = [a - c * b for a, b in zip(column, earlier)]
            for u, x in its.items():
                combination[u] = combination.get(u, Fraction(0)) - c * x
        residuals.append((column, combination))
    out = []
    for column, combination in residuals:
        unit = exact_sqrt(sum((a * a for a in column), Fraction(0)) / len(column))
        out.append(({u: x / unit for u, x in combination.items()}, unit))
    return out


def least_squares(columns, target):
    """The exact least-squares coefficients of target on the columns (lists of Fractions), by the
    normal equations; a column that the ones before it span gets the coefficient 0."""
    k = len(columns)
    a = [[sum((x * y for x, y in zip(ci, cj)), Fraction(0)) for cj in columns] + [
        sum((x * y for x, y in zip(ci, target)), Fraction(0))] for ci in columns]
    pivots = []
    for j in range(k):
        row = next((r for r in range(len(pivots), k) if a[r][j] != 0), None)
        if row is None:
            continue
        r0 = len(pivots)
        a[r0], a[row] = a[row], a[r0]
        for r in range(k):
            if r != r0 and a[r][j] != 0:
                f = a[r][j] / a[r0][j]
                a[r] = [x - f * y for x, y in zip(a[r], a[r0])]
        pivots.append(j)
    coefficients = [Fraction(0)] * k
    for r0, j in enumerate(pivots):
        coefficients[j] = a[r0][k] / a[r0][j]
    return coefficients


def centred(values):
    mu = mean(values)
    return [v - mu for v in values]


def residual_sum_of_squares(columns, target):
    c = least_squares(columns, target)
    return sum(((y - sum((ci * col[i] for ci, col in zip(c, columns)), Fraction(0))) ** 2
                for i, y in enumerate(target)), Fraction(0)), c


def predictor_shifts(complete, m, own, value):
    """Moves each trait by predictors of its own mean so that a near copy through the predictors
    becomes one between the traits alone: for trait t, the exact least-squares fit over the
    persons measured for all traits of its values on the traits before it and on the predictors of
    its mean and of theirs (about their means). Where that fit leaves less than 1e-3 of what the
    predictors alone leave, each predictor's coefficient c is taken off trait t (a predictor of
    t's own mean: y_t - c x) or put on a trait u before it whose mean has it (y_u + c/a_u x, a_u
    that trait's coefficient). Each move is a change of the mean's coefficients alone, so the
    likelihood's maximum stays where it is. Returns shift[t][p]: the trait's values less
    sum_p shift[t][p] * value(person, p); each shift is rounded to a double (any shift is such a
    change), and the moves go on until no near copy keeps a predictor in its fit."""
    shift = [dict() for _ in range(m)]

    def moved(person, t):
        return person[5][t] - sum((s * value(person, p) for p, s in shift[t].items()), Fraction(0))

    for _ in range(m + 1):
        changed = False
        for t in range(1, m):
            union = sorted(set().union(*(own[u] for u in range(t + 1))), key=str)
            predictors = [centred([value(person, p) for person in complete]) for p in union]
            target = centred([moved(person, t) for person in complete])
            traits = [centred([moved(person, u) for person in complete]) for u in range(t)]
            left, _ = residual_sum_of_squares(predictors, target)
            rest, c = residual_sum_of_squares(traits + predictors, target)
            if left == 0 or rest >= Fraction(1, 10 ** 6) * left:
                continue
            a = c[:t]
            for p, cp, x in zip(union, c[t:], predictors):
                # A coefficient that moves the fit by less than 1e-3 of what it leaves is the
                # rounding of one taken off before.
                if cp * cp * sum((v * v for v in x), Fraction(0)) <= Fraction(1, 10 ** 6) * rest:
                    continue
                if p in own[t]:
                    shift[t][p] = shift[t].get(p, Fraction(0)) + Fraction(float(cp))
                else:
                    u = max((u for u in range(t) if p in own[u] and a[u] != 0), key=lambda u: abs(a[u]))
                    shift[u][p] = shift[u].get(p, Fraction(0)) - Fraction(float(cp / a[u]))
                changed = True
        if not changed:
            return shift
    sys.exit("the predictors' coefficients of a near copy do not settle")


class FrameStudy(Study):
    """The likelihood of values that are combinations of the traits: per value its float value,
    its row of the mean's design and its weights w over the frame's traits."""

    def __init__(self, families, traits, columns):
        self.traits = traits
        self.columns = columns
        groups = {}
        for rows, values in families:
            if not values:
                continue  # a family without a measured value adds nothing
            k = twice_kinship(rows)
            n = len(values)
            person = np.array([v[0] for v in values])
            w = np.array([v[3] for v in values])
            group = groups.setdefault(n, {"y": [], "x": [], "k": [], "d": [], "w": []})
            group["y"].append(np.array([v[1] for v in values]))
            group["x"].append(np.array([v[2] for v in values]))
            group["k"].append(k[np.ix_(person, person)])
            group["d"].append((person[:, None] == person[None, :]).astype(float))
            group["w"].append(w)
        self.groups = [{key: np.array(rows) for key, rows in g.items()} for g in groups.values()]

    @staticmethod
    def covariance(grp, g, e):
        w = grp["w"]
        return np.einsum("fim,mk,fjk->fij", w, g, w) * grp["k"] + np.einsum("fim,mk,fjk->fij", w, e, w) * grp["d"]

    def class_gradient(self, grp, m):
        return np.einsum("fim,fij,fjk->mk", grp["w"], m, grp["w"])

    def starts(self):
        """The frame's traits are of variance about 1: their variance split between the classes."""
        m = self.traits
        out = []
        for share in (0.5, 0.2, 0.8, 0.05):
            lg = math.sqrt(share) * np.eye(m)
            le = math.sqrt(1.0 - share) * np.eye(m)
            out.append(np.concatenate([lg[np.tril_indices(m)], le[np.tril_indices(m)]]))
        return out


def score_tests(families, persons, traits, g, e, b, scores):
    """The score statistics of every SNP at the null maximum (frame covariances g and e, mean
    coefficients b), with their p-values: first the joint test of its effects on every trait, then
    the test of its effect on each trait alone (the others' at 0). Per family, with V the covariance
    of its values in the frame and r = z - X b, the SNP enters the mean of a value with weights w
    over the frame's traits, or c over the traits as written (its combination of them), times the
    person's genotype score; with G_u its design on one effect,
        U_u = sum G_u' V^-1 r,  Q_ul = sum G_u' V^-1 G_l,  W_u = sum X' V^-1 G_u,  N = sum X' V^-1 X,
        X2 = U' (Q - W' N^-1 W)^-1 U, upper tail of chi-square with as many degrees of freedom as
    effects. The joint test is the same on the frame's effects, where it is formed."""
    snps = scores.shape[1]
    p = len(b)
    effects = 2 * traits  # the frame's traits' effects, then the traits' own
    u_sum = np.zeros((effects, snps))
    q_sum = np.zeros((effects, effects, snps))
    w_sum = np.zeros((p, effects, snps))
    n_sum = np.zeros((p, p))
    for (rows, values), who in zip(families, persons):
        if not values:
            continue
        k = twice_kinship(rows)
        index = np.array([v[0] for v in values])
        weights = np.array([v[3] for v in values])
        combination = np.array([v[4] for v in values])
        x = np.array([v[2] for v in values])
        r = np.array([v[1] for v in values]) - x @ b
        v = (weights @ g @ weights.T) * k[np.ix_(index, index)] + (weights @ e @ weights.T) * (
            index[:, None] == index[None, :])
        v_inverse = np.linalg.inv(v)
        n_sum += x.T @ v_inverse @ x
        genotype = scores[np.array(who), :]
        design = [genotype * weights[:, t:t + 1] for t in range(traits)] + [
            genotype * combination[:, t:t + 1] for t in range(traits)]
        for t in range(effects):
            u_sum[t] += design[t].T @ (v_inverse @ r)
            w_sum[:, t] += x.T @ v_inverse @ design[t]
            for l in range(effects):
                q_sum[t, l] += np.sum(design[t] * (v_inverse @ design[l]), axis=0)
    n_inverse = np.linalg.inv(n_sum)
    out = []
    for j in range(snps):
        information = q_sum[:, :, j] - w_sum[:, :, j].T @ n_inverse @ w_sum[:, :, j]
        row = []
        for kept in [list(range(traits))] + [[traits + t] for t in range(traits)]:
            statistic = float(u_sum[kept, j] @ np.linalg.solve(information[np.ix_(kept, kept)], u_sum[kept, j]))
            row += [statistic, float(stats.chi2.sf(statistic, len(kept)))]
        out.append(row)
    return out


def genotype_scores(path, people):
    """people x SNPs of a SNP-major .bed: copies of allele 2 minus one (-1, 0, 1), NaN missing."""
    raw = np.fromfile(path, dtype=np.uint8)[3:]
    width = (people + 3) // 4
    raw = raw.reshape(-1, width)
    codes = np.stack([(raw >> shift) & 3 for shift in (0, 2, 4, 6)], axis=2).reshape(raw.shape[0], 4 * width)
    return np.array([-1.0, np.nan, 0.0, 1.0])[codes[:, :people]].T


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pedigree")
    parser.add_argument("--traits", type=int, nargs="+", required=True)
    parser.add_argument("--covariates", nargs="*", default=[])
    parser.add_argument("--grand", action="store_true")
    parser.add_argument("--snps")
    args = parser.parse_args()
    m = len(args.traits)
    covariates = []  # (column, the traits it predicts)
    for text in args.covariates:
        column, _, of = text.partition("@")
        covariates.append((int(column), [int(t) - 1 for t in of.split(",")] if of else list(range(m))))

    people = []  # (pedigree, name, father, mother, sex, {trait: value}, {covariate: value})
    for line in open(args.pedigree):
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        x = {c: Fraction(w[column]) for c, (column, _) in enumerate(covariates) if w[column] != "."}
        y = {}
        for t, column in enumerate(args.traits):
            if w[column] != "." and all(c in x for c, (_, of) in enumerate(covariates) if t in of):
                y[t] = Fraction(w[column])
        people.append((w[0], w[1], w[2], w[3], w[4], y, x))
    complete = [p for p in people if len(p[5]) == m]

    # Each trait's own predictors: the sex effect (without --grand) and its covariates.
    own = [({"sex"} if not args.grand else set()) | {c for c, (_, of) in enumerate(covariates) if t in of}
           for t in range(m)]

    def raw(person, p):
        return Fraction(1 if person[4] == "M" else -1) if p == "sex" else person[6][p]

    shift = predictor_shifts(complete, m, own, raw)
    people = [person[:5] + ({t: y - sum((s * raw(person, p) for p, s in shift[t].items()), Fraction(0))
                             for t, y in person[5].items()}, person[6]) for person in people]
    complete = [p for p in people if len(p[5]) == m]

    # The traits' origins and decorrelation over the persons measured for all of them.
    y_origin = [mean([p[5][t] for p in complete]) for t in range(m)]
    deviations = {t: [p[5][t] - y_origin[t] for p in complete] for t in range(m)}
    full = decorrelation(deviations, range(m))
    d = [[full[s][0].get(t, Fraction(0)) for t in range(m)] for s in range(m)]
    scale = [[Fraction(0)] * m for _ in range(m)]  # T = D^-1, lower triangular
    for u in range(m):
        for t in range(u, m):
            rhs = Fraction(1 if t == u else 0) - sum((d[t][v] * scale[v][u] for v in range(u, t)), Fraction(0))
            scale[t][u] = rhs / d[t][t]
    patterns = {}

    def pattern(traits):
        if traits not in patterns:
            patterns[traits] = full if len(traits) == m else decorrelation(deviations, traits)
        return patterns[traits]

    # The covariates in their frame: less their mean over the persons measured, in units of their
    # standard deviation.
    x_origin, x_unit = [], []
    for c in range(len(covariates)):
        measured = [p[6][c] for p in people if c in p[6]]
        x_origin.append(mean(measured))
        x_unit.append(standard_deviation(measured))
    # The mean's predictors: the intercept and the sex effect of every trait, then the covariates,
    # each over the traits it predicts; the coefficients of one predictor over its traits S are
    # T_SS times those fitted.
    blocks = [("intercept", list(range(m)))]
    if not args.grand:
        blocks.append(("sex", list(range(m))))
    blocks += [(c, of) for c, (_, of) in enumerate(covariates)]
    starts = []
    for _, of in blocks:
        starts.append(sum(len(s) for _, s in blocks[:len(starts)]))

    def predictor(block, person):
        what = blocks[block][0]
        if what == "intercept":
            return Fraction(1)
        if what == "sex":
            return Fraction(1 if person[4] == "M" else -1)
        return (person[6][what] - x_origin[what]) / x_unit[what]

    families = {}
    log_jacobian = Fraction(0)
    jacobian_terms = []
    persons = {}  # per family, the place in the pedigree file of the person of each value
    for number, person in enumerate(people):
        families.setdefault(person[0], ([], []))
        rows, values = families[person[0]]
        index = len(rows)
        rows.append((person[1], person[2], person[3]))
        traits = tuple(sorted(person[5]))
        if not traits:
            continue
        for combination, unit in pattern(traits):
            z = sum((x * (person[5][t] - y_origin[t]) for t, x in combination.items()), Fraction(0))
            weights = [float(sum((x * scale[t][u] for t, x in combination.items()), Fraction(0))) for u in range(m)]
            design = []
            for block, (_, of) in enumerate(blocks):
                value = predictor(block, person) if any(combination.get(t, 0) != 0 for t in of) else Fraction(0)
                for u in of:
                    design.append(float(value * sum((combination.get(t, Fraction(0)) * scale[t][u]
                                                     for t in of if t >= u), Fraction(0))))
            values.append((index, float(z), design, weights, [float(combination.get(t, 0)) for t in range(m)]))
            persons.setdefault(person[0], []).append(number)
            jacobian_terms.append(unit)
    log_det = sum(math.log(float(u)) for u in jacobian_terms)
    study = FrameStudy(list(families.values()), m, sum(len(of) for _, of in blocks))
    value, theta = study.maximise()
    value -= log_det
    lg, le = study.factors(theta)
    b = study.profile(theta)[2]

    t_float = np.array([[float(x) for x in row] for row in scale])
    g = t_float @ (lg @ lg.T) @ t_float.T
    e_cov = t_float @ (le @ le.T) @ t_float.T
    effects = {}  # (trait, block): the coefficient in the units as written
    for block, (_, of) in enumerate(blocks):
        fitted = b[starts[block]:starts[block] + len(of)]
        for i, t in enumerate(of):
            effects[(t, block)] = sum(float(scale[t][u]) * fitted[j] for j, u in enumerate(of) if u <= t)
    lower = np.tril_indices(m)
    print(f"loglik {value:.8f}")
    print("G", " ".join(f"{v:.10g}" for v in g[lower]))
    print("E", " ".join(f"{v:.10g}" for v in e_cov[lower]))
    first_covariate = 1 if args.grand else 2
    for t in range(m):
        row = [effects[(t, 0)] + float(y_origin[t])]
        if not args.grand:
            row.append(effects[(t, 1)] + float(shift[t].get("sex", 0)))
        for block in range(first_covariate, len(blocks)):
            if t not in blocks[block][1]:
                continue
            c = blocks[block][0]
            slope = effects[(t, block)] / float(x_unit[c])
            row.append(slope + float(shift[t].get(c, 0)))
            row[0] -= slope * float(x_origin[c])
        print("b", " ".join(f"{v:.10g}" for v in row))
    if args.snps:
        scores = genotype_scores(args.snps, len(people))
        tests = score_tests(list(families.values()), [persons.get(f, []) for f in families], m, lg @ lg.T, le @ le.T,
                            b, scores)
        for j, row in enumerate(tests):
            print(f"score {j + 1}", " ".join(f"{x:.10g}" for x in row))


if __name__ == "__main__":
    main()
