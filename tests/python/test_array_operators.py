"""Elementwise operators of arrays and views of every kind: arithmetic,
division, logic and power, comparison, unary plus and minus, and the scalar
conversions. numpy decides which shapes broadcast; the polynomial operators
applied through numpy object arrays give the expected elements."""

import gc
import math
import operator

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from test_array_family import (
    BINARY_KINDS,
    INCOMPATIBLE,
    INT_KINDS,
    ISING_KINDS,
    KINDS,
    POLY_CAST,
    RAGGED,
    REAL_KINDS,
    assert_holds,
    box,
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

EXPONENT = "exponent value must be greater than or equal to 0"
DOUBLE_CAST = "Cannot cast an element of list to double: "
ARITHMETIC = {"+": operator.add, "-": operator.sub, "*": operator.mul}
LOGICAL = {"&": operator.and_, "|": operator.or_, "^": operator.xor}
IN_PLACE = {"+": operator.iadd, "-": operator.isub, "*": operator.imul,
            "&": operator.iand, "|": operator.ior, "^": operator.ixor}


def ops_of(kind):
    return dict(ARITHMETIC, **(LOGICAL if kind.binary else {}))


def rich(kind, numbers, shift=0):
    """Object array: element n is x_(n+shift) plus a constant -1, 0 or 1, so
    that products and logical forms have several terms."""
    numbers = np.asarray(numbers)
    out = np.empty(numbers.shape, dtype=object)
    for idx in np.ndindex(numbers.shape):
        n = int(numbers[idx])
        out[idx] = var(kind, n + shift) + const(kind, n % 3 - 1)
    return out


def elementwise(op, x, y):
    return np.frompyfunc(op, 2, 1)(x, y)


def operand_object(kind, form, objs):
    """The operand as the given Python form: an array or view level, a list,
    or a numpy object array."""
    if isinstance(form, int):
        return build(kind, form, objs)
    if form == "list":
        return objs.tolist()
    return objs  # numpy object array


def make_pair(kind, level, shape, other_shape, form):
    a_objs = rich(kind, np.arange(math.prod(shape)).reshape(shape))
    b_objs = rich(kind, np.arange(math.prod(other_shape)).reshape(other_shape), shift=100)
    return build(kind, level, a_objs), a_objs, operand_object(kind, form, b_objs), b_objs


# ---- array-like operands ----------------------------------------------------------

SHAPE_PAIRS = [
    ((2, 3), (2, 3)),
    ((2, 3), (3,)),
    ((3,), (2, 3)),
    ((2, 1), (3,)),
    ((2, 1, 3), (4, 1)),
    ((1,), (0,)),
    ((0, 3), (1, 3)),
    ((), (2,)),
    ((2,), ()),
    ((2,), (3,)),
    ((2, 3), (3, 2)),
    ((3,), (4,)),
]


def expect_binary(kind, op, a, a_objs, b, b_objs, reflected=False):
    try:
        shape = np.broadcast_shapes(a_objs.shape, b_objs.shape)
    except ValueError:
        shape = None
    call = (lambda: op(b, a)) if reflected else (lambda: op(a, b))
    if shape is None:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == INCOMPATIBLE
        return
    result = call()
    assert type(result) is kind.array
    expected = elementwise(op, b_objs, a_objs) if reflected else elementwise(op, a_objs, b_objs)
    assert_holds(kind, result, np.asarray(expected).reshape(shape))


@pytest.mark.parametrize("shapes", SHAPE_PAIRS, ids=str)
@pytest.mark.parametrize("form", [0, 1, 2, 3], ids=["array", "view1", "view2", "view3"])
def test_array_and_view_operands(kind, level, shapes, form):
    for op in ops_of(kind).values():
        a, a_objs, b, b_objs = make_pair(kind, level, *shapes, form)
        expect_binary(kind, op, a, a_objs, b, b_objs)


@pytest.mark.parametrize("shapes", SHAPE_PAIRS, ids=str)
@pytest.mark.parametrize("form", ["list", "numpy-objects"])
def test_iterable_operands_both_sides(kind, level, shapes, form):
    if shapes[1] == ():
        return  # neither a list nor a 0-dimensional numpy array is iterable
    for op in ops_of(kind).values():
        a, a_objs, b, b_objs = make_pair(kind, level, *shapes, form)
        expect_binary(kind, op, a, a_objs, b, b_objs)
        expect_binary(kind, op, a, a_objs, b, b_objs, reflected=True)


REFLECTED = {"+": "__radd__", "-": "__rsub__", "*": "__rmul__",
             "&": "__rand__", "|": "__ror__", "^": "__rxor__"}


def test_polynomial_operands_both_sides(kind, level):
    for name, op in ops_of(kind).items():
        a_objs = rich(kind, np.arange(6).reshape(2, 3))
        a = build(kind, level, a_objs)
        p = var(kind, 50) - const(kind, 2)
        assert_holds(kind, op(a, p), elementwise(op, a_objs, box(p)))
        expected = elementwise(op, box(p), a_objs)
        reflected = getattr(a, REFLECTED[name])(p)
        assert type(reflected) is kind.array
        assert_holds(kind, reflected, expected)
        if name in LOGICAL:
            # The polynomial's own logical operators take no array, so
            # Python reaches the array's reflected form.
            assert_holds(kind, op(p, a), expected)


def test_numpy_number_arrays(kind, level):
    a_objs = rich(kind, np.arange(4).reshape(2, 2))
    a = build(kind, level, a_objs)
    numbers = np.array([[1, -2]], dtype=np.int16)
    consts = np.array([[const(kind, 1), const(kind, -2)]], dtype=object)
    for op in ARITHMETIC.values():
        assert_holds(kind, op(a, numbers), elementwise(op, a_objs, consts))
        # numpy gives way to the array class, which takes the reflected form.
        reflected = op(numbers, a)
        assert type(reflected) is kind.array
        assert_holds(kind, reflected, elementwise(op, consts, a_objs))


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(
    k=st.sampled_from(KINDS),
    lvl=st.sampled_from([0, 1, 2, 3]),
    form=st.sampled_from([0, 1, 2, 3, "numpy-objects"]),
    a_shape=st.lists(st.integers(0, 3), max_size=3).map(tuple),
    b_shape=st.lists(st.integers(0, 3), max_size=3).map(tuple),
    name=st.sampled_from(["+", "-", "*", "&", "|", "^"]),
)
def test_generated_broadcasts(k, lvl, form, a_shape, b_shape, name):
    if name in LOGICAL and not k.binary:
        return
    if form == "numpy-objects" and (b_shape == () or 0 in b_shape[:-1]):
        # Object arrays are read as nested sequences: a 0-dimensional one is
        # not iterable, and nothing is seen below an empty axis.
        return
    a, a_objs, b, b_objs = make_pair(k, lvl, a_shape, b_shape, form)
    expect_binary(k, ops_of(k)[name], a, a_objs, b, b_objs)


def test_conversion_errors_of_iterable_operands(kind, level):
    a, numbers = numbered(kind, level, (2,))
    for op in ops_of(kind).values():
        for operand, message in (
            ([var(kind, 1), None], POLY_CAST + "None"),
            ([1, np.int64(3)], POLY_CAST + "3"),
            ([True, 1], POLY_CAST + "True"),
            ([[1, 2], [3]], RAGGED),
            ("ab", POLY_CAST + "a"),
        ):
            for call in (lambda: op(a, operand), lambda: op(operand, a)):
                with pytest.raises(ValueError) as info:
                    call()
                assert str(info.value) == message
    assert numbers_of(a).tolist() == numbers.tolist()


# ---- numbers ---------------------------------------------------------------------


def number_cases(kind):
    """(operand, the constant it stands for)."""
    cases = [(3, 3), (-2, -2), (0, 0), (True, 1), (False, 0), (np.int32(4), 4), (2**31 - 1, 2**31 - 1)]
    if kind.integer:
        cases += [(2.9, 2), (-2.9, -2), (0.9, 0), (np.float64(1.5), 1)]
    else:
        cases += [(2.5, 2.5), (1e-11, 0), (-1e-10, 0), (2**40, 2.0**40), (np.float32(0.25), 0.25)]
    return cases


def test_number_operands_both_sides(kind, level):
    a_objs = rich(kind, np.arange(6).reshape(3, 2))
    a = build(kind, level, a_objs)
    for value, constant in number_cases(kind):
        c = box(const(kind, constant))
        for op in ARITHMETIC.values():
            assert_holds(kind, op(a, value), elementwise(op, a_objs, c))
            assert_holds(kind, op(value, a), elementwise(op, c, a_objs))


def test_tiny_factor_empties_elements(kind):
    a = kind.array([var(kind, 0), var(kind, 1) + 1])
    for factor in (0, 0.0) + ((1e-11,) if not kind.integer else (0.9, -0.5)):
        assert all(e.asdict() == {} for e in read(a * factor))


@pytest.mark.parametrize("operand", [None, object(), 1 + 2j, slice(1)], ids=repr)
def test_operands_that_match_nothing(kind, level, operand):
    a, numbers = numbered(kind, level, (2,))
    # The logical operators take anything with a truth value (None as False).
    has_truth = operand is None or isinstance(operand, complex)
    for name, op in ops_of(kind).items():
        if name in LOGICAL and has_truth:
            continue
        with pytest.raises(TypeError):
            op(a, operand)
        with pytest.raises(TypeError):
            op(operand, a)
    assert numbers_of(a).tolist() == numbers.tolist()


def test_no_reflected_division_or_other_numeric_forms(kind, level):
    a, _ = numbered(kind, level, (2,))
    for left in (2, 2.0, [1, 2], np.array([1.0, 2.0])):
        with pytest.raises(TypeError):
            left / a
        with pytest.raises(TypeError):
            left // a
    with pytest.raises(TypeError):
        a % 2
    with pytest.raises(TypeError):
        a @ a
    with pytest.raises(TypeError):
        2 ** a


# ---- in-place operators ----------------------------------------------------------


def test_in_place_on_an_array_keeping_its_shape(kind):
    for name, iop in IN_PLACE.items():
        if name in LOGICAL and not kind.binary:
            continue
        a_objs = rich(kind, np.arange(6).reshape(2, 3))
        a = build(kind, 0, a_objs)
        before = a
        row = a[1]
        first = a.data
        operand = rich(kind, np.arange(3), shift=100)
        a = iop(a, kind.array(operand.tolist()))
        expected = elementwise(ARITHMETIC.get(name) or LOGICAL[name], a_objs, operand)
        assert type(a) is kind.array and a is not before
        assert_holds(kind, a, expected)
        assert_holds(kind, before, expected)  # the object itself was changed
        assert_holds(kind, row, expected[1])  # and views see its elements change
        assert same(kind, first, expected[0, 0])  # data sees the change too
        a[0, 0] = var(kind, 9)  # the returned object is a copy
        assert_holds(kind, before, expected)


def test_in_place_on_an_array_changing_its_shape(kind):
    a_objs = rich(kind, np.arange(3))
    a = build(kind, 0, a_objs)
    before = a
    view = a[1:]
    first = a.data
    items = list(iter(a))
    operand = rich(kind, np.arange(6).reshape(2, 3), shift=100)
    a += operand.tolist()
    expected = elementwise(operator.add, a_objs, operand)
    assert a.shape == (2, 3) and before.shape == (2, 3)
    assert_holds(kind, before, expected)
    # Earlier views keep the old elements; element references stay usable.
    assert_holds(kind, view, a_objs[1:])
    view[0] = var(kind, 77)
    assert_holds(kind, before, expected)
    assert_holds(kind, view, np.array([var(kind, 77), a_objs[2]], dtype=object))
    for p in [first] + items:
        p.asdict()
        p += 1
    gc.collect()
    assert_holds(kind, before, expected)


def test_in_place_to_an_empty_shape(kind):
    a = kind.array([var(kind, 1)])
    v = a.view()
    a *= kind.array((0,))
    assert a.shape == (0,) and a.size == 0
    assert v.shape == (1,)
    assert v[0].asdict() == {(1,): 1}


def test_in_place_on_a_view(kind, level):
    if level == 0:
        return
    for name, iop in IN_PLACE.items():
        if name in LOGICAL and not kind.binary:
            continue
        big = rich(kind, np.arange(12).reshape(3, 4))
        base = build(kind, 0, big)
        v = base[1:, ::2]
        for _ in range(level - 1):
            v = v.view()
        old = v
        operand = rich(kind, np.arange(2), shift=100)
        v = iop(v, operand.tolist())
        op = ARITHMETIC.get(name) or LOGICAL[name]
        expected = big.copy()
        expected[1:, ::2] = elementwise(op, big[1:, ::2], operand)
        assert type(v) is classes(kind)[level] and v is not old
        assert_holds(kind, base, expected)
        assert_holds(kind, old, expected[1:, ::2])
        assert_holds(kind, v, expected[1:, ::2])
        v[0, 0] = var(kind, 5)  # the new view is over the same elements
        assert base[1, 0].asdict() == {(5,): 1}


def test_in_place_on_a_view_refuses_a_new_shape(kind, level):
    if level == 0:
        return
    objs = rich(kind, np.arange(6).reshape(2, 3))
    v = build(kind, level, objs)
    for name, iop in IN_PLACE.items():
        if name in LOGICAL and not kind.binary:
            continue
        for operand in ([[1], [2], [3]], kind.array((3, 2, 3)), np.ones((2, 2))):
            with pytest.raises(RuntimeError) as info:
                iop(v, operand)
            assert str(info.value) == INCOMPATIBLE
            assert_holds(kind, v, objs)


def test_in_place_rebinding_of_a_view_keeps_it_alive(kind):
    v = kind.array([var(kind, 0), var(kind, 1)]).view()
    v += var(kind, 5)
    gc.collect()
    assert [e.asdict() for e in read(v)] == [{(0,): 1, (5,): 1}, {(1,): 1, (5,): 1}]


def test_operand_that_is_the_target_itself(kind):
    a_objs = rich(kind, np.arange(4).reshape(2, 2))
    a = build(kind, 0, a_objs)
    a += a
    assert_holds(kind, a, elementwise(operator.add, a_objs, a_objs))
    b = build(kind, 0, a_objs)
    b += b.T
    assert_holds(kind, b, elementwise(operator.add, a_objs, a_objs.T))
    c = build(kind, 0, a_objs)
    c -= c
    assert all(e.asdict() == {} for e in read(c).flat)


def test_failed_in_place_changes_nothing(kind, level):
    objs = rich(kind, np.arange(2))
    a = build(kind, level, objs)
    for operand in ([1, 2, 3], [None, 1]):
        with pytest.raises((RuntimeError, ValueError)):
            a += operand
        assert_holds(kind, a, objs)


# ---- division --------------------------------------------------------------------


def divided(kind, p, d):
    """p / d by the kind's rule (integer kinds truncate each quotient)."""
    terms = {}
    for key, c in p.asdict().items():
        q = c / d
        if kind.integer:
            q = int(q)
            if q:
                terms[key] = q
        elif abs(q) > 1e-10:
            terms[key] = q
    return kind.poly(terms) if terms else kind.poly()


def floor_divided(kind, p, d):
    terms = {}
    for key, c in p.asdict().items():
        q = abs(c) // abs(d) * (1 if (c >= 0) == (d > 0) else -1)
        if q:
            terms[key] = q
    return kind.poly(terms) if terms else kind.poly()


def coefficient_grid(kind, values):
    out = np.empty(len(values), dtype=object)
    for i, v in enumerate(values):
        out[i] = var(kind, i, v) + const(kind, v) if v else kind.poly()
    return out


def test_true_division(kind, level):
    objs = coefficient_grid(kind, [7, -7, 0, 9])
    a = build(kind, level, objs)
    for d in (2.0, 2, -4, 0.5, np.float32(3.0), True):
        expected = np.array([divided(kind, p, float(d)) for p in objs], dtype=object)
        result = a / d
        assert type(result) is kind.array
        assert_holds(kind, result, expected)
    divisors = [[1, 2, 4, -8]]
    expected = np.array([[divided(kind, p, float(d)) for p, d in zip(objs, divisors[0])]], dtype=object)
    assert_holds(kind, a / divisors, expected)
    assert_holds(kind, a / np.array(divisors, dtype=np.int64), expected)


@kinds_param(INT_KINDS)
def test_integer_true_division_truncates(kind):
    a = kind.array([var(kind, 0, 7), var(kind, 0, -7), const(kind, 5)])
    assert [e.asdict() for e in read(a / 2.0)] == [{(0,): 3}, {(0,): -3}, {(): 2}]
    assert [e.asdict() for e in read(a / 8)] == [{}, {}, {}]


@kinds_param(REAL_KINDS)
def test_real_division_by_zero(kind):
    a = kind.array([var(kind, 0, 2) - const(kind, 1), kind.poly()])
    result = a / 0
    assert result[0].asdict() == {(0,): math.inf, (): -math.inf}
    assert result[1].asdict() == {}
    assert (a / 1e12)[0].asdict() == {}  # quotients within 1e-10 are dropped


@kinds_param(REAL_KINDS)
def test_real_floor_division_is_not_implemented(kind, level):
    a, numbers = numbered(kind, level, (2,))
    for d in (2, [1, 2], True):
        with pytest.raises(RuntimeError) as info:
            a // d
        assert str(info.value) == "not implemented"
        b = a
        with pytest.raises(RuntimeError) as info:
            b //= d
        assert str(info.value) == "not implemented"
    assert numbers_of(a).tolist() == numbers.tolist()


@kinds_param(INT_KINDS)
def test_integer_floor_division(kind, level):
    objs = coefficient_grid(kind, [7, -7, 0, 9])
    a = build(kind, level, objs)
    for d in (2, -2, 3, 10):
        expected = np.array([floor_divided(kind, p, d) for p in objs], dtype=object)
        result = a // d
        assert type(result) is kind.array
        assert_holds(kind, result, expected)
    ds = [2, -3, 5, 4]
    expected = np.array([floor_divided(kind, p, d) for p, d in zip(objs, ds)], dtype=object)
    assert_holds(kind, a // ds, expected)
    with pytest.raises(ZeroDivisionError):
        a // 0
    with pytest.raises(ZeroDivisionError):
        a // [1, 1, 0, 1]
    assert_holds(kind, a, objs)


def test_floor_division_by_a_real_matches_nothing(kind):
    a = kind.array([const(kind, 4)])
    with pytest.raises(TypeError):
        a // 2.5
    with pytest.raises(TypeError):
        a //= 2.5


def test_in_place_division(kind, level):
    objs = coefficient_grid(kind, [8, -6])
    a = build(kind, level, objs)
    before = a
    a /= 2
    expected = np.array([divided(kind, p, 2.0) for p in objs], dtype=object)
    assert_holds(kind, a, expected)
    assert_holds(kind, before, expected)
    if kind.integer:
        a //= [2, 3]
        expected = np.array([floor_divided(kind, p, d) for p, d in zip(expected, [2, 3])], dtype=object)
        assert_holds(kind, a, expected)


def test_division_broadcasting_and_errors(kind):
    a = build(kind, 0, coefficient_grid(kind, [8, -6]))
    assert (a / [[1], [2]]).shape == (2, 2)
    with pytest.raises(RuntimeError) as info:
        a / [1, 2, 3]
    assert str(info.value) == INCOMPATIBLE
    for divisor, message in (([1, None], DOUBLE_CAST + "None"), ("ab", DOUBLE_CAST + "a"),
                             ([1, "a"], DOUBLE_CAST + "a"), ([[1, 2], [3]], RAGGED)):
        with pytest.raises(ValueError) as info:
            a / divisor
        assert str(info.value) == message
    with pytest.raises(TypeError):
        a / var(kind, 1)
    with pytest.raises(TypeError):
        a / None


# ---- logic and power ----------------------------------------------------------------


@kinds_param(BINARY_KINDS)
def test_logical_identities(kind, level):
    x = grid(kind, np.arange(3))
    a = build(kind, level, x)
    zero = [{}] * 3
    assert [e.asdict() for e in read(a & a)] == [e.asdict() for e in x]
    assert [e.asdict() for e in read(a | a)] == [e.asdict() for e in x]
    assert [e.asdict() for e in read(a ^ a)] == zero
    inverted = ~a
    assert type(inverted) is kind.array
    assert [e.asdict() for e in read(inverted)] == [{(i,): -1, (): 1} for i in range(3)]
    assert [e.asdict() for e in read(~inverted)] == [e.asdict() for e in x]
    assert [e.asdict() for e in read(~kind.array((2,)))] == [{(): 1}] * 2


@kinds_param(BINARY_KINDS)
@pytest.mark.parametrize(
    "operand,truth",
    [(True, True), (False, False), (np.bool_(True), True), (np.bool_(False), False), (2, True), (0, False),
     (0.5, True), (0.0, False), (None, False), (np.float64(3.0), True), (np.array(1), True)],
    ids=repr,
)
def test_logical_number_operands_act_by_truth(kind, level, operand, truth):
    x = grid(kind, np.arange(2))
    a = build(kind, level, x)
    c = box(const(kind, 1) if truth else kind.poly())
    for op in LOGICAL.values():
        assert_holds(kind, op(a, operand), elementwise(op, x, c))
        if operand is not None and not isinstance(operand, np.ndarray):
            assert_holds(kind, op(operand, a), elementwise(op, c, x))


@kinds_param(BINARY_KINDS)
def test_logical_list_operands_are_polynomials(kind):
    a = kind.array([var(kind, 0), var(kind, 1)])
    assert [e.asdict() for e in read(a & [2])] == [{(0,): 2}, {(1,): 2}]
    assert [e.asdict() for e in read(a & np.array([True, False]))] == [{(0,): 1}, {}]
    with pytest.raises(ValueError) as info:
        a & [True, False]
    assert str(info.value) == POLY_CAST + "True"


@kinds_param(ISING_KINDS)
def test_ising_arrays_have_no_logical_operators(kind, level):
    a, _ = numbered(kind, level, (2,))
    for call in (lambda: a & a, lambda: a | True, lambda: a ^ [1, 2], lambda: ~a, lambda: True & a):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize("exponent", [0, 1, 2, 3, True, np.int64(2)], ids=repr)
def test_power(kind, level, exponent):
    objs = rich(kind, np.arange(4).reshape(2, 2))
    objs[0, 0] = kind.poly()  # the zero polynomial too
    a = build(kind, level, objs)
    n = int(exponent)
    expected = np.empty(objs.shape, dtype=object)
    for idx in np.ndindex(objs.shape):
        p = const(kind, 1)
        for _ in range(n):
            p = p * objs[idx]
        expected[idx] = p
    result = a ** exponent
    assert type(result) is kind.array and result is not a
    assert_holds(kind, result, expected)
    assert_holds(kind, a, objs)
    assert_holds(kind, pow(a, exponent), expected)


def test_power_of_a_binary_sum(kind):
    x, y = var(kind, 0), var(kind, 1)
    squared = (kind.array([x + y]) ** 2)[0].asdict()
    if kind.binary:
        assert squared == {(0,): 1, (1,): 1, (0, 1): 2}
    else:
        assert squared == {(): 2, (0, 1): 2}


def test_power_errors(kind, level):
    objs = rich(kind, np.arange(2))
    a = build(kind, level, objs)
    with pytest.raises(ValueError) as info:
        a ** -1
    assert str(info.value) == EXPONENT
    b = a
    with pytest.raises(ValueError) as info:
        b **= -1
    assert str(info.value) == EXPONENT
    for exponent in (2.0, 2**31, None, object(), [2]):
        with pytest.raises(TypeError):
            a ** exponent
    with pytest.raises(TypeError):
        pow(a, 2, 5)
    with pytest.raises(TypeError):
        2 ** a
    assert_holds(kind, a, objs)


def test_in_place_power(kind, level):
    objs = rich(kind, np.arange(2))
    a = build(kind, level, objs)
    before = a
    a **= 2
    expected = elementwise(operator.mul, objs, objs)
    assert_holds(kind, before, expected)
    assert_holds(kind, a, expected)
    assert type(a) is classes(kind)[level] and a is not before


# ---- comparison ----------------------------------------------------------------


def test_comparison_with_arrays_and_views(kind, level):
    a_objs = rich(kind, np.arange(6).reshape(2, 3))
    a = build(kind, level, a_objs)
    b_objs = a_objs.copy()
    b_objs[1, 2] = var(kind, 40)
    for form in (0, 1, 2, 3, "list", "numpy-objects"):
        b = operand_object(kind, form, b_objs)
        eq, ne = a == b, a != b
        expected = np.frompyfunc(operator.eq, 2, 1)(a_objs, b_objs).astype(bool)
        for answer, want in ((eq, expected), (ne, ~expected)):
            assert type(answer) is np.ndarray and answer.dtype == np.bool_
            assert answer.shape == (2, 3) and answer.flags.c_contiguous
            assert answer.tolist() == want.tolist()


@pytest.mark.parametrize("shapes", [((2, 1), (3,)), ((3,), (2, 3)), ((0, 3), (3,)), ((2,), (3,))], ids=str)
def test_comparison_broadcasts(kind, shapes):
    a, a_objs, b, b_objs = make_pair(kind, 0, *shapes, 0)
    try:
        shape = np.broadcast_shapes(*shapes)
    except ValueError:
        for call in (lambda: a == b, lambda: a != b):
            with pytest.raises(RuntimeError) as info:
                call()
            assert str(info.value) == INCOMPATIBLE
        return
    assert (a == b).shape == shape and (a != b).shape == shape


def test_comparison_with_numbers_and_polynomials(kind, level):
    objs = np.array([kind.poly(), const(kind, 1), var(kind, 0), var(kind, 0) + 1], dtype=object)
    a = build(kind, level, objs)
    assert (a == 0).tolist() == [True, False, False, False]
    assert (a == 0.0).tolist() == [True, False, False, False]
    assert (a == 1).tolist() == [False, True, False, False]
    assert (a == True).tolist() == (a == 1).tolist()  # noqa: E712
    assert (a != 1).tolist() == [True, False, True, True]
    assert (a == var(kind, 0)).tolist() == [False, False, True, False]
    if kind.integer:
        assert (a == 1.9).tolist() == (a == 1).tolist()
    else:
        assert (a == 1e-11).tolist() == (a == 0).tolist()
        assert (a == 1.00000000001).tolist() == (a == 1).tolist()
        assert (a == 1.001).tolist() == [False] * 4


@kinds_param(REAL_KINDS)
def test_comparison_tolerance(kind):
    a = kind.array([var(kind, 0), var(kind, 0, 2)])
    assert (a == [var(kind, 0, 1 + 5e-11), var(kind, 0, 2.00000000005)]).tolist() == [True, True]
    assert (a == [var(kind, 0, 1 + 2e-10), var(kind, 0, 2.000001)]).tolist() == [False, False]


def test_comparison_of_arrays_without_axes_or_elements(kind):
    answer = kind.array() == 0
    assert type(answer) is np.ndarray and answer.shape == () and bool(answer) is True
    empty = kind.array((0, 3)) == kind.array((0, 3))
    assert empty.shape == (0, 3) and empty.dtype == np.bool_


def test_comparison_answer_is_independent(kind):
    a = kind.array([var(kind, 0), var(kind, 1)])
    answer = a == a
    assert type(answer.base).__name__ == "PyCapsule"
    answer[0] = False
    assert (a == a).tolist() == [True, True]
    del a
    gc.collect()
    assert answer.tolist() == [False, True]


def test_comparison_fallbacks(kind, level):
    a, _ = numbered(kind, level, (2,))
    assert (a == None) is False  # noqa: E711
    assert (a != None) is True  # noqa: E711
    assert (a == object()) is False
    for call in (lambda: a < a, lambda: a <= 1, lambda: a > [1, 2], lambda: a >= a):
        with pytest.raises(TypeError):
            call()
    reflected = [var(kind, 0), var(kind, 5)] == a
    assert reflected.tolist() == [True, False]
    with pytest.raises(ValueError) as info:
        a == [None, 1]
    assert str(info.value) == POLY_CAST + "None"


# ---- unary operators and scalar conversion ---------------------------------------------


def test_unary_minus(kind, level):
    objs = rich(kind, np.arange(6).reshape(2, 3))
    p = objs[0, 0]
    p.symbol = "w"
    objs[1, 1] = kind.poly()
    a = build(kind, level, objs)
    neg = -a
    assert type(neg) is kind.array
    assert_holds(kind, neg, np.frompyfunc(lambda e: e * -1, 1, 1)(objs))
    assert neg[0, 0].symbol == kind.letter
    assert_holds(kind, -neg, objs)
    neg[0, 1] = var(kind, 9)
    assert_holds(kind, a, objs)


def test_unary_plus(kind, level):
    objs = rich(kind, np.arange(4).reshape(2, 2))
    objs[0, 0].symbol = "w"
    a = build(kind, level, objs)
    pos = +a
    assert_holds(kind, pos, objs)
    assert pos[0, 0].symbol == "w"
    if level == 0:
        assert type(pos) is kind.array and pos is not a
        pos[0, 0] = var(kind, 9)
        assert_holds(kind, a, objs)
    else:
        # A view of the same level over the same elements.
        assert type(pos) is classes(kind)[level]
        pos[0, 0] = var(kind, 9)
        assert a[0, 0].asdict() == {(9,): 1}
        del a
        gc.collect()
        assert pos[0, 0].asdict() == {(9,): 1}


@pytest.mark.parametrize("shape", [(), (1,), (1, 1), (1, 1, 1)], ids=str)
def test_scalar_conversions(kind, level, shape):
    values = [0, 5, -3] + ([] if kind.integer else [2.7, -2.7])
    for value in values:
        objs = np.empty(shape, dtype=object)
        objs[(0,) * len(shape)] = const(kind, value) if value else kind.poly()
        a = build(kind, level, objs)
        assert int(a) == int(value) and type(int(a)) is int
        assert operator.index(a) == int(value)
        assert float(a) == float(value) and type(float(a)) is float
    one = build(kind, level, np.full(shape, const(kind, 1), dtype=object))
    assert [10, 20][one] == 20


@pytest.mark.parametrize(
    "objs",
    [
        lambda k: np.array([k.poly(), k.poly()], dtype=object),
        lambda k: np.empty((0,), dtype=object),
        lambda k: np.array([var(k, 0)], dtype=object),
        lambda k: np.array([[var(k, 0) + 1]], dtype=object),
    ],
    ids=["two-elements", "no-element", "variable", "variable-plus-constant"],
)
def test_scalar_conversion_errors(kind, level, objs):
    a = build(kind, level, objs(kind))
    for convert in (int, float, operator.index):
        with pytest.raises(RuntimeError):
            convert(a)


def test_symbols_of_results(kind, level):
    objs = rich(kind, np.arange(3))
    for p in objs:
        p.symbol = "v"
    a = build(kind, level, objs)
    p = var(kind, 9)
    p.symbol = "w"
    assert {e.symbol for e in read(a - p)} == {"w"}
    for result in (a + p, a * p, a / 2, a * 2, a.__radd__(p)):
        assert {e.symbol for e in read(result)} == {kind.letter}
