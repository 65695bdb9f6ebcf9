"""Assigning polynomials, numbers, arrays, views and iterables with
__setitem__ on arrays and views of every kind: numpy is the oracle for the
elements that an index selects and for how a value is broadcast to them."""

import gc
import math

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from test_array_family import (
    CAST_ERROR,
    INCOMPATIBLE,
    INT_KINDS,
    KINDS,
    POLY_CAST,
    RAGGED,
    REAL_KINDS,
    build,
    classes,
    const,
    grid,
    kind,  # noqa: F401  (fixture)
    kinds_param,
    level,  # noqa: F401  (fixture)
    number_of,
    numbered,
    numbers_of,
    read,
    var,
)
from test_array_indexing import is_int, oracle, out_of_bounds, shapes_and_keys, too_many

FEWER = "Broadcast shape has fewer elements than original expression."
EXCEEDS = "the number of arguments exceeds the dimension of array"
E = Ellipsis


def np_key(key):
    entries = key if isinstance(key, tuple) else (key,)
    return tuple(int(e) if is_int(e) else e for e in entries)


def region_shape(numbers, key):
    return np.shape(numbers[np_key(key)])


def outcome(region, value):
    """None when a value of this shape may be assigned to the region, else
    the RuntimeError text."""
    if math.prod(value) == 1:
        return None
    if len(value) > len(region):
        return FEWER
    for r, v in zip(region[::-1], value[::-1]):
        if v not in (r, 1):
            return INCOMPATIBLE
    return None


def count_error(key, ndim):
    """The index-count check of array-like values."""
    if isinstance(key, tuple):
        return len(key) > ndim
    return ndim == 0


# ---- polynomial and number values ---------------------------------------------


def check_poly_assignment(kind, level, shape, key, explicit):
    obj, numbers = numbered(kind, level, shape)
    p = var(kind, 4242)
    what, _ = oracle(numbers, key)
    if explicit:
        result = obj.__setitem__(key, p)
    else:
        obj[key] = p
    after = numbers.copy()
    after[np_key(key)] = 4242
    assert numbers_of(obj).tolist() == after.tolist()
    if not explicit:
        return
    if what == "element":
        assert type(result) is kind.poly
        assert result.asdict() == {(4242,): 1}
    elif level == 3:
        assert result is None
    else:
        assert type(result) is classes(kind)[level + 1]
        assert result.shape == region_shape(numbers, key)
        assert (numbers_of(result) == 4242).all()


KEYS_234 = [
    0, -1, slice(None), slice(None, None, -2), slice(1, 1), (), (E,), (1, 2, 3), (None, 1, 2, 3),
    (E, 0), (slice(None), 0, slice(1, 3)), (None, E, None), (1, slice(None, None, -1)),
]


@pytest.mark.parametrize("key", KEYS_234, ids=repr)
@pytest.mark.parametrize("explicit", [False, True], ids=["statement", "explicit"])
def test_polynomial_fills_what_the_key_selects(kind, level, key, explicit):
    check_poly_assignment(kind, level, (2, 3, 4), key, explicit)


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(data=shapes_and_keys(), k=st.sampled_from(KINDS), lvl=st.sampled_from([0, 1, 2, 3]))
def test_generated_keys_polynomial_value(data, k, lvl):
    shape, key = data
    check_poly_assignment(k, lvl, shape, key, explicit=True)


@pytest.mark.parametrize(
    "value,expected",
    [
        (3, 3),
        (-2, -2),
        (0, None),
        (True, 1),
        (False, None),
        (np.int64(5), 5),
        (np.uint8(7), 7),
        (2**31 - 1, 2**31 - 1),
        (-(2**31), -(2**31)),
    ],
    ids=repr,
)
def test_integer_values_become_constants(kind, level, value, expected):
    obj, numbers = numbered(kind, level, (3,))
    obj[2] = value
    assert obj[2].asdict() == ({(): expected} if expected is not None else {})
    assert obj[2].symbol == kind.letter
    assert [number_of(e) for e in read(obj)[:2]] == numbers[:2].tolist()


@kinds_param(REAL_KINDS)
@pytest.mark.parametrize(
    "value,expected",
    [(2.5, 2.5), (1e-11, None), (-1e-10, None), (2**40, 2.0**40), (np.float32(0.5), 0.5), (np.float64(-3.0), -3.0)],
    ids=repr,
)
def test_real_values_for_real_kinds(kind, level, value, expected):
    obj, _ = numbered(kind, level, (3,))
    result = obj.__setitem__(1, value)
    assert obj[1].asdict() == ({(): expected} if expected is not None else {})
    assert result.asdict() == obj[1].asdict()


@kinds_param(INT_KINDS)
@pytest.mark.parametrize("value,expected", [(2.7, 2), (-2.7, -2), (0.5, None), (np.float32(-1.5), -1)], ids=repr)
def test_real_values_truncate_for_integer_kinds(kind, level, value, expected):
    obj, _ = numbered(kind, level, (3,))
    obj[1] = value
    assert obj[1].asdict() == ({(): expected} if expected is not None else {})


@pytest.mark.parametrize("value", [None, 10**400, 1 + 2j, object()], ids=repr)
def test_values_that_match_no_overload(kind, level, value):
    obj, numbers = numbered(kind, level, (3,))
    with pytest.raises(TypeError):
        obj[0] = value
    assert numbers_of(obj).tolist() == numbers.tolist()


def test_element_takes_the_symbol_of_the_value(kind, level):
    obj, _ = numbered(kind, level, (2, 2))
    p = var(kind, 3)
    p.symbol = "w"
    obj[0, 1] = p
    obj[1] = p
    assert [e.symbol for e in read(obj).flat] == [kind.letter, "w", "w", "w"]
    obj[1, 1] = 4
    assert obj[1, 1].symbol == kind.letter
    p += 1  # the array holds copies
    assert obj[0, 1].asdict() == {(3,): 1}


def test_polynomial_value_ignores_the_array_value_index_count(kind):
    a, _ = numbered(kind, 0, (3,))
    a[..., 0] = var(kind, 50)
    a[None, 1, None] = var(kind, 51)
    assert numbers_of(a).tolist() == [50, 51, 2]
    z = kind.array()
    z[...] = var(kind, 9)
    assert z[()].asdict() == {(9,): 1}
    z[None] = var(kind, 8)
    assert z[()].asdict() == {(8,): 1}


# ---- array-like values ---------------------------------------------------------


def check_array_assignment(kind, level, shape, key, value_shape, value_level):
    obj, numbers = numbered(kind, level, shape)
    fresh = np.arange(7000, 7000 + math.prod(value_shape)).reshape(value_shape)
    value = build(kind, value_level, grid(kind, fresh))
    if count_error(key, len(shape)):
        with pytest.raises(IndexError) as info:
            obj.__setitem__(key, value)
        assert str(info.value) == EXCEEDS
        assert numbers_of(obj).tolist() == numbers.tolist()
        return
    region = region_shape(numbers, key)
    error = outcome(region, value_shape)
    if error:
        with pytest.raises(RuntimeError) as info:
            obj.__setitem__(key, value)
        assert str(info.value) == error
        assert numbers_of(obj).tolist() == numbers.tolist()
        return
    result = obj.__setitem__(key, value)
    after = numbers.copy()
    source = fresh.reshape(()) if fresh.size == 1 else fresh
    after[np_key(key)] = np.broadcast_to(source, region)
    assert numbers_of(obj).tolist() == after.tolist()
    if level == 3:
        assert result is None
    else:
        assert type(result) is classes(kind)[level + 1]
        assert result.shape == region
        assert numbers_of(result).tolist() == after[np_key(key)].tolist()
    # The value is read, not changed.
    assert numbers_of(value).tolist() == fresh.tolist()


@st.composite
def value_shapes(draw, region):
    """Shapes around the region's: trailing axes kept, set to 1 or changed,
    leading axes dropped or added."""
    dims = list(region)
    dims = dims[draw(st.integers(0, len(dims))):]
    dims = [draw(st.sampled_from([d, d, 1, d + 1, 0])) for d in dims]
    dims = [draw(st.integers(1, 2)) for _ in range(draw(st.integers(0, 1)))] + dims
    return tuple(dims)


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(data=st.data(), k=st.sampled_from(KINDS), lvl=st.sampled_from([0, 1, 2, 3]),
       vlvl=st.sampled_from([0, 1, 2, 3]))
def test_generated_array_values(data, k, lvl, vlvl):
    shape, key = data.draw(shapes_and_keys())
    numbers = np.arange(math.prod(shape)).reshape(shape)
    try:
        region = region_shape(numbers, key)
    except IndexError:
        region = ()
    vshape = data.draw(value_shapes(region))
    check_array_assignment(k, lvl, shape, key, vshape, vlvl)


@pytest.mark.parametrize(
    "shape,key,value_shape",
    [
        ((2, 3), (slice(None), 0), (2,)),
        ((2, 3), 0, (1,)),
        ((2, 3), 0, (1, 1)),
        ((2, 3), 0, (2,)),
        ((2, 3), slice(0, 1), (2, 3)),
        ((2, 3), 0, (2, 3)),
        ((2, 3), (slice(None), slice(None)), (3,)),
        ((2, 3), (slice(None), slice(None)), (1, 3)),
        ((2, 3), (slice(None), slice(None)), (2, 1)),
        ((2, 1), (slice(None), slice(None)), (2, 3)),
        ((2, 3), slice(None), (2, 2, 3)),
        ((2, 3), (0, 1), (1,)),
        ((2, 3), (0, 1), ()),
        ((2, 3), (0, 1), (2,)),
        ((4,), slice(1, 1), (1,)),
        ((4,), slice(1, 1), (0,)),
        ((4,), slice(1, 1), (2,)),
        ((3,), (E, 0), (1,)),
        ((), (), (1,)),
        ((), (), ()),
        ((), E, (1,)),
        ((), 0, (1,)),
        ((2, 3), (0, 0, 0), (1,)),
        ((2, 3), (None, 0, None, 0), (1,)),
        ((2, 3), (None, E, None), (2, 3)),
        ((2, 3), (None, 0), (1, 3)),
        ((3, 3), (slice(None, None, -1), slice(None, None, 2)), (3, 1)),
    ],
    ids=repr,
)
def test_array_values(kind, level, shape, key, value_shape):
    for value_level in (0, 1, 2, 3):
        check_array_assignment(kind, level, shape, key, value_shape, value_level)


def test_documented_error_cases(kind):
    a = kind.array((2, 3))
    p, q = var(kind, 1), var(kind, 2)
    with pytest.raises(RuntimeError) as info:
        a[0] = [p, q]
    assert str(info.value) == INCOMPATIBLE
    b = kind.array((2, 3))
    with pytest.raises(RuntimeError) as info:
        a[0:1] = b
    assert str(info.value) == INCOMPATIBLE
    with pytest.raises(RuntimeError) as info:
        a[0] = b
    assert str(info.value) == FEWER
    a[:, 0] = [p, q]
    a[1] = [[p]]
    assert [[e.asdict() for e in row] for row in read(a)] == [
        [{(1,): 1}, {}, {}], [{(1,): 1}, {(1,): 1}, {(1,): 1}]
    ]


@pytest.mark.parametrize("level", [0, 1, 2], ids=["array", "view1", "view2"])
def test_overlapping_source_is_read_first(kind, level):
    # The source is a view of the target itself (the deepest level has none).
    obj, _ = numbered(kind, level, (4,))
    obj[1:] = obj[:-1]
    assert numbers_of(obj).tolist() == [0, 0, 1, 2]
    obj, _ = numbered(kind, level, (4,))
    obj[:-1] = obj[1:]
    assert numbers_of(obj).tolist() == [1, 2, 3, 3]
    obj, _ = numbered(kind, level, (2, 2))
    obj[...] = obj.T
    assert numbers_of(obj).tolist() == [[0, 2], [1, 3]]
    obj, _ = numbered(kind, level, (3,))
    obj[::-1] = obj
    assert numbers_of(obj).tolist() == [2, 1, 0]


@pytest.mark.parametrize(
    "make",
    [
        lambda k: [var(k, 10), var(k, 11), var(k, 12)],
        lambda k: (p for p in [var(k, 10), var(k, 11), var(k, 12)]),
        lambda k: grid(k, [10, 11, 12]),
        lambda k: (var(k, 10), var(k, 11), var(k, 12)),
    ],
    ids=["list", "generator", "numpy-objects", "tuple"],
)
def test_iterable_values(kind, level, make):
    obj, _ = numbered(kind, level, (2, 3))
    obj[1] = make(kind)
    assert numbers_of(obj)[1].tolist() == [10, 11, 12]
    obj[:, 1:] = [var(kind, 20), var(kind, 21)]
    assert numbers_of(obj).tolist() == [[0, 20, 21], [10, 20, 21]]


def test_numpy_number_values(kind, level):
    obj, _ = numbered(kind, level, (3,))
    obj[:] = np.array([1.0, 2.0, 3.0])
    assert obj.numpy().tolist() == [1, 2, 3]
    obj[1:] = np.array([[7]], dtype=np.uint8)
    assert obj.numpy().tolist() == [1, 7, 7]
    obj[...] = [4, 5.0, 6]
    assert obj.numpy().tolist() == [4, 5, 6]


@pytest.mark.parametrize(
    "value,error,message",
    [
        ([[1, 2], [3]], ValueError, RAGGED),
        ([1, None], ValueError, POLY_CAST + "None"),
        ([True, 1], ValueError, POLY_CAST + "True"),
        (["ab"], ValueError, POLY_CAST + "ab"),
        ("ab", ValueError, POLY_CAST + "a"),
        ([2**31], RuntimeError, None),
    ],
    ids=repr,
)
def test_unconvertible_values_change_nothing(kind, level, value, error, message):
    obj, numbers = numbered(kind, level, (2,))
    # The value is converted before the key is looked at.
    for key in (slice(None), (0, 0, 0), 9):
        with pytest.raises(error) as info:
            obj[key] = value
        if message is None:
            assert str(info.value).startswith(CAST_ERROR)
        else:
            assert str(info.value) == message
    assert numbers_of(obj).tolist() == numbers.tolist()


@kinds_param(INT_KINDS)
def test_numpy_value_beyond_int32_for_integer_kinds(kind, level):
    obj, numbers = numbered(kind, level, (2,))
    with pytest.raises(OverflowError):
        obj[:] = np.array([1, 2**31], dtype=np.int64)
    assert numbers_of(obj).tolist() == numbers.tolist()


@pytest.mark.parametrize(
    "shape,key,error,message",
    [
        ((3,), 3, IndexError, out_of_bounds(3, 0, 3)),
        ((3,), -4, IndexError, out_of_bounds(-4, 0, 3)),
        ((2, 3), (0, 3), IndexError, out_of_bounds(3, 1, 3)),
        ((2, 3), (E, E), IndexError, "an index can only have a single ellipsis ('...')"),
        ((2, 3), (1.5, 0), ValueError, "Invalid index/slice"),
        ((2, 3), slice(None, None, 0), ValueError, "slice step cannot be zero"),
        ((2, 3), "x", ValueError, "Invalid index/slice"),
        ((2, 3), [0], ValueError, "Invalid index/slice"),
        ((), 0, IndexError, too_many(0, 1)),
        ((), slice(None), IndexError, too_many(0, 1)),
    ],
    ids=repr,
)
def test_index_errors_change_nothing(kind, level, shape, key, error, message):
    obj, numbers = numbered(kind, level, shape)
    for value in (var(kind, 1), 5, 2.5):
        with pytest.raises(error) as info:
            obj[key] = value
        assert str(info.value) == message
    if not (shape == () and not isinstance(key, tuple)):
        with pytest.raises(error) as info:
            obj[key] = kind.array([var(kind, 1)])
        assert str(info.value) == message
    assert numbers_of(obj).tolist() == numbers.tolist()


@pytest.mark.parametrize(
    "shape,key",
    [((3,), (E, 0)), ((3,), (0, None)), ((2, 2), (0, 0, None)), ((), E), ((), 0), ((), None), ((), slice(None))],
    ids=repr,
)
def test_index_count_of_array_values(kind, level, shape, key):
    obj, numbers = numbered(kind, level, shape)
    for value in ([var(kind, 1)], kind.array([var(kind, 1)])):
        with pytest.raises(IndexError) as info:
            obj[key] = value
        assert str(info.value) == EXCEEDS
    assert numbers_of(obj).tolist() == numbers.tolist()


def test_zero_dimensional_targets(kind, level):
    obj = build(kind, level, grid(kind, np.array(5)))
    obj[()] = [var(kind, 6)]
    assert obj[()].asdict() == {(6,): 1}
    obj[...] = var(kind, 7)
    assert obj[()].asdict() == {(7,): 1}
    obj[()] = kind.array([[var(kind, 8)]])
    assert obj[()].asdict() == {(8,): 1}


# ---- results and lifetime ----------------------------------------------------------


def test_explicit_results(kind):
    a = kind.array((2, 3))
    p = var(kind, 1)
    r = a.__setitem__((0, 1), p)
    assert type(r) is kind.poly and r.asdict() == {(1,): 1}
    r = a.__setitem__(0, p)
    assert type(r) is kind.views[0] and r.shape == (3,)
    r = a.__setitem__((0, 1), kind.array([p]))
    assert type(r) is kind.views[0] and r.shape == ()
    assert r[()].asdict() == {(1,): 1}
    r = a.__setitem__(slice(1, 1), p)
    assert type(r) is kind.views[0] and r.shape == (0, 3)
    r = a.__setitem__(1, 2)
    r[0] = var(kind, 5)  # the returned region writes into the array
    assert a[1, 0].asdict() == {(5,): 1}


def test_returned_region_keeps_the_array_alive(kind):
    a = kind.array((3,))
    v = a.__setitem__(slice(0, 2), var(kind, 4))
    del a
    gc.collect()
    assert numbers_of(v).tolist() == [4, 4]


def test_assignment_through_a_view_changes_the_array(kind):
    a, _ = numbered(kind, 0, (4,))
    v = a[0:2]
    v[0] = var(kind, 40)
    v[1:] = [var(kind, 41)]
    assert numbers_of(a).tolist() == [40, 41, 2, 3]
    w = a[::-1].view()
    w[0] = const(kind, 3)
    assert a[3].asdict() == {(): 3}


def test_elements_outside_the_region_are_never_written(kind):
    big = np.arange(40).reshape(5, 8)
    a = build(kind, 0, grid(kind, big))
    inner = a[1:4, 2:6]
    inner[:, ::2] = [[var(kind, 900 + i) for i in range(2)]]
    expected = big.copy()
    expected[1:4, 2:6:2] = [900, 901]
    assert numbers_of(a).tolist() == expected.tolist()
