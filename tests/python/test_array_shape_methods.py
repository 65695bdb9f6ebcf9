"""Transposition and whole views (T, transpose, view), and the methods that
copy, rearrange or overwrite elements (copy, diagonal, fill, flatten, ravel,
roll, reshape), on arrays and views of every kind, with numpy as the oracle."""

import gc

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from test_array_family import (
    CAST_ERROR,
    INFER_BESIDE_ZERO,
    KINDS,
    ONE_NEGATIVE,
    SHAPE_MISMATCH,
    TOO_DEEP,
    WRONG_COUNT,
    build,
    classes,
    const,
    grid,
    kind,  # noqa: F401  (fixture)
    level,  # noqa: F401  (fixture)
    numbered,
    numbers_of,
    read,
    row_major_strides,
    var,
)

SIZE_MISMATCH = "Permutation does not have the same size as shape"
WRONG_AXIS = "Permutation contains wrong axis"
REPEATED_AXIS = "Permutation repeats an axis"
DIAGONAL_AXES = "diagonal needs two different axes of the array"
ROLL_AXIS = "axis is no within shape dimension."


# ---- T and transpose -----------------------------------------------------------

TRANSPOSE_CASES = [
    ((2, 3, 4), None),
    ((2, 3, 4), (1, 0, 2)),
    ((2, 3, 4), (0, 1, 2)),
    ((2, 3, 4), (2, 0, 1)),
    ((2, 3), (1, 0)),
    ((3,), (0,)),
    ((3,), None),
    ((), None),
    ((), ()),
    ((0, 2), (1, 0)),
    ((2, 1, 3, 2), (3, 1, 0, 2)),
]


TRANSPOSE_CALLS = [
    (shape, axes, form)
    for shape, axes in TRANSPOSE_CASES
    for form in (["T", "method"] if axes is None else ["tuple", "keyword", "args"])
]


@pytest.mark.parametrize("shape,axes,form", TRANSPOSE_CALLS, ids=str)
def test_transpose_forms(kind, level, shape, axes, form):
    obj, numbers = numbered(kind, level, shape)
    result = {
        "T": lambda: obj.T,
        "method": lambda: obj.transpose(),
        "tuple": lambda: obj.transpose(tuple(axes)),
        "keyword": lambda: obj.transpose(axes=tuple(axes)),
        "args": lambda: obj.transpose(*axes),
    }[form]()
    expected = np.transpose(numbers, axes)
    assert result.shape == expected.shape
    assert numbers_of(result).tolist() == expected.tolist()
    if level == 3:
        assert type(result) is kind.array and result.isview is False
        result.fill(var(kind, 9999))
        assert numbers_of(obj).tolist() == numbers.tolist()
        return
    assert type(result) is classes(kind)[level + 1] and result.isview
    fresh = np.arange(8000, 8000 + expected.size).reshape(expected.shape)
    for idx in np.ndindex(expected.shape):
        result[idx] = var(kind, int(fresh[idx]))
    after = numbers.copy()
    np.transpose(after, axes)[...] = fresh
    assert numbers_of(obj).tolist() == after.tolist()


def test_transpose_strides(kind):
    a = kind.array((2, 3, 4))
    assert a.T.shape == (4, 3, 2) and a.T.strides == (1, 4, 12)
    t = a.transpose(1, 0, 2)
    assert t.shape == (3, 2, 4) and t.strides == (4, 12, 1)
    same = a.transpose((0, 1, 2))
    assert same.isview and same.shape == (2, 3, 4) and same.strides == (12, 4, 1)


@pytest.mark.parametrize(
    "shape,args,message",
    [
        ((2, 3, 4), (0, 1), SIZE_MISMATCH),
        ((2, 3), ((0,),), SIZE_MISMATCH),
        ((2, 3), ((0, 1, 2),), SIZE_MISMATCH),
        ((2, 3, 4), (0, 3, 1), WRONG_AXIS),
        ((2, 3), (-1, 0), WRONG_AXIS),
        ((2, 3), ((0, -1),), WRONG_AXIS),
        ((2, 3), ((0, 2),), WRONG_AXIS),
        ((2, 3), (0, 0), REPEATED_AXIS),
        ((2, 3, 4), ((2, 0, 2),), REPEATED_AXIS),
        ((), (0,), SIZE_MISMATCH),
    ],
    ids=str,
)
def test_transpose_errors(kind, level, shape, args, message):
    obj, numbers = numbered(kind, level, shape)
    with pytest.raises(RuntimeError) as info:
        obj.transpose(*args)
    assert str(info.value) == message
    assert numbers_of(obj).tolist() == numbers.tolist()


@pytest.mark.parametrize("args", [([1, 0],), (1.0, 0), ("1", 0), (0, None)], ids=repr)
def test_transpose_entries_must_be_integers(kind, level, args):
    obj, _ = numbered(kind, level, (2, 3))
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        obj.transpose(*args)


def test_transpose_tuple_entries_must_be_integers(kind):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        kind.array((2, 3)).transpose((1.0, 0))


def test_transpose_of_a_temporary_stays_valid(kind):
    t = kind.array([[var(kind, 0), var(kind, 1)]]).T
    u = kind.array([[var(kind, 0), var(kind, 1)]]).transpose(1, 0)
    gc.collect()
    assert numbers_of(t).tolist() == [[0], [1]]
    assert numbers_of(u).tolist() == [[0], [1]]


def test_T_chain_leaves_the_views_with_a_copy(kind):
    a, numbers = numbered(kind, 0, (2, 3))
    v1 = a.T
    v2 = v1.T
    v3 = v2.T
    back = v3.T
    assert [type(o) for o in (v1, v2, v3, back)] == [kind.views[0], kind.views[1], kind.views[2], kind.array]
    assert numbers_of(back).tolist() == numbers.tolist()
    back[0, 0] = var(kind, 50)
    assert a[0, 0].asdict() == {(0,): 1}
    v1[0, 1] = var(kind, 51)
    assert a[1, 0].asdict() == {(51,): 1}


# ---- view ----------------------------------------------------------------------


@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (2, 0), (3, 1, 2)], ids=str)
def test_whole_view(kind, level, shape):
    obj, numbers = numbered(kind, level, shape)
    if level == 3:
        with pytest.raises(RuntimeError) as info:
            obj.view()
        assert str(info.value) == TOO_DEEP
        return
    v = obj.view()
    assert type(v) is classes(kind)[level + 1] and v.isview
    assert v.shape == obj.shape and v.strides == obj.strides
    assert numbers_of(v).tolist() == numbers.tolist()
    if numbers.size:
        idx = (0,) * len(shape)
        v[idx] = var(kind, 77)
        assert obj[idx].asdict() == {(77,): 1}


def test_view_chain_and_arguments(kind):
    a = kind.array((2, 2))
    v3 = a.view().view().view()
    assert type(v3) is kind.views[2]
    with pytest.raises(RuntimeError) as info:
        v3.view()
    assert str(info.value) == TOO_DEEP
    with pytest.raises(TypeError):
        a.view(1)
    v = kind.array([var(kind, 3)]).view()
    gc.collect()
    assert numbers_of(v).tolist() == [3]


# ---- copy, flatten, ravel --------------------------------------------------------


@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (2, 0, 3), (1, 2, 1, 2)], ids=str)
def test_copy_flatten_ravel(kind, level, shape):
    obj, numbers = numbered(kind, level, shape)
    for method, expected in (("copy", numbers), ("flatten", numbers.ravel()), ("ravel", numbers.ravel())):
        result = getattr(obj, method)()
        assert type(result) is kind.array
        assert result.shape == expected.shape
        assert result.strides == row_major_strides(expected.shape)
        assert numbers_of(result).tolist() == expected.tolist()
        result.fill(var(kind, 9999))
        assert numbers_of(obj).tolist() == numbers.tolist()


def test_copy_keeps_symbols(kind):
    p = var(kind, 1)
    p.symbol = "w"
    a = kind.array([p, var(kind, 2)])
    assert [e.symbol for e in read(a.copy())] == ["w", kind.letter]


# ---- diagonal --------------------------------------------------------------------


@pytest.mark.parametrize(
    "shape,args",
    [
        ((3, 3), {}),
        ((3, 3), {"offset": 1}),
        ((3, 3), {"offset": -1}),
        ((3, 3), {"offset": 3}),
        ((3, 3), {"offset": -3}),
        ((2, 4), {"offset": 1}),
        ((4, 2), {"offset": -1}),
        ((2, 3, 4), {"offset": 0, "axis1": 1, "axis2": 2}),
        ((2, 3, 4), {"offset": 0, "axis1": 0, "axis2": 2}),
        ((2, 3, 4), {"offset": 0, "axis1": 2, "axis2": 0}),
        ((2, 3, 4), {"offset": 1, "axis1": 2, "axis2": 1}),
        ((2, 3, 3), {"axis1": 1, "axis2": 2}),
        ((0, 3), {}),
        ((3, 3, 2), {"offset": -2}),
    ],
    ids=str,
)
def test_diagonal(kind, level, shape, args):
    obj, numbers = numbered(kind, level, shape)
    expected = np.diagonal(numbers, **args)
    result = obj.diagonal(**args)
    assert type(result) is kind.array
    assert result.shape == expected.shape
    assert numbers_of(result).tolist() == expected.tolist()
    positional = obj.diagonal(args.get("offset", 0), args.get("axis1", 0), args.get("axis2", 1))
    assert numbers_of(positional).tolist() == expected.tolist()
    result.fill(var(kind, 9999))
    assert numbers_of(obj).tolist() == numbers.tolist()


@pytest.mark.parametrize(
    "shape,args",
    [((3,), {}), ((), {}), ((3, 3), {"axis1": 1, "axis2": 1}), ((3, 3), {"axis2": 2}),
     ((2, 3, 4), {"axis1": 3}), ((3, 3), {"axis1": 5, "axis2": 0})],
    ids=str,
)
def test_diagonal_axis_errors(kind, level, shape, args):
    obj, _ = numbered(kind, level, shape)
    with pytest.raises(RuntimeError) as info:
        obj.diagonal(**args)
    assert str(info.value) == DIAGONAL_AXES


@pytest.mark.parametrize("args", [{"axis1": -1}, {"axis2": -1}, {"offset": 1.0}, {"axis1": 0.0}], ids=str)
def test_diagonal_argument_types(kind, args):
    with pytest.raises(TypeError):
        kind.array((3, 3)).diagonal(**args)


def test_diagonal_far_off_the_array(kind):
    # Whatever is chosen, it is an error or a well-formed empty diagonal.
    a = kind.array((2, 3))
    for offset in (10, -10):
        try:
            d = a.diagonal(offset)
        except (RuntimeError, ValueError):
            continue
        assert d.shape == (0,) and d.size == 0


# ---- fill ------------------------------------------------------------------------


def fill_values(kind):
    p = var(kind, 6, 2)
    p.symbol = "w"
    values = [(p, p), (3, const(kind, 3)), (True, const(kind, 1)), (-(2**31), const(kind, -(2**31)))]
    if kind.integer:
        values += [(2.9, const(kind, 2)), (-0.5, kind.poly())]
    else:
        values += [(0.5, const(kind, 0.5)), (1e-12, kind.poly()), (2**40, const(kind, 2.0**40))]
    return values


@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (0, 2)], ids=str)
def test_fill(kind, level, shape):
    for value, expected in fill_values(kind):
        obj, numbers = numbered(kind, level, shape)
        parent = obj
        assert obj.fill(value) is None
        for e in read(obj).flat:
            assert e.asdict() == expected.asdict()
            assert e.symbol == (value.symbol if isinstance(value, kind.poly) else kind.letter)
        assert parent.shape == shape


def test_fill_of_a_view_writes_only_its_elements(kind, level):
    if level == 0:
        return
    big = np.arange(12).reshape(3, 4)
    a = build(kind, 0, grid(kind, big))
    v = a[1:, ::2]
    for _ in range(level - 1):
        v = v.view()
    v.fill(var(kind, 50))
    expected = big.copy()
    expected[1:, ::2] = 50
    assert numbers_of(a).tolist() == expected.tolist()


def test_fill_refuses_other_values(kind):
    a = kind.array((2,))
    for value in (None, "1", [1], 1 + 1j):
        with pytest.raises(TypeError):
            a.fill(value)


# ---- roll ------------------------------------------------------------------------


@pytest.mark.parametrize("shift", [0, 1, -1, 2, 5, -7, 12, 2**31 - 1, -(2**31)])
@pytest.mark.parametrize("shape", [(4,), (2, 2), (2, 3), (3, 1, 2), ()], ids=str)
def test_roll_flat(kind, level, shape, shift):
    obj, numbers = numbered(kind, level, shape)
    result = obj.roll(shift)
    assert type(result) is kind.array
    assert numbers_of(result).tolist() == np.roll(numbers, shift).tolist()
    assert numbers_of(obj).tolist() == numbers.tolist()
    assert numbers_of(obj.roll(shift=shift)).tolist() == np.roll(numbers, shift).tolist()


@pytest.mark.parametrize("shift", [0, 1, -1, 3, -4, 2**31 - 1])
@pytest.mark.parametrize("shape,axis", [((2, 2), 0), ((2, 2), 1), ((2, 2), -1), ((2, 3, 4), 1),
                                        ((2, 3, 4), -3), ((5,), 0)], ids=str)
def test_roll_along_an_axis(kind, level, shape, axis, shift):
    obj, numbers = numbered(kind, level, shape)
    result = obj.roll(shift, axis)
    assert type(result) is kind.array
    assert numbers_of(result).tolist() == np.roll(numbers, shift, axis).tolist()
    assert numbers_of(obj.roll(shift, axis=axis)).tolist() == np.roll(numbers, shift, axis).tolist()


@pytest.mark.parametrize("shape,axis", [((2, 2), 2), ((2, 2), -3), ((), 0), ((3,), 1)], ids=str)
def test_roll_axis_out_of_range(kind, level, shape, axis):
    obj, _ = numbered(kind, level, shape)
    with pytest.raises(RuntimeError) as info:
        obj.roll(1, axis)
    assert str(info.value) == ROLL_AXIS


@pytest.mark.parametrize("shape", [(0,), (2, 0), (0, 3)], ids=str)
def test_roll_without_elements(kind, shape):
    a = kind.array(shape)
    for result in (a.roll(5), a.roll(-1), a.roll(3, 0), a.roll(1, -1)):
        assert type(result) is kind.array
        assert result.shape == shape and result.size == 0


def test_roll_refuses_non_integers(kind):
    a = kind.array((3,))
    for args in ((1.0,), (1, 0.0), (2**31,)):
        with pytest.raises(TypeError):
            a.roll(*args)


# ---- reshape ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "args,shape",
    [
        (([3, 2],), (3, 2)),
        (((3, 2),), (3, 2)),
        ((3, 2), (3, 2)),
        ((-1,), (6,)),
        (([-1, 2],), (3, 2)),
        ((1, -1, 1), (1, 6, 1)),
        (([6],), (6,)),
        ((np.array([2, 3]),), (2, 3)),
    ],
    ids=repr,
)
def test_reshape(kind, level, args, shape):
    obj, numbers = numbered(kind, level, (2, 3))
    result = obj.reshape(*args)
    assert type(result) is kind.array
    assert result.shape == shape
    assert result.strides == row_major_strides(shape)
    assert numbers_of(result).tolist() == numbers.reshape(shape).tolist()
    assert obj.shape == (2, 3)
    result.fill(var(kind, 9999))
    assert numbers_of(obj).tolist() == numbers.tolist()


def test_reshape_follows_the_logical_order_of_a_view(kind):
    a, numbers = numbered(kind, 0, (3, 4))
    v = a.T[::2]
    assert numbers_of(v.reshape(-1)).tolist() == numbers.T[::2].ravel().tolist()
    assert numbers_of(v.reshape(3, 2)).tolist() == numbers.T[::2].reshape(3, 2).tolist()


@pytest.mark.parametrize(
    "args,message",
    [
        ((4,), SHAPE_MISMATCH),
        (([4],), SHAPE_MISMATCH),
        ((-1, 4), SHAPE_MISMATCH),
        ((3,), WRONG_COUNT),
        ((0,), WRONG_COUNT),
        ((6, 0), WRONG_COUNT),
        ((-1, -1), ONE_NEGATIVE),
        (([-2, -3],), ONE_NEGATIVE),
        ((-3, 2), ONE_NEGATIVE),
        ((-1, 0), INFER_BESIDE_ZERO),
    ],
    ids=repr,
)
def test_reshape_errors(kind, level, args, message):
    obj, numbers = numbered(kind, level, (2, 3))
    with pytest.raises(RuntimeError) as info:
        obj.reshape(*args)
    assert str(info.value) == message
    assert obj.shape == (2, 3)
    assert numbers_of(obj).tolist() == numbers.tolist()


def test_reshape_of_empty_arrays(kind):
    a = kind.array((0, 3))
    assert a.reshape(3, 0, 5).shape == (3, 0, 5)
    assert a.reshape([0]).shape == (0,)
    with pytest.raises(RuntimeError) as info:
        a.reshape(-1, 0)
    assert str(info.value) == INFER_BESIDE_ZERO


@pytest.mark.parametrize("args", [(2.0,), ([2.0, 3],), (2, 3.0), ("6",)], ids=repr)
def test_reshape_refuses_non_integers(kind, args):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        kind.array((2, 3)).reshape(*args)


@settings(max_examples=60, deadline=None)
@given(
    k=st.sampled_from(KINDS),
    shape=st.lists(st.integers(1, 3), min_size=0, max_size=3).map(tuple),
    split=st.lists(st.integers(1, 3), min_size=0, max_size=3),
)
def test_reshape_and_roll_agree_with_numpy(k, shape, split):
    obj, numbers = numbered(k, 1 if shape else 0, shape)
    target = list(split) + [-1]
    size = numbers.size
    if size % max(1, int(np.prod(split))) == 0:
        assert numbers_of(obj.reshape(target)).tolist() == numbers.reshape(target).tolist()
    else:
        with pytest.raises(RuntimeError) as info:
            obj.reshape(target)
        assert str(info.value) == SHAPE_MISMATCH
    for shift in (-size - 1, -1, 1, size + 2):
        assert numbers_of(obj.roll(shift)).tolist() == np.roll(numbers, shift).tolist()
