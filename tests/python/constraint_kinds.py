"""The four constraint kinds as one table, shared by the constraint tests so
that every behaviour runs over all kinds; kind-specific expectations are
looked up here by kind rather than spelled out per test."""

from collections import namedtuple

import pytest

import morvane
from morvane import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly
from morvane import constraint as C

Kind = namedtuple("Kind", "name poly cons term ref lst model integer binary")


def _kind(prefix, poly, integer, binary):
    stem = prefix + "Constraint"
    model = getattr(morvane, ("Binary" if binary else "Ising")
                    + ("Int" if integer else "") + "QuadraticModel")
    return Kind(prefix, poly, getattr(morvane, stem), getattr(morvane, stem + "Term"),
                getattr(morvane, stem + "TermRef"), getattr(morvane, stem + "s"), model,
                integer, binary)


KINDS = [
    _kind("Binary", BinaryPoly, False, True),
    _kind("BinaryInt", BinaryIntPoly, True, True),
    _kind("Ising", IsingPoly, False, False),
    _kind("IsingInt", IsingIntPoly, True, False),
]
BY_NAME = {k.name: k for k in KINDS}
PARTNER = {"Binary": "BinaryInt", "BinaryInt": "Binary", "Ising": "IsingInt",
           "IsingInt": "Ising"}
REAL_KINDS = [k for k in KINDS if not k.integer]
INT_KINDS = [k for k in KINDS if k.integer]
BINARY_KINDS = [k for k in KINDS if k.binary]
ISING_KINDS = [k for k in KINDS if not k.binary]


def kinds(ks):
    return pytest.mark.parametrize("kind", ks, ids=lambda k: k.name)


def partner(kind):
    return BY_NAME[PARTNER[kind.name]]


def real(kind):
    return BY_NAME["Binary" if kind.binary else "Ising"]


def other_family(kind):
    """A kind over the other variable type, which never combines with `kind`."""
    return BY_NAME["Ising" if kind.binary else "Binary"]


def syms(kind, n=4):
    return [kind.poly({(i,): 1}) for i in range(n)]


def domain(kind):
    return (0, 1) if kind.binary else (-1, 1)


def cons(kind, label, var=0):
    return C.penalty(kind.poly({(var,): 1}), le=1, label=label)


def term(kind, label, weight=1):
    return kind.term(cons(kind, label), weight)


def content(lst):
    """(label, weight) of every term of a term list, in order."""
    return [(t[0].label, t[1]) for t in lst]
