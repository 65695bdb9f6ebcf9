"""Arithmetic of the matrix classes: the class of every result (a real operand
or a real scalar makes a real matrix, integers keep the integer class), the
left operand's size in sums and differences, IEEE division, integer floor
division truncating toward zero with its errors (ZeroDivisionError for 0,
OverflowError for INT_MIN // -1), the in-place forms that change the receiver
and return it, the refused ones that leave it unchanged, 32-bit wrap-around,
and the operand combinations that end in Python's TypeError."""

import operator

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from matrix_kinds import (
    DIVISION_OVERFLOW,
    INT_KINDS,
    INT_MAX,
    INT_MIN,
    KINDS,
    NOT_IMPL,
    REAL_KINDS,
    ZERO_DIVISION,
    element_values,
    example,
    from_upper,
    kinds,
    packed,
    upper,
    wrap32,
)


def ones(cls, n, value=1):
    m = cls(n)
    for i in range(n):
        for j in range(i, n):
            m[i, j] = value
    return m


# ---- result classes -------------------------------------------------------------------------

# (expression, class of the result as a function of the kind)
RESULTS = [
    ("m + m", lambda k: k.cls),
    ("m + p", lambda k: k.real),
    ("m - m", lambda k: k.cls),
    ("m - p", lambda k: k.real),
    ("m * 2", lambda k: k.cls),
    ("2 * m", lambda k: k.cls),
    ("m * True", lambda k: k.cls),
    ("m * np.int64(2)", lambda k: k.cls),
    ("m * 2.5", lambda k: k.real),
    ("2.5 * m", lambda k: k.real),
    ("m * 2**40", lambda k: k.real),
    ("m * np.float32(2)", lambda k: k.real),
    ("m / 2", lambda k: k.real),
    ("m / 2.0", lambda k: k.real),
]


@kinds()
@pytest.mark.parametrize("expr,result", RESULTS, ids=[e for e, _ in RESULTS])
def test_result_classes(kind, expr, result):
    m = example(kind)
    p = kind.partner(m)
    r = eval(expr, {"np": np}, {"m": m, "p": p})
    assert type(r) is result(kind)
    assert r is not m
    assert m == example(kind)  # the operands are unchanged


@kinds(INT_KINDS)
def test_integer_floor_division_result_class(kind):
    assert type(example(kind) // 2) is kind.cls


# ---- sums and differences -----------------------------------------------------------------------


@kinds()
def test_sum_and_difference_keep_the_left_size(kind):
    a = ones(kind.cls, 3)
    b = ones(kind.cls, 2, 10)
    assert upper(a + b) == [11, 11, 1, 11, 1, 1]
    assert (a + b).size() == 3
    assert upper(b + a) == [11, 11, 11]
    assert upper(a - b) == [-9, -9, 1, -9, 1, 1]
    assert upper(a + kind.partner(b)) == [11, 11, 1, 11, 1, 1]
    assert upper(kind.cls(0) + a) == []
    assert upper(a - a) == [0] * 6


@kinds()
def test_scalar_products(kind):
    m = example(kind)
    assert upper(m * 2) == [0, 2, 4, 0, 6, 0]
    assert m * 2 == 2 * m
    assert upper(m * 0.5) == [0, 0.5, 1, 0, 1.5, 0]
    assert upper(m * 2**40) == [0, 2.0**40, 2.0**41, 0, 3 * 2.0**40, 0]
    assert upper(m / 2) == [0, 0.5, 1, 0, 1.5, 0]


@kinds()
def test_division_by_zero_is_ieee(kind):
    m = from_upper(kind.cls, [1, -2, 0])
    r = m / 0.0
    assert upper(r)[:2] == [float("inf"), float("-inf")]
    assert np.isnan(upper(r)[2])
    assert repr(r) == "[[inf, -inf],\n [0, nan]]"


@kinds(INT_KINDS)
def test_integer_arithmetic_wraps_around(kind):
    big = from_upper(kind.cls, [INT_MAX])
    one = from_upper(kind.cls, [1])
    assert upper(big + one) == [INT_MIN]
    assert upper(from_upper(kind.cls, [INT_MIN]) - one) == [INT_MAX]
    assert upper(big * 2) == [-2]
    assert upper(big * 2.0) == [2.0 * INT_MAX]  # real results do not wrap


# ---- floor division ---------------------------------------------------------------------------


@kinds(INT_KINDS)
@pytest.mark.parametrize("divisor,expected", [(2, [-1, 1, 3]), (-2, [1, -1, -3]),
                                              (1, [-3, 3, 7]), (-1, [3, -3, -7]),
                                              (100, [0, 0, 0])])
def test_floor_division_truncates_toward_zero(kind, divisor, expected):
    m = from_upper(kind.cls, [-3, 3, 7])
    assert upper(m // divisor) == expected
    same = m
    m //= divisor
    assert m is same
    assert upper(m) == expected


@kinds(INT_KINDS)
def test_floor_division_by_zero(kind):
    m = example(kind)
    with pytest.raises(ZeroDivisionError, match=f"^{ZERO_DIVISION}$"):
        m // 0
    with pytest.raises(ZeroDivisionError, match=f"^{ZERO_DIVISION}$"):
        m //= 0
    assert m == example(kind)
    with pytest.raises(ZeroDivisionError):
        kind.cls(0) // 0  # refused even when there is nothing to divide


@kinds(INT_KINDS)
def test_floor_division_overflow(kind):
    m = from_upper(kind.cls, [5, INT_MIN, 7])
    with pytest.raises(OverflowError, match=f"^{DIVISION_OVERFLOW}$"):
        m // -1
    with pytest.raises(OverflowError, match=f"^{DIVISION_OVERFLOW}$"):
        m //= -1
    assert upper(m) == [5, INT_MIN, 7]  # refused before any element changed
    assert upper(m // 1) == [5, INT_MIN, 7]
    assert upper(m // 2) == [2, INT_MIN // 2, 3]


@kinds(INT_KINDS)
def test_floor_division_by_a_float_is_unsupported(kind):
    m = example(kind)
    with pytest.raises(TypeError, match="unsupported operand"):
        m // 2.0
    with pytest.raises(TypeError, match="unsupported operand"):
        m //= 2.5
    with pytest.raises(TypeError, match="unsupported operand"):
        m // 2**31


@kinds(REAL_KINDS)
def test_real_floor_division_is_not_implemented(kind):
    m = example(kind)
    with pytest.raises(RuntimeError, match=f"^{NOT_IMPL}$"):
        m // 2
    with pytest.raises(RuntimeError, match=f"^{NOT_IMPL}$"):
        m //= 2
    assert m == example(kind)
    with pytest.raises(TypeError, match="unsupported operand"):
        m // 2.5


# ---- in place ------------------------------------------------------------------------------------


@kinds()
def test_in_place_operators_change_and_return_the_receiver(kind):
    m = example(kind)
    alias = m
    m += example(kind)
    assert m is alias and upper(m) == [0, 2, 4, 0, 6, 0]
    m -= ones(kind.cls, 2)
    assert m is alias and upper(m) == [-1, 1, 4, -1, 6, 0]
    m *= 3
    assert m is alias and upper(m) == [-3, 3, 12, -3, 18, 0]
    assert m.__iadd__(kind.cls(0)) is m
    m += m
    assert upper(m) == [-6, 6, 24, -6, 36, 0]
    m -= m
    assert upper(m) == [0] * 6
    assert m.size() == 3


@kinds(REAL_KINDS)
def test_real_in_place_with_integers_and_floats(kind):
    m = example(kind)
    alias = m
    m += kind.partner(example(kind))
    m -= ones(kind.partner, 1)
    m *= 2.5
    m /= 2
    m /= 0.5
    assert m is alias
    assert upper(m) == [-2.5, 5, 10, 0, 15, 0]


@kinds(INT_KINDS)
@pytest.mark.parametrize("op,operand", [
    (operator.iadd, "real"),
    (operator.isub, "real"),
    (operator.imul, 2.5),
    (operator.imul, 2**40),
    (operator.itruediv, 2),
    (operator.itruediv, 2.0),
], ids=["+=real", "-=real", "*=2.5", "*=2**40", "/=2", "/=2.0"])
def test_integer_in_place_that_needs_a_real_result_is_refused(kind, op, operand):
    m = example(kind)
    if operand == "real":
        operand = kind.real(example(kind))
    with pytest.raises(RuntimeError, match=f"^{NOT_IMPL}$"):
        op(m, operand)
    assert m == example(kind)


# ---- unsupported ---------------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("expr", ["m + 1", "1 + m", "1 - m", "m - 1", "m * m", "m / m",
                                  "2 / m", "m + [[0]]", "m @ m"])
def test_unsupported_operands(kind, expr):
    m = example(kind)
    with pytest.raises(TypeError, match="unsupported operand"):
        eval(expr, {}, {"m": m})


@kinds()
def test_other_kind_of_matrix_is_unsupported(kind):
    m = example(kind)
    other = next(k for k in KINDS if k.binary != kind.binary)
    with pytest.raises(TypeError, match="unsupported operand"):
        m + example(other)
    with pytest.raises(TypeError, match="unsupported operand"):
        m -= example(other)


@kinds()
def test_no_reflected_operators_but_rmul(kind):
    for name in ("__radd__", "__rsub__", "__rtruediv__", "__rfloordiv__", "__len__", "__iter__"):
        assert not hasattr(kind.cls, name)
    assert hasattr(kind.cls, "__rmul__")


# ---- properties ------------------------------------------------------------------------------------


@kinds()
@settings(max_examples=60, deadline=None)
@given(data=st.data())
def test_sum_difference_and_product_element_by_element(kind, data):
    n, a_values = data.draw(packed(kind))
    b_size = data.draw(st.integers(0, 5))
    length = b_size * (b_size + 1) // 2
    b_values = data.draw(st.lists(element_values(kind), min_size=length, max_size=length))
    a = from_upper(kind.cls, a_values)
    b = from_upper(kind.cls, b_values)
    k = data.draw(st.integers(-1000, 1000))

    def combine(f):
        out = []
        for i in range(n):
            for j in range(i, n):
                other = b[i, j] if j < b_size else 0
                out.append(f(a[i, j], other))
        return out

    fix = wrap32 if kind.integer else (lambda v: v)
    assert upper(a + b) == combine(lambda x, y: fix(x + y))
    assert upper(a - b) == combine(lambda x, y: fix(x - y))
    assert upper(a * k) == [fix(v * k) for v in a_values]
    assert upper(k * a) == upper(a * k)
