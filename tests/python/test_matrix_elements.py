"""Element access and size of the matrix classes: (i, j) and (j, i) name one
stored element; the key must be a tuple of two non-negative integers; every
index at or past the size raises IndexError and nothing outside the matrix is
read or written; the value type of the integer classes; size() and resize()."""

import numpy as np
import pytest

from matrix_kinds import (
    CAST,
    INT_KINDS,
    REAL_KINDS,
    TOO_LARGE,
    TUPLE_SIZE,
    example,
    kinds,
    upper,
)


def index_message(i, j, n):
    return f"matrix index ({i}, {j}) is out of range for size {n}"


@kinds()
def test_folded_access(kind):
    m = kind.cls(3)
    m[2, 0] = 5
    assert m[0, 2] == 5 and m[2, 0] == 5
    assert type(m[0, 2]) is kind.elem
    m[0, 2] = 1
    m[2, 0] = 2
    assert m[0, 2] == 2  # the second write replaces, it does not add
    assert upper(m) == [0, 0, 2, 0, 0, 0]
    assert m.to_numpy()[2, 0] == 0.0  # nothing is stored below the diagonal


@kinds()
def test_index_items_convert_like_integers(kind):
    m = example(kind)
    assert m[np.int64(1), 2] == 3
    assert m[np.uint8(0), True] == 1
    assert m.__getitem__((0, 2)) == 2
    m[np.int32(2), np.int32(2)] = 4
    assert m[2, 2] == 4


class TupleSubclass(tuple):
    pass


@kinds()
def test_tuple_subclass_key(kind):
    m = example(kind)
    assert m[TupleSubclass((0, 1))] == 1


@kinds()
@pytest.mark.parametrize("key", [0, [0, 1], slice(0, 1), "01", None],
                         ids=["int", "list", "slice", "str", "none"])
def test_key_that_is_not_a_tuple(kind, key):
    m = example(kind)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        m[key]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        m[key] = 1
    assert m == example(kind)


@kinds()
@pytest.mark.parametrize("key", [(), (0,), (0, 1, 2)])
def test_tuple_of_another_length(kind, key):
    m = example(kind)
    with pytest.raises(RuntimeError, match=f"^{TUPLE_SIZE}$"):
        m[key]
    with pytest.raises(RuntimeError, match=f"^{TUPLE_SIZE}$"):
        m[key] = 1
    assert m == example(kind)


@kinds()
@pytest.mark.parametrize("key", [(-1, 0), (0, -1), (0.0, 1), (1, 1.5), ("0", 1), (None, 0),
                                 (0, 2**64)])
def test_index_item_that_is_not_a_non_negative_integer(kind, key):
    m = example(kind)
    with pytest.raises(RuntimeError) as info:
        m[key]
    assert str(info.value) == CAST
    with pytest.raises(RuntimeError) as info:
        m[key] = 1
    assert str(info.value) == CAST
    assert m == example(kind)


@kinds()
@pytest.mark.parametrize("i,j", [(3, 0), (0, 3), (3, 3), (2, 7), (7, 2), (10**9, 1),
                                 (2**64 - 1, 0), (0, 2**64 - 1), (2**64 - 1, 2**64 - 1)])
def test_index_at_or_past_the_size_raises_index_error(kind, i, j):
    m = example(kind)
    with pytest.raises(IndexError) as info:
        m[i, j]
    assert str(info.value) == index_message(i, j, 3)
    with pytest.raises(IndexError) as info:
        m[i, j] = 7
    assert str(info.value) == index_message(i, j, 3)
    assert m == example(kind)
    assert m.to_numpy().sum() == 6


@kinds()
def test_every_index_of_an_empty_matrix_is_out_of_range(kind):
    m = kind.cls(0)
    for i, j in [(0, 0), (1, 0), (0, 5)]:
        with pytest.raises(IndexError, match=r"^matrix index \(\d+, \d+\) is out of range for size 0$"):
            m[i, j]
        with pytest.raises(IndexError):
            m[i, j] = 1
    assert m.size() == 0


@kinds()
def test_index_range_follows_resize(kind):
    m = kind.cls(2)
    with pytest.raises(IndexError):
        m[2, 2] = 1
    m.resize(3)
    m[2, 2] = 1
    m.resize(2)
    with pytest.raises(IndexError, match=r"^matrix index \(2, 2\) is out of range for size 2$"):
        m[2, 2]


@kinds(REAL_KINDS)
def test_real_values(kind):
    m = kind.cls(2)
    m[0, 0] = 3  # an int converts
    m[0, 1] = np.float32(0.5)
    m[1, 1] = float("-inf")
    assert upper(m) == [3.0, 0.5, float("-inf")]
    assert all(type(v) is float for v in upper(m))
    m[1, 1] = float("nan")
    assert np.isnan(m[1, 1])
    with pytest.raises(TypeError, match="incompatible function arguments"):
        m[0, 0] = "1"
    with pytest.raises(TypeError, match="incompatible function arguments"):
        m[0, 0] = None


@kinds(INT_KINDS)
def test_integer_values(kind):
    m = kind.cls(2)
    m[0, 1] = 5
    assert m[1, 0] == 5 and type(m[1, 0]) is int
    m[0, 1] = 2**31 - 1
    assert m[0, 1] == 2**31 - 1
    m[0, 0] = -(2**31)
    assert m[0, 0] == -(2**31)
    m[1, 1] = True
    assert m[1, 1] == 1
    m[1, 1] = np.int64(-3)
    assert m[1, 1] == -3
    for value in (1.5, 2.0, 2**31, -(2**31) - 1, "1", np.float64(1)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            m[0, 1] = value
    assert upper(m) == [-(2**31), 2**31 - 1, -3]


@kinds()
def test_value_is_converted_before_the_key_is_checked(kind):
    m = example(kind)
    with pytest.raises(TypeError):
        m[0, 1, 2] = "x"


# ---- size and resize ------------------------------------------------------------------------------


@kinds()
def test_size(kind):
    assert example(kind).size() == 3
    assert kind.cls(0).size() == 0
    assert type(kind.cls(4).size()) is int


@kinds()
def test_resize_grows_and_shrinks(kind):
    m = kind.cls(2)
    m[0, 1] = 1
    assert m.resize(3) is None
    assert repr(m) == "[[0, 1, 0],\n [0, 0, 0],\n [0, 0, 0]]"
    m[2, 2] = 4
    m.resize(size=1)
    assert upper(m) == [0]
    m.resize(0)
    assert repr(m) == "[]"
    m.resize(2)
    assert upper(m) == [0, 0, 0]


@kinds()
def test_resize_keeps_the_leading_block(kind):
    m = example(kind)
    m.resize(2)
    assert upper(m) == [0, 1, 0]
    m = example(kind)
    m.resize(4)
    assert upper(m) == [0, 1, 2, 0, 0, 3, 0, 0, 0, 0]


@kinds()
@pytest.mark.parametrize("size", [-1, 2.0, "2", None])
def test_resize_to_something_that_is_not_a_size(kind, size):
    m = example(kind)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        m.resize(size)
    assert m == example(kind)


@kinds()
@pytest.mark.parametrize("size", [2**32, 2**64 - 1])
def test_resize_to_a_size_whose_packed_length_overflows(kind, size):
    m = example(kind)
    with pytest.raises(ValueError, match=f"^{TOO_LARGE}$"):
        m.resize(size)
    assert m == example(kind)
