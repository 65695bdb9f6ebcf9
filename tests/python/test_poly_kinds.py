"""The four polynomial classes BinaryPoly, BinaryIntPoly, IsingPoly and
IsingIntPoly: one suite over the behaviour they share, then the differences
between the kinds (integer coefficients, Ising monomials, logical operators,
floor division, the classes that mixed operations return).

Values of operator results are checked by brute force: a multilinear
polynomial is determined by its values on all 0/1 (or -1/+1) assignments, so
`values(p op x)` must equal `values(p) op values(x)` point by point.
"""

import itertools
import math
import operator
import re
from collections import Counter, namedtuple

import numpy as np
import pytest

import morvane
from morvane import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

CAST_ERROR = "Unable to cast Python instance"
TERM_ERROR = "Unable to cast Python object to Poly term"
EXPONENT_ERROR = "exponent value must be greater than or equal to 0"
U32_MAX = 2**32 - 1

# real: the class a result takes once a real number joins in (same variables);
# partner: the class with the same variables and the other coefficient type;
# to_ising, to_binary: the classes of the conversions; converted: their letters
# when the receiver's letter is x.
Kind = namedtuple(
    "Kind", "cls letter binary integer real partner to_ising to_binary converted"
)
KINDS = [
    Kind(BinaryPoly, "q", True, False, BinaryPoly, BinaryIntPoly, IsingPoly, BinaryPoly,
         ("s", "x")),
    Kind(BinaryIntPoly, "q", True, True, BinaryPoly, BinaryPoly, IsingPoly, BinaryIntPoly,
         ("s", "x")),
    Kind(IsingPoly, "s", False, False, IsingPoly, IsingIntPoly, IsingPoly, BinaryPoly,
         ("x", "q")),
    Kind(IsingIntPoly, "s", False, True, IsingPoly, IsingPoly, IsingPoly, BinaryIntPoly,
         ("s", "q")),
]
BY_CLASS = {k.cls: k for k in KINDS}
POLY_CLASSES = tuple(BY_CLASS)
INT_KINDS = [k for k in KINDS if k.integer]
REAL_KINDS = [k for k in KINDS if not k.integer]
BINARY_KINDS = [k for k in KINDS if k.binary]
ISING_KINDS = [k for k in KINDS if not k.binary]


def kind_params(kinds):
    return pytest.mark.parametrize("kind", kinds, ids=lambda k: k.cls.__name__)


@pytest.fixture(params=KINDS, ids=lambda k: k.cls.__name__)
def kind(request):
    return request.param


# ---- helpers -----------------------------------------------------------------

NVARS = 4  # every polynomial below uses variables 0..3 only


def values(p):
    """p evaluated on every assignment of variables 0..3 of its own kind."""
    domain = (0, 1) if isinstance(p, (BinaryPoly, BinaryIntPoly)) else (-1, 1)
    return [p.replace_all(list(a)) for a in itertools.product(domain, repeat=NVARS)]


def operand_values(kind, x):
    if isinstance(x, POLY_CLASSES):
        return values(x)
    if isinstance(x, (dict, list, tuple)):
        return values(kind.real(x))
    return [float(x)] * 2**NVARS


def check(p, cls, expected, letter=None):
    """p is a `cls` with exactly these terms, coefficients of the class's type."""
    assert type(p) is cls
    terms = p.asdict()
    coef_type = int if BY_CLASS[cls].integer else float
    assert all(type(c) is coef_type for c in terms.values()), terms
    assert terms == pytest.approx(expected, abs=1e-12)
    assert p.count() == len(expected)
    if letter is not None:
        assert p.symbol == letter


def raises(exc, message):
    """pytest.raises pinning the whole message; CAST_ERROR is pinned as a prefix."""
    tail = "" if message == CAST_ERROR else "$"
    return pytest.raises(exc, match="^" + re.escape(message) + tail)


def sample(cls):
    """2 v0 v1 - v2 + 1 (integer coefficients, so every kind can hold it)."""
    return cls({(0, 1): 2, 2: -1, (): 1})


# ---- construction ------------------------------------------------------------


@pytest.mark.parametrize(
    "args, expected",
    [
        ((), {}),
        (({},), {}),
        ((0,), {}),
        ((False,), {}),
        ((5,), {(): 5}),
        ((True,), {(): 1}),
        (([7],), {(): 7}),
        (([4, 2],), {(4,): 2}),
        (((1, 2),), {(1,): 2}),
        (([1, 2, 3],), {(1, 2): 3}),
        (([[1, 2], 3],), {(1, 2): 3}),
        ((((2, 1), 3),), {(1, 2): 3}),
        (([[], 2],), {(): 2}),
        ((range(3),), {(0, 1): 2}),
        (({(0, 1): 2, 3: -1, (): 5},), {(0, 1): 2, (3,): -1, (): 5}),
        (({True: 2},), {(1,): 2}),
        (({1: 0},), {}),
        ((1, [0, 2], {0: 3}), {(0,): 5, (): 1}),
        (({(0, 1): 1}, [[1, 0], -1]), {}),
        (({1: 2}, {1: -2}), {}),
        (([U32_MAX, 2],), {(U32_MAX,): 2}),
        (({0: -(2**31)},), {(0,): -(2**31)}),
    ],
)
def test_construct_from_terms_and_dicts(kind, args, expected):
    check(kind.cls(*args), kind.cls, expected, kind.letter)


# A repeated index: x*x = x for binary variables, s*s = 1 for Ising ones.
@pytest.mark.parametrize(
    "arg, binary, ising",
    [
        ([1, 1, 3], {(1,): 3}, {(): 3}),
        ([1, 1, 1, 3], {(1,): 3}, {(1,): 3}),
        ([1, 0, 1, 4], {(0, 1): 4}, {(0,): 4}),
        ({(2, 1, 2): 1}, {(1, 2): 1}, {(1,): 1}),
        ({(1, 1): 2, (): -2}, {(1,): 2, (): -2}, {}),
    ],
)
def test_construct_repeated_index(kind, arg, binary, ising):
    check(kind.cls(arg), kind.cls, binary if kind.binary else ising)


# Real coefficients: the real kinds keep them, the integer kinds truncate none.
@pytest.mark.parametrize(
    "args, expected",
    [
        ((2.5,), {(): 2.5}),
        ((2.0,), {(): 2.0}),
        (([0, 2.5],), {(0,): 2.5}),
        (({0: 1.5},), {(0,): 1.5}),
        (({0: 2**31},), {(0,): 2.0**31}),
        ((np.float64(0.5),), {(): 0.5}),
        (({1: 1e-11},), {}),
        (([1, 1.0], [1, -1.0]), {}),
    ],
)
def test_construct_real_coefficients(kind, args, expected):
    if kind.integer:
        with raises(RuntimeError, TERM_ERROR):
            kind.cls(*args)
    else:
        check(kind.cls(*args), kind.cls, expected)


@pytest.mark.parametrize(
    "args, exc, message",
    [
        (([],), ValueError, ""),
        (("",), ValueError, ""),
        (({"a": 1},), ValueError, ""),
        (({1.5: 1},), ValueError, ""),
        (({-1: 1},), RuntimeError, CAST_ERROR),
        (({2**32: 1},), RuntimeError, CAST_ERROR),
        (({(0, -1): 1},), RuntimeError, CAST_ERROR),
        (({((0, 1),): 1},), RuntimeError, CAST_ERROR),
        (([1.5, 2],), RuntimeError, CAST_ERROR),
        (([-1, 2],), RuntimeError, CAST_ERROR),
        (([2**32, 2],), RuntimeError, CAST_ERROR),
        (([(1, "a"), 2],), RuntimeError, CAST_ERROR),
        ((("12", 3),), RuntimeError, CAST_ERROR),
        ((None,), RuntimeError, TERM_ERROR),
        (("a",), RuntimeError, TERM_ERROR),
        (({0: "x"},), RuntimeError, TERM_ERROR),
        (({0: None},), RuntimeError, TERM_ERROR),
        (({1: 10**400},), RuntimeError, TERM_ERROR),
        (([[0, 1], [1, 2]],), RuntimeError, TERM_ERROR),
        ((1, None), RuntimeError, TERM_ERROR),
    ],
)
def test_construct_errors(kind, args, exc, message):
    with raises(exc, message):
        kind.cls(*args)


def test_construct_rejects_keywords(kind):
    with pytest.raises(TypeError):
        kind.cls(x=1)


def test_construct_propagates_sequence_errors(kind):
    class Broken:
        def __len__(self):
            raise KeyError("len")

        def __getitem__(self, i):
            return 1

    with pytest.raises(KeyError, match="len"):
        kind.cls(Broken())


def test_copy_constructor_is_independent(kind):
    p = kind.cls({(0, 1): 2, 3: -1})
    p.symbol = "x"
    c = kind.cls(p)
    assert c is not p and c.symbol == "x" and c == p
    c += kind.cls({5: 1})
    p.symbol = "y"
    check(p, kind.cls, {(0, 1): 2, (3,): -1}, "y")
    assert c.symbol == "x" and c.count() == 3


@pytest.mark.parametrize("other", POLY_CLASSES, ids=lambda c: c.__name__)
def test_construct_from_polynomial_reads_a_number(kind, other):
    # A constant polynomial is read as its number: integer kinds through its
    # integer conversion (truncation), real kinds through its float.
    value = 3 if BY_CLASS[other].integer else 2.5
    expected = int(value) if kind.integer else float(value)
    check(kind.cls(other(value)), kind.cls, {(): expected})
    check(kind.cls(other(value), 1), kind.cls, {(): expected + 1})
    check(kind.cls(other()), kind.cls, {})
    if other is not kind.cls:
        with raises(RuntimeError, TERM_ERROR):
            kind.cls(other([0, 1]))
    with raises(RuntimeError, TERM_ERROR):
        kind.cls(other([0, 1]), 1)


# ---- symbol ------------------------------------------------------------------


def test_default_letter(kind):
    assert kind.cls().symbol == kind.letter
    assert kind.cls({(0, 1): 2}).symbol == kind.letter


@pytest.mark.parametrize(
    "value, read", [("x", "x"), (b"z", "z"), ("0", "0"), ("é", "é"), ("\xff", "\xff")]
)
def test_symbol_set(kind, value, read):
    p = kind.cls({(0, 3): 1})
    p.symbol = value
    assert p.symbol == read
    assert str(p) == f"{read}_0 {read}_3"


@pytest.mark.parametrize(
    "value, exc, message",
    [
        (None, ValueError, "Cannot convert None to a character"),
        ("", ValueError, "Cannot convert empty string to a character"),
        (b"", ValueError, "Cannot convert empty string to a character"),
        ("xy", ValueError, "Expected a character, but multi-character string found"),
        ("ā", ValueError, "Character code point not in range(0x100)"),
        ("\U0001f600", ValueError, "Character code point not in range(0x100)"),
        (5, TypeError, None),
    ],
)
def test_symbol_set_errors(kind, value, exc, message):
    p = kind.cls([0, 1])
    p.symbol = "x"
    with pytest.raises(exc) as info:
        p.symbol = value
    if message is not None:
        assert str(info.value) == message
    assert p.symbol == "x"


def test_symbol_only_changes_the_text(kind):
    p = sample(kind.cls)
    r = sample(kind.cls)
    r.symbol = "z"
    assert p == r and r.asdict() == p.asdict()
    assert str(r) == str(p).replace(kind.letter + "_", "z_")


def test_printing_leaves_the_default_letter(kind):
    # Printing an Ising polynomial briefly swaps the process-wide default letter.
    p = kind.cls({(0, 1): 2})
    p.symbol = "x"
    assert str(p) == "2 x_0 x_1"
    assert kind.cls().symbol == kind.letter
    assert (p * p).symbol == kind.letter
    assert kind.cls([0, 1]).to_Ising().symbol == "s"


# ---- equality ----------------------------------------------------------------


def test_eq_with_numbers(kind):
    empty, three, v0 = kind.cls(), kind.cls(3), kind.cls([0, 1])
    for x in (0, 0.0, 1e-11, False, {}, np.int64(0), np.float64(0.0)):
        assert empty == x and not (empty != x)
    for x in (1, 1e-9, True, [0, 1]):
        assert empty != x and not (empty == x)
    assert empty == [0, 0] and empty == [(0, 1), 0]  # a zero term is the zero polynomial
    for x in (3, 3.0, 3.00000000005, {(): 3}, [3], np.int32(3)):
        assert three == x
    for x in (3.001, 4, 2.99):
        assert three != x
    assert kind.cls(1) == True  # noqa: E712 -- bool goes to the int overload
    for x in (1, 1.0, 0):
        assert v0 != x
    assert v0 == {0: 1} and v0 == [0, 1] and v0 == (0, 1) and v0 == kind.cls({(0,): 1})
    assert v0 == {0: 1, (1, 2): 0}
    if not kind.integer:
        assert kind.cls(2.00000000005) == 2 and kind.cls(0.1 + 0.2) == 0.3
        assert kind.cls(0.1 + 0.2) != [0.3]  # a term is compared exactly
    assert sample(kind.cls) != 1 and sample(kind.cls) != 1.0


def test_eq_ignores_the_letter_and_term_order(kind):
    p = kind.cls({(0, 1): 2, 2: -1})
    r = kind.cls({2: -1}, [[1, 0], 2])
    r.symbol = "z"
    assert p == r and not (p != r)
    assert p == {2: -1, (1, 0): 2}
    assert p != kind.cls({(0, 1): 2, 2: 1}) and p != kind.cls({(0, 1): 2})


def test_eq_with_a_term_object(kind):
    p = kind.cls([1, 2])
    assert p == [1, 2] and p == (1, 2) and p == [[1], 2]
    assert p != [1, 3] and p != [2, 2]
    if kind.integer:
        with raises(RuntimeError, TERM_ERROR):
            p == [1, 2.0]
        with raises(RuntimeError, TERM_ERROR):
            p == {1: 2.0}
    else:
        # the term is compared exactly, the polynomial and the dict with tolerance
        assert p == [1, 2.0] and p != [1, 2.0 + 1e-12]
        assert p == {1: 2.0 + 1e-12}


def test_eq_with_int_beyond_32_bits(kind):
    if kind.integer:
        with raises(RuntimeError, TERM_ERROR):
            kind.cls(3) == 2**40
    else:
        assert kind.cls(2.0**40) == 2**40
        assert kind.cls(2.0**40 + 1e-3) != 2**40


def test_eq_tolerance_against_the_real_partner(kind):
    ints, reals = (kind.cls, kind.partner) if kind.integer else (kind.partner, kind.cls)
    a = ints({0: 2, (0, 1): -3})
    assert a == reals({0: 2.00000000005, (0, 1): -3}) and reals({0: 2.00000000005, (0, 1): -3}) == a
    assert a != reals({0: 2.001, (0, 1): -3}) and reals({0: 2.001, (0, 1): -3}) != a
    assert a != reals({0: 2})
    if not kind.integer:
        assert kind.cls({0: 1.0, 1: 2.0}) == kind.cls({0: 1.0 + 5e-11, 1: 2.0})
        assert kind.cls({0: 1.0, 1: 2.0}) != kind.cls({0: 1.0 + 1e-9, 1: 2.0})


@pytest.mark.parametrize(
    "operand, exc, message",
    [
        (None, RuntimeError, TERM_ERROR),
        ("a", RuntimeError, TERM_ERROR),
        (object(), RuntimeError, TERM_ERROR),
        ({0: "x"}, RuntimeError, TERM_ERROR),
        ([], ValueError, ""),
        ({"a": 1}, ValueError, ""),
        ("abc", RuntimeError, CAST_ERROR),
        ([-1, 2], RuntimeError, CAST_ERROR),
    ],
)
@pytest.mark.parametrize("op", [operator.eq, operator.ne], ids=["==", "!="])
def test_eq_errors(kind, op, operand, exc, message):
    with raises(exc, message):
        op(kind.cls(2), operand)


def test_eq_with_a_non_constant_other_kind_raises(kind):
    # A polynomial of another variable kind is read as a number.
    other = IsingPoly if kind.binary else BinaryPoly
    with raises(RuntimeError, TERM_ERROR):
        kind.cls([0, 1]) == other([0, 1])


def test_ne_is_the_negation_of_eq(kind):
    p = kind.cls({(0, 1): 2})
    for x in (0, 2, 2.0, [0, 1, 2], (0, 1, 3), {(0, 1): 2}, {}, kind.cls(), kind.partner(),
              kind.partner({(0, 1): 2}), p, np.int64(2)):
        assert type(p == x) is bool and (p != x) is (not (p == x))


def test_unhashable(kind):
    p = kind.cls([0, 1])
    assert kind.cls.__hash__ is None
    with pytest.raises(TypeError):
        hash(p)
    with pytest.raises(TypeError):
        {p}


# ---- plain arithmetic ----------------------------------------------------------

# name -> (operand for a kind, whether it brings a real coefficient)
OPERANDS = {
    "same kind": (lambda k: k.cls({(0, 3): 3, 1: -2, (): 4}), False),
    "partner": (lambda k: k.partner({(0, 3): 3, 1: -2, (): 4}), True),
    "int": (lambda k: 3, False),
    "bool": (lambda k: True, False),
    "numpy int": (lambda k: np.int64(-4), False),
    "float": (lambda k: 2.5, True),
    "numpy float64": (lambda k: np.float64(-0.5), True),
    "numpy float32": (lambda k: np.float32(0.5), True),
    "int dict": (lambda k: {(0, 1): 2, 3: -1}, False),
    "real dict": (lambda k: {(0, 1): 2, 3: 0.5}, True),
    "empty dict": (lambda k: {}, False),
    "int term": (lambda k: [0, 1, 3], False),
    "real term": (lambda k: [(1, 2), 1.5], True),
    "int tuple term": (lambda k: (2, 3), False),
}
OPERATORS = {
    "p + x": lambda p, x: p + x,
    "x + p": lambda p, x: x + p,
    "p - x": lambda p, x: p - x,
    "x - p": lambda p, x: x - p,
    "p * x": lambda p, x: p * x,
    "x * p": lambda p, x: x * p,
}


@pytest.mark.parametrize("operand", OPERANDS)
@pytest.mark.parametrize("expr", OPERATORS)
def test_arithmetic_values_and_result_class(kind, expr, operand):
    make, real = OPERANDS[operand]
    p, x = sample(kind.cls), make(kind)
    before = p.asdict()
    result = OPERATORS[expr](p, x)
    assert type(result) is (kind.real if real else kind.cls)
    expected = [OPERATORS[expr](a, b) for a, b in zip(values(p), operand_values(kind, x))]
    assert values(result) == pytest.approx(expected)
    assert result is not p and p.asdict() == before


@pytest.mark.parametrize(
    "operand, exc, message",
    [
        (None, RuntimeError, TERM_ERROR),
        (2**31, RuntimeError, TERM_ERROR),
        (-(2**31) - 1, RuntimeError, TERM_ERROR),
        ("a", RuntimeError, TERM_ERROR),
        (object(), RuntimeError, TERM_ERROR),
        ([], ValueError, ""),
        ({"a": 1}, ValueError, ""),
        ({0: "x"}, RuntimeError, TERM_ERROR),
        ("ab", RuntimeError, CAST_ERROR),
        ([-1, 2], RuntimeError, CAST_ERROR),
        ([["a"], 2], RuntimeError, CAST_ERROR),
    ],
)
@pytest.mark.parametrize("expr", [*OPERATORS, "p += x", "p -= x", "p *= x"])
def test_arithmetic_conversion_errors(kind, expr, operand, exc, message):
    # The last overloads read any operand; a failed reading raises, it never
    # falls back to NotImplemented, and the receiver is left alone.
    inplace = {"p += x": operator.iadd, "p -= x": operator.isub, "p *= x": operator.imul}
    p = sample(kind.cls)
    op = inplace.get(expr) or OPERATORS[expr]
    with raises(exc, message):
        op(p, operand)
    assert p.asdict() == sample(kind.cls).asdict()


def test_arithmetic_with_a_non_constant_other_kind_raises(kind):
    other = IsingIntPoly if kind.binary else BinaryIntPoly
    for op in (operator.add, operator.sub, operator.mul, operator.iadd):
        with raises(RuntimeError, TERM_ERROR):
            op(kind.cls([0, 1]), other([0, 1]))


def test_sums_that_cancel_leave_no_term(kind):
    p = sample(kind.cls)
    for r in (p - p, p + (-p), p + kind.cls({(1, 0): -2, 2: 1, (): -1})):
        check(r, kind.cls, {})
    check(p - 1, kind.cls, {(0, 1): 2, (2,): -1})
    check(p + [2, 1], kind.cls, {(0, 1): 2, (): 1})
    check(p + {(): -1, 2: 1}, kind.cls, {(0, 1): 2})


def test_adding_zero_gives_a_new_equal_object(kind):
    p = sample(kind.cls)
    for r in (p + 0, 0 + p, p - 0, p * 1, p + False):
        assert r is not p and type(r) is kind.cls and r == p
    for r in (p + 0.0, p + 1e-11, p - 1e-11, 1e-11 + p):
        assert r is not p and type(r) is kind.real and r.asdict() == p.asdict()


def test_nan_joins_as_a_constant(kind):
    v0 = kind.cls([0, 1])
    for r in (v0 + math.nan, v0 - math.nan, math.nan - v0):
        assert type(r) is kind.real and math.isnan(r.constant()) and r.count() == 2


def test_products_follow_the_monomial_law(kind):
    v0, v1 = kind.cls([0, 1]), kind.cls([1, 1])
    if kind.binary:
        check(v0 * v0, kind.cls, {(0,): 1})
        check((v0 + v1) * (v0 - v1), kind.cls, {(0,): 1, (1,): -1})
        check((kind.cls([1, 1]) + kind.cls([(0, 1), 1])) * [0, 1], kind.cls, {(0, 1): 2})
    else:
        check(v0 * v0, kind.cls, {(): 1})
        check((v0 + v1) * (v0 - v1), kind.cls, {})
        check((v1 + kind.cls([(0, 1), 1])) * [0, 1], kind.cls, {(0, 1): 1, (1,): 1})
    check(v0 * [[], 3], kind.cls, {(0,): 3})
    check(kind.cls() + [(0, 0), 1], kind.cls, {(0,): 1} if kind.binary else {(): 1})


@pytest.mark.parametrize("zero", [0, False, {}, [0, 0]])
def test_product_with_integer_zero_is_empty(kind, zero):
    check(sample(kind.cls) * zero, kind.cls, {}, kind.letter)


@pytest.mark.parametrize("zero", [0.0, 1e-11, {0: 0.0}, [0, 1e-11]])
def test_product_with_real_zero_is_empty(kind, zero):
    check(sample(kind.cls) * zero, kind.real, {})


def test_pos_and_neg(kind):
    p = sample(kind.cls)
    p.symbol = "x"
    assert +p is p
    n = -p
    check(n, kind.cls, {(0, 1): -2, (2,): 1, (): -1}, "x")
    assert -n == p and -n is not p
    check(-kind.cls(), kind.cls, {})


@pytest.mark.parametrize("divisor", [2, 2.5, True, np.float64(4.0), np.int64(-8)])
def test_true_division(kind, divisor):
    p = sample(kind.cls)
    r = p / divisor
    assert type(r) is kind.real
    assert values(r) == pytest.approx([v / float(divisor) for v in values(p)])


def test_true_division_by_a_constant_polynomial(kind):
    p = sample(kind.cls)
    assert p / kind.cls(4) == p / 4.0
    assert p / kind.partner(4) == p / 4.0
    assert (p / kind.cls()).asdict() == (p / 0.0).asdict()  # infinities
    with pytest.raises(TypeError):
        p / kind.cls([0, 1])


def test_true_division_edges(kind):
    p = kind.cls({0: 3, 1: -2})
    inf = (p / 0.0).asdict()
    assert inf == {(0,): math.inf, (1,): -math.inf}
    check(p / 1e12, kind.real, {})
    for bad in ("a", [1], None):
        with pytest.raises(TypeError):
            p / bad
    with pytest.raises(TypeError):
        2 / p


def test_power(kind):
    p = sample(kind.cls)
    p.symbol = "x"
    one = p**0
    check(one, kind.cls, {(): 1}, kind.letter)
    check(kind.cls() ** 0, kind.cls, {(): 1})
    check(kind.cls() ** 3, kind.cls, {})
    same = p**1
    assert same is not p and same == p and same.symbol == "x"
    assert p**True == p
    for n in (2, 3):
        r = p**n
        assert type(r) is kind.cls and r.symbol == "x"
        assert values(r) == pytest.approx([v**n for v in values(p)])
    assert p ** kind.cls(2) == p**2  # a constant polynomial is an index


def test_power_monomial_law(kind):
    v0, v1 = kind.cls([0, 1]), kind.cls([1, 1])
    if kind.binary:
        check(v0**7, kind.cls, {(0,): 1})
        check((v0 + v1) ** 2, kind.cls, {(0,): 1, (1,): 1, (0, 1): 2})
    else:
        check(v0**2, kind.cls, {(): 1})
        check(v0**3, kind.cls, {(0,): 1})
        check((v0 + v1) ** 2, kind.cls, {(): 2, (0, 1): 2})


def test_power_errors(kind):
    p = sample(kind.cls)
    with raises(ValueError, EXPONENT_ERROR):
        p**-1
    with raises(ValueError, EXPONENT_ERROR):
        p **= -1
    check(p, kind.cls, sample(kind.cls).asdict())
    for bad in (2.0, 2**31, "2", kind.cls([0, 1])):
        with pytest.raises(TypeError):
            p**bad
    with pytest.raises(TypeError):
        pow(p, 2, 5)
    with pytest.raises(TypeError):
        2**p


# ---- in-place arithmetic --------------------------------------------------------

# "same": the receiver is changed and returned; "new": a new object, the
# receiver untouched; "copy": the receiver is changed and a new object holding
# its value is returned. Columns: (real kinds, integer kinds).
INPLACE = [
    ("+=", "same kind", "same", "same"),
    ("+=", "int", "new", "same"),
    ("+=", "bool", "new", "same"),
    ("+=", "numpy int", "new", "same"),
    ("+=", "float", "same", "new"),
    ("+=", "numpy float64", "same", "new"),
    ("+=", "numpy float32", "new", "new"),
    ("+=", "partner", "new", "new"),
    ("+=", "int dict", "new", "new"),
    ("+=", "real dict", "new", "new"),
    ("+=", "int term", "new", "new"),
    ("+=", "real term", "new", "new"),
    ("-=", "same kind", "same", "same"),
    ("-=", "int", "new", "same"),
    ("-=", "float", "same", "new"),
    ("-=", "partner", "new", "new"),
    ("-=", "int dict", "new", "new"),
    ("-=", "int term", "new", "new"),
    ("-=", "real term", "new", "new"),
    ("*=", "same kind", "same", "same"),
    ("*=", "int", "new", "same"),
    ("*=", "bool", "new", "same"),
    ("*=", "float", "same", "new"),
    ("*=", "partner", "new", "new"),
    ("*=", "int dict", "new", "new"),
    ("*=", "real dict", "new", "new"),
    ("*=", "int term", "new", "new"),
    ("*=", "real term", "new", "new"),
    ("/=", "int", "copy", "new"),
    ("/=", "float", "copy", "new"),
    ("**=", "int", "copy", "copy"),
]
INPLACE_OPS = {
    "+=": (operator.iadd, operator.add),
    "-=": (operator.isub, operator.sub),
    "*=": (operator.imul, operator.mul),
    "/=": (operator.itruediv, operator.truediv),
    "**=": (operator.ipow, operator.pow),
}


@pytest.mark.parametrize(
    "stmt, operand, real_mode, int_mode",
    INPLACE,
    ids=[f"p {s} {o}" for s, o, _, _ in INPLACE],
)
def test_inplace_identity(kind, stmt, operand, real_mode, int_mode):
    mode = int_mode if kind.integer else real_mode
    inplace, plain = INPLACE_OPS[stmt]
    x = OPERANDS[operand][0](kind)
    p = sample(kind.cls)
    alias = p
    expected = plain(sample(kind.cls), x)
    p = inplace(p, x)
    assert type(p) is type(expected) and values(p) == pytest.approx(values(expected))
    if mode == "same":
        assert p is alias
    elif mode == "new":
        assert p is not alias and alias == sample(kind.cls)
    else:
        assert p is not alias and type(alias) is kind.cls
        assert values(alias) == pytest.approx(values(p))


def test_inplace_with_itself(kind):
    p = sample(kind.cls)
    alias = p
    p += p
    assert p is alias and p == 2 * sample(kind.cls)
    p -= p
    assert p is alias and p.count() == 0
    p = sample(kind.cls)
    alias = p
    p *= p
    assert p is alias and p == sample(kind.cls) ** 2


def test_inplace_failures_leave_the_receiver(kind):
    p = sample(kind.cls)
    for bad in ("a", [1], None, kind.cls([0, 1])):
        with pytest.raises(TypeError):
            p /= bad
    for bad in (2.0, 2**31):
        with pytest.raises(TypeError):
            p **= bad
    with pytest.raises(TypeError):
        p //= 2.5
    assert p == sample(kind.cls)


def test_inplace_multiply_by_zero_keeps_the_letter(kind):
    p = sample(kind.cls)
    p.symbol = "x"
    r = p
    p *= kind.cls()
    assert p is r and p.count() == 0 and p.symbol == "x"


# ---- letters of results ----------------------------------------------------------

# The receiver p has letter x, r (same kind) and o (partner, not constant) have
# y; "d" is the kind's default letter. Columns: (real kinds, integer kinds).
LETTERS = [
    ("p + 1", lambda p, r, o: p + 1, "x", "x"),
    ("1 + p", lambda p, r, o: 1 + p, "x", "x"),
    ("p - 1", lambda p, r, o: p - 1, "x", "x"),
    ("1 - p", lambda p, r, o: 1 - p, "x", "x"),
    ("p + 1.5", lambda p, r, o: p + 1.5, "x", "d"),
    ("1.5 + p", lambda p, r, o: 1.5 + p, "x", "d"),
    ("p - 1.5", lambda p, r, o: p - 1.5, "x", "d"),
    ("1.5 - p", lambda p, r, o: 1.5 - p, "x", "d"),
    ("p + r", lambda p, r, o: p + r, "d", "d"),
    ("p - r", lambda p, r, o: p - r, "y", "y"),
    ("r - p", lambda p, r, o: r - p, "x", "x"),
    ("p + o", lambda p, r, o: p + o, "d", "d"),
    ("p - o", lambda p, r, o: p - o, "d", "y"),
    ("p + {}", lambda p, r, o: p + {}, "d", "d"),
    ("{} + p", lambda p, r, o: {} + p, "d", "d"),
    ("p - {}", lambda p, r, o: p - {}, "d", "d"),
    ("int dict - p", lambda p, r, o: {(0, 1): 2} - p, "x", "x"),
    ("real dict - p", lambda p, r, o: {(0, 1): 2.5} - p, "x", "d"),
    ("p + int term", lambda p, r, o: p + [0, 1, 3], "d", "d"),
    ("p - int term", lambda p, r, o: p - [0, 1, 3], "d", "d"),
    ("int term - p", lambda p, r, o: [0, 1, 3] - p, "x", "x"),
    ("real term - p", lambda p, r, o: [0, 1, 2.5] - p, "x", "d"),
    ("-p", lambda p, r, o: -p, "x", "x"),
    ("p * 2", lambda p, r, o: p * 2, "d", "d"),
    ("p * 2.0", lambda p, r, o: p * 2.0, "d", "d"),
    ("p * p", lambda p, r, o: p * p, "d", "d"),
    ("p * [0, 1]", lambda p, r, o: p * [0, 1], "d", "d"),
    ("p / 2", lambda p, r, o: p / 2, "d", "d"),
    ("p ** 0", lambda p, r, o: p**0, "d", "d"),
    ("p ** 2", lambda p, r, o: p**2, "x", "x"),
    ("p += r", lambda p, r, o: operator.iadd(p, r), "x", "x"),
    ("p += 1", lambda p, r, o: operator.iadd(p, 1), "x", "x"),
    ("p -= 1", lambda p, r, o: operator.isub(p, 1), "x", "x"),
    ("p += 1.5", lambda p, r, o: operator.iadd(p, 1.5), "x", "d"),
    ("p *= 3.0", lambda p, r, o: operator.imul(p, 3.0), "x", "d"),
    ("p *= 2", lambda p, r, o: operator.imul(p, 2), "d", "x"),
    ("p *= r", lambda p, r, o: operator.imul(p, r), "x", "x"),
    ("p += o", lambda p, r, o: operator.iadd(p, o), "d", "d"),
    ("p -= o", lambda p, r, o: operator.isub(p, o), "d", "y"),
    ("p += {}", lambda p, r, o: operator.iadd(p, {}), "d", "d"),
    ("p /= 2", lambda p, r, o: operator.itruediv(p, 2), "x", "d"),
    ("p **= 2", lambda p, r, o: operator.ipow(p, 2), "x", "x"),
    ("p **= 0", lambda p, r, o: operator.ipow(p, 0), "d", "d"),
]


@pytest.mark.parametrize("code, run, real_letter, int_letter", LETTERS, ids=[c[0] for c in LETTERS])
def test_result_letter(kind, code, run, real_letter, int_letter):
    p, r, o = sample(kind.cls), kind.cls({(1, 2): 5}), kind.partner({(0, 2): 3, 1: 1})
    p.symbol, r.symbol, o.symbol = "x", "y", "y"
    letter = int_letter if kind.integer else real_letter
    result = run(p, r, o)
    assert result.symbol == {"d": BY_CLASS[type(result)].letter}.get(letter, letter)


# ---- substitution and evaluation ---------------------------------------------


# (terms, index map, result for binary variables, result for Ising variables)
CHANGE_VARIABLES = [
    ({(0, 1): 2, 0: 3}, {1: 0}, {(0,): 5}, {(0,): 3, (): 2}),
    ({(0, 1): 1, (): -1}, {1: 0}, {(0,): 1, (): -1}, {}),
    ({0: 1, 1: 2}, {0: 1, 1: 0}, {(1,): 1, (0,): 2}, {(1,): 1, (0,): 2}),
    ({(0, 1): 1}, {0: 5, 1: 4, 7: 0}, {(4, 5): 1}, {(4, 5): 1}),
    ({(0, 1): 1, 2: 1}, {}, {(0, 1): 1, (2,): 1}, {(0, 1): 1, (2,): 1}),
    ({0: 1, 1: 1}, [2, 2], {(2,): 2}, {(2,): 2}),
    ({(0, 1, 2): 1}, [0, 0, 0], {(0,): 1}, {(0,): 1}),
    ({(0, 1, 2): 1}, (1, 1, 2), {(1, 2): 1}, {(2,): 1}),
    ({(): 4}, [5], {(): 4}, {(): 4}),
    ({(): 4}, [], {(): 4}, {(): 4}),
    ({(0, 1): 1, 0: 1}, lambda i: i + 10, {(10, 11): 1, (10,): 1}, {(10, 11): 1, (10,): 1}),
    ({0: 1}, lambda i: U32_MAX, {(U32_MAX,): 1}, {(U32_MAX,): 1}),
]


@pytest.mark.parametrize("terms, mapping, binary, ising", CHANGE_VARIABLES)
def test_change_variables(kind, terms, mapping, binary, ising):
    p = kind.cls(terms)
    p.symbol = "x"
    r = p.change_variables(mapping)
    check(r, kind.cls, binary if kind.binary else ising, kind.letter)
    assert r is not p and p.asdict() == kind.cls(terms).asdict() and p.symbol == "x"


def test_callable_is_called_once_per_occurrence(kind):
    calls = Counter()

    def f(i):
        calls[i] += 1
        return i

    p = kind.cls({(0, 1): 1, 0: 1})
    assert p.change_variables(f) == p
    assert calls == Counter({0: 2, 1: 1})
    calls.clear()
    assert p.decode(lambda i: calls.update([i]) or 1) == 2
    assert calls == Counter({0: 2, 1: 1})
    calls.clear()
    kind.cls().decode(f)
    kind.cls().change_variables(f)
    assert not calls


@pytest.mark.parametrize("result", [-1, 1.5, "a", None, 2**32])
def test_change_variables_bad_callable_result(kind, result):
    with raises(RuntimeError, CAST_ERROR):
        kind.cls([0, 1]).change_variables(lambda i: result)


@pytest.mark.parametrize("result", [1.0, "a", None, 2**31])
def test_decode_bad_callable_result(kind, result):
    with raises(RuntimeError, CAST_ERROR):
        kind.cls([0, 1]).decode(lambda i: result)
    with raises(RuntimeError, CAST_ERROR):
        morvane.replace_all(kind.cls([0, 1]), lambda i: result)


def test_callable_exceptions_propagate(kind):
    def f(i):
        raise KeyError(i)

    p = kind.cls([3, 1])
    for call in (p.change_variables, p.decode, p.replace_all, lambda g: morvane.replace_all(p, g)):
        with pytest.raises(KeyError, match="3"):
            call(f)
    assert p == kind.cls([3, 1])


@pytest.mark.parametrize("mapping", [{0: -1}, {0: 1.5}, {-1: 0}, [1.5], [-1], "ab", 3])
def test_change_variables_rejects_arguments(kind, mapping):
    with pytest.raises(TypeError):
        kind.cls([0, 1]).change_variables(mapping)


CALLS_ON_MUTATING_CALLABLE = {
    "change_variables": lambda p, f: p.change_variables(f),
    "decode": lambda p, f: p.decode(f),
    "replace_all": lambda p, f: p.replace_all(f),
    "module replace_all": lambda p, f: morvane.replace_all(p, f),
}


@pytest.mark.parametrize("change", ["grow", "clear"])
@pytest.mark.parametrize("call", CALLS_ON_MUTATING_CALLABLE)
def test_callable_that_changes_the_receiver(kind, call, change):
    # Growing the receiver forces its term map to rehash under the walk.
    run = CALLS_ON_MUTATING_CALLABLE[call]
    p = kind.cls({(i,): i + 1 for i in range(8)})
    untouched = kind.cls(p)

    def f(i):
        if change == "grow":
            p.__iadd__(kind.cls({(100 + 64 * i + k,): 1 for k in range(64)}))
        else:
            p.__imul__(kind.cls())
        return 1

    try:
        got = run(p, f)
    except RuntimeError:
        got = None  # refusing the change is an acceptable outcome
    if got is not None:
        assert got == run(untouched, lambda i: 1)
    assert p.count() == len(p.asdict())
    if got is not None and change == "clear":
        assert p.count() == 0


P3 = {(0, 1): 2, (2,): -1, (): 3}  # 2 v0 v1 - v2 + 3


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda p: p.decode([1, -1, 1]), 0),
        (lambda p: p.decode((1, -1, 1)), 0),
        (lambda p: p.decode(np.array([1, -1, 1])), 0),
        (lambda p: p.decode(range(1, 4)), 2 * 1 * 2 - 3 + 3),
        (lambda p: p.decode([]), 4),
        (lambda p: p.decode([1], -1), 2),
        (lambda p: p.decode(list=[1], default=-1), 2),
        (lambda p: p.decode([1, 1, 1, 7]), 4),
        (lambda p: p.decode([3, 5, 0]), 33),
        (lambda p: p.decode({2: -1}), 6),
        (lambda p: p.decode({}, -1), 6),
        (lambda p: p.decode(dict={}, default=0), 3),
        (lambda p: p.decode({0: True, 1: True, 2: False}), 5),
        (lambda p: p.decode(lambda i: 1), 4),
        (lambda p: p.decode(lambda i: [2, 3, 4][i]), 11),
        (lambda p: p.replace_all([1, -1, 1]), 0),
        (lambda p: p.replace_all({}, default=0), 3),
        (lambda p: p.replace_all(lambda i: -1), 6),
        (lambda p: morvane.replace_all(p, [1, -1, 1]), 0),
        (lambda p: morvane.replace_all(p, {0: 1, 1: 1, 2: 1}), 4),
        (lambda p: morvane.replace_all(p, lambda i: 2), 9),
        (lambda p: morvane.replace_all(p, [1, 1, 1, 9]), 4),
    ],
)
def test_evaluation(kind, call, expected):
    result = call(kind.cls(P3))
    assert type(result) is (int if kind.integer else float)
    assert result == expected


def test_evaluation_of_empty_and_constant(kind):
    number = int if kind.integer else float
    for p, value in ((kind.cls(), 0), (kind.cls(7), 7)):
        for result in (p.decode([]), p.decode({}, 5), p.decode(lambda i: 1 / 0),
                       p.replace_all([]), morvane.replace_all(p, []), morvane.replace_all(p, {})):
            assert type(result) is number and result == value


@pytest.mark.parametrize(
    "args, exc, message",
    [
        (([1, -1],), IndexError, "list size is too small"),
        (([],), IndexError, "list size is too small"),
        (({0: 1, 1: 1},), IndexError, "unordered_map::at: key not found"),
    ],
)
def test_module_replace_all_is_strict(kind, args, exc, message):
    with raises(exc, message):
        morvane.replace_all(kind.cls(P3), *args)


@pytest.mark.parametrize(
    "args",
    [([0.5],), ([1.0, 1.0],), ("abc",), ({0: 0.5},), ({-1: 1},), ([2**31],), ([1], None),
     ([1], 1.5), (3,), ([1], 1, 1)],
)
def test_decode_rejects_arguments(kind, args):
    p = kind.cls(P3)
    with pytest.raises(TypeError):
        p.decode(*args)
    with pytest.raises(TypeError):
        p.replace_all(*args)


def test_module_replace_all_rejects_non_polynomials():
    for first in ("x", 3, [1], None):
        with pytest.raises(TypeError):
            morvane.replace_all(first, [1])


@pytest.mark.parametrize(
    "assignment, expected",
    [
        ({0: 1, 2: -1}, {(1,): 2, (): 4}),
        ({1: -1}, {(0,): -2, (2,): -1, (): 3}),
        ({0: 2}, {(1,): 4, (2,): -1, (): 3}),
        ({0: 0}, {(2,): -1, (): 3}),
        ({0: 1, 1: 1}, {(2,): -1, (): 5}),
        ({}, P3),
        ({7: 0}, P3),
    ],
)
def test_replace(kind, assignment, expected):
    p = kind.cls(P3)
    p.symbol = "x"
    r = p.replace(assignment)
    check(r, kind.cls, expected, kind.letter)
    assert r is not p and p.asdict() == kind.cls(P3).asdict()
    assert p.replace(dict=assignment) == r


def test_replace_returns_a_polynomial_even_when_constant(kind):
    r = kind.cls({(0, 1): 1, (): 1}).replace({0: 1, 1: 1})
    check(r, kind.cls, {(): 2})


def test_decode_with_none_default(kind):
    number = int if kind.integer else float
    p = kind.cls(P3)
    p.symbol = "x"
    r = p.decode({0: 1, 2: -1}, None)
    check(r, kind.cls, {(1,): 2, (): 4}, kind.letter)
    assert p.decode(dict={0: 1, 2: -1}, default=None) == r
    copy = p.decode({}, None)
    check(copy, kind.cls, P3, kind.letter)
    for result, value in (
        (p.decode({0: 1, 1: 1, 2: 1}, None), 4),
        (kind.cls([0, 1]).decode({0: 0}, None), 0),
        (kind.cls().decode({}, None), 0),
        (kind.cls(5).decode({}, None), 5),
    ):
        assert type(result) is number and result == value


# ---- queries -------------------------------------------------------------------


@pytest.mark.parametrize(
    "terms, count, number, linear, quadratic, degree, constant, max_index",
    [
        ({}, 0, True, True, True, -1, 0, 0),
        ({(): 5}, 1, True, True, True, 0, 5, 0),
        ({(): -3}, 1, True, True, True, 0, -3, 0),
        ({0: 1}, 1, False, True, True, 1, 0, 0),
        ({0: 1, (): 1}, 2, False, True, True, 1, 1, 0),
        ({(1, 3): 2, 2: -1, (): 3}, 3, False, False, True, 2, 3, 3),
        ({(2, 5): 1}, 1, False, False, True, 2, 0, 5),
        ({(0, 1, 2): 1, 0: 1}, 2, False, False, False, 3, 0, 2),
        ({U32_MAX: 1}, 1, False, True, True, 1, 0, U32_MAX),
    ],
)
def test_queries(kind, terms, count, number, linear, quadratic, degree, constant, max_index):
    p = kind.cls(terms)
    assert p.count() == count
    assert p.is_number() is number
    assert p.is_linear() is linear
    assert p.is_quadratic() is quadratic
    assert p.degree() == degree
    c = p.constant()
    assert type(c) is (int if kind.integer else float) and c == constant
    assert p.max_index() == max_index


# ---- text forms ------------------------------------------------------------------


@pytest.mark.parametrize(
    "terms, text",
    [
        ({}, "0"),
        ({(): 5}, "5"),
        ({(): -3}, "-3"),
        ({0: 1}, "L_0"),
        ({0: -1}, "- L_0"),
        ({(0, 1): 2, 3: -1, (): 5}, "2 L_0 L_1 - L_3 + 5"),
        ({(0, 1): -2, 0: 1, (): -1}, "- 2 L_0 L_1 + L_0 - 1"),
        ({0: 1, (): 1}, "L_0 + 1"),
        ({0: -3, (): -1}, "- 3 L_0 - 1"),
        ({2: 1, (0, 5): 1, 1: 1, (0, 1, 2): 1, 10: 2},
         "L_0 L_1 L_2 + L_0 L_5 + L_1 + L_2 + 2 L_10"),
        ({(1, 2): 1, 3: 2, (): -3}, "L_1 L_2 + 2 L_3 - 3"),
        ({U32_MAX: 1}, f"L_{U32_MAX}"),
    ],
)
def test_text(kind, terms, text):
    p = kind.cls(terms)
    assert str(p) == repr(p) == text.replace("L", kind.letter)
    p.symbol = "z"
    assert str(p) == text.replace("L", "z")


@pytest.mark.parametrize("letter", ["é", "ÿ", "µ"])
def test_text_with_latin1_letter(kind, letter):
    p = kind.cls({(0, 1): 2, (): 1})
    p.symbol = letter
    assert str(p) == f"2 {letter}_0 {letter}_1 + 1"
    assert repr(p) == str(p)


@kind_params(REAL_KINDS)
@pytest.mark.parametrize(
    "terms, text",
    [
        ({(): -0.5}, "-0.5"),
        ({(): 0.5}, "0.5"),
        ({0: 0.5, (): 1}, "0.5 L_0 + 1"),
        ({(0, 1): -0.25, 0: 0.5, (): 1}, "- 0.25 L_0 L_1 + 0.5 L_0 + 1"),
        ({0: 1e-05}, "1e-05 L_0"),
        ({0: 1234567.0}, "1.23457e+06 L_0"),
        ({0: 1.00000000005, 1: -0.99999999995}, "L_0 - L_1"),
        ({0: 2.5, (): -1e-05}, "2.5 L_0 - 1e-05"),
    ],
)
def test_text_of_real_coefficients(kind, terms, text):
    assert str(kind.cls(terms)) == text.replace("L", kind.letter)


# ---- number conversions and asdict -------------------------------------------------


def test_number_conversions(kind):
    for p, value in ((kind.cls(), 0), (kind.cls(5), 5), (kind.cls(-3), -3)):
        assert type(int(p)) is int and int(p) == value
        assert type(operator.index(p)) is int and operator.index(p) == value
        assert type(float(p)) is float and float(p) == value
    assert [10, 20, 30][kind.cls(1)] == 20
    assert list(range(kind.cls(3))) == [0, 1, 2]
    for p in (kind.cls([0, 1]), kind.cls({0: 1, (): 1})):
        for convert in (int, float, operator.index):
            with pytest.raises(RuntimeError):
                convert(p)


@kind_params(REAL_KINDS)
@pytest.mark.parametrize(
    "value, expected",
    [(2.7, 2), (-2.7, -2), (0.5, 0), (2147483647.9, 2147483647), (-2147483648.5, -2147483648)],
)
def test_int_truncates_real_constants(kind, value, expected):
    p = kind.cls(value)
    assert int(p) == operator.index(p) == expected
    assert float(p) == value


@kind_params(REAL_KINDS)
@pytest.mark.parametrize(
    "value, exc",
    [
        (2147483648.0, OverflowError),
        (-2147483649.0, OverflowError),
        (1e20, OverflowError),
        (-math.inf, OverflowError),
        (math.nan, ValueError),
    ],
)
def test_int_of_real_constant_out_of_range(kind, value, exc):
    p = kind.cls(value)
    for convert in (int, operator.index):
        with pytest.raises(exc):
            convert(p)
    assert float(p) == value or math.isnan(value)


def test_asdict(kind):
    p = kind.cls({(0, 1): 2, 3: -1, (): 5})
    d = p.asdict()
    assert d == {(0, 1): 2, (3,): -1, (): 5}
    assert all(type(k) is tuple for k in d)
    assert all(type(v) is (int if kind.integer else float) for v in d.values())
    d[(9,)] = 1
    assert p.asdict() == {(0, 1): 2, (3,): -1, (): 5} and p.asdict() is not d
    assert kind.cls().asdict() == {}


# ---- to_Ising and to_Binary ----------------------------------------------------------


@pytest.mark.parametrize("ascending", [True, False])
def test_conversion_classes_and_letters(kind, ascending):
    p = sample(kind.cls)
    p.symbol = "x"
    to_ising, to_binary = p.to_Ising(ascending), p.to_Binary(ascending)
    assert type(to_ising) is kind.to_ising and type(to_binary) is kind.to_binary
    assert (to_ising.symbol, to_binary.symbol) == kind.converted
    assert to_ising is not p and to_binary is not p
    assert p == sample(kind.cls) and p.symbol == "x"
    same = to_binary if kind.binary else to_ising
    assert same == p
    check(kind.cls().to_Ising(ascending), kind.to_ising, {})
    check(kind.cls().to_Binary(ascending), kind.to_binary, {})


# Binary terms -> Ising terms, by x = (1 + s)/2 (ascending) or (1 - s)/2.
TO_ISING = [
    ({0: 1}, True, {(): 0.5, (0,): 0.5}),
    ({0: 1}, False, {(): 0.5, (0,): -0.5}),
    ({0: 2}, True, {(): 1, (0,): 1}),
    ({0: 2}, False, {(): 1, (0,): -1}),
    ({(0, 1): 1}, True, {(): 0.25, (0,): 0.25, (1,): 0.25, (0, 1): 0.25}),
    ({(0, 1): 1}, False, {(): 0.25, (0,): -0.25, (1,): -0.25, (0, 1): 0.25}),
    ({(0, 1, 2): 8}, True, {s: 1 for n in range(4) for s in itertools.combinations(range(3), n)}),
    ({(0, 1, 2): 8}, False,
     {s: (-1) ** n for n in range(4) for s in itertools.combinations(range(3), n)}),
    ({0: 2, 1: -2, (): 3}, True, {(): 3, (0,): 1, (1,): -1}),
    ({0: 2, (): -1}, True, {(0,): 1}),
]


@kind_params(BINARY_KINDS)
@pytest.mark.parametrize("terms, ascending, expected", TO_ISING)
def test_to_ising(kind, terms, ascending, expected):
    check(kind.cls(terms).to_Ising(ascending), IsingPoly, expected, "s")


# Ising terms -> binary terms, by s = 2x - 1 (ascending) or 1 - 2x.
TO_BINARY = [
    ({3: 1}, True, {(3,): 2, (): -1}),
    ({3: 1}, False, {(3,): -2, (): 1}),
    ({(0, 1): 1}, True, {(0, 1): 4, (0,): -2, (1,): -2, (): 1}),
    ({(0, 1): 1}, False, {(0, 1): 4, (0,): -2, (1,): -2, (): 1}),
    ({(0, 1): 3}, True, {(0, 1): 12, (0,): -6, (1,): -6, (): 3}),
    ({(0, 1, 2): 1}, True,
     {s: 2 ** n * (-1) ** (3 - n) for n in range(4) for s in itertools.combinations(range(3), n)}),
    ({(0, 1, 2): 1}, False,
     {s: (-2) ** n for n in range(4) for s in itertools.combinations(range(3), n)}),
    ({0: 1, 1: 1, (): 2}, True, {(0,): 2, (1,): 2}),
    ({(): 7}, False, {(): 7}),
]


@kind_params(ISING_KINDS)
@pytest.mark.parametrize("terms, ascending, expected", TO_BINARY)
def test_to_binary(kind, terms, ascending, expected):
    check(kind.cls(terms).to_Binary(ascending), kind.to_binary, expected, "q")


@pytest.mark.parametrize(
    "call, ascending",
    [
        (lambda p, m: getattr(p, m)(), True),
        (lambda p, m: getattr(p, m)(True), True),
        (lambda p, m: getattr(p, m)(ascending=False), False),
        (lambda p, m: getattr(p, m)(None), False),
        (lambda p, m: getattr(p, m)(0), False),
        (lambda p, m: getattr(p, m)(0.0), False),
        (lambda p, m: getattr(p, m)(2), True),
        (lambda p, m: getattr(p, m)(np.bool_(False)), False),
        (lambda p, m: getattr(p, m)(np.bool_(True)), True),
    ],
)
def test_ascending_argument(kind, call, ascending):
    p = kind.cls({0: 2, (0, 1): 4})
    method = "to_Ising" if kind.binary else "to_Binary"
    assert call(p, method) == getattr(p, method)(ascending)


@pytest.mark.parametrize("args, kwargs", [(("x",), {}), (([1],), {}), ((True, True), {}),
                                          ((), {"asc": True})])
@pytest.mark.parametrize("method", ["to_Ising", "to_Binary"])
def test_ascending_argument_errors(kind, method, args, kwargs):
    with pytest.raises(TypeError):
        getattr(kind.cls([0, 1]), method)(*args, **kwargs)


# ---- integer kinds -------------------------------------------------------------


@kind_params(INT_KINDS)
@pytest.mark.parametrize(
    "terms, divisor, expected",
    [
        ({0: 7, 1: -7, (): 1}, 2, {(0,): 3, (1,): -3}),
        ({0: 7, 1: -7, (): 1}, -2, {(0,): -3, (1,): 3}),
        ({(): -7}, 2, {(): -3}),
        ({(0, 1): 6, 2: -5}, 3, {(0, 1): 2, (2,): -1}),
        ({0: 1, 1: -1}, 2, {}),
        ({0: 5}, 1, {(0,): 5}),
        ({0: -(2**31)}, -1, {(0,): -(2**31)}),
        ({0: -(2**31), 1: 2**31 - 1}, 2**31 - 1, {(0,): -1, (1,): 1}),
        ({}, 5, {}),
    ],
)
def test_floor_division_truncates_toward_zero(kind, terms, divisor, expected):
    p = kind.cls(terms)
    check(p // divisor, kind.cls, expected)
    assert p == kind.cls(terms)
    alias = p
    p //= divisor
    check(p, kind.cls, expected)
    assert p is not alias and alias == p


@kind_params(INT_KINDS)
def test_floor_division_letters(kind):
    p = kind.cls({0: 7, 1: -9})
    p.symbol = "x"
    assert (p // 2).symbol == kind.letter
    alias = p
    p //= 2
    assert (p.symbol, alias.symbol) == ("x", "x")


@kind_params(INT_KINDS)
def test_floor_division_operands(kind):
    p = kind.cls({0: 7, 1: -9})
    assert p // True == p and p // np.int64(2) == p // 2
    assert p // kind.cls(2) == p // 2
    assert p // kind.partner(2.7) == p // 2  # through its index, truncated
    for bad in (2.0, 2.5, 2**31, "2", kind.cls([0, 1]), np.float64(2.0)):
        with pytest.raises(TypeError):
            p // bad
    with pytest.raises(TypeError):
        7 // p


@kind_params(INT_KINDS)
@pytest.mark.parametrize("terms", [{0: 7, (): 3}, {}])
def test_floor_division_by_zero(kind, terms):
    p = kind.cls(terms)
    with pytest.raises(ZeroDivisionError):
        p // 0
    alias = p
    with pytest.raises(ZeroDivisionError):
        p //= 0
    assert p is alias and p == kind.cls(terms)


@kind_params(INT_KINDS)
@pytest.mark.parametrize(
    "run, expected",
    [
        (lambda c: c(2**31 - 1) + 1, {(): -(2**31)}),
        (lambda c: 1 + c(2**31 - 1), {(): -(2**31)}),
        (lambda c: c(-(2**31)) - 1, {(): 2**31 - 1}),
        (lambda c: c({0: 2**31 - 1}) + c({0: 1}), {(0,): -(2**31)}),
        (lambda c: c({0: 2**31 - 1}, [0, 1]), {(0,): -(2**31)}),
        (lambda c: c({0: 2**31 - 1}) + {0: 1}, {(0,): -(2**31)}),
        (lambda c: c({0: 2**31 - 1}) + [0, 1], {(0,): -(2**31)}),
        (lambda c: -c({0: -(2**31)}), {(0,): -(2**31)}),
        (lambda c: c({0: 2**30}) * 4, {}),
        (lambda c: c({0: 65536}) * c({1: 65536}), {}),
        (lambda c: c({0: 65536, 1: 3}) * 65536, {(1,): 196608}),
        (lambda c: c({0: 2**30}) * [1, 4], {}),
        (lambda c: c({0: 2**16}) ** 2, {}),
        (lambda c: operator.iadd(c(2**31 - 1), 1), {(): -(2**31)}),
        (lambda c: operator.imul(c({0: 2**30, 1: 1}), 4), {(1,): 4}),
        (lambda c: operator.imul(c({0: 65536}), c([1, 65536])), {}),
    ],
)
def test_integer_coefficients_wrap_around(kind, run, expected):
    # 32-bit arithmetic wraps; a coefficient that wraps to 0 is not kept.
    check(run(kind.cls), kind.cls, expected)


@kind_params(INT_KINDS)
def test_evaluation_wraps_around(kind):
    p = kind.cls({(): 2**31 - 1, 0: 1})
    assert p.decode([1]) == -(2**31)
    assert morvane.replace_all(p, [1]) == -(2**31)
    assert kind.cls({(0, 1): 1}).decode([65536, 65536]) == 0


@kind_params(INT_KINDS)
def test_real_partner_is_never_truncated(kind):
    real = kind.partner
    two = kind.cls(2)
    assert not (two == real(2.4)) and two != real(2.4)
    assert two == real(2.00000000005)
    check(two + real(2.5), real, {(): 4.5})
    check(two - real(2.5), real, {(): -0.5})
    check(two * real(2.5), real, {(): 5.0})
    check(two + real(), real, {(): 2.0})
    check(two * real(), real, {})
    p = kind.cls({0: 3})
    for op, expected in (
        (operator.iadd, {(0,): 3.0, (): 2.5}),
        (operator.isub, {(0,): 3.0, (): -2.5}),
        (operator.imul, {(0,): 7.5}),
    ):
        alias = p
        result = op(p, real(2.5))
        check(result, real, expected)
        assert result is not alias and alias == kind.cls({0: 3})


# ---- real kinds ----------------------------------------------------------------


@kind_params(REAL_KINDS)
def test_floor_division_is_not_implemented(kind):
    p = sample(kind.cls)
    with raises(RuntimeError, "not implemented"):
        p // 3
    alias = p
    with raises(RuntimeError, "not implemented"):
        p //= 3
    assert p is alias and p == sample(kind.cls)
    for bad in (2.5, 2**40, "3"):
        with pytest.raises(TypeError):
            p // bad


@kind_params(REAL_KINDS)
def test_constant_integer_partner_counts_as_an_int(kind):
    # A constant of the integer class goes through the int overloads: the value
    # is the same as the polynomial overload's, but the receiver's letter stays.
    p = kind.cls({0: 1.5})
    p.symbol = "x"
    three = kind.partner(3)
    check(p + three, kind.cls, {(0,): 1.5, (): 3.0}, "x")
    check(p - three, kind.cls, {(0,): 1.5, (): -3.0}, "x")
    check(p * three, kind.cls, {(0,): 4.5})
    alias = p
    result = operator.iadd(p, three)
    check(result, kind.cls, {(0,): 1.5, (): 3.0}, "x")
    assert result is not alias and alias == kind.cls({0: 1.5})
    assert kind.cls(3.0) == three and kind.cls(3.4) != three
    check(p + kind.partner(), kind.cls, {(0,): 1.5}, "x")


@kind_params(REAL_KINDS)
def test_small_coefficients(kind):
    p = kind.cls({0: 1e-5})
    check(p * 1e-6, kind.cls, {})
    alias = p
    p *= 1e-6
    assert p is alias and p.asdict() == pytest.approx({(0,): 1e-11})
    p *= 1e-11
    assert p is alias and p.count() == 0
    p = kind.cls({0: 1.0, (): 2.0})
    alias = p
    p += 1e-11
    p -= 1e-11
    assert p is alias and p.asdict() == {(0,): 1.0, (): 2.0}
    check(p - 2.00000000005, kind.cls, {(0,): 1.0})
    p /= 1e20
    assert p.count() == 0 and alias.count() == 0


@kind_params(REAL_KINDS)
def test_non_finite_coefficients(kind):
    p = kind.cls({0: math.nan})
    assert not (p == p) and p != p
    assert not (kind.cls() == math.nan) and kind.cls(math.nan) != math.nan
    alias = p = kind.cls({0: 2.0, 1: -1.0})
    p /= 0.0
    assert p is not alias and alias.asdict() == {(0,): math.inf, (1,): -math.inf}


@kind_params(REAL_KINDS)
def test_extreme_integers_are_exact(kind):
    p = kind.cls([0, 1])
    assert (p - (-(2**31))).constant() == 2.0**31
    assert (p + (2**31 - 1)).constant() == 2.0**31 - 1
    r = p
    r -= -(2**31)
    assert r.constant() == 2.0**31


# ---- Ising kinds ---------------------------------------------------------------

LOGICAL_NAMES = ["__and__", "__rand__", "__or__", "__ror__", "__xor__", "__rxor__",
                 "__iand__", "__ior__", "__ixor__", "__invert__"]


@kind_params(ISING_KINDS)
def test_no_logical_operators(kind):
    p, q = kind.cls([0, 1]), kind.cls([1, 1])
    for name in LOGICAL_NAMES:
        assert not hasattr(p, name)  # the class itself sees type.__or__
    for op in (operator.and_, operator.or_, operator.xor, operator.iand, operator.ior):
        with pytest.raises(TypeError):
            op(p, q)
        with pytest.raises(TypeError):
            op(p, True)
        with pytest.raises(TypeError):
            op(True, p)
    with pytest.raises(TypeError):
        ~p


# ---- binary kinds: logical operators ----------------------------------------------

LOGICAL = {
    "&": (operator.and_, operator.iand, lambda a, b: a * b),
    "|": (operator.or_, operator.ior, lambda a, b: a + b - a * b),
    "^": (operator.xor, operator.ixor, lambda a, b: a + b - 2 * a * b),
}


@kind_params(BINARY_KINDS)
@pytest.mark.parametrize("op", LOGICAL)
def test_logical_with_polynomials(kind, op):
    plain, inplace, formula = LOGICAL[op]
    operands = [kind.cls([0, 1]), kind.cls([1, 1]), sample(kind.cls), kind.cls({(0, 3): 2, (): 1}),
                kind.cls(), kind.cls(1)]
    for a, b in itertools.product(operands, repeat=2):
        r = plain(a, b)
        assert type(r) is kind.cls and r.symbol == "q"
        assert values(r) == pytest.approx([formula(x, y) for x, y in zip(values(a), values(b))])
        p = kind.cls(a)
        p.symbol = "x"
        alias = p
        p = inplace(p, b)
        assert p is alias and p == r and p.symbol == "x"
        p = kind.cls(a)
        assert inplace(p, p) == plain(a, a)


@kind_params(BINARY_KINDS)
def test_logical_laws_on_variables(kind):
    x0, x1 = kind.cls([0, 1]), kind.cls([1, 1])
    check(x0 & x1, kind.cls, {(0, 1): 1})
    check(x0 | x1, kind.cls, {(0,): 1, (1,): 1, (0, 1): -1})
    check(x0 ^ x1, kind.cls, {(0,): 1, (1,): 1, (0, 1): -2})
    check(x0 | x0, kind.cls, {(0,): 1})
    check(x0 ^ x0, kind.cls, {})
    check(x0 & ~x0, kind.cls, {})
    check(~x0, kind.cls, {(0,): -1, (): 1})
    check(~~x0, kind.cls, {(0,): 1})
    check(~kind.cls(), kind.cls, {(): 1})
    check(~kind.cls(1), kind.cls, {})


# (expression, result: "copy" of p, "empty", "one" or "not" = 1 - p)
LOGICAL_BOOL = [
    ("p & True", lambda p: p & True, "copy"),
    ("p & False", lambda p: p & False, "empty"),
    ("True & p", lambda p: True & p, "copy"),
    ("0 & p", lambda p: 0 & p, "empty"),
    ("p & 2", lambda p: p & 2, "copy"),
    ("p & 0.5", lambda p: p & 0.5, "copy"),
    ("p & 0", lambda p: p & 0, "empty"),
    ("p & 0.0", lambda p: p & 0.0, "empty"),
    ("p & None", lambda p: p & None, "empty"),
    ("p & numpy false", lambda p: p & np.bool_(False), "empty"),
    ("p | True", lambda p: p | True, "one"),
    ("p | False", lambda p: p | False, "copy"),
    ("1 | p", lambda p: 1 | p, "one"),
    ("False | p", lambda p: False | p, "copy"),
    ("p | 0.5", lambda p: p | 0.5, "one"),
    ("p ^ True", lambda p: p ^ True, "not"),
    ("p ^ False", lambda p: p ^ False, "copy"),
    ("True ^ p", lambda p: True ^ p, "not"),
    ("p ^ 1", lambda p: p ^ 1, "not"),
]


@kind_params(BINARY_KINDS)
@pytest.mark.parametrize("code, run, result", LOGICAL_BOOL, ids=[c[0] for c in LOGICAL_BOOL])
def test_logical_with_booleans(kind, code, run, result):
    p = sample(kind.cls)
    p.symbol = "x"
    r = run(p)
    assert r is not p and type(r) is kind.cls
    expected, letter = {
        "copy": (sample(kind.cls), "x"),
        "empty": (kind.cls(), "q"),
        "one": (kind.cls(1), "q"),
        "not": (1 - sample(kind.cls), "x"),
    }[result]
    assert r == expected and r.symbol == letter
    assert p == sample(kind.cls)


# (statement, result, letter afterwards)
LOGICAL_INPLACE_BOOL = [
    (operator.iand, True, "copy", "x"),
    (operator.iand, False, "empty", "q"),
    (operator.ior, True, "one", "q"),
    (operator.ior, False, "copy", "x"),
    (operator.ixor, True, "not", "x"),
    (operator.ixor, False, "copy", "x"),
]


@kind_params(BINARY_KINDS)
@pytest.mark.parametrize("op, flag, result, letter", LOGICAL_INPLACE_BOOL)
def test_logical_inplace_with_booleans(kind, op, flag, result, letter):
    p = sample(kind.cls)
    p.symbol = "x"
    alias = p
    p = op(p, flag)
    assert p is alias and p.symbol == letter
    expected = {"copy": sample(kind.cls), "empty": kind.cls(), "one": kind.cls(1),
                "not": 1 - sample(kind.cls)}[result]
    assert p == expected


@kind_params(BINARY_KINDS)
def test_logical_refuses_other_operands(kind):
    p = sample(kind.cls)
    others = ["a", [1], (0, 1), {0: 1}, kind.partner([0, 1]), IsingPoly([0, 1]),
              IsingIntPoly([0, 1])]
    for op in (operator.and_, operator.or_, operator.xor, operator.iand, operator.ior,
               operator.ixor):
        for other in others:
            with pytest.raises(TypeError):
                op(p, other)
    assert p == sample(kind.cls)


# ---- class surface -----------------------------------------------------------


def test_class_attributes(kind):
    cls = kind.cls
    assert cls.__module__ == "morvane" and getattr(morvane, cls.__name__) is cls
    assert cls.__doc__ == "no docstring"
    assert type(cls.__array_priority__) is int and cls.__array_priority__ == 10
    assert cls.count.__doc__.rstrip().endswith("no docstring")
    assert cls.__add__.__doc__.count("no docstring") == 1
    assert cls.decode.__doc__.count("no docstring") == 1
    assert "no docstring" not in cls.asdict.__doc__
    with pytest.raises(AttributeError):
        cls().extra = 1


def test_module_replace_all_overloads_in_kind_order():
    doc = morvane.replace_all.__doc__
    firsts = re.findall(r"^\d+\. replace_all\(arg0: morvane\.(\w+)", doc, re.M)
    assert firsts[:12] == [n for k in KINDS for n in [k.cls.__name__] * 3]
