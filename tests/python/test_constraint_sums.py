"""What `+` makes of constraints, terms and term lists with each other, with
polynomials and with matrices, for every kind and its partner: the result
class, the order of the terms, and the input of the models it builds."""

import pytest

import morvane
from morvane import constraint as C

from constraint_kinds import KINDS, content, partner, real


def matrix_class(kind):
    return getattr(morvane, kind.name + "Matrix")


def operand(kind, what, label):
    c = C.penalty(kind.poly({(0,): 1}), le=1, label=label)
    if what == "cons":
        return c
    if what == "term":
        return c * 3
    return c + c * 2


def weights_of(what):
    return {"cons": [1], "term": [3], "list": [1, 2]}[what]


def result_kind(a, b):
    return a if a.integer and b.integer else real(a)


PAIRS = [(k, side) for k in KINDS for side in ("same", "partner")]
SHAPES = ["cons", "term", "list"]


@pytest.mark.parametrize("kind,side", PAIRS, ids=lambda p: str(getattr(p, "name", p)))
@pytest.mark.parametrize("left", SHAPES)
@pytest.mark.parametrize("right", SHAPES)
def test_concatenation_class_and_order(kind, side, left, right):
    other = kind if side == "same" else partner(kind)
    a, b = operand(kind, left, "a"), operand(other, right, "b")
    r = a + b
    rk = result_kind(kind, other)
    assert type(r) is rk.lst
    la = [("a", w) for w in weights_of(left)]
    lb = [("b", w) for w in weights_of(right)]
    # a single constraint or term added to a list goes after the list's terms
    want = lb + la if right == "list" and left != "list" else la + lb
    assert content(r) == want
    assert all(type(t[1]) is (int if rk.integer else float) for t in r)
    assert all(type(t[0]) is rk.cons for t in r)


@pytest.mark.parametrize("kind,side", PAIRS, ids=lambda p: str(getattr(p, "name", p)))
@pytest.mark.parametrize("shape", ["cons", "term"])
def test_plus_polynomial_makes_model(kind, side, shape):
    other = kind if side == "same" else partner(kind)
    a = operand(kind, shape, "a")
    p = other.poly({(1,): 2}) + 5
    m = a + p
    rk = result_kind(kind, other)
    assert type(m) is rk.model
    assert m.input_poly == rk.poly({(1,): 2}) + 5
    assert [(t.label, t[1]) for t in m.input_constraints] == [("a", weights_of(shape)[0])]
    assert type(a) is kind.cons if shape == "cons" else kind.term  # operand unchanged


@pytest.mark.parametrize("kind,side", PAIRS, ids=lambda p: str(getattr(p, "name", p)))
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("order", ["operand-first", "matrix-first"])
def test_with_matrix_makes_model(kind, side, shape, order):
    other = kind if side == "same" else partner(kind)
    a = operand(kind, shape, "a")
    x = matrix_class(other)(3)
    x[0, 2] = 4
    m = a + x if order == "operand-first" else x + a
    rk = result_kind(kind, other)
    assert type(m) is rk.model
    mat, constant = m.input_matrix
    assert constant == 0 and type(constant) is (int if rk.integer else float)
    assert mat.size() == 3 and mat[0, 2] == 4 and mat[2, 0] == 4 and mat[0, 1] == 0
    assert [(t.label, t[1]) for t in m.input_constraints] == \
        [("a", w) for w in weights_of(shape)]


@pytest.mark.parametrize("kind", KINDS, ids=lambda k: k.name)
def test_other_variable_type_does_not_make_model(kind):
    family = morvane.IsingPoly if kind.binary else morvane.BinaryPoly
    mat = morvane.IsingMatrix if kind.binary else morvane.BinaryMatrix
    for shape in SHAPES:
        a = operand(kind, shape, "a")
        for other in (family({(0,): 1}), mat(2)):
            # the other operand's reflected method decides what follows
            assert a.__add__(other) is NotImplemented
        with pytest.raises(TypeError):
            a + mat(2)
