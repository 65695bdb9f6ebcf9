"""The module surface: initialisation and submodules, the symbol generators
(single polynomials) and decode_solution."""

import functools
import importlib
import sys
import types
from collections import OrderedDict

import numpy as np
import pytest

import morvane
from morvane import (
    BinaryIntPoly,
    BinaryIntSymbolGenerator,
    BinaryPoly,
    BinarySymbolGenerator,
    IsingIntPoly,
    IsingIntSymbolGenerator,
    IsingPoly,
    IsingSymbolGenerator,
    SymbolGenerator,
    decode_solution,
)

U32 = 2**32
CAST_ERROR = "Unable to cast Python instance"

# generator class -> (polynomial class, coefficient type, default letter)
GENERATORS = {
    BinarySymbolGenerator: (BinaryPoly, float, "q"),
    BinaryIntSymbolGenerator: (BinaryIntPoly, int, "q"),
    IsingSymbolGenerator: (IsingPoly, float, "s"),
    IsingIntSymbolGenerator: (IsingIntPoly, int, "s"),
}
GENERATOR_CLASSES = list(GENERATORS)


def assert_variable(p, gen_cls, index):
    """p is the one-term polynomial 1 * x_index of the generator's kind."""
    poly_cls, coef_type, letter = GENERATORS[gen_cls]
    assert type(p) is poly_cls
    d = p.asdict()
    assert d == {(index,): 1}
    assert type(d[(index,)]) is coef_type
    assert p.symbol == letter


# ---- module initialisation ---------------------------------------------------


def test_version():
    assert morvane.__version__ == "0.11.1"
    assert type(morvane.__version__) is str


def test_module_has_no_docstring():
    assert morvane.__name__ == "morvane"
    assert morvane.__doc__ is None


@pytest.mark.parametrize("path", ["constraint", "client", "client.ocean"])
def test_submodule(path):
    module = functools.reduce(getattr, path.split("."), morvane)
    full_name = "morvane." + path
    assert isinstance(module, types.ModuleType)
    assert module.__name__ == full_name
    assert module.__doc__ is None
    # Registered under the dotted name, so the import statement finds it.
    assert sys.modules[full_name] is module
    assert importlib.import_module(full_name) is module


# ---- symbol generators -------------------------------------------------------


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
def test_generator_hands_out_consecutive_variables(gen_cls):
    gen = gen_cls()
    for i in range(4):
        assert_variable(gen.scalar(), gen_cls, i)


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
@pytest.mark.parametrize("start", [0, 5, 2**31, U32 - 2])
def test_generator_with_start(gen_cls, start):
    gen = gen_cls(start)
    assert_variable(gen.scalar(), gen_cls, start)
    assert_variable(gen.scalar(), gen_cls, start + 1)


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
def test_generator_stops_after_the_last_index(gen_cls):
    gen = gen_cls(U32 - 1)
    assert_variable(gen.scalar(), gen_cls, U32 - 1)
    # Wrapping to 0 would hand out variables again; nothing resets the count.
    for _ in range(2):
        with pytest.raises(OverflowError):
            gen.scalar()


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
def test_generators_are_independent(gen_cls):
    a, b = gen_cls(3), gen_cls(3)
    first = a.scalar()
    a.scalar()
    assert_variable(b.scalar(), gen_cls, 3)
    assert b.scalar().asdict() == {(4,): 1}
    assert first.asdict() == {(3,): 1}  # later calls leave earlier results alone


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
@pytest.mark.parametrize(
    "args,kwargs",
    [
        pytest.param((-1,), {}, id="negative"),
        pytest.param((U32,), {}, id="too-large"),
        pytest.param((2.0,), {}, id="float"),
        pytest.param(("1",), {}, id="str"),
        pytest.param((1, 2), {}, id="two-arguments"),
        pytest.param((), {"start": 3}, id="keyword"),
    ],
)
def test_generator_constructor_refuses(gen_cls, args, kwargs):
    with pytest.raises(TypeError):
        gen_cls(*args, **kwargs)


@pytest.mark.parametrize("gen_cls", GENERATOR_CLASSES)
def test_scalar_takes_no_argument(gen_cls):
    gen = gen_cls()
    with pytest.raises(TypeError):
        gen.scalar(1)
    # A refused call consumes no index.
    assert_variable(gen.scalar(), gen_cls, 0)


class Named:
    def __init__(self, name):
        self.__name__ = name


DESIGNATORS = [
    ("BinaryInt", BinaryIntSymbolGenerator),
    ("BinaryIntegers", BinaryIntSymbolGenerator),
    ("Binary", BinarySymbolGenerator),
    ("BinaryX", BinarySymbolGenerator),
    ("IsingInt", IsingIntSymbolGenerator),
    ("Ising", IsingSymbolGenerator),
    (BinaryPoly, BinarySymbolGenerator),
    (BinaryIntPoly, BinaryIntSymbolGenerator),
    (IsingPoly, IsingSymbolGenerator),
    (IsingIntPoly, IsingIntSymbolGenerator),
    (BinaryIntSymbolGenerator, BinaryIntSymbolGenerator),
    (IsingSymbolGenerator, IsingSymbolGenerator),
    (Named("IsingIntWhatever"), IsingIntSymbolGenerator),
    (type("BinaryThing", (), {}), BinarySymbolGenerator),
]


@pytest.mark.parametrize("designator,gen_cls", DESIGNATORS, ids=str)
def test_symbol_generator_factory(designator, gen_cls):
    gen = SymbolGenerator(designator)
    assert type(gen) is gen_cls
    assert_variable(gen.scalar(), gen_cls, 0)
    assert_variable(gen.scalar(), gen_cls, 1)
    gen = SymbolGenerator(designator, 7)
    assert type(gen) is gen_cls
    assert_variable(gen.scalar(), gen_cls, 7)


def test_symbol_generator_factory_largest_start():
    gen = SymbolGenerator("IsingInt", 2**31 - 1)
    assert_variable(gen.scalar(), IsingIntSymbolGenerator, 2**31 - 1)


@pytest.mark.parametrize(
    "designator",
    ["Isin", "binary", "isingInt", "", "Poly", int, Named("qBinary")],
    ids=str,
)
def test_symbol_generator_factory_unknown_kind(designator):
    with pytest.raises(RuntimeError, match="^invalid polynomial type$"):
        SymbolGenerator(designator)
    with pytest.raises(RuntimeError, match="^invalid polynomial type$"):
        SymbolGenerator(designator, 3)


@pytest.mark.parametrize("start", [-1, -(2**31)])
def test_symbol_generator_factory_negative_start(start):
    with pytest.raises(ValueError, match="^start index must not be negative$"):
        SymbolGenerator(BinaryPoly, start)


def test_symbol_generator_factory_designator_errors():
    # No __name__: the attribute lookup's own error.
    with pytest.raises(AttributeError):
        SymbolGenerator(5)
    with pytest.raises(AttributeError):
        SymbolGenerator(functools.partial(BinaryPoly), 1)
    # A __name__ that is no string: the binding layer's cast error.
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        SymbolGenerator(Named(3))


@pytest.mark.parametrize(
    "args,kwargs",
    [
        pytest.param((BinaryPoly, 2**31), {}, id="start-beyond-int32"),
        pytest.param((BinaryPoly, 1.0), {}, id="float-start"),
        pytest.param((BinaryPoly, 1, 2), {}, id="three-arguments"),
        pytest.param((), {}, id="no-argument"),
        pytest.param((), {"PolyType": BinaryPoly}, id="keyword"),
        pytest.param((BinaryPoly,), {"start": 2}, id="keyword-start"),
    ],
)
def test_symbol_generator_factory_no_overload(args, kwargs):
    with pytest.raises(TypeError):
        SymbolGenerator(*args, **kwargs)


# ---- decode_solution: dictionaries -------------------------------------------


@pytest.mark.parametrize(
    "args,kwargs,expected",
    [
        pytest.param(({0: 1, 3: 0},), {}, [1, 1, 1, 0], id="default-1"),
        pytest.param(({3: 0, 0: 1},), {}, [1, 1, 1, 0], id="order-free"),
        pytest.param(({0: 1, 3: 0}, 0), {}, [1, 0, 0, 0], id="default-0"),
        pytest.param(({0: 1, 3: 0},), {"default": -7}, [1, -7, -7, 0], id="default-keyword"),
        pytest.param((), {"solution": {2: 5}}, [1, 1, 5], id="solution-keyword"),
        pytest.param(({},), {}, [], id="empty"),
        pytest.param(({1: 2**31 - 1, 0: -(2**31)},), {}, [-(2**31), 2**31 - 1], id="int32-limits"),
        pytest.param((OrderedDict([(1, 0)]),), {}, [1, 0], id="dict-subclass"),
        pytest.param(({np.int64(1): np.int32(4)},), {}, [1, 4], id="numpy-integers"),
    ],
)
def test_decode_dict_to_flat_array(args, kwargs, expected):
    result = decode_solution(*args, **kwargs)
    assert isinstance(result, np.ndarray)
    assert result.dtype == np.int32
    assert result.shape == (len(expected),)
    assert result.tolist() == expected


@pytest.mark.parametrize(
    "shape,kwargs,expected",
    [
        pytest.param((2, 3), {}, [[1, 1, 1], [0, 1, 1]], id="longer-than-keys"),
        pytest.param((1, 2), {}, [[1, 1]], id="entries-dropped"),
        pytest.param((4,), {"default": 0}, [1, 0, 0, 0], id="exact"),
        pytest.param((3, 2), {"default": 9}, [[1, 9], [9, 0], [9, 9]], id="default"),
        pytest.param((np.int64(2), True), {}, [[1], [1]], id="numpy-and-bool"),
    ],
)
def test_decode_dict_to_shaped_array(shape, kwargs, expected):
    result = decode_solution({0: 1, 3: 0}, shape, **kwargs)
    assert result.dtype == np.int32
    assert result.shape == tuple(int(d) for d in shape)
    assert result.tolist() == expected
    by_keyword = decode_solution(solution={0: 1, 3: 0}, shape=shape, **kwargs)
    assert by_keyword.tolist() == expected


def test_decode_dict_to_zero_dimensional_array():
    result = decode_solution({0: 1, 3: 0}, ())
    assert result.dtype == np.int32
    assert result.shape == ()
    assert result.item() == 1
    assert decode_solution({0: 4}, (), 0).item() == 4


@pytest.mark.parametrize("shape", [(0,), (2, 0), (0, 3)], ids=str)
def test_decode_dict_to_empty_shape(shape):
    result = decode_solution({0: 1, 3: 0}, shape)
    assert result.dtype == np.int32
    assert result.shape == shape
    assert result.size == 0


def test_decode_dict_shape_errors():
    with pytest.raises(ValueError):
        decode_solution({0: 1}, (2, -1))
    for bad in ("2", 1.5, None):
        with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
            decode_solution({0: 1}, (2, bad))
    # Every item is converted before a negative one is refused.
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        decode_solution({0: 1}, (-1, 1.5))


@pytest.mark.parametrize(
    "args",
    [
        pytest.param(({-1: 1},), id="negative-key"),
        pytest.param(({U32: 1},), id="key-too-large"),
        pytest.param(({0: 2**31},), id="value-too-large"),
        pytest.param(({0: 1.0},), id="float-value"),
        pytest.param(({1.0: 1},), id="float-key"),
        pytest.param(({"0": 1},), id="str-key"),
        pytest.param(({0: 1}, 1.5), id="float-default"),
        pytest.param(({0: 1}, [2, 3]), id="list-shape"),
        pytest.param(([(0, 1)],), id="pairs-list-without-solution"),
        pytest.param(((BinaryPoly({0: 1}),), {0: 1}), id="tuple-of-polynomials"),
    ],
)
def test_decode_no_overload(args):
    with pytest.raises(TypeError):
        decode_solution(*args)


# ---- decode_solution: nested lists -------------------------------------------


class Recorder:
    """An item that answers replace_all and replace, logging its calls."""

    def __init__(self, tag):
        self.tag = tag
        self.calls = []

    def replace_all(self, *args):
        self.calls.append(("replace_all", args))
        return ("all", self.tag)

    def replace(self, *args):
        self.calls.append(("replace", args))
        return ("one", self.tag)


class OnlyReplaceAll:
    def replace_all(self, *args):
        raise AssertionError("not asked for")


class OnlyReplace:
    def replace(self, *args):
        raise AssertionError("not asked for")


class BrokenAttribute:
    @property
    def replace_all(self):
        raise KeyError("lookup fails")

    @property
    def replace(self):
        raise KeyError("lookup fails")


@pytest.mark.parametrize(
    "extra,kwargs,default",
    [
        pytest.param((), {}, 1, id="default-1"),
        pytest.param((0,), {}, 0, id="positional-default"),
        pytest.param((), {"default": -3}, -3, id="keyword-default"),
    ],
)
def test_decode_list_calls_replace_all(extra, kwargs, default):
    p, q, r = Recorder("p"), Recorder("q"), Recorder("r")
    solution = object()  # passed on untouched, whatever it is
    items = [[p, q], [r]]
    result = decode_solution(items, solution, *extra, **kwargs)
    assert result == [[("all", "p"), ("all", "q")], [("all", "r")]]
    for item in (p, q, r):
        assert len(item.calls) == 1
        method, args = item.calls[0]
        assert method == "replace_all"
        assert args[0] is solution
        assert args[1] == default and type(args[1]) is int
    assert items == [[p, q], [r]]


def test_decode_list_calls_replace_with_none_default():
    p, q = Recorder("p"), Recorder("q")
    solution = {0: 1}
    for result in (
        decode_solution([p, [[q]]], solution, None),
        decode_solution(array=[p, [[q]]], solution=solution, default=None),
    ):
        assert result == [("one", "p"), [[("one", "q")]]]
    assert p.calls == [("replace", (solution,))] * 2
    assert q.calls == [("replace", (solution,))] * 2


@pytest.mark.parametrize("none_default", [False, True], ids=["replace_all", "replace"])
def test_decode_list_keeps_other_items(none_default):
    other_method = OnlyReplaceAll() if none_default else OnlyReplace()
    keep = [5, None, (1, 2), 2.5, {"a": 1}, other_method]
    broken = BrokenAttribute()
    items = keep + [broken]
    extra = (None,) if none_default else ()
    result = decode_solution(items, {0: 1}, *extra)
    assert result is not items
    assert len(result) == len(items)
    assert all(a is b for a, b in zip(result, items))


def test_decode_list_str_item_is_asked_to_replace():
    # str has a replace method; called with one argument it fails.
    assert decode_solution(["ab"], {0: 1})[0] == "ab"
    with pytest.raises(TypeError):
        decode_solution(["ab"], {0: 1}, None)


def test_decode_list_always_builds_new_lists():
    inner_a, inner_b = [], [7]
    items = [inner_a, inner_b]
    result = decode_solution(items, {})
    assert result == [[], [7]]
    assert result is not items
    assert result[0] is not inner_a and result[1] is not inner_b
    assert decode_solution([], {}) == []
    assert items == [[], [7]]


def test_decode_list_descends_into_list_subclasses_only():
    class Sub(list):
        pass

    p = Recorder("p")
    result = decode_solution(Sub([Sub([p]), (p,)]), {})
    assert type(result) is list and type(result[0]) is list
    assert result[0] == [("all", "p")]
    assert result[1] == (p,)  # a tuple is an item like any other
    assert len(p.calls) == 1


def test_decode_list_exception_propagates():
    error = ArithmeticError("item")

    class Failing:
        def replace_all(self, *args):
            raise error

    after = Recorder("after")
    with pytest.raises(ArithmeticError) as info:
        decode_solution([[Failing()], after], {})
    assert info.value is error
    assert after.calls == []


@pytest.mark.parametrize("extra", [(), (None,)], ids=["replace_all", "replace"])
def test_decode_self_containing_list(extra):
    items = [1]
    items.append(items)
    with pytest.raises(RecursionError):
        decode_solution(items, {0: 1}, *extra)
    # The interpreter is still usable afterwards.
    assert decode_solution([[1]], {}) == [[1]]


def test_decode_list_of_polynomials():
    x0, x1 = BinaryPoly({0: 1}), BinaryIntPoly({1: 2, (): 1})
    solution = {0: 1, 1: 0}
    result = decode_solution([[x0], [x1, 3]], solution)
    assert result == [[x0.replace_all(solution, 1)], [x1.replace_all(solution, 1), 3]]
    assert result[0][0] == 1 and result[1][0] == 1
    assert decode_solution([x1], {0: 1}, 0) == [1]
    replaced = decode_solution([x1], {1: 1}, None)
    assert type(replaced[0]) is BinaryIntPoly
    assert replaced[0].asdict() == {(): 3}
