"""Travelling-salesman QUBO with one-hot rows and columns, end to end: symbols,
objective, constraints and the quadratic model up to its logical forms,
beside the same QUBO as a dense numpy matrix and as a hand-written C++ loop
(build/tsp_loop). Each size and each path runs in a fresh subprocess, so the
peak memory printed for it is its own; the time of a path is the best of
--repeat runs. Before any timing, the three QUBOs (and a direct evaluation of
the tour cost plus penalties) must give the same energies on random
assignments.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/tsp_model.py [n ...]
     [--repeat R] [--loop path/to/tsp_loop]
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np

CHECKS = 6
TARGET_NUMPY = 0.25
TARGET_LOOP = 2.0
TARGET_MB = 300


def distances(n):
    rng = np.random.default_rng(1)
    d = rng.integers(1, 100, size=(n, n)).astype(float)
    np.fill_diagonal(d, 0)
    return d


def peak_mb():
    """High-water mark of this process image: ru_maxrss would also count the
    driver process the child was forked from."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


class Stages:
    """Wall time and the high-water mark of the process after each stage."""

    def __init__(self):
        self.rows = []

    def run(self, label, build):
        start = time.perf_counter()
        result = build()
        self.rows.append((label, time.perf_counter() - start, peak_mb()))
        return result


# ---- the three builds -------------------------------------------------------------


def build_model(n, d, stages, full=True):
    import morvane
    from morvane import BinaryPoly, einsum, gen_symbols
    from morvane.constraint import one_hot

    weight = float(d.max())
    q = stages.run("symbols", lambda: gen_symbols(BinaryPoly, n, n))
    objective = stages.run("objective (einsum)",
                           lambda: einsum("ij,ti,tj->", d, q, q.roll(-1, 0)))
    constraints = stages.run(
        "one_hot x 2n",
        lambda: [one_hot(q[i, :]) for i in range(n)] + [one_hot(q[:, i]) for i in range(n)])
    total = stages.run("sum of constraints", lambda: sum(constraints))
    weighted = stages.run("weight * constraints", lambda: weight * total)
    model = stages.run("objective + constraints", lambda: objective + weighted)
    assert isinstance(model, morvane.BinaryQuadraticModel)
    stages.run("logical_poly", lambda: model.logical_poly)
    if n <= 50:
        stages.run("logical_matrix", lambda: model.logical_matrix)
    if full:
        stages.run("logical_model_poly", lambda: model.logical_model_poly)
    return model


def build_dense(n, d):
    """The upper-triangular QUBO of n^2 variables (index t*n + i), written in
    place: every block it touches already lies on or above the diagonal."""
    weight = float(d.max())
    qubo = np.zeros((n * n, n * n))
    blocks = qubo.reshape(n, n, n, n)  # [t, i, s, j]
    t = np.arange(n - 1)
    blocks[t, :, t + 1, :] += d
    blocks[0, :, n - 1, :] += d.T  # the step from the last city back
    group = weight * (2 * np.triu(np.ones((n, n)), 1) - np.eye(n))
    k = np.arange(n)
    blocks[k, :, k, :] += group  # rows q[t, :]
    blocks[:, k, :, k] += group  # columns q[:, i]
    return qubo, 2 * n * weight


def loop_binary(path):
    if path:
        return path
    import morvane
    return os.path.join(os.path.dirname(os.path.abspath(morvane.__file__)), "..", "tsp_loop")


def run_loop(binary, n, d, assignments=()):
    """Seconds, term count, energies and peak MB of one run of the loop."""
    text = " ".join(str(int(v)) for v in d.ravel())
    if len(assignments):
        text += f" {len(assignments)} " + " ".join(
            " ".join(map(str, x)) for x in assignments)
    out = subprocess.run([binary, str(n), repr(float(d.max()))], input=text,
                         capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    seconds, terms, peak = lines[0].split()
    energies = [float(v) for v in lines[1:1 + len(assignments)]]
    return float(seconds), int(terms), energies, float(peak)


# ---- child processes -----------------------------------------------------------------


def direct_energy(d, weight, x):
    q = x.reshape(len(d), len(d))
    tour = np.einsum("ij,ti,tj->", d, q, np.roll(q, -1, 0))
    return tour + weight * (((q.sum(1) - 1) ** 2).sum() + ((q.sum(0) - 1) ** 2).sum())


def check(n, binary):
    d = distances(n)
    weight = float(d.max())
    rng = np.random.default_rng(7)
    xs = [rng.integers(0, 2, n * n) for _ in range(CHECKS - 2)]
    xs.append(np.zeros(n * n, dtype=int))
    xs.append(np.eye(n, dtype=int)[rng.permutation(n)].ravel())  # a valid tour
    model = build_model(n, d, Stages())
    assert model.num_logical_vars == n * n
    mapping = model.logical_mapping
    assert all(mapping[i] == i for i in range(n * n)), "logical numbering is not the identity"
    poly = model.logical_model_poly
    qubo, constant = build_dense(n, d)
    _, loop_terms, loop_energies, _ = run_loop(binary, n, d, xs)
    for x, from_loop in zip(xs, loop_energies):
        expected = direct_energy(d, weight, x)
        found = {"model": poly.replace_all([int(v) for v in x]),
                 "numpy": float(x @ qubo @ x) + constant,
                 "loop": from_loop}
        for name, value in found.items():
            if abs(value - expected) > 1e-6 * max(1.0, abs(expected)):
                raise SystemExit(f"n = {n}: {name} energy {value} != {expected}")
    if poly.count() != loop_terms:
        raise SystemExit(f"n = {n}: model has {poly.count()} terms, loop {loop_terms}")
    if n <= 50:
        matrix, matrix_constant = model.logical_model_matrix
        if not (np.array_equal(matrix.to_numpy(), qubo) and matrix_constant == constant):
            raise SystemExit(f"n = {n}: logical_model_matrix differs from the numpy QUBO")
    print(json.dumps({"terms": loop_terms}))


def time_model(n):
    __import__("morvane")  # loaded before timing: the import is not part of the path
    d = distances(n)
    base = peak_mb()
    stages = Stages()
    build_model(n, d, stages)
    print(json.dumps({"base": base, "stages": stages.rows}))


def time_dense(n):
    d = distances(n)
    base = peak_mb()
    start = time.perf_counter()
    build_dense(n, d)
    print(json.dumps({"base": base, "seconds": time.perf_counter() - start,
                      "peak": peak_mb()}))


# ---- the driver -------------------------------------------------------------------------


def child(*args):
    out = subprocess.run([sys.executable, __file__, *args], capture_output=True, text=True)
    if out.returncode:
        sys.stderr.write(out.stderr)
        raise SystemExit(out.stdout + f"child {args} failed")
    return json.loads(out.stdout.strip().split("\n")[-1])


def report(n, repeat, binary):
    d = distances(n)
    terms = child("--child", "check", str(n), "--loop", binary)["terms"]
    print(f"\n== n = {n}: {n * n} variables, {terms} QUBO terms; "
          f"energies agree on {CHECKS} assignments ==")
    runs = [child("--child", "model", str(n)) for _ in range(repeat)]
    best = {}
    for run in runs:
        for label, seconds, peak in run["stages"]:
            old = best.get(label, (float("inf"), 0))
            best[label] = (min(old[0], seconds), max(old[1], peak))
    print(f"{'model path stage':<28} {'seconds':>9} {'peak MB':>9}")
    print(f"{'(after import)':<28} {'':>9} {runs[0]['base']:9.0f}")
    for label, (seconds, peak) in best.items():
        print(f"{label:<28} {seconds:9.3f} {peak:9.0f}")
    full = sum(s for s, _ in best.values())
    path = full - best["logical_model_poly"][0]
    full_peak = max(p for _, p in best.values())
    model_peak = max(p for label, (_, p) in best.items() if label != "logical_model_poly")

    dense = [child("--child", "dense", str(n)) for _ in range(repeat)]
    t_dense = min(r["seconds"] for r in dense)
    dense_peak = max(r["peak"] for r in dense)
    loops = [run_loop(binary, n, d) for _ in range(repeat)]
    t_loop = min(r[0] for r in loops)
    loop_peak = max(r[3] for r in loops)

    def verdict(ok):
        return "ok" if ok else "MISSED"

    print(f"{'model path to logical_poly':<28} {path:9.3f} {model_peak:9.0f}")
    print(f"{'  ... + logical_model_poly':<28} {full:9.3f} {full_peak:9.0f}")
    print(f"{'numpy dense QUBO':<28} {t_dense:9.3f} {dense_peak:9.0f}")
    print(f"{'C++ loop, same QUBO':<28} {t_loop:9.3f} {loop_peak:9.0f}")
    print(f"model path / numpy dense: {path / t_dense:6.2f}x "
          f"(full QUBO {full / t_dense:.2f}x; target at most {TARGET_NUMPY}x: "
          f"{verdict(path / t_dense <= TARGET_NUMPY)})")
    print(f"model path / C++ loop:    {path / t_loop:6.2f}x "
          f"(full QUBO {full / t_loop:.2f}x; target within {TARGET_LOOP}x: "
          f"{verdict(path / t_loop <= TARGET_LOOP)})")
    print(f"model path peak memory:   {model_peak:6.0f} MB "
          f"(target under {TARGET_MB} MB: {verdict(model_peak < TARGET_MB)})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[50, 100])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--loop", default=None, help="the tsp_loop binary")
    parser.add_argument("--child", choices=["check", "model", "dense"])
    args = parser.parse_args()
    if args.child == "check":
        check(args.sizes[0], loop_binary(args.loop))
    elif args.child == "model":
        time_model(args.sizes[0])
    elif args.child == "dense":
        time_dense(args.sizes[0])
    else:
        binary = loop_binary(args.loop)
        if not os.path.exists(binary):
            raise SystemExit(f"no {binary}: build the tsp_loop target or pass --loop")
        for n in args.sizes:
            report(n, args.repeat, binary)


if __name__ == "__main__":
    main()
