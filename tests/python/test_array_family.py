"""Arrays of polynomials: the class family of each kind (array and three view
levels), the module attributes, and the properties data, size, itemsize,
ndim, strides, shape (with its setter) and isview.

This file also holds the kinds table, the fixtures over the four kinds and the
four levels, and the builders and readers that the other test_array_*.py files
import: an object of any level is built from an object array of polynomials,
and read back element by element, so that numpy can serve as the oracle.
"""

import gc
import math
from collections import namedtuple

import numpy as np
import pytest

import morvane

CAST_ERROR = "Unable to cast Python instance"
INCOMPATIBLE = "Incompatible dimension of arrays, compile in DEBUG for more info"
TOO_DEEP = "Nested array view too deep"
RAGGED = "setting an array element with a sequence: the nested sequences have an inhomogeneous shape"
POLY_CAST = "Cannot cast an element of list to Poly: "
SHAPE_MISMATCH = "Negative axis size cannot be inferred. Shape mismatch."
WRONG_COUNT = "Cannot reshape with incorrect number of elements. Do you mean to resize?"
ONE_NEGATIVE = "Cannot reshape: only one extent may be -1 and no other extent may be negative."
INFER_BESIDE_ZERO = "Cannot reshape: an extent -1 cannot be inferred beside an extent 0."

Kind = namedtuple("Kind", "name poly array views integer binary letter gen dtype")


def _kind(name, integer, binary, letter):
    return Kind(
        name=name,
        poly=getattr(morvane, name),
        array=getattr(morvane, name + "Array"),
        views=tuple(getattr(morvane, f"{name}ArrayView{k}") for k in (1, 2, 3)),
        integer=integer,
        binary=binary,
        letter=letter,
        gen=getattr(morvane, name[: -len("Poly")] + "SymbolGenerator"),
        dtype=np.int32 if integer else np.float64,
    )


KINDS = [
    _kind("BinaryPoly", False, True, "q"),
    _kind("BinaryIntPoly", True, True, "q"),
    _kind("IsingPoly", False, False, "s"),
    _kind("IsingIntPoly", True, False, "s"),
]
BINARY_KINDS = [k for k in KINDS if k.binary]
ISING_KINDS = [k for k in KINDS if not k.binary]
INT_KINDS = [k for k in KINDS if k.integer]
REAL_KINDS = [k for k in KINDS if not k.integer]
LEVELS = [0, 1, 2, 3]
LEVEL_NAMES = ["array", "view1", "view2", "view3"]


def classes(kind):
    return (kind.array,) + kind.views


def kinds_param(kinds):
    return pytest.mark.parametrize("kind", kinds, ids=lambda k: k.name)


@pytest.fixture(params=KINDS, ids=lambda k: k.name)
def kind(request):
    return request.param


@pytest.fixture(params=LEVELS, ids=LEVEL_NAMES)
def level(request):
    return request.param


# ---- building ----------------------------------------------------------------

JUNK = 1_000_000  # variables at or above this index mark elements outside a view


def var(kind, i, c=1):
    return kind.poly({i: c})


def const(kind, c):
    return kind.poly(c)


def grid(kind, numbers):
    """Object array holding the variable x_i for each element number i."""
    numbers = np.asarray(numbers)
    out = np.empty(numbers.shape, dtype=object)
    for idx in np.ndindex(numbers.shape):
        out[idx] = var(kind, int(numbers[idx]))
    return out


def box(p):
    """A polynomial as a 0-dimensional object array (numpy would not box it)."""
    out = np.empty((), dtype=object)
    out[()] = p
    return out


def new_array(kind, objs):
    objs = np.asarray(objs, dtype=object) if not isinstance(objs, np.ndarray) else objs
    if objs.size == 0:
        return kind.array(tuple(objs.shape))
    if objs.ndim == 0:
        a = kind.array()
        a.fill(objs[()])
        return a
    return kind.array(objs.tolist())


def build(kind, level, objs):
    """An object of the given view level holding the polynomials of objs.

    The views do not start at the array's first element and do not have its
    strides: each level either takes every other entry of axis 0 from an array
    with junk variables in between, or reverses axis 0."""
    steps = []
    cur = objs
    junk = iter(range(JUNK, JUNK + 10**7))
    for j in range(level):
        if cur.ndim == 0:
            steps.append(None)
        elif j % 2 == 0:
            big = np.empty((2 * cur.shape[0] + 1,) + cur.shape[1:], dtype=object)
            for idx in np.ndindex(big.shape):
                big[idx] = var(kind, next(junk))
            big[1::2] = cur
            steps.append(slice(1, None, 2))
            cur = big
        else:
            steps.append(slice(None, None, -1))
            cur = cur[::-1]
    obj = new_array(kind, cur)
    for sel in reversed(steps):
        obj = obj.view() if sel is None else obj[sel]
    assert type(obj) is classes(kind)[level]
    return obj


def numbered(kind, level, shape):
    """(object, numbers): an object of the level whose element at each index
    is x_n, n the element's row-major number."""
    numbers = np.arange(math.prod(shape), dtype=np.int64).reshape(shape)
    return build(kind, level, grid(kind, numbers)), numbers


def row_major_strides(shape):
    """Strides in elements; an axis of extent 1 has stride 0."""
    return tuple(0 if e == 1 else math.prod(shape[i + 1:]) for i, e in enumerate(shape))


# ---- reading -----------------------------------------------------------------


def read(obj):
    """Object array of the elements (copies), read with full integer keys."""
    shape = tuple(obj.shape)
    out = np.empty(shape, dtype=object)
    for idx in np.ndindex(shape):
        out[idx] = obj[idx]
    return out


def number_of(p):
    """The index i of an element that is the single variable x_i (coefficient
    1); -1 for the zero polynomial."""
    d = p.asdict()
    if not d:
        return -1
    assert len(d) == 1, d
    ((key, coef),) = d.items()
    assert len(key) == 1 and coef == 1, d
    return key[0]


def numbers_of(obj):
    elements = read(obj)
    out = np.empty(elements.shape, dtype=np.int64)
    for idx in np.ndindex(elements.shape):
        out[idx] = number_of(elements[idx])
    return out


def same(kind, p, q):
    """p and q hold the same terms (real kinds: coefficients within 1e-9)."""
    a, b = p.asdict(), q.asdict()
    if kind.integer:
        return a == b
    return a.keys() == b.keys() and all(math.isclose(a[k], b[k], abs_tol=1e-9) for k in a)


def assert_holds(kind, obj, expected):
    """obj has the shape of the object array expected and equal elements of
    the kind's polynomial class."""
    expected = np.asarray(expected, dtype=object) if not isinstance(expected, np.ndarray) else expected
    assert tuple(obj.shape) == expected.shape
    actual = read(obj)
    for idx in np.ndindex(expected.shape):
        p = actual[idx]
        assert type(p) is kind.poly
        assert same(kind, p, expected[idx]), (idx, p, expected[idx])


def constants(kind, values):
    """Object array of the constant polynomials of a nested list of numbers."""
    values = np.asarray(values)
    out = np.empty(values.shape, dtype=object)
    for idx in np.ndindex(values.shape):
        v = values[idx].item()
        out[idx] = const(kind, int(v) if kind.integer else float(v))
    return out


# ---- module attributes and the class family ---------------------------------


def test_module_attributes():
    assert morvane.MAX_VIEW_NEST_DEPTH == 3
    assert type(morvane.MAX_VIEW_NEST_DEPTH) is int
    assert morvane.newaxis is None


def test_class_names(kind):
    names = [c.__name__ for c in classes(kind)]
    stem = kind.name + "Array"
    assert names == [stem, stem + "View1", stem + "View2", stem + "View3"]
    for c in classes(kind):
        assert c.__module__ == "morvane"
        assert getattr(morvane, c.__name__) is c
        assert c.__array_priority__ == 10


def test_view_classes_cannot_be_called(kind):
    for view_cls in kind.views:
        with pytest.raises(TypeError, match="No constructor defined!$"):
            view_cls()


def test_level_class_and_isview(kind, level):
    obj, _ = numbered(kind, level, (2, 3))
    assert type(obj) is classes(kind)[level]
    assert obj.isview is (level != 0)


def test_unhashable(kind, level):
    obj, _ = numbered(kind, level, (2,))
    with pytest.raises(TypeError):
        hash(obj)
    with pytest.raises(TypeError):
        {obj}


def test_logical_operators_only_on_binary_kinds(kind):
    for c in classes(kind):
        for name in ("__and__", "__rand__", "__iand__", "__or__", "__ror__", "__ior__",
                     "__xor__", "__rxor__", "__ixor__", "__invert__"):
            # Looked up in the class itself: type defines __or__ for unions.
            defined = any(name in vars(base) for base in c.__mro__)
            assert defined is kind.binary, (c, name)
        assert "__pow__" in vars(c) and "__ipow__" in vars(c)


# ---- properties --------------------------------------------------------------


@pytest.mark.parametrize(
    "shape,strides",
    [
        ((), ()),
        ((5,), (1,)),
        ((2, 3, 4), (12, 4, 1)),
        ((2, 1, 3), (3, 0, 1)),
        ((0, 3), (3, 1)),
        ((4, 1), (1, 0)),
        ((1, 1, 1, 1, 2), (0, 0, 0, 0, 1)),
    ],
    ids=str,
)
def test_array_properties(kind, shape, strides):
    a = kind.array(shape)
    n = math.prod(shape)
    assert a.shape == shape and type(a.shape) is tuple
    assert a.strides == strides and type(a.strides) is tuple
    assert a.strides == row_major_strides(shape)
    assert a.ndim == len(shape)
    assert a.size == n
    assert a.isview is False
    assert all(type(v) is int for v in a.shape + a.strides + (a.size, a.ndim))


def test_properties_build_fresh_objects(kind):
    a = kind.array((2, 3))
    first = a.shape
    a.shape = (3, 2)
    assert first == (2, 3)  # an earlier result does not follow the array


def test_itemsize_is_one_constant_per_kind():
    for k in KINDS:
        found = set()
        for shape in [(), (0,), (3,), (2, 3, 4)]:
            a = k.array(shape)
            found.add(a.itemsize)
            found.add(a.view().itemsize)
        (size,) = found
        assert type(size) is int and size > 0


@pytest.mark.parametrize(
    "key,strides",
    [
        ((1,), (4, 1)),  # a[1]
        ((slice(None), slice(None, None, 2)), (12, 8, 1)),
        ((Ellipsis, slice(None, None, -2)), (12, 4, -2)),
        ((slice(None), slice(None, None, -1)), (12, -4, 1)),
        ((slice(None), 2), (12, 1)),
    ],
    ids=str,
)
def test_view_strides_count_storage_elements(kind, key, strides):
    a = kind.array((2, 3, 4))
    v = a[key]
    assert v.strides == strides
    assert v.T.strides == strides[::-1]


def test_view_properties(kind, level):
    obj, numbers = numbered(kind, level, (2, 3))
    assert obj.shape == (2, 3)
    assert obj.ndim == 2
    assert obj.size == 6
    assert type(obj.strides) is tuple and len(obj.strides) == 2


def test_view_shape_is_read_only(kind):
    for v in (kind.array((2, 3)).view(), kind.array((2, 3))[0]):
        with pytest.raises(AttributeError):
            v.shape = (3, 2)


def test_zero_dimensional_array_data(kind):
    a = kind.array()
    assert a.shape == () and a.ndim == 0 and a.size == 1 and a.strides == ()
    d = a.data
    assert type(d) is kind.poly
    assert d.asdict() == {}


def test_data_of_empty_array_is_none(kind):
    assert kind.array((0, 3)).data is None
    assert kind.array(0).data is None


def test_data_refers_to_the_first_element_in_place(kind):
    a = kind.array([[var(kind, 0), var(kind, 1)], [var(kind, 2), var(kind, 3)]])
    d = a.data
    assert d.asdict() == {(0,): 1}
    d += var(kind, 7)
    assert a[0, 0].asdict() == {(0,): 1, (7,): 1}
    assert a[0, 1].asdict() == {(1,): 1}


def test_data_outlives_the_array(kind):
    a = kind.array([var(kind, 4), var(kind, 5)])
    d = a.data
    del a
    gc.collect()
    assert d.asdict() == {(4,): 1}
    d += 1
    assert d.asdict() == {(4,): 1, (): 1}


def test_data_stays_usable_when_the_storage_is_replaced(kind):
    a = kind.array([var(kind, 4)])
    d = a.data
    b = a
    b += kind.array([[var(kind, 1)], [var(kind, 2)]])  # broadcast to (2, 1): new storage
    assert a.shape == (2, 1)
    # Whatever it shows, it is still a polynomial that can be read and changed.
    assert type(d) is kind.poly
    d.asdict()
    str(d)
    d += 1
    d.asdict()


# ---- the shape setter ----------------------------------------------------------


@pytest.mark.parametrize(
    "new,expected",
    [
        ([3, -1], (3, 2)),
        ((2, 3), (2, 3)),
        ([6], (6,)),
        ([-1], (6,)),
        ((-1, 1, 2), (3, 1, 2)),
        ([1, 6, 1], (1, 6, 1)),
        (np.array([3, 2]), (3, 2)),
        ([np.int64(3), True, 2], (3, 1, 2)),
    ],
    ids=str,
)
def test_shape_setter_reshapes_in_place(kind, new, expected):
    a, numbers = numbered(kind, 0, (2, 3))
    a.shape = new
    assert a.shape == expected
    assert numbers_of(a).ravel().tolist() == numbers.ravel().tolist()
    assert a.strides == row_major_strides(expected)


def test_shape_setter_row_major_strides(kind):
    a, numbers = numbered(kind, 0, (2, 3))
    a.shape = [3, 2]
    assert a.strides == (2, 1)
    assert numbers_of(a).tolist() == numbers.reshape(3, 2).tolist()
    a.shape = (1, 6)
    assert a.strides == (0, 1)


@pytest.mark.parametrize(
    "new,error,message",
    [
        ([4], RuntimeError, SHAPE_MISMATCH),
        ([4, -1], RuntimeError, SHAPE_MISMATCH),
        ([3], RuntimeError, WRONG_COUNT),
        ([0], RuntimeError, WRONG_COUNT),
        ([2, 2, 2], RuntimeError, SHAPE_MISMATCH),
        ([-1, -1], RuntimeError, ONE_NEGATIVE),
        ([-1, -1, -1], RuntimeError, ONE_NEGATIVE),
        ([-2, 3], RuntimeError, ONE_NEGATIVE),
        ([2, -3], RuntimeError, ONE_NEGATIVE),
        ([-1, 0], RuntimeError, INFER_BESIDE_ZERO),
    ],
    ids=str,
)
def test_shape_setter_errors_leave_the_array(kind, new, error, message):
    a, numbers = numbered(kind, 0, (2, 3))
    with pytest.raises(error) as info:
        a.shape = new
    assert str(info.value) == message
    assert a.shape == (2, 3)
    assert a.strides == (3, 1)
    assert numbers_of(a).tolist() == numbers.tolist()


@pytest.mark.parametrize("new", ["23", b"23", 6, None, [2.0, 3], [2, "3"], [2**31, 1]], ids=repr)
def test_shape_setter_refuses_other_values(kind, new):
    a = kind.array((2, 3))
    with pytest.raises(TypeError):
        a.shape = new
    assert a.shape == (2, 3)


def test_shape_setter_on_empty_arrays(kind):
    a = kind.array((0, 3))
    a.shape = [0]
    assert a.shape == (0,)
    a.shape = (3, 0, 2)
    assert a.shape == (3, 0, 2)
    with pytest.raises(RuntimeError) as info:
        a.shape = [-1, 0]
    assert str(info.value) == INFER_BESIDE_ZERO
    b = kind.array(2)
    with pytest.raises(RuntimeError) as info:
        b.shape = [0]
    assert str(info.value) == WRONG_COUNT


def test_shape_setter_to_no_axes_and_back(kind):
    a = kind.array([var(kind, 3)])
    a.shape = ()
    assert a.shape == () and a.ndim == 0 and a.size == 1
    assert a[()].asdict() == {(3,): 1}
    a.shape = [1, 1]
    assert a[0, 0].asdict() == {(3,): 1}


def test_view_keeps_its_window_after_reshape(kind):
    a, numbers = numbered(kind, 0, (2, 3))
    row = a[1]
    a.shape = (3, 2)
    assert row.shape == (3,)
    assert numbers_of(row).tolist() == [3, 4, 5]
    a[2, 1] = var(kind, 9)  # storage element 5
    assert numbers_of(row).tolist() == [3, 4, 9]


def test_element_count_overflow(kind):
    with pytest.raises(ValueError):
        kind.array(2**40, 2**40)
    with pytest.raises(ValueError):
        kind.array((2**32, 2**32, 2))
