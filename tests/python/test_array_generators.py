"""Arrays of fresh variables: the array methods of the four symbol generator
classes and the module function gen_symbols."""

import numpy as np
import pytest

import morvane
from test_array_family import CAST_ERROR, KINDS, kind, numbers_of  # noqa: F401  (fixture)


def assert_variables(kind, a, start, shape):
    """a is an array of the kind holding x_start, x_start+1, ... row-major,
    each with coefficient 1 of the kind's coefficient type."""
    assert type(a) is kind.array
    assert a.shape == shape
    expected = np.arange(start, start + int(np.prod(shape))).reshape(shape)
    assert numbers_of(a).tolist() == expected.tolist()
    coefficient_type = int if kind.integer else float
    for idx in np.ndindex(shape):
        p = a[idx]
        assert p.symbol == kind.letter
        assert all(type(c) is coefficient_type for c in p.asdict().values())


def next_index(gen):
    return next(iter(gen.scalar().asdict()))[0]


# ---- generator classes ----------------------------------------------------------------


@pytest.mark.parametrize(
    "args,kwargs,shape",
    [
        ((2, 3), {}, (2, 3)),
        (((2, 3),), {}, (2, 3)),
        ((), {"shape": (2, 3)}, (2, 3)),
        ((5,), {}, (5,)),
        (((5,),), {}, (5,)),
        ((), {"shape": (5,)}, (5,)),
        ((), {}, ()),
        (((),), {}, ()),
        ((0,), {}, (0,)),
        ((2, 0, 3), {}, (2, 0, 3)),
        ((np.int64(2), True), {}, (2, 1)),
    ],
    ids=str,
)
@pytest.mark.parametrize("start", [0, 7])
def test_generator_array(kind, args, kwargs, shape, start):
    gen = kind.gen(start) if start else kind.gen()
    a = gen.array(*args, **kwargs)
    assert_variables(kind, a, start, shape)
    assert next_index(gen) == start + int(np.prod(shape))


def test_generator_arrays_continue_the_numbering(kind):
    gen = kind.gen()
    first = gen.array(2, 3)
    assert gen.scalar().asdict() == {(6,): 1}
    second = gen.array(2)
    assert_variables(kind, first, 0, (2, 3))
    assert_variables(kind, second, 7, (2,))


@pytest.mark.parametrize("args", [([2, 3],), (-1,), (2.0,), (2, "3"), ((2, -1),), ((None,),)], ids=repr)
def test_generator_array_cast_errors_consume_nothing(kind, args):
    gen = kind.gen(4)
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        gen.array(*args)
    assert next_index(gen) == 4


def test_generator_array_argument_mismatch(kind):
    gen = kind.gen()
    with pytest.raises(TypeError):
        gen.array(shape=[2, 3])
    with pytest.raises(TypeError):
        gen.array(2, shape=(3,))
    assert next_index(gen) == 0


def test_generator_array_too_large(kind):
    gen = kind.gen(3)
    with pytest.raises(ValueError):
        gen.array(2**40, 2**40)
    assert next_index(gen) == 3


def test_generated_arrays_are_independent(kind):
    gen = kind.gen()
    a = gen.array(2)
    a[0] = 5
    b = kind.gen().array(2)
    assert numbers_of(b).tolist() == [0, 1]


# ---- gen_symbols ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "args,kwargs,start,shape",
    [
        ((2, (3,)), {}, 2, (3,)),
        ((2, 3), {}, 0, (2, 3)),
        ((3,), {}, 0, (3,)),
        ((1, (2, 2)), {}, 1, (2, 2)),
        ((), {"start": 5, "shape": (2,)}, 5, (2,)),
        ((4, (2, 0)), {}, 4, (2, 0)),
        ((0,), {}, 0, (0,)),
        ((2**31 - 1, (1,)), {}, 2**31 - 1, (1,)),
        ((np.int64(2), 1), {}, 0, (2, 1)),
    ],
    ids=str,
)
def test_gen_symbols(kind, args, kwargs, start, shape):
    for designator in (kind.poly, kind.name, kind.array):
        if kwargs:
            a = morvane.gen_symbols(PolyType=designator, **kwargs)
        else:
            a = morvane.gen_symbols(designator, *args)
        assert_variables(kind, a, start, shape)


def test_gen_symbols_keeps_no_generator(kind):
    a = morvane.gen_symbols(kind.poly, 4)
    b = morvane.gen_symbols(kind.poly, 4)
    assert numbers_of(a).tolist() == numbers_of(b).tolist() == [0, 1, 2, 3]


@pytest.mark.parametrize(
    "designator,expected",
    [
        ("BinaryInt", "BinaryIntPoly"),
        ("BinaryIntegers", "BinaryIntPoly"),
        ("Binary", "BinaryPoly"),
        ("BinaryX", "BinaryPoly"),
        ("IsingInt", "IsingIntPoly"),
        ("Ising", "IsingPoly"),
        (morvane.BinaryIntPolyArray, "BinaryIntPoly"),
        (morvane.IsingPolyArrayView2, "IsingPoly"),
        (morvane.IsingIntSymbolGenerator, "IsingIntPoly"),
        (type("BinaryThing", (), {}), "BinaryPoly"),
    ],
    ids=str,
)
def test_gen_symbols_kind_designators(designator, expected):
    kind = next(k for k in KINDS if k.name == expected)
    assert_variables(kind, morvane.gen_symbols(designator, 2), 0, (2,))
    assert_variables(kind, morvane.gen_symbols(designator, 3, (2,)), 3, (2,))


@pytest.mark.parametrize("designator,name", [("Isin", "Isin"), ("binary", "binary"), ("", ""), (int, "int")],
                         ids=str)
def test_gen_symbols_unknown_kind(designator, name):
    for args in ((designator, 2), (designator, 1, (2,))):
        with pytest.raises(ValueError) as info:
            morvane.gen_symbols(*args)
        assert str(info.value) == "Invalid PolyType name: " + name


@pytest.mark.parametrize(
    "args,message",
    [
        ((morvane.BinaryPoly, 0, (3,)), "start index must be positive"),
        ((morvane.BinaryPoly, -2, (3,)), "start index must be positive"),
        ((morvane.BinaryPoly, 0, ()), "no shape is given"),
        (("Nothing", 0, ()), "no shape is given"),
        ((morvane.BinaryPoly,), "no argument"),
        (("Nothing",), "no argument"),
        (("Nothing", 0, (2,)), "start index must be positive"),
    ],
    ids=str,
)
def test_gen_symbols_value_errors(args, message):
    with pytest.raises(ValueError) as info:
        morvane.gen_symbols(*args)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "args",
    [(morvane.BinaryPoly, 1.5, (2,)), (morvane.BinaryPoly, 1, [2, 3]), (morvane.BinaryPoly, -1),
     (morvane.BinaryPoly, 1, (2, -1)), (morvane.BinaryPoly, 1, (2.0,))],
    ids=str,
)
def test_gen_symbols_cast_errors(args):
    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        morvane.gen_symbols(*args)


def test_gen_symbols_argument_mismatch_and_designator_errors():
    with pytest.raises(TypeError):
        morvane.gen_symbols(morvane.BinaryPoly, start=1, shape=[2, 3])
    assert numbers_of(morvane.gen_symbols(morvane.BinaryPoly, 2, shape=(3,))).tolist() == [2, 3, 4]
    with pytest.raises(AttributeError):
        morvane.gen_symbols(5, 2)

    class Named:
        __name__ = 3

    with pytest.raises(RuntimeError, match="^" + CAST_ERROR):
        morvane.gen_symbols(Named(), 2)


def test_gen_symbols_too_large():
    with pytest.raises(ValueError):
        morvane.gen_symbols(morvane.BinaryPoly, 2**40, 2**40)
