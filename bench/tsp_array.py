"""Travelling-salesman objective for n cities (n^2 variables, about n^3
quadratic terms) built three ways, with the times and ratios printed:

- gen_symbols and einsum;
- sum over products of slices;
- numpy: the same QUBO as a dense upper-triangular matrix;
- a hand-written C++ loop inserting the same terms into a hash map
  (build/tsp_loop), the lower bound.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/tsp_array.py [n]
"""
import os
import resource
import subprocess
import sys
import time

import numpy as np

from morvane import BinaryPoly, einsum, gen_symbols

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100
rng = np.random.default_rng(1)
d = rng.integers(1, 100, size=(n, n)).astype(float)
np.fill_diagonal(d, 0)


def timed(label, build):
    start = time.perf_counter()
    result = build()
    elapsed = time.perf_counter() - start
    print(f"{label:<32} {elapsed:8.3f} s")
    return result, elapsed


def by_einsum():
    q = gen_symbols(BinaryPoly, n, n)
    return einsum("ij,ti,tj->", d, q, q.roll(-1, 0))


def by_slices():
    q = gen_symbols(BinaryPoly, n, n)
    total = BinaryPoly()
    for t in range(n):
        following = q[(t + 1) % n]
        for i in range(n):
            total += q[t, i] * (following * d[i]).sum()
    return total


def by_numpy():
    size = n * n
    qubo = np.zeros((size, size))
    for t in range(n):
        nxt = (t + 1) % n
        qubo[t * n:(t + 1) * n, nxt * n:(nxt + 1) * n] += d
    return np.triu(qubo) + np.tril(qubo, -1).T


poly, t_einsum = timed("einsum", by_einsum)
sliced, t_slices = timed("sum over slice products", by_slices)
_, t_numpy = timed("numpy dense matrix", by_numpy)
print(f"terms: {poly.count()} (slices: {sliced.count()})")

loop = os.path.join(os.path.dirname(__file__), "..", "build", "tsp_loop")
t_loop = None
if os.path.exists(loop):
    out = subprocess.run([loop, str(n)], input=" ".join(str(int(v)) for v in d.ravel()),
                         capture_output=True, text=True, check=True).stdout.split()
    t_loop = float(out[0])
    print(f"{'C++ loop into a hash map':<32} {t_loop:8.3f} s ({out[1]} terms)")

print(f"einsum / numpy dense: {t_einsum / t_numpy:.2f}x (target at most 0.25x)")
if t_loop:
    print(f"einsum / C++ loop:    {t_einsum / t_loop:.2f}x (target within 2x)")
    print(f"slices / C++ loop:    {t_slices / t_loop:.2f}x")
print(f"peak memory: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")
