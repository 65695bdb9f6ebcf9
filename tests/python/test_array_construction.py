"""Building arrays of polynomials: the four constructors, and the conversion of
Python values (nested sequences, numpy arrays, arrays and views) that the
constructor shares with assignment and the operators."""

import gc

import numpy as np
import pytest

from test_array_family import (
    CAST_ERROR,
    INT_KINDS,
    KINDS,
    POLY_CAST,
    RAGGED,
    REAL_KINDS,
    assert_holds,
    build,
    const,
    constants,
    grid,
    kind,  # noqa: F401  (fixture)
    kinds_param,
    level,  # noqa: F401  (fixture)
    numbered,
    numbers_of,
    read,
    var,
)


def zeros(kind, shape):
    out = np.empty(shape, dtype=object)
    for idx in np.ndindex(shape):
        out[idx] = kind.poly()
    return out


def other_kind(kind):
    return next(k for k in KINDS if k.binary != kind.binary)


# ---- shapes ------------------------------------------------------------------


@pytest.mark.parametrize(
    "args,shape",
    [
        ((), ()),
        (((),), ()),
        ((0,), (0,)),
        ((3,), (3,)),
        ((2, 3), (2, 3)),
        (((2, 3),), (2, 3)),
        ((2, 0, 3), (2, 0, 3)),
        (((4, 1, 2, 1, 3),), (4, 1, 2, 1, 3)),
        ((np.int64(2), True), (2, 1)),
        (((np.uint8(3),),), (3,)),
    ],
    ids=str,
)
def test_shape_constructors_give_zero_polynomials(kind, args, shape):
    a = kind.array(*args)
    assert type(a) is kind.array
    assert a.shape == shape
    assert_holds(kind, a, zeros(kind, shape))
    for p in read(a).flat:
        assert p.symbol == kind.letter


def test_tuple_subclass_is_a_shape(kind):
    class Shape(tuple):
        pass

    assert kind.array(Shape((2, 3))).shape == (2, 3)


@pytest.mark.parametrize(
    "args",
    [(-1,), (2.0,), ((2, -1),), ((2.0,),), ((None,),), ("3", 2), (2, None), ((2**64,),)],
    ids=repr,
)
def test_shape_entries_must_be_non_negative_integers(kind, args):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        kind.array(*args)


def test_tuple_of_polynomials_is_not_data(kind):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        kind.array((var(kind, 0), var(kind, 1)))


def test_keyword_constructors(kind):
    assert kind.array(shape=(2, 3)).shape == (2, 3)
    assert kind.array(object=[1, 2]).shape == (2,)


# ---- copies of arrays and views ----------------------------------------------


def test_copy_constructor_is_independent(kind):
    a, numbers = numbered(kind, 0, (2, 3))
    b = kind.array(a)
    assert type(b) is kind.array and b.shape == (2, 3)
    assert numbers_of(b).tolist() == numbers.tolist()
    b[0, 0] = var(kind, 99)
    assert numbers_of(a).tolist() == numbers.tolist()


def test_subclass_of_the_array_is_copied(kind):
    Sub = type("Sub", (kind.array,), {})
    s = Sub([var(kind, 0), var(kind, 1)])
    assert isinstance(s, kind.array)
    b = kind.array(s)
    assert type(b) is kind.array
    assert numbers_of(b).tolist() == [0, 1]


@pytest.mark.parametrize("shape", [(3,), (2, 3), (2, 0), (2, 1, 2)], ids=str)
def test_construction_from_any_level_copies_its_elements(kind, level, shape):
    obj, numbers = numbered(kind, level, shape)
    b = kind.array(obj)
    assert type(b) is kind.array
    assert b.shape == shape
    assert numbers_of(b).tolist() == numbers.tolist()
    b.fill(var(kind, 77))
    assert numbers_of(obj).tolist() == numbers.tolist()


def test_zero_dimensional_object_by_level(kind, level):
    # An array is copied whole; a view is read by iteration, which yields its
    # single element once.
    obj = build(kind, level, grid(kind, np.array(5)))
    b = kind.array(obj)
    assert b.shape == (() if level == 0 else (1,))
    assert numbers_of(b).ravel().tolist() == [5]


def test_array_of_another_kind_is_read_as_a_sequence(kind):
    other = other_kind(kind)
    flat = other.array([var(other, 3), var(other, 4)])
    with pytest.raises(ValueError) as info:
        kind.array(flat)
    assert str(info.value) == POLY_CAST + str(var(other, 3))
    # Rows of a two-dimensional one are descended into first.
    with pytest.raises(ValueError) as info:
        kind.array(other.array([[var(other, 5)], [var(other, 6)]]))
    assert str(info.value) == POLY_CAST + str(var(other, 5))


def test_views_inside_a_list_are_descended_into(kind, level):
    obj, numbers = numbered(kind, level, (2, 2))
    b = kind.array([obj, [[var(kind, 8), var(kind, 9)], [var(kind, 10), var(kind, 11)]]])
    assert b.shape == (2, 2, 2)
    assert numbers_of(b)[0].tolist() == numbers.tolist()
    assert numbers_of(b)[1].tolist() == [[8, 9], [10, 11]]


# ---- nested sequences --------------------------------------------------------


@pytest.mark.parametrize(
    "make,expected",
    [
        (lambda: [[1, 2], [3, 4]], [[1, 2], [3, 4]]),
        (lambda: [[1, 2, 3]], [[1, 2, 3]]),
        (lambda: [[[1], [2]], [[3], [4]], [[5], [6]]], [[[1], [2]], [[3], [4]], [[5], [6]]]),
        (lambda: (i * 2 for i in range(4)), [0, 2, 4, 6]),
        (lambda: range(3), [0, 1, 2]),
        (lambda: [(1, 2), (3, 4)], [[1, 2], [3, 4]]),
        (lambda: [range(2), iter([5, 6])], [[0, 1], [5, 6]]),
        (lambda: [np.array([1.0, 2.0]), [3.0, 4]], [[1, 2], [3, 4]]),  # float64 items
    ],
    ids=["2x2", "1x3", "3x2x1", "generator", "range", "inner-tuples", "iterators", "numpy-rows"],
)
def test_nested_sequences_of_numbers(kind, make, expected):
    a = kind.array(make())
    assert type(a) is kind.array
    assert_holds(kind, a, constants(kind, expected))


def test_nested_sequence_values(kind):
    p = var(kind, 4, 3)
    p.symbol = "w"
    a = kind.array([1, 2.5, p, -7, 0.0])
    assert a.shape == (5,)
    expected = [const(kind, 1), const(kind, 2 if kind.integer else 2.5), p, const(kind, -7), kind.poly()]
    assert_holds(kind, a, np.array(expected, dtype=object))
    assert a[2].symbol == "w"  # polynomials are copied whole
    p += 1
    assert a[2].asdict() == {(4,): 3}


@pytest.mark.parametrize(
    "data,shape",
    [([], (0,)), ([[]], (1, 0)), ([[], []], (2, 0)), ([[[]], [[]]], (2, 1, 0)), ("", (0,)), (b"", (0,))],
    ids=repr,
)
def test_empty_sequences(kind, data, shape):
    a = kind.array(data)
    assert a.shape == shape
    assert a.size == 0


@pytest.mark.parametrize(
    "data",
    [
        [[1, 2], [3]],
        [1, [2, 3]],
        [[1], [2, 3, 4], [5, 6]],
        [[[1]], [2]],
        [[1, 2], 3],
        [[1, 2], []],
        [[[1, 2], [3, 4]], [[5, 6], [7]]],
        [[], [1]],
    ],
    ids=repr,
)
def test_ragged_sequences_are_refused(kind, data):
    with pytest.raises(ValueError) as info:
        kind.array(data)
    assert str(info.value) == RAGGED


def test_self_containing_list_is_refused(kind):
    items = []
    items.append(items)
    with pytest.raises(ValueError):
        kind.array(items)
    items = [1]
    items.append(items)
    with pytest.raises(ValueError):
        kind.array(items)
    assert kind.array([[1]]).shape == (1, 1)  # still usable afterwards


def nested(depth):
    data = 1
    for _ in range(depth):
        data = [data]
    return data


def test_nesting_depth_limit(kind):
    a = kind.array(nested(64))
    assert a.shape == (1,) * 64
    for depth in (65, 100, 100_000):
        with pytest.raises(ValueError):
            kind.array(nested(depth))


@pytest.mark.parametrize(
    "item,text",
    [
        (True, "True"),
        (False, "False"),
        (None, "None"),
        ("ab", "ab"),
        ("a", "a"),
        (b"ab", "b'ab'"),
        (1 + 2j, "(1+2j)"),
        (object, "<class 'object'>"),
        (np.int64(3), "3"),
        (np.float16(1.5), "1.5"),
        (np.bool_(True), "True"),
    ],
    ids=repr,
)
def test_items_that_are_refused(kind, item, text):
    for data in ([item], [[1, 2], [3, item]], [0, item]):
        with pytest.raises(ValueError) as info:
            kind.array(data)
        assert str(info.value) == POLY_CAST + text


def test_str_given_whole_is_read_by_characters(kind):
    with pytest.raises(ValueError) as info:
        kind.array("ab")
    assert str(info.value) == POLY_CAST + "a"


def test_bytes_given_whole_are_read_by_value(kind):
    assert_holds(kind, kind.array(b"ab"), constants(kind, [97, 98]))


def test_dict_is_read_by_its_keys(kind):
    assert_holds(kind, kind.array({3: "x", 5: None}), constants(kind, [3, 5]))


def test_polynomial_of_another_kind_is_refused(kind):
    other = other_kind(kind)
    stranger = var(other, 2)
    with pytest.raises(ValueError) as info:
        kind.array([var(kind, 1), stranger])
    assert str(info.value) == POLY_CAST + str(stranger)
    partner = next(k for k in KINDS if k.binary == kind.binary and k is not kind)
    with pytest.raises(ValueError) as info:
        kind.array([var(partner, 2)])
    assert str(info.value) == POLY_CAST + str(var(partner, 2))


def test_subclass_items(kind):
    class F(float):
        pass

    class I(int):
        pass

    Sub = type("Sub", (kind.poly,), {})
    a = kind.array([F(2.0), I(3), Sub({1: 1})])
    assert_holds(kind, a, np.array([const(kind, 2), const(kind, 3), var(kind, 1)], dtype=object))


def test_numpy_scalars_inside_lists(kind):
    a = kind.array([np.float64(2.0)])  # a float subclass
    assert_holds(kind, a, constants(kind, [2]))


@pytest.mark.parametrize("value", [2**31 - 1, -(2**31)])
def test_int_items_at_the_32_bit_limits(kind, value):
    assert_holds(kind, kind.array([value]), constants(kind, [value]))


@pytest.mark.parametrize("value", [2**31, -(2**31) - 1, 2**64])
def test_int_items_beyond_32_bits(kind, value):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        kind.array([1, value])


@kinds_param(INT_KINDS)
@pytest.mark.parametrize("value,expected", [(0.5, 0), (-1.7, -1), (2.9, 2), (-0.2, 0)])
def test_float_items_truncate_for_integer_kinds(kind, value, expected):
    a = kind.array([value])
    assert a[0].asdict() == ({(): expected} if expected else {})


@kinds_param(REAL_KINDS)
def test_tiny_float_items_vanish_for_real_kinds(kind):
    a = kind.array([1e-11, -1e-10, 2e-10])
    assert [p.asdict() for p in read(a)] == [{}, {}, {(): 2e-10}]


def test_errors_raised_while_iterating_propagate(kind):
    def failing():
        yield 1
        raise KeyError("stop")

    with pytest.raises(KeyError):
        kind.array(failing())
    with pytest.raises(KeyError):
        kind.array([[1], failing()])


# ---- numpy arrays ------------------------------------------------------------

NUMERIC = ["float64", "int64", "float32", "uint64", "bool", "int8", "int16", "int32",
           "uint8", "uint16", "uint32"]


@pytest.mark.parametrize("dtype", NUMERIC)
def test_numpy_dtypes(kind, dtype):
    values = np.array([[0, 1, 5], [7, 1, 0]]).astype(dtype)
    a = kind.array(values)
    assert a.shape == (2, 3)
    assert a.numpy().tolist() == values.astype(np.int64).tolist()
    assert_holds(kind, a, constants(kind, values.astype(np.int64)))


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64", "float32", "float64"])
def test_numpy_negative_values(kind, dtype):
    values = np.array([-3, -128, 4]).astype(dtype)
    assert_holds(kind, kind.array(values), constants(kind, values.astype(np.int64)))


@pytest.mark.parametrize(
    "make",
    [
        lambda m: m.T,
        lambda m: m[::-1],
        lambda m: m[:, ::-2],
        lambda m: np.asfortranarray(m),
        lambda m: m[1:, 1:3],
        lambda m: np.broadcast_to(m[0], (4, 4)),
    ],
    ids=["transposed", "reversed", "stepped", "fortran", "sliced", "broadcast"],
)
def test_numpy_layouts_give_their_logical_content(kind, make):
    m = np.arange(16, dtype=np.int64).reshape(4, 4)
    view = make(m)
    assert_holds(kind, kind.array(view), constants(kind, np.ascontiguousarray(view)))


def test_numpy_read_only_and_empty(kind):
    m = np.arange(6.0).reshape(2, 3)
    m.setflags(write=False)
    assert_holds(kind, kind.array(m), constants(kind, m))
    for shape in [(0,), (0, 3), (2, 0, 4)]:
        a = kind.array(np.zeros(shape))
        assert a.shape == shape and a.size == 0


def test_numpy_object_array_of_polynomials(kind):
    objs = grid(kind, np.arange(6).reshape(3, 2))
    a = kind.array(objs)
    assert a.shape == (3, 2)
    assert numbers_of(a).tolist() == np.arange(6).reshape(3, 2).tolist()


def test_numpy_float16_is_read_as_a_sequence(kind):
    with pytest.raises(ValueError) as info:
        kind.array(np.array([1.5, 2.0], dtype=np.float16))
    assert str(info.value) == POLY_CAST + "1.5"


@kinds_param(REAL_KINDS)
def test_numpy_values_for_real_kinds(kind):
    a = kind.array(np.array([1e-12, 1.0, 0.25]))
    assert [p.asdict() for p in read(a)] == [{}, {(): 1.0}, {(): 0.25}]
    big = kind.array(np.array([2**31, 2**40], dtype=np.int64))
    assert big.numpy().tolist() == [2.0**31, 2.0**40]
    assert kind.array(np.array([2**32 - 1], dtype=np.uint32)).numpy().tolist() == [4294967295.0]
    assert kind.array(np.array([2**63], dtype=np.uint64)).numpy().tolist() == [2.0**63]


@kinds_param(INT_KINDS)
@pytest.mark.parametrize(
    "values",
    [
        np.array([1, 2**31], dtype=np.int64),
        np.array([-(2**31) - 1], dtype=np.int64),
        np.array([2**32 - 1], dtype=np.uint32),
        np.array([2**31], dtype=np.uint32),
        np.array([2**31], dtype=np.uint64),
    ],
    ids=lambda v: f"{v.dtype}:{v[-1]}",
)
def test_numpy_integers_beyond_int32_overflow_for_integer_kinds(kind, values):
    with pytest.raises(OverflowError):
        kind.array(values)


@kinds_param(INT_KINDS)
def test_numpy_integer_limits_for_integer_kinds(kind):
    for values in (np.array([2**31 - 1, -(2**31)], dtype=np.int64),
                   np.array([2**31 - 1], dtype=np.uint32),
                   np.array([2**31 - 1], dtype=np.uint64)):
        assert kind.array(values).numpy().tolist() == values.tolist()


@kinds_param(INT_KINDS)
@pytest.mark.parametrize("dtype", ["float64", "float32"])
def test_numpy_reals_for_integer_kinds(kind, dtype):
    a = kind.array(np.array([2.7, -2.7, 0.5, -0.5, 3.0]).astype(dtype))
    assert a.numpy().tolist() == [2, -2, 0, 0, 3]
    with pytest.raises(ValueError):
        kind.array(np.array([1.0, np.nan]).astype(dtype))
    for inf in (np.inf, -np.inf):
        with pytest.raises(OverflowError):
            kind.array(np.array([1.0, inf]).astype(dtype))


def test_numpy_bool_array(kind):
    a = kind.array(np.array([True, False]))
    assert [p.asdict() for p in read(a)] == [{(): 1}, {}]


def test_failed_conversion_survives_nothing(kind):
    gc.collect()
    with pytest.raises(ValueError):
        kind.array([[var(kind, 0)], [None]])
    a = kind.array([[var(kind, 0)], [var(kind, 1)]])
    assert numbers_of(a).tolist() == [[0], [1]]
