"""Algebraic laws of morvane.BinaryPoly, checked on generated polynomials."""

import itertools

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from morvane import BinaryPoly as P
from morvane import IsingPoly as SP

NVARS = 5
TOL = 1e-10

# Coefficients at least 1e-3 away from zero, so that rounding residues (far
# below 1e-10) never straddle the zero rule differently on the two sides of a law.
coefficients = st.one_of(
    st.integers(-16, 16).map(lambda k: k / 4),
    st.floats(-4, 4, allow_nan=False).filter(lambda c: abs(c) >= 1e-3),
)
monomials = st.lists(st.integers(0, NVARS - 1), max_size=3).map(tuple)
term_dicts = st.dictionaries(monomials, coefficients, max_size=6)
polys = term_dicts.map(P)
assignments = st.lists(st.integers(0, 1), min_size=NVARS, max_size=NVARS)
tiny = st.floats(-TOL, TOL, allow_nan=False)


def same(a, b, tol=1e-9):
    """Term-by-term agreement, independent of the class's own equality."""
    da, db = a.asdict(), b.asdict()
    assert da.keys() == db.keys()
    for key in da:
        assert abs(da[key] - db[key]) <= tol, key


@given(polys, polys)
@settings(deadline=None)
def test_addition_commutes(p, q):
    same(p + q, q + p)


@given(polys, polys, polys)
@settings(deadline=None)
def test_addition_associates(p, q, r):
    same((p + q) + r, p + (q + r))


@given(polys)
@settings(deadline=None)
def test_additive_identity_and_inverse(p):
    same(p + P(), p)
    same(P() + p, p)
    assert (p + (-p)).asdict() == {}
    assert (p - p).asdict() == {}


@given(polys, polys)
@settings(deadline=None)
def test_subtraction_adds_the_negation(p, q):
    same(p - q, p + (-q))
    same(p - q, -(q - p))


@given(polys, polys)
@settings(deadline=None)
def test_multiplication_commutes(p, q):
    same(p * q, q * p)


@given(polys, polys, polys)
@settings(deadline=None, max_examples=60)
def test_multiplication_associates(p, q, r):
    same((p * q) * r, p * (q * r))


@given(polys, polys, polys)
@settings(deadline=None, max_examples=60)
def test_multiplication_distributes(p, q, r):
    same(p * (q + r), p * q + p * r)
    same((q + r) * p, q * p + r * p)


@given(polys)
@settings(deadline=None)
def test_multiplicative_identity_and_zero(p):
    same(p * P(1), p)
    same(P(1) * p, p)
    assert (p * P()).asdict() == {}


@given(polys)
@settings(deadline=None)
def test_binary_variables_are_idempotent(p):
    # x*x = x for every variable, so a product of variables squared is itself.
    for m in p.asdict():
        v = P({m: 1.0})
        same(v * v, v)


@given(polys, coefficients)
@settings(deadline=None)
def test_scalar_product_agrees_with_constant_polynomial(p, c):
    same(p * c, p * P(c))
    same(c * p, p * P(c))
    same(p + c, p + P(c))


@given(polys)
@settings(deadline=None)
def test_doubling(p):
    same(p * 2, p + p)
    same(p * 2.0, p + p)


@given(polys, tiny)
@settings(deadline=None)
def test_tiny_constants_change_nothing(p, eps):
    assert (p + eps).asdict() == p.asdict()
    assert (p - eps).asdict() == p.asdict()
    assert P({(0, 1): eps}).asdict() == {}


@given(polys, st.data())
@settings(deadline=None)
def test_cancellation_within_tolerance_removes_the_term(p, data):
    terms = p.asdict()
    if not terms:
        return
    m = data.draw(st.sampled_from(sorted(terms)))
    eps = data.draw(st.floats(-0.9 * TOL, 0.9 * TOL, allow_nan=False))
    result = p + {m: -terms[m] + eps}
    expected = dict(terms)
    del expected[m]
    assert result.asdict().keys() == expected.keys()
    assert result == P(expected)


@given(polys, st.booleans())
@settings(deadline=None)
def test_ising_round_trip(p, ascending):
    s = p.to_Ising(ascending)
    assert type(s) is SP
    back = s.to_Binary(ascending)
    assert type(back) is P
    same(back, p)


@given(polys, polys, assignments)
@settings(deadline=None)
def test_evaluation_of_product_is_product_of_evaluations(p, q, values):
    assert (p * q).replace_all(values) == pytest.approx(
        p.replace_all(values) * q.replace_all(values), rel=1e-12, abs=1e-8)


@given(polys, polys, assignments)
@settings(deadline=None)
def test_evaluation_of_sum_is_sum_of_evaluations(p, q, values):
    assert (p + q).replace_all(values) == pytest.approx(
        p.replace_all(values) + q.replace_all(values), rel=1e-12, abs=1e-8)


@given(polys, assignments)
@settings(deadline=None)
def test_evaluation_forms_agree(p, values):
    expected = p.replace_all(values)
    as_dict = dict(enumerate(values))
    assert p.decode(as_dict) == expected
    assert p.decode(lambda i: values[i]) == expected
    rest = p.replace(as_dict)
    assert rest.is_number()
    assert rest.constant() == pytest.approx(expected, abs=1e-8)


@given(polys, assignments)
@settings(deadline=None)
def test_evaluation_agrees_with_change_to_spins(p, values):
    # x = (1 + s) / 2 when ascending, x = (1 - s) / 2 otherwise.
    up = [2 * v - 1 for v in values]
    down = [1 - 2 * v for v in values]
    expected = p.replace_all(values)
    assert p.to_Ising(True).replace_all(up) == pytest.approx(expected, abs=1e-8)
    assert p.to_Ising(False).replace_all(down) == pytest.approx(expected, abs=1e-8)


@given(polys, polys)
@settings(deadline=None, max_examples=50)
def test_products_agree_on_every_assignment(p, q):
    # Brute force over all 0/1 assignments of the variables in use.
    product = p * q
    for values in itertools.product((0, 1), repeat=NVARS):
        values = list(values)
        assert product.replace_all(values) == pytest.approx(
            p.replace_all(values) * q.replace_all(values), rel=1e-12, abs=1e-8)


@given(polys, polys)
@settings(deadline=None)
def test_logical_operators_follow_their_formulas(p, q):
    same(p & q, p * q)
    same(p | q, p + q - p * q)
    same(p ^ q, p + q - 2 * p * q)
    same(~p, 1 - p)


# Polynomials that take only the values 0 and 1: a product of variables,
# possibly negated.
boolean_polys = st.tuples(monomials, st.booleans()).map(
    lambda t: ~P({t[0]: 1.0}) if t[1] else P({t[0]: 1.0}))


@given(boolean_polys, boolean_polys, assignments)
@settings(deadline=None)
def test_logical_operators_on_boolean_values(a, b, values):
    av, bv = int(a.replace_all(values)), int(b.replace_all(values))
    assert av in (0, 1) and bv in (0, 1)
    assert (a & b).replace_all(values) == float(av & bv)
    assert (a | b).replace_all(values) == float(av | bv)
    assert (a ^ b).replace_all(values) == float(av ^ bv)
    assert (~a).replace_all(values) == float(1 - av)
