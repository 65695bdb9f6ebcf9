"""Constraint terms (a constraint with a weight) of the four kinds: indexing,
text, arithmetic, the in-place operators and which object they return."""

import math

import pytest

import morvane
from morvane import BinaryPoly
from morvane import constraint as C

from constraint_kinds import (INT_KINDS, KINDS, REAL_KINDS, cons, content, kinds, partner,
                              real, term)

INDEX_HIGH = "index must be less than 2"
INDEX_SET = "index must be 1"


# ---- construction and indexing ------------------------------------------------------

@kinds(KINDS)
def test_default_term(kind):
    t = kind.term()
    assert t[1] == 0
    assert type(t[1]) is (int if kind.integer else float)
    assert type(t[0]) is kind.cons
    assert t[0].label == "" and t.label == ""
    assert str(t) == repr(t) == "(0 == 0, 0)"


@kinds(KINDS)
def test_construct_from_constraint_and_weight(kind):
    t = term(kind, "a", 3)
    assert (t.label, t[1]) == ("a", 3)
    assert str(t[0]) == str(cons(kind, "a"))


@kinds(INT_KINDS)
def test_integer_term_refuses_real_weight(kind):
    with pytest.raises(TypeError):
        kind.term(cons(kind, "a"), 2.5)
    t = term(kind, "a", 1)
    with pytest.raises(TypeError):
        t[1] = 2.5
    assert t[1] == 1


@kinds(INT_KINDS)
def test_real_term_from_integer_term(kind):
    it = term(kind, "i", 3)
    rt = real(kind).term(it)
    assert type(rt) is real(kind).term
    assert rt[1] == 3.0 and type(rt[1]) is float
    assert type(rt[0]) is real(kind).cons
    assert str(rt) == str(it)
    with pytest.raises(TypeError):
        kind.term(rt)


@kinds(KINDS)
def test_item_zero_is_a_copy(kind):
    t = term(kind, "a", 2)
    c = t[0]
    assert c is not t[0]
    t[1] = 7
    assert (t[0].label, t[1]) == ("a", 7)


@kinds(KINDS)
@pytest.mark.parametrize("op,exc,msg", [
    (lambda t: t[2], ValueError, INDEX_HIGH),
    (lambda t: t[100], ValueError, INDEX_HIGH),
    (lambda t: t.__setitem__(0, 1), RuntimeError, INDEX_SET),
    (lambda t: t.__setitem__(2, 1), RuntimeError, INDEX_SET),
    (lambda t: t[-1], TypeError, None),
    (lambda t: t.__setitem__(-1, 1), TypeError, None),
    (lambda t: t["1"], TypeError, None),
])
def test_index_errors(kind, op, exc, msg):
    t = term(kind, "a", 2)
    with pytest.raises(exc, match=None if msg is None else f"^{msg}$"):
        op(t)
    assert (t.label, t[1]) == ("a", 2)


@kinds(KINDS)
def test_setitem_zero_with_constraint(kind):
    # the constraint of a term cannot be replaced through indexing
    t = term(kind, "a", 2)
    with pytest.raises((RuntimeError, TypeError)):
        t[0] = cons(kind, "b")
    assert (t.label, t[1]) == ("a", 2)


@kinds(KINDS)
def test_unpacking_fails(kind):
    with pytest.raises(ValueError, match=f"^{INDEX_HIGH}$"):
        c, w = term(kind, "a", 2)


# ---- text ------------------------------------------------------------------------------

@pytest.mark.parametrize("weight,text", [
    (2.5, "2.5"), (1.0, "1"), (0.5, "0.5"), (1e-7, "1e-07"), (1234567.0, "1.23457e+06"),
    (-3.25, "-3.25"), (1 / 3, "0.333333"), (100000.0, "100000"), (math.inf, "inf"),
])
def test_text_real_weight(weight, text):
    t = morvane.BinaryConstraintTerm(C.penalty(BinaryPoly({(0,): 1}), le=1, label="c1"), weight)
    assert str(t) == repr(t) == f"(c1: q_0 <= 1, {text})"
    plain = morvane.BinaryConstraintTerm(C.penalty(BinaryPoly({(0,): 1}), le=1), weight)
    assert str(plain) == f"(q_0 <= 1, {text})"


@kinds(INT_KINDS)
def test_text_integer_weight(kind):
    letter = "q" if kind.binary else "s"
    assert str(term(kind, "c", 1234567)) == f"(c: {letter}_0 <= 1, 1234567)"
    assert str(term(kind, "c", -2)) == f"(c: {letter}_0 <= 1, -2)"


# ---- addition ---------------------------------------------------------------------------

@kinds(KINDS)
def test_term_sums(kind):
    a, b = term(kind, "a", 2), term(kind, "b", 3)
    assert type(a + b) is kind.lst
    assert content(a + b) == [("a", 2), ("b", 3)]
    assert content(a + cons(kind, "c")) == [("a", 2), ("c", 1)]
    lst = cons(kind, "x") + cons(kind, "y")
    assert content(a + lst) == [("x", 1), ("y", 1), ("a", 2)]
    assert content(lst) == [("x", 1), ("y", 1)]
    assert (a.label, a[1]) == ("a", 2)


@kinds(KINDS)
def test_term_plus_partner(kind):
    other = partner(kind)
    a = term(kind, "a", 2)
    for result, want in ((a + term(other, "b", 3), [("a", 2), ("b", 3)]),
                         (a + cons(other, "c"), [("a", 2), ("c", 1)]),
                         (a + (cons(other, "x") + cons(other, "y")),
                          [("x", 1), ("y", 1), ("a", 2)])):
        assert type(result) is real(kind).lst
        assert content(result) == want
        assert all(type(t[1]) is float for t in result)


@kinds(KINDS)
def test_zero_rule(kind):
    a = term(kind, "a", 2)
    copy = 0 + a
    assert type(copy) is kind.term
    assert copy is not a
    assert (copy.label, copy[1]) == ("a", 2)
    copy[1] = 9
    assert a[1] == 2
    with pytest.raises(ValueError, match=r"^unsupported operand type\(s\) for \+: 'int'$"):
        1 + a
    for op in (lambda: a + 1, lambda: 0.0 + a, lambda: a + 0, lambda: a - a, lambda: -a):
        with pytest.raises(TypeError):
            op()


@kinds(KINDS)
def test_sum_of_terms(kind):
    ts = [term(kind, n, w) for n, w in (("a", 1), ("b", 2), ("c", 3))]
    assert type(sum(ts[:1])) is kind.term
    total = sum(ts)
    assert type(total) is kind.lst
    assert content(total) == [("a", 1), ("b", 2), ("c", 3)]


# ---- scaling ------------------------------------------------------------------------------

@kinds(KINDS)
@pytest.mark.parametrize("op,weight,real_result", [
    (lambda t: t * 2, 6, False), (lambda t: 2 * t, 6, False), (lambda t: t * 2.0, 6.0, True),
    (lambda t: 2.0 * t, 6.0, True), (lambda t: t / 4, 0.75, True),
    (lambda t: t / 4.0, 0.75, True), (lambda t: t * -1, -3, False),
], ids=["t*2", "2*t", "t*2.0", "2.0*t", "t/4", "t/4.0", "t*-1"])
def test_scaling(kind, op, weight, real_result):
    t = term(kind, "a", 3)
    r = op(t)
    result_kind = real(kind) if (real_result or not kind.integer) else kind
    assert type(r) is result_kind.term
    assert r[1] == weight
    assert (t.label, t[1]) == ("a", 3)  # unchanged


@kinds(KINDS)
def test_division_by_zero(kind):
    assert math.isinf((term(kind, "a", 3) / 0.0)[1])
    assert math.isnan((kind.term() / 0.0)[1])


@kinds(REAL_KINDS)
def test_weights_may_become_anything(kind):
    t = term(kind, "a", 1.0)
    t[1] = math.nan
    assert math.isnan(t[1])
    t[1] = -math.inf
    assert (t * 2)[1] == -math.inf


@kinds(REAL_KINDS)
def test_real_floor_division(kind):
    t = term(kind, "a", 3.0)
    with pytest.raises(RuntimeError, match="^not implemented$"):
        t // 2
    with pytest.raises(TypeError):
        t // 2.0
    u = t
    with pytest.raises(RuntimeError, match="^not implemented$"):
        t //= 2
    assert t is u and t[1] == 3.0


@kinds(INT_KINDS)
@pytest.mark.parametrize("weight,n,result", [(3, 2, 1), (3, -2, -1), (-7, 2, -3), (-7, -2, 3),
                                             (5, 1, 5)])
def test_integer_floor_division_truncates(kind, weight, n, result):
    t = term(kind, "a", weight)
    assert (t // n)[1] == result
    assert t[1] == weight
    u = t
    t //= n
    assert t is not u  # a new object holding a copy ...
    assert t[1] == u[1] == result  # ... of the term changed in place


@kinds(INT_KINDS)
def test_integer_floor_division_by_zero(kind):
    t = term(kind, "a", 3)
    with pytest.raises(ZeroDivisionError):
        t // 0
    u = t
    with pytest.raises(ZeroDivisionError):
        t //= 0
    assert t is u and t[1] == 3


# ---- in-place operators: which object comes back -----------------------------------------

@kinds(REAL_KINDS)
def test_in_place_identity_real(kind):
    t = term(kind, "a", 2.0)
    u = t
    t *= 3
    assert t is u and u[1] == 6.0
    t *= 2.0
    assert t is not u
    assert u[1] == t[1] == 12.0
    t2 = u
    u /= 4.0
    assert u is not t2
    assert u[1] == t2[1] == 3.0
    t2[1] = 1.0  # the returned copy is independent
    assert u[1] == 3.0


@kinds(INT_KINDS)
def test_in_place_identity_integer(kind):
    t = term(kind, "a", 2)
    u = t
    t *= 3
    assert t is u and u[1] == 6
    t *= 0.5
    assert type(t) is real(kind).term and t[1] == 3.0
    assert type(u) is kind.term and u[1] == 6
    t = u
    t /= 4.0
    assert type(t) is real(kind).term and t[1] == 1.5
    assert u[1] == 6


@kinds(KINDS)
def test_in_place_on_list_element(kind):
    lst = cons(kind, "a") + cons(kind, "b")
    t = lst[0]
    t *= 2
    assert t[1] == 2 and content(lst) == [("a", 2), ("b", 1)]
    t *= 3  # still the element itself
    assert content(lst)[0] == ("a", 6)
    if kind.integer:
        return
    t *= 2.0  # changes the element once, then t is a separate copy
    assert content(lst)[0] == ("a", 12)
    t *= 2.0
    assert t[1] == 24 and content(lst)[0] == ("a", 12)
