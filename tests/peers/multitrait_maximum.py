#!/usr/bin/python3
"""An independent maximum of the multivariate-normal likelihood of several traits in pedigrees.

The model is the polygenic fit's with the classes ADDITIVE and ENVIRONMENTAL, each with as many
factors as traits, and the predictors GRAND and SEX of every trait: the values of a family, in any
order, are normal with mean X b (per trait an intercept and a sex effect, +1 male, -1 female,
which spans the same means as GRAND, FEMALE and MALE with FEMALE + MALE = 0; with the expected
allele counts c_1..c_A of a locus, also per trait the effects of its alleles summing to 0, which
span the covariates c_a - c_A, a < A, as the QTL scan's locus fit) and covariance
G(s, t) K(i, j) + E(s, t) [i = j] between trait s of person i and trait t of person j, K twice the
kinship of the family. The log-likelihood is summed over the families without the term
-(n/2) ln 2 pi, as the fit prints it.

The mean is profiled out by generalised least squares; G = Lg Lg' and E = Le Le' are maximised
over their lower-triangular factors with scipy's BFGS on the analytic gradient of the profile
log-likelihood, from several starts (the one with the largest maximum wins), then polished by
Newton steps on a finite-difference Hessian of that gradient. Families are grouped by their number
of observed values so that every group is evaluated as one stack of matrices.

Used by the two-trait fit checks (tests/peers/two_trait_null_studies.py) and on its own:
  /usr/bin/python3 tests/peers/multitrait_maximum.py PEDIGREE_FILE COLUMN [COLUMN ...]
      [--counts ALLELE_COUNT_FILE LOCUS] [--grand] [--errors] [--exact]
with the 0-based columns of the traits in the pedigree file (pedigree, person, father, mother,
sex first; "." a missing value; "!" a comment line) and, with --counts, the expected allele counts
of LOCUS (of at most four alleles) from an allele-count file (a person without them counts as
missing); with --grand, the traits on GRAND alone (no sex effect); prints the maximum, the
estimates of G, E and the mean coefficients b (per trait the intercept and the sex effect, with
--counts then the allele effects), with --errors the standard errors of G, E (where the maximum is
inside the bounds), and with --exact the maximum evaluated in exact rational arithmetic ("exact").
The sixth column holds MZ twin designators: the members of a set share one genome.
"""
import math
import sys
from fractions import Fraction

import numpy as np
from scipy import optimize


def jacobian(f, theta, share):
    """The central-difference Jacobian of the vector function f at theta, each step `share` of the
    parameter's size (at least of 1)."""
    columns = []
    for j in range(theta.size):
        step = share * max(1.0, abs(theta[j]))
        up = theta.copy()
        up[j] += step
        down = theta.copy()
        down[j] -= step
        columns.append((f(up) - f(down)) / (2 * step))
    return np.column_stack(columns)


def twice_kinship(rows, twins=None):
    """2 * kinship matrix of one family, rows (name, father, mother) with parents first; twins maps
    the names of MZ twins to their designators: the members of a set share one genome, each later
    member taking the first one's row."""
    index = {r[0]: i for i, r in enumerate(rows)}
    n = len(rows)
    phi = np.zeros((n, n))
    first_twin = {}
    for j, (name, fa, mo) in enumerate(rows):
        designator = (twins or {}).get(name)
        if designator is not None and designator in first_twin:
            t = first_twin[designator]
            phi[j, :j] = phi[t, :j]
            phi[:j, j] = phi[:j, t]
            phi[j, j] = phi[t, t]
        elif fa in index and mo in index:
            f, m = index[fa], index[mo]
            phi[j, j] = 0.5 * (1.0 + phi[f, m])
            for i in range(j):
                phi[i, j] = phi[j, i] = 0.5 * (phi[i, f] + phi[i, m])
        else:
            phi[j, j] = 0.5
        if designator is not None:
            first_twin.setdefault(designator, j)
    return 2.0 * phi


class Study:
    """The observed values of every family, grouped by their count."""

    def __init__(self, families, traits, covariates=0, twins=None, sex=True):
        """families: lists of (name, father, mother, sex, [value or None per trait]), each row with
        its `covariates` further predictors of every trait as a sixth element (None: missing);
        twins: per family, the MZ twin designators by name (None: no twins); without `sex` the
        traits have no sex effect (GRAND alone and the covariates)."""
        self.traits = traits
        self.sexed = 1 if sex else 0
        self.per_trait = 1 + self.sexed + covariates
        self.columns = self.per_trait * traits
        groups = {}
        self.values = 0
        for f, rows in enumerate(families):
            k = twice_kinship([(r[0], r[1], r[2]) for r in rows], twins[f] if twins else None)
            cells = [(i, t) for i, r in enumerate(rows) for t in range(traits)
                     if r[4][t] is not None and (covariates == 0 or r[5] is not None)]
            if not cells:
                continue
            n = len(cells)
            self.values += n
            y = np.array([rows[i][4][t] for i, t in cells])
            x = np.zeros((n, self.columns))
            for v, (i, t) in enumerate(cells):
                first = self.per_trait * t
                x[v, first] = 1.0
                if sex:
                    x[v, first + 1] = 1.0 if rows[i][3] == "M" else -1.0
                if covariates:
                    x[v, first + 1 + self.sexed:first + self.per_trait] = rows[i][5]
            persons = np.array([i for i, _ in cells])
            trait = np.array([t for _, t in cells])
            group = groups.setdefault(n, {"y": [], "x": [], "k": [], "d": [], "s": [], "t": []})
            group["y"].append(y)
            group["x"].append(x)
            group["k"].append(k[np.ix_(persons, persons)])
            group["d"].append((persons[:, None] == persons[None, :]).astype(float))
            group["s"].append(np.broadcast_to(trait[:, None], (n, n)))
            group["t"].append(np.broadcast_to(trait[None, :], (n, n)))
        self.groups = []
        for g in groups.values():
            self.groups.append({key: np.array(rows) for key, rows in g.items()})

    def factors(self, theta):
        m = self.traits
        half = m * (m + 1) // 2
        lg = np.zeros((m, m))
        le = np.zeros((m, m))
        lg[np.tril_indices(m)] = theta[:half]
        le[np.tril_indices(m)] = theta[half:]
        return lg, le

    @staticmethod
    def outside(theta, gradient):
        """Where the likelihood cannot be formed: minus infinity, which the searches step back from."""
        return (-np.inf, np.zeros_like(theta), None) if gradient else -np.inf

    @staticmethod
    def covariance(grp, g, e):
        """The covariance matrices of a group's families under the trait covariances G and E."""
        return g[grp["s"], grp["t"]] * grp["k"] + e[grp["s"], grp["t"]] * grp["d"]

    def class_gradient(self, grp, m):
        """d loglik / d(a class's trait covariance matrix), from m = d loglik / dV times the class's
        coefficients, summed over the cells of each trait pair."""
        out = np.zeros((self.traits, self.traits))
        for s in range(self.traits):
            for t in range(self.traits):
                out[s, t] = (m * ((grp["s"] == s) & (grp["t"] == t))).sum()
        return out

    def profile(self, theta, gradient=True):
        """The profile log-likelihood at the factors theta, with its gradient in theta and the
        mean coefficients b."""
        lg, le = self.factors(theta)
        g = lg @ lg.T
        e = le @ le.T
        total = 0.0
        a = np.zeros((self.columns, self.columns))
        c = np.zeros(self.columns)
        cached = []
        for grp in self.groups:
            v = self.covariance(grp, g, e)
            try:
                chol = np.linalg.cholesky(v)
            except np.linalg.LinAlgError:
                return self.outside(theta, gradient)
            w = np.linalg.inv(v)
            total -= np.log(np.diagonal(chol, axis1=1, axis2=2)).sum()
            wx = w @ grp["x"]
            a += np.einsum("fvi,fvj->ij", grp["x"], wx)
            c += np.einsum("fvi,fv->i", wx, grp["y"])
            cached.append(w)
        try:
            b = np.linalg.solve(a, c)
        except np.linalg.LinAlgError:
            return self.outside(theta, gradient)
        dg = np.zeros((self.traits, self.traits))
        de = np.zeros((self.traits, self.traits))
        for grp, w in zip(self.groups, cached):
            r = grp["y"] - grp["x"] @ b
            u = np.einsum("fvw,fw->fv", w, r)
            total -= 0.5 * np.einsum("fv,fv->", r, u)
            if gradient:
                # d loglik / dV = -1/2 (W - u u'), summed over the cells of each trait pair.
                m = -0.5 * (w - u[:, :, None] * u[:, None, :])
                dg += self.class_gradient(grp, m * grp["k"])
                de += self.class_gradient(grp, m * grp["d"])
        if not gradient:
            return total
        # dG = dL L' + L dL': d/dL = (dg + dg') L.
        grad_g = ((dg + dg.T) @ lg)[np.tril_indices(self.traits)]
        grad_e = ((de + de.T) @ le)[np.tril_indices(self.traits)]
        return total, np.concatenate([grad_g, grad_e]), b

    def starts(self):
        """Starting factors: the residual covariance split between the classes in several ways."""
        # The residual variance of each trait by ordinary least squares, split between the classes
        # in several shares and with several correlations.
        var = np.zeros(self.traits)
        for t in range(self.traits):
            ys, xs = [], []
            for grp in self.groups:
                sel = grp["s"][:, :, 0] == t
                ys.append(grp["y"][sel])
                xs.append(grp["x"][sel][:, self.per_trait * t:self.per_trait * (t + 1)])
            y = np.concatenate(ys)
            x = np.concatenate(xs)
            beta = np.linalg.lstsq(x, y, rcond=None)[0]
            var[t] = np.mean((y - x @ beta) ** 2)
        sd = np.sqrt(var)
        out = []
        for share, rho_g, rho_e in [(0.5, 0.0, 0.0), (0.2, 0.5, 0.2), (0.8, -0.3, 0.3), (0.5, 0.8, -0.5),
                                    (0.05, 0.0, 0.5)]:
            def cov(scale, rho):
                c = np.outer(sd, sd) * rho
                np.fill_diagonal(c, var)
                return scale * c
            try:
                lg = np.linalg.cholesky(cov(share, rho_g))
                le = np.linalg.cholesky(cov(1.0 - share, rho_e))
            except np.linalg.LinAlgError:
                continue  # a correlation that more than two traits cannot share
            out.append(np.concatenate([lg[np.tril_indices(self.traits)], le[np.tril_indices(self.traits)]]))
        return out

    def maximise(self):
        """The largest maximum from the starts, polished, and the factors where it lies."""
        best = None
        for start in self.starts():
            res = optimize.minimize(lambda th: tuple(-x for x in self.profile(th)[:2]), start, jac=True,
                                    method="BFGS", options={"gtol": 1e-9, "maxiter": 5000})
            if best is None or -res.fun > best[0]:
                best = (-res.fun, res.x)
        theta = self.polish(best[1])
        value = self.profile(theta, gradient=False)
        return max(value, best[0]), theta

    def exact_profile(self, theta):
        """The profile log-likelihood at the factors theta in exact rational arithmetic (each
        family's covariance matrix factored as L D L', the mean by generalised least squares), but
        for the logarithms of the pivots. Where the families' covariance matrices are nearly
        singular (a trait copied from another in other units) the floating-point value is
        uncertain by 1e-5; this one is not."""
        lg, le = self.factors(theta)
        lg = [[Fraction(x) for x in row] for row in lg]
        le = [[Fraction(x) for x in row] for row in le]
        m = self.traits
        g = [[sum(lg[s][q] * lg[t][q] for q in range(m)) for t in range(m)] for s in range(m)]
        e = [[sum(le[s][q] * le[t][q] for q in range(m)) for t in range(m)] for s in range(m)]
        p = self.columns
        blocks = []
        for grp in self.groups:
            for f in range(grp["y"].shape[0]):
                y = [Fraction(x) for x in grp["y"][f]]
                x = [[Fraction(v) for v in row] for row in grp["x"][f]]
                n = len(y)
                v = [[g[grp["s"][f][i, j]][grp["t"][f][i, j]] * Fraction(grp["k"][f][i, j]) +
                      e[grp["s"][f][i, j]][grp["t"][f][i, j]] * Fraction(grp["d"][f][i, j])
                      for j in range(n)] for i in range(n)]
                low = [[Fraction(0)] * n for _ in range(n)]
                pivot = [Fraction(0)] * n
                for i in range(n):
                    for j in range(i + 1):
                        rest = v[i][j] - sum(low[i][q] * low[j][q] * pivot[q] for q in range(j))
                        if i == j:
                            pivot[i] = rest
                            low[i][i] = Fraction(1)
                        else:
                            low[i][j] = rest / pivot[j]
                blocks.append((y, x, low, pivot))

        def solve(low, pivot, b):
            n = len(b)
            z = list(b)
            for i in range(n):
                z[i] -= sum(low[i][q] * z[q] for q in range(i))
            z = [z[i] / pivot[i] for i in range(n)]
            for i in reversed(range(n)):
                z[i] -= sum(low[q][i] * z[q] for q in range(i + 1, n))
            return z

        a = [[Fraction(0)] * p for _ in range(p)]
        c = [Fraction(0)] * p
        for y, x, low, pivot in blocks:
            wy = solve(low, pivot, y)
            for i in range(p):
                wx = solve(low, pivot, [row[i] for row in x])
                c[i] += sum(x[v][i] * wy[v] for v in range(len(y)))
                for j in range(p):
                    a[j][i] += sum(x[v][j] * wx[v] for v in range(len(y)))
        # a b = c by elimination.
        for i in range(p):
            for j in range(i + 1, p):
                factor = a[j][i] / a[i][i]
                a[j] = [a[j][q] - factor * a[i][q] for q in range(p)]
                c[j] -= factor * c[i]
        b = [Fraction(0)] * p
        for i in reversed(range(p)):
            b[i] = (c[i] - sum(a[i][q] * b[q] for q in range(i + 1, p))) / a[i][i]
        total = 0.0
        quadratic = Fraction(0)
        for y, x, low, pivot in blocks:
            r = [y[v] - sum(x[v][q] * b[q] for q in range(p)) for v in range(len(y))]
            quadratic += sum(ri * wi for ri, wi in zip(r, solve(low, pivot, r)))
            total -= 0.5 * sum(math.log(d.numerator) - math.log(d.denominator) for d in pivot)
        return total - 0.5 * float(quadratic)

    def hessian(self, theta):
        """The central-difference Hessian of the profile log-likelihood in theta, from its gradient."""
        h = jacobian(lambda th: self.profile(th)[1], theta, 1e-5)
        return 0.5 * (h + h.T)

    def covariances(self, theta):
        """The lower triangles of G and E, one vector."""
        lg, le = self.factors(theta)
        lower = np.tril_indices(self.traits)
        return np.concatenate([(lg @ lg.T)[lower], (le @ le.T)[lower]])

    def standard_errors(self, theta):
        """The standard errors of the lower triangles of G and E at the maximum theta: the inverse
        of the negative Hessian of the profile log-likelihood (the block of the covariances in the
        inverse of the whole observed information, the mean profiled out), carried from the
        factors to the covariances by their Jacobian (exact at a maximum)."""
        carry = jacobian(self.covariances, theta, 1e-6)
        cov = carry @ np.linalg.inv(-self.hessian(theta)) @ carry.T
        return np.sqrt(np.diagonal(cov))

    def polish(self, theta):
        """Newton steps (halved until the value rises) on a central-difference Hessian."""
        value, grad, _ = self.profile(theta)
        for _ in range(20):
            h = self.hessian(theta)
            lam, vec = np.linalg.eigh(-h)
            lam = np.maximum(lam, 1e-8 * max(lam.max(), 1e-300))
            move = vec @ ((vec.T @ grad) / lam)
            t = 1.0
            while t > 1e-6:
                trial = theta + t * move
                tv = self.profile(trial, gradient=False)
                if tv > value:
                    break
                t *= 0.5
            else:
                return theta
            theta = trial
            value, grad, _ = self.profile(theta)
            if np.abs(grad).max() < 1e-9:
                break
        return theta


def read_pedigree(path, columns):
    """Families of a pedigree file: (pedigree, (name, father, mother, sex, values) rows), in file
    order, and per family the MZ twin designators (sixth column, "." none) by name."""
    families = {}
    twins = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith("!"):
                continue
            values = [None if w[c] == "." else float(w[c]) for c in columns]
            families.setdefault(w[0], []).append((w[1], w[2], w[3], w[4], values))
            twins.setdefault(w[0], {})
            if w[5] != ".":
                twins[w[0]][w[1]] = w[5]
    return list(families.items()), [twins[pedigree] for pedigree in families]


def read_contrasts(path, locus):
    """The allele contrasts c_a - c_A of LOCUS per (pedigree, person) of an allele-count file."""
    contrasts = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            w = line.split("!")[0].replace(",", " ").split()
            if number <= 2 or len(w) < 3 or w[2] != locus:
                continue
            counts = [float(c) for c in w[3:]]
            if len(counts) >= 5:
                sys.exit("a locus of five or more alleles takes several lines: not read here")
            contrasts[(w[0], w[1])] = [c - counts[-1] for c in counts[:-1]]
    return contrasts


def main():
    args = sys.argv[1:]
    errors = "--errors" in args
    if errors:
        args.remove("--errors")
    exact = "--exact" in args
    if exact:
        args.remove("--exact")
    contrasts = None
    sex = "--grand" not in args
    if not sex:
        args.remove("--grand")
    if "--counts" in args:
        at = args.index("--counts")
        contrasts = read_contrasts(args[at + 1], args[at + 2])
        del args[at:at + 3]
    if len(args) < 2:
        sys.exit(__doc__)
    columns = [int(c) for c in args[1:]]
    families, twins = read_pedigree(args[0], columns)
    covariates = 0
    if contrasts is not None:
        covariates = len(next(iter(contrasts.values())))
        families = [(pedigree, [r + (contrasts.get((pedigree, r[0])),) for r in rows]) for pedigree, rows in families]
    study = Study([rows for _, rows in families], len(columns), covariates, twins, sex)
    value, theta = study.maximise()
    lg, le = study.factors(theta)
    print(f"loglik {value:.8f}")
    print(f"values {study.values}")
    print("G", " ".join(f"{x:.6f}" for x in (lg @ lg.T)[np.tril_indices(len(columns))]))
    print("E", " ".join(f"{x:.6f}" for x in (le @ le.T)[np.tril_indices(len(columns))]))
    print("b", " ".join(f"{x:.6f}" for x in study.profile(theta)[2]))
    if exact:
        print(f"exact {study.exact_profile(theta):.8f}")
    if errors:
        half = len(columns) * (len(columns) + 1) // 2
        se = study.standard_errors(theta)
        print("seG", " ".join(f"{x:.6f}" for x in se[:half]))
        print("seE", " ".join(f"{x:.6f}" for x in se[half:]))


if __name__ == "__main__":
    main()
