"""The module-level folds sum_poly, pair_sum, product, union, intersection and
symmetric_difference: range, iterable and callable forms, the class-name
shortcut, and the list forms over lists of polynomials.

Expected binary polynomials come from brute force: a fold over single
variables is a function on 0/1 assignments, and its unique multilinear
expansion is what the fold must return.
"""

import decimal
import functools
import inspect
import itertools
from collections import Counter

import numpy as np
import pytest

import morvane
from morvane import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

U32 = 2**32
CAST_ERROR = "Unable to cast Python instance"

# kind -> (binary monomials?, coefficient type, default letter)
KINDS = {
    BinaryPoly: (True, float, "q"),
    BinaryIntPoly: (True, int, "q"),
    IsingPoly: (False, float, "s"),
    IsingIntPoly: (False, int, "s"),
}
ALL_KINDS = list(KINDS)
BINARY_KINDS = [BinaryPoly, BinaryIntPoly]
REAL_KINDS = [BinaryPoly, IsingPoly]

# The folds that take one value at a time, and the kinds each one knows.
SINGLE_FOLDS = {
    "sum_poly": ALL_KINDS,
    "product": ALL_KINDS,
    "union": BINARY_KINDS,
    "intersection": BINARY_KINDS,
    "symmetric_difference": BINARY_KINDS,
}
ALL_FOLDS = {**SINGLE_FOLDS, "pair_sum": ALL_KINDS}


def fold_kind_params(folds):
    return [
        pytest.param(name, cls, id=f"{name}-{cls.__name__}")
        for name, kinds in folds.items()
        for cls in kinds
    ]


# ---- helpers -----------------------------------------------------------------


def var(cls, i, coef=1, symbol=None):
    p = cls({i: coef})
    if symbol is not None:
        p.symbol = symbol
    return p


def terms(p):
    return {tuple(sorted(k)): v for k, v in p.asdict().items()}


def assert_poly(p, cls, expected):
    """p is a new polynomial of kind cls, default letter, holding exactly expected."""
    assert type(p) is cls
    got = terms(p)
    assert got == expected
    assert all(type(c) is KINDS[cls][1] for c in got.values())
    assert p.symbol == KINDS[cls][2]


def subsets(items):
    return itertools.chain.from_iterable(
        itertools.combinations(items, r) for r in range(len(items) + 1)
    )


def multilinear(g, values):
    """Terms of the multilinear polynomial equal to g(ones) on every 0/1
    assignment of the variables in values (ones: the variables set to 1)."""
    out = {}
    for s in subsets(sorted(set(values))):
        c = sum((-1) ** (len(s) - len(t)) * g(set(t)) for t in subsets(s))
        if c:
            out[s] = c
    return out


BOOLEAN = {
    "sum_poly": lambda vals, ones: sum(v in ones for v in vals),
    "product": lambda vals, ones: int(all(v in ones for v in vals)),
    "intersection": lambda vals, ones: int(all(v in ones for v in vals)),
    "union": lambda vals, ones: int(any(v in ones for v in vals)),
    "symmetric_difference": lambda vals, ones: sum(v in ones for v in vals) % 2,
    "pair_sum": lambda vals, ones: sum(
        a in ones and b in ones for a, b in itertools.combinations(vals, 2)
    ),
}


def expected_terms(name, cls, values):
    """The fold `name` of the single variables of `values` in kind cls."""
    values = list(values)
    if KINDS[cls][0]:
        return multilinear(lambda ones: BOOLEAN[name](values, ones), values)
    # Ising variables: s*s = 1, so a product keeps the indices of odd count.
    if name == "sum_poly":
        return dict(Counter((v,) for v in values))
    if name == "product":
        odd = tuple(sorted(v for v, n in Counter(values).items() if n % 2))
        return {odd: 1}
    assert name == "pair_sum"
    return dict(
        Counter(tuple(sorted({a} ^ {b})) for a, b in itertools.combinations(values, 2))
    )


def unsigned(args):
    return [v % U32 for v in range(*args)]


def recorder(result, arity=1):
    """A plain function (named func, so no shortcut) that logs its arguments."""
    calls = []
    if arity == 1:

        def func(i):
            calls.append(i)
            return result(i)

    else:

        def func(i, j):
            calls.append((i, j))
            return result(i, j)

    return func, calls


def fold(name):
    return getattr(morvane, name)


# ---- class-name shortcut -----------------------------------------------------

# Near the ends of the 32-bit range no range is walked past its end.
EDGE_RANGES = [
    (2**31 - 3, 2**31 - 1),
    (2**31 - 5, 2**31 - 1, 3),
    (-(2**31), -(2**31) + 4, 3),
    (-(2**31) + 4, -(2**31), -3),
    (2**31 - 2, 2**31 - 1, 5),
]

SHORTCUT_RANGES = EDGE_RANGES + [
    (3,),
    (0,),
    (1,),
    (1, 4),
    (2, 8, 3),
    (5, 0, -2),
    (5, 2, -1),
    (10, 3, -3),
    (-1, 1),
    (0, -6, -3),
    (5, 2),  # stop behind start: no value
    (2, 5, -1),  # stop behind start for a negative step
    (3, 3),
]


@pytest.mark.parametrize("name,cls", fold_kind_params(ALL_FOLDS))
@pytest.mark.parametrize("args", SHORTCUT_RANGES, ids=str)
def test_class_shortcut_over_range(name, cls, args):
    result = fold(name)(*args, cls)
    assert_poly(result, cls, expected_terms(name, cls, unsigned(args)))


@pytest.mark.parametrize(
    "name,cls,args,expected",
    [
        ("product", BinaryPoly, (5, 2), {(): 1}),
        ("product", IsingIntPoly, (3,), {(0, 1, 2): 1}),
        ("sum_poly", IsingIntPoly, (3,), {(0,): 1, (1,): 1, (2,): 1}),
        ("sum_poly", BinaryPoly, (5, 0, -2), {(1,): 1, (3,): 1, (5,): 1}),
        ("union", BinaryPoly, (3,), {(0,): 1, (1,): 1, (2,): 1, (0, 1): -1, (0, 2): -1,
                                     (1, 2): -1, (0, 1, 2): 1}),
        ("symmetric_difference", BinaryPoly, (3,), {(0,): 1, (1,): 1, (2,): 1, (0, 1): -2,
                                                    (0, 2): -2, (1, 2): -2, (0, 1, 2): 4}),
        ("intersection", BinaryIntPoly, (3,), {(0, 1, 2): 1}),
        ("intersection", BinaryPoly, (0,), {(): 1}),
        ("symmetric_difference", BinaryPoly, (5, 2), {}),
        ("pair_sum", IsingIntPoly, (3,), {(0, 1): 1, (0, 2): 1, (1, 2): 1}),
        ("pair_sum", BinaryPoly, (-1, 1), {(0, U32 - 1): 1}),
    ],
)
def test_class_shortcut_literal_results(name, cls, args, expected):
    # Literal values, independent of the brute-force oracle.
    assert_poly(fold(name)(*args, cls), cls, expected)


ITERABLES = [
    pytest.param(lambda: [1, 1, 2], [1, 1, 2], id="repeat"),
    pytest.param(lambda: [2, 2, 3], [2, 2, 3], id="repeat-first"),
    pytest.param(lambda: [7, 3], [7, 3], id="unsorted"),
    pytest.param(lambda: range(4), [0, 1, 2, 3], id="range-object"),
    pytest.param(lambda: (v for v in [4, 0, 6]), [4, 0, 6], id="generator"),
    pytest.param(lambda: [True, np.int64(2), U32 - 1], [1, 2, U32 - 1], id="int-like"),
]


@pytest.mark.parametrize("name,cls", fold_kind_params(ALL_FOLDS))
@pytest.mark.parametrize("make,values", ITERABLES)
def test_class_shortcut_over_iterable(name, cls, make, values):
    assert_poly(fold(name)(make(), cls), cls, expected_terms(name, cls, values))


@pytest.mark.parametrize(
    "name,cls,values,expected",
    [
        ("pair_sum", BinaryPoly, [1, 1, 2], {(1,): 1, (1, 2): 2}),
        ("pair_sum", IsingPoly, [1, 1, 2], {(): 1, (1, 2): 2}),
        ("sum_poly", BinaryPoly, [1, 1, 2], {(1,): 2, (2,): 1}),
        ("sum_poly", BinaryPoly, [4], {(4,): 1}),
        ("product", BinaryPoly, [2, 2, 3], {(2, 3): 1}),
        ("product", IsingPoly, [2, 2, 3], {(3,): 1}),
        ("union", BinaryPoly, [2, 2], {(2,): 1}),
        ("symmetric_difference", BinaryPoly, [2, 2], {}),
        ("intersection", BinaryPoly, [2, 2, 3], {(2, 3): 1}),
    ],
)
def test_class_shortcut_iterable_literal_results(name, cls, values, expected):
    assert_poly(fold(name)(values, cls), cls, expected)


NAMED_KINDS = [
    ("BinaryInt_x", BinaryIntPoly),
    ("Binary_term", BinaryPoly),
    ("IsingInt_y", IsingIntPoly),
    ("Ising_pairs", IsingPoly),
]


@pytest.mark.parametrize(
    "name,func_name,cls",
    [
        pytest.param(name, func_name, cls, id=f"{name}-{func_name}")
        for name, kinds in ALL_FOLDS.items()
        for func_name, cls in NAMED_KINDS
        if cls in kinds
    ],
)
def test_function_named_like_a_kind_is_never_called(name, func_name, cls):
    func, calls = recorder(lambda i: pytest.fail("called"))
    func.__name__ = func_name
    assert_poly(fold(name)(3, func), cls, expected_terms(name, cls, [0, 1, 2]))
    assert_poly(fold(name)([4, 1], func), cls, expected_terms(name, cls, [4, 1]))
    assert calls == []


@pytest.mark.parametrize("name", SINGLE_FOLDS)
def test_lower_case_kind_name_is_called(name):
    func, calls = recorder(lambda i: var(BinaryPoly, i))
    func.__name__ = "binary_term"
    assert_poly(fold(name)(3, func), BinaryPoly, expected_terms(name, BinaryPoly, [0, 1, 2]))
    assert calls == [0, 1, 2]


@pytest.mark.parametrize("name", ["union", "intersection", "symmetric_difference"])
def test_set_operations_call_ising_named_functions(name):
    # No Ising prefix has a meaning here: the function is called, and its
    # Ising result is refused once a second value exists.
    func, calls = recorder(lambda i: var(IsingPoly, i))
    func.__name__ = "Ising_term"
    with pytest.raises(ValueError, match="^Invalid argument$"):
        fold(name)(3, func)
    assert calls == [0]
    with pytest.raises(ValueError, match="^Invalid argument$"):
        fold(name)(3, IsingPoly)


# ---- callable forms of the single-value folds -------------------------------

CALL_RANGES = [
    (3,),
    (1, 4),
    (2, 8, 3),
    (5, 0, -2),
    (10, 3, -3),
    (-1, 1),
    (0, -6, -3),
] + EDGE_RANGES[:4]


@pytest.mark.parametrize("name,cls", fold_kind_params(SINGLE_FOLDS))
@pytest.mark.parametrize("args", CALL_RANGES, ids=str)
def test_callable_over_range(name, cls, args):
    # The callable's polynomials carry another letter; the result does not.
    func, calls = recorder(lambda i: var(cls, i, symbol="z"))
    values = unsigned(args)
    result = fold(name)(*args, func)
    assert calls == values
    assert all(type(v) is int for v in calls)
    assert_poly(result, cls, expected_terms(name, cls, values))


@pytest.mark.parametrize("name,cls", fold_kind_params(SINGLE_FOLDS))
@pytest.mark.parametrize("make,values", ITERABLES)
def test_callable_over_iterable(name, cls, make, values):
    func, calls = recorder(lambda i: var(cls, i, symbol="z"))
    result = fold(name)(make(), func)
    assert calls == values
    assert all(type(v) is int for v in calls)
    assert_poly(result, cls, expected_terms(name, cls, values))


KEYWORD_CALLS = [
    pytest.param({"stop": 3}, [0, 1, 2], id="stop"),
    pytest.param({"start": 1, "stop": 4}, [1, 2, 3], id="start-stop"),
    pytest.param({"start": 2, "stop": 8, "step": 3}, [2, 5], id="start-stop-step"),
    pytest.param({"iterable": [3, 1]}, [3, 1], id="iterable"),
]


@pytest.mark.parametrize("name", ALL_FOLDS)
@pytest.mark.parametrize("kwargs,values", KEYWORD_CALLS)
def test_keyword_arguments(name, kwargs, values):
    func, calls = recorder(lambda i: var(BinaryPoly, i))
    result = fold(name)(func=func, **kwargs)
    assert_poly(result, BinaryPoly, expected_terms(name, BinaryPoly, values))
    if name != "pair_sum":
        assert calls == values


AT_MOST_ONE_VALUE = [
    pytest.param((1,), 0, id="one-value"),
    pytest.param((0,), 0, id="empty"),
    pytest.param((5, 2), 5, id="stop-behind-start"),
    pytest.param((3, 3, -1), 3, id="empty-negative-step"),
    pytest.param((4, 5), 4, id="start-stop"),
    pytest.param((-2, 5, 10), U32 - 2, id="negative-start"),
    pytest.param((-2, -5), U32 - 2, id="negative-empty"),
    pytest.param((2**31 - 2, 2**31 - 1, 5), 2**31 - 2, id="start-plus-step-overflows"),
    pytest.param((-(2**31) + 1, -(2**31), -7), 2**31 + 1, id="start-plus-step-underflows"),
    pytest.param(([4],), 4, id="iterable-one-item"),
]


@pytest.mark.parametrize("name", SINGLE_FOLDS)
@pytest.mark.parametrize("args,value", AT_MOST_ONE_VALUE)
@pytest.mark.parametrize(
    "returned",
    [object(), None, 5, var(IsingPoly, 3, symbol="z"), var(BinaryIntPoly, 1)],
    ids=["object", "None", "int", "IsingPoly", "BinaryIntPoly"],
)
def test_at_most_one_value_returns_the_result_itself(name, args, value, returned):
    func, calls = recorder(lambda i: returned)
    assert fold(name)(*args, func) is returned
    assert calls == [value]


@pytest.mark.parametrize("name,cls", fold_kind_params(SINGLE_FOLDS))
def test_stored_polynomial_is_never_changed(name, cls):
    p = cls({0: 2, (0, 1): 3, (): 1})
    before = terms(p)
    fold(name)(3, lambda i: p)
    fold(name)([0, 1, 2], lambda i: p)
    assert terms(p) == before
    assert p.symbol == KINDS[cls][2]


@pytest.mark.parametrize("cls", ALL_KINDS)
def test_sum_of_one_stored_polynomial(cls):
    p = cls({0: 2, (1, 2): -3})
    assert_poly(morvane.sum_poly(3, lambda i: p), cls, {(0,): 6, (1, 2): -9})


@pytest.mark.parametrize("cls", REAL_KINDS)
def test_sum_adds_the_first_result_last(cls):
    # 1e16 and -1e16 cancel first, so the 1.0 of f(0) survives; added first it
    # would be absorbed by 1e16.
    coefs = [1.0, 1e16, -1e16]
    assert_poly(morvane.sum_poly(3, lambda i: var(cls, 0, coefs[i])), cls, {(0,): 1.0})


@pytest.mark.parametrize(
    "name,cls",
    [("product", BinaryPoly), ("product", IsingPoly), ("intersection", BinaryPoly)],
)
def test_product_multiplies_the_first_result_last(name, cls):
    # 1e-6 * 1e-6 = 1e-12 counts as zero and is dropped before f(0) = 1e6 x0
    # comes in; f(0) first would keep a term of 1e-6.
    coefs = [1e6, 1e-6, 1e-6]
    assert_poly(fold(name)(3, lambda i: var(cls, i, coefs[i])), cls, {})


@pytest.mark.parametrize("cls", REAL_KINDS)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_sum_cancellation_within_tolerance(cls, form):
    coefs = [0.1, 0.2, -0.3]
    assert_poly(morvane.sum_poly(*form, lambda i: var(cls, 0, coefs[i])), cls, {})


@pytest.mark.parametrize("cls", [BinaryIntPoly, IsingIntPoly])
def test_sum_integer_cancellation(cls):
    coefs = [1, -1, 1, -1]
    assert_poly(morvane.sum_poly(4, lambda i: var(cls, 5, coefs[i])), cls, {})


@pytest.mark.parametrize("cls", BINARY_KINDS)
def test_union_applies_its_formula_to_any_coefficients(cls):
    # 2x0 + 3x0 - 6x0
    coefs = [2, 3]
    assert_poly(morvane.union(2, lambda i: var(cls, 0, coefs[i])), cls, {(0,): -1})


@pytest.mark.parametrize("cls", BINARY_KINDS)
def test_symmetric_difference_of_a_variable_with_itself(cls):
    p = var(cls, 4)
    assert_poly(morvane.symmetric_difference(2, lambda i: p), cls, {})


@pytest.mark.parametrize("name,cls", fold_kind_params({
    "product": ALL_KINDS, "intersection": BINARY_KINDS}))
def test_product_of_scaled_variables(name, cls):
    assert_poly(fold(name)(3, lambda i: var(cls, i, 2)), cls, {(0, 1, 2): 8})


@pytest.mark.parametrize("name", SINGLE_FOLDS)
def test_results_of_a_subclass_count_as_the_kind(name):
    class Sub(BinaryPoly):
        pass

    result = fold(name)(3, lambda i: Sub({i: 1}))
    assert_poly(result, BinaryPoly, expected_terms(name, BinaryPoly, [0, 1, 2]))


# ---- errors of the single-value folds ----------------------------------------

BAD_FIRST = [
    pytest.param(lambda i: 5, id="int"),
    pytest.param(lambda i: 0.5, id="float"),
    pytest.param(lambda i: None, id="None"),
    pytest.param(lambda i: "q0", id="str"),
]


@pytest.mark.parametrize("name", SINGLE_FOLDS)
@pytest.mark.parametrize("result", BAD_FIRST)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_first_result_of_no_kind(name, result, form):
    func, calls = recorder(result)
    with pytest.raises(ValueError, match="^Invalid argument$"):
        fold(name)(*form, func)
    assert calls == [0]


@pytest.mark.parametrize("name", SINGLE_FOLDS)
@pytest.mark.parametrize(
    "first,later",
    [
        pytest.param(BinaryPoly, BinaryIntPoly, id="real-then-int"),
        pytest.param(BinaryIntPoly, BinaryPoly, id="int-then-real"),
        pytest.param(BinaryPoly, IsingPoly, id="binary-then-ising"),
        pytest.param(BinaryPoly, lambda i: 5, id="then-number"),
    ],
)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_later_result_of_another_kind(name, first, later, form):
    func, calls = recorder(lambda i: first({i: 1}) if i == 0 else later(i))
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        fold(name)(*form, func)
    assert calls == [0, 1]


@pytest.mark.parametrize("name,cls", [("sum_poly", IsingPoly), ("product", IsingIntPoly)])
def test_later_ising_result_of_another_kind(name, cls):
    other = IsingIntPoly if cls is IsingPoly else IsingPoly
    func, calls = recorder(lambda i: var(cls if i == 0 else other, i))
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        fold(name)(3, func)
    assert calls == [0, 1]


@pytest.mark.parametrize("name", SINGLE_FOLDS)
@pytest.mark.parametrize(
    "make_form",
    [lambda: (4,), lambda: (0, 4, 1), lambda: (iter([0, 1, 2, 3]),)],
    ids=["range", "range-step", "one-shot-iterator"],
)
def test_later_none_fails_once_without_calling_again(name, make_form):
    func, calls = recorder(lambda i: None if i == 1 else var(BinaryPoly, i))
    with pytest.raises(RuntimeError) as info:
        fold(name)(*make_form(), func)
    assert type(info.value) is RuntimeError
    assert str(info.value) == ""
    assert calls == [0, 1]


@pytest.mark.parametrize("name", SINGLE_FOLDS)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_exception_of_the_callable_propagates(name, form):
    error = KeyError("mine")

    def result(i):
        if i == 1:
            raise error
        return var(BinaryPoly, i)

    func, calls = recorder(result)
    with pytest.raises(KeyError) as info:
        fold(name)(*form, func)
    assert info.value is error
    assert calls == [0, 1]


@pytest.mark.parametrize("name", ALL_FOLDS)
@pytest.mark.parametrize("use_class", [False, True], ids=["callable", "class"])
def test_zero_step_is_refused(name, use_class):
    func, calls = recorder(lambda *a: var(BinaryPoly, 0), arity=1)
    with pytest.raises(ValueError, match="^step must not be zero$"):
        fold(name)(0, 5, 0, BinaryPoly if use_class else func)
    with pytest.raises(ValueError, match="^step must not be zero$"):
        fold(name)(start=3, stop=3, step=0, func=BinaryPoly if use_class else func)
    assert calls == []


class CallableWithoutName:
    def __init__(self):
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)
        return var(BinaryPoly, 0)


@pytest.mark.parametrize("name", ALL_FOLDS)
@pytest.mark.parametrize("form", [(3,), (1, 4), (0, 6, 2), ([0, 1, 2],)],
                         ids=["stop", "start-stop", "step", "iterable"])
def test_callable_without_name(name, form):
    instance = CallableWithoutName()
    partial_calls = []
    partial = functools.partial(lambda tag, *a: partial_calls.append(a), "tag")
    with pytest.raises(AttributeError):
        fold(name)(*form, instance)
    with pytest.raises(AttributeError):
        fold(name)(*form, partial)
    assert instance.calls == [] and partial_calls == []


@pytest.mark.parametrize("name", ALL_FOLDS)
def test_name_that_is_not_a_string(name):
    instance = CallableWithoutName()
    instance.__name__ = 7
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        fold(name)(3, instance)
    assert instance.calls == []


REFUSED_ITEMS = [
    pytest.param([0, -1], id="negative"),
    pytest.param([0, U32], id="too-large"),
    pytest.param([0, 1.0], id="float"),
    pytest.param([0, "1"], id="str"),
    pytest.param([0, None], id="None"),
    pytest.param([0, (1,)], id="tuple"),
    pytest.param([0, BinaryPoly({1: 1})], id="non-constant-polynomial"),
]


@pytest.mark.parametrize("name", ALL_FOLDS)
@pytest.mark.parametrize("items", REFUSED_ITEMS)
def test_refused_item_fails_before_anything_else(name, items):
    func, calls = recorder(lambda *a: var(BinaryPoly, 0))
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        fold(name)(items, func)
    # The collection comes first: no __name__ is looked for yet.
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        fold(name)(items, CallableWithoutName())
    assert calls == []


@pytest.mark.parametrize("name", SINGLE_FOLDS)
def test_empty_iterable_fails_before_the_name_is_read(name):
    func, calls = recorder(lambda i: var(BinaryPoly, i))
    for func_arg in (func, BinaryPoly, CallableWithoutName()):
        with pytest.raises(ValueError, match="^Invalid argument$"):
            fold(name)([], func_arg)
        with pytest.raises(ValueError, match="^Invalid argument$"):
            fold(name)(iter(()), func_arg)
    assert calls == []


@pytest.mark.parametrize("name", ALL_FOLDS)
def test_iteration_error_propagates_before_any_call(name):
    error = LookupError("broken iterator")

    def items():
        yield 0
        yield 1
        raise error

    func, calls = recorder(lambda *a: var(BinaryPoly, 0))
    with pytest.raises(LookupError) as info:
        fold(name)(items(), func)
    assert info.value is error
    assert calls == []


@pytest.mark.parametrize("name", ALL_FOLDS)
def test_whole_iterable_is_read_before_the_first_call(name):
    events = []

    def items():
        for v in (0, 1, 2):
            events.append(("item", v))
            yield v

    def func(i):
        events.append(("call", i))
        return var(BinaryPoly, i)

    fold(name)(items(), func)
    first_call = next(k for k, e in enumerate(events) if e[0] == "call")
    assert events[:first_call] == [("item", 0), ("item", 1), ("item", 2)]
    assert all(e[0] == "call" for e in events[first_call:])


@pytest.mark.parametrize("name", ALL_FOLDS)
def test_numeric_items_are_converted_by_int(name):
    # bool, numpy integers, decimals (truncated) and constant polynomials all
    # pass through int(); the callable sees plain ints.
    items = [True, np.int32(2), decimal.Decimal("3.7"), BinaryIntPoly(5), U32 - 1]
    values = [1, 2, 3, 5, U32 - 1]
    assert_poly(fold(name)(items, BinaryPoly), BinaryPoly, expected_terms(name, BinaryPoly, values))
    func, calls = recorder(lambda i: var(BinaryPoly, i))
    assert_poly(fold(name)(items, func), BinaryPoly, expected_terms(name, BinaryPoly, values))
    assert all(type(v) is int for v in calls)
    if name != "pair_sum":
        assert calls == values


@pytest.mark.parametrize("name", ALL_FOLDS)
@pytest.mark.parametrize(
    "args",
    [
        pytest.param((3.0,), id="float-stop"),
        pytest.param((2**31,), id="stop-beyond-int32"),
        pytest.param((-(2**31) - 1,), id="stop-below-int32"),
        pytest.param((0, 3.0), id="float-stop-2"),
        pytest.param((0, 4, 1.0), id="float-step"),
        pytest.param((None,), id="None"),
    ],
)
def test_no_overload_matches(name, args):
    func, calls = recorder(lambda *a: var(BinaryPoly, 0))
    with pytest.raises(TypeError):
        fold(name)(*args, func)
    assert calls == []


@pytest.mark.parametrize("name", ALL_FOLDS)
def test_func_must_be_callable(name):
    with pytest.raises(TypeError):
        fold(name)(3, 5)
    with pytest.raises(TypeError):
        fold(name)([0, 1], "BinaryPoly")


# ---- pair_sum with callables -------------------------------------------------

PAIR_CALLS_2 = [
    pytest.param((3,), [(0, 1), (0, 1), (0, 2), (1, 2)], id="stop"),
    pytest.param((1, 4), [(1, 2), (1, 2), (1, 3), (2, 3)], id="start-stop"),
    pytest.param((2, 8, 3), [(2, 5), (2, 5)], id="step"),
    pytest.param((5, 0, -2), [(5, 3), (5, 3), (5, 1), (3, 1)], id="negative-step"),
    pytest.param((-1, 1), [(U32 - 1, 0), (U32 - 1, 0)], id="negative-start"),
    pytest.param((0,), [(0, 1)], id="empty"),
    pytest.param((1,), [(0, 1)], id="one-value"),
    pytest.param((5, 6), [(5, 6)], id="probe-outside-range"),
    # start + step in 32-bit arithmetic: 2**31 - 1 + 1 wraps to -2**31.
    pytest.param((2**31 - 1, 2**31 - 1), [(2**31 - 1, 2**31)], id="probe-wraps"),
    pytest.param(([7, 3],), [(7, 3), (7, 3)], id="iterable-order"),
    pytest.param(([0, 1, 2],), [(0, 1), (0, 1), (0, 2), (1, 2)], id="iterable"),
    pytest.param(([True, 2],), [(1, 2), (1, 2)], id="iterable-bool"),
    pytest.param(([0, U32 - 1],), [(0, U32 - 1), (0, U32 - 1)], id="iterable-max-index"),
]


@pytest.mark.parametrize("cls", ALL_KINDS)
@pytest.mark.parametrize("form,expected_calls", PAIR_CALLS_2)
def test_pair_sum_two_parameter_callable(cls, form, expected_calls):
    func, calls = recorder(lambda i, j: cls({(i, j): 1, i: 1}), arity=2)
    result = morvane.pair_sum(*form, func)
    assert calls == expected_calls
    assert all(type(v) is int for pair in calls for v in pair)
    expected = Counter()
    for i, j in expected_calls[1:]:  # the probe contributes nothing
        expected.update(terms(cls({(i, j): 1, i: 1})))
    assert_poly(result, cls, dict(expected))


PAIR_CALLS_1 = [
    pytest.param((3,), [0, 0, 1, 0, 2, 1, 2], id="stop"),
    pytest.param((5, 0, -2), [5, 5, 3, 5, 1, 3, 1], id="negative-step"),
    pytest.param((-1, 1), [U32 - 1, U32 - 1, 0], id="negative-start"),
    pytest.param((0,), [0], id="empty"),
    pytest.param((4, 5), [4], id="one-value"),
    pytest.param(([0, 1, 2],), [0, 0, 1, 0, 2, 1, 2], id="iterable"),
    pytest.param(([2, 2],), [2, 2, 2], id="iterable-repeat"),
]


@pytest.mark.parametrize("cls", ALL_KINDS)
@pytest.mark.parametrize("form,expected_calls", PAIR_CALLS_1)
def test_pair_sum_one_parameter_callable(cls, form, expected_calls):
    func, calls = recorder(lambda i: var(cls, i, symbol="z"))
    result = morvane.pair_sum(*form, func)
    assert calls == expected_calls
    values = list(range(*form)) if isinstance(form[0], int) else form[0]
    values = [v % U32 for v in values]
    assert_poly(result, cls, expected_terms("pair_sum", cls, values))


def test_pair_sum_one_parameter_multiplies_whole_results():
    func, calls = recorder(lambda i: IsingPoly({i: 1, (): i + 1}))
    result = morvane.pair_sum(3, func)
    expected = Counter()
    for p, q in itertools.combinations(range(3), 2):
        expected.update({(p, q): 1, (p,): q + 1, (q,): p + 1, (): (p + 1) * (q + 1)})
    assert_poly(result, IsingPoly, dict(expected))


@pytest.mark.parametrize(
    "func,arity",
    [
        pytest.param(lambda i, j=0: None, 2, id="defaulted"),
        pytest.param(lambda *args: None, 1, id="star-args"),
        pytest.param(lambda i, **kw: None, 2, id="kwargs"),
    ],
)
def test_pair_sum_arity_counts_every_parameter(func, arity):
    calls = []

    def wrapped(*args):
        calls.append(args)
        return BinaryPoly({(args[0],): 1})

    # Keep the signature of func, call through wrapped.
    wrapped.__signature__ = inspect.signature(func)
    morvane.pair_sum(3, wrapped)
    assert all(len(a) == arity for a in calls)
    assert len(calls) == (4 if arity == 2 else 7)


@pytest.mark.parametrize(
    "func",
    [lambda: None, lambda i, j, k: None],
    ids=["no-parameter", "three-parameters"],
)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_pair_sum_other_arity_is_refused(func, form):
    calls = []

    def wrapped(*args):
        calls.append(args)

    wrapped.__signature__ = inspect.signature(func)
    with pytest.raises(ValueError, match="^Invalid argument$"):
        morvane.pair_sum(*form, wrapped)
    assert calls == []


def test_pair_sum_signature_error_propagates():
    # A built-in without a signature: inspect's own error, unchanged.
    func = morvane.sum_poly
    with pytest.raises(ValueError) as expected:
        inspect.signature(func)
    with pytest.raises(ValueError) as info:
        morvane.pair_sum(3, func)
    assert str(info.value) == str(expected.value)


@pytest.mark.parametrize("arity", [1, 2])
@pytest.mark.parametrize("returned", [5, 0.5, None, "x"], ids=["int", "float", "None", "str"])
@pytest.mark.parametrize("form", [(3,), (0,), ([0, 1, 2],)], ids=["range", "empty", "iterable"])
def test_pair_sum_probe_of_no_kind(arity, returned, form):
    func, calls = recorder(lambda *a: returned, arity=arity)
    with pytest.raises(ValueError, match="^Invalid argument$"):
        morvane.pair_sum(*form, func)
    assert len(calls) == 1


@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_pair_sum_later_none_fails_once(form):
    func, calls = recorder(lambda i, j: None if (i, j) == (0, 2) else var(BinaryPoly, i), arity=2)
    with pytest.raises(RuntimeError) as info:
        morvane.pair_sum(*form, func)
    assert type(info.value) is RuntimeError and str(info.value) == ""
    assert calls == [(0, 1), (0, 1), (0, 2)]

    func, calls = recorder(lambda i: None if i == 2 else var(BinaryPoly, i))
    with pytest.raises(RuntimeError) as info:
        morvane.pair_sum(*form, func)
    assert str(info.value) == ""
    assert calls == [0, 0, 1, 0, 2]


@pytest.mark.parametrize(
    "first,later",
    [(BinaryPoly, BinaryIntPoly), (IsingPoly, BinaryPoly), (IsingIntPoly, lambda i: 3)],
    ids=["real-then-int", "ising-then-binary", "then-number"],
)
def test_pair_sum_later_result_of_another_kind(first, later):
    func, calls = recorder(
        lambda i, j: first({i: 1}) if (i, j) == (0, 1) else later({j: 1}), arity=2)
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        morvane.pair_sum(3, func)
    assert calls == [(0, 1), (0, 1), (0, 2)]


def test_pair_sum_exception_of_the_callable_propagates():
    error = ArithmeticError("pair")

    def result(i, j):
        if j == 2:
            raise error
        return var(BinaryPoly, i)

    func, calls = recorder(result, arity=2)
    with pytest.raises(ArithmeticError) as info:
        morvane.pair_sum(3, func)
    assert info.value is error
    assert calls == [(0, 1), (0, 1), (0, 2)]


@pytest.mark.parametrize("cls", ALL_KINDS)
@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_pair_sum_cancelled_monomial_leaves_no_term(cls, form):
    parts = {(0, 1): var(cls, 0), (0, 2): var(cls, 0, -1), (1, 2): var(cls, 1)}
    assert_poly(morvane.pair_sum(*form, lambda i, j: parts[i, j]), cls, {(1,): 1})


@pytest.mark.parametrize("cls", REAL_KINDS)
def test_pair_sum_cancellation_within_tolerance(cls):
    parts = {(0, 1): 0.1, (0, 2): 0.2, (1, 2): -0.3}
    result = morvane.pair_sum([0, 1, 2], lambda i, j: var(cls, 0, parts[i, j]))
    assert_poly(result, cls, {})


@pytest.mark.parametrize("cls", ALL_KINDS)
def test_pair_sum_stored_polynomial_is_never_changed(cls):
    p = cls({0: 2, (0, 1): 3})
    before = terms(p)
    morvane.pair_sum(4, lambda i, j: p)
    morvane.pair_sum([0, 1, 2], lambda i: p)
    assert terms(p) == before


@pytest.mark.parametrize("func", [lambda i: pytest.fail("called"), BinaryPoly, IsingPoly],
                         ids=["callable", "BinaryPoly", "IsingPoly"])
@pytest.mark.parametrize("items", [[], [3]], ids=["empty", "one-item"])
def test_pair_sum_needs_two_items(func, items):
    with pytest.raises(ValueError, match="^Invalid argument$"):
        morvane.pair_sum(items, func)
    # The length test comes before the name and the arity are looked at.
    with pytest.raises(ValueError, match="^Invalid argument$"):
        morvane.pair_sum(items, CallableWithoutName())
    with pytest.raises(ValueError, match="^Invalid argument$"):
        morvane.pair_sum(items, lambda: None)


@pytest.mark.parametrize("form", [(3,), ([0, 1, 2],)], ids=["range", "iterable"])
def test_pair_sum_reads_a_bytes_name(form):
    instance = CallableWithoutName()
    instance.__name__ = b"IsingInt_pairs"
    result = morvane.pair_sum(*form, instance)
    assert_poly(result, IsingIntPoly, {(0, 1): 1, (0, 2): 1, (1, 2): 1})
    assert instance.calls == []


def test_pair_sum_shortcut_over_one_value_range_is_empty():
    assert_poly(morvane.pair_sum(1, BinaryPoly), BinaryPoly, {})
    assert_poly(morvane.pair_sum(0, IsingIntPoly), IsingIntPoly, {})


# ---- list forms ----------------------------------------------------------------

LIST_FOLDS = {
    "sum_poly": ALL_KINDS,
    "pair_sum": ALL_KINDS,
    "product": ALL_KINDS,
    "union": BINARY_KINDS,
    "intersection": BINARY_KINDS,
    "symmetric_difference": BINARY_KINDS,
}


@pytest.mark.parametrize("name,cls", fold_kind_params(LIST_FOLDS))
@pytest.mark.parametrize(
    "indices",
    [[0, 1], [0, 1, 2], [0, 1, 0, 2], [3, 3], [5]],
    ids=str,
)
def test_list_form_over_variables(name, cls, indices):
    polys = [var(cls, i, symbol="z") for i in indices]
    result = fold(name)(polys)
    assert_poly(result, cls, expected_terms(name, cls, indices))
    # The elements are copies: the caller's polynomials are unchanged.
    assert [terms(p) for p in polys] == [{(i,): 1} for i in indices]
    assert all(p.symbol == "z" for p in polys)
    assert all(result is not p for p in polys)


@pytest.mark.parametrize(
    "name,cls,polys,expected",
    [
        ("sum_poly", BinaryPoly, [{0: 1}, {1: 1}, {0: 1}], {(0,): 2, (1,): 1}),
        ("pair_sum", BinaryPoly, [{0: 1}, {1: 1}, {2: 1}], {(0, 1): 1, (0, 2): 1, (1, 2): 1}),
        ("pair_sum", BinaryIntPoly, [{0: 1}, {0: 1}], {(0,): 1}),
        ("pair_sum", IsingPoly, [{0: 1}, {0: 1}], {(): 1}),
        ("product", IsingIntPoly, [{0: 1}, {0: 1}], {(): 1}),
        ("product", BinaryPoly, [{0: 1}, {1: 1}], {(0, 1): 1}),
        ("intersection", BinaryPoly, [{0: 1}, {1: 1}], {(0, 1): 1}),
        ("union", BinaryPoly, [{0: 1}, {1: 1}], {(0,): 1, (1,): 1, (0, 1): -1}),
        ("symmetric_difference", BinaryIntPoly, [{0: 1}, {1: 1}],
         {(0,): 1, (1,): 1, (0, 1): -2}),
        ("union", BinaryIntPoly, [{0: 2}, {0: 3}], {(0,): -1}),
        ("sum_poly", BinaryPoly, [{0: 0.1}, {0: 0.2}, {0: -0.3}], {}),
        ("sum_poly", IsingIntPoly, [{0: 2, (): 1}, {0: -2}], {(): 1}),
        ("pair_sum", IsingIntPoly, [{0: 1, (): 2}, {1: 3}],
         {(0, 1): 3, (1,): 6}),
    ],
)
def test_list_form_literal_results(name, cls, polys, expected):
    assert_poly(fold(name)([cls(p) for p in polys]), cls, expected)


@pytest.mark.parametrize(
    "name,expected",
    [
        ("sum_poly", {}),
        ("pair_sum", {}),
        ("product", {(): 1}),
        ("union", {}),
        ("intersection", {(): 1}),
        ("symmetric_difference", {}),
    ],
)
def test_list_form_of_empty_list_is_binary(name, expected):
    assert_poly(fold(name)([]), BinaryPoly, expected)
    assert_poly(fold(name)(list=()), BinaryPoly, expected)


@pytest.mark.parametrize("name,cls", fold_kind_params(LIST_FOLDS))
def test_list_form_of_one_element(name, cls):
    p = cls({(0, 1): 3, 2: -1, (): 4})
    p.symbol = "w"
    result = fold(name)([p])
    assert result is not p
    assert_poly(result, cls, {} if name == "pair_sum" else terms(p))
    assert p.symbol == "w"


@pytest.mark.parametrize("name,cls", fold_kind_params(LIST_FOLDS))
def test_list_form_accepts_tuples_and_keyword(name, cls):
    polys = (var(cls, 0), var(cls, 1))
    expected = expected_terms(name, cls, [0, 1])
    assert_poly(fold(name)(polys), cls, expected)
    assert_poly(fold(name)(list=list(polys)), cls, expected)


@pytest.mark.parametrize("name", LIST_FOLDS)
@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: [var(BinaryPoly, 0), var(BinaryIntPoly, 1)], id="mixed-kinds"),
        pytest.param(lambda: [var(IsingPoly, 0), var(IsingIntPoly, 1)], id="mixed-ising"),
        pytest.param(lambda: [var(BinaryPoly, 0), 1], id="number"),
        pytest.param(lambda: [var(BinaryPoly, 0), None], id="None"),
        pytest.param(lambda: (p for p in [var(BinaryPoly, 0)]), id="generator"),
        pytest.param(lambda: {0: var(BinaryPoly, 0)}, id="dict"),
        pytest.param(lambda: {var(BinaryPoly, 0).symbol}, id="set"),
        pytest.param(lambda: "ab", id="str"),
    ],
)
def test_list_form_refuses(name, make):
    argument = make()
    if name == "sum_poly" and isinstance(argument, str):
        # A lone string reaches the Einstein-summation form of sum_poly, which
        # finds no polynomial array among its (missing) operands.
        with pytest.raises(RuntimeError, match="operand is not polynomial array"):
            fold(name)(argument)
        return
    with pytest.raises(TypeError):
        fold(name)(argument)


@pytest.mark.parametrize("name", ["union", "intersection", "symmetric_difference"])
@pytest.mark.parametrize("cls", [IsingPoly, IsingIntPoly])
def test_set_operations_have_no_ising_list_form(name, cls):
    with pytest.raises(TypeError):
        fold(name)([var(cls, 0), var(cls, 1)])
