"""Handing arrays and views of every kind to plain Python: tolist, numpy,
__len__, iteration, the text form (repr and str), and decode with the array
forms of decode_solution."""

import gc

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import morvane
from test_array_family import (
    KINDS,
    REAL_KINDS,
    assert_holds,
    build,
    classes,
    const,
    grid,
    kind,  # noqa: F401  (fixture)
    kinds_param,
    level,  # noqa: F401  (fixture)
    numbered,
    numbers_of,
    read,
    same,
    var,
)
from test_array_operators import rich


def nested(objs):
    """The expected tolist() of an object array: nested lists of dicts."""
    if objs.ndim == 0 or objs.size == 0:
        return []
    return np.frompyfunc(lambda p: p.asdict(), 1, 1)(objs).tolist()


def as_dicts(value):
    if isinstance(value, list):
        return [as_dicts(v) for v in value]
    return value.asdict()


# ---- tolist, numpy, len ------------------------------------------------------------


@pytest.mark.parametrize("shape", [(), (1,), (3,), (2, 3), (2, 0), (0, 3), (2, 1, 2)], ids=str)
def test_tolist(kind, level, shape):
    objs = rich(kind, np.arange(int(np.prod(shape))).reshape(shape))
    obj = build(kind, level, objs)
    result = obj.tolist()
    assert type(result) is list
    assert as_dicts(result) == nested(objs)
    flat = []

    def walk(v):
        for item in v:
            walk(item) if isinstance(item, list) else flat.append(item)

    walk(result)
    assert all(type(p) is kind.poly for p in flat)
    for p in flat:
        p += var(kind, 999)  # copies: the object is unchanged
    assert_holds(kind, obj, objs)


@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (2, 0), (1, 1, 1)], ids=str)
def test_numpy_export(kind, level, shape):
    values = (np.arange(int(np.prod(shape))).reshape(shape) * 3 - 4)
    objs = np.empty(shape, dtype=object)
    for idx in np.ndindex(shape):
        v = int(values[idx])
        objs[idx] = const(kind, v) if v else kind.poly()
    obj = build(kind, level, objs)
    result = obj.numpy()
    assert type(result) is np.ndarray
    assert result.dtype == kind.dtype
    assert result.shape == shape
    assert result.flags.c_contiguous and result.flags.writeable
    assert result.tolist() == values.tolist()
    if values.size:
        assert type(result.base).__name__ == "PyCapsule"
        result[(0,) * len(shape)] = 100
        assert_holds(kind, obj, objs)


@kinds_param(REAL_KINDS)
def test_numpy_export_of_reals(kind):
    a = kind.array([const(kind, 3), kind.poly(), const(kind, -1.5)])
    assert a.numpy().tolist() == [3.0, 0.0, -1.5]


def test_numpy_export_needs_constants(kind, level):
    for objs in ([const(kind, 1), var(kind, 0)], [var(kind, 0) + 1], [kind.poly(), const(kind, 2) + var(kind, 3)]):
        obj = build(kind, level, np.array(objs, dtype=object))
        with pytest.raises(RuntimeError):
            obj.numpy()


def test_numpy_export_outlives_the_array(kind):
    a = kind.array([const(kind, 2), const(kind, 5)])
    result = a.numpy()
    del a
    gc.collect()
    assert result.tolist() == [2, 5]


@pytest.mark.parametrize("shape,length", [((), 0), ((0, 5), 0), ((4, 2), 4), ((3,), 3), ((1, 7), 1)], ids=str)
def test_len(kind, level, shape, length):
    obj, _ = numbered(kind, level, shape)
    assert len(obj) == length


# ---- iteration ---------------------------------------------------------------------


@pytest.mark.parametrize("shape", [(), (3,), (0,)], ids=str)
def test_iteration_yields_elements_in_place(kind, level, shape):
    obj, numbers = numbered(kind, level, shape)
    items = list(obj)
    assert len(items) == numbers.size
    assert all(type(p) is kind.poly for p in items)
    assert [p.asdict() for p in items] == [{(int(n),): 1} for n in numbers.flat]
    for p in items:
        p += var(kind, 500)  # refers to the element itself
    for idx in np.ndindex(shape):
        assert obj[idx].asdict() == {(int(numbers[idx]),): 1, (500,): 1}


@pytest.mark.parametrize("shape", [(2, 3), (0, 4), (2, 2, 2)], ids=str)
@pytest.mark.parametrize("level", [0, 1, 2], ids=["array", "view1", "view2"])
def test_iteration_yields_views_of_the_first_axis(kind, level, shape):
    obj, numbers = numbered(kind, level, shape)
    items = list(obj)
    assert len(items) == shape[0]
    for i, row in enumerate(items):
        assert type(row) is classes(kind)[level + 1]
        assert row.shape == shape[1:]
        assert numbers_of(row).tolist() == numbers[i].tolist()
    if items:
        items[1][(0,) * (len(shape) - 1)] = var(kind, 600)
        assert obj[(1,) + (0,) * (len(shape) - 1)].asdict() == {(600,): 1}


def test_iterator_protocol(kind):
    a = kind.array([var(kind, 0), var(kind, 1)])
    it = iter(a)
    assert iter(it) is it
    assert next(it).asdict() == {(0,): 1}
    assert next(it).asdict() == {(1,): 1}
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(it)


def test_iterated_items_outlive_the_array(kind):
    def make():
        return kind.array([[var(kind, 0), var(kind, 1)], [var(kind, 2), var(kind, 3)]])

    rows = list(iter(make()))
    it = iter(kind.array([var(kind, 7), var(kind, 8)]))
    gc.collect()
    assert [numbers_of(r).tolist() for r in rows] == [[0, 1], [2, 3]]
    elements = list(it)
    gc.collect()
    assert [p.asdict() for p in elements] == [{(7,): 1}, {(8,): 1}]
    flat = kind.array([var(kind, 4)])
    (p,) = list(flat)
    del flat
    gc.collect()
    p += 1
    assert p.asdict() == {(4,): 1, (): 1}


# ---- text ----------------------------------------------------------------------------


def layout(texts):
    """The text of an array whose element texts are given as an object array
    of str, by the printer's rules: brackets per axis, right-aligned fields,
    summary of long axes beyond 1000 elements, wrapping of one-axis rows."""
    if texts.size == 0:
        return "[]"
    if texts.ndim == 0:
        return texts[()]
    summarise = texts.size > 1000

    def shown(n):
        if summarise and n > 6:
            return [0, 1, 2, None, n - 3, n - 2, n - 1]
        return list(range(n))

    def visible(sub):
        if not isinstance(sub, np.ndarray):
            return [sub]
        return [t for i in shown(sub.shape[0]) if i is not None for t in visible(sub[i])]

    width = max(len(t) for t in visible(texts))
    if width > 20:
        width = 0
    per_line = 75 // (width + 2)

    def write(sub, depth):
        entries = shown(sub.shape[0])
        last = len(entries) - 1
        out = "["
        if sub.ndim == 1:
            count = 0
            for k, i in enumerate(entries):
                if i is None:
                    out += "..., "
                    continue
                if count == per_line:
                    out += "\n" + " " * depth
                    count = 0
                out += sub[i].rjust(width)
                if k != last:
                    out += ", "
                    count += 1
            return out + "]"
        for k, i in enumerate(entries):
            if i is None:
                out += "..., \n" + " " * depth
                continue
            out += write(sub[i], depth + 1)
            if k != last:
                out += ",\n" + " " * depth
        return out + "]"

    return write(texts, 1)


def texts_of(objs):
    return np.frompyfunc(str, 1, 1)(objs) if objs.ndim else np.array(str(objs[()]), dtype=object)


@pytest.mark.parametrize(
    "make,text",
    [
        (lambda k: grid(k, np.arange(3)), "[{0}_0, {0}_1, {0}_2]"),
        (lambda k: grid(k, np.arange(4).reshape(2, 2)), "[[{0}_0, {0}_1],\n [{0}_2, {0}_3]]"),
        (lambda k: np.array([var(k, 0), var(k, 1, 2)], dtype=object), "[  {0}_0, 2 {0}_1]"),
        (lambda k: np.array([const(k, 1), const(k, 2), const(k, 3), k.poly()], dtype=object).reshape(2, 1, 2)[:, :, ::-1],
         "[[[2, 1]],\n [[0, 3]]]"),
        (lambda k: np.empty((2, 0), dtype=object), "[]"),
        (lambda k: np.empty((0,), dtype=object), "[]"),
        (lambda k: np.array(var(k, 0, 2), dtype=object), "2 {0}_0"),
        (lambda k: np.array([const(k, -1), var(k, 0) * -1 + 1], dtype=object), "[       -1, - {0}_0 + 1]"),
    ],
    ids=["row", "square", "aligned", "three-axes", "empty-2d", "empty", "no-axes", "signs"],
)
def test_text_examples(kind, level, make, text):
    objs = make(kind)
    if objs.ndim == 0:
        box = np.empty((), dtype=object)
        box[()] = objs.item()
        objs = box
    obj = build(kind, level, objs)
    expected = text.format(kind.letter)
    assert repr(obj) == expected
    assert str(obj) == expected


def test_text_summary_of_long_arrays(kind):
    a = kind.array(np.arange(1001))
    assert str(a) == "[   0,    1,    2, ...,  998,  999, 1000]"
    b = kind.array(np.arange(1000))
    assert "..." not in str(b)
    assert str(b) == layout(texts_of(read(b)))
    c = kind.array(np.arange(2002).reshape(1001, 2))
    assert str(c) == ("[[   0,    1],\n [   2,    3],\n [   4,    5],\n ..., \n"
                      " [1996, 1997],\n [1998, 1999],\n [2000, 2001]]")
    assert "..." not in str(kind.array(np.arange(7)))


@pytest.mark.parametrize(
    "values,per_line",
    [(np.arange(10) % 10, 25), (np.arange(100, 140), 15)],
    ids=["width-1", "width-3"],
)
def test_text_wraps_rows(kind, values, per_line):
    a = kind.array(np.resize(values, per_line + 5))  # every text of one width
    lines = str(a).split("\n")
    assert len(lines) == 2
    assert lines[0].count(",") == per_line
    assert lines[0].endswith(", ") and lines[1].startswith(" ")
    assert str(a) == layout(texts_of(read(a)))


def test_text_without_alignment_for_long_elements(kind):
    long = var(kind, 0) + var(kind, 1) + var(kind, 2) + var(kind, 3) + var(kind, 4)
    assert len(str(long)) > 20
    a = kind.array([long] * 40)
    lines = str(a).split("\n")
    assert len(lines) == 2 and lines[0].count(",") == 37
    assert str(a) == layout(texts_of(read(a)))


@st.composite
def text_arrays(draw):
    shape = tuple(draw(st.lists(st.integers(0, 4), max_size=3)))
    k = draw(st.sampled_from(KINDS))
    objs = np.empty(shape, dtype=object)
    for idx in np.ndindex(shape):
        choice = draw(st.integers(0, 3))
        n = draw(st.integers(0, 120))
        objs[idx] = [k.poly(), const(k, n), var(k, n), var(k, n) * 3 + const(k, -n)][choice]
    return k, objs


@settings(max_examples=100, deadline=None)
@given(data=text_arrays(), lvl=st.sampled_from([0, 1, 2, 3]))
def test_generated_texts_follow_the_layout(data, lvl):
    k, objs = data
    obj = build(k, lvl, objs)
    assert str(obj) == repr(obj) == layout(texts_of(objs))


def test_text_of_summarised_three_axes(kind):
    a = kind.array(np.arange(7 * 2 * 80).reshape(7, 2, 80) % 10)
    assert str(a) == layout(texts_of(read(a)))


# ---- decode and decode_solution ---------------------------------------------------------


def evaluate(p, value):
    total = 0
    for key, c in p.asdict().items():
        factor = 1
        for i in key:
            factor *= value(i)
        total += c * factor
    return total


def element_polys(kind):
    return np.array(
        [[var(kind, 0, 2) * var(kind, 1), var(kind, 0) + var(kind, 1) + var(kind, 2) + 5],
         [kind.poly(), var(kind, 5, 3) - const(kind, 1)]],
        dtype=object,
    )


SOLUTIONS = [({}, 1), ({}, 0), ({0: 1, 1: 0}, 1), ({0: 3}, 1), ({0: -1, 2: 1, 5: -1}, 7), ([1, 0], 1),
             ([1, -1, 1], 0), ((1, 1), 2), (np.array([0, 1, 1]), 1)]


@pytest.mark.parametrize("solution,default", SOLUTIONS, ids=str)
def test_decode_full_evaluation(kind, level, solution, default):
    objs = element_polys(kind)
    obj = build(kind, level, objs)
    if isinstance(solution, dict):
        value = lambda i: solution.get(i, default)  # noqa: E731
    else:
        value = lambda i: int(solution[i]) if i < len(solution) else default  # noqa: E731
    expected = [[evaluate(p, value) for p in row] for row in objs]
    calls = [obj.decode(solution, default), morvane.decode_solution(obj, solution, default),
             morvane.decode_solution(array=obj, solution=solution, default=default)]
    if default == 1:
        calls += [obj.decode(solution), morvane.decode_solution(obj, solution)]
    for result in calls:
        assert type(result) is np.ndarray
        assert result.shape == (2, 2)
        assert result.tolist() == expected
        if not kind.integer:
            assert result.dtype == np.float64
    result[0, 0] = 1234  # writable, and independent of the array
    assert_holds(kind, obj, objs)


def test_decode_shapes(kind, level):
    for shape in [(), (0,), (2, 0, 1)]:
        objs = np.empty(shape, dtype=object)
        for idx in np.ndindex(shape):
            objs[idx] = var(kind, 0, 4)
        obj = build(kind, level, objs)
        result = obj.decode({0: 1})
        assert result.shape == shape
        assert result.tolist() == np.full(shape, 4).tolist()


def test_decode_result_outlives_the_array(kind):
    a = kind.array([var(kind, 0, 2)])
    result = a.decode({0: 1})
    del a
    gc.collect()
    assert result.tolist() == [2]


@pytest.mark.parametrize(
    "solution,expected",
    [
        ({0: 0}, [[{}, {(1,): 1, (2,): 1, (): 5}], [{}, {(5,): 3, (): -1}]]),
        ({0: 2}, [[{(1,): 4}, {(1,): 1, (2,): 1, (): 7}], [{}, {(5,): 3, (): -1}]]),
        ({0: 1, 1: 1, 2: -6}, [[{(): 2}, {(): 1}], [{}, {(5,): 3, (): -1}]]),
        ({5: 1, 9: 0}, [[{(0, 1): 2}, {(0,): 1, (1,): 1, (2,): 1, (): 5}], [{}, {(): 2}]]),
    ],
    ids=str,
)
def test_decode_partial_substitution(kind, level, solution, expected):
    objs = element_polys(kind)
    obj = build(kind, level, objs)
    for result in (obj.decode(solution, None), morvane.decode_solution(obj, solution, None),
                   morvane.decode_solution(array=obj, solution=solution, default=None)):
        assert type(result) is kind.array
        assert [[p.asdict() for p in row] for row in read(result)] == expected
        assert all(p.symbol == kind.letter for p in read(result).flat)
    assert_holds(kind, obj, objs)


@pytest.mark.parametrize(
    "args",
    [([1, 0], None), ({0: 1.0},), ({1.0: 1},), ({-1: 1},), ({2**32: 1},), ({0: 2**31},), ("10",),
     (None,), ({0: 1}, 1.5), ({0: 1}, "1")],
    ids=repr,
)
def test_decode_refuses(kind, level, args):
    obj, _ = numbered(kind, level, (2,))
    with pytest.raises(TypeError):
        obj.decode(*args)
    with pytest.raises(TypeError):
        morvane.decode_solution(obj, *args)


def test_decode_keeps_real_coefficients(kind):
    if kind.integer:
        return
    a = kind.array([var(kind, 0, 0.5) + const(kind, 0.25)])
    assert a.decode({0: 1}).tolist() == [0.75]
    assert same(kind, a.decode({0: 3}, None)[0], const(kind, 1.75))
