"""Comparison of the matrix classes with matrices, numpy arrays of the ten
element types, nested lists and any sequence: the shape rules, the zero test
below the diagonal, the two tolerances (a difference of 1e-10 or more between
two matrices, of more than 1e-10 against an array or list), the exact integer
rules and the single-precision rule of integer matrices against float32, and
the errors. `!=` is checked to be the exact negation of `==` everywhere."""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from matrix_kinds import (
    CAST,
    DIMS_TWO,
    DTYPES,
    INT_KINDS,
    KINDS,
    REAL_KINDS,
    dense,
    example,
    from_upper,
    kinds,
    packed,
)


def both(m, other):
    """m == other, after checking that != answers the opposite."""
    eq = m == other
    ne = m != other
    assert type(eq) is bool and type(ne) is bool
    assert eq is (not ne)
    return eq


def raises_both(m, other, exc, message):
    for op in (lambda: m == other, lambda: m != other):
        with pytest.raises(exc) as info:
            op()
        assert str(info.value) == message


# ---- matrices --------------------------------------------------------------------------


@kinds()
def test_matrices_of_other_sizes_differ(kind):
    assert both(kind.cls(2), kind.cls(3)) is False
    assert both(kind.cls(0), kind.cls(0)) is True
    assert both(kind.cls(0), kind.partner(0)) is True
    assert both(kind.cls(2), kind.partner(3)) is False


@kinds()
def test_matrix_equal_to_its_copy_and_partner(kind):
    m = example(kind)
    assert both(m, kind.cls(m)) is True
    assert both(m, kind.partner(m)) is True
    other = kind.cls(m)
    other[2, 2] = 1
    assert both(m, other) is False


@kinds(REAL_KINDS)
def test_real_matrices_differ_at_the_tolerance(kind):
    a, b = kind.cls(2), kind.cls(2)
    b[1, 1] = 1e-10
    assert both(a, b) is False
    b[1, 1] = 5e-11
    assert both(a, b) is True
    b[1, 1] = float("nan")
    assert both(a, b) is True  # a NaN never makes a difference
    i = kind.partner(1)
    i[0, 0] = 1
    r = kind.cls(1)
    r[0, 0] = 1 + 1e-11
    assert both(i, r) is True and both(r, i) is True
    r[0, 0] = 1 + 2e-10
    assert both(i, r) is False and both(r, i) is False


@kinds(INT_KINDS)
def test_integer_matrices_compare_exactly(kind):
    a, b = kind.cls(2), kind.cls(2)
    b[0, 1] = 1
    assert both(a, b) is False


# ---- numpy arrays ----------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("dt", DTYPES, ids=lambda d: np.dtype(d).name)
def test_arrays_of_every_dtype(kind, dt):
    m = example(kind)
    good = np.array([[0, 1, 2], [0, 0, 3], [0, 0, 0]], dtype=dt)
    assert both(m, good) is True
    assert both(m, m.to_numpy().astype(dt)) is True
    lower = good.copy()
    lower[2, 0] = 1
    assert both(m, lower) is False  # a symmetric or lower entry counts
    assert both(m, good.T.copy()) is False
    assert both(m, good[:2].copy()) is False
    assert both(m, np.zeros((3, 4), dtype=dt)) is False
    assert both(kind.cls(0), np.zeros((0, 5), dtype=dt)) is True
    raises_both(m, np.zeros(3, dtype=dt), RuntimeError, DIMS_TWO)
    raises_both(m, np.zeros((1, 3, 3), dtype=dt), RuntimeError, DIMS_TWO)


@kinds()
def test_float64_array_tolerance_includes_1e_10(kind):
    m = kind.cls(2)
    a = np.zeros((2, 2))
    a[0, 1] = 1e-10
    assert both(m, a) is True
    a[1, 0] = 1e-11
    assert both(m, a) is True
    a[1, 0] = 1e-9
    assert both(m, a) is False
    a[1, 0] = 0
    a[0, 1] = 1e-9
    assert both(m, a) is False
    a[0, 1] = float("nan")
    assert both(m, a) is True


@kinds(REAL_KINDS)
def test_real_matrix_widens_float32_entries(kind):
    m = from_upper(kind.cls, [16777217.0])
    assert both(m, np.array([[16777216]], dtype=np.float32)) is False
    assert both(m, np.array([[16777217]], dtype=np.float64)) is True


@kinds(INT_KINDS)
def test_integer_matrix_against_float32_in_single_precision(kind):
    m = from_upper(kind.cls, [16777217])
    assert both(m, np.array([[16777216]], dtype=np.float32)) is True
    assert both(m, np.array([[16777216]], dtype=np.float64)) is False
    assert both(m, np.array([[16777217.0 + 1e-11]])) is True


@kinds(INT_KINDS)
def test_integer_matrix_against_unsigned_arrays_by_the_usual_conversions(kind):
    m = from_upper(kind.cls, [-1])
    assert both(m, np.array([[4294967295]], dtype=np.uint32)) is True
    assert both(m, np.array([[2**64 - 1]], dtype=np.uint64)) is True
    assert both(m, np.array([[-1]], dtype=np.int64)) is True
    assert both(m, np.array([[255]], dtype=np.uint8)) is False


@kinds()
def test_array_of_another_layout_or_dtype_is_converted(kind):
    m = example(kind)
    a = np.array([[0, 0, 0], [1, 0, 0], [2, 3, 0]], dtype=np.float64).T  # not C-contiguous
    assert both(m, a) is True
    assert both(m, np.array([[0, 1, 2], [0, 0, 3], [0, 0, 0]], dtype=np.float16)) is True


# ---- lists and sequences -----------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("rows", [
    [[0, 1], [0, 0]],
    [[0.0, 1.0], [0.0, 0.0]],
    [[0, 1.0], [0, 0]],
    ((0, 1), (0, 0)),
    [np.array([0, 1]), (0.0, 0)],
], ids=["ints", "floats", "mixed", "tuples", "array-rows"])
def test_lists_of_rows_of_any_kind(kind, rows):
    m = kind.cls(2)
    m[0, 1] = 1
    assert both(m, rows) is True


@kinds()
@pytest.mark.parametrize("rows", [
    [[0, 1], [1, 0]],
    [[0, 1], [0]],
    [[0, 1], [0, 0, 0]],
    [[0, 1]],
    [[0.0, 1.0], [1e-9, 0.0]],
    [[0, 2], ["x", 0]],  # differs before the item that cannot be read
], ids=["lower", "short-row", "long-row", "one-row", "lower-float", "stop-early"])
def test_lists_that_differ(kind, rows):
    m = kind.cls(2)
    m[0, 1] = 1
    assert both(m, rows) is False


@kinds()
def test_empty_matrix_equals_empty_sequences(kind):
    for other in ([], (), np.zeros((0, 3))):
        assert both(kind.cls(0), other) is True
    assert both(kind.cls(2), []) is False
    assert both(kind.cls(0), [[1]]) is False


@kinds()
def test_list_tolerance(kind):
    m = kind.cls(2)
    m[0, 1] = 3
    assert both(m, [[0.0, 3.00000000001], [0.0, 0.0]]) is True
    assert both(m, [[0, 3.00000000001], [0, 0]]) is True
    assert both(m, [[0.0, 3.0000001], [0.0, 0.0]]) is False


@kinds()
def test_sequence_errors(kind):
    m = kind.cls(2)
    m[0, 1] = 1
    raises_both(m, [[0, 1], 5], TypeError, "Object of type 'int' is not an instance of 'sequence'")
    raises_both(m, [[0, "x"], [0, 0]], RuntimeError, CAST)
    raises_both(m, [[0, 1], [None, 0]], RuntimeError, CAST)
    # A flat list of n numbers: its items are not rows.
    raises_both(m, [1.0, 2.0], TypeError, "Object of type 'float' is not an instance of 'sequence'")
    assert both(m, [1.0, 2.0, 3.0]) is False  # another length: simply unequal


@kinds()
def test_other_operands(kind):
    m = example(kind)
    raises_both(m, 5, RuntimeError, DIMS_TWO)
    raises_both(m, 2.5, RuntimeError, DIMS_TWO)
    assert both(m, {}) is False
    assert both(m, object()) is False
    # numpy turns None into a zero-dimensional float array (NaN) in the converting pass.
    raises_both(m, None, RuntimeError, DIMS_TWO)
    # A matrix of the other variable kind is taken by no matrix overload; it
    # passes the sequence check (it has __getitem__) but has no length.
    other = next(k for k in KINDS if k.binary != kind.binary)
    raises_both(m, example(other), TypeError,
                f"object of type 'morvane.{other.cls.__name__}' has no len()")


@kinds()
def test_instances_are_unhashable(kind):
    assert kind.cls.__hash__ is None
    with pytest.raises(TypeError):
        hash(kind.cls(1))


@kinds()
@settings(max_examples=60, deadline=None)
@given(data=st.data())
def test_matrix_equals_its_own_numpy_and_list_forms(kind, data):
    n, values = data.draw(packed(kind))
    m = from_upper(kind.cls, values)
    assert both(m, m.to_numpy()) is True
    assert both(m, dense(m)) is True
    assert both(m, kind.cls(m.to_numpy())) is True
    if n:
        changed = kind.cls(m)
        i = data.draw(st.integers(0, n - 1))
        j = data.draw(st.integers(i, n - 1))
        changed[i, j] = m[i, j] - 1 if m[i, j] > 0 else m[i, j] + 1
        assert both(m, changed) is False
        assert both(m, changed.to_numpy()) is False
