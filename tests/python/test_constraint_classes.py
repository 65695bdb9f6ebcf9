"""The constraint classes of the four kinds: construction, conversion, label,
penalty, is_satisfied, text, docstrings and the operators that turn
constraints into terms and term lists."""

import itertools
import math

import pytest

from morvane import constraint as C

from constraint_kinds import (INT_KINDS, KINDS, REAL_KINDS, content, kinds, other_family,
                              partner, real, syms)

CAST = "Unable to cast Python instance to C++ type (compile in debug mode for details)"
NOT_IMPL = "not implemented"
ZERO_RULE = "unsupported operand type(s) for +: 'int'"


def labelled(kind, label, var=0):
    return C.penalty(kind.poly({(var,): 1}), label=label)


# ---- classes ---------------------------------------------------------------------------

@kinds(KINDS)
def test_class_names(kind):
    stem = kind.name + "Constraint"
    for suffix, cls in (("", kind.cons), ("Term", kind.term), ("TermRef", kind.ref),
                        ("s", kind.lst)):
        assert cls.__name__ == stem + suffix
        assert not hasattr(C, stem + suffix)


@kinds(KINDS)
def test_docstrings(kind):
    for cls in (kind.cons, kind.term, kind.ref, kind.lst):
        assert cls.__doc__ == "no docstring"
    assert kind.cons.label.__doc__ == "no docstring"
    assert kind.cons.penalty.__doc__ == "no docstring"
    assert kind.cons.__add__.__doc__.count("no docstring") == 1
    assert kind.cons.is_satisfied.__doc__.count("no docstring") == 1


@kinds(KINDS)
def test_array_priority_only_on_lists(kind):
    assert kind.lst.__array_priority__ == 10
    assert type(kind.lst.__array_priority__) is int
    for cls in (kind.cons, kind.term, kind.ref):
        assert not hasattr(cls, "__array_priority__")


@kinds(KINDS)
def test_term_ref_has_no_constructor(kind):
    with pytest.raises(TypeError):
        kind.ref()


# ---- the default constraint -------------------------------------------------------------

@kinds(KINDS)
def test_default_constraint(kind):
    c = kind.cons()
    assert c.label == ""
    assert str(c) == repr(c) == "0 == 0"
    assert c.is_satisfied([]) is True
    assert c.is_satisfied({}) is True
    assert c.is_satisfied(lambda i: 0) is True
    assert c.is_satisfied([5, 7]) is True
    with pytest.raises(RuntimeError, match="^the constraint has no penalty function$"):
        c.penalty


@kinds(KINDS)
def test_read_only_properties(kind):
    c = labelled(kind, "a")
    with pytest.raises(AttributeError):
        c.label = "b"
    with pytest.raises(AttributeError):
        c.penalty = kind.poly()
    assert c.label == "a"


@kinds(KINDS)
def test_no_equality_or_dynamic_attributes(kind):
    c = labelled(kind, "a")
    assert c != kind.cons(c)
    assert c == c
    assert hash(c) == hash(c)
    with pytest.raises(AttributeError):
        c.extra = 1


# ---- copies and conversions -------------------------------------------------------------

@kinds(KINDS)
def test_copy_keeps_everything(kind):
    x = syms(kind)
    c = C.less_equal(x[0] + x[1] + x[2], 1 if kind.binary else -2, label="lab")
    c.penalty  # fills the cache, which the copy carries
    d = kind.cons(kind.cons(c))
    assert d.label == "lab"
    assert str(d) == str(c)
    assert d.penalty == c.penalty
    for a in itertools.product((0, 1) if kind.binary else (-1, 1), repeat=3):
        assert d.is_satisfied(list(a)) == c.is_satisfied(list(a))


@kinds(INT_KINDS)
def test_real_kind_converts_integer_constraint(kind):
    x = syms(kind)
    P = x[0] + x[1] + x[2]
    rk = real(kind)
    for ic in (C.one_hot(P, label="h"), C.less_equal(P, 1 if kind.binary else -2, label="h"),
               C.greater_equal(P, 2, label="h"), C.penalty(P, lt=2, label="h")):
        ic.penalty  # a cache of the source is not carried over, the penalty is recomputed
        rc = rk.cons(ic)
        assert type(rc) is rk.cons
        assert rc.label == "h"
        assert str(rc) == str(ic)
        rp = rc.penalty
        assert type(rp) is rk.poly
        assert str(rp) == str(ic.penalty)
        dom = (0, 1) if kind.binary else (-1, 1)
        for a in itertools.product(dom, repeat=3):
            assert rc.is_satisfied(list(a)) == ic.is_satisfied(list(a))


@kinds(KINDS)
def test_no_other_conversions(kind):
    source = labelled(other_family(kind), "o")
    with pytest.raises(TypeError):
        kind.cons(source)
    if not kind.integer:
        return
    with pytest.raises(TypeError):
        kind.cons(labelled(partner(kind), "r"))


# ---- is_satisfied -----------------------------------------------------------------------

@kinds(KINDS)
def test_is_satisfied_forms(kind):
    x = syms(kind)
    c = C.penalty(x[0] + x[2], eq=1)
    assert c.is_satisfied([1, 0, 0]) is True
    assert c.is_satisfied([1, 0, 0, 1, 1]) is True  # extra entries ignored
    assert c.is_satisfied([1, 0, 1]) is False
    assert c.is_satisfied({0: 1, 2: 0}) is True
    assert c.is_satisfied({0: 1, 2: 0, 9: 4}) is True
    assert c.is_satisfied({0: 1, 2: 1}) is False
    assert c.is_satisfied(lambda i: 1 if i == 0 else 0) is True
    assert c.is_satisfied(lambda i: True) is False  # bools are ints
    assert c.is_satisfied((1, 0, 0)) is True  # any sequence of ints


@kinds(KINDS)
@pytest.mark.parametrize("arg,exc,msg", [
    ([1, 0], IndexError, "list size is too small"),
    ([], IndexError, "list size is too small"),
    ({0: 1}, IndexError, "unordered_map::at: key not found"),
    ({2: 1}, IndexError, "unordered_map::at: key not found"),
    (lambda i: 1.0, RuntimeError, CAST),
    (lambda i: None, RuntimeError, CAST),
    (lambda i: "1", RuntimeError, CAST),
])
def test_is_satisfied_errors(kind, arg, exc, msg):
    x = syms(kind)
    c = C.penalty(x[0] + x[2], eq=1, label="l")
    with pytest.raises(exc, match=f"^{msg}$" if not msg.startswith("Unable") else "Unable"):
        c.is_satisfied(arg)
    assert c.label == "l"


@kinds(KINDS)
def test_is_satisfied_callable_exception_propagates(kind):
    c = C.one_hot(sum(syms(kind, 2)))

    def boom(i):
        raise KeyError(i)

    with pytest.raises(KeyError):
        c.is_satisfied(boom)


@kinds(KINDS)
@pytest.mark.parametrize("arg", [[1.0, 0.0], {0: 1.5, 1: 0}, "10", 5, None])
def test_is_satisfied_refuses_other_arguments(kind, arg):
    with pytest.raises(TypeError):
        C.one_hot(sum(syms(kind, 2))).is_satisfied(arg)


@kinds(KINDS)
def test_callable_asked_once_per_occurrence(kind):
    x = syms(kind)
    c = C.penalty(x[0] * x[1] + x[0])
    calls = []
    c.is_satisfied(lambda i: calls.append(i) or 0)
    assert sorted(calls) == [0, 0, 1]


@kinds(KINDS)
def test_values_are_not_checked(kind):
    x = syms(kind)
    c = C.equal_to(x[0] + x[1] + x[2], 2)
    assert c.is_satisfied([2, 0, 0]) is True
    assert c.is_satisfied([5, -3, 0]) is True


# value of the polynomial = 1 + delta (conditions) or delta (no condition)
@kinds(REAL_KINDS)
@pytest.mark.parametrize("kw,delta,sat", [
    ("eq", 0.5e-10, True), ("eq", -0.5e-10, True), ("eq", 2e-10, False), ("eq", -2e-10, False),
    ("le", 0.5e-10, True), ("le", 2e-10, False), ("le", -1, True),
    ("ge", -0.5e-10, True), ("ge", -2e-10, False), ("ge", 1, True),
    ("lt", -0.5e-10, False), ("lt", -2e-10, True), ("lt", 0, False),
    ("gt", 0.5e-10, False), ("gt", 2e-10, True), ("gt", 0, False),
    (None, 0.5e-10, True), (None, -0.5e-10, True), (None, 2e-10, False),
])
def test_tolerance(kind, kw, delta, sat, recwarn):
    x = syms(kind)
    if kw is None:
        c = C.penalty(x[0] - (1 - delta) * x[1])
    else:
        c = C.penalty((1 + delta) * x[0], **{kw: 1})
    assert c.is_satisfied([1, 1]) is sat


@kinds(INT_KINDS)
@pytest.mark.parametrize("kw,value,sat", [
    ("eq", 2, True), ("eq", 3, False), ("le", 2, True), ("le", 3, False), ("ge", 1, False),
    ("lt", 2, False), ("lt", 1, True), ("gt", 2, False), ("gt", 3, True),
])
def test_integer_kinds_compare_exactly(kind, kw, value, sat, recwarn):
    x = syms(kind)
    c = C.penalty(x[0] + x[1] + x[2], **{kw: 2})
    assert c.is_satisfied([1, value - 1, 0]) is sat


# ---- text -----------------------------------------------------------------------------------

@kinds(KINDS)
def test_text_with_and_without_label(kind):
    x = syms(kind)
    letter = "q" if kind.binary else "s"
    plain = C.penalty(x[0] + x[1], le=1)
    named = C.penalty(x[0] + x[1], le=1, label="c1")
    assert str(plain) == repr(plain) == f"{letter}_0 + {letter}_1 <= 1"
    assert str(named) == repr(named) == f"c1: {letter}_0 + {letter}_1 <= 1"


@kinds(KINDS)
def test_unicode_label(kind):
    c = labelled(kind, "Größe ≤ 3")
    assert c.label == "Größe ≤ 3"
    assert str(c).startswith("Größe ≤ 3: ")


# ---- operators ------------------------------------------------------------------------------

@kinds(KINDS)
def test_sum_of_constraints(kind):
    a, b = labelled(kind, "a"), labelled(kind, "b")
    lst = a + b
    assert type(lst) is kind.lst
    assert content(lst) == [("a", 1), ("b", 1)]
    assert all(type(t[1]) is (int if kind.integer else float) for t in lst)
    twice = a + a
    assert content(twice) == [("a", 1), ("a", 1)]
    twice[0][1] = 5  # the two terms are independent copies
    assert content(twice) == [("a", 5), ("a", 1)]


@kinds(KINDS)
def test_constraint_plus_term_and_list(kind):
    a, b, c = (labelled(kind, n) for n in "abc")
    assert content(a + b * 3) == [("a", 1), ("b", 3)]
    lst = b + c
    assert content(a + lst) == [("b", 1), ("c", 1), ("a", 1)]
    assert content(lst) == [("b", 1), ("c", 1)]


@kinds(KINDS)
def test_mixed_coefficient_kinds(kind):
    rk, other = real(kind), partner(kind)
    a, b = labelled(kind, "a"), labelled(other, "b")
    for result, want in ((a + b, [("a", 1), ("b", 1)]), (b + a, [("b", 1), ("a", 1)]),
                         (a + b * 2, [("a", 1), ("b", 2)]),
                         (a + (b + b), [("b", 1), ("b", 1), ("a", 1)])):
        assert type(result) is rk.lst
        assert content(result) == want
        assert all(type(t[1]) is float for t in result)
        assert all(type(t[0]) is rk.cons for t in result)


@kinds(KINDS)
def test_converted_constraint_keeps_penalty(kind):
    x, y = syms(kind), syms(partner(kind))
    lst = C.one_hot(x[0] + x[1]) + C.one_hot(y[0] + y[1], label="p")
    converted = lst[1][0]
    assert converted.label == "p"
    assert str(converted.penalty) == str(C.one_hot(y[0] + y[1]).penalty)


@kinds(KINDS)
def test_zero_rule_and_sum(kind):
    a, b, c = (labelled(kind, n) for n in "abc")
    t = 0 + a
    assert type(t) is kind.term
    assert (t[0].label, t[1]) == ("a", 1)
    one = sum([a])
    assert type(one) is kind.term
    three = sum([a, b, c])
    assert type(three) is kind.lst
    assert content(three) == [("a", 1), ("b", 1), ("c", 1)]
    assert sum([]) == 0


@kinds(KINDS)
@pytest.mark.parametrize("left", [1, 5, -1, True])
def test_non_zero_int_on_the_left(kind, left):
    with pytest.raises(ValueError, match=r"^unsupported operand type\(s\) for \+: 'int'$"):
        left + labelled(kind, "a")


@kinds(KINDS)
@pytest.mark.parametrize("op", [
    lambda c: c + 0, lambda c: 0.0 + c, lambda c: c + 1.5, lambda c: c + "x", lambda c: c - c,
    lambda c: -c, lambda c: c * "x", lambda c: c + None, lambda c: c ** 2, lambda c: c < c,
    lambda c: c // 2.5,
], ids=["c+0", "0.0+c", "c+1.5", "c+str", "c-c", "-c", "c*str", "c+None", "c**2", "c<c",
        "c//2.5"])
def test_unsupported_operands(kind, op):
    with pytest.raises(TypeError):
        op(labelled(kind, "a"))


@kinds(KINDS)
def test_other_family_does_not_combine(kind):
    a, b = labelled(kind, "a"), labelled(other_family(kind), "b")
    for op in (lambda: a + b, lambda: a + b * 2, lambda: a + (b + b)):
        with pytest.raises(TypeError):
            op()


@kinds(KINDS)
@pytest.mark.parametrize("op,weight", [
    (lambda c: c * 2, 2), (lambda c: 2 * c, 2), (lambda c: c * 2.0, 2.0),
    (lambda c: 2.0 * c, 2.0), (lambda c: c * -1.5, -1.5), (lambda c: c / 4, 0.25),
    (lambda c: c / 4.0, 0.25), (lambda c: c * 0, 0),
], ids=["c*2", "2*c", "c*2.0", "2.0*c", "c*-1.5", "c/4", "c/4.0", "c*0"])
def test_scaling(kind, op, weight):
    t = op(labelled(kind, "a"))
    real_result = not kind.integer or isinstance(weight, float)
    want_kind = real(kind) if real_result else kind
    assert type(t) is want_kind.term
    assert type(t[0]) is want_kind.cons
    assert t[0].label == "a"
    assert t[1] == weight
    assert type(t[1]) is (float if real_result else int)


@kinds(KINDS)
@pytest.mark.parametrize("divisor", [0, 0.0, -0.0])
def test_division_by_zero_is_ieee(kind, divisor):
    t = labelled(kind, "a") / divisor
    assert math.isinf(t[1])
    assert (t[1] > 0) == (math.copysign(1, divisor) > 0)


@kinds(REAL_KINDS)
def test_floor_division_not_implemented(kind):
    with pytest.raises(RuntimeError, match=f"^{NOT_IMPL}$"):
        labelled(kind, "a") // 2


@kinds(INT_KINDS)
@pytest.mark.parametrize("n,weight", [(1, 1), (-1, -1), (2, 0), (-7, 0)])
def test_integer_floor_division(kind, n, weight):
    t = labelled(kind, "a") // n
    assert type(t) is kind.term
    assert t[1] == weight


@kinds(INT_KINDS)
def test_integer_floor_division_by_zero(kind):
    with pytest.raises(ZeroDivisionError):
        labelled(kind, "a") // 0


@kinds(KINDS)
def test_augmented_assignment_rebinds(kind):
    c = labelled(kind, "a")
    c += labelled(kind, "b")
    assert type(c) is kind.lst
    d = labelled(kind, "d")
    d *= 2
    assert type(d) is kind.term
    assert d[1] == 2


@kinds(KINDS)
def test_operators_leave_operands_unchanged(kind):
    a = labelled(kind, "a")
    before = str(a)
    a + a
    a * 3
    a / 2
    assert str(a) == before
    assert a.label == "a"
