"""Constraint term lists of the four kinds: the list protocol, element objects
that share the stored terms (and stay usable whatever happens to the list),
concatenation, scaling and which object the in-place operators return."""

import math
import os
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from constraint_kinds import (INT_KINDS, KINDS, REAL_KINDS, cons, content, kinds, partner,
                              real, term)

CAST = re.escape("Unable to cast Python instance to C++ type")
SLICE_SIZES = "Left and right hand size of slice assignment have different sizes!"


def make(kind, spec):
    """A list from 'ab' or [('a', 2), ...]."""
    lst = kind.lst()
    for item in spec:
        label, weight = (item, 1) if isinstance(item, str) else item
        lst.append(term(kind, label, weight))
    return lst


def labels(lst):
    return "".join(t.label for t in lst)


@pytest.fixture(params=KINDS, ids=lambda k: k.name)
def kind(request):
    return request.param


# ---- construction and text ------------------------------------------------------------

def test_empty(kind):
    lst = kind.lst()
    assert len(lst) == 0 and not lst
    assert str(lst) == repr(lst) == "[]"
    copy = 0 + lst
    assert type(copy) is kind.lst and len(copy) == 0 and copy is not lst


def test_text(kind):
    letter = "q" if kind.binary else "s"
    assert str(make(kind, [("a", 2)])) == f"[(a: {letter}_0 <= 1, 2)]"
    assert str(make(kind, [("a", 2), ("b", 3)])) == \
        f"[(a: {letter}_0 <= 1, 2), (b: {letter}_0 <= 1, 3)]"


def test_constructors_copy(kind):
    src = make(kind, "ab")
    for copy in (kind.lst(src), kind.lst([src[0], src[1]]), kind.lst(iter(src)),
                 kind.lst(t for t in src)):
        assert labels(copy) == "ab"
        copy[0][1] = 9
        assert src[0][1] == 1


def test_constructor_refuses_bad_items(kind):
    with pytest.raises(RuntimeError, match=CAST):
        kind.lst([term(kind, "a"), cons(kind, "b")])
    with pytest.raises(TypeError):
        kind.lst(5)


# ---- the list protocol ----------------------------------------------------------------------

def test_append_insert_pop(kind):
    lst = make(kind, "ab")
    lst.append(term(kind, "c"))
    lst.insert(0, term(kind, "z"))
    lst.insert(-1, term(kind, "y"))  # counts from the end
    lst.insert(len(lst), term(kind, "e"))
    assert labels(lst) == "zabyce"
    assert lst.pop().label == "e"
    assert lst.pop(0).label == "z"
    assert lst.pop(-2).label == "y"
    assert labels(lst) == "abc"


@pytest.mark.parametrize("op", [
    lambda l, t: l.insert(4, t), lambda l, t: l.insert(-4, t), lambda l, t: l.pop(3),
    lambda l, t: l.pop(-4), lambda l, t: l[3], lambda l, t: l[-4],
    lambda l, t: l.__setitem__(3, t), lambda l, t: l.__delitem__(3),
    lambda l, t: l.__delitem__(-4),
], ids=["insert", "insert-neg", "pop", "pop-neg", "get", "get-neg", "set", "del", "del-neg"])
def test_index_errors(kind, op):
    lst = make(kind, "abc")
    with pytest.raises(IndexError):
        op(lst, term(kind, "x"))
    assert labels(lst) == "abc"


def test_pop_empty(kind):
    with pytest.raises(IndexError):
        kind.lst().pop()


@pytest.mark.parametrize("op", [
    lambda l, c: l.append(c), lambda l, c: l.insert(0, c), lambda l, c: l.__setitem__(0, c),
    lambda l, c: l.append(None), lambda l, c: l.append(1.0),
], ids=["append", "insert", "setitem", "append-None", "append-float"])
def test_elements_must_be_terms(kind, op):
    lst = make(kind, "ab")
    with pytest.raises(TypeError):
        op(lst, cons(kind, "c"))
    assert labels(lst) == "ab"


def test_terms_of_other_kinds_refused(kind):
    lst = make(kind, "ab")
    for other in KINDS:
        if other is not kind:
            with pytest.raises(TypeError):
                lst.append(term(other, "x"))


def test_setitem_and_negative_index(kind):
    lst = make(kind, "abc")
    lst[1] = term(kind, "x", 5)
    lst[-1] = term(kind, "y", 6)
    assert content(lst) == [("a", 1), ("x", 5), ("y", 6)]
    assert lst[-3].label == "a"


def test_slices(kind):
    lst = make(kind, [("a", 1), ("b", 2), ("c", 3), ("d", 4)])
    part = lst[1:3]
    assert type(part) is kind.lst
    assert content(part) == [("b", 2), ("c", 3)]
    part[0][1] = 20  # a slice holds copies
    assert lst[1][1] == 2
    assert labels(lst[::2]) == "ac"
    assert labels(lst[::-1]) == "dcba"
    assert labels(lst[5:]) == ""
    lst[0:2] = make(kind, "xy")
    assert labels(lst) == "xycd"
    lst[::-2] = make(kind, "pq")
    assert labels(lst) == "xqcp"


def test_slice_assignment_of_another_size(kind):
    lst = make(kind, "abcd")
    with pytest.raises(RuntimeError, match=f"^{SLICE_SIZES}$"):
        lst[0:2] = make(kind, "xyz")
    with pytest.raises(RuntimeError, match=f"^{SLICE_SIZES}$"):
        lst[:] = kind.lst()
    assert labels(lst) == "abcd"


def test_slice_assignment_from_itself(kind):
    lst = make(kind, "abcd")
    lst[::-1] = lst
    assert labels(lst) == "dcba"


def run_isolated(kind, body):
    """Runs body in a fresh interpreter, so that a crash fails one test only.
    `lst` is [a, b, c, d, e] with weights 1..5, `term(label)` makes a term."""
    code = textwrap.dedent(f"""
        import morvane
        from morvane import constraint as C
        P = morvane.{kind.poly.__name__}({{(0,): 1}})
        def term(label, w=1):
            return morvane.{kind.term.__name__}(C.penalty(P, le=1, label=label), w)
        lst = morvane.{kind.lst.__name__}([term(x, i + 1) for i, x in enumerate("abcde")])
        def labels(l):
            return "".join(t.label for t in l)
    """) + textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=os.environ, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout


@pytest.mark.parametrize("index", [
    0, -1, 4, slice(1, 3), slice(None, None, 2), slice(None, None, -1), slice(None, None, -2),
    slice(3, 0, -1), slice(4, None, -3), slice(10, 20), slice(None), slice(-2, None, -1),
    slice(1, None, 3), slice(None, 1, -1),
], ids=repr)
def test_delete(kind, index):
    # deleting with a negative step has crashed: run apart from the other tests
    want = list("abcde")
    del want[index]
    out = run_isolated(kind, f"""
        del lst[{index!r}]
        print(labels(lst), [int(t[1]) for t in lst])
    """)
    kept = [w + 1 for w, x in enumerate("abcde") if x in want]
    assert out.strip() == f"{''.join(want)} {kept}".strip()


def test_extend(kind):
    lst = make(kind, "ab")
    lst.extend(make(kind, "cd"))
    lst.extend([term(kind, "e")])
    lst.extend(t for t in make(kind, "f"))
    assert labels(lst) == "abcdef"
    lst.extend(lst)
    assert labels(lst) == "abcdefabcdef"


@pytest.mark.parametrize("bad", [
    lambda kind: [term(kind, "x"), cons(kind, "y")],
    lambda kind: [term(kind, "x"), 1.0],
    lambda kind: [term(kind, "x"), term(KINDS[0] if kind is not KINDS[0] else KINDS[1], "y")],
], ids=["constraint", "float", "other-kind"])
def test_extend_with_bad_item_leaves_list(kind, bad):
    lst = make(kind, "ab")
    with pytest.raises(RuntimeError, match=CAST):
        lst.extend(bad(kind))
    assert labels(lst) == "ab"


def test_clear_and_bool(kind):
    lst = make(kind, "ab")
    assert lst
    lst.clear()
    assert not lst and len(lst) == 0


def test_no_equality_protocol(kind):
    lst = make(kind, "a")
    for name in ("__contains__", "count", "remove"):
        assert not hasattr(lst, name)
    assert lst != make(kind, "a")


def test_list_protocol_docstrings(kind):
    assert "Add an item to the end of the list" in kind.lst.append.__doc__
    assert "Remove and return the last item" in kind.lst.pop.__doc__
    assert "Remove and return the item at index ``i``" in kind.lst.pop.__doc__
    assert "Clear the contents" in kind.lst.clear.__doc__


# ---- element objects -------------------------------------------------------------------------

def test_element_shares_the_stored_term(kind):
    lst = make(kind, "ab")
    lst[0][1] = 5
    assert content(lst) == [("a", 5), ("b", 1)]
    for t in lst:
        t *= 3
    assert content(lst) == [("a", 15), ("b", 3)]
    e = lst[1]
    e[1] = 7
    assert lst[1][1] == 7


def test_element_keeps_list_alive(kind):
    e = make(kind, "ab")[1]
    assert (e.label, e[1]) == ("b", 1)
    it = iter(make(kind, "cd"))
    assert [t.label for t in it] == ["c", "d"]


# Element objects outlive any change of the list; the changes that move or
# drop storage run in a fresh interpreter, so that a fault there fails one
# test and not the whole run. `lst` holds a..e with weights 1..5.
@pytest.mark.parametrize("change,index_after", [
    ("[lst.append(term(f'n{i}')) for i in range(200)]", 1),
    ("lst.insert(0, term('z'))", 2),
    ("[lst.insert(0, term(f'z{i}')) for i in range(100)]", 101),
    ("lst.extend([term(f'x{i}') for i in range(300)])", 1),
    ("lst.extend(type(lst)([term(f'x{i}') for i in range(300)]))", 1),
    ("lst.extend(lst)", 1),
    ("lst += lst", 1),
    ("del lst[0]", 0),
    ("lst.pop(0)", 0),
    ("lst.pop()", 1),
    ("del lst[0:1]", 0),
    ("del lst[::-2]", 0),
    ("lst[2:4] = type(lst)([term('p'), term('q')])", 1),
], ids=["append", "insert", "insert-many", "extend-iterable", "extend-list", "extend-self",
        "iadd-self", "del-other", "pop-other", "pop-last", "del-slice-other",
        "del-negative-step", "slice-assign-other"])
def test_element_follows_its_term_when_list_changes(kind, change, index_after):
    out = run_isolated(kind, f"""
        e = lst[1]
        {change}
        assert (e.label, e[1]) == ("b", 2), (e.label, e[1])
        e[1] = 42
        assert (lst[{index_after}].label, lst[{index_after}][1]) == ("b", 42)
        e *= 2
        assert lst[{index_after}][1] == 84
        print("ok")
    """)
    assert out.strip() == "ok"


# An element removed from the list lives on in its object, detached; one
# overwritten in place shows what was written there.
@pytest.mark.parametrize("change,seen", [
    ("del lst[1]", "b2"), ("lst.pop(1)", "b2"), ("lst.clear()", "b2"), ("del lst[:]", "b2"),
    ("del lst[1::2]", "b2"), ("lst[1] = term('x', 9)", "x9"),
    ("lst[0:3] = type(lst)([term('p'), term('q'), term('r')])", "q1"),
], ids=["del", "pop", "clear", "del-all", "del-step", "setitem", "slice-assign"])
def test_element_of_removed_term_stays_usable(kind, change, seen):
    out = run_isolated(kind, f"""
        e = lst[1]
        {change}
        import gc; gc.collect()
        [lst.append(term(f"n{{i}}")) for i in range(100)]  # reuse freed storage
        print(e.label + str(int(e[1])))
        e[1] = 9
        e *= 2
        assert e[1] == 18 and str(e).endswith(", 18)")
        assert all(t[1] != 18 for t in lst) or "{seen}"[0] != "b"
    """)
    assert out.strip() == seen


def test_popped_term_is_detached(kind):
    lst = make(kind, "abc")
    t = lst.pop(0)
    t[1] = 5
    assert content(lst) == [("b", 1), ("c", 1)]
    lst.append(t)  # appending copies
    t[1] = 6
    assert lst[2][1] == 5


def test_setitem_keeps_element_objects(kind):
    lst = make(kind, [("a", 1), ("b", 2)])
    e = lst[0]
    lst[0] = term(kind, "x", 7)
    assert (lst[0].label, lst[0][1]) == ("x", 7)
    lst[0] = lst[0]  # assigning an element to its own place
    assert (lst[0].label, lst[0][1]) == ("x", 7)
    assert e[1] in (1, 7)  # either the old term or the new one, never garbage
    lst[1] = e
    assert lst[1][1] == e[1]


@pytest.mark.parametrize("change", [
    "lst.clear()",
    "[lst.append(term(f'n{i}')) for i in range(300)]",
    "del lst[:]",
    "[lst.insert(0, term(f'z{i}')) for i in range(100)]",
    "lst.pop(); lst.pop(); lst.pop(); lst.pop()",
], ids=["clear", "append", "del-all", "insert", "pop"])
def test_iterator_survives_list_changes(kind, change):
    # an iterator must not walk storage that the list has freed or moved; every
    # item it still yields is a term the list holds or held
    out = run_isolated(kind, f"""
        it = iter(lst)
        assert next(it).label == "a"
        {change}
        names = set("abcde") | {{f"n{{i}}" for i in range(300)}} | {{f"z{{i}}" for i in range(100)}}
        for t in it:
            assert t.label in names, repr(t.label)
            assert str(t).startswith(("(" + t.label + ": q_0 <= 1, ", "(" + t.label + ": s_0 <= 1, ")), str(t)
        print("ok")
    """)
    assert out.strip() == "ok"


# ---- concatenation --------------------------------------------------------------------------

def test_concatenation(kind):
    lst = make(kind, [("a", 2), ("b", 3)])
    for result, want in ((lst + make(kind, "c"), "abc"), (lst + cons(kind, "c"), "abc"),
                         (lst + term(kind, "c", 4), "abc"), (term(kind, "c", 4) + lst, "abc"),
                         (cons(kind, "c") + lst, "abc"), (lst + lst, "abab")):
        assert type(result) is kind.lst
        assert labels(result) == want
    assert content(lst + cons(kind, "c"))[-1] == ("c", 1)
    assert content(lst + term(kind, "c", 4))[-1] == ("c", 4)
    assert content(lst) == [("a", 2), ("b", 3)]


def test_concatenation_with_partner(kind):
    lst = make(kind, [("a", 2)])
    other = partner(kind)
    rk = real(kind)
    for operand in (make(other, [("b", 3)]), cons(other, "b"), term(other, "b", 3)):
        result = lst + operand
        assert type(result) is rk.lst
        assert labels(result) == "ab"
        assert all(type(t[1]) is float for t in result)
        assert all(type(t[0]) is rk.cons for t in result)


@kinds(REAL_KINDS)
def test_real_list_in_place_add_of_integer_operands(kind):
    lst = make(kind, "a")
    same = lst
    lst += cons(partner(kind), "b")
    lst += term(partner(kind), "c", 3)
    assert lst is same
    assert content(lst) == [("a", 1), ("b", 1), ("c", 3)]
    assert type(lst[2][1]) is float


@kinds(INT_KINDS)
def test_integer_list_plus_real_operand_rebinds(kind):
    lst = make(kind, "a")
    same = lst
    lst += cons(real(kind), "b")
    assert type(lst) is real(kind).lst and lst is not same
    assert labels(lst) == "ab" and labels(same) == "a"


def test_in_place_add_returns_self(kind):
    lst = make(kind, "a")
    same = lst
    lst += make(kind, "b")
    lst += cons(kind, "c")
    lst += term(kind, "d", 2)
    assert lst is same
    assert content(lst) == [("a", 1), ("b", 1), ("c", 1), ("d", 2)]
    lst += lst  # appends what it held once
    assert labels(lst) == "abcdabcd"


def test_zero_rule_and_sum(kind):
    lst = make(kind, "ab")
    copy = 0 + lst
    assert copy is not lst and labels(copy) == "ab"
    with pytest.raises(ValueError, match=r"^unsupported operand type\(s\) for \+: 'int'$"):
        1 + lst
    for op in (lambda: lst + 1, lambda: lst + 0, lambda: 0.0 + lst, lambda: lst - lst):
        with pytest.raises(TypeError):
            op()
    mixed = sum([cons(kind, "c"), term(kind, "d", 2), make(kind, "ef")])
    assert type(mixed) is kind.lst
    assert labels(mixed) == "cdef"
    assert labels(sum([make(kind, "ab"), make(kind, "cd")])) == "abcd"


# ---- scaling ------------------------------------------------------------------------------------

@pytest.mark.parametrize("op,factor,real_result", [
    (lambda l: l * 2, 2, False), (lambda l: 2 * l, 2, False), (lambda l: l * 2.0, 2, True),
    (lambda l: 2.0 * l, 2, True), (lambda l: l / 4, 0.25, True), (lambda l: l / 4.0, 0.25, True),
    (lambda l: l * np.float64(2.0), 2, True), (lambda l: np.float64(2.0) * l, 2, True),
], ids=["l*2", "2*l", "l*2.0", "2.0*l", "l/4", "l/4.0", "l*np", "np*l"])
def test_scaling(kind, op, factor, real_result):
    lst = make(kind, [("a", 2), ("b", 4)])
    result = op(lst)
    result_kind = real(kind) if (real_result or not kind.integer) else kind
    assert type(result) is result_kind.lst
    assert content(result) == [("a", 2 * factor), ("b", 4 * factor)]
    assert content(lst) == [("a", 2), ("b", 4)]


def test_division_by_zero(kind):
    result = make(kind, [("a", 2)]) / 0.0
    assert math.isinf(result[0][1])


@kinds(REAL_KINDS)
def test_in_place_identity_real(kind):
    lst = make(kind, [("a", 2.0), ("b", 4.0)])
    alias = lst
    lst *= 2.0
    assert lst is alias and content(alias) == [("a", 4), ("b", 8)]
    lst *= 2
    assert lst is not alias
    assert content(lst) == content(alias) == [("a", 8), ("b", 16)]
    lst = alias
    lst /= 4.0
    assert lst is not alias
    assert content(lst) == content(alias) == [("a", 2), ("b", 4)]
    lst[0][1] = 100  # the returned copy shares nothing
    assert alias[0][1] == 2


@kinds(INT_KINDS)
def test_in_place_identity_integer(kind):
    lst = make(kind, [("a", 3), ("b", -7)])
    alias = lst
    lst *= 2
    assert lst is alias and content(alias) == [("a", 6), ("b", -14)]
    lst *= 0.5
    assert type(lst) is real(kind).lst and content(lst) == [("a", 3.0), ("b", -7.0)]
    assert content(alias) == [("a", 6), ("b", -14)]
    lst = alias
    lst /= 4.0
    assert type(lst) is real(kind).lst and content(lst) == [("a", 1.5), ("b", -3.5)]
    assert content(alias) == [("a", 6), ("b", -14)]
    lst = alias
    lst //= 4
    assert lst is not alias
    assert content(lst) == content(alias) == [("a", 1), ("b", -3)]  # toward zero


@kinds(REAL_KINDS)
def test_real_floor_division(kind):
    lst = make(kind, [("a", 2.0)])
    with pytest.raises(RuntimeError, match="^not implemented$"):
        lst // 2
    with pytest.raises(TypeError):
        lst // 2.0
    alias = lst
    with pytest.raises(RuntimeError, match="^not implemented$"):
        lst //= 2
    assert lst is alias and content(lst) == [("a", 2.0)]


@kinds(INT_KINDS)
def test_integer_floor_division(kind):
    lst = make(kind, [("a", 7), ("b", -7)])
    assert content(lst // 2) == [("a", 3), ("b", -3)]
    assert content(lst // -2) == [("a", -3), ("b", 3)]
    with pytest.raises(ZeroDivisionError):
        lst // 0
    alias = lst
    with pytest.raises(ZeroDivisionError):
        lst //= 0
    assert lst is alias and content(lst) == [("a", 7), ("b", -7)]


def test_scaling_empty_list(kind):
    assert len(kind.lst() * 3) == 0
    assert len(kind.lst() / 0.0) == 0
