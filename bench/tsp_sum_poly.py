"""Builds the travelling-salesman objective for n cities from BinaryPoly
variables with sum_poly over callables, and prints the build rate.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/tsp_sum_poly.py [n]
"""
import random
import sys
import time

from morvane import BinarySymbolGenerator, sum_poly

n = int(sys.argv[1]) if len(sys.argv) > 1 else 50
rng = random.Random(1)
d = [[0 if i == j else rng.randint(1, 100) for j in range(n)] for i in range(n)]
gen = BinarySymbolGenerator()
q = [[gen.scalar() for _ in range(n)] for _ in range(n)]

start = time.perf_counter()
objective = sum_poly(
    n,
    lambda t: sum_poly(
        n,
        lambda i: q[i][t] * sum_poly(n, lambda j: d[i][j] * q[j][(t + 1) % n]),
    ),
)
elapsed = time.perf_counter() - start
terms = objective.count()
print(f"n = {n}: {terms} terms in {elapsed:.3f} s, {terms / elapsed:,.0f} terms/s")
