"""Python surface of morvane.BinaryPoly: construction, conversion of loose
Python values, comparison, arithmetic, in-place modes, logic, substitution,
queries and text forms."""

import math
import operator
import re
from decimal import Decimal

import numpy as np
import pytest

import morvane
from morvane import BinaryIntPoly as IP
from morvane import BinaryPoly as P
from morvane import IsingIntPoly as SIP
from morvane import IsingPoly as SP

TERM_ERROR = "Unable to cast Python object to Poly term"
CAST_ERROR = "^Unable to cast Python instance"
KINDS = [P, IP, SP, SIP]
KIND_NAMES = ["BinaryPoly", "BinaryIntPoly", "IsingPoly", "IsingIntPoly"]
LOGICAL = ["__and__", "__rand__", "__or__", "__ror__", "__xor__", "__rxor__",
           "__iand__", "__ior__", "__ixor__", "__invert__"]


def x(*idx, c=1.0):
    """c times the product of the binary variables idx."""
    return P({tuple(idx): c})


def with_symbol(p, letter):
    p.symbol = letter
    return p


def raises_empty_value_error(func):
    with pytest.raises(ValueError) as info:
        func()
    assert str(info.value) == ""


class BadLength:
    """A sequence whose length cannot be read."""

    def __len__(self):
        raise ZeroDivisionError("no length")

    def __getitem__(self, i):
        return 1


class BadItem:
    """A sequence whose elements cannot be read."""

    def __len__(self):
        return 2

    def __getitem__(self, i):
        raise KeyError("no item")


class Truthy:
    """An object whose truth value is given, or fails when None."""

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        if self.value is None:
            raise ZeroDivisionError("no truth")
        return self.value


# --------------------------------------------------------------------------
# Class declaration


@pytest.mark.parametrize("cls,name", zip(KINDS, KIND_NAMES))
def test_classes_live_in_the_module(cls, name):
    assert getattr(morvane, name) is cls
    assert cls.__name__ == name
    assert cls.__module__ == "morvane"


@pytest.mark.parametrize("cls", KINDS)
def test_class_attributes(cls):
    assert cls.__doc__ == "no docstring"
    assert cls.__array_priority__ == 10
    assert type(cls.__array_priority__) is int
    assert cls.__hash__ is None


@pytest.mark.parametrize("cls", KINDS)
@pytest.mark.parametrize("use", [hash, lambda p: {p}, lambda p: {p: 1}],
                         ids=["hash", "set", "dict-key"])
def test_polynomials_are_unhashable(cls, use):
    with pytest.raises(TypeError, match="unhashable"):
        use(cls())


def test_no_per_instance_attributes():
    with pytest.raises(AttributeError):
        P().extra = 1


def _overload_docs(doc):
    """Split an overloaded __doc__ into the text that follows each numbered
    signature line."""
    parts = re.split(r"^\d+\. .*$", doc, flags=re.M)
    return parts[1:]


METHOD_NAMES = [
    "__init__", "__eq__", "__ne__", "__add__", "__radd__", "__sub__", "__rsub__",
    "__pos__", "__neg__", "__mul__", "__rmul__", "__truediv__", "__floordiv__",
    "__pow__", "__iadd__", "__isub__", "__imul__", "__itruediv__", "__ifloordiv__",
    "__ipow__", *LOGICAL, "change_variables", "count", "is_number", "is_linear",
    "is_quadratic", "degree", "constant", "max_index", "to_Ising", "to_Binary",
    "decode", "replace_all", "replace", "__repr__", "__str__", "__int__",
    "__index__", "__float__",
]


@pytest.mark.parametrize("name", METHOD_NAMES)
def test_docstring_only_under_the_first_overload(name):
    doc = getattr(P, name).__doc__
    assert doc.count("no docstring") == 1
    if "Overloaded function." in doc:
        parts = _overload_docs(doc)
        assert len(parts) >= 2
        assert parts[0].strip() == "no docstring"
        assert all(part.strip() == "" for part in parts[1:])
    else:
        assert doc.rstrip().endswith("no docstring")


def test_docstrings_of_count_asdict_and_symbol():
    assert P.count.__doc__.rstrip().splitlines()[-1] == "no docstring"
    asdict_doc = P.asdict.__doc__.strip()
    assert "no docstring" not in asdict_doc
    assert len(asdict_doc.splitlines()) == 1
    assert asdict_doc.startswith("asdict(")
    assert P.symbol.__doc__ == "no docstring"


def _signatures(func, name):
    """(parameter type, result type) of each single-operand overload."""
    pattern = re.compile(r"^(?:\d+\. )?" + re.escape(name) +
                         r"\(self: [^,]+, arg0: (.+)\) -> (.+)$", re.M)
    return pattern.findall(func.__doc__)


def _kind(text):
    if text in ("float", "int", "bool", "dict", "object", "None"):
        return text
    if text == "BinaryPoly" or text.endswith(".BinaryPoly"):
        return "BinaryPoly"
    if "Constraint" in text or "TermList" in text:
        return "constraint"
    return "other"


BP = "BinaryPoly"
ADD_LIKE = [(BP, BP), ("float", BP), ("int", BP), ("other", BP),
            ("dict", "object"), ("object", "object")]
RADD_LIKE = [("float", BP), ("int", BP), ("dict", "object"), ("object", "object")]
LOGIC_PLAIN = [(BP, BP), ("bool", BP)]
LOGIC_REFLECTED = [("bool", BP)]
EQ_LIKE = [(t, "bool") for t in (BP, "float", "int", "other", "dict", "object")]

DECLARED = {
    "__eq__": EQ_LIKE, "__ne__": EQ_LIKE,
    "__add__": ADD_LIKE, "__sub__": ADD_LIKE, "__mul__": ADD_LIKE,
    "__iadd__": ADD_LIKE, "__isub__": ADD_LIKE, "__imul__": ADD_LIKE,
    "__radd__": RADD_LIKE, "__rsub__": RADD_LIKE, "__rmul__": RADD_LIKE,
    "__truediv__": [("float", BP)], "__itruediv__": [("float", BP)],
    "__floordiv__": [("int", "None")], "__ifloordiv__": [("int", "None")],
    "__pow__": [("int", BP)], "__ipow__": [("int", BP)],
    "__and__": LOGIC_PLAIN, "__or__": LOGIC_PLAIN, "__xor__": LOGIC_PLAIN,
    "__iand__": LOGIC_PLAIN, "__ior__": LOGIC_PLAIN, "__ixor__": LOGIC_PLAIN,
    "__rand__": LOGIC_REFLECTED, "__ror__": LOGIC_REFLECTED,
    "__rxor__": LOGIC_REFLECTED,
}


@pytest.mark.parametrize("name", sorted(DECLARED))
def test_operator_overloads_in_declared_order(name):
    # Overloads with constraint operands are left out of the comparison.
    found = [(_kind(param), _kind(result))
             for param, result in _signatures(getattr(P, name), name)
             if _kind(param) != "constraint"]
    assert found == DECLARED[name]


@pytest.mark.parametrize("name,result", [(P, "None"), (IP, "BinaryIntPoly"),
                                         (SP, "None"), (SIP, "IsingIntPoly")])
@pytest.mark.parametrize("method", ["__floordiv__", "__ifloordiv__"])
def test_declared_result_of_floor_division(name, result, method):
    [(param, declared)] = _signatures(getattr(name, method), method)
    assert param == "int"
    assert declared == result or declared.endswith("." + result)


def test_decode_and_replace_all_declarations():
    # Argument names, defaults and results; the spelling of types is pybind11's.
    lines = re.findall(r"^\d+\. decode(\(self: .*)$", P.decode.__doc__, re.M)
    assert len(lines) == 4
    assert re.fullmatch(r"\(self: [^,]+, list: .+, default: .+ = 1\) -> float", lines[0])
    assert re.fullmatch(r"\(self: [^,]+, dict: .+, default: .+ = 1\) -> float", lines[1])
    assert re.fullmatch(r"\(self: [^,]+, arg0: .+\) -> float", lines[2])
    assert re.fullmatch(r"\(self: [^,]+, dict: .+, default: None\) -> object", lines[3])
    method = re.findall(r"^\d+\. replace_all(\(self: .*)$", P.replace_all.__doc__, re.M)
    assert method == lines[:3]


def test_module_replace_all_overloads_in_kind_order():
    doc = morvane.replace_all.__doc__
    found = re.findall(r"^(\d+)\. replace_all\(arg0: ([^,]+), arg1: .+\) -> (\w+)$",
                       doc, re.M)
    assert len(found) >= 12
    results = {"BinaryPoly": "float", "BinaryIntPoly": "int",
               "IsingPoly": "float", "IsingIntPoly": "int"}
    for index, (number, first, result) in enumerate(found[:12]):
        name = KIND_NAMES[index // 3]
        assert int(number) == index + 1
        assert first.split(".")[-1] == name
        assert result == results[name]
    parts = _overload_docs(doc)
    for index, part in enumerate(parts[:12]):
        assert part.strip() == ("no docstring" if index % 3 == 0 else "")


@pytest.mark.parametrize("cls", [SP, SIP])
@pytest.mark.parametrize("name", LOGICAL)
def test_ising_kinds_have_no_logical_operators(cls, name):
    # Looked up on an instance: the metaclass supplies type.__or__ to classes.
    assert name not in vars(cls)
    assert not hasattr(cls(), name)


@pytest.mark.parametrize("cls", [P, IP])
@pytest.mark.parametrize("name", LOGICAL)
def test_binary_kinds_have_logical_operators(cls, name):
    assert name in vars(cls)


@pytest.mark.parametrize("cls", [SP, SIP])
def test_logical_operators_on_ising_kinds_raise(cls):
    s, t = cls({0: 1}), cls({1: 1})
    with pytest.raises(TypeError, match="bad operand type"):
        ~s
    with pytest.raises(TypeError, match="unsupported operand"):
        s & t
    with pytest.raises(TypeError, match="unsupported operand"):
        s | True


def test_to_ising_call_forms_reach_one_overload():
    p = x(0, 1) + x(2, c=3.0)
    expected = p.to_Ising().asdict()
    assert p.to_Ising(True).asdict() == expected
    assert p.to_Ising(ascending=True).asdict() == expected
    assert p.to_Binary(ascending=False).asdict() == p.asdict()


@pytest.mark.parametrize("call,expected", [
    (lambda p: p.decode([1]), 5.0),
    (lambda p: p.decode([1], 1), 5.0),
    (lambda p: p.decode(list=[1], default=1), 5.0),
    (lambda p: p.decode([1], default=0), 3.0),
    (lambda p: p.decode({0: 1}), 5.0),
    (lambda p: p.decode({0: 1}, 2), 7.0),
    (lambda p: p.decode(dict={0: 1}, default=2), 7.0),
    (lambda p: p.decode(lambda i: 1), 5.0),
    (lambda p: p.replace_all([1]), 5.0),
    (lambda p: p.replace_all(list=[1], default=0), 3.0),
    (lambda p: p.replace_all({0: 1}), 5.0),
    (lambda p: p.replace_all(dict={1: 1}, default=0), 3.0),
    (lambda p: p.replace_all(lambda i: 0), 3.0),
])
def test_decode_overload_selection_numbers(call, expected):
    p = x(0, 1, c=2.0) + 3.0
    result = call(p)
    assert type(result) is float
    assert result == expected


@pytest.mark.parametrize("call", [
    lambda p: p.decode({0: 1}, None),
    lambda p: p.decode({0: 1}, default=None),
    lambda p: p.decode(dict={0: 1}, default=None),
])
def test_decode_with_none_default_substitutes(call):
    result = call(x(0, 1, c=2.0) + 3.0)
    assert type(result) is P
    assert result.asdict() == {(1,): 2.0, (): 3.0}


@pytest.mark.parametrize("args", [([1], None), (lambda i: 1, 1), ([0.5],), (5,),
                                  ([1], 1, 2), ("ab",)])
def test_decode_refuses_arguments(args):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        x(0).decode(*args)


@pytest.mark.parametrize("cls,result_type", [(P, float), (IP, int), (SP, float),
                                             (SIP, int)])
@pytest.mark.parametrize("values", [[2], {0: 2}, lambda i: 2], ids=["list", "dict", "callable"])
def test_module_replace_all_reaches_each_kind(cls, result_type, values):
    result = morvane.replace_all(cls({0: 3}) + cls(1), values)
    assert type(result) is result_type
    assert result == 7


@pytest.mark.parametrize("first", ["x", None, 1.0, [1]])
def test_module_replace_all_refuses_other_first_arguments(first):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        morvane.replace_all(first, [1])


def test_true_division_by_string_is_not_implemented_but_addition_is_taken():
    p = x(0)
    assert P.__truediv__(p, "a") is NotImplemented
    with pytest.raises(TypeError, match="unsupported operand"):
        p / "a"
    with pytest.raises(RuntimeError, match=TERM_ERROR):
        p + "a"


def test_in_place_addition_of_real_to_int_poly_gives_new_real_poly():
    ip = IP({0: 2})
    alias = ip
    ip += 0.5
    assert type(ip) is P
    assert ip is not alias
    assert ip.asdict() == {(0,): 2.0, (): 0.5}
    assert type(alias) is IP
    assert alias.asdict() == {(0,): 2}


# --------------------------------------------------------------------------
# Constructors and the symbol property


@pytest.mark.parametrize("args,expected", [
    ((), {}),
    (({(0, 1): 2.0, 3: -1, (): 5},), {(0, 1): 2.0, (3,): -1.0, (): 5.0}),
    (({(1, 1): 2},), {(1,): 2.0}),
    (({(2, 1): 1, (1, 2): -1},), {}),
    (([1, 2, 3.5],), {(1, 2): 3.5}),
    (([[1, 2], 3.5],), {(1, 2): 3.5}),
    ((((2, 1), 3.5),), {(1, 2): 3.5}),
    ((((2, 1, 1), 3.5),), {(1, 2): 3.5}),
    (([[2, 1], 3.5],), {(1, 2): 3.5}),
    (([4, 2.0],), {(4,): 2.0}),
    (([4, 2],), {(4,): 2.0}),
    (([7],), {(): 7.0}),
    ((7,), {(): 7.0}),
    ((7.5,), {(): 7.5}),
    (([[], 2],), {(): 2.0}),
    ((True,), {(): 1.0}),
    ((False,), {}),
    ((1, [0, 2], {0: 3}), {(0,): 5.0, (): 1.0}),
    (({1: 1e-11},), {}),
    (([1, 1.0], [1, -1.0]), {}),
    (([1, 1.0], [1, -1.0 + 5e-11]), {}),
    (({True: 2},), {(1,): 2.0}),
    (({(): 5, (0, 0, 0): 1},), {(): 5.0, (0,): 1.0}),
    (([4294967295, 2],), {(4294967295,): 2.0}),
    (({4294967295: 1},), {(4294967295,): 1.0}),
    ((range(3),), {(0, 1): 2.0}),
    (([0, 2 ** 31],), {(0,): 2147483648.0}),
    (({0: 2 ** 31},), {(0,): 2147483648.0}),
    (([np.int64(3), 2.0],), {(3,): 2.0}),
    (([0, np.float32(0.5)],), {(0,): 0.5}),
    ((np.array([1, 2, 3]),), {(1, 2): 3.0}),
    (([0, Decimal("1.5")],), {(0,): 1.5}),
    (([0, P(2)],), {(0,): 2.0}),
    (([0, SP(2.5)],), {(0,): 2.5}),
    ((IP(3),), {(): 3.0}),
    ((SP(2.5),), {(): 2.5}),
    ((SIP(-4),), {(): -4.0}),
    ((IP(),), {}),
    ((P(2), P(3.5)), {(): 5.5}),
])
def test_construction(args, expected):
    p = P(*args)
    assert type(p) is P
    assert p.asdict() == expected
    assert p.symbol == "q"


@pytest.mark.parametrize("args", [
    ([],), ({"a": 1},), ({1.0: 1},), ({1.5: 1},), ({None: 1},), ({frozenset(): 1},),
    ({np.int64(1): 1},), ([0, 1], {"a": 1}),
])
def test_construction_value_error_with_empty_message(args):
    raises_empty_value_error(lambda: P(*args))


@pytest.mark.parametrize("args", [
    ([1.5, 2],), ({(0, -1): 1},), ({-1: 1},), ({4294967296: 1},), ([-1, 2],),
    ([4294967296, 2],), (["a", 2],), ("abc",), ([b"\x01\x02", 1],),
    ([[0.5, 1], 2],), ([[0, -1], 2],), ({((0, 1),): 1},), ([np.float64(1.0), 2],),
])
def test_construction_cast_error(args):
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        P(*args)


@pytest.mark.parametrize("args", [
    (None,), ({0: "x"},), ("a",), ([[0, 1], [1, 2]],), ([0, None],),
    (P(2), x(0)), (IP({0: 1}),), (SP({0: 1}),), (SIP({0: 1}),), ([0, x(1)],),
    ({0: None},), ({0: [1]},),
])
def test_construction_term_error(args):
    with pytest.raises(RuntimeError) as info:
        P(*args)
    assert str(info.value) == TERM_ERROR


@pytest.mark.parametrize("arg,error", [(BadLength(), ZeroDivisionError),
                                       (BadItem(), KeyError)])
def test_construction_propagates_sequence_errors(arg, error):
    with pytest.raises(error):
        P(arg)


def test_construction_refuses_keywords():
    with pytest.raises(TypeError):
        P(x=1)


def test_copy_construction_is_independent_and_keeps_symbol():
    p = with_symbol(x(0, 1, c=2.0), "x")
    copy = P(p)
    assert copy is not p
    assert copy.symbol == "x"
    assert copy.asdict() == {(0, 1): 2.0}
    copy += x(3)
    copy.symbol = "y"
    assert p.asdict() == {(0, 1): 2.0}
    assert p.symbol == "x"


def test_default_symbol_and_text_of_empty_polynomial():
    p = P()
    assert p.count() == 0
    assert p.symbol == "q"
    assert str(p) == "0"


@pytest.mark.parametrize("value,stored", [("é", "é"), (b"z", "z"), ("x", "x"),
                                          ("\x00", "\x00"), ("ÿ", "ÿ")])
def test_symbol_write(value, stored):
    p = x(0)
    p.symbol = value
    assert p.symbol == stored
    assert type(p.symbol) is str


@pytest.mark.parametrize("value,message", [
    (None, "Cannot convert None to a character"),
    ("", "Cannot convert empty string to a character"),
    (b"", "Cannot convert empty string to a character"),
    ("xy", "Expected a character, but multi-character string found"),
    ("ā", "Character code point not in range(0x100)"),
    ("€", "Character code point not in range(0x100)"),
])
def test_symbol_write_errors(value, message):
    p = with_symbol(x(0), "w")
    with pytest.raises(ValueError) as info:
        p.symbol = value
    assert str(info.value) == message
    assert p.symbol == "w"


@pytest.mark.parametrize("value", [5, 1.5, ["x"]])
def test_symbol_write_wrong_type(value):
    p = with_symbol(x(0), "w")
    with pytest.raises(TypeError):
        p.symbol = value
    assert p.symbol == "w"


def test_symbol_does_not_change_terms():
    p = x(0, 1, c=2.0)
    p.symbol = "z"
    assert p.asdict() == {(0, 1): 2.0}
    assert p == x(0, 1, c=2.0)


# --------------------------------------------------------------------------
# Conversions only the mixed forms of the operators show


@pytest.mark.parametrize("operand,added", [
    ([0, 1, 5], {(0, 1): 5.0}),
    ([b"\x01\x02", 1], {(1, 2): 1.0}),
    ([0, True], {(0,): 1.0}),
    ([0, np.int64(5)], {(0,): 5.0}),
    ((0, 1, 5.0), {(0, 1): 5.0}),
    ([5], {(): 5.0}),
    (np.float32(0.5), {(): 0.5}),
    (Decimal("0.25"), {(): 0.25}),
    (range(3), {(0, 1): 2.0}),
])
def test_add_term_operand(operand, added):
    p = x(5, c=1.5)
    expected = {(5,): 1.5, **added}
    assert (p + operand).asdict() == expected
    assert (operand + p).asdict() == expected


@pytest.mark.parametrize("operand,expected_type,expected", [
    ({0: 1, (0, 1): 2}, IP, {(0,): 1, (0, 1): 2}),
    ({0: 1, (0, 1): 2.5}, P, {(0,): 1.0, (0, 1): 2.5}),
    ({0: 1.5, (0, 1): 2}, P, {(0,): 1.5, (0, 1): 2.0}),
    ({(0, 1): 1, (1, 0): -1}, IP, {}),
    ({(0, 1): 1.0, (1, 0): -1}, P, {}),
    ({1: 1e-11}, P, {}),
    ({True: 2}, IP, {(1,): 2}),
    ({}, IP, {}),
    ([0, 1, 5], IP, {(0, 1): 5}),
    ([0, True], IP, {(0,): 1}),
    ([7], IP, {(): 7}),
    ([0, 1, 5.0], P, {(0, 1): 5.0}),
    ([0, np.int64(5)], P, {(0,): 5.0}),
    ([7.0], P, {(): 7.0}),
])
def test_kind_of_converted_operand_seen_from_int_poly(operand, expected_type, expected):
    result = IP() + operand
    assert type(result) is expected_type
    assert result.asdict() == expected


@pytest.mark.parametrize("operand", [[0, 2 ** 31], [0, -2 ** 31 - 1], {0: 2 ** 31},
                                     2 ** 31, None, "a", {0: "x"}, [0, "x"]])
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul])
def test_mixed_conversion_term_error(op, operand):
    p = x(0)
    with pytest.raises(RuntimeError) as info:
        op(p, operand)
    assert str(info.value) == TERM_ERROR
    assert p.asdict() == {(0,): 1.0}


@pytest.mark.parametrize("operand", [{-1: 1}, {4294967296: 1}, {((0, 1),): 1}, "ab",
                                     [1.0, 2], [-1, 2], ["a", 2], [["a"], 2]])
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul])
def test_mixed_conversion_cast_error(op, operand):
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        op(x(0), operand)


@pytest.mark.parametrize("operand", [{"a": 1}, {1.5: 1}, [], ()])
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul])
def test_mixed_conversion_value_error(op, operand):
    raises_empty_value_error(lambda: op(x(0), operand))


@pytest.mark.parametrize("cls", [SP, SIP])
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul])
def test_non_constant_other_kind_is_no_term(cls, op):
    with pytest.raises(RuntimeError) as info:
        op(x(0), cls({0: 1}))
    assert str(info.value) == TERM_ERROR


@pytest.mark.parametrize("arg,error", [(BadLength(), ZeroDivisionError),
                                       (BadItem(), KeyError)])
def test_operators_propagate_sequence_errors(arg, error):
    with pytest.raises(error):
        x(0) + arg
    with pytest.raises(error):
        x(0) == arg


def test_add_empty_dict_copies_terms_with_default_symbol():
    p = with_symbol(x(0, 1, c=2.0) + 1.0, "x")
    result = p + {}
    assert result is not p
    assert result.asdict() == {(0, 1): 2.0, (): 1.0}
    assert result.symbol == "q"
    assert p.symbol == "x"


def test_failed_dict_conversion_leaves_in_place_operand_unchanged():
    p = x(0)
    alias = p
    with pytest.raises(RuntimeError) as info:
        p += {1: 2, 0: "x"}
    assert str(info.value) == TERM_ERROR
    assert p is alias
    assert p.asdict() == {(0,): 1.0}


# --------------------------------------------------------------------------
# Equality


NAN = float("nan")

EQUALITY = [
    (P(), 0, True),
    (P(), 0.0, True),
    (P(), 1e-11, True),
    (P(), False, True),
    (P(), 1, False),
    (P(), NAN, False),
    (P(), {}, True),
    (P(), IP(), True),
    (P(), P(), True),
    (P(1), {}, False),
    (x(0), {}, False),
    (P(2.00000000005), 2, True),
    (P(2.00000000005), 2.0, True),
    (P(2.00000000005), True, False),
    (P(1), True, True),
    (P(2), NAN, False),
    (x(1), 1, False),
    (x(1), 1.0, False),
    (x(1), [1, 1.0], True),
    (x(0) + 1.0, 1, False),
    (x(0) + 1.0, 1.0, False),
    (x(0) + x(1), 0, False),
    (x(0, 1, c=2.0), x(0, 1, c=2.0 + 5e-11), True),
    (x(0, 1, c=2.0), x(0, 1, c=2.0 + 1e-9), False),
    (x(0, 1, c=2.0 + 5e-11), IP({(0, 1): 2}), True),
    (x(0, 1, c=2.0 + 1e-9), IP({(0, 1): 2}), False),
    (x(0, 1), x(0), False),
    (x(0) + x(1), x(0) + x(2), False),
    (x(0) + x(1), x(0), False),
    (with_symbol(x(0), "x"), x(0), True),
    (P(), {1: 2.0, (1, 1): -2.0}, True),
    (x(1, 2), {(2, 1): 1}, True),
    (x(1, 2), {(2, 1): 1 + 5e-11}, True),
    (x(1, 2), {(2, 1): 1 + 1e-9}, False),
    (x(1, c=2.0), [1, 2.0], True),
    (x(1, c=2.0), [1, 2], True),
    (x(1, c=2.0), [1, 2.0 + 1e-12], False),
    (x(1, c=2.0), (1, 2.0), True),
    (x(1, c=2.0), [2, 2.0], False),
    (x(1, c=2.0), [[1], 2.0], True),
    (P(0.5 + 5e-11), np.float64(0.5), True),
    (P(0.5 + 5e-11), np.float32(0.5), False),
    (P(0.5), np.float32(0.5), True),
    (P(3), np.int64(3), True),
    (P(2 ** 31), 2 ** 31, True),
    (P(2.0 ** 31), 2 ** 31 + 1, False),
    (P(), 2 ** 31, False),
    (P(1.5), Decimal("1.5"), True),
    (P(1.5 + 1e-12), Decimal("1.5"), False),
    (P(3), IP(3), True),
    (P(2.5), SP(2.5), False),
    (P(2), SP(2.5), True),
    (P(-2), SIP(-2), True),
    (P(), [1e-11], True),
    (P(), [0, 1e-11], True),
]


@pytest.mark.parametrize("poly,other,expected", EQUALITY)
def test_equality(poly, other, expected):
    result = poly == other
    assert type(result) is bool
    assert result is expected
    negated = poly != other
    assert type(negated) is bool
    assert negated is (not expected)


def test_nan_coefficient_is_unequal_to_itself():
    p = P([0, NAN])
    assert (p == p) is False
    assert (p != p) is True
    assert (P(NAN) == NAN) is False
    assert (P(NAN) != NAN) is True
    assert (P([0, NAN]) == [0, NAN]) is False


@pytest.mark.parametrize("other,error,message", [
    ("ab", RuntimeError, None),
    ([], ValueError, ""),
    ((), ValueError, ""),
    (None, RuntimeError, TERM_ERROR),
    ({"a": 1}, ValueError, ""),
    ({0: "x"}, RuntimeError, TERM_ERROR),
    (SP({0: 1}), RuntimeError, TERM_ERROR),
    (SIP({0: 1}), RuntimeError, TERM_ERROR),
    ("a", RuntimeError, TERM_ERROR),
])
@pytest.mark.parametrize("op", [operator.eq, operator.ne])
@pytest.mark.parametrize("poly", [P(), x(0) + x(1)], ids=["empty", "two-terms"])
def test_equality_failures(poly, op, other, error, message):
    with pytest.raises(error) as info:
        op(poly, other)
    if message is None:
        assert re.match(CAST_ERROR, str(info.value))
    else:
        assert str(info.value) == message


@pytest.mark.parametrize("name", ["__eq__", "__ne__"])
def test_equality_called_with_wrong_arity(name):
    assert getattr(P(), name)() is NotImplemented
    assert getattr(P(), name)(1, 2) is NotImplemented


# --------------------------------------------------------------------------
# Addition and subtraction


def p2():
    """A polynomial with the constant term 2."""
    return x(0, 1, c=3.0) + x(1, c=-1.5) + 2.0


P2_TERMS = {(0, 1): 3.0, (1,): -1.5, (): 2.0}
P2_NO_CONST = {(0, 1): 3.0, (1,): -1.5}


@pytest.mark.parametrize("expr,expected", [
    (lambda p: p + (-2), P2_NO_CONST),
    (lambda p: p - 2, P2_NO_CONST),
    (lambda p: p - 2.0, P2_NO_CONST),
    (lambda p: p - 2.00000000005, P2_NO_CONST),
    (lambda p: p + [-2], P2_NO_CONST),
    (lambda p: p + {(): -2}, P2_NO_CONST),
    (lambda p: p - {(): 2.0}, P2_NO_CONST),
    (lambda p: -2 + p, P2_NO_CONST),
    (lambda p: -2.0 + p, P2_NO_CONST),
    (lambda p: p + 1e-11, P2_TERMS),
    (lambda p: p + 0, P2_TERMS),
    (lambda p: p - 1e-11, P2_TERMS),
    (lambda p: p + 1, {**P2_TERMS, (): 3.0}),
    (lambda p: p + 0.5, {**P2_TERMS, (): 2.5}),
    (lambda p: 0.5 + p, {**P2_TERMS, (): 2.5}),
    (lambda p: p + True, {**P2_TERMS, (): 3.0}),
    (lambda p: p + np.int64(1), {**P2_TERMS, (): 3.0}),
    (lambda p: p + np.float64(1.0), {**P2_TERMS, (): 3.0}),
    (lambda p: p + np.float32(0.5), {**P2_TERMS, (): 2.5}),
    (lambda p: p + [1, 2], {**P2_TERMS, (1,): 0.5}),
    (lambda p: p + [1, 1.5], {(0, 1): 3.0, (): 2.0}),
    (lambda p: p + [(1, 2), 3.0], {**P2_TERMS, (1, 2): 3.0}),
    (lambda p: p + [1, 2, 3.0], {**P2_TERMS, (1, 2): 3.0}),
    (lambda p: p + [5], {**P2_TERMS, (): 7.0}),
    (lambda p: p + 2147483648.0, {**P2_TERMS, (): 2147483650.0}),
    (lambda p: p + 2147483647, {**P2_TERMS, (): 2147483649.0}),
    (lambda p: p - (-2147483648), {**P2_TERMS, (): 2147483650.0}),
    # An integer term is negated in real arithmetic: -(-2**31) is exact.
    (lambda p: p - [0, -2147483648], {**P2_TERMS, (0,): 2147483648.0}),
    (lambda p: p + {1: 2, (0, 1): -3}, {(1,): 0.5, (): 2.0}),
    (lambda p: {1: 2, (0, 1): -3} + p, {(1,): 0.5, (): 2.0}),
    (lambda p: p + {1: 1.5}, {(0, 1): 3.0, (): 2.0}),
    (lambda p: p - {1: -1.5}, {(0, 1): 3.0, (): 2.0}),
    (lambda p: p - {1: -1.5, 4: 1}, {(0, 1): 3.0, (): 2.0, (4,): -1.0}),
    (lambda p: {1: -1.5, 4: 1} - p, {(0, 1): -3.0, (): -2.0, (4,): 1.0}),
    (lambda p: {1: -1.5, 4: 1.0} - p, {(0, 1): -3.0, (): -2.0, (4,): 1.0}),
    (lambda p: p - [1, -1.5], {(0, 1): 3.0, (): 2.0}),
    (lambda p: p - [0, 1, 3], {(1,): -1.5, (): 2.0}),
    (lambda p: [0, 1, 3] - p, {(1,): 1.5, (): -2.0}),
    (lambda p: [4, 1.0] - p, {(0, 1): -3.0, (1,): 1.5, (): -2.0, (4,): 1.0}),
    (lambda p: 1 - p, {(0, 1): -3.0, (1,): 1.5, (): -1.0}),
    (lambda p: 2 - p, {(0, 1): -3.0, (1,): 1.5}),
    (lambda p: 2.5 - p, {(0, 1): -3.0, (1,): 1.5, (): 0.5}),
    (lambda p: p + (-p), {}),
    (lambda p: p - p, {}),
    (lambda p: p + p, {(0, 1): 6.0, (1,): -3.0, (): 4.0}),
    (lambda p: p - x(1, c=-1.5), {(0, 1): 3.0, (): 2.0}),
    (lambda p: p + IP({1: 2, 3: 2147483647, 4: -2147483648}),
     {**P2_TERMS, (1,): 0.5, (3,): 2147483647.0, (4,): -2147483648.0}),
    (lambda p: p - IP({(0, 1): 3, 3: 2147483647, 4: -2147483648}),
     {(1,): -1.5, (): 2.0, (3,): -2147483647.0, (4,): 2147483648.0}),
    (lambda p: p + IP(3), {**P2_TERMS, (): 5.0}),
    (lambda p: p - IP(2), P2_NO_CONST),
    (lambda p: p + SP(2.9), {**P2_TERMS, (): 4.0}),
    (lambda p: p - SIP(2), P2_NO_CONST),
])
def test_addition_and_subtraction(expr, expected):
    p = p2()
    result = expr(p)
    assert type(result) is P
    assert result is not p
    assert result.asdict() == expected
    assert p.asdict() == P2_TERMS


def test_numbers_added_from_either_side_agree():
    p = p2()
    for c in (3, -7, 2.5, 1e-11, True):
        assert (c + p).asdict() == (p + c).asdict()


@pytest.mark.parametrize("expr,expected", [
    (lambda p, r: p + 1, "x"),
    (lambda p, r: 1 + p, "x"),
    (lambda p, r: p - 1, "x"),
    (lambda p, r: 1 - p, "x"),
    (lambda p, r: p + 1.5, "x"),
    (lambda p, r: 1.5 + p, "x"),
    (lambda p, r: p - 1.5, "x"),
    (lambda p, r: 1.5 - p, "x"),
    (lambda p, r: [1, 2] - p, "x"),
    (lambda p, r: {1: 2} - p, "x"),
    (lambda p, r: {1: 2.5} - p, "x"),
    (lambda p, r: p + IP(3), "x"),
    (lambda p, r: p - p, "x"),
    (lambda p, r: r - p, "x"),
    (lambda p, r: p - r, "y"),
    (lambda p, r: p + p, "q"),
    (lambda p, r: p + r, "q"),
    (lambda p, r: p + (-p), "q"),
    (lambda p, r: p + [1, 2], "q"),
    (lambda p, r: [1, 2] + p, "q"),
    (lambda p, r: p + {1: 2}, "q"),
    (lambda p, r: {1: 2} + p, "q"),
    (lambda p, r: p - [1, 2], "q"),
    (lambda p, r: p - {1: 2}, "q"),
    (lambda p, r: p - {1: 2.5}, "q"),
    (lambda p, r: p + IP({0: 1}), "q"),
    (lambda p, r: p - IP({0: 1}), "q"),
    (lambda p, r: p + np.float32(1), "q"),
])
def test_symbol_of_sums_and_differences(expr, expected):
    p = with_symbol(x(0, c=2.0) + 1.0, "x")
    r = with_symbol(x(1), "y")
    result = expr(p, r)
    assert result.symbol == expected
    assert p.symbol == "x"
    assert r.symbol == "y"


@pytest.mark.parametrize("expr", [lambda p: p + None, lambda p: None + p,
                                  lambda p: None - p, lambda p: p - None])
def test_none_operand_raises_term_error(expr):
    with pytest.raises(RuntimeError) as info:
        expr(x(0))
    assert str(info.value) == TERM_ERROR


def test_string_operands_reach_the_term_conversion():
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        x(0) + "ab"
    with pytest.raises(RuntimeError) as info:
        x(0) + "a"
    assert str(info.value) == TERM_ERROR


@pytest.mark.parametrize("name", ["__add__", "__radd__", "__sub__", "__rsub__",
                                  "__mul__", "__rmul__"])
def test_additive_operators_with_wrong_arity(name):
    assert getattr(x(0), name)() is NotImplemented


def test_array_priority_hands_numpy_operations_to_the_polynomial():
    p = x(0)
    result = np.array([1, 2]) + p
    assert type(result) is P
    assert result.asdict() == {(0,): 1.0, (1,): 2.0}
    result = np.float64(2.0) + p
    assert type(result) is P
    assert result.asdict() == {(0,): 1.0, (): 2.0}
    result = np.float64(2.0) * p
    assert type(result) is P
    assert result.asdict() == {(0,): 2.0}


# --------------------------------------------------------------------------
# Sign, multiplication, division and power


def p3():
    return with_symbol(x(0, 1, c=2.0) + x(1, c=-0.5) + 3.0, "x")


P3_TERMS = {(0, 1): 2.0, (1,): -0.5, (): 3.0}


def test_unary_plus_returns_the_object():
    p = p3()
    assert +p is p


def test_negation():
    p = p3()
    n = -p
    assert n is not p
    assert type(n) is P
    assert n.asdict() == {(0, 1): -2.0, (1,): 0.5, (): -3.0}
    assert n.symbol == "x"
    assert (-n).asdict() == P3_TERMS
    assert p.asdict() == P3_TERMS
    assert (-P()).asdict() == {}
    assert (-P([0, math.inf])).asdict() == {(0,): -math.inf}


@pytest.mark.parametrize("expr,expected", [
    (lambda p: p * 0, {}),
    (lambda p: p * 0.0, {}),
    (lambda p: p * 1e-11, {}),
    (lambda p: p * False, {}),
    (lambda p: p * True, P3_TERMS),
    (lambda p: p * 2, {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * 2.0, {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: 2 * p, {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * np.int64(2), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * np.float64(2), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * np.float32(2), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * Decimal(2), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: 2.5 * p, {(0, 1): 5.0, (1,): -1.25, (): 7.5}),
    (lambda p: p * 2.5, {(0, 1): 5.0, (1,): -1.25, (): 7.5}),
    (lambda p: p * 2147483647,
     {(0, 1): 4294967294.0, (1,): -1073741823.5, (): 6442450941.0}),
    (lambda p: p * -2147483648,
     {(0, 1): -4294967296.0, (1,): 1073741824.0, (): -6442450944.0}),
    (lambda p: p * [3], {(0, 1): 6.0, (1,): -1.5, (): 9.0}),
    (lambda p: p * [1, 2.0], {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: p * (1, 2), {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: [1, 2] * p, {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: p * [0, 2, 1], {(0, 1, 2): 1.5, (0, 2): 3.0}),
    (lambda p: p * [[0], 2], {(0, 1): 3.0, (0,): 6.0}),
    (lambda p: p * {1: 2}, {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: {1: 2} * p, {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: p * {1: 2.0, (): 1}, {(0, 1): 6.0, (1,): 4.5, (): 3.0}),
    (lambda p: {1: 2.0, (): 1} * p, {(0, 1): 6.0, (1,): 4.5, (): 3.0}),
    (lambda p: p * {}, {}),
    (lambda p: p * IP({1: 2, (): 1}), {(0, 1): 6.0, (1,): 4.5, (): 3.0}),
    (lambda p: p * IP(2), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * SP(2.9), {(0, 1): 4.0, (1,): -1.0, (): 6.0}),
    (lambda p: p * x(1, c=2.0), {(0, 1): 4.0, (1,): 5.0}),
    (lambda p: p / 4, {(0, 1): 0.5, (1,): -0.125, (): 0.75}),
    (lambda p: p / 4.0, {(0, 1): 0.5, (1,): -0.125, (): 0.75}),
    (lambda p: p / True, P3_TERMS),
    (lambda p: p / P(4), {(0, 1): 0.5, (1,): -0.125, (): 0.75}),
    (lambda p: p / np.float32(4), {(0, 1): 0.5, (1,): -0.125, (): 0.75}),
    (lambda p: p / 4e10, {}),
    (lambda p: p / 2e10, {(): 1.5e-10}),
    (lambda p: p ** 0, {(): 1.0}),
    (lambda p: p ** 1, P3_TERMS),
    (lambda p: p ** True, P3_TERMS),
    (lambda p: p ** 2, {(0, 1): 14.0, (1,): -2.75, (): 9.0}),
    (lambda p: p ** np.int64(2), {(0, 1): 14.0, (1,): -2.75, (): 9.0}),
    (lambda p: p ** P(2), {(0, 1): 14.0, (1,): -2.75, (): 9.0}),
])
def test_multiplicative_operators(expr, expected):
    p = p3()
    result = expr(p)
    assert type(result) is P
    assert result is not p
    assert result.asdict() == pytest.approx(expected, rel=1e-15)
    assert result.asdict().keys() == expected.keys()
    assert p.asdict() == P3_TERMS


@pytest.mark.parametrize("left,right,expected", [
    (x(0), x(0), {(0,): 1.0}),
    (x(0) + x(1), x(0) - x(1), {(0,): 1.0, (1,): -1.0}),
    (x(0) + x(0, 1), x(1), {(0, 1): 2.0}),
    (x(0) + x(0, 1), [1, 1], {(0, 1): 2.0}),
    (x(0) + x(0, 1), {1: 1}, {(0, 1): 2.0}),
    (x(0) + x(0, 1), IP({1: 1}), {(0, 1): 2.0}),
    (x(0, c=1e-6), x(1, c=1e-5), {}),
    (x(0, c=1e-6), [1, 1e-5], {}),
    (x(0, c=1e-6), 1e-5, {}),
    (x(0, c=2.0), P(), {}),
    (P(), x(0), {}),
    (x(0, 2), x(1, 3), {(0, 1, 2, 3): 1.0}),
])
def test_products(left, right, expected):
    assert (left * right).asdict() == expected


def test_product_with_one_term_matches_product_with_polynomial():
    p = x(0, c=1.5) + x(0, 1, c=-2.0) + 0.25
    for term, poly in [([1, 2.0], x(1, c=2.0)), ([(1, 2), 3], x(1, 2, c=3.0)),
                       ([4], P(4)), ((0, -1.5), x(0, c=-1.5))]:
        assert (p * term).asdict() == (p * poly).asdict()
        assert (term * p).asdict() == (p * poly).asdict()


def test_product_with_int_poly_matches_real_product():
    p = x(0, c=1.5) + x(1, c=-2.0) + 0.5
    ip = IP({0: 3, (0, 1): -2, (): 7})
    real = P({0: 3.0, (0, 1): -2.0, (): 7.0})
    assert (p * ip).asdict() == (p * real).asdict()
    assert type(p * ip) is P
    d_int, d_real = {0: 3, (0, 1): -2}, {0: 3.0, (0, 1): -2.5}
    assert (p * d_int).asdict() == (d_int * p).asdict()
    assert (p * d_real).asdict() == (d_real * p).asdict()


def test_division_by_zero_gives_infinities():
    result = (x(0, c=2.0) - x(1)) / 0
    assert result.asdict() == {(0,): math.inf, (1,): -math.inf}
    assert (x(0) / 0.0).asdict() == {(0,): math.inf}


def test_tiny_quotient_is_dropped():
    assert ((x(0, c=1e-5)) / 1e6).asdict() == {}


@pytest.mark.parametrize("expr", [
    lambda p: 2 / p, lambda p: 2 // p, lambda p: 2 ** p, lambda p: p / "a",
    lambda p: p / [1], lambda p: p / x(1), lambda p: p // 2.5, lambda p: p // "a",
    lambda p: p // x(1), lambda p: p ** 2.0, lambda p: p ** 2 ** 31,
    lambda p: pow(p, 2, 3), lambda p: p ** "a", lambda p: p ** x(1),
    lambda p: p / None,
])
def test_multiplicative_type_errors(expr):
    p = p3()
    with pytest.raises(TypeError):
        expr(p)
    assert p.asdict() == P3_TERMS


@pytest.mark.parametrize("operand", [3, -1, 0, True, np.int64(2), P(3)])
def test_floor_division_not_implemented(operand):
    with pytest.raises(RuntimeError) as info:
        p3() // operand
    assert str(info.value) == "not implemented"


@pytest.mark.parametrize("exponent", [-1, -2147483648, P(-1)])
def test_negative_power(exponent):
    with pytest.raises(ValueError) as info:
        p3() ** exponent
    assert str(info.value) == "exponent value must be greater than or equal to 0"


def test_powers():
    assert (P() ** 0).asdict() == {(): 1.0}
    assert (P() ** 3).asdict() == {}
    assert ((x(0) + x(1)) ** 2).asdict() == {(0,): 1.0, (1,): 1.0, (0, 1): 2.0}
    assert ((x(0) - x(1)) ** 3).asdict() == {(0,): 1.0, (1,): -1.0}
    p = p3()
    assert p ** 1 is not p


@pytest.mark.parametrize("operand", [None, "a", SP({0: 1}), SIP({0: 1}), 2 ** 31,
                                     -2 ** 31 - 1])
@pytest.mark.parametrize("op", [operator.mul, lambda a, b: b * a], ids=["mul", "rmul"])
def test_multiplication_term_error(op, operand):
    with pytest.raises(RuntimeError) as info:
        op(p3(), operand)
    assert str(info.value) == TERM_ERROR


@pytest.mark.parametrize("expr,expected", [
    (lambda p: -p, "x"),
    (lambda p: p ** 2, "x"),
    (lambda p: p ** 1, "x"),
    (lambda p: p ** 0, "q"),
    (lambda p: p * 2, "q"),
    (lambda p: p * 2.0, "q"),
    (lambda p: 2 * p, "q"),
    (lambda p: p * p, "q"),
    (lambda p: p * [1, 2], "q"),
    (lambda p: p * {1: 2}, "q"),
    (lambda p: p * IP({1: 2}), "q"),
    (lambda p: p / 2, "q"),
])
def test_symbol_of_sign_products_and_powers(expr, expected):
    assert expr(p3()).symbol == expected


# --------------------------------------------------------------------------
# In-place arithmetic


def ip_base():
    return x(0, c=1.5) + x(0, 1, c=-2.0) + 0.5


IN_PLACE_OPS = {
    "+": (operator.iadd, operator.add),
    "-": (operator.isub, operator.sub),
    "*": (operator.imul, operator.mul),
    "/": (operator.itruediv, operator.truediv),
    "**": (operator.ipow, operator.pow),
}


@pytest.mark.parametrize("op,operand,mode", [
    ("+", x(1), "same"),
    ("+", 2.5, "same"),
    ("+", np.float64(0.5), "same"),
    ("-", 2.5, "same"),
    ("-", x(1), "same"),
    ("-", np.float64(0.5), "same"),
    ("*", x(1), "same"),
    ("*", 3.0, "same"),
    ("*", np.float64(3.0), "same"),
    ("+", 1, "new"),
    ("+", True, "new"),
    ("+", np.int64(2), "new"),
    ("-", 1, "new"),
    ("-", -2147483648, "new"),
    ("*", 2, "new"),
    ("*", False, "new"),
    ("*", True, "new"),
    ("+", IP({1: 2}), "new"),
    ("-", IP({1: 2}), "new"),
    ("*", IP({1: 2}), "new"),
    ("+", IP(3), "new"),
    ("+", SP(2.5), "new"),
    ("+", {1: 2}, "new"),
    ("-", {1: 2.5}, "new"),
    ("*", {1: 2}, "new"),
    ("+", [1, 2], "new"),
    ("-", (1, 2.5), "new"),
    ("*", [1, 2.0], "new"),
    ("+", np.float32(0.5), "new"),
    ("*", np.float32(2.0), "new"),
    ("+", 2147483648.0, "same"),
    ("/", 2, "copy"),
    ("/", 2.0, "copy"),
    ("/", P(4), "copy"),
    ("/", True, "copy"),
    ("**", 2, "copy"),
    ("**", 1, "copy"),
    ("**", 0, "copy"),
    ("**", P(3), "copy"),
])
def test_in_place_result_modes(op, operand, mode):
    in_place, plain = IN_PLACE_OPS[op]
    p = ip_base()
    alias = p
    expected = plain(ip_base(), operand).asdict()
    p = in_place(p, operand)
    assert type(p) is P
    assert p.asdict() == expected
    if mode == "same":
        assert p is alias
    elif mode == "new":
        assert p is not alias
        assert alias.asdict() == ip_base().asdict()
    else:
        assert p is not alias
        assert alias.asdict() == expected


def test_in_place_with_itself():
    p = ip_base()
    alias = p
    p += p
    assert p is alias
    assert p.asdict() == {(0,): 3.0, (0, 1): -4.0, (): 1.0}
    p -= p
    assert p is alias
    assert p.asdict() == {}
    p = x(0) + x(1)
    alias = p
    p *= p
    assert p is alias
    assert p.asdict() == {(0,): 1.0, (1,): 1.0, (0, 1): 2.0}


@pytest.mark.parametrize("op,operand", [("+", 1e-11), ("-", 1e-11), ("+", 0.0)])
def test_in_place_tiny_number_changes_nothing(op, operand):
    p = ip_base()
    alias = p
    p = IN_PLACE_OPS[op][0](p, operand)
    assert p is alias
    assert p.asdict() == ip_base().asdict()


def test_in_place_subtraction_removes_constant():
    p = x(0) + 2.5
    p -= 2.5
    assert p.asdict() == {(0,): 1.0}


def test_in_place_scaling_keeps_small_products():
    p = with_symbol(ip_base(), "x")
    alias = p
    p *= 1e-11
    assert p is alias
    assert p.asdict() == {}
    assert p.symbol == "x"
    p = x(0, c=1e-6)
    p *= 1e-5
    assert p.asdict() == {(0,): pytest.approx(1e-11, rel=1e-12)}
    assert (x(0, c=1e-6) * 1e-5).asdict() == {}


def test_in_place_division_by_zero_and_by_large_numbers():
    p = x(0, c=2.0) - x(1)
    p /= 0.0
    assert p.asdict() == {(0,): math.inf, (1,): -math.inf}
    p = x(0, c=1e9) + x(1, c=1e11) + x(2, c=-5e9) + 3e12
    alias = p
    p /= 1e20
    assert alias.asdict() == pytest.approx({(1,): 1e-9, (): 3e-8})
    assert p.asdict() == alias.asdict()


@pytest.mark.parametrize("start", [ip_base, P, lambda: with_symbol(ip_base(), "x")])
def test_in_place_power_zero(start):
    p = start()
    alias = p
    p **= 0
    for poly in (p, alias):
        assert poly.asdict() == {(): 1.0}
        assert poly.symbol == "q"
    assert p is not alias


@pytest.mark.parametrize("op,operand,error,message", [
    ("**", -1, ValueError, "exponent value must be greater than or equal to 0"),
    ("**", 2.0, TypeError, None),
    ("**", 2 ** 31, TypeError, None),
    ("**", "a", TypeError, None),
    ("**", x(1), TypeError, None),
    ("//", 3, RuntimeError, "not implemented"),
    ("//", True, RuntimeError, "not implemented"),
    ("//", 3.0, TypeError, None),
    ("/", "a", TypeError, None),
    ("/", [1], TypeError, None),
    ("/", x(1), TypeError, None),
    ("+", {0: "x"}, RuntimeError, TERM_ERROR),
    ("-", {"a": 1}, ValueError, ""),
    ("*", [], ValueError, ""),
    ("+", SP({0: 1}), RuntimeError, TERM_ERROR),
    ("-", None, RuntimeError, TERM_ERROR),
    ("*", 2 ** 31, RuntimeError, TERM_ERROR),
    ("+", "ab", RuntimeError, None),
])
def test_in_place_failures_change_nothing(op, operand, error, message):
    in_place = {"//": operator.ifloordiv, **{k: v[0] for k, v in IN_PLACE_OPS.items()}}[op]
    p = ip_base()
    alias = p
    with pytest.raises(error) as info:
        p = in_place(p, operand)
    if message is not None:
        assert str(info.value) == message
    assert p is alias
    assert p.asdict() == ip_base().asdict()


def test_in_place_subtraction_of_smallest_int():
    p = x(0)
    alias = p
    p -= -2147483648
    assert p is not alias
    assert p.asdict() == {(0,): 1.0, (): 2147483648.0}


@pytest.mark.parametrize("op,operand,expected", [
    ("+", x(1), "x"),
    ("-", x(1), "x"),
    ("*", x(1), "x"),
    ("+", 1, "x"),
    ("+", 1.0, "x"),
    ("-", 1, "x"),
    ("*", 3.0, "x"),
    ("/", 2, "x"),
    ("**", 2, "x"),
    ("+", IP({1: 1}), "q"),
    ("*", 2, "q"),
    ("**", 0, "q"),
    ("+", [1, 2], "q"),
])
def test_symbol_after_in_place_arithmetic(op, operand, expected):
    p = with_symbol(ip_base(), "x")
    p = IN_PLACE_OPS[op][0](p, operand)
    assert p.symbol == expected


@pytest.mark.parametrize("name", ["__iadd__", "__isub__", "__imul__"])
def test_in_place_additive_never_not_implemented(name):
    p = x(0)
    with pytest.raises(RuntimeError):
        getattr(p, name)(object())


@pytest.mark.parametrize("name,operand", [("__itruediv__", "a"), ("__ipow__", 2.0),
                                          ("__ifloordiv__", 2.0)])
def test_in_place_refusal_returns_not_implemented(name, operand):
    assert getattr(x(0), name)(operand) is NotImplemented


# --------------------------------------------------------------------------
# Logical operators


X0, X1 = x(0), x(1)


@pytest.mark.parametrize("expr,expected", [
    (lambda: X0 & X1, {(0, 1): 1.0}),
    (lambda: X0 | X1, {(0,): 1.0, (1,): 1.0, (0, 1): -1.0}),
    (lambda: X0 ^ X1, {(0,): 1.0, (1,): 1.0, (0, 1): -2.0}),
    (lambda: ~X0, {(): 1.0, (0,): -1.0}),
    (lambda: X0 | X0, {(0,): 1.0}),
    (lambda: X0 & X0, {(0,): 1.0}),
    (lambda: X0 ^ X0, {}),
    (lambda: X0 & ~X0, {}),
    (lambda: ~~X0, {(0,): 1.0}),
    (lambda: ~P(), {(): 1.0}),
    (lambda: ~P(1), {}),
    (lambda: ~(x(0, c=2.0) + 3.0), {(0,): -2.0, (): -2.0}),
    (lambda: (x(0, c=2.0) + 1) | x(1, c=3.0),
     {(0,): 2.0, (): 1.0, (0, 1): -6.0}),
])
def test_logical_with_polynomials(expr, expected):
    result = expr()
    assert type(result) is P
    assert result.asdict() == expected
    assert X0.asdict() == {(0,): 1.0} and X1.asdict() == {(1,): 1.0}


def lp():
    return x(0, 1, c=2.0) - x(1) + 0.5


LP = {(0, 1): 2.0, (1,): -1.0, (): 0.5}
LP_NOT = {(0, 1): -2.0, (1,): 1.0, (): 0.5}


@pytest.mark.parametrize("expr,expected", [
    (lambda p: p & True, LP),
    (lambda p: p & False, {}),
    (lambda p: p | True, {(): 1.0}),
    (lambda p: p | False, LP),
    (lambda p: p ^ True, LP_NOT),
    (lambda p: p ^ False, LP),
    (lambda p: True & p, LP),
    (lambda p: False & p, {}),
    (lambda p: True | p, {(): 1.0}),
    (lambda p: False | p, LP),
    (lambda p: True ^ p, LP_NOT),
    (lambda p: False ^ p, LP),
    (lambda p: p & 2, LP),
    (lambda p: p & 0, {}),
    (lambda p: p & None, {}),
    (lambda p: p | 0.5, {(): 1.0}),
    (lambda p: p | 0, LP),
    (lambda p: p ^ 1.0, LP_NOT),
    (lambda p: p & np.bool_(False), {}),
    (lambda p: p & np.bool_(True), LP),
    (lambda p: p | np.float64(0.0), LP),
    (lambda p: p & Truthy(True), LP),
    (lambda p: p & Truthy(False), {}),
    (lambda p: 2 & p, LP),
    (lambda p: 0 | p, LP),
    (lambda p: 1 ^ p, LP_NOT),
    (lambda p: np.bool_(True) ^ p, LP_NOT),
])
def test_logical_with_booleans(expr, expected):
    p = lp()
    result = expr(p)
    assert type(result) is P
    assert result is not p
    assert result.asdict() == expected
    assert p.asdict() == LP


@pytest.mark.parametrize("operand", ["s", [1], (1,), {}, {0: 1}, SP({0: 1}), SP(1),
                                     IP({0: 1}), Truthy(None), object()])
@pytest.mark.parametrize("op", [operator.and_, operator.or_, operator.xor,
                                operator.iand, operator.ior, operator.ixor])
def test_logical_refused_operands(op, operand):
    p = lp()
    alias = p
    with pytest.raises(TypeError, match="unsupported operand"):
        op(p, operand)
    assert alias.asdict() == LP


@pytest.mark.parametrize("operand", ["s", [1], SP({0: 1})])
@pytest.mark.parametrize("op", [operator.and_, operator.or_, operator.xor])
def test_logical_refused_left_operands(op, operand):
    with pytest.raises(TypeError, match="unsupported operand"):
        op(operand, lp())


@pytest.mark.parametrize("op,operand,expected,symbol", [
    (operator.iand, X1, {(0, 1): 2.0, (1,): -0.5}, "x"),
    (operator.ior, X1, {(1,): 0.5, (): 0.5}, "x"),
    (operator.ixor, X1, {(0, 1): -2.0, (1,): 1.0, (): 0.5}, "x"),
    (operator.iand, True, LP, "x"),
    (operator.iand, 3, LP, "x"),
    (operator.iand, False, {}, "q"),
    (operator.iand, None, {}, "q"),
    (operator.ior, True, {(): 1.0}, "q"),
    (operator.ior, 0.5, {(): 1.0}, "q"),
    (operator.ior, False, LP, "x"),
    (operator.ixor, True, LP_NOT, "x"),
    (operator.ixor, False, LP, "x"),
    (operator.ixor, np.bool_(True), LP_NOT, "x"),
])
def test_logical_in_place(op, operand, expected, symbol):
    p = with_symbol(lp(), "x")
    alias = p
    p = op(p, operand)
    assert p is alias
    assert p.asdict() == expected
    assert p.symbol == symbol
    assert X1.asdict() == {(1,): 1.0}


@pytest.mark.parametrize("op,expected", [(operator.iand, {(0,): 1.0}),
                                         (operator.ior, {(0,): 1.0}),
                                         (operator.ixor, {})])
def test_logical_in_place_with_itself(op, expected):
    p = x(0)
    alias = p
    p = op(p, p)
    assert p is alias
    assert p.asdict() == expected


@pytest.mark.parametrize("expr,expected", [
    (lambda p, q: ~p, "x"),
    (lambda p, q: p & True, "x"),
    (lambda p, q: p ^ True, "x"),
    (lambda p, q: p | False, "x"),
    (lambda p, q: p ^ False, "x"),
    (lambda p, q: True & p, "x"),
    (lambda p, q: p & q, "q"),
    (lambda p, q: p | q, "q"),
    (lambda p, q: p ^ q, "q"),
])
def test_symbol_of_logical_results(expr, expected):
    p = with_symbol(lp(), "x")
    q = with_symbol(x(1), "y")
    assert expr(p, q).symbol == expected


@pytest.mark.parametrize("op", [operator.iand, operator.ior, operator.ixor])
def test_symbol_kept_by_in_place_logic_with_polynomial(op):
    p = with_symbol(lp(), "x")
    p = op(p, with_symbol(x(1), "y"))
    assert p.symbol == "x"


# --------------------------------------------------------------------------
# Substitution and evaluation


class Recorder:
    def __init__(self, func):
        self.func = func
        self.calls = []

    def __call__(self, i):
        assert type(i) is int
        self.calls.append(i)
        return self.func(i)


EMPTY_CALLS = [
    lambda p, f: p.change_variables(f),
    lambda p, f: p.decode(f),
    lambda p, f: p.replace_all(f),
    lambda p, f: morvane.replace_all(p, f),
]


@pytest.mark.parametrize("call", EMPTY_CALLS)
def test_callable_never_called_for_constants(call):
    f = Recorder(lambda i: 1)
    call(P(), f)
    call(P(2.5), f)
    assert f.calls == []


@pytest.mark.parametrize("call,expected", [
    (lambda p: p.change_variables({}), {}),
    (lambda p: p.change_variables({0: 1}), {}),
    (lambda p: p.change_variables([]), {}),
    (lambda p: p.change_variables(lambda i: i), {}),
    (lambda p: p.replace({}), {}),
    (lambda p: p.replace({0: 0}), {}),
])
def test_substitution_of_empty_polynomial(call, expected):
    result = call(with_symbol(P(), "x"))
    assert type(result) is P
    assert result.asdict() == expected
    assert result.symbol == "q"


@pytest.mark.parametrize("poly,value", [(P(), 0.0), (P(2.5), 2.5)])
@pytest.mark.parametrize("call", [
    lambda p: p.decode([]),
    lambda p: p.decode([3]),
    lambda p: p.decode({}),
    lambda p: p.decode(lambda i: 0),
    lambda p: p.decode({}, None),
    lambda p: p.decode({0: 0}, None),
    lambda p: p.replace_all([]),
    lambda p: p.replace_all({}),
    lambda p: p.replace_all(lambda i: 0),
    lambda p: morvane.replace_all(p, []),
    lambda p: morvane.replace_all(p, {}),
    lambda p: morvane.replace_all(p, lambda i: 0),
])
def test_evaluation_of_constants(poly, value, call):
    result = call(poly)
    assert type(result) is float
    assert result == value


def test_change_variables_of_constant():
    c = with_symbol(P(2.5), "x")
    for arg in ({0: 1}, [], [5], lambda i: i):
        result = c.change_variables(arg)
        assert result.asdict() == {(): 2.5}
        assert result.symbol == "q"


@pytest.mark.parametrize("poly,mapping,expected", [
    (x(0, c=2.0) + x(1, c=3.0), {1: 0}, {(0,): 5.0}),
    (x(0, c=2.0) + x(1, c=3.0), [0, 0], {(0,): 5.0}),
    (x(0, c=2.0) + x(1, c=3.0), lambda i: 0, {(0,): 5.0}),
    (x(0) - x(1), {1: 0}, {}),
    (P({0: 1.0, 1: -1.0 + 5e-11}), {1: 0}, {}),
    (x(0) - x(1), [7, 7], {}),
    (x(0, 1), {1: 0}, {(0,): 1.0}),
    (x(0, 1), [3, 3], {(3,): 1.0}),
    (x(0, c=2.0) + x(1, c=3.0), {0: 1, 1: 0}, {(1,): 2.0, (0,): 3.0}),
    (x(0, c=2.0) + x(1, c=3.0), [1, 0], {(1,): 2.0, (0,): 3.0}),
    (x(0, c=2.0) + x(1, c=3.0), lambda i: 1 - i, {(1,): 2.0, (0,): 3.0}),
    (x(0, c=2.0) + x(1, c=3.0), {5: 7, 9: 0}, {(0,): 2.0, (1,): 3.0}),
    (x(0, 2) + 1.5, {2: 4294967295}, {(0, 4294967295): 1.0, (): 1.5}),
    (x(0, 2) + 1.5, lambda i: i + 10, {(10, 12): 1.0, (): 1.5}),
    (x(3, 1), [9, 8, 7, 6], {(6, 8): 1.0}),
    (x(3, 1), (9, 8, 7, 6), {(6, 8): 1.0}),
    (x(3, 1), range(10, 20), {(11, 13): 1.0}),
    (x(3, 1), np.array([9, 8, 7, 6]), {(6, 8): 1.0}),
    (x(0, c=2.0) + x(1, c=3.0), {np.int64(1): True}, {(0,): 2.0, (1,): 3.0}),
])
def test_change_variables(poly, mapping, expected):
    poly = with_symbol(poly, "x")
    before = poly.asdict()
    result = poly.change_variables(mapping)
    assert type(result) is P
    assert result is not poly
    assert result.asdict() == expected
    assert result.symbol == "q"
    assert poly.asdict() == before


def test_change_variables_with_short_list():
    with pytest.raises(IndexError) as info:
        x(0, 2).change_variables([0, 1])
    assert str(info.value) == "list size is too small"


@pytest.mark.parametrize("arg", [{0: -1}, {-1: 0}, {0: 4294967296}, {0: 1.5}, [1.5],
                                 [-1], "ab", b"ab", 5, None])
def test_change_variables_refuses_arguments(arg):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        x(0).change_variables(arg)


@pytest.mark.parametrize("result,error", [(-1, RuntimeError), (4294967296, RuntimeError),
                                          ("a", RuntimeError), (1.5, RuntimeError)])
def test_change_variables_callable_result_must_be_index(result, error):
    with pytest.raises(error, match=CAST_ERROR):
        x(0).change_variables(lambda i: result)


class Boom(Exception):
    pass


def _boom(i):
    raise Boom(i)


@pytest.mark.parametrize("call", EMPTY_CALLS)
def test_callable_exception_propagates(call):
    p = x(0, 1) + x(0)
    with pytest.raises(Boom):
        call(p, _boom)
    assert p.asdict() == {(0, 1): 1.0, (0,): 1.0}


@pytest.mark.parametrize("result", ["a", 1.5, 2 ** 31, None])
@pytest.mark.parametrize("call", EMPTY_CALLS[1:])
def test_evaluation_callable_result_must_be_int(call, result):
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        call(x(0, 1), lambda i: result)


@pytest.mark.parametrize("call", EMPTY_CALLS)
def test_callable_is_called_once_per_occurrence(call):
    f = Recorder(lambda i: 1)
    call(x(0, 1) + x(0), f)
    assert sorted(f.calls) == [0, 0, 1]


@pytest.mark.parametrize("call,expected", [
    (lambda p: p.decode([1]), 4.0),
    (lambda p: p.decode([1], 0), 2.5),
    (lambda p: p.decode([1], default=0), 2.5),
    (lambda p: p.decode([1, 0]), 2.5),
    (lambda p: p.decode([-2, 3]), -11.0),
    (lambda p: p.decode((1, 1)), 4.0),
    (lambda p: p.decode(np.array([1, 1])), 4.0),
    (lambda p: p.decode({0: 2}), 7.0),
    (lambda p: p.decode({0: 2}, -1), 1.0),
    (lambda p: p.decode({0: 2, 1: 5}), 19.0),
    (lambda p: p.decode(lambda i: i + 1), 5.5),
    (lambda p: p.replace_all([1]), 4.0),
    (lambda p: p.replace_all([1], 0), 2.5),
    (lambda p: p.replace_all({1: 0}), 2.5),
    (lambda p: p.replace_all(lambda i: 2), 10.0),
    (lambda p: morvane.replace_all(p, [1, 1]), 4.0),
    (lambda p: morvane.replace_all(p, [1, 1, 7]), 4.0),
    (lambda p: morvane.replace_all(p, {0: 2, 1: 5}), 19.0),
    (lambda p: morvane.replace_all(p, {0: 2, 1: 5, 9: 0}), 19.0),
    (lambda p: morvane.replace_all(p, lambda i: 2), 10.0),
])
def test_evaluation(call, expected):
    # p = 1.5 x0 x1 + 1.5 x0 + 1
    p = x(0, 1, c=1.5) + x(0, c=1.5) + 1.0
    result = call(p)
    assert type(result) is float
    assert result == expected


def test_evaluation_examples():
    assert x(0, 1).decode([1]) == 1.0
    assert x(0, 1).decode([1], 0) == 0.0
    assert x(0, 1).replace_all([1]) == 1.0


@pytest.mark.parametrize("values,message", [
    ([1], "list size is too small"),
    ([], "list size is too small"),
    ({0: 1}, "unordered_map::at: key not found"),
    ({}, "unordered_map::at: key not found"),
])
def test_module_replace_all_requires_every_variable(values, message):
    with pytest.raises(IndexError) as info:
        morvane.replace_all(x(0, 1), values)
    assert str(info.value) == message


@pytest.mark.parametrize("args", [([0.5],), ({0: 1.5},), ({-1: 1},), ("ab",), (5,),
                                  ([1], 1)])
def test_module_replace_all_refuses_arguments(args):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        morvane.replace_all(x(0), *args)


@pytest.mark.parametrize("call,expected", [
    (lambda p: p.replace({0: 1}), {(1,): 2.0, (): 3.0}),
    (lambda p: p.replace({0: 0}), {}),
    (lambda p: p.replace({0: 2}), {(1,): 4.0, (): 6.0}),
    (lambda p: p.replace({0: -1, 1: 3}), {(): -9.0}),
    (lambda p: p.replace({1: 1}), {(0,): 5.0}),
    (lambda p: p.replace({7: 0}), {(0, 1): 2.0, (0,): 3.0}),
    (lambda p: p.replace({}), {(0, 1): 2.0, (0,): 3.0}),
    (lambda p: p.decode({0: 1}, None), {(1,): 2.0, (): 3.0}),
    (lambda p: p.decode({1: 0}, None), {(0,): 3.0}),
])
def test_partial_substitution(call, expected):
    p = with_symbol(x(0, 1, c=2.0) + x(0, c=3.0), "x")
    result = call(p)
    assert type(result) is P
    assert result is not p
    assert result.asdict() == expected
    assert result.symbol == "q"
    assert p.asdict() == {(0, 1): 2.0, (0,): 3.0}


@pytest.mark.parametrize("poly,values,expected", [
    (x(0, c=2.0) + 3.0, {0: 1}, 5.0),
    (x(0, c=2.0) + 3.0, {0: 0}, 3.0),
    (x(0, c=2.0) - 2.0, {0: 1}, 0.0),
    (x(0, c=2.0) + x(1, c=-2.0), {0: 1, 1: 1}, 0.0),
])
def test_decode_with_none_default_returns_float_for_numbers(poly, values, expected):
    result = poly.decode(values, None)
    assert type(result) is float
    assert result == expected


@pytest.mark.parametrize("arg", [[1], {0: 1.5}, {-1: 1}, None, lambda i: 1])
def test_replace_refuses_arguments(arg):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        x(0).replace(arg)


def _many_terms():
    p = P()
    for i in range(40):
        p += x(i, i + 1, c=float(i + 1))
    return p


@pytest.mark.parametrize("call,mutate", [
    (lambda p, f: p.change_variables(f), "grow"),
    (lambda p, f: p.change_variables(f), "clear"),
    (lambda p, f: p.decode(f), "grow"),
    (lambda p, f: p.decode(f), "clear"),
    (lambda p, f: p.replace_all(f), "grow"),
    (lambda p, f: morvane.replace_all(p, f), "grow"),
    (lambda p, f: morvane.replace_all(p, f), "clear"),
])
def test_callable_changing_the_polynomial_does_not_disturb_the_walk(call, mutate):
    p = _many_terms()
    expected = call(_many_terms(), lambda i: i % 3)
    grown = [0]

    def f(i):
        if mutate == "grow":
            grown[0] += 1
            p.__iadd__(x(1000 + grown[0], c=1.0))
        else:
            p.__imul__(0.0)
        return i % 3

    result = call(p, f)
    if isinstance(expected, P):
        assert result.asdict() == expected.asdict()
    else:
        assert result == expected


# --------------------------------------------------------------------------
# Queries, conversions and text forms


@pytest.mark.parametrize("poly,count,number,linear,quadratic,degree,constant,max_index", [
    (P(), 0, True, True, True, -1, 0.0, 0),
    (P(5), 1, True, True, True, 0, 5.0, 0),
    (P(-2.5), 1, True, True, True, 0, -2.5, 0),
    (x(0), 1, False, True, True, 1, 0.0, 0),
    (x(2, 5), 1, False, False, True, 2, 0.0, 5),
    (x(0, 1, 2), 1, False, False, False, 3, 0.0, 2),
    (x(0) + 1.0, 2, False, True, True, 1, 1.0, 0),
    (x(0, 1, c=2.0) - x(1) + 3.0, 3, False, False, True, 2, 3.0, 1),
    (x(4294967295), 1, False, True, True, 1, 0.0, 4294967295),
    (x(7) + x(2, 3, 4, 5) + 1.0, 3, False, False, False, 4, 1.0, 7),
])
def test_queries(poly, count, number, linear, quadratic, degree, constant, max_index):
    assert poly.count() == count
    assert poly.is_number() is number
    assert poly.is_linear() is linear
    assert poly.is_quadratic() is quadratic
    assert poly.degree() == degree
    assert type(poly.degree()) is int
    assert poly.constant() == constant
    assert type(poly.constant()) is float
    assert poly.max_index() == max_index
    assert type(poly.max_index()) is int


@pytest.mark.parametrize("poly,ascending,expected", [
    (P(), True, {}),
    (P(3), True, {(): 3.0}),
    (x(0, 1), True, {(): 0.25, (0,): 0.25, (1,): 0.25, (0, 1): 0.25}),
    (x(0, 1), False, {(): 0.25, (0,): -0.25, (1,): -0.25, (0, 1): 0.25}),
    (x(0), False, {(): 0.5, (0,): -0.5}),
    (x(0), None, {(): 0.5, (0,): -0.5}),
    (x(0), 0, {(): 0.5, (0,): -0.5}),
    (x(0), np.bool_(False), {(): 0.5, (0,): -0.5}),
    (x(0), 1.0, {(): 0.5, (0,): 0.5}),
    (x(0, c=2.0) + 3.0, True, {(): 4.0, (0,): 1.0}),
    (x(0) - 0.5, True, {(0,): 0.5}),
    (x(0) + x(1) - x(0, 1, c=2.0), True, {(): 0.5, (0, 1): -0.5}),
    (x(0, 1, 2, c=8.0), False,
     {(): 1.0, (0,): -1.0, (1,): -1.0, (2,): -1.0, (0, 1): 1.0, (0, 2): 1.0,
      (1, 2): 1.0, (0, 1, 2): -1.0}),
])
def test_to_ising(poly, ascending, expected):
    poly = with_symbol(poly, "x")
    result = poly.to_Ising(ascending)
    assert type(result) is SP
    assert result.asdict() == expected
    assert result.symbol == "s"
    assert poly.symbol == "x"


def test_to_ising_drops_tiny_terms():
    # 4e-10 spread over 4 terms gives 1e-10 each: all dropped.
    assert x(0, 1, c=4e-10).to_Ising().asdict() == {}


@pytest.mark.parametrize("value", ["a", [], object()])
def test_to_ising_refuses_non_boolean(value):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        x(0).to_Ising(value)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        x(0).to_Binary(value)


@pytest.mark.parametrize("ascending", [True, False])
def test_to_binary_copies(ascending):
    p = with_symbol(x(0, 1, c=2.0) + 1.0, "x")
    result = p.to_Binary(ascending)
    assert type(result) is P
    assert result is not p
    assert result.asdict() == p.asdict()
    assert result.symbol == "x"
    result += x(5)
    assert p.asdict() == {(0, 1): 2.0, (): 1.0}


@pytest.mark.parametrize("poly,text", [
    (P(), "0"),
    (P(5), "5"),
    (P(-3), "-3"),
    (P(1), "1"),
    (P(-1), "-1"),
    (P(2.5), "2.5"),
    (P(1e-05), "1e-05"),
    (P(1234567), "1.23457e+06"),
    (x(0) - 3.0, "q_0 - 3"),
    (x(0) + 3.0, "q_0 + 3"),
    (x(0) - 1.0, "q_0 - 1"),
    (x(0) + 1.0, "q_0 + 1"),
    (x(0, 1, c=2.0) - x(1) + 3.0, "2 q_0 q_1 - q_1 + 3"),
    (x(0, 1, c=-2.0) + x(0) - 1.0, "- 2 q_0 q_1 + q_0 - 1"),
    (x(0, c=0.5), "0.5 q_0"),
    (x(0, c=-0.5), "- 0.5 q_0"),
    (x(0, c=1e-05), "1e-05 q_0"),
    (x(3, c=1234567.0), "1.23457e+06 q_3"),
    (x(0), "q_0"),
    (-x(0), "- q_0"),
    (x(0, c=1 + 5e-11), "q_0"),
    (x(0, c=-1 - 5e-11), "- q_0"),
    (x(3, 0), "q_0 q_3"),
    (x(3) + x(0, 1, 2) + x(1) + x(0), "q_0 q_1 q_2 + q_0 + q_1 + q_3"),
    (x(1, 2) + x(0, 3) + x(0, 2), "q_0 q_2 + q_0 q_3 + q_1 q_2"),
    (x(4294967295) + x(1), "q_1 + q_4294967295"),
    (x(10) + x(9), "q_9 + q_10"),
    (x(0) + 2.5 - x(1, c=2.0), "q_0 - 2 q_1 + 2.5"),
])
def test_text_form(poly, text):
    assert str(poly) == text
    assert repr(poly) == text


@pytest.mark.parametrize("letter", ["x", "é", "Z"])
def test_text_form_uses_symbol(letter):
    p = with_symbol(x(0, 3, c=2.0) - x(1), letter)
    assert str(p) == f"2 {letter}_0 {letter}_3 - {letter}_1"
    assert repr(p) == str(p)


@pytest.mark.parametrize("poly,as_int,as_float", [
    (P(), 0, 0.0),
    (P(5), 5, 5.0),
    (P(2.7), 2, 2.7),
    (P(-2.7), -2, -2.7),
    (P(2147483647), 2147483647, 2147483647.0),
    (P(-2147483648), -2147483648, -2147483648.0),
    (P(0.5), 0, 0.5),
])
def test_number_conversions(poly, as_int, as_float):
    assert int(poly) == as_int
    assert type(int(poly)) is int
    assert operator.index(poly) == as_int
    assert float(poly) == as_float
    assert type(float(poly)) is float


def test_index_lets_constants_index_sequences():
    assert [10, 20, 30][P(1)] == 20
    assert [10, 20, 30][P(2.9)] == 30


@pytest.mark.parametrize("poly", [x(0), x(0) + 1.0, x(0, 1)])
@pytest.mark.parametrize("convert", [int, float, operator.index])
def test_number_conversions_of_non_numbers(poly, convert):
    with pytest.raises(RuntimeError):
        convert(poly)


@pytest.mark.parametrize("value", [2147483648.0, -2147483649.0, 1e300, math.inf, -math.inf])
@pytest.mark.parametrize("convert", [int, operator.index])
def test_int_of_constant_outside_int32(value, convert):
    with pytest.raises(OverflowError):
        convert(P(value))


@pytest.mark.parametrize("convert", [int, operator.index])
def test_int_of_nan_constant(convert):
    with pytest.raises(ValueError):
        convert(P(NAN))
    assert math.isnan(float(P(NAN)))


@pytest.mark.parametrize("poly,expected", [
    (P(), {}),
    (P(5), {(): 5.0}),
    (x(0, 1, c=2.0) - x(1) + 3.0, {(0, 1): 2.0, (1,): -1.0, (): 3.0}),
    (x(5, 2, 9), {(2, 5, 9): 1.0}),
    (x(4294967295, 0), {(0, 4294967295): 1.0}),
])
def test_asdict(poly, expected):
    d = poly.asdict()
    assert type(d) is dict
    assert d == expected
    assert all(type(k) is tuple and list(k) == sorted(k) for k in d)
    assert all(type(v) is float for v in d.values())
    d.clear()
    assert poly.asdict() == expected


@pytest.mark.parametrize("method", ["count", "is_number", "degree", "constant",
                                    "max_index", "asdict", "__str__", "to_Ising",
                                    "to_Binary"])
def test_queries_do_not_change_the_polynomial(method):
    p = with_symbol(x(0, 1, c=2.0) - x(1) + 3.0, "x")
    getattr(p, method)()
    assert p.asdict() == {(0, 1): 2.0, (1,): -1.0, (): 3.0}
    assert p.symbol == "x"
