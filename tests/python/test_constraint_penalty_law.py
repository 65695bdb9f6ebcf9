"""The penalty law of the inequality factories, by brute force through a
quadratic model: over every assignment of the input variables, the least
penalty over the slack and auxiliary variables the model adds is zero exactly
where the inequality holds and positive elsewhere, and `is_satisfied` agrees.
It runs for every encoding, both bound directions and both sides at once, for
all four kinds, on polynomials with integer coefficients."""

import numpy as np
from hypothesis import assume, given, settings
from hypothesis import strategies as st
import pytest

from morvane import InequalityFormulation as IF
from morvane import constraint as C

from constraint_kinds import KINDS, kinds

ENCODINGS = [IF.Unary, IF.Binary, IF.InverseBinary, IF.Linear, IF.InverseLinear, IF.Default]
# clamp has no relaxation: these values select the automatic encoding
CLAMP_METHODS = ENCODINGS + [IF.Relaxation, IF(42)]
MAX_LOGICAL_VARS = 12


def method_id(method):
    return str(int(method)) if method.name == "???" else method.name


def polys(kind):
    """(polynomial, number of variables, least value, greatest value)."""
    x = [kind.poly({(i,): 1}) for i in range(4)]
    if kind.binary:
        return [
            (x[0] + x[1] + x[2] + x[3], 4, 0, 4),
            (2 * x[0] - x[1] + x[2] + 1, 3, 0, 4),
            (x[0] * x[1] - x[0] + x[2], 3, -1, 2),
        ]
    return [
        (x[0] + x[1] + x[2] + x[3], 4, -4, 4),
        (2 * x[0] - x[1] + x[2], 3, -4, 4),
        (x[0] * x[1] + x[2], 3, -2, 2),
    ]


def value_table(kind, poly, n):
    """Every input assignment, in the order of its code (bit i set when
    variable i is 1 or +1), with the value of the polynomial there."""
    dom = (0, 1) if kind.binary else (-1, 1)
    rows = []
    for code in range(1 << n):
        values = [dom[(code >> i) & 1] for i in range(n)]
        v = sum(c * np.prod([values[i] for i in key]) for key, c in poly.asdict().items())
        rows.append((values, v))
    return rows


def least_penalty(kind, con, n):
    """The least model energy for each input assignment, indexed by its code;
    the model's input is the constraint alone."""
    model = kind.model(kind.poly(), con)
    total = model.num_logical_vars
    assert total <= MAX_LOGICAL_VARS, (str(con), total)
    bits = (np.arange(1 << total)[:, None] >> np.arange(total)) & 1
    grid = bits if kind.binary else 2 * bits - 1
    energy = np.zeros(len(grid))
    for key, c in model.logical_model_poly.asdict().items():
        energy += c * (np.prod(grid[:, list(key)], axis=1) if key else 1)
    mapping = model.logical_mapping
    used = [i for i in range(n) if i in mapping]  # a variable may cancel out
    code = sum((bits[:, mapping[i]] << i for i in used), np.zeros(len(grid), dtype=int))
    least = np.full(1 << n, np.inf)
    np.minimum.at(least, code, energy)
    mask = sum(1 << i for i in used)
    return least[np.arange(1 << n) & mask]


def check_law(kind, con, poly, n, holds, what):
    least = least_penalty(kind, con, n)
    for code, (values, v) in enumerate(value_table(kind, poly, n)):
        feasible = holds(v)
        assert con.is_satisfied(values) == feasible, (what, values, v)
        if feasible:
            assert abs(least[code]) <= 1e-9, (what, values, v, least[code])
        else:
            assert least[code] > 1e-9, (what, values, v, least[code])


def bounds(kind, m, M):
    out = list(range(m - 1, M + 2))
    if not kind.integer:
        out += [m + 0.5, M - 0.5, m + 1.5, m + 1e-11, M - 1e-11]
    return out


@kinds(KINDS)
@pytest.mark.parametrize("method", ENCODINGS, ids=method_id)
def test_less_equal_law(kind, method):
    for poly, n, m, M in polys(kind):
        for le in bounds(kind, m, M):
            if le < m:
                with pytest.raises(ValueError):
                    C.less_equal(poly, le, method=method)
                continue
            con = C.less_equal(poly, le, method=method)
            check_law(kind, con, poly, n, lambda v: v <= le + 1e-10,
                      f"{poly} <= {le} {method.name}")


@kinds(KINDS)
@pytest.mark.parametrize("method", ENCODINGS, ids=method_id)
def test_greater_equal_law(kind, method):
    for poly, n, m, M in polys(kind):
        for ge in bounds(kind, m, M):
            if ge > M:
                with pytest.raises(ValueError):
                    C.greater_equal(poly, ge, method=method)
                continue
            con = C.greater_equal(poly, ge, method=method)
            check_law(kind, con, poly, n, lambda v: v >= ge - 1e-10,
                      f"{poly} >= {ge} {method.name}")


def clamp_pairs(kind, m, M):
    pairs = [(ge, le) for ge in range(m - 1, M + 1) for le in range(max(ge, m), M + 2)]
    if not kind.integer:
        # width one between non-integral bounds makes a product that dips
        # below zero: left to the C++ tests, which allow for it
        pairs += [(m + 0.5, m + 2.5), (m + 0.2, m + 0.4), (m - 0.5, M - 1.5), (m + 1.5, M + 3)]
    return pairs


@kinds(KINDS)
@pytest.mark.parametrize("method", CLAMP_METHODS, ids=method_id)
def test_clamp_law(kind, method):
    for poly, n, m, M in polys(kind):
        for ge, le in clamp_pairs(kind, m, M):
            con = C.clamp(poly, ge, le, method=method)
            check_law(kind, con, poly, n, lambda v: ge - 1e-10 <= v <= le + 1e-10,
                      f"{ge} <= {poly} <= {le} {method.name}")


# The upper bound is rounded down and the lower bound up, so that no value
# outside the range gets a zero penalty.
@kinds([k for k in KINDS if not k.integer])
@pytest.mark.parametrize("method", ENCODINGS, ids=method_id)
@pytest.mark.parametrize("factory,bound,infeasible", [
    ("less_equal", 2.5, 3), ("less_equal", 1.5000001, 2), ("greater_equal", 1.5, 1),
    ("greater_equal", 0.4999999, 0),
])
def test_non_integer_bounds_round_inward(kind, method, factory, bound, infeasible):
    x = [kind.poly({(i,): 1}) for i in range(3)]
    poly = x[0] + x[1] + x[2]
    if not kind.binary:  # spins: the sum is 2 * (ones) - 3
        bound, infeasible = 2 * bound - 3, 2 * infeasible - 3
    con = getattr(C, factory)(poly, bound, method=method)
    least = least_penalty(kind, con, 3)
    for code, (values, v) in enumerate(value_table(kind, poly, 3)):
        if v == infeasible:
            assert least[code] > 1e-9 and not con.is_satisfied(values), (values, least[code])


# ---- the same law on random polynomials ------------------------------------------------

@st.composite
def law_cases(draw):
    kind = draw(st.sampled_from(KINDS))
    n = draw(st.integers(1, 4))
    coefficient = st.integers(-2, 2)
    terms = {(i,): draw(coefficient) for i in range(n)}
    if n >= 2 and draw(st.booleans()):
        terms[(0, 1)] = draw(coefficient)
    terms[()] = draw(coefficient)
    poly = kind.poly({k: c for k, c in terms.items() if c != 0})
    factory = draw(st.sampled_from(["less_equal", "greater_equal", "clamp"]))
    method = draw(st.sampled_from(CLAMP_METHODS if factory == "clamp" else ENCODINGS))
    a, b = sorted(draw(st.integers(-8, 8)) for _ in range(2))
    return kind, poly, n, factory, method, a, b


def expected_range(kind, poly):
    d = poly.asdict()
    constant = d.pop((), 0)
    if kind.binary:
        return (constant + sum(c for c in d.values() if c < 0),
                constant + sum(c for c in d.values() if c > 0))
    spread = sum(abs(c) for c in d.values())
    return constant - spread, constant + spread


@settings(max_examples=150, deadline=None)
@given(law_cases())
def test_penalty_law_random(case):
    kind, poly, n, factory, method, a, b = case
    m, M = expected_range(kind, poly)
    build = {
        "less_equal": (lambda: C.less_equal(poly, b, method=method), b < m,
                       lambda v: v <= b),
        "greater_equal": (lambda: C.greater_equal(poly, a, method=method), a > M,
                          lambda v: v >= a),
        "clamp": (lambda: C.clamp(poly, a, b, method=method), b < m or a > M,
                  lambda v: a <= v <= b),
    }
    make, refused, holds = build[factory]
    if refused:
        with pytest.raises(ValueError):
            make()
        return
    con = make()
    model = kind.model(kind.poly(), con)
    assume(model.num_logical_vars <= MAX_LOGICAL_VARS)
    check_law(kind, con, poly, n, holds, f"{factory} {poly} [{a}, {b}] {method_id(method)}")
