#!/usr/bin/python3
"""Reference values for tests/unit/linear_algebra_test.cpp, computed with numpy and scipy.

Regenerate (only needed when a fixture changes; the test itself needs neither numpy nor scipy):

    /usr/bin/python3 tests/peers/linalg_reference.py

It rewrites tests/data/linalg/*.tsv. Every input is drawn from a fixed seed, so a rerun with the
same numpy gives the same inputs; reference values may move in the last digit across versions.

File layout: lines starting with '#' are comments. A matrix starts with a header line
"matrix<TAB>name<TAB>rows<TAB>cols", followed by one line per row of tab-separated values written
with 17 significant digits; a vector is a matrix of one column.
"""

import pathlib

import numpy as np
import scipy.linalg

OUT = pathlib.Path(__file__).resolve().parents[1] / "data" / "linalg"
RNG = np.random.default_rng(20240516)


def spd(n, cond):
    """A random symmetric positive definite n x n matrix with the given condition number."""
    q, _ = np.linalg.qr(RNG.standard_normal((n, n)))
    lam = np.geomspace(1.0, 1.0 / cond, n) * 3.0
    a = q @ np.diag(lam) @ q.T
    return (a + a.T) / 2


def write(name, header, matrices):
    lines = [f"# {line}" for line in header.strip().splitlines()]
    lines.append(f"# numpy {np.__version__}, scipy {scipy.__version__}; regenerate with tests/peers/linalg_reference.py")
    for key, value in matrices:
        m = np.atleast_2d(np.asarray(value, dtype=float))
        if m.shape[0] == 1 and np.ndim(value) == 1:
            m = m.T
        lines.append(f"matrix\t{key}\t{m.shape[0]}\t{m.shape[1]}")
        for row in m:
            lines.append("\t".join(f"{v:.17g}" for v in row))
    (OUT / name).write_text("\n".join(lines) + "\n")


def swept(m, pivots):
    """The matrix m after forward sweeps on the given 0-based pivots, by block formulas."""
    k = np.array(sorted(pivots))
    r = np.array([i for i in range(m.shape[0]) if i not in pivots])
    inv = np.linalg.inv(m[np.ix_(k, k)])
    out = np.empty_like(m)
    out[np.ix_(k, k)] = -inv
    out[np.ix_(k, r)] = inv @ m[np.ix_(k, r)]
    out[np.ix_(r, k)] = out[np.ix_(k, r)].T
    out[np.ix_(r, r)] = m[np.ix_(r, r)] - m[np.ix_(r, k)] @ inv @ m[np.ix_(k, r)]
    return out


def fix_signs(v):
    """Each column with its entry of largest magnitude (the first such) positive."""
    v = v.copy()
    for q in range(v.shape[1]):
        i = int(np.argmax(np.abs(v[:, q])))
        if v[i, q] < 0:
            v[:, q] = -v[:, q]
    return v


def main():
    OUT.mkdir(parents=True, exist_ok=True)

    # Sweeps: a 3 x 3 positive definite A bordered by b and c, swept on pivots 1-3; and a 6 x 6
    # positive definite matrix swept on pivots 2 and 5 only (the Schur complement in the rest).
    a = np.array([[4.0, 1.0, -0.5], [1.0, 3.0, 0.25], [-0.5, 0.25, 2.0]])
    b = np.array([1.0, -2.0, 0.5])
    c = 7.0
    bordered = np.block([[a, b[:, None]], [b[None, :], np.array([[c]])]])
    ainv = np.linalg.inv(a)
    s6 = spd(6, 50.0)
    write("sweep.tsv", "Sweep operator: the bordered fixture and a partial sweep.", [
        ("bordered", bordered),
        ("minus_inverse", -ainv),
        ("border", ainv @ b),
        ("corner", [c - b @ ainv @ b]),
        ("partial_input", s6),
        ("partial_swept_2_5", swept(s6, {1, 4})),
    ])

    # Inversion: numpy's inverse and log-determinant.
    a4 = spd(4, 200.0)
    a9 = spd(9, 1e6)
    sign4, logdet4 = np.linalg.slogdet(a4)
    sign9, logdet9 = np.linalg.slogdet(a9)
    assert sign4 > 0 and sign9 > 0
    write("invert.tsv", "Inversion of symmetric positive definite matrices: numpy.linalg.inv and slogdet.", [
        ("a4", a4), ("inverse4", np.linalg.inv(a4)), ("log_det4", [logdet4]),
        ("a9", a9), ("inverse9", np.linalg.inv(a9)), ("log_det9", [logdet9]),
    ])

    # Cholesky: numpy's lower factor.
    a5 = spd(5, 1e3)
    write("cholesky.tsv", "Cholesky factor: numpy.linalg.cholesky (lower).", [
        ("a", a5), ("lower", np.linalg.cholesky(a5)),
    ])

    # Solve: normal equations of a design whose fourth column is nearly the sum of the first two
    # (condition number about 1e9), against scipy's symmetric solver.
    x = RNG.standard_normal((30, 4))
    x[:, 3] = x[:, 0] + x[:, 1] + 1e-4 * RNG.standard_normal(30)
    y = RNG.standard_normal(30)
    normal = x.T @ x
    normal = (normal + normal.T) / 2
    rhs = x.T @ y
    write("solve.tsv", f"Nearly singular normal equations (condition number {np.linalg.cond(normal):.3g}):\n"
          "scipy.linalg.solve(assume_a='sym').", [
        ("a", normal), ("b", rhs), ("x", scipy.linalg.solve(normal, rhs, assume_a="sym")),
        ("condition", [np.linalg.cond(normal)]),
    ])

    # Gram-Schmidt: two constraint rows and three uniform columns; numpy's QR with the signs that
    # make the diagonal of R positive is the Gram-Schmidt basis in column order.
    g = np.column_stack([
        [1.0, -1.0, 0.0, 0.0, 0.0],
        [0.0, 0.0, 1.0, 1.0, -2.0],
        RNG.uniform(size=(5, 3)),
    ])
    q, r = np.linalg.qr(g)
    q = q * np.sign(np.diag(r))
    write("gram_schmidt.tsv", "Gram-Schmidt basis: numpy.linalg.qr with a positive diagonal of R.", [
        ("a", g), ("q", q),
    ])

    # Singular value decomposition: a tall and a wide matrix; numpy's singular values (padded with
    # zeros to n) and right singular vectors with the signs fixed.
    tall = RNG.standard_normal((7, 4))
    wide = RNG.standard_normal((3, 5))
    _, w_tall, vt_tall = np.linalg.svd(tall)
    _, w_wide, vt_wide = np.linalg.svd(wide)
    write("svd.tsv", "Singular value decomposition: numpy.linalg.svd, V's columns sign-fixed.\n"
          "For the wide matrix only the first 3 columns of V are determined.", [
        ("tall", tall), ("w_tall", w_tall), ("v_tall", fix_signs(vt_tall.T)),
        ("wide", wide), ("w_wide", np.concatenate([w_wide, np.zeros(2)])), ("v_wide", fix_signs(vt_wide.T)),
    ])


if __name__ == "__main__":
    main()
