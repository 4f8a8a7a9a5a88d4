#!/usr/bin/env python3
"""Makes the realpack test input and, with numpy, the bytes realpack must write for it.

    /usr/bin/python3 tests/peers/realpack_reference.py

needs python3-numpy. Writes into tests/data/tools/realpack/:
  records.txt   the first line "7 11" (groups n, records m), then 11 record lines of 7 x 3 values
                (dim 3): random float32 values of many magnitudes, zeros and integers, each written
                as the shortest text that reads back as the same float32;
  expected.f4   the regrouped values as little-endian float32, group by group: the table read as
                an (m, n, dim) array, transposed to (n, m, dim). The script checks that
                numpy.fromfile(expected.f4, '<f4').reshape(n, m, dim)[k, i, l] is value l of
                group k on record line i.
"""
import os

import numpy as np

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "tools", "realpack")
N, M, DIM = 7, 11, 3


def main():
    rng = np.random.default_rng(69)
    table = (rng.standard_normal((M, N * DIM)) * 10.0 ** rng.integers(-8, 9, (M, N * DIM))).astype(np.float32)
    table[rng.random((M, N * DIM)) < 0.1] = np.float32(0)
    table[rng.random((M, N * DIM)) < 0.1] = np.float32(-3)
    with open(os.path.join(OUT, "records.txt"), "w") as f:
        f.write("%d %d\n" % (N, M))
        for row in table:
            f.write(" ".join(str(v) for v in row) + "\n")
    path = os.path.join(OUT, "expected.f4")
    table.reshape(M, N, DIM).transpose(1, 0, 2).astype("<f4").tofile(path)
    packed = np.fromfile(path, "<f4").reshape(N, M, DIM)
    for i in range(M):
        for k in range(N):
            for l in range(DIM):
                assert packed[k, i, l] == table[i, k * DIM + l]


if __name__ == "__main__":
    main()
