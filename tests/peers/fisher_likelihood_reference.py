#!/usr/bin/python3
"""Pedigree log-likelihoods of quantitative traits under the normal and t models, by scipy.

A simulated three-generation family set (fixed seed): pedigrees of 1 to 12 persons, one with an MZ
twin pair, with sex, a covariate, two traits drawn from the model, missing values and probands.
For each case (one or two traits, with or without probands, normal or t) and each pedigree, over
the values used (trait value present, covariate present when the trait's mean uses it):

  loglik = logpdf(y | mean, Omega) + (n/2) ln 2 pi                 (no probands)
         = [logpdf(all) + (n/2) ln 2 pi] - [logpdf(probands) + (n_P/2) ln 2 pi]
  quad   = r' Omega^-1 r - r_P' Omega_P^-1 r_P
  t model: multivariate_t(loc = mean, shape = Omega, df = nu).logpdf(y) + (n/2) ln 2 pi

with scipy.stats.multivariate_normal and multivariate_t (a suppressed trait counts among all values
but not in the proband block), and the expected information as the
scoring engine defines it (not the exact Fisher information): with w(i) = (Omega^-1)(i, i),
u = Omega^-1 r, V(i) = dmu(i) + sum over the values p at proband positions of dOmega(p, i) u(p), and
sums over the values outside the proband positions,

  I = sum_i w_i V_i V_i' + sum_{i<l} w_i w_l dOmega_il dOmega_il' + 1/2 sum_i w_i^2 dOmega_ii dOmega_ii'.

Covariance: sum over classes of kappa(a, b) (L L')(s, t): ADDITIVE kappa = 2 x kinship (from
tests/peers/kinship_reference.py), ENVIRONMENTAL 1 for the same person (MZ twins are two persons);
one trait: the class's parameter is its variance.

Writes tests/data/scoring/likelihood_persons.txt and likelihood_expected.txt.
Run: /usr/bin/python3 tests/peers/fisher_likelihood_reference.py
"""
import math
import os
import random
import sys

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from kinship_reference import coefficients  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "scoring")


def simulate_families(rng):
    """Pedigrees of three generations: (pedigree, person, father, mother, sex, twin) in parents-first order."""
    sizes = {"S1": 1, "T3": 3, "N5": 5, "G7": 7, "G9": 9, "G12": 12, "Z6": 6}
    out = []
    for ped, size in sizes.items():
        rows = []

        def add(father, mother, sex=None, twin="-"):
            name = f"{ped}_{len(rows) + 1}"
            rows.append((ped, name, father, mother, sex or rng.choice("MF"), twin))
            return name

        if size == 1:
            add("0", "0")
            out.extend(rows)
            continue
        gf = add("0", "0", "M")
        gm = add("0", "0", "F")
        children = []
        if ped == "Z6":
            children.append(add(gf, gm, "F", "T1"))
            children.append(add(gf, gm, "F", "T1"))
        while len(rows) < size:
            if len(children) < 2 or len(rows) + 2 > size or rng.random() < 0.5:
                children.append(add(gf, gm))
            else:
                parent = rng.choice(children)
                sex = [r for r in rows if r[1] == parent][0][4]
                spouse = add("0", "0", "F" if sex == "M" else "M")
                father, mother = (parent, spouse) if sex == "M" else (spouse, parent)
                add(father, mother)
        out.extend(rows[:size])
    return out


def kinship_table(rows):
    table = {}
    for a, b, k, _ in coefficients([(r[1], r[2], r[3], r[4], r[5]) for r in rows], 0):
        table[(a, b)] = table[(b, a)] = float(k)
    return table


# Mean predictors per trait: names over GRAND, FEMALE, MALE, COV (the covariate).
CASES = [
    # name, traits, predictors per trait, classes (kind, b), par, probands, nu, suppressed trait (0 none)
    ("one_trait", 1, [["GRAND", "FEMALE", "MALE", "COV"]], [("ADDITIVE", 1), ("ENVIRONMENTAL", 1)],
     [10.0, 0.5, -0.5, 1.2, 2.0, 1.5], False, None, 0),
    ("one_trait_probands", 1, [["GRAND", "FEMALE", "MALE", "COV"]], [("ADDITIVE", 1), ("ENVIRONMENTAL", 1)],
     [10.0, 0.5, -0.5, 1.2, 2.0, 1.5], True, None, 0),
    ("two_traits", 2, [["GRAND", "COV"], ["GRAND"]], [("ADDITIVE", 2), ("ENVIRONMENTAL", 2)],
     [10.0, 1.2, 5.0, 1.1, 0.4, 0.8, 0.9, 0.3, 0.7], False, None, 0),
    ("two_traits_probands", 2, [["GRAND", "COV"], ["GRAND"]], [("ADDITIVE", 2), ("ENVIRONMENTAL", 2)],
     [10.0, 1.2, 5.0, 1.1, 0.4, 0.8, 0.9, 0.3, 0.7], True, None, 0),
    ("two_traits_suppressed", 2, [["GRAND", "COV"], ["GRAND"]], [("ADDITIVE", 2), ("ENVIRONMENTAL", 2)],
     [10.0, 1.2, 5.0, 1.1, 0.4, 0.8, 0.9, 0.3, 0.7], True, None, 1),
    ("t_model", 1, [["GRAND", "COV"]], [("ADDITIVE", 1), ("ENVIRONMENTAL", 1)],
     [10.0, 1.2, 2.0, 1.5, 5.0], False, 5.0, 0),
]


def loadings(par, offset, b, traits):
    L = np.zeros((traits, b))
    pos = offset
    for t in range(traits):
        for m in range(min(t + 1, b)):
            L[t, m] = par[pos]
            pos += 1
    return L


def class_parts(par, traits, mean_parameters, classes):
    """Per class: V (traits x traits) and dV/dtheta for each of its parameters, with positions."""
    parts = []
    offset = mean_parameters
    for kind, b in classes:
        if traits == 1:
            V = np.array([[par[offset]]])
            parts.append((kind, V, [(offset, np.array([[1.0]]))]))
            offset += 1
            continue
        L = loadings(par, offset, b, traits)
        derivs = []
        pos = offset
        for r in range(traits):
            for m in range(min(r + 1, b)):
                dV = np.zeros((traits, traits))
                for s in range(traits):
                    for t in range(traits):
                        dV[s, t] = (L[t, m] if s == r else 0.0) + (L[s, m] if t == r else 0.0)
                derivs.append((pos, dV))
                pos += 1
        parts.append((kind, L @ L.T, derivs))
        offset = pos
    return parts


def moments(case, rows, values):
    """The used values of a pedigree (person, trait index, at a proband position), probands first,
    with y, the mean, its derivatives, the covariance matrix and its derivatives."""
    name, traits, predictors, classes, par, use_probands, nu, suppressed = case
    par = np.array(par)
    mean_parameters = sum(len(p) for p in predictors)
    P = len(par)
    kin = kinship_table(rows)
    # The used values, probands first (the scoring engine's order is irrelevant to every sum).
    used = []
    for r in rows:
        pname = r[1]
        proband, cov, ys = values[pname]
        for t in range(traits):
            if ys[t] is None:
                continue
            if "COV" in predictors[t] and cov is None:
                continue
            used.append((pname, t, proband and use_probands))
    used.sort(key=lambda v: not v[2])
    n = len(used)
    sex = {r[1]: r[4] for r in rows}
    mu = np.zeros(n)
    dmu = np.zeros((n, P))
    y = np.zeros(n)
    for i, (pname, t, _) in enumerate(used):
        _, cov, ys = values[pname]
        first = sum(len(p) for p in predictors[:t])
        for k, pred in enumerate(predictors[t]):
            x = {"GRAND": 1.0, "FEMALE": float(sex[pname] == "F"), "MALE": float(sex[pname] == "M"),
                 "COV": cov}[pred]
            dmu[i, first + k] = x
            mu[i] += par[first + k] * x
        y[i] = ys[t]
    parts = class_parts(par, traits, mean_parameters, classes)
    omega = np.zeros((n, n))
    domega = np.zeros((P, n, n))
    for i, (a, s, _) in enumerate(used):
        for l, (b, t, _) in enumerate(used):
            for kind, V, derivs in parts:
                kappa = 2.0 * kin[(a, b)] if kind == "ADDITIVE" else float(a == b)
                omega[i, l] += kappa * V[s, t]
                for pos, dV in derivs:
                    domega[pos, i, l] += kappa * dV[s, t]
    return used, y, mu, dmu, omega, domega


def evaluate(case, rows, values):
    name, traits, predictors, classes, par, use_probands, nu, suppressed = case
    P = len(par)
    used, y, mu, dmu, omega, domega = moments(case, rows, values)
    n = len(used)
    # Values at proband positions come first; the proband block leaves out a suppressed trait.
    n_p = sum(1 for v in used if v[2])
    block = [i for i, v in enumerate(used) if v[2] and v[1] + 1 != suppressed]
    half_log_2pi = 0.5 * math.log(2.0 * math.pi)
    if n == 0:
        return 0.0, 0.0, 0, np.zeros((P, P))
    r = y - mu
    inv = np.linalg.inv(omega)
    quad = float(r @ inv @ r)
    if nu is None:
        loglik = stats.multivariate_normal(mu, omega).logpdf(y) + n * half_log_2pi
    else:
        loglik = stats.multivariate_t(loc=mu, shape=omega, df=nu).logpdf(y) + n * half_log_2pi
    if block:
        pb = np.ix_(block, block)
        loglik -= stats.multivariate_normal(mu[block], omega[pb]).logpdf(y[block]) + len(block) * half_log_2pi
        quad -= float(r[block] @ np.linalg.inv(omega[pb]) @ r[block])
    u = inv @ r
    w = np.diag(inv)
    info = np.zeros((P, P))
    for i in range(n_p, n):
        V = dmu[i].copy()
        for p in range(n_p):
            V += domega[:, p, i] * u[p]
        info += w[i] * np.outer(V, V)
        info += 0.5 * w[i] ** 2 * np.outer(domega[:, i, i], domega[:, i, i])
        for l in range(i + 1, n):
            info += w[i] * w[l] * np.outer(domega[:, i, l], domega[:, i, l])
    return float(loglik), quad, n - len(block), info


def main():
    rng = random.Random(20240612)
    gen = np.random.default_rng(20240612)
    rows = simulate_families(rng)
    peds = {}
    for r in rows:
        peds.setdefault(r[0], []).append(r)
    # Values drawn from the two-trait model, then thinned.
    values = {}
    for ped, prow in peds.items():
        kin = kinship_table(prow)
        names = [r[1] for r in prow]
        m = len(names)
        K = np.array([[2.0 * kin[(a, b)] for b in names] for a in names])
        A = np.array([[1.21, 0.44], [0.44, 0.8]])
        E = np.array([[0.81, 0.27], [0.27, 0.58]])
        cov = np.kron(K, A) + np.kron(np.eye(m), E)
        covariate = gen.normal(0.0, 1.0, m)
        draw = gen.multivariate_normal(np.zeros(2 * m), cov)
        for i, name in enumerate(names):
            c = float(np.round(covariate[i], 6))
            y1 = float(np.round(10.0 + 1.2 * c + draw[2 * i], 6))
            y2 = float(np.round(5.0 + draw[2 * i + 1], 6))
            proband = m > 2 and i < 2 and rng.random() < 0.7
            values[name] = (proband, None if rng.random() < 0.1 else c,
                            (None if rng.random() < 0.15 else y1, None if rng.random() < 0.15 else y2))
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, "likelihood_persons.txt"), "w") as f:
        f.write("# pedigree person father mother sex twin proband covariate y1 y2 ('.' missing)"
                " (tests/peers/fisher_likelihood_reference.py)\n")
        for r in rows:
            proband, c, (y1, y2) = values[r[1]]
            text = lambda v: "." if v is None else repr(v)  # noqa: E731
            f.write(" ".join(r) + f" {int(proband)} {text(c)} {text(y1)} {text(y2)}\n")
    with open(os.path.join(DATA, "likelihood_expected.txt"), "w") as f:
        f.write("# case lines: case name traits probands nu suppressed_trait par...; predictors: name trait"
                " names...; class: name kind factors\n")
        f.write("# result lines: result name pedigree loglik quad degrees_of_freedom information (row-major)\n")
        for case in CASES:
            name, traits, predictors, classes, par, use_probands, nu, suppressed = case
            f.write(f"case {name} {traits} {int(use_probands)} {nu if nu else 0} {suppressed} "
                    + " ".join(map(repr, par)) + "\n")
            for t, p in enumerate(predictors):
                f.write(f"predictors {name} {t + 1} " + " ".join(p) + "\n")
            for kind, b in classes:
                f.write(f"class {name} {kind} {b}\n")
            for ped, prow in peds.items():
                loglik, quad, df, info = evaluate(case, prow, values)
                f.write(f"result {name} {ped} {loglik!r} {quad!r} {df} " + " ".join(repr(float(v)) for v in info.ravel())
                        + "\n")


if __name__ == "__main__":
    main()
