"""Reading elements and sub-arrays with __getitem__ on arrays and views of
every kind: numpy is the oracle for which elements a key selects, the views
returned are checked to address the parent's own elements, and the index
errors carry numpy's texts."""

import gc

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from test_array_family import (
    KINDS,
    TOO_DEEP,
    classes,
    kind,  # noqa: F401  (fixture)
    level,  # noqa: F401  (fixture)
    numbered,
    numbers_of,
    var,
)

ELLIPSIS_TWICE = "an index can only have a single ellipsis ('...')"
INVALID = "Invalid index/slice"
STEP_ZERO = "slice step cannot be zero"


def too_many(ndim, m, prefix=False):
    text = f"too many indices for array: array is {ndim}-dimensional, but {m} were indexed"
    return "IndexError: " + text if prefix else text


def out_of_bounds(i, axis, size):
    return f"index {i} is out of bounds for axis {axis} with size {size}"


def is_int(entry):
    return isinstance(entry, (int, np.integer)) and not isinstance(entry, slice)


def oracle(numbers, key):
    """What key selects from an object whose elements are numbered by
    `numbers`: ("element", n) when the key names one element, else
    ("view", the numbers of the selected sub-array)."""
    entries = key if isinstance(key, tuple) else (key,)
    ints = [e for e in entries if is_int(e)]
    if len(ints) == numbers.ndim and (isinstance(key, tuple) or is_int(key)):
        # None and Ellipsis beside a full set of integers still name one element.
        return "element", int(numbers[tuple(int(i) for i in ints)])
    np_key = tuple(int(e) if is_int(e) else e for e in entries)
    return "view", numbers[np_key]


def check_read(kind, level, shape, key, call=None):
    obj, numbers = numbered(kind, level, shape)
    what, expected = oracle(numbers, key)
    get = call or (lambda o: o[key])
    if what == "view" and level == 3:
        with pytest.raises(RuntimeError) as info:
            get(obj)
        assert str(info.value) == TOO_DEEP
        return
    result = get(obj)
    if what == "element":
        assert type(result) is kind.poly
        assert result.asdict() == {(expected,): 1}
        # A copy: changing it leaves the array alone.
        result += var(kind, 999)
        assert numbers_of(obj).tolist() == numbers.tolist()
        return
    assert type(result) is classes(kind)[level + 1]
    assert result.isview
    assert result.shape == expected.shape
    assert numbers_of(result).tolist() == expected.tolist()
    # The view addresses the parent's elements: write a fresh variable into
    # each of its elements and compare the parent with numpy's assignment.
    fresh = np.arange(5000, 5000 + expected.size).reshape(expected.shape)
    for idx in np.ndindex(expected.shape):
        result[idx] = var(kind, int(fresh[idx]))
    after = numbers.copy()
    np_key = tuple(int(e) if is_int(e) else e for e in (key if isinstance(key, tuple) else (key,)))
    after[np_key] = fresh
    assert numbers_of(obj).tolist() == after.tolist()


# ---- the numpy oracle over chosen keys ---------------------------------------

E = Ellipsis
KEYS_345 = [
    0, -1, 2, True,
    slice(None), slice(1, 3), slice(None, None, -1), slice(-1, 0, -1), slice(5, 1),
    slice(0, 1), slice(None, None, 2), slice(-100, 100), slice(2, 5, -1),
    (), (1,), (1, 2), (1, 2, 3), (-1, -1, -1), (E,), (E, 0), (0, E), (0, E, 1),
    (None,), (None, 0), (0, None, 1, None, 2), (E, None), (None, E, None),
    (slice(None), 1), (slice(None), slice(None), 4), (1, slice(None, None, -2), E),
    (slice(1, 2), slice(3, None), slice(None, None, 3)), (True, False, 1),
    (np.int64(2), np.int32(-1)), (None, None, 1, 2, 3),
]


@pytest.mark.parametrize("key", KEYS_345, ids=repr)
def test_keys_on_three_axes(kind, level, key):
    check_read(kind, level, (3, 4, 5), key)


@pytest.mark.parametrize(
    "shape,key",
    [
        ((), ()),
        ((), (E,)),
        ((), (None,)),
        ((), (None, E, None)),
        ((4,), 0),
        ((4,), -4),
        ((4,), (None, 0)),
        ((4,), (None, None, 1)),
        ((4,), (E, 3)),
        ((4,), slice(-1, 0, -1)),
        ((4,), slice(-1, -5, -1)),
        ((10,), slice(5, 2, 1)),
        ((10,), slice(2, 5, -1)),
        ((0, 3), slice(None)),
        ((0, 3), (E, 1)),
        ((2, 0), 1),
        ((2, 3), 1),
        ((2, 3), (1, 2)),
        ((2, 3), (-1, -1)),
        ((2, 3), (None, 0)),
        ((2, 3), (0, 1, None)),
        ((2, 3), (slice(None), 1)),
        ((2, 3), slice(5, 1)),
        ((2, 1, 2), (slice(None), 0)),
    ],
    ids=repr,
)
def test_keys_on_other_shapes(kind, level, shape, key):
    check_read(kind, level, shape, key)


@pytest.mark.parametrize(
    "shape,args",
    [((2, 3), (1, 2)), ((2, 3), (-1, -3)), ((2, 3, 4), (1, 2)), ((2, 3, 4), (1, 2, 3)),
     ((2, 3, 4, 2), (0, -1, 3)), ((3, 2, 2), (2, 1, 0))],
    ids=repr,
)
def test_explicit_two_and_three_integer_calls(kind, level, shape, args):
    check_read(kind, level, shape, tuple(args), call=lambda o: o.__getitem__(*args))


# ---- the numpy oracle over generated keys ------------------------------------


@st.composite
def shapes_and_keys(draw):
    shape = tuple(draw(st.lists(st.integers(0, 4), min_size=0, max_size=4)))
    ndim = len(shape)
    explicit = draw(st.integers(0, ndim))
    ellipsis = draw(st.booleans())
    split = draw(st.integers(0, explicit)) if ellipsis else explicit
    axes = list(range(split)) + list(range(ndim - (explicit - split), ndim))
    entries = []
    for axis in axes:
        size = shape[axis]
        bound = st.one_of(st.none(), st.integers(-size - 2, size + 2))
        step = st.one_of(st.none(), st.integers(-3, 3).filter(bool))
        choices = [st.builds(slice, bound, bound, step)]
        if size:
            choices.append(st.integers(-size, size - 1))
        entries.append(draw(st.one_of(*choices)))
    if ellipsis:
        entries.insert(split, Ellipsis)
    for _ in range(draw(st.integers(0, 2))):
        entries.insert(draw(st.integers(0, len(entries))), None)
    key = tuple(entries)
    if len(key) == 1 and not isinstance(key[0], type(Ellipsis)) and key[0] is not None and draw(st.booleans()):
        key = key[0]  # the single-entry forms
    return shape, key


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(data=shapes_and_keys(), k=st.sampled_from(KINDS), lvl=st.sampled_from([0, 1, 2, 3]))
def test_generated_keys_select_what_numpy_selects(data, k, lvl):
    shape, key = data
    check_read(k, lvl, shape, key)


# ---- errors ------------------------------------------------------------------


@pytest.mark.parametrize(
    "shape,key,error,message",
    [
        ((3,), 3, IndexError, out_of_bounds(3, 0, 3)),
        ((3,), -4, IndexError, out_of_bounds(-4, 0, 3)),
        ((2, 3), 2, IndexError, out_of_bounds(2, 0, 2)),
        ((0,), 0, IndexError, out_of_bounds(0, 0, 0)),
        ((), 0, IndexError, too_many(0, 1, prefix=True)),
        ((), slice(0, 1), IndexError, too_many(0, 1)),
        ((2, 3), (E, 5), IndexError, out_of_bounds(5, 1, 3)),
        ((2, 3), (None, 0, 7), IndexError, out_of_bounds(7, 1, 3)),
        ((2, 3), (0, -4), IndexError, out_of_bounds(-4, 1, 3)),
        ((2, 3), (2, 9), IndexError, out_of_bounds(2, 0, 2)),
        ((2, 3), (0, 0, 0), IndexError, too_many(2, 3)),
        ((2, 3), (0, None, 0, E, slice(None)), IndexError, too_many(2, 3)),
        ((2, 3), (E, E), IndexError, ELLIPSIS_TWICE),
        ((2, 3), (E, 0, E, 0, 0, 0), IndexError, ELLIPSIS_TWICE),
        ((2, 3), (E, 1.0, E), IndexError, ELLIPSIS_TWICE),
        ((2, 3), (1.0, 0), ValueError, INVALID),
        ((2, 3), (1.5, 0), ValueError, INVALID),
        ((2, 3), ("x", 0), ValueError, INVALID),
        ((2, 3), ([0], 0), ValueError, INVALID),
        ((2, 3), (0, 2**31), ValueError, INVALID),
        ((2, 3), (0, 9, 1.0), IndexError, too_many(2, 3)),
        ((2, 3), (slice(0, 1.5), 0), ValueError, INVALID),
        ((2, 3), (slice("a", None, 0),), ValueError, INVALID),
        ((2, 3), (slice(None, None, 0),), ValueError, STEP_ZERO),
        ((2, 3), (0, slice(1, 2, 0)), ValueError, STEP_ZERO),
        ((2, 3), slice(None, None, 0), ValueError, STEP_ZERO),
        ((2, 3), slice(None, 2**31), ValueError, INVALID),
        ((3,), (0, 1.0), IndexError, too_many(1, 2)),
    ],
    ids=repr,
)
def test_index_errors(kind, level, shape, key, error, message):
    obj, numbers = numbered(kind, level, shape)
    with pytest.raises(error) as info:
        obj[key]
    assert str(info.value) == message
    assert numbers_of(obj).tolist() == numbers.tolist()


@pytest.mark.parametrize(
    "shape,args,message",
    [
        ((3,), (0, 1), too_many(1, 2, prefix=True)),
        ((3,), (0, 1, 2), too_many(1, 3, prefix=True)),
        ((2, 3), (0, 1, 2), too_many(2, 3, prefix=True)),
        ((), (0, 0), too_many(0, 2, prefix=True)),
        ((2, 3), (0, 5), out_of_bounds(5, 1, 3)),
        ((2, 3), (5, 5), out_of_bounds(5, 0, 2)),
        ((2, 3), (-3, 0), out_of_bounds(-3, 0, 2)),
        ((2, 3, 4), (0, 0, 4), out_of_bounds(4, 2, 4)),
        ((2, 3, 4), (0, 3, 4), out_of_bounds(3, 1, 3)),
    ],
    ids=repr,
)
def test_explicit_integer_call_errors(kind, level, shape, args, message):
    obj, _ = numbered(kind, level, shape)
    with pytest.raises(IndexError) as info:
        obj.__getitem__(*args)
    assert str(info.value) == message


@pytest.mark.parametrize("key", [E, None, [0, 1], 1.0, 2**31, -(2**31) - 1, "0", {0: 1}], ids=repr)
def test_keys_that_match_no_overload(kind, level, key):
    obj, _ = numbered(kind, level, (2, 2))
    with pytest.raises(TypeError):
        obj[key]


def test_deepest_level(kind):
    v = kind.array([[var(kind, 0), var(kind, 1)]]).view().view()[0]
    assert type(v) is kind.views[2] and v.shape == (2,)
    assert v[1].asdict() == {(1,): 1}
    assert v[-1, ...].asdict() == {(1,): 1}
    for key in (slice(0, 1), (), (E,), (None,)):
        with pytest.raises(RuntimeError) as info:
            v[key]
        assert str(info.value) == TOO_DEEP
    w = kind.array([[var(kind, 0), var(kind, 1)], [var(kind, 2), var(kind, 3)]]).view().view().view()
    assert type(w) is kind.views[2]
    with pytest.raises(RuntimeError) as info:
        w[0]
    assert str(info.value) == TOO_DEEP
    assert w[1, 0].asdict() == {(2,): 1}
    assert w.__getitem__(0, 1).asdict() == {(1,): 1}
    # The key is checked before the level.
    with pytest.raises(IndexError) as info:
        w[5]
    assert str(info.value) == out_of_bounds(5, 0, 2)
    with pytest.raises(IndexError):
        w[0, 0, 0]


# ---- lifetime ----------------------------------------------------------------


def test_views_keep_temporary_arrays_alive(kind):
    def rows():
        return kind.array([[var(kind, 0), var(kind, 1)], [var(kind, 2), var(kind, 3)]])

    row = rows()[1]
    column = rows()[:, 1]
    deep = rows().view()[::-1].T
    gc.collect()
    assert numbers_of(row).tolist() == [2, 3]
    assert numbers_of(column).tolist() == [1, 3]
    assert numbers_of(deep).tolist() == [[2, 0], [3, 1]]
    deep[0, 0] = var(kind, 7)
    assert numbers_of(deep).tolist() == [[7, 0], [3, 1]]


def test_element_copy_outlives_the_array(kind):
    a = kind.array([var(kind, 4), var(kind, 5)])
    p = a[1]
    del a
    gc.collect()
    assert p.asdict() == {(5,): 1}


def test_write_through_chained_views(kind):
    a, numbers = numbered(kind, 0, (3, 4))
    v = a[1:][:, ::-1][0]
    assert type(v) is kind.views[2]
    assert numbers_of(v).tolist() == numbers[1, ::-1].tolist()
    v[0] = var(kind, 100)
    assert a[1, 3].asdict() == {(100,): 1}
