"""Conversions of the matrix classes and their text forms: to_Poly (one term
per element that is not negligible), to_IsingMatrix and to_BinaryMatrix with
their constants and the `ascending` flag (a property test checks the energy
identity and the QUBO <-> Ising round trip), the conversion to the class's own
form, to_numpy, repr/str with six significant digits, and convert_to_matrix."""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import morvane
from matrix_kinds import (
    BINARY_KINDS,
    INT_KINDS,
    ISING_KINDS,
    KINDS,
    QUADRATIC,
    REAL_KINDS,
    EXAMPLE_TEXT,
    assignments,
    element_values,
    example,
    from_upper,
    kinds,
    packed,
    spins,
    upper,
)


def poly_of(kind, terms):
    p = kind.poly()
    for key, c in terms.items():
        p += kind.poly({key: c})
    return p


# ---- to_Poly ---------------------------------------------------------------------------


@kinds()
def test_to_poly_of_the_example(kind):
    m = example(kind)
    m[1, 1] = -4
    p = m.to_Poly()
    assert type(p) is kind.poly
    assert p == poly_of(kind, {(0, 1): 1, (0, 2): 2, (1, 2): 3, (1,): -4})
    assert repr(example(kind).to_Poly()) == (
        f"{kind.letter}_0 {kind.letter}_1 + 2 {kind.letter}_0 {kind.letter}_2 + "
        f"3 {kind.letter}_1 {kind.letter}_2")
    assert kind.cls(3).to_Poly() == kind.poly()
    assert p.constant() == 0


@kinds(REAL_KINDS)
def test_to_poly_skips_negligible_real_elements(kind):
    m = from_upper(kind.cls, [1e-10, -1e-10, 2e-10])
    assert m.to_Poly() == poly_of(kind, {(1,): 2e-10})
    assert from_upper(kind.cls, [5e-11]).to_Poly() == kind.poly()


@kinds()
def test_to_poly_is_a_copy(kind):
    m = example(kind)
    p = m.to_Poly()
    m[0, 1] = 9
    assert p == example(kind).to_Poly()


# ---- the other form ------------------------------------------------------------------------

# Exact reprs from the docstrings of the 3 x 3 example.
OTHER_FORM = {
    "Binary": ("to_IsingMatrix",
               "([[0.75, 0.25, 0.5],\n [0, 1, 0.75],\n [0, 0, 1.25]], 1.5)"),
    "BinaryInt": ("to_IsingMatrix", "([[0, 0, 0],\n [0, 0, 0],\n [0, 0, 0]], 0)"),
    "Ising": ("to_BinaryMatrix", "([[-6, 4, 8],\n [0, -8, 12],\n [0, 0, -10]], 6.0)"),
    "IsingInt": ("to_BinaryMatrix", "([[-6, 4, 8],\n [0, -8, 12],\n [0, 0, -10]], 6)"),
}


@kinds()
def test_other_form_of_the_example(kind):
    method, text = OTHER_FORM[kind.name]
    result = getattr(example(kind), method)()
    assert repr(result) == text
    matrix, constant = result
    assert type(matrix) is (kind.ising if kind.binary else kind.binary_cls)
    assert type(constant) is kind.elem


@kinds(REAL_KINDS[:1])
def test_qubo_to_ising_flag(kind):
    m = example(kind)
    up, c_up = m.to_IsingMatrix()
    down, c_down = m.to_IsingMatrix(ascending=False)
    assert c_up == c_down == 1.5
    assert upper(up) == [0.75, 0.25, 0.5, 1.0, 0.75, 1.25]
    assert upper(down) == [-0.75, 0.25, 0.5, -1.0, 0.75, -1.25]
    back, c_back = up.to_BinaryMatrix(True)
    assert back == m and c_back == -1.5


@kinds(ISING_KINDS)
def test_ising_to_qubo_flag(kind):
    j = from_upper(kind.cls, [1, 2, 3])
    q, c = j.to_BinaryMatrix()
    assert upper(q) == [-2, 8, 2] and c == -2
    q, c = j.to_BinaryMatrix(False)
    assert upper(q) == [-6, 8, -10] and c == 6
    zero_diagonal = from_upper(kind.cls, [0, 5, 0])
    assert zero_diagonal.to_BinaryMatrix(True) == zero_diagonal.to_BinaryMatrix(False)
    j = from_upper(kind.cls, [1, 0, 0])
    assert repr(j.to_BinaryMatrix()) == "([[2, 0],\n [0, 0]], " + ("-1.0)" if not kind.integer else "-1)")
    assert repr(j.to_BinaryMatrix(False)) == "([[-2, 0],\n [0, 0]], " + ("1.0)" if not kind.integer else "1)")


@kinds([k for k in INT_KINDS if k.binary])
def test_integer_qubo_to_ising_truncates_each_quotient(kind):
    q = from_upper(kind.cls, [0, 3, 0])
    assert repr(q.to_IsingMatrix()) == "([[0, 0],\n [0, 0]], 0)"
    q[0, 0] = -3
    j, c = q.to_IsingMatrix()
    assert upper(j) == [-1, 0, 0] and c == -1
    assert repr(from_upper(kind.cls, [3]).to_IsingMatrix()) == "([[1]], 1)"
    assert repr(from_upper(kind.cls, [3]).to_IsingMatrix(False)) == "([[-1]], 1)"
    q = from_upper(kind.cls, [2, 4, 6])
    assert q.to_IsingMatrix() == (from_upper(kind.ising, [2, 1, 4]), 5)
    j, c = q.to_IsingMatrix(False)
    assert upper(j) == [-2, 1, -4] and c == 5
    four = example(kind) * 4
    j, c = four.to_IsingMatrix()
    assert upper(j) == [3, 1, 2, 4, 3, 5] and c == 6


@kinds()
@pytest.mark.parametrize("flag,ascending", [(None, False), (0, False), (1, True),
                                            (np.bool_(True), True), (np.bool_(False), False),
                                            (2.5, True)])
def test_ascending_flag_conversion(kind, flag, ascending):
    m = example(kind)
    method = "to_IsingMatrix" if kind.binary else "to_BinaryMatrix"
    got = getattr(m, method)(flag)
    want = getattr(m, method)(ascending=ascending)
    assert got[0] == want[0] and got[1] == want[1]


@kinds()
@pytest.mark.parametrize("flag", ["x", [True], {}])
def test_ascending_without_a_truth_value(kind, flag):
    m = example(kind)
    for method in ("to_IsingMatrix", "to_BinaryMatrix"):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            getattr(m, method)(flag)


# ---- the own form ------------------------------------------------------------------------------


@kinds(BINARY_KINDS)
def test_qubo_matrix_in_its_own_form_is_the_receiver(kind):
    m = example(kind)
    for flag in (True, False):
        q, c = m.to_BinaryMatrix(flag)
        assert q is m
        assert c == 0 and type(c) is kind.elem
    q, _ = m.to_BinaryMatrix()
    q[2, 2] = 7
    assert m[2, 2] == 7


@kinds(ISING_KINDS)
def test_ising_matrix_in_its_own_form_is_a_copy(kind):
    m = example(kind)
    for flag in (True, False):
        j, c = m.to_IsingMatrix(flag)
        assert j == m and j is not m and type(j) is kind.cls
        assert c == 0 and type(c) is kind.elem
    j, _ = m.to_IsingMatrix()
    j[2, 2] = 7
    assert m[2, 2] == 0


# ---- properties -------------------------------------------------------------------------------


@kinds(BINARY_KINDS)
@settings(max_examples=80, deadline=None)
@given(data=st.data(), ascending=st.booleans())
def test_qubo_ising_round_trip_and_energy_identity(kind, data, ascending):
    n, values = data.draw(packed(kind, max_size=5, small=True))
    q = from_upper(kind.cls, values)
    j, c = q.to_IsingMatrix(ascending)
    assert type(j) is kind.ising and j.size() == n
    for x in assignments(kind, n):
        assert q.evaluate(x) == j.evaluate(spins(x, ascending)) + c
    back, c_back = j.to_BinaryMatrix(ascending)
    assert type(back) is kind.cls
    assert back == q
    assert c + c_back == 0


@kinds(ISING_KINDS)
@settings(max_examples=80, deadline=None)
@given(data=st.data(), ascending=st.booleans())
def test_ising_qubo_round_trip_and_energy_identity(kind, data, ascending):
    n, values = data.draw(packed(kind, max_size=5, small=True))
    j = from_upper(kind.cls, values)
    q, c = j.to_BinaryMatrix(ascending)
    binary = next(k for k in KINDS if k.cls is kind.binary_cls)
    for x in assignments(binary, n):
        assert j.evaluate(spins(x, ascending)) == q.evaluate(x) + c
    back, c_back = q.to_IsingMatrix(ascending)
    assert back == j
    assert c + c_back == 0


@kinds(REAL_KINDS)
@settings(max_examples=60, deadline=None)
@given(data=st.data(), ascending=st.booleans())
def test_real_round_trip_with_arbitrary_reals(kind, data, ascending):
    n, values = data.draw(packed(kind, max_size=6))
    m = from_upper(kind.cls, values)
    if kind.binary:
        other, c = m.to_IsingMatrix(ascending)
        back, c_back = other.to_BinaryMatrix(ascending)
    else:
        other, c = m.to_BinaryMatrix(ascending)
        back, c_back = other.to_IsingMatrix(ascending)
    np.testing.assert_allclose(back.to_numpy(), m.to_numpy(), rtol=1e-9, atol=1e-6)
    assert c + c_back == pytest.approx(0, abs=1e-6 * max(1.0, abs(c)))


# ---- numpy -------------------------------------------------------------------------------------


@kinds()
def test_to_numpy(kind):
    m = example(kind)
    a = m.to_numpy()
    assert a.dtype == np.float64 and a.shape == (3, 3) and a.flags.c_contiguous
    assert a.tolist() == [[0, 1, 2], [0, 0, 3], [0, 0, 0]]
    a[0, 1] = 5
    assert m[0, 1] == 1
    m[0, 1] = 7
    assert a[0, 1] == 5
    assert kind.cls(0).to_numpy().shape == (0, 0)
    assert from_upper(kind.cls, [-3]).to_numpy().tolist() == [[-3.0]]


# ---- text ---------------------------------------------------------------------------------------


@kinds()
def test_text_of_the_example(kind):
    m = example(kind)
    assert repr(m) == EXAMPLE_TEXT
    assert str(m) == EXAMPLE_TEXT
    assert repr(kind.cls(0)) == str(kind.cls(0)) == "[]"
    assert repr(from_upper(kind.cls, [-3])) == "[[-3]]"
    assert repr(from_upper(kind.cls, [-1, 2**31 - 1 if kind.integer else 2.0, 0])) == (
        "[[-1, 2147483647],\n [0, 0]]" if kind.integer else "[[-1, 2],\n [0, 0]]")


@kinds(REAL_KINDS)
@pytest.mark.parametrize("value,text", [
    (0.0, "0"), (0.5, "0.5"), (0.75, "0.75"), (1 / 3, "0.333333"), (2.0, "2"),
    (123456.0, "123456"), (1234567.0, "1.23457e+06"), (0.0001, "0.0001"), (1e-05, "1e-05"),
    (-3.0, "-3"), (1e100, "1e+100"), (float("inf"), "inf"), (float("-inf"), "-inf"),
    (float("nan"), "nan"), (-float("nan"), "nan"),
])
def test_real_numbers_have_six_significant_digits(kind, value, text):
    assert repr(from_upper(kind.cls, [value])) == f"[[{text}]]"


@kinds(REAL_KINDS)
def test_real_text_of_a_two_by_two(kind):
    m = from_upper(kind.cls, [1, 0.5, -3])
    assert str(m) == "[[1, 0.5],\n [0, -3]]"


# ---- convert_to_matrix -------------------------------------------------------------------------------


@kinds()
def test_convert_to_matrix(kind):
    p = poly_of(kind, {(0, 1): 1, (1,): 2, (): -3})
    m, c = morvane.convert_to_matrix(p)
    assert type(m) is kind.cls and type(c) is kind.elem
    assert upper(m) == [0, 1, 2] and c == -3
    m, c = morvane.convert_to_matrix(poly=p, size=4)
    assert m.size() == 4 and upper(m)[:5] == [0, 1, 0, 0, 2]
    assert m.to_Poly() + c == p
    m, c = morvane.convert_to_matrix(p, 2)
    assert upper(m) == [0, 1, 2]


@kinds()
def test_convert_to_matrix_edge_cases(kind):
    m, c = morvane.convert_to_matrix(kind.poly())
    assert m.size() == 1 and upper(m) == [0] and c == 0 and type(c) is kind.elem
    m, c = morvane.convert_to_matrix(kind.poly() + 5)
    assert m.size() == 1 and c == 5
    m, c = morvane.convert_to_matrix(kind.poly() + 5, 0)
    assert m.size() == 0 and c == 5
    m, c = morvane.convert_to_matrix(poly_of(kind, {(3,): 1}))
    assert m.size() == 4 and upper(m) == [0] * 9 + [1]


@kinds()
@pytest.mark.parametrize("size", [None, -1, 2.0, "3"])
def test_convert_to_matrix_with_a_size_that_is_not_one(kind, size):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        morvane.convert_to_matrix(kind.poly(), size)


@kinds()
def test_convert_to_matrix_refuses_a_size_that_is_too_small(kind):
    p = poly_of(kind, {(0, 4): 1, (2,): 1})
    for size in (0, 1, 4):
        with pytest.raises(ValueError) as info:
            morvane.convert_to_matrix(p, size)
        assert str(info.value) == (
            f"matrix size {size} is too small for variable index 4 of the polynomial")
    assert morvane.convert_to_matrix(p, 5)[0].size() == 5


@kinds()
def test_convert_to_matrix_refuses_higher_degrees(kind):
    p = poly_of(kind, {(0, 1, 2): 1, (0,): 1})
    for args in ((p,), (p, 3), (p, 1)):
        with pytest.raises(ValueError) as info:
            morvane.convert_to_matrix(*args)
        assert str(info.value) == QUADRATIC


def test_convert_to_matrix_example_of_the_ising_kind():
    p = morvane.IsingPoly({(0, 1): 1.0}) + morvane.IsingPoly({(1,): 2.0}) - 3
    m, c = morvane.convert_to_matrix(p)
    assert type(m) is morvane.IsingMatrix
    assert upper(m) == [0.0, 1.0, 2.0] and c == -3.0


@kinds()
@settings(max_examples=60, deadline=None)
@given(data=st.data())
def test_convert_to_matrix_inverts_to_poly(kind, data):
    n, values = data.draw(packed(kind, max_size=5))
    constant = data.draw(element_values(kind))
    m = from_upper(kind.cls, values)
    p = m.to_Poly() + constant
    back, c = morvane.convert_to_matrix(p, max(n, 1))
    if n:
        assert back == m
    if kind.integer:
        assert c == constant
    else:
        assert c == pytest.approx(constant, abs=1e-10)  # the polynomial drops |c| <= 1e-10
