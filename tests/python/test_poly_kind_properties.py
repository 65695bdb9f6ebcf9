"""Laws of the conversions between binary and Ising variables, checked on random
polynomials of all four kinds:

- to_Binary undoes to_Ising (binary kinds) and to_Ising undoes to_Binary
  (Ising kinds), for the same `ascending`;
- a converted polynomial takes, on every assignment, the value of the source on
  the assignment that the change of variables maps it to: x = (1 + s)/2 when
  ascending, (1 - s)/2 otherwise, and s = 2x - 1 or 1 - 2x the other way.
"""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from morvane import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

NVARS = 5
BINARY_CLASSES = (BinaryPoly, BinaryIntPoly)
INTEGER_CLASSES = (BinaryIntPoly, IsingIntPoly)
TOLERANCE = 1e-10

monomials = st.lists(st.integers(0, NVARS - 1), max_size=4).map(tuple)
int_coefs = st.integers(-1000, 1000)
# Kept away from the 1e-10 zero threshold, which c / 2**d must not cross.
real_coefs = st.floats(-100, 100, allow_nan=False).filter(lambda c: abs(c) >= 1e-3)


def polys(cls):
    coefs = int_coefs if cls in INTEGER_CLASSES else real_coefs
    return st.dictionaries(monomials, coefs, max_size=6).map(cls)


def any_poly():
    return st.sampled_from([BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]).flatmap(polys)


def assert_same_values(got, want):
    """Equal terms, real values compared within the coefficient tolerance."""
    g, w = got.asdict(), want.asdict()
    for key in g.keys() | w.keys():
        assert abs(g.get(key, 0) - w.get(key, 0)) <= TOLERANCE, (key, g, w)


def source_value(source_binary, target_binary, ascending, v):
    """The source variable's value when the converted variable has value v."""
    if source_binary == target_binary:
        return v
    if source_binary:  # x from s
        return (1 + v) // 2 if ascending else (1 - v) // 2
    return 2 * v - 1 if ascending else 1 - 2 * v  # s from x


@settings(max_examples=300, deadline=None)
@pytest.mark.parametrize("cls", BINARY_CLASSES, ids=lambda c: c.__name__)
@given(data=st.data(), ascending=st.booleans())
def test_to_binary_undoes_to_ising(cls, data, ascending):
    p = data.draw(polys(cls))
    before = p.asdict()
    ising = p.to_Ising(ascending)
    assert type(ising) is IsingPoly
    back = ising.to_Binary(ascending)
    assert type(back) is BinaryPoly
    assert_same_values(back, p)
    assert p.asdict() == before


@settings(max_examples=300, deadline=None)
@pytest.mark.parametrize(
    "cls, binary_cls",
    [(IsingPoly, BinaryPoly), (IsingIntPoly, BinaryIntPoly)],
    ids=["IsingPoly", "IsingIntPoly"],
)
@given(data=st.data(), ascending=st.booleans())
def test_to_ising_undoes_to_binary(cls, binary_cls, data, ascending):
    p = data.draw(polys(cls))
    before = p.asdict()
    binary = p.to_Binary(ascending)
    assert type(binary) is binary_cls
    back = binary.to_Ising(ascending)
    assert type(back) is IsingPoly
    assert_same_values(back, p)
    assert p.asdict() == before


@settings(max_examples=300, deadline=None)
@pytest.mark.parametrize("method", ["to_Ising", "to_Binary"])
@given(
    p=any_poly(),
    ascending=st.booleans(),
    bits=st.lists(st.booleans(), min_size=NVARS, max_size=NVARS),
)
def test_conversion_agrees_with_the_change_of_variables(method, p, ascending, bits):
    converted = getattr(p, method)(ascending)
    source_binary = isinstance(p, BINARY_CLASSES)
    target_binary = isinstance(converted, BINARY_CLASSES)
    assignment = [int(b) if target_binary else 2 * int(b) - 1 for b in bits]
    source = [source_value(source_binary, target_binary, ascending, v) for v in assignment]
    assert converted.replace_all(assignment) == pytest.approx(p.replace_all(source), abs=1e-9)
