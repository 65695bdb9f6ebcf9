"""The four quadratic-model kinds as one table, and a brute-force oracle for
the logical polynomial of a model, shared by the model and quadratization
tests."""

import itertools
from collections import namedtuple

import numpy as np
import pytest

import morvane
from morvane import constraint as C

Kind = namedtuple(
    "Kind", "name model poly matrix cons term lst ref integer binary low letter number")


def _kind(prefix, integer, binary):
    get = lambda stem: getattr(morvane, prefix + stem)  # noqa: E731
    return Kind(prefix, get("QuadraticModel"), get("Poly"), get("Matrix"), get("Constraint"),
                get("ConstraintTerm"), get("Constraints"), get("ConstraintTermRef"), integer,
                binary, 0 if binary else -1, "q" if binary else "s", int if integer else float)


KINDS = [
    _kind("Binary", False, True),
    _kind("BinaryInt", True, True),
    _kind("Ising", False, False),
    _kind("IsingInt", True, False),
]
BY_NAME = {k.name: k for k in KINDS}
REAL_KINDS = [k for k in KINDS if not k.integer]
INT_KINDS = [k for k in KINDS if k.integer]


def kinds(ks=KINDS):
    return pytest.mark.parametrize("kind", ks, ids=lambda k: k.name)


def partner(kind):
    """The kind over the same variables with the other coefficient type."""
    name = kind.name[:-3] if kind.integer else kind.name + "Int"
    return BY_NAME[name]


def real(kind):
    return BY_NAME["Binary" if kind.binary else "Ising"]


def var(kind, i, coef=1):
    return kind.poly({(i,): coef})


def eq(kind, indices, value=1, label=""):
    """equal_to over the sum of the variables."""
    p = kind.poly({(i,): 1 for i in indices})
    return C.equal_to(p, value, label=label)


def matrix(kind, entries, size=3):
    m = kind.matrix(size)
    for (i, j), v in entries.items():
        m[i, j] = v
    return m


def terms(poly):
    """{sorted index tuple: coefficient} of a polynomial."""
    return {tuple(sorted(k)): v for k, v in poly.asdict().items()}


def assignments(n, low):
    """All 2^n assignments of n variables as rows, variable i in column i."""
    if n == 0:
        return np.zeros((1, 0), dtype=np.int64)
    rows = np.array(list(itertools.product((low, 1), repeat=n)), dtype=np.int64)
    return rows[:, ::-1]


def values(poly_terms, rows, index=lambda i: i):
    """Value of a polynomial at every row; variable i is column index(i)."""
    out = np.zeros(len(rows), dtype=np.float64)
    for mono, coef in poly_terms.items():
        col = np.ones(len(rows), dtype=np.int64)
        for i in mono:
            col = col * rows[:, index(i)]
        out += coef * col
    return out


def minimum_over_auxiliaries(logical_terms, n, total, low):
    """For every assignment of the logical variables 0..n-1, the minimum of
    the quadratic polynomial over the variables n..total-1."""
    aux = total - n
    x = assignments(n, low)
    a = assignments(aux, low)
    ex = np.zeros(len(x))
    ea = np.zeros(len(a))
    cross = np.zeros((max(n, 1), max(aux, 1)))
    for mono, coef in logical_terms.items():
        assert len(mono) <= 2, logical_terms
        assert all(i < total for i in mono)
        inner = [i for i in mono if i < n]
        outer = [i - n for i in mono if i >= n]
        if not outer:
            ex += coef * np.prod(x[:, inner], axis=1) if inner else coef
        elif not inner:
            ea += coef * np.prod(a[:, outer], axis=1)
        else:
            cross[inner[0], outer[0]] += coef
    energy = ex[:, None] + ea[None, :]
    if n and aux:
        energy += x @ cross @ a.T
    return energy.min(axis=1)


def check_minimum_law(model, poly, kind, tol=1e-9):
    """The logical polynomial of `model`, minimised over its auxiliary
    variables, equals `poly` at every assignment of the input variables."""
    mapping = model.logical_mapping
    n = model.num_input_vars
    assert sorted(mapping.values()) == list(range(n))
    lowest = minimum_over_auxiliaries(terms(model.logical_poly), n, model.num_logical_vars,
                                      kind.low)
    want = values(terms(poly), assignments(n, kind.low), mapping.__getitem__)
    np.testing.assert_allclose(lowest, want, atol=tol, rtol=0)
