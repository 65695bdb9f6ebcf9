"""Reductions of arrays and views of every kind: the sum method over all
elements or along axes, the module folds sum_poly, pair_sum, product, union,
intersection and symmetric_difference over a whole array, and einsum (also
reached as sum_poly with a subscripts string)."""

import itertools
import math

import numpy as np
import pytest

import morvane
from test_array_family import (
    BINARY_KINDS,
    CAST_ERROR,
    INT_KINDS,
    ISING_KINDS,
    KINDS,
    assert_holds,
    build,
    const,
    kind,  # noqa: F401  (fixture)
    kinds_param,
    level,  # noqa: F401  (fixture)
    same,
    var,
)
from test_array_operators import rich

U64 = 2**64


def axis_error(n):
    return f"Axis {n} out of bounds for reduction."


def reduce_sum(kind, objs, axes):
    """Sum of the object array over the given (normalised) axes, each result
    element starting from the zero polynomial."""
    keep = [d for d in range(objs.ndim) if d not in axes]
    moved = np.transpose(objs, keep + list(axes))
    out_shape = tuple(objs.shape[d] for d in keep)
    out = np.empty(out_shape, dtype=object)
    for idx in np.ndindex(out_shape):
        acc = kind.poly()
        for e in np.asarray(moved[idx]).flat:
            acc = acc + e
        out[idx] = acc
    return out


def polys(kind, shape, seed=0):
    return rich(kind, np.arange(math.prod(shape)).reshape(shape), shift=seed)


# ---- sum -------------------------------------------------------------------------


@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (0,), (2, 0, 3), (2, 1, 2)], ids=str)
def test_sum_of_all_elements(kind, level, shape):
    objs = polys(kind, shape)
    obj = build(kind, level, objs)
    total = obj.sum()
    assert type(total) is kind.poly
    assert same(kind, total, reduce_sum(kind, objs, tuple(range(len(shape))))[()])
    assert total.symbol == kind.letter
    assert_holds(kind, obj, objs)


def test_sum_drops_cancelled_terms(kind):
    a = kind.array([var(kind, 0, 2) + 1, var(kind, 0, -2) - 1, var(kind, 1)])
    assert a.sum().asdict() == {(1,): 1}
    assert a.sum(0).asdict() == {(1,): 1}
    if not kind.integer:
        b = kind.array([var(kind, 0, 1.0), var(kind, 0, -1.0 + 5e-11)])
        assert b.sum().asdict() == {}


AXIS_CASES = [
    ((3,), 0, (0,)),
    ((3,), -1, (0,)),
    ((2, 3), 0, (0,)),
    ((2, 3), 1, (1,)),
    ((2, 3), -1, (1,)),
    ((2, 3), -2, (0,)),
    ((2, 3, 4), 1, (1,)),
    ((2, 3), (0, 1), (0, 1)),
    ((2, 3), (0, -1), (0, 1)),
    ((2, 3, 4), (0, 2), (0, 2)),
    ((2, 3, 4), (-3, -1), (0, 2)),
    ((2, 3), (), ()),
    ((3,), (), ()),
    ((), (), ()),
    ((2, 0), 1, (1,)),
    ((2, 0), 0, (0,)),
    ((0, 3), (0,), (0,)),
]


@pytest.mark.parametrize("shape,axis,axes", AXIS_CASES, ids=str)
def test_sum_along_axes(kind, level, shape, axis, axes):
    objs = polys(kind, shape)
    obj = build(kind, level, objs)
    expected = reduce_sum(kind, objs, axes)
    for result in (obj.sum(axis), obj.sum(axis=axis)):
        if expected.ndim == 0:
            assert type(result) is kind.poly
            assert same(kind, result, expected[()])
        else:
            assert type(result) is kind.array
            assert_holds(kind, result, expected)
            result.fill(var(kind, 999))  # a new array
    assert_holds(kind, obj, objs)


@pytest.mark.parametrize(
    "shape,axis,message",
    [
        ((2, 3), 2, axis_error(2)),
        ((2, 3), -3, axis_error(U64 - 1)),
        ((2, 3), -5, axis_error(U64 - 3)),
        ((), 0, axis_error(0)),
        ((), -1, axis_error(U64 - 1)),
        ((2, 3), (1, 0), "Reducing axes should be sorted."),
        ((2, 3), (-1, 0), "Reducing axes should be sorted."),
        ((2, 3), (5, 0), "Reducing axes should be sorted."),
        ((2, 3), (1, 1), "Reducing axes should not contain duplicates."),
        ((2, 3), (1, -1), "Reducing axes should not contain duplicates."),
        ((2, 3), (0, 5), axis_error(5)),
        ((2, 3), (0, 1, 2), axis_error(2)),
        ((), (0,), axis_error(0)),
    ],
    ids=str,
)
def test_sum_axis_errors(kind, level, shape, axis, message):
    objs = polys(kind, shape)
    obj = build(kind, level, objs)
    with pytest.raises(RuntimeError) as info:
        obj.sum(axis=axis)
    assert str(info.value) == message
    assert_holds(kind, obj, objs)


def test_sum_argument_types(kind):
    a = build(kind, 0, polys(kind, (2, 3)))
    for axis in ([0], None, 0.0, 2**31):
        with pytest.raises(TypeError):
            a.sum(axis=axis)
    for axis in ((0.0,), ("0",), (None,)):
        with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
            a.sum(axis=axis)


# ---- module folds over whole arrays --------------------------------------------------


def fold(kind, name, elements):
    one = const(kind, 1)
    acc = one if name in ("product", "intersection") else kind.poly()
    if name == "pair_sum":
        for i, j in itertools.combinations(range(len(elements)), 2):
            acc = acc + elements[i] * elements[j]
        return acc
    for e in elements:
        if name == "sum_poly":
            acc = acc + e
        elif name in ("product", "intersection"):
            acc = acc * e
        elif name == "union":
            acc = acc + (one - acc) * e
        else:
            acc = acc + (one - acc * const(kind, 2)) * e
    return acc


FOLDS = ["sum_poly", "pair_sum", "product", "union", "intersection", "symmetric_difference"]


def folds_of(kind):
    return FOLDS if kind.binary else FOLDS[:3]


@pytest.mark.parametrize("shape", [(1,), (3,), (2, 3), (2, 0), (3, 1, 2)], ids=str)
def test_folds_over_arrays_and_views(kind, level, shape):
    objs = polys(kind, shape)
    if objs.size:
        objs.flat[0].symbol = "w"
    obj = build(kind, level, objs)
    for name in folds_of(kind):
        result = getattr(morvane, name)(obj)
        assert type(result) is kind.poly, name
        assert same(kind, result, fold(kind, name, list(objs.flat))), name
        assert result.symbol == kind.letter
    assert_holds(kind, obj, objs)


@pytest.mark.parametrize("shape", [(), (0,)], ids=str)
def test_folds_over_arrays_without_length(kind, level, shape):
    # An array or view of length 0 is never read as an empty list by another
    # kind's list form: the fold keeps the kind of the array.
    objs = polys(kind, shape)
    obj = build(kind, level, objs)
    for name in folds_of(kind):
        result = getattr(morvane, name)(obj)
        assert type(result) is kind.poly, name
        assert same(kind, result, fold(kind, name, list(objs.flat))), name


@kinds_param(BINARY_KINDS)
def test_set_folds_of_variables(kind):
    x0, x1, x2 = (var(kind, i) for i in range(3))
    a = kind.array([x0, x1])
    assert morvane.union(a).asdict() == {(0,): 1, (1,): 1, (0, 1): -1}
    assert morvane.intersection(a).asdict() == {(0, 1): 1}
    assert morvane.symmetric_difference(a).asdict() == {(0,): 1, (1,): 1, (0, 1): -2}
    twice = kind.array([x0, x0])
    assert morvane.union(twice).asdict() == {(0,): 1}
    assert morvane.intersection(twice).asdict() == {(0,): 1}
    assert morvane.symmetric_difference(twice).asdict() == {}
    assert morvane.pair_sum(twice).asdict() == {(0,): 1}
    assert morvane.sum_poly(twice).asdict() == {(0,): 2}
    assert morvane.pair_sum(kind.array([x0, x1, x2])).asdict() == {(0, 1): 1, (0, 2): 1, (1, 2): 1}


def test_empty_folds(kind):
    empty = kind.array((0, 4))
    assert morvane.sum_poly(empty).asdict() == {}
    assert morvane.pair_sum(empty).asdict() == {}
    assert morvane.product(empty).asdict() == {(): 1}
    if kind.binary:
        assert morvane.intersection(empty).asdict() == {(): 1}
        assert morvane.union(empty).asdict() == {}
        assert morvane.symmetric_difference(empty).asdict() == {}
    x = var(kind, 0)
    assert morvane.sum_poly(kind.array([x, x * -1])).asdict() == {}


@kinds_param(ISING_KINDS)
def test_ising_arrays_have_no_set_folds(kind, level):
    obj = build(kind, level, polys(kind, (2,)))
    for name in ("union", "intersection", "symmetric_difference"):
        with pytest.raises(TypeError):
            getattr(morvane, name)(obj)


def test_fold_of_another_argument_matches_no_array_form(kind):
    with pytest.raises(TypeError):
        morvane.pair_sum(kind.array((2,)), kind.array((2,)))


# ---- einsum -----------------------------------------------------------------------


def einsum_oracle(kind, subscripts, *objs):
    inputs, _, output = subscripts.partition("->")
    groups = inputs.split(",")
    dims = {}
    for group, o in zip(groups, objs):
        for c, n in zip(group, o.shape):
            dims[c] = n
    summed = [c for c in dict.fromkeys(inputs.replace(",", "")) if c not in output]
    out = np.empty(tuple(dims.get(c, 0) for c in output), dtype=object)
    for oidx in np.ndindex(out.shape):
        env = dict(zip(output, oidx))
        acc = kind.poly()
        for sidx in itertools.product(*(range(dims[c]) for c in summed)):
            env.update(zip(summed, sidx))
            product = const(kind, 1)
            for group, o in zip(groups, objs):
                product = product * o[tuple(env[c] for c in group)]
            acc = acc + product
        out[oidx] = acc
    return out


EINSUM_CASES = [
    ("ij,ij", [(2, 3), (2, 3)]),
    ("ij,ij->", [(2, 3), (2, 3)]),
    ("i", [(4,)]),
    ("i->i", [(4,)]),
    ("ij->ji", [(2, 3)]),
    ("ii->i", [(3, 3)]),
    ("ii", [(3, 3)]),
    ("ij,jk->ik", [(2, 3), (3, 4)]),
    ("ij->i", [(2, 3)]),
    ("ij->j", [(2, 3)]),
    ("i,j->ij", [(2,), (3,)]),
    ("i,i,i->i", [(3,), (3,), (3,)]),
    ("abc->cab", [(2, 1, 3)]),
    ("iI->Ii", [(2, 3)]),
    ("i->ij", [(3,)]),
    ("ijk,kj->i", [(2, 3, 2), (2, 3)]),
]


@pytest.mark.parametrize("subscripts,shapes", EINSUM_CASES, ids=lambda v: str(v))
@pytest.mark.parametrize("entry", ["einsum", "sum_poly"])
def test_einsum(kind, subscripts, shapes, entry):
    objs = [polys(kind, s, seed=10 * i) for i, s in enumerate(shapes)]
    operands = [build(kind, 0, o) for o in objs]
    expected = einsum_oracle(kind, subscripts, *objs)
    result = getattr(morvane, entry)(subscripts, *operands)
    if expected.ndim == 0:
        assert type(result) is kind.poly
        assert same(kind, result, expected[()])
    else:
        assert type(result) is kind.array
        assert_holds(kind, result, expected)
    for operand, o in zip(operands, objs):
        assert_holds(kind, operand, o)


def test_einsum_operand_forms(kind, level):
    objs = [polys(kind, (2, 3)), polys(kind, (3, 2), seed=20)]
    expected = einsum_oracle(kind, "ij,jk->ik", *objs)
    first = build(kind, level, objs[0])
    for second in (build(kind, 0, objs[1]), build(kind, 3, objs[1]), objs[1].tolist(), objs[1]):
        assert_holds(kind, morvane.einsum("ij,jk->ik", first, second), expected)
        assert_holds(kind, morvane.einsum("ij,jk->ik", build(kind, 0, objs[0]), second), expected)


def test_einsum_with_numbers(kind):
    a = build(kind, 0, polys(kind, (2,)))
    got = morvane.einsum("i,i->", a, [2, 3])
    assert same(kind, got, a[0] * const(kind, 2) + a[1] * const(kind, 3))
    got = morvane.einsum("i,i->i", np.array([1.0, -1.0]), a)
    assert_holds(kind, got, np.array([a[0], a[1] * -1], dtype=object))


@pytest.mark.parametrize(
    "subscripts,shapes,message",
    [
        ("ij->ii", [(2, 3)], "einstein sum subscripts string includes output subscript 'i' multiple times"),
        ("ij->iij", [(2, 3)], "einstein sum subscripts string includes output subscript 'i' multiple times"),
        ("ij->jij", [(2, 3)], "einstein sum subscripts string includes output subscript 'j' multiple times"),
        ("ab,->bbaa", [(2, 3), ()], "einstein sum subscripts string includes output subscript 'a' multiple times"),
        ("ii", [(2, 3)], "operands could not be broadcast together with remapped shapes"),
        ("i,i", [(3,), (1,)], "operands could not be broadcast together with remapped shapes"),
        ("i", [(0,)], "operands could not be broadcast together with remapped shapes"),
        ("ij,jk", [(2, 0), (0, 2)], "operands could not be broadcast together with remapped shapes"),
        ("ij,.jk->ik", [(3, 3), (3, 3)], "dimension of array does not match the number of indices in equation"),
        ("ij, jk->ik", [(3, 3), (3, 3)], "dimension of array does not match the number of indices in equation"),
        ("i", [(2, 2)], "dimension of array does not match the number of indices in equation"),
        ("ijk", [(2, 2)], "dimension of array does not match the number of indices in equation"),
        ("->", [(2,)], "dimension of array does not match the number of indices in equation"),
        ("", [(2,)], "dimension of array does not match the number of indices in equation"),
        ("i,j", [(2,), (2,), (2,)], "more operands provided to einstein sum function than specified in the subscripts string"),
        ("i,j,k", [(2,), (2,)], "fewer operands provided to einstein sum function than specified in the subscripts string"),
        ("ij,jk", [(2, 2)], "fewer operands provided to einstein sum function than specified in the subscripts string"),
        ("i,", [(2,)], "fewer operands provided to einstein sum function than specified in the subscripts string"),
    ],
    ids=lambda v: str(v),
)
def test_einsum_errors(kind, subscripts, shapes, message):
    operands = [build(kind, 0, polys(kind, s)) for s in shapes]
    for entry in (morvane.einsum, morvane.sum_poly):
        with pytest.raises(ValueError) as info:
            entry(subscripts, *operands)
        assert str(info.value) == message


def test_einsum_needs_a_polynomial_array(kind):
    with pytest.raises(RuntimeError) as info:
        morvane.einsum("i->i", np.array([1.0, 2.0]))
    assert str(info.value) == "operand is not polynomial array. Maybe numpy einsum should be called."
    with pytest.raises(RuntimeError):
        morvane.einsum("i->", [var(kind, 0)])
    with pytest.raises(ValueError) as info:
        morvane.einsum("i,->i", kind.array([var(kind, 0)]), 5)
    assert str(info.value) == "operand is not iterable object"


@pytest.mark.parametrize(
    "kinds,chosen",
    [
        (("BinaryIntPoly", "IsingPoly"), "IsingPoly"),
        (("IsingIntPoly", "BinaryPoly"), "BinaryPoly"),
        (("IsingIntPoly", "BinaryIntPoly"), "BinaryIntPoly"),
        (("IsingPoly", "BinaryPoly"), "BinaryPoly"),
    ],
    ids=str,
)
def test_einsum_kind_choice(kinds, chosen):
    # The operand of the chosen kind is used as it is; the other is read as a
    # sequence, whose polynomials of another kind are refused.
    by_name = {k.name: k for k in KINDS}
    arrays = {
        name: by_name[name].array([const(by_name[name], 2 if name == chosen else 5)])
        for name in kinds
    }
    for first, second in (kinds, kinds[::-1]):
        with pytest.raises(ValueError) as info:
            morvane.einsum("i,i->i", arrays[first].view(), arrays[second])
        assert str(info.value) == "Cannot cast an element of list to Poly: 5"


@kinds_param(INT_KINDS)
def test_einsum_integer_terms_cancel(kind):
    a = kind.array([var(kind, 0), var(kind, 0) * -1])
    assert morvane.einsum("i->", a).asdict() == {}
