"""The factory functions of morvane.constraint over single polynomials of the
four kinds: penalties (where no ancillary variable is drawn, so the penalty can
be read outside a model), range checks with their messages, texts,
satisfaction tests, method selection, keyword forms and NaN bounds.

Expected penalties are written as polynomial expressions; the polynomial
algebra reduces them (x*x = x for binary variables, s*s = 1 for spins)."""

import itertools
import math
import warnings

import pytest

import morvane
from morvane import BinaryIntPoly, BinaryPoly
from morvane import InequalityFormulation as IF
from morvane import constraint as C

from constraint_kinds import (BINARY_KINDS, INT_KINDS, ISING_KINDS, KINDS, REAL_KINDS, domain,
                              kinds, syms)


def lowest(kind, nvars=3):
    """Expected minimum of the sum of nvars variables."""
    return 0 if kind.binary else -nvars


RANGE = "second argument must be in expected range"
LE_MIN = "second argument must NOT be less than expected minimum value"
GE_MAX = "second argument must NOT be greater than expected maximum value"
CLAMP_ORDER = "third argument must NOT be less than second one"
CLAMP_MIN = "third argument must NOT be less than expected minimum value"
ISING_RELAX = "RelaxationMethod is not implemented for Ising polynomials"
ANCILLARY = "Publishing ancillary variables is prohibited."
NAN_BOUND = "bound must be a number, not NaN"
NAN_RATIO = "ratio must be a number, not NaN"
DEPRECATION = ("Using the keyword argument `ge` or `gt` on `penalty` function will cause an "
               "unintended result. \nUse penalty(-f, le=-t) instead of penalty(f, ge=t).")
RELAXATIONS = [IF.Relaxation, IF.RelaxationLinear, IF.RelaxationQuadra]
ENCODINGS = [IF.Unary, IF.Binary, IF.InverseBinary, IF.Linear, IF.InverseLinear, IF.Default]


# ---- exact penalties where no ancillary variable is drawn ----------------------------

# (id, build(f, P, lo, x), expected(P, lo, x)) with P = x0 + x1 + x2, lo its minimum
# (0 for binary variables, -3 for spins) and 3 its maximum.
PENALTIES = [
    ("penalty", lambda P, lo, x: C.penalty(P), lambda P, lo, x: P),
    ("penalty-cond", lambda P, lo, x: C.penalty(P, le=1), lambda P, lo, x: P),
    ("equal_to-min-linear", lambda P, lo, x: C.equal_to(P, lo), lambda P, lo, x: P - lo),
    ("equal_to-inner-squared", lambda P, lo, x: C.equal_to(P, 1),
     lambda P, lo, x: (P - 1) * (P - 1)),
    ("equal_to-max-squared", lambda P, lo, x: C.equal_to(P, 3),
     lambda P, lo, x: (P - 3) * (P - 3)),
    ("one_hot", lambda P, lo, x: C.one_hot(P), lambda P, lo, x: (P - 1) * (P - 1)),
    ("equal_to-negative-coefficients", lambda P, lo, x: C.equal_to(2 - x[0] - x[1], 0),
     lambda P, lo, x: 2 - x[0] - x[1]),
    ("less_equal-min", lambda P, lo, x: C.less_equal(P, lo), lambda P, lo, x: P - lo),
    ("less_equal-width-one", lambda P, lo, x: C.less_equal(P, lo + 1),
     lambda P, lo, x: (P - lo) * (P - (lo + 1))),
    ("less_equal-max", lambda P, lo, x: C.less_equal(P, 3), lambda P, lo, x: P * 0),
    ("less_equal-above-max", lambda P, lo, x: C.less_equal(P, 100), lambda P, lo, x: P * 0),
    ("greater_equal-max", lambda P, lo, x: C.greater_equal(P, 3),
     lambda P, lo, x: (P - 3) * (P - 3)),
    ("greater_equal-width-one", lambda P, lo, x: C.greater_equal(P, 2),
     lambda P, lo, x: (P - 2) * (P - 3)),
    ("greater_equal-min", lambda P, lo, x: C.greater_equal(P, lo), lambda P, lo, x: P * 0),
    ("greater_equal-below-min", lambda P, lo, x: C.greater_equal(P, -100),
     lambda P, lo, x: P * 0),
    ("clamp-natural", lambda P, lo, x: C.clamp(P, lo, 3), lambda P, lo, x: P * 0),
    ("clamp-equal-inner", lambda P, lo, x: C.clamp(P, 1, 1), lambda P, lo, x: (P - 1) * (P - 1)),
    ("clamp-equal-min", lambda P, lo, x: C.clamp(P, lo, lo), lambda P, lo, x: P - lo),
    ("clamp-equal-max", lambda P, lo, x: C.clamp(P, 3, 3), lambda P, lo, x: (P - 3) * (P - 3)),
    ("clamp-upper-width-one", lambda P, lo, x: C.clamp(P, lo - 5, lo + 1),
     lambda P, lo, x: (P - lo) * (P - (lo + 1))),
    ("clamp-lower-width-one", lambda P, lo, x: C.clamp(P, 2, 30),
     lambda P, lo, x: (P - 2) * (P - 3)),
    ("clamp-inner-width-one", lambda P, lo, x: C.clamp(P, 1, 2),
     lambda P, lo, x: (P - 1) * (P - 2)),
]


@kinds(KINDS)
@pytest.mark.parametrize("build,expected", [p[1:] for p in PENALTIES],
                         ids=[p[0] for p in PENALTIES])
def test_penalty_without_slack(kind, build, expected):
    x = syms(kind)
    P = x[0] + x[1] + x[2]
    c = build(P, lowest(kind), x)
    assert type(c) is kind.cons
    want = expected(P, lowest(kind), x)
    assert c.penalty == want, (str(c.penalty), str(want))
    assert type(c.penalty) is kind.poly


@kinds(KINDS)
def test_penalty_is_cached_copy(kind):
    x = syms(kind)
    c = C.one_hot(x[0] + x[1])
    first = c.penalty
    first += 7
    assert c.penalty == (x[0] + x[1] - 1) * (x[0] + x[1] - 1)
    assert c.penalty is not c.penalty


@kinds(KINDS)
@pytest.mark.parametrize("build", [
    lambda P, x: C.less_equal(P, 2 if P.__class__ in (BinaryPoly, BinaryIntPoly) else 1),
    lambda P, x: C.penalty(x[0] * x[1] * x[2]),
    lambda P, x: C.equal_to(x[0] * x[1] * x[2], 0),
], ids=["slack", "cubic-penalty", "cubic-equal_to"])
def test_penalty_outside_model_refuses_ancillary(kind, build):
    x = syms(kind)
    c = build(x[0] + x[1] + x[2], x)
    for _ in range(2):  # a failed computation caches nothing
        with pytest.raises(RuntimeError, match=f"^{ANCILLARY}$"):
            c.penalty


# Real bounds: an integer range that holds a single value needs no slack. The
# lower bound is rounded up and the upper bound down.
@pytest.mark.parametrize("build,k", [
    (lambda P: C.less_equal(P, 0.5), 0),
    (lambda P: C.less_equal(P, 0.7), 0),
    (lambda P: C.greater_equal(P, 2.2), 3),
    (lambda P: C.greater_equal(P, 2.5), 3),
    (lambda P: C.clamp(P, 0.5, 1.4), 1),
    (lambda P: C.clamp(P, 0.2, 1.7), 1),
], ids=["le0.5", "le0.7", "ge2.2", "ge2.5", "clamp0.5-1.4", "clamp0.2-1.7"])
def test_real_bounds_round_inward_binary(build, k):
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    assert build(P).penalty == (P - k) * (P - k)


# Spins step by 2; the slack of a single value is 2k, penalty (2P - 2k)^2.
@pytest.mark.parametrize("build,k", [
    (lambda P: C.less_equal(P, -2.2), -3),
    (lambda P: C.less_equal(P, -2.5), -3),
    (lambda P: C.greater_equal(P, 2.2), 3),
    (lambda P: C.clamp(P, 0.5, 1.4), 1),
], ids=["le-2.2", "le-2.5", "ge2.2", "clamp0.5-1.4"])
def test_real_bounds_round_inward_ising(build, k):
    x = syms(KINDS[2])
    P = x[0] + x[1] + x[2]
    assert build(P).penalty == 4 * (P - k) * (P - k)


def test_width_one_product_uses_unrounded_bounds():
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    assert C.clamp(P, 0.5, 1.5).penalty == (P - 0.5) * (P - 1.5)


# ---- relaxations (binary kinds) ------------------------------------------------------

def test_linear_relaxation_less_equal_examples():
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    le = lambda p, b: C.less_equal(p, b, method=IF.RelaxationLinear)  # noqa: E731
    assert le(P, 2).penalty == 0.5 * P
    assert le(2 * x[0] * x[1] + x[2] - 3 * x[3], 1).penalty == \
        0.5 * x[0] * x[1] + 0.25 * x[2] - 0.75 * x[3] + 0.75
    assert le(x[0] + x[1] - 2 * x[2], 0).penalty == 0.5 * x[0] + 0.5 * x[1] - x[2] + 1
    assert le(P, 3).penalty == P * 0
    assert le(P, 0).penalty == P


@pytest.mark.parametrize("ratio,target", [(0.5, 1), (0, 0), (-1, 0), (0.98, 1.96), (2, 1.96),
                                          (0.25, 0.5)])
def test_quadratic_relaxation_less_equal_target(ratio, target):
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    c = C.less_equal(P, 2, method=IF.RelaxationQuadra, ratio=ratio)
    assert c.penalty == (P - target) * (P - target)
    assert str(c) == "q_0 + q_1 + q_2 <= 2"


def test_quadratic_relaxation_ignores_ratio_at_the_ends():
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    assert C.less_equal(P, 3, method=IF.RelaxationQuadra, ratio=0.1).penalty == P * 0
    assert C.less_equal(P, 0, method=IF.RelaxationQuadra, ratio=0.1).penalty == P


def test_greater_equal_relaxations_real():
    x = syms(KINDS[0])
    P = x[0] + x[1] + x[2]
    lin = C.greater_equal(P, 1, method=IF.RelaxationLinear)
    assert lin.penalty == 1.5 - 0.5 * P
    assert str(lin) == "q_0 + q_1 + q_2 >= 1"
    quad = C.greater_equal(P, 1, method=IF.RelaxationQuadra)
    assert quad.penalty == (P - 2) * (P - 2)
    assert C.greater_equal(P, 1, method=IF.RelaxationQuadra, ratio=0).penalty == \
        (P - 3) * (P - 3)
    # at the maximum: the linear equality form on the stored -P
    assert C.greater_equal(P, 3, method=IF.RelaxationLinear).penalty == 3 - P
    assert C.greater_equal(P, 3, method=IF.RelaxationQuadra).penalty == 3 - P
    assert C.greater_equal(P, 0, method=IF.RelaxationLinear).penalty == P * 0


@pytest.mark.parametrize("ge,sat", [(1 + 0.5e-10, True), (1 + 1e-9, False)])
def test_greater_equal_relaxation_tolerance(ge, sat):
    x = syms(KINDS[0])
    c = C.greater_equal(x[0] + x[1] + x[2], ge, method=IF.RelaxationLinear)
    assert c.is_satisfied([1, 0, 0]) is sat


def test_relaxation_integer_kind_examples():
    x = syms(KINDS[1])
    P = x[0] + x[1] + x[2]
    lin = lambda p, b: C.less_equal(p, b, method=IF.RelaxationLinear)  # noqa: E731
    # every coefficient divided by the width and truncated toward zero
    assert lin(3 * x[0] + 5 * x[1] - 2 * x[2] + 1, 4).penalty == x[1]
    assert lin(2 * P, 2).penalty == P
    assert lin(P, 2).penalty == P * 0
    quad = C.less_equal(P + x[3], 2, method=IF.RelaxationQuadra)
    assert quad.penalty == (P + x[3] - 1) * (P + x[3] - 1)
    ge_lin = C.greater_equal(P, 2, method=IF.RelaxationLinear)
    assert ge_lin.penalty == 3 - P
    assert str(ge_lin) == "q_0 + q_1 + q_2 >= 2"
    assert ge_lin.is_satisfied([1, 1, 0]) and not ge_lin.is_satisfied([1, 0, 0])
    assert C.greater_equal(P, 1, method=IF.RelaxationQuadra).penalty == (P - 2) * (P - 2)


@kinds(BINARY_KINDS)
def test_relaxation_choice_by_degree(kind):
    x = syms(kind)
    linear_poly = x[0] + x[1] + x[2] + x[3]
    assert C.less_equal(linear_poly, 2, method=IF.Relaxation).penalty == \
        C.less_equal(linear_poly, 2, method=IF.RelaxationQuadra).penalty
    quadratic_poly = 2 * x[0] * x[1] + 2 * x[2] + 2 * x[3]
    assert C.less_equal(quadratic_poly, 2, method=IF.Relaxation).penalty == \
        C.less_equal(quadratic_poly, 2, method=IF.RelaxationLinear).penalty
    assert C.greater_equal(quadratic_poly, 2, method=IF.Relaxation).penalty == \
        C.greater_equal(quadratic_poly, 2, method=IF.RelaxationLinear).penalty


@kinds(ISING_KINDS)
@pytest.mark.parametrize("method", RELAXATIONS)
@pytest.mark.parametrize("factory", ["less_equal", "greater_equal"])
def test_ising_refuses_relaxations(kind, method, factory):
    P = sum(syms(kind, 3))
    with pytest.raises(RuntimeError, match=f"^{ISING_RELAX}$"):
        getattr(C, factory)(P, 1, method=method)
    # the range check comes first
    out, msg = (-4, LE_MIN) if factory == "less_equal" else (4, GE_MAX)
    with pytest.raises(ValueError, match=f"^{msg}$"):
        getattr(C, factory)(P, out, method=method)


@kinds(KINDS)
@pytest.mark.parametrize("method", RELAXATIONS + [IF(42)])
def test_clamp_relaxation_values_select_automatic_choice(kind, method):
    P = sum(syms(kind, 3))
    assert C.clamp(P, 1, 2, method=method).penalty == C.clamp(P, 1, 2).penalty


@kinds(KINDS)
def test_unknown_method_value_is_not_a_relaxation(kind):
    P = sum(syms(kind, 3))
    lo = lowest(kind)
    # with an encoding the width-one case is the product form
    got = C.less_equal(P, lo + 1, method=IF(42)).penalty
    assert got == (P - lo) * (P - (lo + 1))
    assert C.greater_equal(P, 2, method=IF(42)).penalty == (P - 2) * (P - 3)


# ---- range checks ------------------------------------------------------------------

@kinds(KINDS)
@pytest.mark.parametrize("call,exc,msg", [
    (lambda P, lo: C.equal_to(P, 4), ValueError, RANGE),
    (lambda P, lo: C.equal_to(P, lo - 1), ValueError, RANGE),
    (lambda P, lo: C.one_hot(P * 0), ValueError, RANGE),
    (lambda P, lo: C.one_hot(-P - 4), ValueError, RANGE),
    (lambda P, lo: C.less_equal(P, lo - 1), ValueError, LE_MIN),
    (lambda P, lo: C.greater_equal(P, 4), ValueError, GE_MAX),
    (lambda P, lo: C.clamp(P, 2, 1), ValueError, CLAMP_ORDER),
    (lambda P, lo: C.clamp(P, 10, lo - 1), ValueError, CLAMP_ORDER),
    (lambda P, lo: C.clamp(P, lo - 2, lo - 1), ValueError, CLAMP_MIN),
    (lambda P, lo: C.clamp(P, 4, 5), ValueError, GE_MAX),
], ids=["eq-above", "eq-below", "one_hot-empty", "one_hot-unreachable", "le", "ge",
        "clamp-order", "clamp-order-first", "clamp-min", "clamp-max"])
def test_range_errors(kind, call, exc, msg):
    P = sum(syms(kind, 3))
    with pytest.raises(exc, match=f"^{msg}$"):
        call(P, lowest(kind))


@kinds(KINDS)
def test_bounds_themselves_are_accepted(kind):
    P = sum(syms(kind, 3))
    lo = lowest(kind)
    for c in (C.equal_to(P, lo), C.equal_to(P, 3), C.less_equal(P, lo), C.greater_equal(P, 3),
              C.clamp(P, lo, lo), C.clamp(P, 3, 3)):
        assert type(c) is kind.cons


@kinds(REAL_KINDS)
@pytest.mark.parametrize("call,msg", [
    (lambda P, lo: C.equal_to(P, 3 + 1e-9), RANGE),
    (lambda P, lo: C.less_equal(P, lo - 1e-9), LE_MIN),
    (lambda P, lo: C.greater_equal(P, 3 + 1e-9), GE_MAX),
    (lambda P, lo: C.greater_equal(P, 3 + 1e-12, method=IF.Default), GE_MAX),
], ids=["eq", "le", "ge", "ge-tiny"])
def test_range_checks_have_no_tolerance(kind, call, msg):
    P = sum(syms(kind, 3))
    with pytest.raises(ValueError, match=f"^{msg}$"):
        call(P, lowest(kind))


def test_expected_range_by_kind():
    for kind, (low, high) in zip(KINDS, [(-2, 3), (-2, 3), (-4, 6), (-4, 6)]):
        x = syms(kind)
        p = 2 * x[0] - 3 * x[1] + 1
        C.equal_to(p, low)
        C.equal_to(p, high)
        for bad in (low - 1, high + 1):
            with pytest.raises(ValueError, match=RANGE):
                C.equal_to(p, bad)


def test_one_hot_at_lower_bound_is_linear():
    x = syms(KINDS[0])
    assert C.one_hot(x[0] + 1).penalty == x[0]
    with pytest.raises(ValueError, match=RANGE):
        C.one_hot(-x[0] - x[1])


@kinds(KINDS)
def test_empty_polynomial(kind):
    empty = kind.poly()
    assert C.equal_to(empty, 0).penalty == empty
    assert C.less_equal(empty, 0).penalty == empty
    assert C.greater_equal(empty, 0).is_satisfied([])
    with pytest.raises(ValueError, match=LE_MIN):
        C.less_equal(empty, -1)
    with pytest.raises(ValueError, match=GE_MAX):
        C.greater_equal(empty, 1)


# ---- satisfaction against brute force ----------------------------------------------

def _bounds(kind):
    lo = lowest(kind)
    return sorted({lo, lo + 1, 0, 1, 2, 3})


@kinds(KINDS)
@pytest.mark.parametrize("method", [IF.Default, IF.Unary, IF.Binary, IF.InverseLinear])
def test_is_satisfied_matches_the_inequality(kind, method):
    x = syms(kind, 3)
    P = x[0] + 2 * x[1] - x[2]
    low, high = (-1, 3) if kind.binary else (-4, 4)
    for a in itertools.product(domain(kind), repeat=3):
        v = a[0] + 2 * a[1] - a[2]
        for b in range(low, high + 1):
            assert C.less_equal(P, b, method=method).is_satisfied(list(a)) == (v <= b)
            assert C.greater_equal(P, b, method=method).is_satisfied(list(a)) == (v >= b)
            assert C.equal_to(P, b).is_satisfied(list(a)) == (v == b)
            for b2 in range(b, high + 1):
                assert C.clamp(P, b, b2, method=method).is_satisfied(list(a)) == \
                    (b <= v <= b2)


@kinds(BINARY_KINDS)
@pytest.mark.parametrize("method", RELAXATIONS)
def test_relaxations_test_the_exact_inequality(kind, method):
    x = syms(kind, 3)
    P = x[0] + x[1] + x[2]
    for a in itertools.product((0, 1), repeat=3):
        for b in range(0, 4):
            assert C.less_equal(P, b, method=method).is_satisfied(list(a)) == (sum(a) <= b)
            assert C.greater_equal(P, b, method=method).is_satisfied(list(a)) == (sum(a) >= b)


@kinds(REAL_KINDS)
def test_real_bound_tests(kind):
    P = sum(syms(kind, 3))
    one = [1, 0, 0] if kind.binary else [1, -1, 1]  # value 1
    assert C.less_equal(P, 1.5).is_satisfied(one)
    assert not C.less_equal(P, 0.5).is_satisfied(one)
    assert C.greater_equal(P, 0.5).is_satisfied(one)
    assert not C.greater_equal(P, 1.5).is_satisfied(one)
    assert C.clamp(P, 0.5, 1.5).is_satisfied(one)
    assert not C.clamp(P, 1.2, 1.9).is_satisfied(one)


# ---- texts -------------------------------------------------------------------------

@pytest.mark.parametrize("call,text", [
    (lambda P: C.less_equal(P, 2.5), "q_0 + q_1 + q_2 <= 2.5"),
    (lambda P: C.less_equal(P, 1.23456789), "q_0 + q_1 + q_2 <= 1.23457"),
    (lambda P: C.less_equal(P, 1e-7), "q_0 + q_1 + q_2 <= 1e-07"),
    (lambda P: C.less_equal(P, 2500000), "q_0 + q_1 + q_2 <= 2.5e+06"),
    (lambda P: C.less_equal(P, 2.0), "q_0 + q_1 + q_2 <= 2"),
    (lambda P: C.greater_equal(P, 2.5), "q_0 + q_1 + q_2 >= 2.5"),
    (lambda P: C.greater_equal(P, -1), "q_0 + q_1 + q_2 >= -1"),
    (lambda P: C.clamp(P, 0.5, 1.4), "0.5 <= q_0 + q_1 + q_2 <= 1.4"),
    (lambda P: C.clamp(P, 1, 1), "1 <= q_0 + q_1 + q_2 <= 1"),
    (lambda P: C.equal_to(P, 1.5), "q_0 + q_1 + q_2 == 1.5"),
    (lambda P: C.one_hot(P), "q_0 + q_1 + q_2 == 1"),
    (lambda P: C.penalty(P), "q_0 + q_1 + q_2 == 0"),
    (lambda P: C.penalty(P, le=2), "q_0 + q_1 + q_2 <= 2"),
    (lambda P: C.penalty(P, lt=2), "q_0 + q_1 + q_2 < 2"),
    (lambda P: C.penalty(P, eq=0.125), "q_0 + q_1 + q_2 == 0.125"),
    (lambda P: C.penalty(P, eq=1, le=2), "q_0 + q_1 + q_2 == 1"),
    (lambda P: C.less_equal(P, 2, method=IF.RelaxationLinear), "q_0 + q_1 + q_2 <= 2"),
    (lambda P: C.greater_equal(P, 1.5, method=IF.RelaxationQuadra),
     "q_0 + q_1 + q_2 >= 1.5"),
])
def test_text_real(call, text):
    P = sum(syms(KINDS[0], 3))
    c = call(P)
    assert str(c) == text
    assert repr(c) == text


@kinds(INT_KINDS)
def test_text_integer_kinds(kind):
    P = sum(syms(kind, 3))
    letter = "q" if kind.binary else "s"
    sum_text = f"{letter}_0 + {letter}_1 + {letter}_2"
    assert str(C.less_equal(P * 1000000, 1234567)) == \
        f"1000000 {letter}_0 + 1000000 {letter}_1 + 1000000 {letter}_2 <= 1234567"
    assert str(C.clamp(P, -1, 2)) == f"-1 <= {sum_text} <= 2"
    assert str(C.greater_equal(P, -2)) == f"{sum_text} >= -2"
    with pytest.warns(DeprecationWarning):
        assert str(C.penalty(P, gt=-3, label="g")) == f"g: {sum_text} > -3"


@kinds(KINDS)
@pytest.mark.parametrize("call", [
    lambda P: C.penalty(P, label="lbl"),
    lambda P: C.penalty(P, le=1, label="lbl"),
    lambda P: C.equal_to(P, 1, label="lbl"),
    lambda P: C.one_hot(P, label="lbl"),
    lambda P: C.less_equal(P, 1, label="lbl"),
    lambda P: C.greater_equal(P, 1, label="lbl"),
    lambda P: C.clamp(P, 1, 2, label="lbl"),
    lambda P: C.penalty(P, "lbl"),
    lambda P: C.equal_to(P, 1, "lbl"),
], ids=["penalty", "penalty-kw", "equal_to", "one_hot", "le", "ge", "clamp", "pos-penalty",
        "pos-equal_to"])
def test_label(kind, call):
    P = sum(syms(kind, 3))
    c = call(P)
    assert c.label == "lbl"
    assert str(c).startswith("lbl: ")
    assert not str(c).startswith("lbl: lbl")


@kinds(KINDS)
def test_one_hot_is_equal_to_one(kind):
    P = sum(syms(kind, 3))
    a, b = C.one_hot(P, label="s"), C.equal_to(P, 1, label="s")
    assert str(a) == str(b)
    assert a.penalty == b.penalty


# ---- the keyword form of penalty ------------------------------------------------------

@kinds(KINDS)
@pytest.mark.parametrize("kwargs,op,value,warns", [
    ({}, "==", 0, False),
    ({"eq": None}, "==", 0, False),
    ({"eq": 2}, "==", 2, False),
    ({"le": 2}, "<=", 2, False),
    ({"ge": 2}, ">=", 2, True),
    ({"lt": 2}, "<", 2, False),
    ({"gt": 2}, ">", 2, True),
    ({"le": 2, "ge": 1}, "<=", 2, False),
    ({"eq": 2, "ge": 1}, "==", 2, False),
    ({"lt": 2, "gt": 0}, "<", 2, False),
    ({"ge": 1, "gt": 3}, ">=", 1, True),
    ({"eq": None, "le": None, "ge": None, "lt": None, "gt": None, "label": "z"}, "==", 0,
     False),
])
def test_penalty_keywords(kind, kwargs, op, value, warns):
    x = syms(kind, 3)
    P = x[0] + x[1] + x[2]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        c = C.penalty(P, **kwargs)
    messages = [(w.category, str(w.message)) for w in caught]
    assert messages == ([(DeprecationWarning, DEPRECATION)] if warns else [])
    assert str(c).endswith(f" {op} {value}")
    assert c.penalty == P
    checks = {"==": lambda v: v == value, "<=": lambda v: v <= value,
              ">=": lambda v: v >= value, "<": lambda v: v < value, ">": lambda v: v > value}
    for a in itertools.product(domain(kind), repeat=3):
        assert c.is_satisfied(list(a)) == checks[op](sum(a))


@kinds(KINDS)
@pytest.mark.parametrize("key", ["ge", "gt"])
def test_penalty_deprecation_as_error(kind, key):
    P = sum(syms(kind, 3))
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning, match="keyword argument `ge` or `gt`"):
            C.penalty(P, **{key: 0})
        assert str(C.penalty(P, le=0)).endswith(" <= 0")


def test_penalty_message_length():
    assert len(DEPRECATION) == 147


@kinds(KINDS)
def test_penalty_second_positional_is_eq(kind):
    P = sum(syms(kind, 3))
    assert str(C.penalty(P, 3)).endswith(" == 3")
    assert C.penalty(P, "c").label == "c"


# ---- argument types -------------------------------------------------------------------

@kinds(INT_KINDS)
@pytest.mark.parametrize("call", [
    lambda P: C.equal_to(P, 2.5),
    lambda P: C.less_equal(P, 2.5),
    lambda P: C.greater_equal(P, 1.0),
    lambda P: C.clamp(P, 0, 2.5),
    lambda P: C.penalty(P, le=2.5),
    lambda P: C.less_equal(P, 2**31),
    lambda P: C.less_equal(P, -2**31 - 1),
], ids=["eq", "le", "ge", "clamp", "penalty", "le-2**31", "le-below-int32"])
def test_integer_kinds_refuse_floats_and_wide_ints(kind, call):
    with pytest.raises(TypeError):
        call(sum(syms(kind, 3)))


@kinds(REAL_KINDS)
def test_real_kinds_accept_int_bounds(kind):
    P = sum(syms(kind, 3))
    assert str(C.equal_to(P, 1)) == str(C.equal_to(P, 1.0))


@kinds(KINDS)
@pytest.mark.parametrize("call", [
    lambda P: C.less_equal(P, 1, method=3),
    lambda P: C.less_equal(P, 1, ratio="x"),
    lambda P: C.clamp(P, 1, 2, ratio=0.5),
    lambda P: C.one_hot(None),
    lambda P: C.one_hot(P, nolabel="x"),
    lambda P: C.equal_to(P),
], ids=["method-int", "ratio-str", "clamp-ratio", "none", "bad-keyword", "missing"])
def test_unmatched_arguments(kind, call):
    with pytest.raises(TypeError):
        call(sum(syms(kind, 3)))


def test_functions_live_only_in_submodule():
    for name in ("penalty", "equal_to", "one_hot", "less_equal", "greater_equal", "clamp"):
        assert callable(getattr(C, name))
        assert not hasattr(morvane, name)


@kinds(KINDS)
def test_argument_polynomial_unchanged(kind):
    x = syms(kind, 3)
    P = x[0] + 2 * x[1] - x[2]
    before = str(P)
    C.greater_equal(P, 1, method=IF.RelaxationLinear if kind.binary else IF.Default)
    C.clamp(P, 0, 1)
    C.equal_to(P, 1)
    assert str(P) == before


# ---- NaN bounds and ratios (real kinds) ---------------------------------------------

NAN = math.nan


@kinds(REAL_KINDS)
@pytest.mark.parametrize("call", [
    lambda P: C.equal_to(P, NAN),
    lambda P: C.less_equal(P, NAN),
    lambda P: C.less_equal(P, NAN, method=IF.Unary),
    lambda P: C.greater_equal(P, NAN),
    lambda P: C.clamp(P, NAN, 1),
    lambda P: C.clamp(P, 1, NAN),
    lambda P: C.clamp(P, NAN, NAN),
    lambda P: C.penalty(P, eq=NAN),
    lambda P: C.penalty(P, le=NAN),
    lambda P: C.penalty(P, lt=NAN),
    lambda P: C.penalty(P, eq=None, le=None, ge=NAN),
    lambda P: C.penalty(P, gt=NAN),
], ids=["eq", "le", "le-unary", "ge", "clamp-ge", "clamp-le", "clamp-both", "p-eq", "p-le",
        "p-lt", "p-ge", "p-gt"])
def test_nan_bound(kind, call):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        with pytest.raises(ValueError, match=f"^{NAN_BOUND}$"):
            call(sum(syms(kind, 3)))


@pytest.mark.parametrize("kind_index", [0, 1])
@pytest.mark.parametrize("call", [
    lambda P: C.less_equal(P, 2, method=IF.RelaxationQuadra, ratio=NAN),
    lambda P: C.greater_equal(P, 1, method=IF.RelaxationQuadra, ratio=NAN),
    lambda P: C.less_equal(P, 2, method=IF.Relaxation, ratio=NAN),
], ids=["le-quadra", "ge-quadra", "le-relaxation-linear-poly"])
def test_nan_ratio(kind_index, call):
    P = sum(syms(KINDS[kind_index], 3))
    with pytest.raises(ValueError, match=f"^{NAN_RATIO}$"):
        call(P)


@kinds(REAL_KINDS)
def test_infinite_bounds_are_natural(kind):
    P = sum(syms(kind, 3))
    for c in (C.less_equal(P, math.inf), C.greater_equal(P, -math.inf),
              C.clamp(P, -math.inf, math.inf)):
        assert c.penalty == P * 0
        assert c.is_satisfied([1, 1, 1])
    assert str(C.less_equal(P, math.inf)).endswith(" <= inf")


# A slack range must fit 32-bit integers (spins: twice the bounds must); a
# range that does not is refused when the constraint is built, not later
# inside a model.
WIDE = "bound is outside the 32-bit integer range"


# (kind name, build(x)) with x the variables of the kind
WIDE_RANGES = [
    ("Binary", lambda x: C.less_equal(3e9 * x[0] + x[1], 2.5e9)),
    ("Binary", lambda x: C.greater_equal(3e9 * x[0] + x[1], 5e8, method=IF.Unary)),
    ("Binary", lambda x: C.clamp(3e9 * x[0] - 3e9 * x[1], -2e9, 2e9)),  # width beyond int32
    ("BinaryInt", lambda x: C.clamp(2_000_000_000 * x[0] - 2_000_000_000 * x[1],
                                    -1_999_999_995, 1_999_999_995, method=IF.Binary)),
    ("Ising", lambda x: C.less_equal(1.5e9 * x[0] + x[1], 1.2e9)),  # twice the bound
    ("IsingInt", lambda x: C.less_equal(1_500_000_000 * x[0] + x[1], 1_200_000_000,
                                        method=IF.Linear)),
]


@pytest.mark.parametrize("name,build", WIDE_RANGES, ids=[w[0] for w in WIDE_RANGES])
def test_slack_range_beyond_int32_is_refused(name, build):
    kind = next(k for k in KINDS if k.poly.__name__ == name + "Poly")
    with pytest.raises(ValueError, match=f"^{WIDE}$"):
        build(syms(kind, 2))


@kinds(KINDS)
def test_wide_range_without_slack_is_accepted(kind):
    x = syms(kind, 2)
    big = 2_000_000_000 if kind.binary else 1_000_000_000
    P = big * x[0] - big * x[1]
    low, high = (-big, big) if kind.binary else (-2 * big, 2 * big)
    one = [1, 0] if kind.binary else [1, -1]
    assert C.less_equal(P, high).penalty == P * 0
    assert C.clamp(P, low, high).is_satisfied(one)
    assert C.equal_to(P, low).is_satisfied([0, 1] if kind.binary else [-1, 1])
