"""Construction of the four matrix classes: the 27 __init__ overloads (a size,
a copy, the other element type, a size with a flat numpy array, a
two-dimensional numpy array, lists, any sequence), the square and packed
layouts, the cell conversions of the integer classes, and every error,
including the sizes that are refused before anything is allocated."""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from matrix_kinds import (
    CAST,
    DIMS_ONE,
    DIMS_TWO,
    DTYPES,
    INT_KINDS,
    INT_MIN,
    REAL_KINDS,
    SIZE_MISMATCH,
    TOO_LARGE,
    dense,
    example,
    from_upper,
    kinds,
    packed,
    upper,
)


def dtype_id(dt):
    return np.dtype(dt).name


# ---- sizes ----------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("n", [0, 1, 2, 5])
def test_zero_matrix_of_a_size(kind, n):
    for m in (kind.cls(n), kind.cls(size=n)):
        assert type(m) is kind.cls
        assert m.size() == n
        assert upper(m) == [0] * (n * (n + 1) // 2)
        assert all(type(v) is kind.elem for v in upper(m))


@kinds()
def test_empty_matrix_four_ways(kind):
    for m in (kind.cls(0), kind.cls(0, []), kind.cls([]), kind.cls(np.zeros((0, 3)))):
        assert m.size() == 0
        assert repr(m) == "[]"


@kinds()
@pytest.mark.parametrize("size", [2**32, 2**40, 2**63, 2**64 - 1])
def test_size_whose_packed_length_overflows_is_refused(kind, size):
    with pytest.raises(ValueError, match=f"^{TOO_LARGE}$"):
        kind.cls(size)
    with pytest.raises(ValueError, match=f"^{TOO_LARGE}$"):
        kind.cls(size, [1.0])
    with pytest.raises(ValueError, match=f"^{TOO_LARGE}$"):
        kind.cls(size, np.zeros(1))


@kinds()
def test_size_too_large_for_the_values_is_refused_before_allocating(kind):
    # 10**6 would need terabytes; the length is compared first.
    with pytest.raises(ValueError, match=f"^{SIZE_MISMATCH}$"):
        kind.cls(10**6, [1.0, 2.0])


@kinds()
@pytest.mark.parametrize("arg", [-1, 2.0, 2**64], ids=["negative", "float", "2**64"])
def test_invalid_lone_size_ends_in_the_two_dimensional_overload(kind, arg):
    with pytest.raises(RuntimeError, match=f"^{DIMS_TWO}$"):
        kind.cls(arg)


@kinds()
@pytest.mark.parametrize("values", [5.0, 3], ids=["float", "int"])
def test_size_with_a_lone_number_ends_in_the_flat_overload(kind, values):
    with pytest.raises(RuntimeError, match=f"^{DIMS_ONE}$"):
        kind.cls(2, values)


@kinds()
@pytest.mark.parametrize("args,kwargs", [
    ((), {}),
    ((3,), {"size": 2}),
    ((1, 2, 3), {}),
    ((-1, [1.0]), {}),
    ((2.0, [1.0]), {}),
    ((2**64, [1.0]), {}),
    ((1, {1.0}), {}),
    ((1, {0: 1.0}), {}),
    ((), {"n": 2}),
])
def test_arguments_that_match_no_overload(kind, args, kwargs):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        kind.cls(*args, **kwargs)


# ---- flat input -------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("values", [
    [0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0],
    list(range(9)),
    tuple(range(9)),
    [0, 1.0, 2, "below", 4, 5, None, [], 8],  # items below the diagonal are never read
], ids=["floats", "ints", "tuple", "junk-below"])
def test_flat_square_layout_ignores_the_lower_triangle(kind, values):
    m = kind.cls(3, values)
    assert upper(m) == [0, 1, 2, 4, 5, 8]


@kinds()
@pytest.mark.parametrize("values", [[1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [1, 2, 3, 4, 5, 6]],
                         ids=["floats", "ints"])
def test_flat_packed_layout(kind, values):
    assert upper(kind.cls(3, values)) == [1, 2, 3, 4, 5, 6]


@kinds()
def test_flat_size_one_and_zero(kind):
    assert upper(kind.cls(1, [5.0])) == [5]
    assert kind.cls(0, np.zeros(0)).size() == 0


@kinds()
@pytest.mark.parametrize("n,length", [(3, 7), (3, 0), (0, 1), (2, 2), (2, 5), (4, 11)])
def test_flat_length_that_fits_neither_layout(kind, n, length):
    for values in ([1.0] * length, [1] * length, np.ones(length)):
        with pytest.raises(ValueError, match=f"^{SIZE_MISMATCH}$"):
            kind.cls(n, values)


@kinds()
@pytest.mark.parametrize("dt", DTYPES, ids=dtype_id)
def test_flat_numpy_of_every_dtype(kind, dt):
    assert upper(kind.cls(3, np.arange(9, dtype=dt))) == [0, 1, 2, 4, 5, 8]
    assert upper(kind.cls(3, np.arange(6, dtype=dt))) == [0, 1, 2, 3, 4, 5]
    with pytest.raises(RuntimeError, match=f"^{DIMS_ONE}$"):
        kind.cls(2, np.zeros((2, 2), dtype=dt))


@kinds()
def test_flat_numpy_is_read_in_index_order(kind):
    a = np.arange(12.0)
    assert upper(kind.cls(2, a[::4])) == [0, 4, 8]
    assert upper(kind.cls(2, a[:3][::-1])) == [2, 1, 0]
    column = np.arange(6.0).reshape(3, 2)[:, 1]
    assert upper(kind.cls(2, column)) == [1, 3, 5]


@kinds()
def test_flat_sequence_items_are_converted_as_they_are_read(kind):
    assert upper(kind.cls(2, [1, 2, "x", 4])) == [1, 2, 4]
    with pytest.raises(RuntimeError) as info:
        kind.cls(2, [1, "x", 3])
    assert str(info.value) == CAST
    with pytest.raises(RuntimeError) as info:
        kind.cls(1, "5")  # a str is a sequence; strings are not parsed
    assert str(info.value) == CAST


@kinds()
@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # numpy on bools read as indices
def test_flat_bool_and_float16_arrays_are_read_item_by_item(kind):
    assert upper(kind.cls(2, np.array([True, False, True]))) == [1, 0, 1]
    assert upper(kind.cls(2, np.array([1, 2, 3], dtype=np.float16))) == [1, 2, 3]


# ---- row input ----------------------------------------------------------------------------


@kinds()
@pytest.mark.parametrize("rows", [
    [[1, 2, 3], [4, 5], [6]],
    [[1, 2, 3], [0, 4, 5], [0, 0, 6]],
    [[1, 2, 3], [9, 4, 5], [9, 9, 6]],
    [[1.0, 2.0, 3.0], [4.0, 5.0], [6.0]],
    [[1, 2.0, 3], [4, 5], [6]],
    ((1, 2, 3), (4, 5), (6,)),
], ids=["triangle", "square", "square-lower-ignored", "floats", "mixed", "tuples"])
def test_rows_square_or_triangle(kind, rows):
    assert upper(kind.cls(rows)) == [1, 2, 3, 4, 5, 6]


@kinds()
@pytest.mark.parametrize("rows", [
    [[1, 2, 3], [4, 5], [6, 7]],
    [[1], [2, 3]],
    [[1.0], [2.0]],
    [[1, 2], [3, 4, 5]],
    [[]],
])
def test_rows_that_fit_neither_layout(kind, rows):
    with pytest.raises(ValueError, match=f"^{SIZE_MISMATCH}$"):
        kind.cls(rows)


@kinds()
def test_rows_items_below_the_diagonal_are_never_read(kind):
    assert upper(kind.cls([[1, 2], ["x", 3]])) == [1, 2, 3]
    with pytest.raises(RuntimeError) as info:
        kind.cls([["x"]])
    assert str(info.value) == CAST


@kinds()
@pytest.mark.parametrize("arg,type_name", [
    ([1.0, 2.0], "float"),
    ([[1.0, 2.0], 3.0], "float"),
    ([1, 2], "int"),
    ([[1, 2], 3], "int"),
])
def test_row_that_is_not_a_sequence(kind, arg, type_name):
    with pytest.raises(TypeError) as info:
        kind.cls(arg)
    assert str(info.value) == f"Object of type '{type_name}' is not an instance of 'sequence'"


@kinds()
@pytest.mark.parametrize("dt", DTYPES, ids=dtype_id)
def test_two_dimensional_numpy_of_every_dtype(kind, dt):
    a = np.array([[1, 2, 3], [7, 4, 5], [7, 7, 6]], dtype=dt)
    assert upper(kind.cls(a)) == [1, 2, 3, 4, 5, 6]
    with pytest.raises(RuntimeError, match=f"^{DIMS_TWO}$"):
        kind.cls(np.zeros(4, dtype=dt))
    with pytest.raises(ValueError, match=f"^{SIZE_MISMATCH}$"):
        kind.cls(np.zeros((2, 3), dtype=dt))
    with pytest.raises(ValueError, match=f"^{SIZE_MISMATCH}$"):
        kind.cls(np.zeros((2, 0), dtype=dt))
    assert kind.cls(np.zeros((0, 5), dtype=dt)).size() == 0


@kinds()
def test_two_dimensional_array_that_is_not_c_contiguous_is_read_logically(kind):
    a = np.array([[1, 2], [3, 4]])
    assert upper(kind.cls(a)) == [1, 2, 4]
    assert upper(kind.cls(a.T)) == [1, 3, 4]
    assert upper(kind.cls(np.arange(16).reshape(4, 4)[::2, ::2])) == [0, 2, 10]


# ---- copies and the other element type ------------------------------------------------------


@kinds()
def test_copy_is_independent(kind):
    m = example(kind)
    c = kind.cls(m)
    assert c == m and c is not m
    m[0, 1] = 9
    assert c[0, 1] == 1


@kinds(REAL_KINDS)
def test_integer_matrix_becomes_real_exactly(kind):
    i = from_upper(kind.partner, [INT_MIN, 2**31 - 1, -3])
    r = kind.cls(i)
    assert type(r) is kind.cls
    assert upper(r) == [float(INT_MIN), float(2**31 - 1), -3.0]


@kinds(INT_KINDS)
def test_real_matrix_becomes_integer_by_truncation(kind):
    r = from_upper(kind.partner, [2.9, -2.9, 0.5])
    i = kind.cls(r)
    assert upper(i) == [2, -2, 0]
    assert upper(kind.partner(i)) == [2.0, -2.0, 0.0]  # the fractions are gone
    special = from_upper(kind.partner, [float("nan"), float("inf"), 3e9])
    assert upper(kind.cls(special)) == [INT_MIN, INT_MIN, INT_MIN]


# ---- element conversion -------------------------------------------------------------------------


@kinds(REAL_KINDS)
def test_real_cell_conversion(kind):
    assert upper(kind.cls(1, np.array([-128], dtype=np.int8))) == [-128.0]
    assert upper(kind.cls(1, np.array([2**64 - 1], dtype=np.uint64))) == [2.0**64]
    assert upper(kind.cls(2, np.array([2**53 + 1, 0, 1]))) == [2.0**53, 0.0, 1.0]
    nan = upper(kind.cls(1, [float("nan")]))[0]
    assert nan != nan


@kinds(INT_KINDS)
@pytest.mark.parametrize("values,dt,expected", [
    ([4294967295], np.uint32, [-1]),
    ([2**32 + 5], np.int64, [5]),
    ([2**31], np.int64, [INT_MIN]),
    ([2**64 - 1], np.uint64, [-1]),
    ([-128], np.int8, [-128]),
    ([255], np.uint8, [255]),
    ([65535], np.uint16, [65535]),
    ([2.9, -2.9, float("nan")], np.float64, [2, -2, INT_MIN]),
    ([1.99, -1.99, 0.5], np.float32, [1, -1, 0]),
    ([3e9, -3e9, float("inf")], np.float64, [INT_MIN, INT_MIN, INT_MIN]),
])
def test_integer_cell_conversion_of_arrays(kind, values, dt, expected):
    a = np.array(values, dtype=dt)
    n = 1 if len(values) == 1 else 2
    assert upper(kind.cls(n, a)) == expected
    if n == 1:
        assert upper(kind.cls(a.reshape(1, 1))) == expected


@kinds(INT_KINDS)
@pytest.mark.parametrize("args,expected", [
    ((1, [2.5]), [2]),
    ((1, [-2.5]), [-2]),
    ((1, [2**40]), [INT_MIN]),
    ((1, [2147483647]), [2147483647]),
    ((1, [2147483648]), [INT_MIN]),
    ((2, [1.5, -2.5, 3.9]), [1, -2, 3]),
    (([[1.5, 7], [9, 2.5]],), [1, 7, 2]),
    (([[1, 2.5], [3]],), [1, 2, 3]),
    ((1, [True]), [1]),
])
def test_integer_cell_conversion_of_lists(kind, args, expected):
    assert upper(kind.cls(*args)) == expected


@kinds()
@settings(max_examples=60, deadline=None)
@given(data=st.data())
def test_every_input_form_gives_the_same_matrix(kind, data):
    n, values = data.draw(packed(kind))
    m = from_upper(kind.cls, values)
    rows = dense(m)
    square = [v for row in rows for v in row]
    dt = np.int64 if kind.integer else np.float64
    forms = [
        kind.cls(n, values),
        kind.cls(n, square),
        kind.cls(rows),
        kind.cls([rows[i][i:] for i in range(n)]),
        kind.cls(n, np.array(values, dtype=dt)),
        kind.cls(n, np.array(square, dtype=dt)),
        kind.cls(np.array(rows, dtype=dt).reshape(n, n)),
        kind.cls(tuple(tuple(r) for r in rows)),
    ]
    for f in forms:
        assert type(f) is kind.cls
        assert f.size() == n
        assert upper(f) == upper(m)
