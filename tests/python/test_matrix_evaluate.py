"""evaluate() of the matrix classes: the QUBO value or the Ising energy over
the leading block, its twelve overloads (ten numpy element types, a list of
ints, a list of floats), the integer cell conversions and 32-bit arithmetic of
the integer classes, and the mended fault: an argument that no overload takes
as it is (a list mixing ints and floats, an array of another element type) is
no longer force-cast to int8 -- whole numbers are taken exactly and a value
that would change raises ValueError. Property: evaluate agrees with the
decode of the matrix's polynomial."""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from matrix_kinds import (
    BINARY_KINDS,
    CHANGED,
    DIMS_ONE,
    DTYPES,
    INT_KINDS,
    ISING_KINDS,
    MIXED_INT,
    MIXED_REAL,
    REAL_KINDS,
    domain,
    energy,
    example,
    from_upper,
    kinds,
    packed,
    upper,
)


def check(kind, result, expected):
    assert type(result) is kind.elem
    assert result == expected


@kinds()
def test_example_values(kind):
    m = example(kind)
    check(kind, m.evaluate([0, 1, 1]), 3)
    check(kind, m.evaluate(object=[0, 1, 1]), 3)
    check(kind, m.evaluate([0.0, 1.0, 1.0]), 3)
    if kind.binary:
        check(kind, m.evaluate([1, 1, 1]), 6)
    else:
        check(kind, m.evaluate([1, -1, 1]), -2)
        check(kind, m.evaluate(object=np.array([1, -1, 1], dtype=np.int8)), -2)


@kinds()
def test_leading_block(kind):
    m = example(kind)
    check(kind, m.evaluate([]), 0)
    check(kind, m.evaluate([0, 1]), 0)
    check(kind, m.evaluate([1, 1]), 1)
    check(kind, m.evaluate([0, 1, 1, 1]), 3)
    check(kind, m.evaluate([0, 1, 1, 7, 9]), 3)
    check(kind, kind.cls(0).evaluate([1, -1]), 0)


@kinds(ISING_KINDS)
def test_ising_diagonal_correction(kind):
    m = example(kind)
    m[0, 0] = 2
    check(kind, m.evaluate([-1, 1, 1]), -2)
    check(kind, m.evaluate([1, -1]), 1)
    check(kind, m.evaluate([1, -1, 1, 1, 1]), 0)
    check(kind, m.evaluate([0, 0, 0]), -2)  # a 0 contributes -J_ii
    one = from_upper(kind.cls, [5])
    check(kind, one.evaluate([1]), 5)
    check(kind, one.evaluate([-1]), -5)
    check(kind, one.evaluate([0]), -5)
    half = from_upper(kind.cls, [1, 1, 0])
    check(kind, half.evaluate([1, -1]), 0)  # coupling -1, field +1


@kinds(BINARY_KINDS)
def test_qubo_values_are_not_restricted_to_bits(kind):
    m = from_upper(kind.cls, [5])
    check(kind, m.evaluate([2]), 20)
    check(kind, m.evaluate([-1]), 5)
    m = example(kind)
    m[0, 0] = 4
    check(kind, m.evaluate([-1.0, 0.0, 1.0]), 2)
    check(kind, m.evaluate([1.0, 0.0, 1.0]), 6)


@kinds()
@pytest.mark.parametrize("dt", DTYPES, ids=lambda d: np.dtype(d).name)
def test_numpy_of_every_dtype(kind, dt):
    m = example(kind)
    x = [0, 1, 1] if kind.binary or dt in (np.uint8, np.uint16, np.uint32, np.uint64) else [1, -1, 1]
    expected = energy(kind, upper(m), 3, x)
    check(kind, m.evaluate(np.array(x, dtype=dt)), expected)
    check(kind, m.evaluate(np.array(x[::-1], dtype=dt)[::-1]), expected)
    check(kind, m.evaluate(np.array([x[0], 9, x[1], 9, x[2]], dtype=dt)[::2]), expected)
    with pytest.raises(RuntimeError, match=f"^{DIMS_ONE}$"):
        m.evaluate(np.array([x], dtype=dt))


@kinds()
@pytest.mark.parametrize("arg", [[[1, -1, 1]], 5, 2.5], ids=["nested", "int", "float"])
def test_arguments_that_become_arrays_of_other_shapes(kind, arg):
    with pytest.raises(RuntimeError, match=f"^{DIMS_ONE}$"):
        example(kind).evaluate(arg)


@kinds()
@pytest.mark.parametrize("arg", ["abc", {0: 1}, [object()], [[1], [1, 2]]])
def test_arguments_that_no_overload_takes(kind, arg):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        example(kind).evaluate(arg)


# ---- real values on integer matrices ---------------------------------------------------------


@kinds(INT_KINDS)
def test_integer_matrix_truncates_a_list_of_floats(kind):
    m = example(kind)
    check(kind, m.evaluate([0.5, 1.0, 1.0]), 3)
    check(kind, m.evaluate([-0.5, 1.0, 1.0]), 3)
    check(kind, m.evaluate(np.array([0.9, 1.9, 1.0])), 3)
    check(kind, m.evaluate(np.array([0.9, 1.9, 1.0], dtype=np.float32)), 3)
    if kind.binary:
        check(kind, m.evaluate([1.9, -1.9, 0.5]), -1)
        q = from_upper(kind.cls, [2, 4, 6])
        check(kind, q.evaluate([0.9, 1.9]), 6)
    else:
        check(kind, m.evaluate(np.array([1.9, -1.9, 0.2])), m.evaluate([1, -1, 0]))
        check(kind, m.evaluate([1.0, -1.0, 1.0]), m.evaluate([1, -1, 1]))


@kinds(INT_KINDS)
def test_integer_matrix_cell_conversion(kind):
    m = example(kind)
    check(kind, m.evaluate(np.array([4294967295, 1, 1], dtype=np.uint32)), m.evaluate([-1, 1, 1]))
    check(kind, m.evaluate(np.array([2**32 + 1, 1, 1], dtype=np.int64)), m.evaluate([1, 1, 1]))
    check(kind, m.evaluate(np.array([2**64 - 1, 1, 1], dtype=np.uint64)), m.evaluate([-1, 1, 1]))


@kinds(INT_KINDS)
def test_integer_matrix_wraps_around(kind):
    one = from_upper(kind.cls, [1])
    if kind.binary:
        check(kind, one.evaluate([65536.0]), 0)
        check(kind, one.evaluate([46341]), 46341**2 - 2**32)
    else:
        check(kind, one.evaluate([65536]), 65535)  # the square wraps to 0; the correction stays


@kinds(REAL_KINDS)
def test_real_matrix_keeps_real_values(kind):
    m = example(kind)
    if kind.binary:
        check(kind, m.evaluate([0.5, 1.0, 1.0]), 4.5)
    else:
        check(kind, m.evaluate([1.0, -1.0, 0.5]), -1.5)
        m[0, 0] = 2
        check(kind, m.evaluate([1.0, -1.0, 0.5]), 0.5)
        m[0, 0] = 0
    check(kind, m.evaluate(np.array([0.5, 0.5, 0.5], dtype=np.float32)),
          energy(kind, upper(m), 3, [0.5, 0.5, 0.5]))


# ---- the mixed-list fault ----------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("x", [[1, -1.0, 1], (1, 1.0, 0), [True, 1.0, 0], [np.int64(1), 1.0, -1],
                               [1, np.float32(-1), 1]], ids=["list", "tuple", "bool", "np-int", "np-float"])
def test_mixed_list_of_whole_numbers_is_evaluated_as_it_is(kind, x):
    m = example(kind)
    check(kind, m.evaluate(x), energy(kind, upper(m), 3, [int(v) for v in x]))


@kinds(REAL_KINDS)
def test_mixed_list_beyond_int8_is_not_wrapped(kind):
    m = example(kind)
    check(kind, m.evaluate([1, 200.0, 1]), energy(kind, upper(m), 3, [1, 200, 1]))
    check(kind, m.evaluate([2**40, 1.0]), energy(kind, upper(m), 3, [2**40, 1]))


@kinds()
@pytest.mark.parametrize("x", [[1, -1, 0.5], [0.5, 1, 1], [1, float("nan"), 1],
                               [1, float("inf")], [np.int8(1), 2.5]],
                         ids=["half", "first", "nan", "inf", "np-int"])
def test_mixed_list_with_a_value_that_would_change_raises(kind, x):
    with pytest.raises(ValueError) as info:
        example(kind).evaluate(x)
    assert str(info.value) == (MIXED_INT if kind.integer else MIXED_REAL)


@kinds(INT_KINDS)
@pytest.mark.parametrize("x", [[1, 2**31], [2**40, 1], [1.0, -(2**31) - 1]])
def test_integer_matrix_refuses_list_values_beyond_32_bits(kind, x):
    with pytest.raises(ValueError) as info:
        example(kind).evaluate(x)
    assert str(info.value) == MIXED_INT


@kinds()
@pytest.mark.filterwarnings("ignore::numpy.ComplexWarning")
@pytest.mark.parametrize("x", [
    np.array([0.5, 1, 1], dtype=np.float16),
    np.array([1, 300, 1], dtype=np.float16),
    np.array([0.5, 1], dtype=object),
    np.array([1 + 1j, 1, 1]),
    np.array([1.5, 1.0], dtype=np.longdouble),
], ids=["float16-half", "float16-300", "object", "complex", "longdouble"])
def test_array_whose_values_would_change_as_int8_raises(kind, x):
    with pytest.raises(ValueError) as info:
        example(kind).evaluate(x)
    assert str(info.value) == CHANGED


@kinds()
@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # numpy on bools read as indices
@pytest.mark.parametrize("x", [
    np.array([0, 1, 1], dtype=np.float16),
    np.array([False, True, True]),
    np.array([0, 1, 1], dtype=object),
    np.array([0, 1, 1], dtype=np.longdouble),
], ids=["float16", "bool", "object", "longdouble"])
def test_array_of_another_dtype_with_unchanged_values(kind, x):
    m = example(kind)
    check(kind, m.evaluate(x), 3)


# ---- properties ----------------------------------------------------------------------------------


@kinds()
@settings(max_examples=80, deadline=None)
@given(data=st.data())
def test_evaluate_agrees_with_the_decode_of_the_polynomial(kind, data):
    n, values = data.draw(packed(kind, max_size=6))
    m = from_upper(kind.cls, values)
    p = m.to_Poly()
    x = data.draw(st.lists(st.sampled_from(domain(kind)), min_size=n, max_size=n))
    got = m.evaluate(x)
    want = p.decode(x) if n else 0
    if kind.integer:
        assert got == want
    else:
        assert got == pytest.approx(want, rel=1e-9, abs=1e-6)
    for form in (np.array(x, dtype=np.int64), np.array(x, dtype=np.int8),
                 np.array(x, dtype=np.float64), [float(v) for v in x]):
        assert m.evaluate(form) == got


@kinds()
@settings(max_examples=60, deadline=None)
@given(data=st.data())
def test_evaluate_of_any_prefix(kind, data):
    n, values = data.draw(packed(kind, max_size=6))
    m = from_upper(kind.cls, values)
    length = data.draw(st.integers(0, n + 2))
    x = data.draw(st.lists(st.integers(-3, 3), min_size=length, max_size=length))
    got = m.evaluate(x)
    want = energy(kind, values, n, x)
    if kind.integer:
        assert got == want
    else:
        assert got == pytest.approx(want, rel=1e-9, abs=1e-6)


@kinds()
@pytest.mark.parametrize("x", [["1", 1.0], [1, "0"], np.array(["1", "0"])],
                         ids=["str-float", "int-str", "str-array"])
def test_text_that_numpy_would_parse_is_refused(kind, x):
    with pytest.raises(ValueError) as info:
        example(kind).evaluate(x)
    assert str(info.value) == CHANGED
